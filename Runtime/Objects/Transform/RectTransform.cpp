/*
 * Computes where a RectTransform sits and how large it is from its anchors, pivot, anchored
 * position and size delta. The setters, loading and parent changes lead into UpdateRectTransform,
 * which writes the local x and y, caches the rectangle, recurses into child RectTransforms and
 * then sends messages. OnTransformChanged runs the other way and turns a move made elsewhere into
 * an anchored position. m_Dirty marks a cached rectangle that needs a layout pass, and GetRect
 * runs that pass on demand. Class start-up connects the message callback, the reparenting hooks
 * and the animation binding for local z.
 */
#include "Runtime/Objects/Transform/RectTransform.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/SpriteRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{
constexpr int kMaxUlps = 10;
constexpr int kScriptMapperSlot = 5;
// One spelling serves the hash, the binding test and both path conversions, so they cannot drift
// apart.
constexpr const char* kLocalPositionZ = "m_LocalPosition.z";

// Compares bit patterns as integers: 1.0f is 0x3F800000, so 0x3F80000A (10 steps up) is equal and
// 0x3F80000B is not.
bool CompareApproximately(float a, float b)
{
    // Two NaNs with the same bits would have distance 0 below, so they must be turned away first.
    if (std::isnan(a) || std::isnan(b))
        return false;
    uint32_t ua, ub;
    std::memcpy(&ua, &a, sizeof(a));
    std::memcpy(&ub, &b, sizeof(b));
    // Across the sign the raw patterns lie about 2^31 apart; == still makes 0.0 and -0.0 equal.
    if ((ua ^ ub) & 0x80000000u)
        return a == b;
    // Same sign: the distance of the raw patterns is the distance in representable floats.
    return std::llabs(static_cast<int64_t>(ua) - static_cast<int64_t>(ub)) <= kMaxUlps;
}

// Exact, unlike the test in the setters: a change in the last place of the cached rectangle still
// counts and reaches the children.
bool RectsEqual(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void OnTransformChangedCallback(Object* receiver, int, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// RecordRectForReparent may have to run a layout first, hence the const_cast. The caller must pass
// a RectTransform, since the cast does not check.
void RecordHook(const Transform& t, RectTransformReparentState& state)
{
    Vector2f size;
    const_cast<RectTransform&>(static_cast<const RectTransform&>(t))
        .RecordRectForReparent(state.worldPosition, size);
    state.size[0] = size.x;
    state.size[1] = size.y;
}
void RestoreHook(Transform& t, const RectTransformReparentState& state)
{
    static_cast<RectTransform&>(t).RestoreRectAfterReparent(state.worldPosition,
                                                            Vector2f(state.size[0], state.size[1]), true);
}
// Needs static lifetime: InitializeClass hands out its address, which stays in use until
// CleanupClass withdraws it.
const RectTransformReparentHooks kReparentHooks = {&RecordHook, &RestoreHook};

// Owned here. Non-null means the binding has been created, which keeps InitializeAnimationBinding
// from registering a second one.
RectTransformAnimationBinding* s_AnimationBinding = nullptr;

// Null answers false, so the parent of a root can be passed in directly.
bool IsRectTransform(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(*TypeOf<RectTransform>());
}
} // namespace

bool CompareApproximately(const Vector2f& a, const Vector2f& b)
{
    return CompareApproximately(a.x, b.x) && CompareApproximately(a.y, b.y);
}

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode) : Transform(label, mode)
{
    SetDefaults();
    // Set here and not in SetDefaults: a Reset keeps the last rectangle, so the next layout can
    // tell whether it really changed.
    m_Rect = Rectf(0, 0, 0, 0);
}

void RectTransform::SetDefaults()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0, 0);
    m_SizeDelta = Vector2f(100, 100);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_Dirty = true;
}

void RectTransform::InitializeClass()
{
    RegisterRenamedField("RectTransform", "m_Position", "m_AnchoredPosition");
    RegisterMessageCallbacks(GetMessageHandler());
    SetRectTransformReparentHooks(&kReparentHooks);
    InitializeAnimationBinding();
}

void RectTransform::CleanupClass()
{
    CleanupAnimationBinding();
    SetRectTransformReparentHooks(nullptr);
}

void RectTransform::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnTransformChangedCallback,
                                    kOnTransformChanged.parameterType);
}

