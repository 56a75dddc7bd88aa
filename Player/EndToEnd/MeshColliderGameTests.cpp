// Mesh colliders through the real player on a game folder written as text: a box with a convex
// mesh collider of the cube falls onto a 10 x 10 grid mesh (200 triangles) with a static concave
// mesh collider and comes to rest on it; a third root with a concave mesh collider under a moving
// body gets no shape, and its error is logged once with its hierarchy path and its mesh's name.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The grid lies in its own XY plane; turned a quarter about X and scaled by 10 it is the floor.
const char* const kMeshColliderScene = R"({"objects": [
    {"name": "Floor", "rotation": [90, 0, 0], "scale": [10, 10, 10], "components": [{"class": "MeshCollider", "m_Mesh": "Grid"}]},
    {"name": "Box", "position": [0.3, 3, 0.2], "components": [
        {"class": "Rigidbody", "m_Mass": 1},
        {"class": "MeshCollider", "m_Convex": true, "m_Mesh": "builtin:Cube"}]},
    {"name": "Sculpture", "position": [20, 5, 0], "components": [
        {"class": "Rigidbody", "m_UseGravity": false},
        {"class": "MeshCollider", "m_Mesh": "Bowl"}]},
    {"name": "Probe", "components": [{"class": "BoxHeightProbe", "box": "Box"}]}
]})";

TEST(MeshColliderGame, AConvexBoxRestsOnAConcaveGridAndAConcaveColliderOnAMovingBodyIsRefusedOnce)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "MeshColliders", "scenes": ["Main"]})");
    scratch.Write("Scripts/BoxHeightProbe.cs", kBoxHeightProbeScript);
    scratch.Write("Assets/Grid.mesh.json", R"({"shape": "Grid", "gridSize": 10})");
    scratch.Write("Assets/Bowl.mesh.json", R"({"shape": "Grid", "gridSize": 2})");
    scratch.Write("Scenes/Main.json", kMeshColliderScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("class doesn't exist"), std::string::npos) << log;

    const std::vector<double> heights = LoggedNumbers(log, "box height ", 100000.0);
    ASSERT_GE(heights.size(), 150u) << log;
    EXPECT_NEAR(heights[0], 3.0, 0.01);
    for (size_t i = 1; i < 20; ++i)
        EXPECT_LT(heights[i], heights[i - 1]) << i;
    EXPECT_NEAR(heights.back(), 0.5, 0.02) << "half the cube above the grid";
    for (size_t i = heights.size() - 5; i < heights.size(); ++i)
        EXPECT_NEAR(heights[i], heights.back(), 0.001) << i;

    const std::string refusal = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Nimbo 5.";
    EXPECT_EQ(CountInText(log, refusal), 1u) << log;
    const size_t at = log.find(refusal);
    ASSERT_NE(at, std::string::npos);
    const std::string entry = log.substr(at, 600);
    EXPECT_NE(entry.find("If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component."),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("Scene hierarchy path \"Sculpture\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("Mesh name \"Bowl\""), std::string::npos) << entry;
}
} // namespace
