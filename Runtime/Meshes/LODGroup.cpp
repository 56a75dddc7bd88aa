/*
 * Holds a list of detail levels with their renderers and ties them to the LOD manager and to the
 * renderers' scene nodes. m_LODGroupIndex carries the state: -1 is unregistered, 0 is the shared
 * slot with renderers claimed but no entry of its own, and above 0 is the group's own manager
 * entry. Registering gets the index first and then claims the renderers, because the claim writes
 * the index into their nodes. New levels, reference point or size cause a full re-registration,
 * while fade and transform changes update the entry in place. Loading also converts version-1
 * levels.
 */
#include "Runtime/Meshes/LODGroup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// A level as version-1 data stores it, with the group's fade mode on each level.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    // Repeats the group's mode on each level; the conversion reads it from the first level alone.
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers{kMemDynamicArray};

    static constexpr const char* GetTypeString() { return "LODStruct50"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

// A level's stored bytes are at least its two floats and its renderer count.
template <typename TransferFunction, typename E>
void TransferLevels(TransferFunction& transfer, std::vector<E>& levels, const char* name)
{
    // A remap pass goes through the levels that are already there, in place, so the vector keeps
    // its size; the other transfers handle the vector as a whole.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        for (E& level : levels)
            transfer.Transfer(level, "data");
    }
    else
        TransferStdVector<12>(transfer, levels, name, "vector");
}

void OnLODGroupTransformChangedCallback(Object* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetData<int>());
}

SceneNode* FindSceneNode(const Renderer& renderer)
{
    if (!renderer.IsInScene() || GetRendererSceneHooks().getNode == nullptr)
        return nullptr;
    return GetRendererSceneHooks().getNode(renderer.GetSceneHandle());
}

Transform* TransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindTransform()) : nullptr;
}

float MaxAbsComponent(const Vector3f& v)
{
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}

bool IsFinite(const AABB& box)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(box.m_Center[i]) || !std::isfinite(box.m_Extent[i]))
            return false;
    return true;
}
} // namespace

TypeRecord LODGroup::s_TypeRecord;

LODGroup::LODGroup(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

LODGroup::~LODGroup()
{
    // A group deleted without being deactivated must not leave its entry or claims behind.
    if (m_LODGroupIndex != -1)
        RemoveFromManager();
}

template <typename TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading", kMetaFlagAlignBytes);
    bool oldLevels = false;
    // Old data is possible just for SafeReadTransfer. The test is repeated as if constexpr inside
    // the runtime branch below, so the conversion code is not instantiated for the other transfer
    // types.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        oldLevels = transfer.IsFileVersionAtMost(1);
    if (oldLevels)
    {
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            std::vector<LODStruct50> stored;
            // The minimum of 16 bytes per level is the 12 of the current layout plus the 4-byte
            // fade mode. If the read fails, m_LODs keeps what it had.
            if (TransferStdVector<16>(transfer, stored, "m_LODs", "vector"))
            {
                m_LODs.resize(stored.size());
                for (size_t i = 0; i < stored.size(); ++i)
                {
                    m_LODs[i].screenRelativeHeight = stored[i].screenRelativeHeight;
                    m_LODs[i].fadeTransitionWidth = stored[i].fadeTransitionWidth;
                    m_LODs[i].renderers = stored[i].renderers;
                }
                // The old per-level modes numbered cross-fade and percentage fade the other way.
                if (!stored.empty())
                {
                    // Old 2 becomes cross-fade and old 1 becomes the SpeedTree mode. Other values,
                    // such as 0, leave the m_FadeMode transferred above.
                    if (stored[0].fadeMode == 2)
                        m_FadeMode = kLODFadeCrossFade;
                    else if (stored[0].fadeMode == 1)
                        m_FadeMode = kLODFadeSpeedTree;
                }
            }
        }
    }
    else
        TransferLevels(transfer, m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", 1 | kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LODGroup, "LODGroup")

void LODGroup::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnLODGroupTransformChangedCallback,
                                                kOnTransformChanged.parameterType);
}

void LODGroup::Reset()
{
    Component::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::PostReset()
{
    Component::PostReset();
    m_LODs.clear();
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD level;
        level.screenRelativeHeight = height;
        m_LODs.push_back(level);
    }
}

void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize(kMaximumLODLevels);
}

bool LODGroup::IsGameObjectActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    // Loading can hit a group that is already registered. Its old claims are released first, which
    // still works after m_LODs was replaced because the release walks m_CachedRenderers, not the
    // levels.
    if (m_LODGroupIndex != -1)
        RemoveFromManager();
    if (IsGameObjectActive())
        AddToManager();
}

