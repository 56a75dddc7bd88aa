// The clip, playable, director and controller-playable calls as scripts make them: a child process
// writes a data folder with our builder ("level0" holds "Actor" with a "Child"), this process
// starts the engine the way the player does, loads the first scene and runs real frames of the
// player loop; the probes of a game assembly make the calls and answer what they returned or
// raised, and the log records tell what they reported.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveProbeCall.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace animation_script_calls_live
{
namespace
{
// Drives the real script runtime from native tests. The writer runs in a child process and leaves
// a folder on disk. The suite's one-time set-up then brings the engine up over that folder, and
// every test shares that one running engine. A test runs a static probe by class and method name,
// compares the text it answers, and checks native objects and log records beside it. Time moves
// only through ScriptCallsFrame. Many fractional values come back in thousandths, so a parameter
// set to 0.5 reads 500.
constexpr const char* kProbes = "Assembly - ScriptCalls.dll";
// Assets of "sharedassets0.assets" in order from kFirstAssetLocalIdentifier.
enum : int64_t
{
    // These values are offsets, so they must follow the order of description.assets in
    // WriteScriptCallsFolder. LoadedController adds one to kFirstAssetLocalIdentifier:
    // kLocomotionAsset is 2 and names the third asset written. An asset inserted in only one of
    // the two places shifts every later lookup.
    kIdleClipAsset,
    kDrivenClipAsset,
    kLocomotionAsset,
    kDrivenControllerAsset,
};

// The environment below is constructed with these two strings during static initialization. They
// must stay defined above it, because objects of one unit are initialized in the order of their
// definitions.
std::string s_Root;
std::string s_Data;
// The value ScriptCallsDataFolder hands out. It is set once in the writer and again in
// SetUpTestSuite, since the child process and this one share no memory.
core::string s_ScriptingDataFolder;
// The fake realtime in seconds. TimeManager reads it through the callback installed in
// SetUpTestSuite, and only ScriptCallsFrame advances it, so results don't depend on the speed of
// the machine.
double s_Now = 0.0;

core::string ScriptCallsDataFolder()
{
    return s_ScriptingDataFolder;
}

// Runs as the child's work and reports through its return value: 0 when the folder was written, 1
// after printing the builder's error. It needs s_Data filled in beforehand.
int WriteScriptCallsFolder()
{
    // The classes have to be registered before the builder makes clips and controllers below, as
    // those are engine objects.
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptCallsDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {SCRIPT_CALLS_ASSEMBLY_PATH};
    description.gameObjects = {R"({"name": "Actor"})", R"({"name": "Child", "parent": "Actor"})"};

    // Two controllers of the builder's layout: one over a plain clip, one over a clip whose
    // animator curve drives "Speed".
    AnimationClip* idle = MakeBuilderClip("idle");
    // Every generated curve kind, the events and the muscle clip are turned off, so the "Speed"
    // curve pushed below is the clip's only float curve and nothing else competes with it.
    BuilderClipOptions curveOnly;
    curveOnly.rotationCurves = curveOnly.eulerCurves = curveOnly.positionCurves = curveOnly.scaleCurves = 0;
    curveOnly.floatCurves = curveOnly.pptrCurves = curveOnly.events = 0;
    curveOnly.muscleClip = false;
    AnimationClip* driven = MakeBuilderClip("driven", curveOnly);
    FloatCurve speed;
    speed.classID = 95;
    speed.attribute = "Speed";
    // A straight ramp from 0 at 0 s to 1 at 1 s. The tests look only at the fact that a curve owns
    // the parameter, not at the values it gives.
    speed.curve.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f));
    speed.curve.AddKey(AnimationCurve::Keyframe(1.0f, 1.0f));
    driven->m_FloatCurves.push_back(speed);
    // Called after the curve is pushed, so that the bindings are made from a clip that already
    // holds it.
    AddBuilderClipBindings(*driven);
    // The controllers refer to their clips by instance ID, so the clips are made first and must be
    // in the same asset list for the references to be written with them.
    description.assets = {idle, driven, MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID()}),
                          MakeBuilderAnimatorController("Driven", {driven->GetInstanceID()})};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Defining this variable is what registers the folder writer: its initializer runs before main,
