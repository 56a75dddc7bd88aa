/*
 * Switches a character between a full bone hierarchy and a flat, reduced one. Both entry points
 * start with FindCharacter, which turns away a character that is already in the wanted form, and
 * end by flipping the Animator's hierarchy flag, so a repeated call does nothing. Optimizing cuts
 * the skinned meshes loose, moves bones up to the avatar root and then destroys what nobody needs.
 * Restoring walks the skeleton nodes from parent to child, reuses or creates a transform for each,
 * and finally resolves mesh bones by path hash.
 */
#include "Runtime/Animation/Animator/AnimatorUtility.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <unordered_set>

namespace
{
// Borrowed pointers filled by FindCharacter. They are meaningful only when it returned true, since
// a late failure leaves some of them set.
struct AnimatedCharacter
{
    Animator* animator = nullptr;
    Transform* root = nullptr;
    const Skeleton* skeleton = nullptr;
    const AvatarConstant* constant = nullptr;
};

// The Animator in the asked form with a valid avatar that has a skeleton, and its avatar root.
bool FindCharacter(GameObject& gameObject, bool hasHierarchy, AnimatedCharacter& out)
{
    Animator* animator = static_cast<Animator*>(gameObject.QueryComponentByType(*TypeOf<Animator>()));
    if (animator == nullptr || animator->GetHasTransformHierarchy() != hasHierarchy)
        return false;
    Avatar* avatar = animator->GetAvatar();
    if (avatar == nullptr || !avatar->IsValid())
        return false;
    out.animator = animator;
    out.constant = avatar->GetConstant();
    out.skeleton = out.constant->m_AvatarSkeleton.Get();
    out.root = animator->GetAvatarRoot();
    // Without a separate avatar root, the Animator's own transform takes that part.
    if (out.root == nullptr)
        out.root = static_cast<Transform*>(gameObject.FindTransform());
    return out.root != nullptr && out.skeleton != nullptr && out.skeleton->m_Count != 0;
}

std::vector<SkinnedMeshRenderer*> SkinnedMeshesUnder(Transform& root)
{
    dynamic_array<Component*> found(kMemTempAlloc);
    root.GetGameObject().GetComponentsInChildren(true, *TypeOf<SkinnedMeshRenderer>(), found);
    std::vector<SkinnedMeshRenderer*> renderers;
    for (Component* component : found)
        renderers.push_back(static_cast<SkinnedMeshRenderer*>(component));
    return renderers;
}

// Pre-order, the start included.
void CollectSubtree(Transform& start, std::vector<Transform*>& out)
{
    // The parent goes in before its children, which the backward walks in
    // OptimizeTransformHierarchy rely on.
    out.push_back(&start);
    for (int i = 0; i < start.GetChildrenCount(); ++i)
        CollectSubtree(start.GetChild(i), out);
}

// Bones are examined child by child; anything else is kept whole and not examined further.
void CollectPreserved(Transform& transform, const Transform& root, const std::unordered_set<uint32_t>& nodeIds,
                      std::unordered_set<Transform*>& preserved)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        // The path runs from the avatar root, as in "Hips/Spine", because its hash is compared
        // with the skeleton's node ids.
        const uint32_t hash = ComputeCRC32OfString(Transform::CalculateTransformPath(&child, &root).c_str());
        if (nodeIds.count(hash) != 0)
            CollectPreserved(child, root, nodeIds, preserved);
        else
            preserved.insert(&child);
    }
}

// Every transform that is not preserved moves up to the root, keeping its world placement.
void Flatten(Transform& transform, Transform& root, const std::unordered_set<Transform*>& preserved)
{
    // The children are copied first because SetParent changes the child list that would otherwise
    // be walked.
    std::vector<Transform*> children;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        children.push_back(&transform.GetChild(i));
    for (Transform* child : children)
    {
        // Skipping also ends the descent, so a preserved object moves along with its bone and
        // keeps its own subtree.
        if (preserved.count(child) != 0)
            continue;
        if (child->GetParent() != &root)
            child->SetParent(&root, Transform::kWorldPositionStays);
        Flatten(*child, root, preserved);
    }
}

