// The Animator's script calls over parameters, layers, states, clip infos, behaviours, state
// changes, settings and the recorder, as scripts make them: a child process writes a data folder
// with our builder ("level0" holds the roots "Actor" and "Actor 1", each with an Animator without
// controller, and three standalone state machine behaviours), this process starts the engine the
// way the player does, loads the first scene and runs real frames of the player loop; the probes
// of a game assembly make the calls and answer what they returned or raised.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveProbeCall.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Boots the player engine once over a folder written beforehand, then lets each test run a script
// probe and compare its answer as one line of text. The environment registered during static
// initialisation supplies the folder path, the suite setup starts the runtime and the first scene
// from it, and the tests share that scene, its clock and one log observer. "Actor" stays without a
// controller throughout, while "Actor 1" is given one and gives it back within a single test, so
// the tests do not depend on their order. Where a script's answer is not enough, a test looks at
// the native Animator or its playables directly.
constexpr const char* kAnimatorProbes = "Assembly - AnimatorCalls.dll";
std::string s_AnimatorCallsRoot;
std::string s_AnimatorCallsData;
core::string s_AnimatorCallsScriptingFolder;
// Seconds on the engine's realtime clock. Only AnimatorCallsFrame advances it, so frame times are
// the same on each run, however long the machine takes.
double s_AnimatorCallsNow = 0.0;

core::string AnimatorCallsDataFolder()
{
    return s_AnimatorCallsScriptingFolder;
}

// Runs in the child process and returns its status: 0 when the folder is written, 1 after printing
// the builder's error. Statics are not shared between processes, so it sets the scripting folder
// and its function for itself, and the suite setup does the same again for the process that runs
// the tests.
int WriteAnimatorCallsFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_AnimatorCallsScriptingFolder = s_AnimatorCallsData.c_str();
    SetScriptingDataFolderFunction(&AnimatorCallsDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {ANIMATOR_CALLS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"DerivedState", "", kAnimatorProbes},
                                     {"OtherState", "", kAnimatorProbes},
                                     {"BaseState", "", kAnimatorProbes}};
    description.rootName = "Actor";
    description.rootCount = 2;
    // The three state scripts stand alone.
    for (const DataFolderScripting::ScriptClass& script : description.scripting.scripts)
        description.describedComponents.push_back(
            {-1, Format(R"({"class": "%s"})", script.className.c_str())});
    // The first member picks the root by index: 0 is "Actor" and 1 is "Actor 1". The state scripts
    // above pass -1, which ties them to no root.
    description.describedComponents.push_back({0, R"({"class": "Animator"})"});
    description.describedComponents.push_back({1, R"({"class": "Animator"})"});
    core::string error;
    if (!WriteDataFolder(s_AnimatorCallsData.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The pointer is kept only so that its initialiser registers the environment before main runs. The
// two path strings are defined earlier in this source, hence already constructed here. Nothing
// else assigns them, so the environment has to fill them before the writer and the suite setup
// read them.
const ::testing::Environment* const s_AnimatorCallsEnvironment = AddLiveFileEnvironment(
    __FILE__,
    new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-animator-calls-XXXXXX"), &WriteAnimatorCallsFolder,
                                      s_AnimatorCallsRoot, s_AnimatorCallsData));

void AnimatorCallsFrame()
{
    // The clock moves before the loop runs, so the frame sees a time 0.1 later than the one before
    // it.
    s_AnimatorCallsNow += 0.1;
    PlayerLoop();
}

// Searches the loaded MonoBehaviours by script class name and returns the first match, or nullptr.
// The folder holds one standalone instance of each state script, so the name is enough to tell
// them apart. The cast holds because the query returns MonoBehaviours only.
MonoBehaviour* FindStandaloneBehaviour(const char* className)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), objects);
    for (Object* object : objects)
        if (std::strcmp(static_cast<MonoBehaviour*>(object)->GetScriptClassName(), className) == 0)
            return static_cast<MonoBehaviour*>(object);
    return nullptr;
}

// Compares whole names, so "Actor" does not find "Actor 1". With duplicate names the first one
// found wins, which is why names looked up here have to be unique in the scene.
GameObject* FindGameObjectByNameForAnimatorCalls(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), objects);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<GameObject*>(object);
    return nullptr;
}

