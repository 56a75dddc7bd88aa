// The scene-management calls as scripts make them, the engine started as the player starts it: a
// child process writes a data folder with our builder (build settings of two scenes, "level0"
// written with two roots), this process loads the first scene and runs real frames of the player
// loop; probes of a test assembly make the calls and describe what came back or what they raised.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace scene_management_live
{
namespace
{
// Tests call methods of the SceneProbe and Invoker script classes and compare the text they
// return, which strings several results or exceptions together. The suite starts the engine once,
// so scenes, the clock in s_Now and the restricted operations are shared by its tests. Frame moves
// the clock and runs one player loop, which is how delayed calls and asynchronous unloads come to
// an end. After a test, TearDown unloads the scenes other than build index 0, so the next one
// begins with a single scene.
constexpr const char* kAssembly = "Assembly - SceneProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
// The engine's real time in seconds, which advances only in Frame. The sleep callback given along
// with it does nothing, so the player loop does not wait.
double s_Now = 0.0;

// Used by the child that writes the folder and again by the process that runs the tests. Both fill
// s_ScriptingDataFolder before they register this function.
core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// The result serves as a status: 0 for success, 1 after the error went to stderr. What it sets up
// belongs to the child process, which is why SetUpTestSuite sets the file handler and the
// scripting folder again.
int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {SCENE_PROBE_ASSEMBLY_PATH};
    // The order gives the build indices: Level0 is 0 and Level1 is 1. Only index 0 gets loaded,
    // which leaves index 1 as a scene that is known but not loaded.
    description.scenes = {"Assets/Scenes/Level0.nimbo", "Assets/Maps/Level1.nimbo"};
    // The two roots come out as "Root" and "Root 1", the names the expected texts list.
    description.rootCount = 2;
    description.scripting.scripts = {{"Invoker", "", kAssembly}};
    // Puts the Invoker script into the written scene, as the MonoBehaviour tests at the end call
    // methods of that class.
    description.describedComponents = {{0, R"({"class": "Invoker"})"}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registration happens during static initialisation, ahead of the tests. The two strings are
// declared above, so they are constructed before they are handed over here.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-scene-calls-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

std::string Text(ScriptingObjectPtr string)
{
    // A null string reads as "<null>", which keeps it apart from an empty string the script
    // returned.
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str() : "<null>";
}

std::string Probe(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "SceneProbe", method);
    return Text(call.Invoke());
}

// The probe method takes the flag first and the name second. "Unloading" is used where the text of
// an exception is expected, "UnloadResult" where the outcome is True or False.
std::string Unload(const char* method, bool immediately, const char* name)
{
    ScriptingInvocation call(kAssembly, "", "SceneProbe", method);
    call.AddBoolean(immediately);
    call.AddString(name);
    return Text(call.Invoke());
}

int32_t SceneCount()
{
    ScriptingInvocation call(kAssembly, "", "SceneProbe", "SceneCount");
    ScriptingObjectPtr boxed = call.Invoke();
    // The script's int arrives boxed and is copied out of the box at once. A call without a result
    // gives -1, which no real count equals, so a wait on the count fails instead of ending early.
    return boxed != nullptr ? *static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(boxed)) : -1;
}

void Frame()
{
    // The clock moves before the loop runs, so a call queued without delay is already due in this
    // frame.
    s_Now += 0.021;
    PlayerLoop();
}

int32_t CreateScene(const char* name)
{
    ScriptingInvocation call(kAssembly, "", "SceneProbe", "Create");
    call.AddString(name);
    ScriptingObjectPtr boxed = call.Invoke();
    // 0 means that the call gave nothing, so the tests take any other value as a created scene.
    return boxed != nullptr ? *static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(boxed)) : 0;
}