void LODGroup::Deactivate(int mode)
{
    Component::Deactivate(mode);
    if (m_LODGroupIndex != -1)
        RemoveFromManager();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Must be set before AddToManager, which reads it to choose between an own entry and slot 0.
    m_Enabled = enabled;
    if (m_LODGroupIndex != -1)
        RemoveFromManager();
    if (IsGameObjectActive())
        AddToManager();
}

float LODGroup::GetWorldSize() const
{
    const Transform* transform = TransformOf(m_GameObject);
    // The largest absolute axis scale counts, so mirroring does not matter: size 2 under scale (1,
    // -3, 2) gives 6.
    return transform != nullptr ? m_Size * MaxAbsComponent(transform->GetLossyScale()) : m_Size;
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const Transform* transform = TransformOf(m_GameObject);
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

void LODGroup::AddToManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    // A disabled group, or one without a manager, gets index 0 but still claims its renderers
    // below. It therefore counts as registered, and RemoveFromManager has claims to release.
    if (m_Enabled && manager != nullptr)
        m_LODGroupIndex = manager->AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSize());
    else
        m_LODGroupIndex = 0;
    RegisterCachedRenderers();
}

void LODGroup::RemoveFromManager()
{
    ClearCachedRenderers();
    // Slot 0 is shared, so just an index above 0 is handed back to the manager. The index is reset
    // last because the removal needs it.
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->RemoveLODGroup(m_LODGroupIndex);
    m_LODGroupIndex = -1;
}

void LODGroup::ReRegister()
{
    // An unregistered group stays so; the setters then merely store their value for the next
    // AddToManager.
    if (m_LODGroupIndex == -1)
        return;
    RemoveFromManager();
    AddToManager();
}

void LODGroup::RegisterCachedRenderers()
{
    // Levels past the eighth have no mask bit (loaded data is cut to eight by CheckConsistency).
    const size_t count = std::min<size_t>(m_LODs.size(), kMaximumLODLevels);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t bit = 1u << i;
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            // The first group to claim a renderer keeps it; a second group gets a warning and no
            // claim. Within one group the mask gathers a bit per level: a renderer in levels 0 and
            // 1 is claimed with mask 1, and the branch below then makes it 3.
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                if (SceneNode* node = FindSceneNode(*renderer))
                {
                    node->lodSystemIndex = 0;
                    node->lodGroupIndex = uint16_t(m_LODGroupIndex);
                    node->lodMask = bit;
                }
                // Added on the first claim alone, so a renderer appears here once however many
                // levels list it. It is added even without a scene node, so that its owner is
                // cleared later.
                m_CachedRenderers.push_back(renderer);
            }
            else if (owner == this)
            {
                if (SceneNode* node = FindSceneNode(*renderer))
                    node->lodMask |= bit;
            }
            else
                ReportLogMessage(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                        renderer->GetName(), GetName(), owner->GetName()),
                                 0, __FILE__, __LINE__, kLogModeWarning, renderer->GetInstanceID(), 0, 0);
        }
    }
}

void LODGroup::ClearCachedRenderers()
{
    // These are plain pointers, so a renderer that is going away has to be taken out with
    // RemoveRenderer before this runs.
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = FindSceneNode(*renderer))
        {
            node->lodSystemIndex = 0;
            node->lodGroupIndex = 0;
            node->lodMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == &renderer)
        {
            // The last entry fills the gap, so the order is not kept. One match is enough because
            // there are no duplicates. The renderer's own owner pointer and node are left alone
            // here.
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

void LODGroup::SetLODGroupIndex(int index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_CachedRenderers)
        if (SceneNode* node = FindSceneNode(*renderer))
            node->lodGroupIndex = uint16_t(index);
}

