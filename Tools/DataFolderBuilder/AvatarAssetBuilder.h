#pragma once
// Avatar assets for data folders: a generic avatar whose skeleton is a given hierarchy (node ids
// the path hashes below its root, name ids the hashes of the node names, the reference and
// default poses the nodes' local values) with its path table, installed compact in a live
// Avatar that the builder writes through its own Transfer. Main thread.
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdint>
#include <vector>

// One transform of the hierarchy: node 0 is the root; every parent comes before its children.
struct BuilderAvatarNode
{
    core::string name;
    int32_t parent = -1;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

// The root `root` of "level0" and its further game objects in pre-order, as the description
// writes them (at their identity local values).
std::vector<BuilderAvatarNode> BuilderAvatarNodesOf(const DataFolderDescription& description, int32_t root);

// A live avatar registered under a new instance id; the caller deletes it once the file is
// written. With rootMotionBone naming a node, that node is the root-motion bone and the chain of
// nodes from the root down to it the root-motion skeleton (the identity as its transform).
Avatar* MakeBuilderAvatar(const char* name, const std::vector<BuilderAvatarNode>& nodes,
                          const char* rootMotionBone = nullptr);