// and with it the environment is known before any test starts.
const ::testing::Environment* const s_ScriptCallsEnvironment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-script-calls-XXXXXX"),
                                                &WriteScriptCallsFolder, s_Root, s_Data));

void ScriptCallsFrame()
{
    s_Now += 0.1;
    PlayerLoop();
}

class ScriptCallsLive : public ::testing::Test
{
protected:
    // Starts the engine once for the whole suite. The file handler, screen hook, clock and data
    // folder callback are all installed before the engine initialization that relies on them. A
    // failed step leaves s_Started false, and SetUp then fails each test instead of letting it run
    // on a half-started engine.
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        // The first callback reports the fake time. The second takes a duration and returns at
        // once, so a request to wait costs no real time.
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddEngineClassLists();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptCallsDataFolder);
        const core::string base = s_Data.c_str();
        // What start-up prints is held back until the end of this method and kept in
        // s_LoadConsole, where it serves as the failure message of SetUp.
        testing::internal::CaptureStdout();
        // The && chain fixes the order: the scripting runtime, then the engine without graphics,
        // then graphics. The first step that fails stops the ones after it.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        // Created even when start-up failed, so SetUp, Logged and TearDownTestSuite can rely on
        // the pointer. Being made before the first scene starts, it also sees the records of the
        // scene load, which m_From later skips.
        s_Records = new LogRecordObserver;
        // StartFirstScene counts as successful here when it returns null.
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        // After the scene load the clock stands still for a frame and then takes the default
        // 0.02 s once: both go here, so that every test's frames step it by the fixture's 0.1 s
        // whether it runs alone or after others.
        if (s_Started)
        {
            ScriptCallsFrame();
            ScriptCallsFrame();
        }
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        // Only the observer is released here; the engine is left running when the suite ends.
        delete s_Records;
        s_Records = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the bodies need no
        // check of their own that the engine is up.
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        // Remembers how many records exist already, so that Logged counts only what this test
        // caused, whatever ran before it.
        m_From = s_Records->Get().size();
    }
    // Counts the records since SetUp whose message contains the text; a record that holds it twice
    // still counts once. The count runs from the start of the test and is never reset, so a
    // message expected once and then provoked again is expected as 2 the next time.
    size_t Logged(const std::string& text) const
    {
        size_t count = 0;
        for (size_t i = m_From; i < s_Records->Get().size(); ++i)
            count += s_Records->Get()[i].message.find(text) != std::string::npos;
        return count;
    }
    static LiveProbeCall Probe(const char* klass, const char* method) { return LiveProbeCall(kProbes, klass, method); }

    static bool s_Started;
    static std::string s_LoadConsole;
    static LogRecordObserver* s_Records;
    size_t m_From = 0;
};
bool ScriptCallsLive::s_Started = false;
std::string ScriptCallsLive::s_LoadConsole;
LogRecordObserver* ScriptCallsLive::s_Records = nullptr;

// Lets a script make the clip and returns the native object behind the wrapper. The caller checks
// for null and destroys the clip, as nothing here keeps track of it.
AnimationClip* NewScriptClip()
{
    ScriptingObjectPtr wrapper = LiveProbeCall(kProbes, "ClipProbe", "NewClip").Run();
    return ScriptingObjectToNative<AnimationClip>(wrapper);
}

// The playable and controller times below count on this, in a process of their own too.
TEST_F(ScriptCallsLive, EveryFrameOfATestStepsTheClockByTheFixturesRealtimeStep)
{
    TimeManager* time = GetTimeManager();
    ASSERT_NE(time, nullptr);
    // The difference is taken across exactly one frame, so the test holds whatever time earlier
    // tests have already used up.
    const double before = time->GetDynamicTime();
    ScriptCallsFrame();
    EXPECT_NEAR(time->GetDynamicTime() - before, 0.1, 1e-9);
}

// ---- AnimationClip