// An asynchronous unload ends on the main thread after the loading thread has had its turn.
bool FramesUntilSceneCount(int32_t count)
{
    // At most 500 frames with 2 ms of real sleep in each, so about a second or more before giving
    // up. The sleep has to be real, as the simulated clock gives the loading thread no time to
    // run. The count is checked before each frame, so a count that already fits costs none.
    for (int i = 0; i < 500 && SceneCount() != count; ++i)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return SceneCount() == count;
}

// The engine starts once per process, with "level0" as the only scene.
class SceneManagementLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The file handler, the screen hook and the clock are set before InitializeRuntime, so
        // that the engine starts with these replacements.
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        // Set again in this process, since the value WriteFolder stored stayed in the child.
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        // The steps build on one another, and && stops at the first that fails. StartFirstScene
        // reports success with a null result. The console output is kept so that SetUp can show it
        // when something failed.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }
    // A failed start is reported by each test through this check, along with the captured output.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }
    // Scenes a test created would keep their names taken for the next: back to "level0" alone.
    void TearDown() override
    {
        SceneManager* scenes = GetSceneManager();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the engine may not be
        // there.
        if (!s_Started || scenes == nullptr)
            return;
        Scene* first = scenes->GetSceneByBuildIndex(0);
        // Goes from the last index down, because unloading a scene shortens the list and would
        // shift the scenes still to be visited.
        for (int i = scenes->GetSceneCount() - 1; i >= 0; --i)
            if (Scene* scene = scenes->GetSceneAt(i); scene != first)
                scenes->UnloadScene(scene);
        EXPECT_EQ(scenes->GetSceneCount(), 1);
    }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool SceneManagementLive::s_Started = false;
std::string SceneManagementLive::s_LoadConsole;

TEST_F(SceneManagementLive, LookUpsIndicesAndNamesOfTheLoadedScene)
{
    // With one loaded scene the only valid index is 0, so both -1 and 1 are refused. Build index 1
    // is in the build settings but not loaded and gives an invalid scene with handle 0, while 5 is
    // in no list and raises.
    EXPECT_EQ(Probe("LookUps"),
              "active Level0|Assets/Scenes/Level0.nimbo|0|True|2|2|False valid True"
              "; counts 1 2"
              "; roots Root,Root 1,"
              "; at(-1) System.IndexOutOfRangeException: Scene index \"-1\" is out of range."
              "; at(count) System.IndexOutOfRangeException: Scene index \"1\" is out of range."
              "; at(0) True"
              "; build(5) System.ArgumentException: GetSceneByBuildIndex: Invalid build index: 5\n"
              "To add a scene to the build settings use the menu File->Build Settings..."
              "; build(1) 0"
              "; build(0) True"
              "; by path True 0"
              "; set none System.ArgumentException: SceneManager.SetActiveScene failed; invalid scene"
              "; rename saved System.InvalidOperationException: Setting a name on a saved scene is not allowed "
              "(the filename is used as name). Scene: 'Assets/Scenes/Level0.nimbo'"
              "; invalid False True -1 0"
              "; path(1) Assets/Maps/Level1.nimbo"
              "; path(9) ''"
              "; index 1 -1");
}

TEST_F(SceneManagementLive, CreatedScenesAreCheckedNamedAndFoundByName)
{
    // Names are compared without regard to case, so "new" is refused once "New" exists. The scenes
    // left over here are unloaded by TearDown.
    EXPECT_EQ(Probe("Creating"),
              "null System.ArgumentNullException: The input scene name cannot be null"
              "; empty System.ArgumentException: The input scene name cannot be empty"
              "; New New||-1|True|2|0|False"
              "; new System.ArgumentException: Scene with name \"new\" already exists"
              "; renamed Renamed"
              "; level1 True"
              "; maps/level1 True"
              "; other/level1 0"
              "; merged nested False"
              "; activate True True False"
              "; count 3");
}

