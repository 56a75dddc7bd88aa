// A game folder with two particle systems, written as a game maker writes it: the builder's --game
// writes each system and its renderer through their own Transfer, and the player executable runs
// it in batch mode through its own start-up, frames and quit, its script reading the systems'
// play state and settings and stopping one of them. The emission and shape settings are out of
// range on purpose (seven bursts of four, a shape type and angle past their ends): they load
// clamped, with nothing logged. A second folder's script emits particles with chosen values into
// a system that is not playing and reads them back. A third fast-forwards a system, emits into
// it, writes its particles and asks for a span too long to replay.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The length of 0 is out of range too: the test expects it back as "duration 0.1000". The burst
// count is 7 although the text gives values for burst 0 alone. "sparks" and "idle" on the probe
// hold the names of objects in this scene, so renaming an object means changing both places.
constexpr const char* kParticleScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": true, "looping": true,
        "lengthInSec": 0,
        "InitialModule": {"startLifetime": {"scalar": 3}, "startColor": {"maxColor": [1, 0, 0, 1]},
                          "maxNumParticles": 7},
        "EmissionModule": {"rateOverTime": {"scalar": 20}, "m_BurstCount": 7, "cnt0": 5, "cntmax0": 5, "time0": 0},
        "ShapeModule": {"type": 20, "angle": 120}}]},
    {"name": "Idle", "components": [{"class": "ParticleSystem", "playOnAwake": false}]},
    {"name": "Probe", "components": [{"class": "ParticleProbe", "sparks": "Sparks", "idle": "Idle"}]}
]})";

// The probe script runs inside the player process, so the test learns what it saw from the text of
// the log alone. A change to a message in the script therefore needs the same change in the
// strings searched for here.
TEST(ParticleSystemRun, ScriptReadsThePlayStateAndSettingsOfBuilderWrittenSystems)
{
    GameScratch scratch;
    // An ASSERT, not an EXPECT: without a folder there is nowhere to write the game, and going on
    // would only pile up later failures.
    ASSERT_FALSE(scratch.Folder().empty());
    // The scene name has to agree with the file written below: "Main" here, Scenes/Main.json
    // there.
    scratch.Write("game.json", R"({"productName": "Particles", "scenes": ["Main"]})");
    // The script is read from its own source file at run time. The file name written into the game
    // folder matches the class name the scene gives the Probe object's component.
    scratch.Write("Scripts/ParticleProbe.cs", ReadGameText(PARTICLE_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kParticleScene);
    std::string messages;
    // Build comes after the last Write, because it turns the written text into the game that Run
    // starts. Its messages are printed if it fails.
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The second argument is true for the batch-mode runs; the windowed visibility test passes
    // false. A non-zero exit code ends the test and prints the log, which is read for that message
    // only on failure.
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The two literals join into one line of text. Lifetime 3, limit 7 and the red colour are the
    // scene's own values, which shows that they came through the builder and the load unchanged,
    // while the duration is the adjusted one.
    const size_t sparks = log.find("sparks playing True stopped False duration 0.1000 lifetime 3.0000 max 7 color "
                                   "1.0000 0.0000 0.0000 1.0000");
    const size_t idle = log.find("idle playing False stopped True count 0");
    // This cannot match the first sparks line, where "playing True" stands between "sparks" and
    // "stopped".
    const size_t stopped = log.find("sparks stopped True");
    // The presence checks must stay ahead of the order checks. A missing line gives npos, the
    // largest size_t, so "idle < stopped" would pass with the stopped line absent.
    ASSERT_NE(sparks, std::string::npos) << log;
    ASSERT_NE(idle, std::string::npos) << log;
    ASSERT_NE(stopped, std::string::npos) << log;
    // Offsets in the log stand for time: a smaller offset was logged earlier. Together the two
    // comparisons require the settings first, the idle system next and the stop last.
    EXPECT_LT(sparks, idle);
    EXPECT_LT(idle, stopped);
    // The search is case-sensitive and covers the whole log, the engine's own lines included, so
    // the out-of-range settings above must load without logging an error.
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
// The system does not play on awake and has no emission settings, so the script's own calls
// account for the particles counted. The limit of 7 is what the second count runs into, and the
// lifetime of 3 differs on purpose from the 5 read back.
constexpr const char* kEmitScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 3}, "maxNumParticles": 7}}]},
    {"name": "Probe", "components": [{"class": "ParticleEmitProbe", "sparks": "Sparks"}]}
]})";