TEST_F(ScriptCallsLive, ANewClipIsAnEmptyRunTimeObjectOfDefaultRange)
{
    AnimationClip* clip = NewScriptClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_LT(clip->GetInstanceID(), 0) << "made at run time";
    EXPECT_EQ(clip->GetMemoryLabel(), kMemBaseObject);
    // The wrapper looked up from the native clip must be the one the clip has cached; two wrappers
    // for one object would break reference comparison in scripts.
    EXPECT_EQ(ScriptingWrapperFor(clip), clip->GetCachedScriptingObject());
    EXPECT_EQ(Probe("ClipProbe", "Range").Object(clip).RunText(), "1000 0 1000");
    DestroyObjectChecked(clip, false);
}

TEST_F(ScriptCallsLive, EventsAreReplacedAddedAndReadInOrderAndANullElementKeepsTheOldOnes)
{
    AnimationClip* clip = NewScriptClip();
    ASSERT_NE(clip, nullptr);
    // The listing is ordered by its leading figure, 100, 300, 500, which puts C between A and B.
    // The trailing 0 agrees with the empty native list checked next.
    EXPECT_EQ(Probe("ClipProbe", "EventEdits").Object(clip).RunText(),
              "System.NullReferenceException: Element 2 is null|System.NullReferenceException: |"
              "100 A 1 s1 500;300 C 3 s3 1500;500 B 2 s2 1000;|0");
    EXPECT_EQ(clip->m_Events.size(), 0u) << "a null array removes every event";
    DestroyObjectChecked(clip, false);
}

TEST_F(ScriptCallsLive, SetCurveChecksItsTypeBeforeSelfAndANullCurveRemoves)
{
    AnimationClip* clip = NewScriptClip();
    AnimationClip* destroyed = NewScriptClip();
    ASSERT_TRUE(clip != nullptr && destroyed != nullptr);
    // The wrapper is fetched while the native clip still exists. After the destroy only the
    // wrapper may be used, and it stands in the probe for a script that kept a reference to a dead
    // object.
    ScriptingObjectPtr destroyedWrapper = ScriptingWrapperFor(destroyed);
    DestroyObjectChecked(destroyed, false);
    EXPECT_EQ(Probe("ClipProbe", "CurveEdits").Object(clip).Object(destroyedWrapper).RunText(),
              "System.NullReferenceException: (null)|none|System.NullReferenceException: |2000");
    EXPECT_EQ(Logged("The script class couldn't be found"), 1u);
    // The native curve lists show what the edits left behind: one position curve, and one float
    // curve on the path "Child" for the removal below to find.
    ASSERT_EQ(clip->m_PositionCurves.size(), 1u);
    ASSERT_EQ(clip->m_FloatCurves.size(), 1u);
    EXPECT_EQ(clip->m_FloatCurves[0].path, "Child");

    Probe("ClipProbe", "RemoveLightCurve").Object(clip).Run();
    // Only the float curve goes. The position curve staying at 1 shows that removal picks out its
    // curve and doesn't clear the clip.
    EXPECT_EQ(clip->m_FloatCurves.size(), 0u);
    EXPECT_EQ(clip->m_PositionCurves.size(), 1u);
    DestroyObjectChecked(clip, false);
}

TEST_F(ScriptCallsLive, SamplingPosesAGameObjectWithTheClipsWrapMode)
{
    AnimationClip* clip = NewScriptClip();
    ASSERT_NE(clip, nullptr);
    // x runs 0 to 4 over 2 s: 2 at 1 s; 2.5 s clamps to 4 by default and loops to 1 with Loop.
    EXPECT_EQ(Probe("ClipProbe", "Sample").Object(clip).RunText(), "2000 1000 Loop|System.NullReferenceException: ");
    DestroyObjectChecked(clip, false);
}

TEST_F(ScriptCallsLive, FrameRateBoundsAndFlagsReadBackAndAZeroRateIsRefused)
{
    AnimationClip* clip = NewScriptClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Probe("ClipProbe", "Settings").Object(clip).RunText(), "24000 1000,2000,3000 1000 False False");
    // The zero rate is reported exactly once and doesn't replace the stored one, as the text above
    // still reads a rate that isn't zero.
    EXPECT_EQ(Logged("Framerate of 0 or less is not allowed"), 1u);
    DestroyObjectChecked(clip, false);
}
// ---- Director and playables

