/*
 * Holds the process-wide set of enabled GUI elements and draws and hit tests them for cameras.
 * Elements enter and leave the set through queued requests, which RenderGUILayer applies before
 * drawing; HitTest reads the set as the last draw left it. Both work from instance IDs and resolve
 * them to objects on each pass. InitializeClass gives camera rendering its way in through
 * GUILayerInterface, and CleanupClass takes it back and frees the set.
 */
#include "Runtime/UI/GUIElement.h"

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/GUILayerInterface.h"

#include <algorithm>
#include <limits>

void GUIElementSet::Push(int add, InstanceID id)
{
    // The index maps an ID to its place in m_Pending. The size is taken before push_back, so it is
    // the new entry's place. Adding and then removing ID 7 leaves the one entry {0, 7}.
    const auto [at, inserted] = m_PendingIndex.try_emplace(id, m_Pending.size());
    if (inserted)
        m_Pending.push_back({add, static_cast<int>(id)});
    else
        m_Pending[at->second].add = add;
}

void GUIElementSet::ApplyPending()
{
    for (const Request& request : m_Pending)
    {
        if (request.add != 0)
            m_Elements.insert(request.instanceID);
        else
            m_Elements.erase(request.instanceID);
    }
    // The list and its index must be emptied together: a leftover index entry would make the next
    // Push write to a place that no longer exists.
    m_Pending.clear();
    m_PendingIndex.clear();
}

void GUIElementSet::Clear()
{
    m_Elements.clear();
    m_Pending.clear();
    m_PendingIndex.clear();
}

namespace
{
GUIElementSet* s_ElementSet = nullptr;

// Returns a loaded object, or tries to load it, and gives null when there is none or it is not a
// GUIElement. The type check is what makes the downcast valid; callers skip null.
GUIElement* ResolveElement(InstanceID id)
{
    Object* object = InstanceIDToObject(id);
    if (object == nullptr)
        object = LoadPersistentObjectByInstanceID(id);
    if (object == nullptr || !object->GetTypeRecord()->IsDerivedFrom(GUIElement::s_TypeRecord))
        return nullptr;
    return static_cast<GUIElement*>(object);
}

// Uses the local z, so moving a parent does not change the order. An element without a transform
// counts as 0.
float LocalZ(const GUIElement& element)
{
    const Transform* transform = element.GetTransformPtr();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

// Layer n is bit n of the mask, so layer 2 tests 4. An element without a game object is on no
// layer.
bool OnLayerOf(const GUIElement& element, uint32_t mask)
{
    const GameObject* owner = element.GetGameObjectPtr();
    return owner != nullptr && (mask & (1u << owner->GetLayer())) != 0;
}

GfxDevice& CurrentDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

GUILayer* GUILayerOf(GameObject& gameObject)
{
    return static_cast<GUILayer*>(gameObject.QueryComponentByType(GUILayer::s_TypeRecord));
}

// What camera rendering reaches through its interface.
class GUILayerForCameras final : public GUILayerInterface
{
public:
    bool HasEnabledGUILayer(GameObject& gameObject) const override
    {
        const GUILayer* layer = GUILayerOf(gameObject);
        return layer != nullptr && layer->IsAddedToManager();
    }
    // The game object is not used, since the elements are shared by the whole process; the
    // viewport and mask tell the cameras apart.
    void RenderGUILayer(GameObject&, const Rectf& viewport, uint32_t cullingMask, ShaderStateContext& state) override
    {
        GUILayer::RenderGUILayer(viewport, cullingMask, state);
    }
};
GUILayerForCameras s_CameraInterface;
} // namespace

GUIElementSet& GetGUIElementSet()
{
    // Made by the layer's class initialization; processes that never initialise classes (tools,
    // unit tests) get it on first use.
    if (s_ElementSet == nullptr)
        s_ElementSet = NIMBO_NEW(GUIElementSet, kMemDefault);
    return *s_ElementSet;
}

void GUILayer::InitializeClass()
{
    GetGUIElementSet();
    SetGUILayerInterface(&s_CameraInterface);
}

void GUILayer::CleanupClass()
{
    // Another interface registered in the meantime is left in place.
    if (GetGUILayerInterface() == &s_CameraInterface)
        SetGUILayerInterface(nullptr);
    NIMBO_DELETE(s_ElementSet, kMemDefault);
    s_ElementSet = nullptr;
}

void GUILayer::RenderGUILayer(const Rectf& cameraRect, uint32_t cullingMask, ShaderStateContext& state)
{
    GUIElementSet& set = GetGUIElementSet();
    // Comes before the empty check, because the first elements may still be waiting in the
    // requests.
    set.ApplyPending();
    if (set.GetElements().empty())
        return;
    // Each element's z is read once, not at every comparison of the sort.
    struct Entry
    {
        float z;
        GUIElement* element;
    };
    dynamic_array<Entry> elements(kMemTempAlloc);
    elements.reserve(set.GetElements().size());
    for (InstanceID id : set.GetElements())
        if (GUIElement* element = ResolveElement(id))
            elements.push_back({LocalZ(*element), element});
    // std::sort keeps no fixed order among equal z, so elements that must overlap in a certain way
    // need different values.
    std::sort(elements.begin(), elements.end(), [](const Entry& a, const Entry& b) { return a.z < b.z; });

    GfxDevice& device = CurrentDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (const Entry& entry : elements)
        if (OnLayerOf(*entry.element, cullingMask))
            entry.element->RenderGUIElement(cameraRect, state);
    device.SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector3f& screenPosition) const
{
    GameObject* owner = GetGameObjectPtr();
    const Camera* camera =
        owner != nullptr ? static_cast<Camera*>(owner->QueryComponentByType(*TypeOf<Camera>())) : nullptr;
    if (camera == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Written as a negated test so that a NaN coordinate also counts as outside.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const ScreenManager* screen = GetScreenManager();
    const Vector2f point(v.x * float(screen != nullptr ? screen->GetWidth() : 0),
                         v.y * float(screen != nullptr ? screen->GetHeight() : 0));
    const Rectf cameraRect = camera->GetPixelRect();
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (InstanceID id : GetGUIElementSet().GetElements())
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || !OnLayerOf(*element, mask) || !element->HitTest(point, cameraRect))
            continue;
        const float z = LocalZ(*element);
        // The strict comparison keeps the earlier element on a tie: with IDs 3 and 9 both at z 1,
        // ID 3 stays. Starting from minus infinity lets an element with a negative z win too.
        if (z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}