// The expected counts go from 6 to 7 and stop there, since 7 is the scene's maxNumParticles.
TEST(ParticleSystemRun, ScriptEmitsParticlesWithChosenValuesUpToTheMaximumAndReadsThemBack)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Emission", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleEmitProbe.cs", ReadGameText(PARTICLE_EMIT_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kEmitScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    const size_t six = log.find("count 6");
    const size_t seven = log.find("count 7");
    // The remaining lifetime of 5 cannot be the system's default, which the scene sets to 3, so it
    // shows that a value chosen for the emission wins over the module's setting.
    const size_t first = log.find("read 7 first 1.0000 2.0000 3.0000 remaining 5.0000");
    // Emitting from a script leaves the system playing, to age those particles, without switching
    // its own emission on: the two flags are expected to differ.
    const size_t playing = log.find("playing True emitting False");
    ASSERT_NE(six, std::string::npos) << log;
    ASSERT_NE(seven, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(playing, std::string::npos) << log;
    // Each line must follow the one before it: six particles, then the full seven, then the
    // read-back, then the play state.
    EXPECT_LT(six, seven);
    EXPECT_LT(seven, first);
    EXPECT_LT(first, playing);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// The lifetime of 5 s is well beyond the one second that is replayed, so no particle dies during
// it and the count equals the number emitted. Being looping, the system does not run out of
// emission either.
constexpr const char* kSimulateScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false, "looping": true,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 2}},
        "EmissionModule": {"rateOverTime": {"scalar": 25}}}]},
    {"name": "Probe", "components": [{"class": "ParticleSimulateProbe", "sparks": "Sparks"}]}
]})";

// The steps build on one another in a single system: the emission adds to the simulated particles,
// and the write then replaces what is there. Reordering them in the script would change the
// expected numbers.
TEST(ParticleSystemRun, ScriptSimulatesEmitsAndWritesParticlesAndATooLongSpanLeavesTheSystemStopped)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Simulation", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleSimulateProbe.cs", ReadGameText(PARTICLE_SIMULATE_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kSimulateScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // 25 a second over 50 fixed steps of 0.02 s: half a particle a step, exactly 25.
    const size_t simulated = log.find("count 25 paused True");
    // 25 simulated particles and 5 more from the script's emission make 30, so emitting must keep
    // the particles of the fast-forward.
    const size_t emitted = log.find("count 30");
    const size_t moved = log.find("moved True older True");
    const size_t written = log.find("written 2 y 7 clamped True");
    // The literal is split inside the quoted name: "'Start " and "Lifetime'" join into 'Start
    // Lifetime'. The text has to agree with the logged message to the character.
    const size_t precision = log.find("Precision issue while prewarming particle system - 'Duration' or 'Start "
                                      "Lifetime' is likely a too large value.");
    // After the refused span the system is expected stopped and empty, not left with the particles
    // written before.
    const size_t stopped = log.find("stopped True count 0");
    ASSERT_NE(simulated, std::string::npos) << log;
    ASSERT_NE(emitted, std::string::npos) << log;
    ASSERT_NE(moved, std::string::npos) << log;
    ASSERT_NE(written, std::string::npos) << log;
    ASSERT_NE(precision, std::string::npos) << log;
    ASSERT_NE(stopped, std::string::npos) << log;
    // The chain of comparisons fixes the whole sequence, ending with the message before the
    // stopped state. As above, it means something only because the six lines were asserted present
    // first.
    EXPECT_LT(simulated, emitted);
    EXPECT_LT(emitted, moved);
    EXPECT_LT(moved, written);
    EXPECT_LT(written, precision);
    EXPECT_LT(precision, stopped);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// The frame update through the player loop: a looping fountain keeps emitting and its particles
// keep moving from frame to frame; a short puff that does not loop stops once its last particle
// died.
constexpr const char* kFrameScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Fountain", "components": [{"class": "ParticleSystem", "playOnAwake": true, "looping": true,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 2}, "gravityModifier": {"scalar": 1}},
        "EmissionModule": {"rateOverTime": {"scalar": 25}}}]},
    {"name": "Puff", "components": [{"class": "ParticleSystem", "playOnAwake": true, "looping": false,
        "lengthInSec": 0.4,
        "InitialModule": {"startLifetime": {"scalar": 0.2}},
        "EmissionModule": {"rateOverTime": {"scalar": 25}}}]},
    {"name": "Probe", "components": [{"class": "ParticleFrameProbe", "fountain": "Fountain", "puff": "Puff"}]}
]})";

