// A game folder with a one-shot legacy ellipsoid emitter, written as a game maker writes it: the
// builder's --game writes the emitter through its own Transfer, and the player executable runs it
// in batch mode, the emitter updated from the legacy particle module's player-loop slot and the
// script reading and assigning particles through the emitter's script calls.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kLegacyScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Puff", "components": [
        {"class": "EllipsoidParticleEmitter", "m_OneShot": true, "minEmission": 20000, "maxEmission": 20000,
         "minEnergy": 5, "maxEnergy": 5},
        {"class": "LegacyParticleProbe"}]}
]})";

TEST(LegacyParticlesRun, OneShotBurstHoldsTheLimitAndAScriptAssignmentIsCut)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "LegacyParticles", "scenes": ["Main"]})");
    scratch.Write("Scripts/LegacyParticleProbe.cs", ReadGameText(LEGACY_PARTICLE_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kLegacyScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    const size_t second = log.find("burst 16250");
    ASSERT_NE(second, std::string::npos) << log;
    const size_t third = log.find("burst 16250", second + 1);
    const size_t error = log.find("You are assigning more than 16250 particles");
    const size_t assigned = log.find("assigned 16250");
    ASSERT_NE(third, std::string::npos) << log;
    ASSERT_NE(error, std::string::npos) << log;
    ASSERT_NE(assigned, std::string::npos) << log;
    EXPECT_LT(third, error);
    EXPECT_LT(error, assigned);
    EXPECT_NE(log.find("read back 16250 start energy 2.0"), std::string::npos) << log;
    EXPECT_NE(log.find("cleared 0 read 0"), std::string::npos) << log;
    // One particle by hand: angles back in degrees, colour channels clamped to bytes and back.
    EXPECT_NE(log.find("emitted rotation 90.0 spin 45.0 color 1.00 0.50 0.00 energy 4.0 at 2.0"), std::string::npos)
        << log;
    // A step of no time still bursts a one-shot emitter that holds nothing.
    EXPECT_NE(log.find("simulated 16250"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
} // namespace