const char* const kNeverCreated =
    "System.InvalidOperationException: This playable is invalid. To create a valid playable, please use the Create "
    "method for your playable type";

// A boxed struct is an object header followed by the struct's fields, so the handle is read just
// past headerSize. A null box gives a default handle, whose playable the callers then assert on.
PlayableHandle BoxedPlayable(ScriptingObjectPtr boxed)
{
    return boxed != nullptr ? ReadManagedPlayable(reinterpret_cast<char*>(boxed) + GetScriptingObjectLayout().headerSize)
                            : PlayableHandle();
}

TEST_F(ScriptCallsLive, ADefaultPlayableIsInvalidWithoutRaisingAndEveryOtherCallRaises)
{
    const std::string never = kNeverCreated;
    EXPECT_EQ(Probe("PlayableProbe", "DefaultPlayable").RunText(),
              "False|none|" + never + "|" + never + "|" + never + "|" + never +
                  "|System.NullReferenceException: This playable is null. Call IsValid() on playables to verify that "
                  "they are valid before calling methods on them.");
}

TEST_F(ScriptCallsLive, DestroyingMakesEveryCopyOfTheHandleAndItsInputsStaleAtOnce)
{
    EXPECT_EQ(Probe("PlayableProbe", "DestroyedCopies").RunText(),
              "True True|False False False|System.InvalidOperationException: This playable is invalid. It may have "
              "been deleted.|True");
}

TEST_F(ScriptCallsLive, CapabilityRefusalsAreLoggedAndOutOfRangePortsGiveTheNullHandle)
{
    // The probe class keeps the playable it made, which is why LockedCalls below needs no argument
    // and still reaches the same node as this handle.
    const PlayableHandle handle = BoxedPlayable(Probe("PlayableProbe", "NewLocked").Run());
    Playable* locked = handle.GetPlayable();
    ASSERT_NE(locked, nullptr);
    // With all three flags set, the weight, input and destroy calls are each expected to be
    // refused. The node therefore outlives LockedCalls, and the raw pointer stays usable
    // afterwards.
    locked->SetCapabilityFlags(1 | 2 | 4);
    EXPECT_EQ(Probe("PlayableProbe", "LockedCalls").RunText(),
              "False False False|1000 250|False 1 True True|null null null 0 0");
    EXPECT_EQ(Logged("Cannot change weights on playables where canSetWeights is false."), 1u);
    EXPECT_EQ(Logged("Cannot change inputs on playables where canChangeInputs is false."), 2u);
    EXPECT_EQ(Logged("Cannot destroy playables where canDestroy is false."), 1u);
    // The flags are cleared before the node is destroyed from native code, as the script's own
    // attempt was turned down while they were set.
    locked->SetCapabilityFlags(0);
    GetDirectorManager().DestroyPlayable(locked);
}

TEST_F(ScriptCallsLive, StateTimeAndDurationReadBackWhatWasSet)
{
    // The base playable keeps no time of its own.
    EXPECT_EQ(Probe("PlayableProbe", "StateTimeAndDuration").RunText(), "Playing 0 0 0 1|Paused 2500 0");
}

TEST_F(ScriptCallsLive, CreationRunsTheConstructorAfterTheHandleAndCastsCheckTheClass)
{
    EXPECT_EQ(Probe("PlayableProbe", "CreateAndCast").RunText(),
              "System.NullReferenceException: (null)|1 True True|True True 2|"
              "System.InvalidCastException: Invalid cast between unrelated Playable types|True True True|"
              "System.ArgumentException: The playable passed as an argument is invalid. To create a valid playable, "
              "please use the appropriate Create method|True 1 null|System.NullReferenceException: (null) 0");
}