// Keeps hashes unsigned in the expected text. The hash of "Speed", 3471299058, is above 2147483647
// and would print as -823668238 from a signed 32-bit integer.
std::string Unsigned(uint32_t value)
{
    return std::to_string(value);
}

// Walks a binding table up to its closing entry, the one with a null name, and gives nullptr for a
// name that is not there. Comparing two results shows whether two script names lead to the same
// native function.
const void* AnimatorCallIn(const ScriptingInternalCall* table, const char* name)
{
    for (; table->name != nullptr; ++table)
        if (std::strcmp(table->name, name) == 0)
            return table->function;
    return nullptr;
}

// The independent reference for the engine's hash. The length comes from size() and not from a
// terminator, so bytes after an embedded NUL are counted too.
uint32_t ZlibCRCOf(const std::string& text)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// The engine lives for the whole suite in static state. Only m_From belongs to a single test.
class AnimatorCallsLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        // The file handler, the screen and the clock are installed ahead of the runtime and the
        // player startup below, so these already find the headless screen and the controlled time.
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        // The first callback reads the variable at each call, so a later change by
        // AnimatorCallsFrame is seen. The second ignores its argument and returns at once, so
        // nothing waits in real time.
        SetTimeManagerRealtime({[] { return s_AnimatorCallsNow; }, [](double) {}});
        InitializeRuntime();
        AddEngineClassLists();
        s_AnimatorCallsScriptingFolder = s_AnimatorCallsData.c_str();
        SetScriptingDataFolderFunction(&AnimatorCallsDataFolder);
        const core::string base = s_AnimatorCallsData.c_str();
        // Startup output is held back until the matching GetCapturedStdout below, and SetUp shows
        // it if startup failed. GoogleTest allows one stdout capture at a time, so the two calls
        // must stay paired.
        testing::internal::CaptureStdout();
        // The && chain stops at the first step that fails, so graphics startup is not tried on an
        // engine that did not come up.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        // Created before the scene loads, so it may already hold records when a test begins. That
        // is why the tests count from m_From and not from zero.
        s_Records = new LogRecordObserver;
        // StartFirstScene answers a null pointer on success, anything else counts as a failed
        // start.
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        if (s_Started)
        {
            AnimatorCallsFrame();
            AnimatorCallsFrame();
        }
        s_Console = testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        delete s_Records;
        s_Records = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no probe is called on
        // an engine that did not start.
        ASSERT_TRUE(s_Started) << s_Console;
        // Remembers how many records exist now. LoggedSince subtracts this, so a test answers only
        // for what its own calls logged.
        m_From = s_Records->Get().size();
    }
    size_t LoggedSince() const { return s_Records->Get().size() - m_From; }
    static LiveProbeCall Probe(const char* method) { return LiveProbeCall(kAnimatorProbes, "AnimatorCalls", method); }

    static bool s_Started;
    static std::string s_Console;
    static LogRecordObserver* s_Records;
    size_t m_From = 0;
};
bool AnimatorCallsLive::s_Started = false;
std::string AnimatorCallsLive::s_Console;
LogRecordObserver* AnimatorCallsLive::s_Records = nullptr;

TEST_F(AnimatorCallsLive, StringToHashIsTheControllerPlayablesFunctionAndTheCRC32OfTheUTF8Bytes)
{
    // The literal is split because "e" is a hex digit: unsplit, the escape would read on as \x9Fe.
    // The text has five characters in seven UTF-8 bytes, so hashing characters instead of bytes
    // would give another number.
    const char* nonAscii = "Gr\xC3\xBC\xC3\x9F" "e";
    EXPECT_EQ(Probe("Hashes").String(nonAscii).RunText(),
              "0 " + Unsigned(ZlibCRCOf("Speed")) + " " + Unsigned(ZlibCRCOf(nonAscii)) + " 0");
    // Pins the reference to a fixed number, so that the helper and the engine cannot agree on a
    // wrong result.
    EXPECT_EQ(ZlibCRCOf("Speed"), 3471299058u);
    // One native function under two names, in the controller playable's table only.
    EXPECT_NE(AnimatorCallIn(kAnimatorControllerPlayableInternalCalls, "NimboEngine.Animator::StringToHash"), nullptr);
    EXPECT_EQ(AnimatorCallIn(kAnimatorControllerPlayableInternalCalls, "NimboEngine.Animator::StringToHash"),
              AnimatorCallIn(kAnimatorControllerPlayableInternalCalls,
                             "NimboEngine.Experimental.Director.AnimatorControllerPlayable::StringToHash"));
    EXPECT_EQ(AnimatorCallIn(kAnimatorInternalCalls, "NimboEngine.Animator::StringToHash"), nullptr);
}

