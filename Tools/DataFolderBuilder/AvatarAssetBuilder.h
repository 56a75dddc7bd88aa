#pragma once
// Avatar assets for data folders, built by the engine's avatar builder over the given hierarchy
// made live for the build: a generic avatar whose skeleton is the hierarchy (node ids the path
// hashes below its root, name ids the hashes of the node names, the reference and default poses
// the nodes' local values) with its path table, or a humanoid one from a human description,
// installed compact in a live Avatar that the builder writes through its own Transfer. A refused
// build logs the builder's message and leaves the avatar without a constant. Main thread.
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/AvatarBuilder.h"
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
// writes them (at their local values).
std::vector<BuilderAvatarNode> BuilderAvatarNodesOf(const DataFolderDescription& description, int32_t root);

// A live avatar registered under a new instance id; the caller deletes it once the file is
// written. With rootMotionBone naming a node, that node is the root-motion bone and the chain of
// nodes from the root down to it the root-motion skeleton (the identity as its transform).
Avatar* MakeBuilderAvatar(const char* name, const std::vector<BuilderAvatarNode>& nodes,
                          const char* rootMotionBone = nullptr);

// A humanoid avatar over the nodes, from a description whose bone and skeleton names are the
// nodes' names (the skeleton-names filter on, as a script's humanoid build has it).
Avatar* MakeBuilderHumanoidAvatar(const char* name, const std::vector<BuilderAvatarNode>& nodes,
                                  const HumanDescription& description);
