// 3D colliders through the real player on a game folder written as text: a box with a body falls
// onto a static ground box and comes to rest on it, a trigger sphere in its way changes nothing,
// and a script logs the box's height each fixed step until it quits after 3 s. The vehicles module
// is in the player and says nothing.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string Scene(bool withTrigger)
{
    std::string scene = R"({"objects": [
    {"name": "Ground", "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Box", "position": [0, 3, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}]},
)";
    if (withTrigger)
        scene += R"(    {"name": "Zone", "position": [0, 1.5, 0], "components": [{"class": "SphereCollider", "m_Radius": 0.75, "m_IsTrigger": true}]},
)";
    scene += R"(    {"name": "Probe", "components": [{"class": "BoxHeightProbe", "box": "Box"}]}
]})";
    return scene;
}

std::vector<double> RunGame(bool withTrigger)
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Resting", "scenes": ["Main"]})");
    scratch.Write("Scripts/BoxHeightProbe.cs", kBoxHeightProbeScript);
    scratch.Write("Scenes/Main.json", Scene(withTrigger));
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    EXPECT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("class doesn't exist"), std::string::npos) << log;
    // The vehicles module runs in every player: a scene without wheels hears nothing of it.
    EXPECT_EQ(log.find("ehicle"), std::string::npos) << log;
    return LoggedNumbers(log, "box height ", 100000.0);
}

TEST(ColliderGame, ABoxFallsOntoTheGroundRestsAtOneAndATriggerInItsWayChangesNothing)
{
    const std::vector<double> plain = RunGame(false);
    ASSERT_GE(plain.size(), 150u);
    ASSERT_LE(plain.size(), 152u);
    // Falling first, then resting half its height above the ground's top.
    EXPECT_NEAR(plain[0], 3.0, 0.01);
    for (size_t i = 1; i < 20; ++i)
        EXPECT_LT(plain[i], plain[i - 1]) << i;
    EXPECT_NEAR(plain.back(), 1.0, 0.02);
    for (size_t i = plain.size() - 5; i < plain.size(); ++i)
        EXPECT_NEAR(plain[i], plain.back(), 0.001) << i;

    const std::vector<double> crossed = RunGame(true);
    ASSERT_EQ(crossed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(crossed[i], plain[i], 1e-5) << i;
}
} // namespace