TEST_F(ScriptCallsLive, ADirectorPlayerPlaysOnlyValidPlayablesAndKeepsItsGraphsTime)
{
    GameObject* holder = CreateGameObject("Player", true, 0, "Transform", nullptr);
    core::string error;
    Component* animator = AddComponentByName(*holder, "Animator", &error);
    ASSERT_NE(animator, nullptr) << error.c_str();
    // Both ways of playing that the probe tries must raise before anything reaches the player, so
    // the component is still unused when PlayMixer runs.
    EXPECT_EQ(Probe("PlayableProbe", "PlayInvalid").Object(animator).RunText(),
              "System.InvalidOperationException: the Playable you are attempting to play is invalid|"
              "System.InvalidOperationException: the Playable you are attempting to play is invalid");
    Probe("PlayableProbe", "PlayMixer").Object(animator).Run();
    EXPECT_EQ(Probe("PlayableProbe", "PlayerTime").Object(animator).RunText(), "1500 ScaledTime")
        << "the base player keeps the default update mode";
    // A real frame passes while the graph is playing, so stopping is tested on a graph the loop
    // has processed and not on one that was merely assigned.
    ScriptCallsFrame();
    Probe("PlayableProbe", "StopPlayer").Object(animator).Run();
    EXPECT_EQ(Probe("PlayableProbe", "PlayerTime").Object(animator).RunText(), "0 ScaledTime");
    DestroyObjectChecked(holder, false);
    // One more frame runs without the player, so a leftover reference to it would show up here and
    // not in the next test.
    ScriptCallsFrame();
}

TEST_F(ScriptCallsLive, TheManagedPlayableLayoutIsTheRuntimesAndMatchesTheEngineHandle)
{
    // Three views of one struct have to agree: the layout the runtime reports, the one the managed
    // probe measures and the native PlayableHandle. BoxedPlayable depends on it, since it reads a
    // managed struct's bytes as a handle.
    const ManagedPlayableLayout& layout = GetManagedPlayableLayout();
    EXPECT_EQ(layout.nodeOffset, 0u);
    EXPECT_EQ(layout.versionOffset, 8u);
    EXPECT_EQ(layout.size, 16u);
    EXPECT_EQ(Probe("PlayableProbe", "Layout").RunText(),
              std::to_string(layout.nodeOffset) + " " + std::to_string(layout.versionOffset) + " " +
                  std::to_string(layout.size));
    // Checked at compile time with fixed numbers: an 8-byte node pointer, then the version at
    // offset 8, padded to 16. This holds for 64-bit builds.
    static_assert(sizeof(PlayableHandle) == 16 && offsetof(PlayableHandle, version) == 8);
}
// ---- Animation playables

// A legacy clip made by script whose x position runs 0 to 4 over 2 s.
AnimationClip* NewTwoSecondClip()
{
    AnimationClip* clip = NewScriptClip();
    // The probe is run for what it does to the clip, namely adding the curve; its text is dropped
    // because the sampling test already checks it. A null clip is passed on for the caller to
    // assert on.
    if (clip != nullptr)
        LiveProbeCall(kProbes, "ClipProbe", "Sample").Object(clip).Run();
    return clip;
}

TEST_F(ScriptCallsLive, ClipPlayablesTakeTheirClipsDurationAndKeepTheirSettings)
{
    EXPECT_EQ(Probe("AnimationPlayableProbe", "NullClip").RunText(), "0 True False");
    AnimationClip* clip = NewTwoSecondClip();
    ASSERT_NE(clip, nullptr);
    // The leading 2000 is the clip's 2 s. The null clip above gave 0, so the duration comes from
    // the clip and not from a default.
    EXPECT_EQ(Probe("AnimationPlayableProbe", "ClipSettings").Object(clip).RunText(), "2000 True 1000 True|-2500 False");
    DestroyObjectChecked(clip, false);
}