TEST_F(AnimatorCallsLive, StringToHashHashesEveryCodeUnitOfANameWithANul)
{
    // The explicit length 6 is needed: built from the literal alone, the string would end at the
    // NUL and hold only "Sp". In the second text the six bytes are two letters, the two bytes of
    // one character, the NUL and "e".
    EXPECT_EQ(Probe("HashesWithNul").RunText(), Unsigned(ZlibCRCOf(std::string("Sp\0eed", 6))) + " " +
                                                     Unsigned(ZlibCRCOf(std::string("Gr\xC3\xBC\0e", 6))));
}

TEST_F(AnimatorCallsLive, ANewParameterDescriptionIsAFloatWithZeroDefaults)
{
    EXPECT_EQ(Probe("NewParameter").RunText(), "[] Float 0 0 False");
}

TEST_F(AnimatorCallsLive, WithoutAControllerParametersAnswerZerosSilently)
{
    EXPECT_EQ(Probe("Parameters").String("Actor").RunText(), "0 0 False False 0 0 False False");
    EXPECT_EQ(Probe("Damped").String("Actor").RunText(), "0 0 0 False 0 False");
    EXPECT_EQ(LoggedSince(), 0u) << "failed parameter calls report nothing";
}

TEST_F(AnimatorCallsLive, WithoutAControllerStatesLayersClipsAndStateChangesAreEmpty)
{
    EXPECT_EQ(Probe("Uncontrolled").String("Actor").RunText(),
              "0 0 0 0 0 0 0 0 False|0 0 0 0 0 0 0 0 False|0 0 0 0 False|0 0 0 0 0 0 0 0|[] -1 -1000 False False []|"
              "False False True True 0 False Not initialized");
    EXPECT_EQ(Probe("Layout").RunText(), "36 24 8");
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "AnimatorStateInfo", 36));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "AnimatorTransitionInfo", 24));
    EXPECT_EQ(LoggedSince(), 0u);
}

TEST_F(AnimatorCallsLive, SettingsReadBackAndANegativeSpeedIsZeroWhileNotRecording)
{
    // The parts show the settings before the changes, the speed read back after a negative one,
    // and the settings after the changes. Fractions travel in thousandths, so 1500 is 1.5.
    EXPECT_EQ(Probe("Settings").String("Actor").RunText(),
              "Normal AlwaysAnimate 1000 True True True True False False False 1000 True|0|"
              "UnscaledTime CullCompletely 1500 False False False");
}

TEST_F(AnimatorCallsLive, TheRecorderTimesKeepMinusOneAndPlaybackOfNoRecordingReadsZero)
{
    // Times are in thousandths here as well: -1000 is the -1 of the title, and stopping playback
    // brings it back.
    EXPECT_EQ(Probe("Recorder").String("Actor").RunText(), "Offline -1000 -1000|Playback 0|Offline -1000");
}

TEST_F(AnimatorCallsLive, NullTypesAndDestroyedAnimatorsRaise)
{
    EXPECT_EQ(Probe("NullTypes").String("Actor").RunText(),
              "System.NullReferenceException: (null)|System.NullReferenceException: (null)");
    EXPECT_EQ(Probe("Destroyed").RunText(),
              "81/81 |System.NullReferenceException: (null)|System.NullReferenceException: (null)");
}

