/*
 * Ties the nodes of an avatar skeleton to scene transforms and copies poses across that tie.
 * Either create function collects the hierarchy's path hashes, fills a record from the caller's
 * allocator and subscribes it to the destruction of what it bound. While the record lives, the
 * event handler nulls the slots of dying transforms, and the pose functions skip null slots. The
 * destroy function must get the same allocator and ends the subscriptions before it frees the
 * record.
 */
#include "Runtime/Animation/AvatarTransformBindings.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>
#include <new>

namespace
{
// Returns null for a count of zero or when the allocator gives nothing. The bytes are zeroed and
// no constructor runs, so T must be a type for which zero bytes are a good empty value, such as
// null pointers and zero counts. Alignment is at least 16.
template <typename T>
T* AvatarBindingAllocateArray(RuntimeAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

void OnBoundTransformEvent(void* userData, Object* sender, int32_t kind)
{
    // Other event kinds leave the record alone. Both loops run to the end instead of stopping at
    // the first hit, so no slot keeps a pointer to the dying transform.
    if (kind != kEventWillDestroy)
        return;
    AvatarTransformBindings& bindings = *static_cast<AvatarTransformBindings*>(userData);
    for (uint32_t i = 0; i < bindings.skeletonCount; ++i)
        if (bindings.skeletonTransforms[i] == sender)
            bindings.skeletonTransforms[i] = nullptr;
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        if (bindings.exposedTransforms[i].transform == sender)
            bindings.exposedTransforms[i].transform = nullptr;
    // Nothing refers to the sender any more, so teardown will not reach it to unsubscribe.
    sender->RemoveEvent(&OnBoundTransformEvent, userData);
}

// The record's address is the user data, so the check keeps one subscription per record and
// transform, however many slots name that transform. The record must not move while subscribed.
void AvatarBindingSubscribe(AvatarTransformBindings& bindings, Transform* transform)
{
    if (transform != nullptr && !transform->HasEvent(&OnBoundTransformEvent, &bindings))
        transform->AddEvent(&OnBoundTransformEvent, &bindings);
}

// Null slots are those never bound or already cleared by the handler. The HasEvent check lets a
// transform held by two slots come through twice.
void AvatarBindingUnsubscribe(AvatarTransformBindings& bindings, Transform* transform)
{
    if (transform != nullptr && transform->HasEvent(&OnBoundTransformEvent, &bindings))
        transform->RemoveEvent(&OnBoundTransformEvent, &bindings);
}

// The record comes zeroed, so its counts are 0 and its arrays null until a create function fills
// them.
AvatarTransformBindings* AvatarBindingNewRecord(Transform& root, RuntimeAllocator& allocator)
{
    auto* bindings = AvatarBindingAllocateArray<AvatarTransformBindings>(allocator, 1);
    if (bindings != nullptr)
        bindings->rootGameObjectID = GetInstanceIDSafe(root.GetGameObjectPtr());
    return bindings;
}

int32_t AvatarBindingIndexOfID(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

bool IsHumanoidAvatar(const AvatarConstant& avatar)
{
    return IsHumanoid(avatar);
}

// The hash is written only when the result is true; a renderer without a mesh counts as none.
bool FindSkinnedRootBoneNameHash(GameObject& gameObject, uint32_t& hash)
{
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(gameObject.QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord));
    Mesh* mesh = renderer != nullptr ? renderer->GetSharedMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    hash = mesh->GetRootBoneNameHash();
    return true;
}

AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                       RuntimeAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    dynamic_array<TransformPathEntry> table(kMemTempAlloc);
    CollectTransformPathHashes(root, table, skeleton, true);

    AvatarTransformBindings* bindings = AvatarBindingNewRecord(root, allocator);
    if (bindings == nullptr)
        return nullptr;
    const uint32_t count = skeleton != nullptr ? skeleton->m_Count : 0;
    bindings->skeletonCount = count;
    bindings->skeletonTransforms = AvatarBindingAllocateArray<Transform*>(allocator, count);
    if (count != 0)
    {
        void* poseMemory = allocator.Allocate(sizeof(SkeletonPose), alignof(SkeletonPose) < 16 ? 16 : alignof(SkeletonPose));
        SkeletonPose* pose = new (poseMemory) SkeletonPose();
        xform* records = static_cast<xform*>(allocator.Allocate(sizeof(xform) * count, 16));
        for (uint32_t i = 0; i < count; ++i)
        {
            new (&records[i]) xform();
            records[i].s.lane3 = 1.0f;
        }
        pose->m_Count = count;
        pose->m_X.Set(records);
        bindings->defaultPose = pose;
    }

    // Nodes to bind: the hips and every ancestor of it, then every human bone.
    dynamic_array<uint8_t> marked(kMemTempAlloc);
    marked.resize_initialized(count, 0);
    const uint32_t humanNodes = avatar.m_HumanSkeletonIndexArray.size();
    if (humanNodes != 0 && count != 0)
    {
        const Human* human = avatar.m_Human.Get();
        // Entry 0 of the human bone table gives the hips as an index into
        // m_HumanSkeletonIndexArray, not into the skeleton. Without a human, or with an index
        // outside that array, position 0 serves instead.
        int32_t hipsHumanNode = human != nullptr ? human->m_HumanBoneIndex[0] : 0;
        if (hipsHumanNode < 0 || static_cast<uint32_t>(hipsHumanNode) >= humanNodes)
            hipsHumanNode = 0;
        // Climbs the parent links until one leaves the skeleton's range. If the hips are node 2,
        // its parent node 1 and that one's parent node 0 with parent -1, then nodes 2, 1 and 0 are
        // marked.
        for (int32_t node = avatar.m_HumanSkeletonIndexArray[hipsHumanNode];
             node >= 0 && static_cast<uint32_t>(node) < count; node = skeleton->m_Node[node].m_ParentId)
            marked[node] = 1;
        for (uint32_t i = 0; i < humanNodes; ++i)
        {
            const int32_t node = avatar.m_HumanSkeletonIndexArray[i];
            if (node >= 0 && static_cast<uint32_t>(node) < count)
                marked[node] = 1;
        }
    }
    // Clearing the mark on binding gives the node to the first transform in table order; a later
    // entry with the same index finds 0 and is passed over. Nodes that were not marked stay null.
    for (const TransformPathEntry& entry : table)
    {
        if (entry.index < 0 || marked[entry.index] == 0)
            continue;
        marked[entry.index] = 0;
        bindings->skeletonTransforms[entry.index] = entry.transform;
        bindings->boundFlags = kAvatarTransformsBound;
    }

    // Runs after the slots are filled, since it copies the bound transforms' current local
    // position and rotation into the default pose. Unbound nodes keep the values set above.
    if (count != 0)
        ReadSkeletonPoseFromTransforms(*bindings, *bindings->defaultPose);
    for (uint32_t i = 0; i < count; ++i)
        AvatarBindingSubscribe(*bindings, bindings->skeletonTransforms[i]);
    return bindings;
}

AvatarTransformBindings* CreateOptimizedAvatarTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                                RuntimeAllocator& allocator)
{
    dynamic_array<TransformPathEntry> table(kMemTempAlloc);
    CollectTransformPathHashes(root, table, &avatar, false);
    AvatarTransformBindings* bindings = AvatarBindingNewRecord(root, allocator);
    if (bindings == nullptr)
        return nullptr;

    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    dynamic_array<ExposedTransform> candidates(kMemTempAlloc);
    for (const TransformPathEntry& entry : table)
    {
        if (entry.transform->GetParent() != &root)
            continue;
        // Both indices start as the node found by name. If a child's name matches no node (-1) but
        // its renderer's root bone is node 5, it ends with skeletonIndex -1 and skinRootIndex 5
        // and is kept; with no match of either kind it is dropped.
        ExposedTransform exposed{entry.transform, entry.index, entry.index};
        uint32_t rootBoneHash = 0;
        GameObject* gameObject = entry.transform->GetGameObjectPtr();
        if (skeleton != nullptr && gameObject != nullptr && FindSkinnedRootBoneNameHash(*gameObject, rootBoneHash))
        {
            const int32_t node = AvatarBindingIndexOfID(*skeleton, rootBoneHash);
            if (node != -1)
                exposed.skinRootIndex = node;
        }
        if (exposed.skinRootIndex != -1)
            candidates.push_back(exposed);
    }
    bindings->exposedCount = static_cast<uint32_t>(candidates.size());
    bindings->exposedTransforms = AvatarBindingAllocateArray<ExposedTransform>(allocator, bindings->exposedCount);
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        bindings->exposedTransforms[i] = candidates[i];
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        AvatarBindingSubscribe(*bindings, bindings->exposedTransforms[i].transform);
    return bindings;
}