TEST_F(ScriptCallsLive, ANegativeSpeedMovesTheClipPlayablesTimeBackwardsInTheNextFrame)
{
    AnimationClip* clip = NewTwoSecondClip();
    GameObject* holder = CreateGameObject("Backwards", true, 0, "Transform", nullptr);
    core::string error;
    Component* animator = AddComponentByName(*holder, "Animator", &error);
    ASSERT_TRUE(clip != nullptr && animator != nullptr) << error.c_str();
    Probe("AnimationPlayableProbe", "PlayBackwards").Object(animator).Object(clip).Run();
    // The starting point, 1 s, is read before any frame has run. The two frames that follow take
    // 0.1 s each, and 1.0 - 0.2 gives the 800 expected below.
    EXPECT_EQ(Probe("AnimationPlayableProbe", "BackwardsTime").RunText(), "1000");
    ScriptCallsFrame();
    ScriptCallsFrame();
    EXPECT_EQ(Probe("AnimationPlayableProbe", "BackwardsTime").RunText(), "800") << "two steps of 0.1 s";
    // Playback is stopped first, then the player gives up its graph, and only then are the holder
    // and the clip destroyed, so no live graph is left pointing at the clip.
    Probe("AnimationPlayableProbe", "StopBackwards").Object(animator).Run();
    // The destructor runs later on the batch-delete thread (at exit after the director's node
    // memory is freed): the main-thread clean-up leaves it no handle to read.
    Animator* player = static_cast<Animator*>(animator);
    player->CleanupOnMainThread();
    EXPECT_EQ(player->GetGraphHandle().node, nullptr);
    DestroyObjectChecked(holder, false);
    DestroyObjectChecked(clip, false);
    ScriptCallsFrame();
}