TEST_F(AnimatorCallsLive, AControllerBringsItsParametersLayersBehavioursAndClipInfos)
{
    MonoBehaviour* derived = FindStandaloneBehaviour("DerivedState");
    MonoBehaviour* other = FindStandaloneBehaviour("OtherState");
    MonoBehaviour* base = FindStandaloneBehaviour("BaseState");
    ASSERT_TRUE(derived != nullptr && other != nullptr && base != nullptr);
    BuilderClipOptions options;
    // Chosen for the statistics further down: without muscle data the clip's curve total is 0,
    // which exercises the percentages of an empty total.
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip("idle", options);
    // "Idle" holds the three behaviours, in the controller's list order.
    AnimatorController* controller =
        MakeBuilderAnimatorController("Locomotion", {clip->GetInstanceID()}, derived->GetInstanceID());
    // The builder put the derived behaviour at index 0, so these two calls make "other" index 1
    // and "base" index 2.
    controller->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(other->GetInstanceID()));
    controller->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(base->GetInstanceID()));
    StateMachineBehaviourTable& table = controller->GetMutableBehaviourTable();
    ASSERT_EQ(table.m_StateMachineBehaviourRanges.size(), 1u);
    // The builder's range covered one behaviour. {0, 3} spans the three entries of the index list,
    // which is refilled below as 0, 1, 2. Range, index list and behaviour list have to change
    // together, or the state would see too few behaviours or point past the list.
    table.m_StateMachineBehaviourRanges[0].second = StateRange{0, 3};
    table.m_StateMachineBehaviourIndices.clear();
    for (uint32_t i = 0; i < 3; ++i)
        table.m_StateMachineBehaviourIndices.push_back(i);
    // Awake, as loading would: the controller builds its animation set.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);

    // This probe also assigns the controller to "Actor 1". It stays there for the probes that
    // follow, until the same probe is run with null near the end.
    EXPECT_EQ(Probe("Controlled").String("Actor 1").Object(controller).RunText(),
              "True True 1 [Base Layer] 0 True [Move] Speed:Float;Jump:Trigger; 2");
    EXPECT_EQ(Probe("Parameters").String("Actor 1").RunText(), "0 0 False False 0 0 False False")
        << "parameters the controller lacks";
    EXPECT_EQ(LoggedSince(), 0u) << "nor are they reported";
    EXPECT_EQ(Probe("Damped").String("Actor 1").RunText(), "250 750 500 True 0 False")
        << "damp time 0 sets as plainly; 0.1 over |-0.1| goes half way; the trigger reads as a bool only";
    // A query by type also finds derived classes: BaseState yields the DerivedState and BaseState
    // instances but not OtherState, and the common base class yields all three. The answers keep
    // the order of the state's index list.
    EXPECT_EQ(Probe("Behaviours").String("Actor 1").RunText(),
              "BaseState: DerivedState BaseState|DerivedState: DerivedState|"
              "StateMachineBehaviour: DerivedState OtherState BaseState|DerivedState True True True");

    // Playback holds the controller's state machines still until it stops.
    GameObject* controlled = FindGameObjectByNameForAnimatorCalls("Actor 1");
    ASSERT_NE(controlled, nullptr);
    const Animator* animator = static_cast<const Animator*>(controlled->QueryComponentByType(*TypeOf<Animator>()));
    ASSERT_TRUE(animator != nullptr && animator->GetOwnControllerPlayable() != nullptr &&
                animator->GetOwnControllerPlayable()->GetMemory() != nullptr);
    EXPECT_EQ(Probe("Playback").String("Actor 1").Bool(true).RunText(), "Playback 0");
    EXPECT_TRUE(animator->GetOwnControllerPlayable()->GetMemory()->m_InPlayback);
    EXPECT_EQ(Probe("Playback").String("Actor 1").Bool(false).RunText(), "Offline -1000");
    EXPECT_FALSE(animator->GetOwnControllerPlayable()->GetMemory()->m_InPlayback);

    // The statistics of the controller's one clip.
    AnimationClipStats stats;
    clip->GetStatistics(stats);
    const std::string statsText = Probe("Stats").String("Actor 1").RunText();
    // The text is split at "Curves Count". The front part is compared with the numbers the native
    // clip reports, the rest with fixed text.
    EXPECT_EQ(statsText.substr(0, statsText.find("Curves Count")),
              "Clip Count: 1\nCurves Pos: " + std::to_string(stats.positionCurves) +
                  " Quat: " + std::to_string(stats.quaternionCurves) + " Euler: " + std::to_string(stats.eulerCurves) +
                  " Scale: " + std::to_string(stats.scaleCurves) + " Muscles: " + std::to_string(stats.muscleCurves) +
                  " Generic: " + std::to_string(stats.genericCurves) + " PPtr: " + std::to_string(stats.pptrCurves) + "\n");
    // A clip without muscle data has no curves to count: each share of the zero total is 0.
    ASSERT_EQ(stats.totalCurves, 0);
    EXPECT_EQ(statsText.substr(statsText.find("Curves Count")),
              "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");

    // Lets the player loop evaluate the newly assigned controller before its clip infos are read.
    AnimatorCallsFrame();
    AnimatorCallsFrame();
    EXPECT_EQ(Probe("ClipInfos").String("Actor 1").RunText(), "1 True 1 1 idle 1000 True");

    // Taken while the clip is alive, because the pointer must not be used after the clip is
    // destroyed. The id can still be asked for then, and has to answer null.
    const InstanceID clipID = clip->GetInstanceID();
    EXPECT_EQ(LiveProbeCall(kAnimatorProbes, "AnimatorClipInfos", "ClipOf").Int(clipID).RunText(), "idle");
    // Takes the controller off "Actor 1" before it is destroyed, then the controller goes before
    // the clip it refers to.
    Probe("Controlled").String("Actor 1").Null().Run();
    DestroyObjectChecked(controller, true);
    DestroyObjectChecked(clip, true);
    EXPECT_EQ(LiveProbeCall(kAnimatorProbes, "AnimatorClipInfos", "ClipOf").Int(clipID).RunText(), "null")
        << "a clip that no longer exists";
    EXPECT_EQ(LiveProbeCall(kAnimatorProbes, "AnimatorClipInfos", "ClipOf").Int(0).RunText(), "null");
    AnimatorCallsFrame();
}