void RectTransform::InitializeAnimationBinding()
{
    AnimationModuleInterface* animation = GetAnimationInterface();
    // Without a module nothing is allocated, so a later call, once the module is there, can still
    // register.
    if (animation == nullptr || s_AnimationBinding != nullptr)
        return;
    s_AnimationBinding = NIMBO_NEW(RectTransformAnimationBinding, kMemAnimation);
    if (s_AnimationBinding != nullptr)
        animation->RegisterCustomBinding(224, RectTransformAnimationBinding::kBindingKind, s_AnimationBinding);
}

void RectTransform::CleanupAnimationBinding()
{
    NIMBO_DELETE(s_AnimationBinding, kMemAnimation);
    s_AnimationBinding = nullptr;
}

// The mask 0xD covers the mode bits 1, 4 and 8. SetFloatValue passes 16, and 16 & 0xD is 0, so its
// layout pass may send messages. Driven properties are reapplied last, when the rectangle is up to
// date.
void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeFromLoad(mode);
    // Loading, adding and activation update silently; a reset and the animation binding notify.
    UpdateRectTransform((static_cast<int>(mode) & 0xD) == 0);
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Transform::Reset();
    SetDefaults();
}

// Fits the size and pivot to the sprite of a SpriteRenderer on the same game object. Without a
// game object or renderer the values stay as they are; a renderer without a sprite gives size (1,
// 1).
void RectTransform::PostReset()
{
    GameObject* go = GetGameObjectPtr();
    const TypeRecord* rendererType = FindTypeByPersistentID(kSpriteRendererClassID);
    if (go == nullptr || rendererType == nullptr)
        return;
    Component* renderer = go->QueryComponentByType(*rendererType);
    if (renderer == nullptr)
        return;
    Sprite* sprite = GetSpriteRendererSprite(*renderer);
    if (sprite == nullptr)
    {
        SetSizeDelta(Vector2f(1, 1));
        return;
    }
    const Rectf pixels = GetSpriteRect(*sprite);
    const float pixelsToUnits = GetSpritePixelsToUnits(*sprite);
    // Bad sprite data must not put infinities or NaNs into the layout.
    if (!(pixelsToUnits > 0) || !std::isfinite(pixelsToUnits))
    {
        SetSizeDelta(Vector2f(1, 1));
        return;
    }
    // Pixels become units: 64 x 32 pixels at 100 per unit give (0.64, 0.32).
    const Vector2f size(pixels.width / pixelsToUnits, pixels.height / pixelsToUnits);
    SetSizeDelta(size);
    // A side of length 0 would be a divisor below, so the pivot is left alone.
    if (size.x == 0 || size.y == 0)
        return;
    Vector3f centre, extents;
    GetSpriteBounds(*sprite, centre, extents);
    // The sprite's lower-left corner is centre - extents, so its origin lies (extents - centre) /
    // size across the rectangle. With centre 0.16, extents 0.32 and size 0.64 the pivot is 0.25.
    SetPivot(Vector2f((extents.x - centre.x) / size.x, (extents.y - centre.y) / size.y));
}