TEST_F(ScriptCallsLive, TheOffsetRotationReadsBackNormalizedAndIsStoredAsSet)
{
    const PlayableHandle handle = BoxedPlayable(Probe("AnimationPlayableProbe", "Offset").Run());
    // The cast also checks the native class: a handle to any other kind of playable gives null and
    // ends the test here.
    AnimationOffsetPlayable* offset = dynamic_cast<AnimationOffsetPlayable*>(handle.GetPlayable());
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(Probe("AnimationPlayableProbe", "OffsetValues").RunText(), "0,0,0,1000 0|0,0,0,1000 2000|0,0,0,1000");
    // The rotation was set as (0, 0, 0, 2). Reading divides by its length, 2 / 2 = 1, hence the
    // 1000 in the text above, while the stored value keeps its 2. Normalizing on write would pass
    // the text check and fail this one.
    EXPECT_EQ(offset->GetStoredRotation(), Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    EXPECT_EQ(offset->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    Probe("AnimationPlayableProbe", "DestroyOffset").Run();
}

TEST_F(ScriptCallsLive, AnimationPlayablesAnswerTheirOwnClassAndAnimationPlayable)
{
    EXPECT_EQ(Probe("AnimationPlayableProbe", "Casts").RunText(),
              "True True True True|System.InvalidCastException: Invalid cast between unrelated Playable types");
}

TEST_F(ScriptCallsLive, TheAnimationClassesTableHoldsEveryClassAndIsRebuiltWithTheDomain)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ASSERT_NE(classes, nullptr);
// Each entry of the included list expands to one check of the table member with that name, so a
// class added to the list is tested without an edit here. The required argument is ignored:
// optional classes must be found as well.
#define ANIMATION_SCRIPTING_CLASS(member, ns, name, required) EXPECT_NE(classes->member, nullptr) << name;
#include "Runtime/Animation/AnimationScriptingClasses.inc"
#undef ANIMATION_SCRIPTING_CLASS
    EXPECT_EQ(Logged("Unable to find type"), 0u);
    // What the host runs around a reload of the assemblies.
    const int builds = GetAnimationScriptingClassesBuildCount();
    // Teardown goes before start, as in a reload. The build count was read just before, so the
    // next check catches both a table that was kept and one that was built twice.
    GetScriptingDomainTeardownCallbacks().Invoke();
    GetScriptingDomainStartCallbacks().Invoke();
    EXPECT_EQ(GetAnimationScriptingClassesBuildCount(), builds + 1);
    // The table is fetched again on purpose; the pointer taken at the top belongs to the time
    // before the teardown.
    EXPECT_NE(GetAnimationScriptingClasses()->customAnimationPlayable, nullptr);
}
// ---- Controller playables

RuntimeAnimatorController* LoadedController(int64_t asset)
{
    // Goes from file path and local identifier to an instance ID, and from there to the object. An
    // object that can't be had, or one of another class, comes out as null, which the tests assert
    // on.
    const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
        (s_Data + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier + asset);
    return dynamic_cast<RuntimeAnimatorController*>(InstanceIDToObject(id));
}

// An independent reference for the engine's hash. It works on the raw bytes and their count, so
// multi-byte characters need no special care.
uint32_t ZlibCRC(const std::string& text)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

TEST_F(ScriptCallsLive, StringToHashIsTheCRC32OfTheNamesUTF8Bytes)
{
    // Scripts see the hash as a signed int, hence the casts. The last name has five letters but
    // seven bytes in UTF-8, so hashing UTF-16 units or Latin-1 bytes would not match. Its literal
    // is split before the final "e" because a hex escape takes in every hex digit that follows,
    // and "e" is one.
    EXPECT_EQ(Probe("ControllerProbe", "Hashes").RunText(),
              "0 " + std::to_string(static_cast<int32_t>(ZlibCRC("Speed"))) + " " +
                  std::to_string(static_cast<int32_t>(ZlibCRC("Gr\xC3\xBC\xC3\x9F" "e"))));
}

TEST_F(ScriptCallsLive, ParameterCallsWarnOfEachFailedStatusUnderTheNameOrHash)
{
    RuntimeAnimatorController* locomotion = LoadedController(kLocomotionAsset);
    ASSERT_NE(locomotion, nullptr);
    // The 1 and 2 are the controller's single layer and its two parameters, "Speed" and "Jump".
    // The probe keeps the playable it created, and the calls below act on it until Destroy.
    EXPECT_EQ(Probe("ControllerProbe", "Create").Object(locomotion).RunText(), "True True 1 2 True");
    Probe("ControllerProbe", "SetFloatId").Int(12345).Float(1.0f).Run();
    // Only the number is known when a parameter is addressed by hash, so the message falls back to
    // "Hash 12345"; calls by name quote the name.
    EXPECT_EQ(Logged("Parameter 'Hash 12345' does not exist."), 1u);
    Probe("ControllerProbe", "SetBoolName").String("Speed").Bool(true).Run();
    EXPECT_EQ(Logged("Parameter type 'Speed' does not match."), 1u);
    // A failed read warns and still returns 0, so a script can't tell it from a real 0 by the
    // value alone.
    EXPECT_EQ(Probe("ControllerProbe", "FloatName").String("Missing").RunText(), "0");
    EXPECT_EQ(Logged("Parameter 'Missing' does not exist."), 1u);
    Probe("ControllerProbe", "SetFloatName").String("Speed").Float(0.5f).Run();
    EXPECT_EQ(Probe("ControllerProbe", "FloatName").String("Speed").RunText(), "500");
    EXPECT_EQ(Probe("ControllerProbe", "ControlledByCurve").String("Speed").RunText(), "False");
    Probe("ControllerProbe", "Triggers").Run();
    EXPECT_EQ(Logged("Parameter type 'Jump' does not match."), 1u) << "a trigger is no integer";
    // The four are the unknown hash, the bool set on the float "Speed", the "Missing" name and the
    // integer access to "Jump". The valid calls in between must add nothing.
    EXPECT_EQ(Logged("Parameter"), 4u) << "nothing else was reported";
    Probe("ControllerProbe", "Destroy").Run();

    RuntimeAnimatorController* driven = LoadedController(kDrivenControllerAsset);
    ASSERT_NE(driven, nullptr);
    Probe("ControllerProbe", "Create").Object(driven).Run();
    Probe("ControllerProbe", "SetFloatName").String("Speed").Float(0.5f).Run();
    EXPECT_EQ(Logged("Parameter 'Speed' is controlled by a curve."), 1u);
    EXPECT_EQ(Probe("ControllerProbe", "ControlledByCurve").String("Speed").RunText(), "True");
    // An unknown hash answers False and warns as well. The next count is 2 because it includes the
    // warning from the first controller.
    EXPECT_EQ(Probe("ControllerProbe", "ControlledByCurveId").Int(12345).RunText(), "False");
    EXPECT_EQ(Logged("Parameter 'Hash 12345' does not exist."), 2u);
    Probe("ControllerProbe", "Destroy").Run();

    EXPECT_EQ(Probe("ControllerProbe", "Create").Null().RunText(), "True True 0 0 True") << "no controller";
    Probe("ControllerProbe", "SetFloatName").String("Speed").Float(0.5f).Run();
    // Without a controller the call fails as not initialized and not as an unknown parameter, so
    // the two cases can be told apart in the log.
    EXPECT_EQ(Logged("Animator has not been initialized."), 1u);
    Probe("ControllerProbe", "Destroy").Run();
}

TEST_F(ScriptCallsLive, LayersStatesAndParametersOfTheControllerReadThroughThePlayable)
{
    RuntimeAnimatorController* locomotion = LoadedController(kLocomotionAsset);
    ASSERT_NE(locomotion, nullptr);
    Probe("ControllerProbe", "Create").Object(locomotion).Run();
    EXPECT_EQ(Probe("ControllerProbe", "Layers").RunText(), "Base Layer|0 -1|1000 0|False True False False");
    // The controller has one layer, at index 0, so index 3 is out of range and is reported once.
    EXPECT_EQ(Logged("Invalid Layer Index '3'"), 1u);
    EXPECT_EQ(Probe("ControllerProbe", "Parameters").RunText(), "Speed Float True;Jump Trigger True;|Move");
    EXPECT_EQ(Probe("ControllerProbe", "StateInfo").Int(7).RunText(), "0 0 0 0 0 False") << "zeroed first";
    Probe("ControllerProbe", "Destroy").Run();
}

TEST_F(ScriptCallsLive, ClipInfosFillAPresizedListInPlaceOnceTheControllerRuns)
{
    RuntimeAnimatorController* locomotion = LoadedController(kLocomotionAsset);
    GameObject* holder = CreateGameObject("Controlled", true, 0, "Transform", nullptr);
    core::string error;
    Component* animator = AddComponentByName(*holder, "Animator", &error);
    ASSERT_TRUE(locomotion != nullptr && animator != nullptr) << error.c_str();
    Probe("ControllerProbe", "Create").Object(locomotion).Run();
    Probe("ControllerProbe", "PlayPlayable").Object(animator).Run();
    // The state information needs frames of the player loop. Two steps of 0.1 s put the one-second
    // state at 0.2, the 200 expected below.
    ScriptCallsFrame();
    ScriptCallsFrame();
    const BuilderControllerIds& ids = GetBuilderControllerIds();
    // Both identifiers are cast to signed for the same reason as in the hash test: a script prints
    // them as int, and large values come out negative.
    EXPECT_EQ(Probe("ControllerProbe", "StateInfo").Int(0).RunText(),
              std::to_string(static_cast<int32_t>(ids.idlePath)) + " " + std::to_string(static_cast<int32_t>(ids.idle)) +
                  " 200 1000 1000 True");
    EXPECT_EQ(Probe("ControllerProbe", "ClipInfos").RunText(), "1 True 8 1|1 1 1000");
    // The playable is taken off the player before it is destroyed, and the holder goes last, so
    // the Animator never plays a destroyed node.
    Probe("ControllerProbe", "StopPlayable").Object(animator).Run();
    Probe("ControllerProbe", "Destroy").Run();
    DestroyObjectChecked(holder, false);
    ScriptCallsFrame();
}

TEST_F(ScriptCallsLive, ControllerCallsOnStaleOrDefaultHandlesRaiseAndTheRecordsKeepTheirSizes)
{
    // Two messages are told apart: a handle whose playable was destroyed says it may have been
    // deleted, while a default handle says it was never created.
    EXPECT_EQ(Probe("ControllerProbe", "OnStale").RunText(),
              "System.InvalidOperationException: This playable is invalid. It may have been deleted.|" +
                  std::string(kNeverCreated));
    // These compare the managed structs with 36, 24 and 8 bytes, and the static_assert below holds
    // the native ones to the same numbers. A field added on one side only fails one of the two
    // checks.
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "AnimatorStateInfo", 36));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "AnimatorTransitionInfo", 24));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "AnimatorClipInfo", 8));
    static_assert(sizeof(AnimatorStateInfo) == 36 && sizeof(AnimatorTransitionInfo) == 24 && sizeof(AnimatorClipInfo) == 8);
}
} // namespace
} // namespace animation_script_calls_live