TEST_F(SceneManagementLive, RootsMoveBetweenScenesAndAShortListIsRefused)
{
    // The list with room for 1 is refused because the scene has 2 roots. After the merge the
    // moved-in root comes last, behind the two that were there.
    EXPECT_EQ(Probe("MovingAndMerging"),
              "invalid System.ArgumentException: Destination scene is not valid"
              "; null System.NullReferenceException: "
              "; child System.ArgumentException: Gameobject is not a root in a scene"
              "; moved Root,Root 1, | Mover,"
              "; invalid handle 1True"
              "; short System.ArgumentException: The list holds room for 1 root game objects but the scene has 2"
              " 1True"
              "; filled 2 1"
              "; merge no dest System.ArgumentException: DestinationScene is invalid"
              "; merge no source System.ArgumentException: Source scene is invalid"
              "; self Mover,"
              "; merged Root,Root 1,Mover, dest valid False");
}

TEST_F(SceneManagementLive, UnloadsRefuseDuringCallbacksUnknownNamesAndTheLastScene)
{
    ASSERT_NE(CreateScene("Renamed"), 0);
    ASSERT_NE(CreateScene("Level1"), 0);
    ASSERT_NE(CreateScene("Maps/Level1"), 0);
    // Sets the single bit 1 for the two calls below and keeps the former mask. It is restored
    // before the expectations, so a failed check does not leave the restriction on for other
    // tests.
    const uint32_t previous = SetRestrictedOperations(1u << 1);
    const std::string synchronous = Unload("Unloading", true, "Renamed");
    const std::string asynchronous = Unload("UnloadResult", false, "Renamed");
    SetRestrictedOperations(previous);
    EXPECT_EQ(synchronous, "System.InvalidOperationException: Scene cannot be unloaded synchronous during physics "
                           "callbacks, use UnloadSceneAsync(...)");
    // The restriction stops only the synchronous way: the asynchronous unload of the same scene is
    // accepted and finishes in a later frame.
    EXPECT_EQ(asynchronous, "True");
    EXPECT_EQ(Unload("Unloading", false, "Nowhere"), "System.ArgumentException: Scene to unload is invalid");
    EXPECT_EQ(Unload("UnloadResult", true, "Level1"), "True");
    // A name with '/' is completed to the full path; created scenes have none.
    EXPECT_EQ(Unload("Unloading", true, "Maps/Level1"), "System.ArgumentException: Scene to unload is invalid");
    // Four scenes at the start: Level0 and three created ones. The pending unload of "Renamed" and
    // the immediate one of "Level1" leave two.
    EXPECT_TRUE(FramesUntilSceneCount(2));
    // The last part of a created scene's name is enough to find it, in any case, so "level1" still
    // matches although the full "Maps/Level1" was refused above. That leaves one scene.
    EXPECT_EQ(Unload("UnloadResult", false, "level1"), "True");
    EXPECT_TRUE(FramesUntilSceneCount(1));

    LogCapture log;
    // The last scene stays in both ways of unloading. The call gives False and logs a warning
    // instead of raising, hence two entries.
    EXPECT_EQ(Unload("UnloadResult", true, "Level0"), "False");
    EXPECT_EQ(Unload("UnloadResult", false, "Scenes/Level0"), "False");
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_NE(log.Entries()[0].text.find("Unloading the last loaded scene Assets/Scenes/Level0.nimbo(build index: 0)"),
              std::string::npos)
        << log.Entries()[0].text;
    EXPECT_EQ(SceneCount(), 1);
}