// Only operation 1 on a transform with a hierarchy tells the subtree; driven properties are
// reapplied for every operation.
void RectTransform::Deactivate(int operation)
{
    if (operation == 1 && GetTransformAccess().hierarchy != nullptr)
    {
        MessageData data;
        SendMessageToSubtree(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

// Not a plain getter: on a dirty transform it runs a full layout, which can move it, update
// children and send messages.
Rectf RectTransform::GetRect()
{
    if (m_Dirty)
        UpdateRectTransform(true);
    return m_Rect;
}

// Both components are stored if either differs enough. A value that is skipped is not stored
// either, so later comparisons still run against the old one.
#define RECT_TRANSFORM_SETTER(Name, field)                                                                   \
    void RectTransform::Name(const Vector2f& value)                                                          \
    {                                                                                                        \
        if (CompareApproximately(value, field))                                                              \
            return;                                                                                          \
        field = value;                                                                                       \
        UpdateRectTransform(true);                                                                           \
    }
RECT_TRANSFORM_SETTER(SetAnchorMin, m_AnchorMin)
RECT_TRANSFORM_SETTER(SetAnchorMax, m_AnchorMax)
RECT_TRANSFORM_SETTER(SetAnchoredPosition, m_AnchoredPosition)
RECT_TRANSFORM_SETTER(SetSizeDelta, m_SizeDelta)
RECT_TRANSFORM_SETTER(SetPivot, m_Pivot)
#undef RECT_TRANSFORM_SETTER

Rectf RectTransform::CalculateParentRelativeRect() const
{
    // With a parent rect of (0, 0, 200, 100) and the default values, both anchors fall on (100,
    // 50). Subtracting half of the size delta 100 gives the corner (50, 0), and the coinciding
    // anchors add nothing to the size, so the result is (50, 0, 100, 100).
    Rectf p(0, 0, 0, 0);
    Transform* parent = GetParent();
    // GetRect lays out a dirty parent first, and that pass can already update this transform as
    // its child.
    if (IsRectTransform(parent))
        p = static_cast<RectTransform*>(parent)->GetRect();
    const float minX = p.x + p.width * m_AnchorMin.x;
    const float minY = p.y + p.height * m_AnchorMin.y;
    const float maxX = p.x + p.width * m_AnchorMax.x;
    const float maxY = p.y + p.height * m_AnchorMax.y;
    return Rectf(m_AnchoredPosition.x + minX - m_Pivot.x * m_SizeDelta.x,
                 m_AnchoredPosition.y + minY - m_Pivot.y * m_SizeDelta.y, (maxX - minX) + m_SizeDelta.x,
                 (maxY - minY) + m_SizeDelta.y);
}

// Brings the local position and m_Rect in line with the inputs and returns UpdateResult bits for
// what changed. It sends nothing for this transform; UpdateRectTransform acts on the bits.
int RectTransform::UpdateLocalPositionAndRect()
{
    int result = 0;
    Rectf r = CalculateParentRelativeRect();
    if (GetTransformAccess().hierarchy != nullptr)
    {
        const Vector3f local = GetLocalPosition();
        // The local position is the pivot's place in the parent's space: corner 50 plus width 100
        // times pivot 0.5 gives x = 100.
        const float x = r.x + r.width * m_Pivot.x;
        const float y = r.y + r.height * m_Pivot.y;
        if (local.x != x || local.y != y)
        {
            // Layout governs x and y only, so z is carried over. No notification goes out from
            // here, because the caller decides whether to send one.
            SetLocalPositionNoNotify(Vector3f(x, y, local.z));
            result |= kLocalPositionUpdated;
        }
    }
    r = CalculateParentRelativeRect();
    // The cached rectangle is relative to the pivot: width 100 with pivot 0.5 starts at x = -50.
    const Rectf rect(-r.width * m_Pivot.x, -r.height * m_Pivot.y, r.width, r.height);
    if (!RectsEqual(rect, m_Rect))
    {
        m_Rect = rect;
        result |= kRectUpdated;
    }
    // Must be cleared before children are visited: they call GetRect on this transform, and a set
    // flag would start its layout again.
    m_Dirty = false;
    return result;
}

void RectTransform::UpdateRectTransform(bool sendMessages, const Rectf* newRect)
{
    int result;
    if (newRect != nullptr)
    {
        // An unchanged rectangle yields 0, so neither children nor listeners hear about it.
        result = RectsEqual(*newRect, m_Rect) ? 0 : kRectUpdated;
        m_Rect = *newRect;
    }
    else
        result = UpdateLocalPositionAndRect();

    // kLayoutChanged marks the move as the layout's own, and OnTransformChanged ignores it for
    // that reason.
    if ((result & kLocalPositionUpdated) && sendMessages)
        NotifyChanged(kLayoutChanged | kPositionChanged);
    if (result & kRectUpdated)
    {
        // Children depend on this rectangle and not on this position, so a mere move does not
        // visit them.
        for (int i = 0; i < GetChildrenCount(); ++i)
        {
            Transform& child = GetChild(i);
            if (IsRectTransform(&child))
                static_cast<RectTransform&>(child).UpdateRectTransform(sendMessages);
        }
        if (sendMessages && GetGameObjectPtr() != nullptr)
        {
            MessageData data;
            SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    }
}

// Takes in moves made outside the layout. A new parent means a new reference rectangle, so the
// inputs stay and the layout is redone; a pure position change is written back to the anchored
// position instead.
void RectTransform::OnTransformChanged(int flags)
{
    if (flags & kParentChanged)
    {
        UpdateRectTransform(true);
        return;
    }
    if (!(flags & kPositionChanged) || (flags & (kLayoutChanged | kSiblingOrderChanged)))
        return;
    const Vector3f local = GetLocalPosition();
    const Rectf r = CalculateParentRelativeRect();
    // The anchored position shifts by the gap between the actual place and the one the layout
    // would give. With anchored x = 3, a layout place of 3 and an actual place of 13, it becomes
    // 13.
    const Vector2f anchored(m_AnchoredPosition.x + local.x - (r.x + r.width * m_Pivot.x),
                            m_AnchoredPosition.y + local.y - (r.y + r.height * m_Pivot.y));
    if (CompareApproximately(anchored, m_AnchoredPosition))
        return;
    m_AnchoredPosition = anchored;
    UpdateRectTransform(true);
}

// Has to run while the old parent is still set, because size and place are both worked out against
// it.
void RectTransform::RecordRectForReparent(Vector3f& worldPosition, Vector2f& size)
{
    if (m_Dirty)
        UpdateRectTransform(true);
    size = Vector2f(m_Rect.width, m_Rect.height);
    worldPosition = GetPosition();
}

// Runs under the new parent and corrects the size before the place, since the size delta also
// shifts the pivot's position.
void RectTransform::RestoreRectAfterReparent(const Vector3f& worldPosition, const Vector2f& size,
                                             bool sendMessages)
{
    const Rectf r = CalculateParentRelativeRect();
    // Only the size delta absorbs the difference: a recorded width of 200 against 400 under the
    // new parent lowers it by 200.
    m_SizeDelta.x += size.x - r.width;
    m_SizeDelta.y += size.y - r.height;
    // Moves the transform to where the corrected size puts it, so that the world offset below is
    // only what the anchored position must make up.
    UpdateLocalPositionAndRect();
    const Vector3f position = GetPosition();
    const Vector3f d(worldPosition.x - position.x, worldPosition.y - position.y,
                     worldPosition.z - position.z);
    const Transform* space = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f m = space->GetWorldToLocalMatrix();
    // The offset is a difference of two points, so only the 3x3 part applies; the matrix's
    // translation would add a false shift.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectTransform(sendMessages);
}

void RectTransform::SendReapplyDrivenProperties()
{
    // An empty slot means there is no managed side to call, and the method quietly does nothing.
    if (GetManagerPtrFromContext(kScriptMapperSlot) == nullptr)
        return;
    // The table lives for one loading of the assemblies: ask each time, keep nothing.
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr || classes->sendReapplyDrivenProperties.IsNull())
        return;
    ScriptingInvocation invocation(classes->sendReapplyDrivenProperties.method);
    invocation.AddObject(ScriptingWrapperFor(this));
    // A managed exception ends up in this local and does not stop the caller.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

template <typename TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // m_Rect is not transferred because it follows from these five fields and the parent. Reading
    // therefore only sets the dirty flag, and a later layout recomputes it.
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
    if constexpr (TransferFunction::IsReading())
        m_Dirty = true;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(RectTransform, "RectTransform")

// ---- animation binding

float RectTransformAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    if (!IsRectTransform(bound.targetObject))
        return 0;
    return static_cast<RectTransform*>(bound.targetObject)->GetLocalPosition().z;
}

// Targets that are not RectTransforms, null included, are ignored, and writing the z already
// present does no work.
void RectTransformAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (!IsRectTransform(bound.targetObject))
        return;
    RectTransform& rect = *static_cast<RectTransform*>(bound.targetObject);
    const Vector3f local = rect.GetLocalPosition();
    if (local.z == value)
        return;
    rect.SetLocalPositionNoNotify(Vector3f(local.x, local.y, value));
    rect.AwakeFromLoad(static_cast<AwakeFromLoadMode>(16));
}

bool RectTransformAnimationBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                                    GenericBinding& outBinding) const
{
    // Object-reference curves and other attributes are refused before outBinding is touched.
    if (pptrCurve || std::strcmp(attribute.c_str(), kLocalPositionZ) != 0)
        return false;
    outBinding.attribute = ComputeCRC32OfString(kLocalPositionZ);
    return true;
}

int32_t RectTransformAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve&) const
{
    return binding.attribute == ComputeCRC32OfString(kLocalPositionZ) ? kLocalPositionZKind : -1;
}

// The whole string must match; null or another path gives an empty string.
core::string RectTransformAnimationBinding::SerializedPropertyPathToCurveAttribute(const char* path) const
{
    return core::string(path != nullptr && std::strcmp(path, kLocalPositionZ) == 0 ? kLocalPositionZ : "");
}

core::string RectTransformAnimationBinding::CurveAttributeToSerializedPath(const GenericBinding&) const
{
    return core::string(kLocalPositionZ);
}