// No script steps the systems here; they move on with the player's own frames. The two systems
// cover both ends: one that must still be running when it is counted and one that must have
// stopped by itself.
TEST(ParticleSystemRun, SystemsAdvanceFrameByFrameThroughThePlayerLoopAndAFinishedPuffStops)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Fountain", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleFrameProbe.cs", ReadGameText(PARTICLE_FRAME_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kFrameScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // Both flags are on one line, so a particle that aged without moving, or moved without ageing,
    // fails the search.
    const size_t moved = log.find("fountain moved True older True");
    const size_t puff = log.find("puff playing False at ");
    ASSERT_NE(moved, std::string::npos) << log;
    ASSERT_NE(puff, std::string::npos) << log;
    // The pointer is set just past the searched text and atoi reads digits up to the first other
    // character. This relies on the ASSERT above: with npos the sum would not point at the number.
    // If no number follows, atoi gives 0, which the lower bound rejects.
    const int puffFrame = std::atoi(log.c_str() + puff + std::strlen("puff playing False at "));
    // Emission lasts 0.4 s and a particle lives 0.2 s, so the last one dies by about 0.6 s, which
    // is 30 frames of 0.02 s. At 25 a second one is born every 0.04 s, or two frames, so the last
    // birth may fall up to two frames before the end: hence 28. The upper bound leaves five frames
    // for the stop to be noticed.
    EXPECT_GE(puffFrame, 28) << log;
    EXPECT_LE(puffFrame, 35) << log;
    // 25 a second over 50 frames of 0.02 s, within one particle for the first frame.
    const size_t count = log.find("fountain count ");
    ASSERT_NE(count, std::string::npos) << log;
    const int fountain = std::atoi(log.c_str() + count + std::strlen("fountain count "));
    // With a lifetime of 5 s nothing has died after one second, so the count is the number
    // emitted: 50 x 0.02 x 25 = 25.
    EXPECT_GE(fountain, 24) << log;
    EXPECT_LE(fountain, 26) << log;
    // The falling fountain asks for gravity from its update jobs: the player carries the physics
    // module, which answers, so the warning of a player without it never comes.
    EXPECT_EQ(log.find("uses a gravityModifier"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// Windowed under SDL's dummy driver, the OpenGL device on llvmpipe: a renderer beside a particle
// system in front of the camera is culled visible, a renderer without a system never enters the
// renderer scene, and drawing the (still empty) particle node logs nothing.
constexpr const char* kVisibilityScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "position": [0, 1, 0], "components": [{"class": "ParticleSystem", "playOnAwake": true}]},
    {"name": "Lonely", "position": [0, 1, 0], "components": [{"class": "ParticleSystemRenderer"}]},
    {"name": "Probe", "components": [{"class": "ParticleVisibilityProbe"}]}
]})";

// The two renderers stand at the same position, in view of the camera, so the difference in
// visibility can come only from the particle system beside one of them.
TEST(ParticleSystemRun, RendererBesideASystemIsVisibleAndARendererAloneIsNot)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "ParticleVisibility", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleVisibilityProbe.cs", ReadGameText(PARTICLE_VISIBILITY_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kVisibilityScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The false asks for the windowed run, since visibility needs a camera that really culls and
    // draws. The first argument is twice that of the batch runs.
    ASSERT_EQ(scratch.Run(120, false), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // This shows that the run did create an OpenGL device; without it the visibility lines could
    // come from a run that draws nothing.
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL"), std::string::npos) << log;
    // Only the presence of the two lines matters, so their order is left unchecked.
    EXPECT_NE(log.find("with system visible True"), std::string::npos) << log;
    EXPECT_NE(log.find("alone visible False"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
// The limit of 100 leaves room for the ten particles the script emits, so the counts expected
// below are not cut by it.
constexpr const char* kScriptCallsScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "maxNumParticles": 100}}]},
    {"name": "Probe", "components": [{"class": "ParticleScriptCallsProbe", "sparks": "Sparks"}]}
]})";

// The position of the log's first line equal to wanted.
size_t FindLine(const std::string& log, const std::string& wanted)
{
    // A hit counts only if it starts at the log's beginning or after a newline, and ends at a
    // newline or the log's end. The tests for 0 and for size come first so that no character
    // outside the text is read. For "0" in "10 True\n3 5\n0\n" the hit at 1 is dropped, as '1'
    // stands before it, and the search goes on from 2 to return 12.
    for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1))
        if ((at == 0 || log[at - 1] == '\n') && (at + wanted.size() == log.size() || log[at + wanted.size()] == '\n'))
            return at;
    // Callers must check for npos before they compare positions, as with std::string::find.
    return std::string::npos;
}