// "Hips/Spine/Head" gives "Head"; a path without a slash comes back whole.
core::string LastName(const core::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == core::string::npos ? path : path.substr(slash + 1);
}
} // namespace

void OptimizeTransformHierarchy(GameObject& gameObject, const std::vector<core::string>& exposedTransforms)
{
    AnimatedCharacter character;
    if (!FindCharacter(gameObject, true, character))
        return;
    Transform& root = *character.root;
    const Skeleton& skeleton = *character.skeleton;

    for (SkinnedMeshRenderer* renderer : SkinnedMeshesUnder(root))
    {
        if (Transform* rootBone = renderer->GetRootBone())
        {
            Vector3f position;
            Quaternionf rotation;
            rootBone->GetPositionAndRotation(position, rotation);
            // The renderer takes over its root bone's world placement while that bone still exists
            // and is still assigned.
            static_cast<Transform*>(renderer->GetGameObject().FindTransform())->SetPositionAndRotation(position, rotation);
        }
        // With the root bone and bone list emptied, the renderer holds no reference to transforms
        // that are destroyed further down.
        renderer->SetRootBone(nullptr);
        renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    }

    std::unordered_set<uint32_t> nodeIds(skeleton.m_ID.Get(), skeleton.m_ID.Get() + skeleton.m_Count);
    std::unordered_set<Transform*> preserved;
    // This must run before flattening: once Spine sits directly under the root, its path would be
    // "Spine" and its hash would no longer match the node id.
    CollectPreserved(root, root, nodeIds, preserved);
    std::vector<Transform*> rootChildren;
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        rootChildren.push_back(&root.GetChild(i));
    for (Transform* child : rootChildren)
        if (preserved.count(child) == 0)
            Flatten(*child, root, preserved);

    // Bindings made for the old hierarchy are dropped before its transforms are destroyed.
    character.animator->ClearBindings();

    Transform& own = *static_cast<Transform*>(gameObject.FindTransform());
    std::vector<Transform*> all;
    CollectSubtree(own, all);
    std::vector<char> survives(all.size(), 0);
    // The Transform itself counts as one component, so more than one means the object carries
    // something else. The Animator's own object therefore survives by this test alone.
    for (size_t i = 0; i < all.size(); ++i)
        survives[i] = all[i]->GetGameObject().GetComponentCount() > 1;
    for (const core::string& exposed : exposedTransforms)
    {
        // The full path no longer resolves after flattening, so "Hips/Spine/Head" is looked up as
        // "Head". A name that is not found changes nothing.
        Transform* found = Transform::Find(&own, LastName(exposed).c_str(), false);
        for (size_t i = 0; found != nullptr && i < all.size(); ++i)
            if (all[i] == found)
                survives[i] = 1;
    }
    // Pre-order: every parent comes before its children, so one backward walk carries the flags up.
    for (size_t i = all.size(); i-- > 0;)
        if (survives[i] && all[i] != &own)
            for (size_t p = 0; p < i; ++p)
                if (all[p] == all[i]->GetParent())
                {
                    // Index p is smaller than i, so the outer walk still reaches this parent and
                    // passes the flag on to its own parent. A weapon thus keeps its hand.
                    survives[p] = 1;
                    break;
                }
    // Children are destroyed before their parents, so the stored pointers are still valid when
    // their turn comes. No survivor hangs under a destroyed object, because its ancestors were
    // flagged above.
    for (size_t i = all.size(); i-- > 0;)
        if (!survives[i])
            DestroyObjectChecked(&all[i]->GetGameObject(), false);

    character.animator->SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    AnimatedCharacter character;
    if (!FindCharacter(gameObject, false, character))
        return;
    Transform& root = *character.root;
    const Skeleton& skeleton = *character.skeleton;
    const SkeletonPose* pose = character.constant->m_DefaultPose.Get();
    const Avatar::PathTable& table = character.animator->GetAvatar()->GetPathTable();
    std::vector<core::string> paths(skeleton.m_Count);
    for (uint32_t n = 0; n < skeleton.m_Count; ++n)
    {
        const auto found = table.find(skeleton.m_ID[n]);
        if (found != table.end())
            paths[n] = found->second;
    }

    // Node 0 stands for the avatar root and gets no transform. Parents need lower indices than
    // their children, because a parent is looked up by its full path, which resolves only once it
    // is in place.
    for (uint32_t n = 1; n < skeleton.m_Count; ++n)
    {
        const core::string name = LastName(paths[n]);
        // A kept bone may sit flat under the root, so it is searched by its last name at any depth
        // before a new one is made.
        Transform* transform = root.FindDescendantByName(name.c_str());
        if (transform == nullptr)
        {
            GameObject* created = CreateGameObject(name.c_str(), true, 0, "Transform", nullptr);
            transform = static_cast<Transform*>(created->FindTransform());
        }
        const int32_t parentNode = skeleton.m_Node[n].m_ParentId;
        Transform* parent = &root;
        // Parent node 0, a negative parent and an unresolved path all fall back to the avatar
        // root.
        if (parentNode > 0 && !paths[size_t(parentNode)].empty())
            if (Transform* found = Transform::Find(&root, paths[size_t(parentNode)].c_str(), false))
                parent = found;
        if (transform->GetParent() != parent && transform != parent)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        // Without a pose entry the transform keeps the world placement it had before reparenting.
        if (pose == nullptr || n >= pose->m_Count)
            continue;
        const xform& x = pose->m_X[n];
        Quaternionf rotation(x.q.x, x.q.y, x.q.z, x.q.w);
        const float lengthSquared =
            rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
        // A rotation of almost zero length cannot be normalized and becomes the identity.
        // Otherwise (0, 0, 0, 2) has squared length 4, is scaled by 0.5 and gives (0, 0, 0, 1).
        if (lengthSquared <= 1e-30f)
            rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        else
        {
            const float inverse = 1.0f / std::sqrt(lengthSquared);
            rotation = Quaternionf(rotation.x * inverse, rotation.y * inverse, rotation.z * inverse, rotation.w * inverse);
        }
        // The setters mark what changed for the transform and its subtree.
        transform->SetLocalTRS(Vector3f(x.t.x, x.t.y, x.t.z), rotation, Vector3f(x.s.x, x.s.y, x.s.z));
    }

    // A hash unknown to the skeleton gives null, while a node with an empty path gives the avatar
    // root.
    const auto transformAt = [&root, &skeleton, &paths](uint32_t hash) -> Transform* {
        for (uint32_t n = 0; n < skeleton.m_Count; ++n)
            if (skeleton.m_ID[n] == hash)
                return paths[n].empty() ? &root : Transform::Find(&root, paths[n].c_str(), false);
        return nullptr;
    };
    for (SkinnedMeshRenderer* renderer : SkinnedMeshesUnder(root))
    {
        Mesh* mesh = renderer->GetSharedMesh();
        Transform* own = static_cast<Transform*>(renderer->GetGameObject().FindTransform());
        Transform* rootBone = mesh != nullptr ? transformAt(mesh->GetRootBoneNameHash()) : nullptr;
        // A renderer is not made its own root bone; that case is stored as null.
        renderer->SetRootBone(rootBone != own ? rootBone : nullptr);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        if (mesh != nullptr)
            for (uint32_t hash : mesh->GetBoneNameHashes())
                bones.push_back(PPtr<Transform>(transformAt(hash)));
        renderer->SetBones(bones);
    }

    character.animator->SetHasTransformHierarchy(true);
}