TEST_F(AnimatorCallsLive, AScriptBuiltGraphOfTwoControllerPlayablesTakesWritesOnBothAndAnswersReadsFromTheFirst)
{
    BuilderClipOptions options;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip("scripted idle", options);
    AnimatorController* controller = MakeBuilderAnimatorController("Scripted", {clip->GetInstanceID()});
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);

    EXPECT_EQ(Probe("ScriptGraph").Object(controller).RunText(),
              "True True 500 500|True False 500|625 625|1 [Base Layer] 0 500 True 2 []");
    EXPECT_EQ(LoggedSince(), 0u) << "nothing is reported";

    // The state changes reached neither controller playable: no go-to-state request is pending.
    GameObject* holder = FindGameObjectByNameForAnimatorCalls("Scripted");
    ASSERT_NE(holder, nullptr);
    const Animator* animator = static_cast<const Animator*>(holder->QueryComponentByType(*TypeOf<Animator>()));
    ASSERT_NE(animator, nullptr);
    // The controllers came in through a graph built by the script, so the Animator has no
    // controller playable of its own. They have to be reached as the two inputs of the graph's
    // root.
    EXPECT_EQ(animator->GetOwnControllerPlayable(), nullptr);
    Playable* root = animator->GetGraphHandle().GetPlayable();
    ASSERT_TRUE(root != nullptr && root->GetInputCount() == 2);
    for (int i = 0; i < 2; ++i)
    {
        // The cast gives null for a missing input as well as for another playable type, so one
        // assertion covers both. The streamed index tells which input failed.
        const auto* playable = dynamic_cast<const AnimatorControllerPlayable*>(root->GetInput(i));
        ASSERT_TRUE(playable != nullptr && playable->GetMemory() != nullptr) << i;
        EXPECT_FALSE(playable->GetMemory()->m_StateMachineMemory[0]->m_ActiveGotoState) << i;
        EXPECT_EQ(playable->GetGotoStateRequest(0)->m_StateID, 0u) << i;
    }

    // One frame runs with the graph in place and one after the script has ended it. Only then are
    // the controller and the clip, which the playables used, destroyed.
    AnimatorCallsFrame();
    Probe("ScriptGraphEnd").Run();
    AnimatorCallsFrame();
    DestroyObjectChecked(controller, true);
    DestroyObjectChecked(clip, true);
}
} // namespace