TEST(ParticleSystemRun, ScriptEmitsIntoAStoppedSystemWritesClampedParticlesBackAndClearsThem)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "ScriptCalls", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleScriptCallsProbe.cs", ReadGameText(PARTICLE_SCRIPT_CALLS_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kScriptCallsScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // These lines are too short for a plain search: "0" would be found inside "10 True" already.
    // FindLine matches whole lines, and returns the first, so the script must not log a lone "0"
    // before it clears the particles.
    const size_t emitted = FindLine(log, "10 True");
    const size_t written = FindLine(log, "3 5");
    const size_t cleared = FindLine(log, "0");
    const size_t colour = FindLine(log, "colour 255 0 128 alive False");
    ASSERT_NE(emitted, std::string::npos) << log;
    ASSERT_NE(written, std::string::npos) << log;
    ASSERT_NE(cleared, std::string::npos) << log;
    ASSERT_NE(colour, std::string::npos) << log;
    // The particles are emitted, written back and cleared in that order; the colour line, with its
    // "alive False", comes last.
    EXPECT_LT(emitted, written);
    EXPECT_LT(written, cleared);
    EXPECT_LT(cleared, colour);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
// The limit of 100 is far below the 500 particles written in one step of the test, so the write
// has to cope with an array longer than the limit the system starts with.
constexpr const char* kListsScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 4}, "maxNumParticles": 100}}]},
    {"name": "Probe", "components": [{"class": "ParticleListsProbe", "sparks": "Sparks"}]}
]})";

// Two of the expected lines contain exception names, because the script catches and logs them on
// purpose. That is why this test does not search the log for "Exception" as its neighbours do.
TEST(ParticleSystemRun, ScriptWritesParticleArraysOfEverySizeAndCustomDataListsAreChecked)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Lists", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleListsProbe.cs", ReadGameText(PARTICLE_LISTS_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kListsScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // Holds the position of the last line found. The first expected line must lie beyond 0, so it
    // may not be the very first text of the log.
    size_t previous = 0;
    // The array is in the order the script logs. FindLine gives the first match, so a line that
    // also appeared earlier in the log would fail the order check. The stream message shows the
    // valid range: two streams, 0 and 1, with 2 the first index refused.
    for (const char* line : {"empty custom 0 0", "whole 500 max 100", "past the length 6", "none 0", "null 0",
                             "lives 2 clamped 4 read 1 4 4", "custom 2 2 (0.0, 0.0, 0.0, 0.0)",
                             "null list NullReferenceException: customData is null",
                             "stream IndexOutOfRangeException: streamIndex (2) is out of range (0-1)"})
    {
        const size_t at = FindLine(log, line);
        // A fatal check inside the loop: going on with npos would pass the comparison below and
        // then fail each line after it.
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
}
} // namespace
// This and the code below stand outside the unnamed namespace. A constexpr pointer at namespace
// scope still has internal linkage, and FindLine stays visible within this source file.
constexpr const char* kModuleCallsScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "maxNumParticles": 100}}]},
    {"name": "Probe", "components": [{"class": "ParticleModuleCallsProbe", "sparks": "Sparks"}]}
]})";

// The script changes module settings at run time and logs them as read back, then emits, so the
// test covers both the stored values and their effect on new particles.
TEST(ParticleSystemRun, ScriptSetsModuleCurvesBurstsAndMultipliersAndNewParticlesFollowThem)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "ModuleCalls", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleModuleCallsProbe.cs", ReadGameText(PARTICLE_MODULE_CALLS_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kModuleCallsScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The three read-backs are bare numbers and need whole-line matches; a substring search for
    // "4" or "3" would hit unrelated text.
    const size_t curve = FindLine(log, "-2 1");
    const size_t bursts = FindLine(log, "4");
    const size_t multiplier = FindLine(log, "3");
    ASSERT_NE(curve, std::string::npos) << log;
    ASSERT_NE(bursts, std::string::npos) << log;
    ASSERT_NE(multiplier, std::string::npos) << log;
    EXPECT_LT(curve, bursts);
    EXPECT_LT(bursts, multiplier);
    // Searched on its own, without a place in the order, since it concerns the emitted particles
    // and not the read-back settings.
    EXPECT_NE(log.find("emitted True longest within 1 True"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// The system gives no module settings, so the bounded values the test expects come from what the
// script sets and not from the scene.
constexpr const char* kModuleStructsScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false}]},
    {"name": "Probe", "components": [{"class": "ParticleModuleStructsProbe", "sparks": "Sparks"}]}
]})";