TEST_F(SceneManagementLive, LoadsThatDoNotResolveLogAndGiveNull)
{
    LogCapture log;
    // Neither load raises: the outcome is a null operation and one log entry per call. The build
    // settings hold indices 0 and 1, so 7 is outside them.
    EXPECT_EQ(Probe("Loading"), "True True");
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1");
    EXPECT_EQ(log.Entries()[1].text,
              "Scene with build index: 7 couldn't be loaded because it has not been added to the build settings.\n"
              "To add a scene to the build settings use the menu File->Build Settings...");
}
TEST_F(SceneManagementLive, ALoadingSceneTakesRootsButNeitherMergesNorHasToBeLoadedToActivate)
{
    // The scene is made natively and left in its loading state, since a real load would move on by
    // itself. The script receives it by handle.
    Scene* loading = GetSceneManager()->CreateLoadingScene();
    ASSERT_NE(loading, nullptr);
    ScriptingInvocation call(kAssembly, "", "SceneProbe", "WithLoadingScene");
    call.AddInt(loading->GetHandle());
    // Merging is refused in both directions while the scene loads, but it can become active and
    // take a root.
    EXPECT_EQ(Text(call.Invoke()), "state 1"
                                   "; into System.ArgumentException: Destination scene is not loaded"
                                   "; from System.ArgumentException: Source scene is not loaded"
                                   "; activate ok"
                                   "; moved 1 Root,Root 1,");
    // No load ends it: marked loaded, the fixture unloads it with its root like any other.
    loading->SetLoadingState(kLoaded);
}

// ---- MonoBehaviour ----------------------------------------------------------------------------

std::string Behaviour(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "Invoker", method);
    return Text(call.Invoke());
}

TEST_F(SceneManagementLive, RepeatRatesAtOrBelowTheLimitRaiseAndQueueNothing)
{
    const std::string refused = "NimboEngine.NimboException: Invoke repeat rate has to be larger than 0.00001F) False; ";
    // The three refused rates leave nothing queued, shown by the False after each message. A rate
    // of 0 is accepted, and nothing has run before the first frame.
    EXPECT_EQ(Behaviour("Rates"), refused + refused + refused + "rate 0 True ran ''");
    Frame();
    // The call with rate 0 runs in the first frame and is then gone from the queue. The second
    // frame runs nothing, so 0 means once and not on every frame.
    EXPECT_EQ(Behaviour("Ran"), "F; G False any False");
    Frame();
    EXPECT_EQ(Behaviour("Ran"), " G False any False");
}

TEST_F(SceneManagementLive, InvokesRunAtTheNextDelayedCallPassAndCancelByExactName)
{
    LogCapture log;
    // Only the exact name finds a queued call: "F" is reported as queued, "f" is not. The three
    // null names raise instead of counting as unknown.
    EXPECT_EQ(Behaviour("Queue"), "ran '' F True f False"
                                  "; null System.NullReferenceException: (null) System.NullReferenceException: (null)"
                                  " System.NullReferenceException: (null)");
    Frame();
    // The missing method falls due with F and is skipped without a word.
    EXPECT_EQ(Behaviour("Ran"), "F; G True any True");
    EXPECT_EQ(log.Count(), 0u);
    // "G" was still waiting after the frame, so this shows that cancelling removes calls that are
    // not yet due.
    EXPECT_EQ(Behaviour("CancelAll"), "False");
}

TEST_F(SceneManagementLive, CoroutineCallsTestTheirArgumentsBeforeTheirBehaviour)
{
    LogCapture log;
    // On the destroyed behaviour, a null argument gives the message "(null)" and a valid one gives
    // an empty message. The two texts differ, which is how the order of the checks can be seen.
    EXPECT_EQ(Behaviour("Coroutines"),
              "ends True"
              "; disabled True"
              "; null enumerator System.NullReferenceException: (null)"
              "; null name System.NullReferenceException: (null)"
              "; stop null System.NullReferenceException: (null)"
              "; stop null coroutine System.NullReferenceException: (null)"
              "; stop empty System.NullReferenceException: (null)"
              "; inactive True"
              "; destroyed null System.NullReferenceException: (null)"
              "; destroyed System.NullReferenceException: "
              "; destroyed stop System.NullReferenceException: ");
    ASSERT_GE(log.Count(), 1u);
    // Only the first entry is examined, and it is the error for starting a coroutine on an
    // inactive object. The other refusals arrive as exceptions in the text.
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_NE(log.Entries()[0].text.find("inactive"), std::string::npos) << log.Entries()[0].text;
}
} // namespace
} // namespace scene_management_live