void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const
{
    // Both -1 and 0 are reported as 0. The mask is worked out from the levels, not from the
    // claims, so it needs no scene node. The break ends the search in one level and the next is
    // still checked: a renderer in levels 0 and 2 gives 1 | 4 = 5.
    index = m_LODGroupIndex > 0 ? uint32_t(m_LODGroupIndex) : 0u;
    mask = 0;
    const InstanceID id = renderer.GetInstanceID();
    const size_t count = std::min<size_t>(m_LODs.size(), kMaximumLODLevels);
    for (size_t i = 0; i < count; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
            {
                mask |= 1u << i;
                break;
            }
}

void LODGroup::SetLODs(const std::vector<LOD>& levels)
{
    m_LODs = levels;
    ReRegister();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    ReRegister();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    ReRegister();
}

void LODGroup::SetFadeMode(int32_t mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    // The fade mode does not affect which renderers are claimed, so the entry is refreshed without
    // re-registering.
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->UpdateLODGroup(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSize());
}

void LODGroup::SetAnimateCrossFading(bool value)
{
    if (value == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = value;
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->UpdateLODGroup(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSize());
}

void LODGroup::OnTransformChanged(int flags)
{
    // Entry 0 is the disabled groups' shared slot and is never evaluated.
    LODGroupManager* manager = GetLODGroupManager();
    if (m_LODGroupIndex <= 0 || manager == nullptr)
        return;
    // The world size depends on scale alone, so without a scale change just the reference point is
    // sent. Rotation matters too, as it moves a reference point that is off the local origin.
    if ((flags & kScaleChanged) != 0)
        manager->UpdateLODGroup(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSize());
    else
        manager->SetWorldReferencePoint(m_LODGroupIndex, GetWorldReferencePoint());
}

void LODGroup::ForceLOD(int index)
{
    LODGroupManager* manager = GetLODGroupManager();
    if (index >= GetLODCount() || m_LODGroupIndex < 0 || manager == nullptr)
    {
        ReportLogMessage("SetLODs: Attempting to force a LOD outside the number available LODs", 0, __FILE__, __LINE__,
                         kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    // A negative index clears the forcing with mask 0; index 2 gives mask 4.
    manager->SetForcedLODMask(m_LODGroupIndex, index < 0 ? 0u : 1u << index);
}

void LODGroup::RecalculateBounds()
{
    const Transform* transform = TransformOf(m_GameObject);
    Matrix4x4f worldToLocal;
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();
    else
        worldToLocal.SetIdentity();
    MinMaxAABB box;
    for (const LOD& level : m_LODs)
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB local;
            if (!CalculateLocalAABBFromRenderer(renderer->GetGameObject(), local))
                continue;
            Matrix4x4f toGroup;
            // Takes the renderer's local box to world space and from there into the group's space,
            // so the result does not depend on where the group stands.
            MultiplyMatrices4x4(worldToLocal, renderer->GetRenderingTransform().GetLocalToWorldMatrix(), toGroup);
            AABB transformed;
            TransformAABB(local, toGroup, transformed);
            box.Encapsulate(MinMaxAABB(transformed));
        }
    // Without a single usable renderer the box is not valid, and the group falls back to the same
    // reference point and size as Reset. Otherwise the longest side becomes the size: (2, 5, 3)
    // gives 5.
    if (box.IsValid())
    {
        const Vector3f size = box.GetMax() - box.GetMin();
        SetLocalReferencePoint(box.GetCenter());
        SetSize(std::max(size.x, std::max(size.y, size.z)));
    }
    else
    {
        SetLocalReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
        SetSize(1.0f);
    }
}

MinMaxAABB LODGroup::CalculateMeshBounds()
{
    const Transform* transform = TransformOf(m_GameObject);
    Matrix4x4f worldToLocal;
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();
    else
        worldToLocal.SetIdentity();
    MinMaxAABB box;
    for (const LOD& level : m_LODs)
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            // The world matrix read further down comes from the renderer's cached data, so a stale
            // one is updated first. The dirty marks are cleared after the update; clearing them
            // without it would leave the old matrix in use.
            if (renderer->IsTransformDirty() || renderer->IsBoundsDirty())
            {
                renderer->UpdateTransformInfo();
                renderer->ClearDirtyBytes();
            }
            // Only mesh renderers have mesh bounds here: no billboard renderer is built.
            if (!renderer->IsDerivedFrom(*TypeOf<MeshRenderer>()))
                continue;
            const MeshFilter* filter = static_cast<const MeshFilter*>(
                renderer->GetGameObject().QueryComponentByType(*TypeOf<MeshFilter>()));
            const Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
            if (mesh == nullptr)
                continue;
            Matrix4x4f toGroup;
            MultiplyMatrices4x4(worldToLocal, renderer->GetRendererData().worldMatrix, toGroup);
            AABB transformed;
            TransformAABB(mesh->GetLocalAABB(), toGroup, transformed);
            // One infinite or NaN box would spoil the union, so it is left out.
            if (!IsFinite(transformed))
                continue;
            box.Encapsulate(MinMaxAABB(transformed));
        }
    // If nothing was added, this is the box as constructed, so the caller should test IsValid
    // before using it. The group's own reference point and size are not changed.
    return box;
}
