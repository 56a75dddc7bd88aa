#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Core/Math/CRC32.h"

#include <string>

namespace
{
void AddChildren(const DataFolderDescription& description, int32_t root, int32_t parentObject, int32_t parentNode,
                 std::vector<BuilderAvatarNode>& nodes)
{
    for (size_t i = 0; i < description.gameObjects.size(); ++i)
    {
        const DataFolderGameObject& object = description.gameObjects[i];
        if (object.root != root || object.parent != parentObject)
            continue;
        BuilderAvatarNode node;
        node.name = object.name;
        node.parent = parentNode;
        nodes.push_back(node);
        AddChildren(description, root, static_cast<int32_t>(i), static_cast<int32_t>(nodes.size() - 1), nodes);
    }
}

xform XformOf(const BuilderAvatarNode& node)
{
    xform x;
    x.t = float3(node.position.x, node.position.y, node.position.z);
    x.q = float4(node.rotation.x, node.rotation.y, node.rotation.z, node.rotation.w);
    x.s = float3(node.scale.x, node.scale.y, node.scale.z);
    return x;
}
} // namespace

std::vector<BuilderAvatarNode> BuilderAvatarNodesOf(const DataFolderDescription& description, int32_t root)
{
    std::vector<BuilderAvatarNode> nodes(1);
    nodes[0].name = root == 0 ? description.rootName
                              : (std::string(description.rootName.c_str()) + " " + std::to_string(root)).c_str();
    AddChildren(description, root, -1, 0, nodes);
    return nodes;
}

Avatar* MakeBuilderAvatar(const char* name, const std::vector<BuilderAvatarNode>& nodes, const char* rootMotionBone)
{
    Avatar* avatar = static_cast<Avatar*>(
        Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    avatar->SetName(name);
    // Paths below the root, as curves name them: the root's is empty, its hash 0.
    std::vector<std::string> paths(nodes.size());
    for (size_t i = 1; i < nodes.size(); ++i)
    {
        const int32_t parent = nodes[i].parent;
        paths[i] = parent <= 0 ? std::string(nodes[i].name.c_str())
                               : paths[size_t(parent)] + "/" + nodes[i].name.c_str();
    }
    BlobAllocator arena;
    const uint32_t count = static_cast<uint32_t>(nodes.size());
    Skeleton* skeleton = CreateSkeleton(count, 0, arena);
    Avatar::PathTable table;
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = i == 0 ? -1 : nodes[i].parent;
        skeleton->m_Node[i].m_AxesId = -1;
        skeleton->m_ID[i] = ComputeCRC32OfString(paths[i].c_str());
        table.emplace(skeleton->m_ID[i], paths[i].c_str());
    }
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* defaultPose = CreateSkeletonPose(*skeleton, arena);
    for (uint32_t i = 0; i < count; ++i)
        pose->m_X[i] = defaultPose->m_X[i] = XformOf(nodes[i]);
    int32_t rootMotionIndex = -1;
    for (uint32_t i = 0; rootMotionBone != nullptr && rootMotionIndex == -1 && i < count; ++i)
        if (nodes[i].name == rootMotionBone)
            rootMotionIndex = int32_t(i);
    Skeleton* rootMotionSkeleton = nullptr;
    if (rootMotionIndex != -1)
    {
        std::vector<uint32_t> chain;
        for (int32_t node = rootMotionIndex; node != -1; node = skeleton->m_Node[node].m_ParentId)
            chain.insert(chain.begin(), uint32_t(node));
        rootMotionSkeleton = CreateSkeleton(uint32_t(chain.size()), 0, arena);
        for (uint32_t k = 0; k < chain.size(); ++k)
        {
            rootMotionSkeleton->m_Node[k].m_ParentId = int32_t(k) - 1;
            rootMotionSkeleton->m_Node[k].m_AxesId = -1;
            rootMotionSkeleton->m_ID[k] = skeleton->m_ID[chain[k]];
        }
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, rootMotionSkeleton,
                                                    rootMotionIndex, xform(), arena);
    uint32_t* names = constant->m_SkeletonNameIDArray.Resize(arena, count);
    for (uint32_t i = 0; i < count; ++i)
        names[i] = ComputeCRC32OfString(nodes[i].name.c_str());
    avatar->InstallConstant(*constant, table);
    return avatar;
}