void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, RuntimeAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Unsubscribing reads the arrays, so it comes before they are freed; a subscription left
    // behind would call the handler with a freed record.
    for (uint32_t i = 0; i < bindings->skeletonCount; ++i)
        AvatarBindingUnsubscribe(*bindings, bindings->skeletonTransforms[i]);
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        AvatarBindingUnsubscribe(*bindings, bindings->exposedTransforms[i].transform);
    if (bindings->skeletonTransforms != nullptr)
        allocator.Deallocate(bindings->skeletonTransforms);
    if (bindings->exposedTransforms != nullptr)
        allocator.Deallocate(bindings->exposedTransforms);
    if (SkeletonPose* pose = bindings->defaultPose)
    {
        // The pointer to the records lives inside the pose, so the records go first.
        if (xform* records = pose->m_X.Get())
            allocator.Deallocate(records);
        allocator.Deallocate(pose);
    }
    allocator.Deallocate(bindings);
}

void ReadSkeletonPoseFromTransforms(const AvatarTransformBindings& bindings, SkeletonPose& pose)
{
    // The smaller count bounds the loop: 20 slots and a pose of 15 nodes touch nodes 0 to 14.
    const uint32_t count = bindings.skeletonCount < pose.m_Count ? bindings.skeletonCount : pose.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = bindings.skeletonTransforms[i];
        if (transform == nullptr)
            continue;
        const Vector3f t = transform->GetLocalPosition();
        const Quaternionf q = transform->GetLocalRotation();
        pose.m_X[i].t = float3(t.x, t.y, t.z);
        pose.m_X[i].q = float4(q.x, q.y, q.z, q.w);
    }
}

void WriteSkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose,
                                   bool skipRootNode)
{
    const uint32_t count = bindings.skeletonCount < pose.m_Count ? bindings.skeletonCount : pose.m_Count;
    // Starting at 1 leaves the transform of node 0 as it is.
    for (uint32_t i = skipRootNode ? 1 : 0; i < count; ++i)
    {
        Transform* transform = bindings.skeletonTransforms[i];
        if (transform == nullptr)
            continue;
        const xform& x = pose.m_X[i];
        transform->SetLocalPositionNoNotify(Vector3f(x.t.x, x.t.y, x.t.z));
        transform->SetLocalRotationNoNotify(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
    }
}