// A burst array shorter than the size given is read to its length; six bursts store four; the
// duration, particle limit and simulation space are bounded; object references come back as the
// script's objects; a script-made module struct is refused by setters and curve getters and reads
// as zero elsewhere.
TEST(ParticleSystemRun, ModuleStructsBoundWhatAScriptHandsThemAndRefuseTheirOwnInstances)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "ModuleStructs", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleModuleStructsProbe.cs", ReadGameText(PARTICLE_MODULE_STRUCTS_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kModuleStructsScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The same refusal is expected from a setter and from a curve getter, so it is kept once and
    // given a different prefix in each line below.
    const std::string refused = "Do not create your own module instances, get them from a ParticleSystem instance";
    size_t previous = 0;
    // The list is deduced as std::string from its elements, which must therefore share one type:
    // the plain literals are wrapped, while adding refused already yields a string. In the second
    // line six bursts are handed over, four are kept, and reading into an array of two gives 2.
    // The 0.1 is the same shortest duration as in the first test.
    for (const std::string& line : {std::string("short array 3 3 1 12 22"), std::string("six stored 4 into two 2"),
                                   std::string("main 0.1 0 World False"), std::string("references True True True"),
                                   "own setter " + refused, "own curve getter " + refused,
                                   std::string("own reads False 0 0 0 (0.0, 0.0, 0.0) True")})
    {
        const size_t at = FindLine(log, line.c_str());
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        // Keeps the lines in the order of the list, as in the particle array test; the ASSERT
        // above has already ruled out npos.
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
}

constexpr const char* kLifetimeModulesScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "maxNumParticles": 100}}]},
    {"name": "Probe", "components": [{"class": "ParticleLifetimeModulesProbe", "sparks": "Sparks"}]}
]})";

// The settings are read back as text, and the last expected line takes the colour from an emitted
// particle, so a module that stored its values without applying them would still fail.
TEST(ParticleSystemRun, ScriptSetsLifetimeAndSpeedModulesAndNewParticlesTakeTheColourOverLifetime)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "LifetimeModules", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleLifetimeModulesProbe.cs", ReadGameText(PARTICLE_LIFETIME_MODULES_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kLifetimeModulesScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The lines may come in any order here; each must only be present. The refusal is one string
    // made of two adjacent literals, with no comma between them. A failed EXPECT lets the loop go
    // on, so one run reports every line that is missing.
    for (const char* line : {"range 5 1", "damping False True", "force -1 2", "own reads 0 False False",
                             "own refused: Do not create your own module instances, get them from a ParticleSystem "
                             "instance",
                             "colour 255 0 0"})
        EXPECT_NE(FindLine(log, line), std::string::npos) << line << "\n" << log;
    // This holds although a refusal is expected, because the logged refusal carries the message
    // without an exception's name.
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// Three systems, so that the script can add two different ones as sub-emitters of "Sparks" and
// tell by name which entry it reads back.
constexpr const char* kListModulesScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false}]},
    {"name": "Burst", "components": [{"class": "ParticleSystem", "playOnAwake": false}]},
    {"name": "Spray", "components": [{"class": "ParticleSystem", "playOnAwake": false}]},
    {"name": "Probe", "components": [{"class": "ParticleListModulesProbe", "sparks": "Sparks", "burst": "Burst",
        "spray": "Spray"}]}
]})";

// Plane indices are clamped into the six slots; a new system's sub-emitter list counts 0 until an
// emitter is added; the per-kind form appends a birth entry; an index past the list and a missing
// emitter raise their messages; converted settings read back.
TEST(ParticleSystemRun, ScriptFillsThePlaneAndSubEmitterListsWithinTheirBounds)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "ListModules", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleListModulesProbe.cs", ReadGameText(PARTICLE_LIST_MODULES_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kListModulesScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The list must be filled in this order for the numbers to hold: it starts at 0 entries, the
    // added emitter and the birth entry make two, and so index 2 is the first one refused, with
    // the range given as 0-1.
    size_t previous = 0;
    for (const char* line : {"plane True True 6 6", "subs 0", "added 1 2 Burst", "birth 2 Spray True Burst",
                             "remove refused: index (2) is out of bounds (0-1)", "add refused: subEmitter is null",
                             "sheet 3 trail 1 lights 4 True"})
    {
        const size_t at = FindLine(log, line);
        // Ends the test at the first missing line and names it, with the whole log behind it.
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
}
