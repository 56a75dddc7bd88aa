// Coroutines as the player runs them: a child process writes a data folder with our builder
// ("level0" holds behaviours of test scripts compiled by the build), this process starts the
// engine, loads the first scene and runs real frames of the player loop on a scripted clock. The
// scripts start their coroutines through the engine assembly and trace every step.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace coroutine_live
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* kAssembly = "Assembly - Coroutines.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// The description's script of that index on the root, with its id.
DataFolderDescription::DescribedComponent Behaviour(const DataFolderDescription& description, int32_t root,
                                                    int32_t script, int32_t id)
{
    return {root, Format(R"({"class": "%s", "id": %d})",
                         description.scripting.scripts[size_t(script)].className.c_str(), id)};
}

// Root 0: a stepper (20); root 1: a stepper whose game object the tests deactivate (22);
// root 2: enumerator messages (21); root 3: the module messages (30), whose game object has a
// camera.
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
    description.scripting.gameAssemblies = {COROUTINES_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Stepper", "", kAssembly},
                                     {"EnumeratorMessages", "", kAssembly},
                                     {"ModuleHooks", "", kAssembly}};
    description.rootCount = 4;
    description.describedComponents = {Behaviour(description, 0, 0, 20),
                                       Behaviour(description, 1, 0, 22),
                                       Behaviour(description, 2, 1, 21),
                                       Behaviour(description, 3, 2, 30),
                                       {3, R"({"class": "Camera", "m_Depth": 3, "field of view": 45})"}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-coroutines-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

std::string TakeTrace()
{
    ScriptingInvocation take(kAssembly, "", "Trace", "Take");
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
}

// One frame, one fixed step long; the entries of its trace tagged with that id (all for 0).
std::string Frame(int32_t id = 20)
{
    s_Now += 0.021;
    PlayerLoop();
    const std::string trace = TakeTrace();
    if (id == 0)
        return trace;
    const std::string tag = std::to_string(id) + ":";
    std::string kept;
    for (size_t at = 0; at < trace.size();)
    {
        const size_t end = trace.find(';', at) + 1;
        if (trace.compare(at, tag.size(), tag) == 0)
            kept += trace.substr(at, end - at);
        at = end;
    }
    return kept;
}

MonoBehaviour* FindBehaviour(int32_t id)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), found);
    for (Object* object : found)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        ScriptingObjectPtr managed = behaviour->GetCachedScriptingObject();
        if (managed == nullptr)
            continue;
        ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(managed), "id");
        int32_t stored = 0;
        std::memcpy(&stored, reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), sizeof(stored));
        if (stored == id)
            return behaviour;
    }
    return nullptr;
}

// A script method with an optional string argument; its string result, or "" for none.
std::string Call(MonoBehaviour& behaviour, const char* method, const char* argument = nullptr)
{
    ScriptingInvocation call(behaviour.GetCachedScriptingObject(), method);
    if (argument != nullptr)
        call.AddString(argument);
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

size_t ListedCoroutines(MonoBehaviour& behaviour)
{
    size_t count = 0;
    MonoBehaviour::CoroutineListHead& head = behaviour.GetHostState().coroutines;
    for (MonoBehaviour::CoroutineLink* link = head.next; link != &head; link = link->next)
        ++count;
    return count;
}

// The modules as test doubles: each records what the behaviours ask of it.
class RecordingGUI : public IMGUIModuleInterface
{
public:
    int32_t GetScriptClassValue(const void*) override { return 42; }
    void AddGUIBehaviour(BehaviourListNode& node) override
    {
        node.InsertBefore(list);
        ++added;
    }
    bool CallOnGUI(Object& behaviour, void*& guiState, void*, const void* method, int32_t instanceID) override
    {
        if (guiState == nullptr)
            guiState = new int(0);
        ++*static_cast<int*>(guiState);
        calledFor = instanceID;
        ScriptingInvocation(behaviour.GetCachedScriptingObject(), *static_cast<const ScriptingMethodHandle*>(method))
            .Invoke();
        return true;
    }
    void ReleaseGUIState(void* guiState) override { delete static_cast<int*>(guiState); }
    RecordingGUI() { list.InitializeAsListHead(); }
    BehaviourListNode list;
    int added = 0;
    int32_t calledFor = 0;
};
RecordingGUI s_GUI;

class RecordingAudio : public AudioModuleInterface
{
public:
    // A filter is the address of filters[n], n its number from 1; its DSP the address of dsps[n].
    AudioCustomFilter* CreateCustomFilter(Object& behaviour) override
    {
        created.push_back(behaviour.GetInstanceID());
        return reinterpret_cast<AudioCustomFilter*>(&filters[created.size()]);
    }
    int32_t NumberOf(AudioCustomFilter* filter) const
    {
        return static_cast<int32_t>(reinterpret_cast<const int*>(filter) - filters);
    }
    FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override
    {
        return reinterpret_cast<FMOD::DSP*>(&dsps[NumberOf(filter)]);
    }
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override { return GetOrCreateCustomFilterDSP(filter); }
    FMOD_RESULT SetDSPBypass(FMOD::DSP* dsp, bool bypass) override
    {
        bypasses.push_back({dsp, bypass});
        return static_cast<FMOD_RESULT>(0);
    }
    void DestroyCustomFilter(AudioCustomFilter* filter) override { released.push_back(NumberOf(filter)); }
    int filters[8] = {};
    std::vector<int32_t> created;
    std::vector<int32_t> released;
    std::vector<std::pair<void*, bool>> bypasses;
    int dsps[8] = {};
};
RecordingAudio s_Audio;


class CoroutineLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        SetIMGUIModule(&s_GUI);
        SetAudioModule(&s_Audio);
        InitializeRuntime();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        s_Records = new LogRecordObserver;
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
        if (s_Started)
        {
            s_FirstFrame = Frame(21);
            s_FirstFrame += Frame(21);
            // The loaded camera as a script sees it, before any test changes the scene.
            ScriptingInvocation describe(kAssembly, "", "CameraProbe", "Describe");
            s_LoadedCamera = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(describe.Invoke())).c_str();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_Records;
        s_Records = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        m_Stepper = FindBehaviour(20);
        ASSERT_NE(m_Stepper, nullptr);
        // One frame that ends just past the next fixed step: each test's 21 ms frames then start
        // from the same place on the 20 ms steps, whatever number of frames earlier tests ran, and
        // the first nineteen hold one fixed step each (they gain 1 ms a frame on the steps).
        const TimeManager* time = GetTimeManager();
        ASSERT_NE(time, nullptr);
        s_Now += time->GetFixedTime() + time->GetFixedDeltaTime() + 0.0005 - time->GetDynamicTime();
        PlayerLoop();
        m_Mark = s_Records->Get().size();
        TakeTrace();
    }
    int Logged(const std::string& text, int32_t mode, int32_t context = -1) const
    {
        int count = 0;
        for (size_t i = m_Mark; i < s_Records->Get().size(); ++i)
        {
            const LogRecordObserver::Record& record = s_Records->Get()[i];
            count += record.message.find(text) == 0 && (mode < 0 || record.mode == mode) &&
                             (context < 0 || record.instanceID == context)
                         ? 1
                         : 0;
        }
        return count;
    }

    static bool s_Started;
    static std::string s_LoadConsole;
    static std::string s_FirstFrame;
    static std::string s_LoadedCamera;
    static LogRecordObserver* s_Records;
    MonoBehaviour* m_Stepper = nullptr;
    size_t m_Mark = 0;
};
bool CoroutineLive::s_Started = false;
std::string CoroutineLive::s_LoadConsole;
std::string CoroutineLive::s_FirstFrame;
std::string CoroutineLive::s_LoadedCamera;
LogRecordObserver* CoroutineLive::s_Records = nullptr;

TEST_F(CoroutineLive, EachYieldResumesAtItsPass)
{
    // Never yields: done inside StartCoroutine, and the managed call answers null.
    EXPECT_EQ(Call(*m_Stepper, "Begin", "Never"), "null");
    for (const char* name : {"YieldNull", "Fixed", "EndOfFrame", "Seconds"})
        EXPECT_EQ(Call(*m_Stepper, "Begin", name), "Coroutine") << name;
    EXPECT_EQ(TakeTrace(), "20:never;20:null0;20:fixed0;20:eof0;20:sec0;");
    // Started between frames: the end of frame and the fixed step come in the next frame, null
    // after that frame's Update.
    EXPECT_EQ(Frame(), "20:F;20:fixed1;20:U;20:null1;20:L;20:eof1;");
    std::string later;
    for (int frame = 0; frame < 30; ++frame)
        later += Frame();
    // 0.5 s of 21 ms frames: the 24th frame after the start is the first at or past it.
    const size_t resumed = later.find("20:sec1;");
    ASSERT_NE(resumed, std::string::npos) << later;
    size_t updates = 0;
    for (size_t at = later.find("20:U;"); at < resumed; at = later.find("20:U;", at + 1))
        ++updates;
    EXPECT_EQ(updates, 23u) << later;
    EXPECT_EQ(later.compare(resumed - 5, 5, "20:U;"), 0) << later;
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
}

TEST_F(CoroutineLive, ACoroutineWaitsForAnotherAndASecondWaiterIsRefused)
{
    Call(*m_Stepper, "BeginWaiting");
    EXPECT_EQ(TakeTrace(), "20:inner0;20:a0;20:b0;");
    EXPECT_EQ(Logged("Another coroutine is already waiting for this coroutine!\n"
                     "Currently only one coroutine can wait for another coroutine!",
                     kLogModeLog, m_Stepper->GetInstanceID()),
              1);
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    // The inner one ends in the second frame, and its waiter goes on at once.
    EXPECT_EQ(Frame(), "20:F;20:U;20:inner1;20:a1;20:L;");
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
}

TEST_F(CoroutineLive, StartingByNameCallsPlainMethodsAndRefusesMissingOnes)
{
    EXPECT_EQ(Call(*m_Stepper, "BeginByName", "Plain"), "null");
    EXPECT_EQ(Call(*m_Stepper, "BeginByName", "Missing"), "null");
    EXPECT_EQ(TakeTrace(), "20:plain;");
    EXPECT_EQ(Logged("Coroutine 'Missing' couldn't be started!", kLogModeError, m_Stepper->GetInstanceID()), 1);
}

TEST_F(CoroutineLive, StoppingByNameStopsEveryWaitingCoroutineOfThatMethod)
{
    EXPECT_EQ(Call(*m_Stepper, "BeginByName", "Named"), "Coroutine");
    EXPECT_EQ(Call(*m_Stepper, "BeginByName", "Named"), "Coroutine");
    EXPECT_EQ(Call(*m_Stepper, "Begin", "YieldNull"), "Coroutine");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 3u);
    Call(*m_Stepper, "StopByName", "Named");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 1u);
    TakeTrace();
    std::string frames;
    for (int frame = 0; frame < 3; ++frame)
        frames += Frame();
    EXPECT_EQ(frames, "20:F;20:U;20:null1;20:L;20:F;20:U;20:L;20:F;20:U;20:L;");
}

// The record's text lives only while it is dispatched.
struct ExceptionRecord
{
    std::string message;
    int32_t instanceID;
};
std::vector<ExceptionRecord> s_Exceptions;
void ObserveException(const LogMessage& record)
{
    s_Exceptions.push_back({record.message != nullptr ? record.message : "", record.instanceID});
    DispatchLogMessage(record);
}

TEST_F(CoroutineLive, ANestedEnumeratorThatThrowsEndsTheOuterOne)
{
    s_Exceptions.clear();
    SetScriptingExceptionDispatch(&ObserveException);
    EXPECT_EQ(Call(*m_Stepper, "Begin", "OuterOfThrowing"), "null");
    SetScriptingExceptionDispatch(nullptr);
    EXPECT_EQ(TakeTrace(), "20:outer0;");
    ASSERT_EQ(s_Exceptions.size(), 1u);
    EXPECT_NE(s_Exceptions[0].message.find("nested failed"), std::string::npos);
    EXPECT_EQ(s_Exceptions[0].instanceID, m_Stepper->GetInstanceID());
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
}

TEST_F(CoroutineLive, AFinishedCoroutineKeepsItsRecordWhileItsManagedObjectLives)
{
    Call(*m_Stepper, "BeginKept");
    ScriptingObjectPtr managed = m_Stepper->GetCachedScriptingObject();
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(managed), "kept");
    ScriptingObjectPtr kept = nullptr;
    std::memcpy(&kept, reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), sizeof(kept));
    Coroutine* record = CoroutineFromManaged(kept);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->finished);
    Frame();
    EXPECT_TRUE(record->finished);
    EXPECT_FALSE(record->IsInList());
    EXPECT_EQ(record->refCount, 0);
    EXPECT_EQ(record->hasManagedObject, 1);
}

TEST_F(CoroutineLive, DeactivatingStopsEveryCoroutineAndInactiveObjectsStartNone)
{
    MonoBehaviour* behaviour = FindBehaviour(22);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(Call(*behaviour, "Begin", "Named"), "Coroutine");
    EXPECT_EQ(Call(*behaviour, "Begin", "Seconds"), "Coroutine");
    EXPECT_EQ(Call(*behaviour, "Begin", "EndOfFrame"), "Coroutine");
    GameObject& owner = behaviour->GetGameObject();
    owner.Deactivate(0);
    EXPECT_EQ(ListedCoroutines(*behaviour), 0u);

    EXPECT_EQ(Call(*behaviour, "Begin", "YieldNull"), "null");
    EXPECT_EQ(Call(*behaviour, "BeginByName", "Named"), "null");
    EXPECT_EQ(Logged("Coroutine couldn't be started because the the game object '" + std::string(owner.GetName()) +
                         "' is inactive!",
                     kLogModeError, behaviour->GetInstanceID()),
              1);
    EXPECT_EQ(Logged("Coroutine 'Named' couldn't be started because the the game object '" +
                         std::string(owner.GetName()) + "' is inactive!",
                     kLogModeError, behaviour->GetInstanceID()),
              1);

    owner.Activate();
    TakeTrace();
    std::string frames;
    for (int frame = 0; frame < 30; ++frame)
        frames += Frame(22);
    EXPECT_EQ(frames.find("22:named1"), std::string::npos) << frames;
    EXPECT_EQ(frames.find("22:sec1"), std::string::npos) << frames;
    EXPECT_EQ(frames.find("22:eof1"), std::string::npos) << frames;
    EXPECT_NE(frames.find("22:U;"), std::string::npos) << frames;
}

TEST_F(CoroutineLive, EnumeratorStartAndEngineMessagesRunAsCoroutines)
{
    // The first two frames: Start's first step at the start-of-frame pass, its second after the
    // next frame's Update.
    EXPECT_NE(s_FirstFrame.find("21:start0;21:U;"), std::string::npos) << s_FirstFrame;
    EXPECT_NE(s_FirstFrame.find("21:U;21:start1;"), std::string::npos) << s_FirstFrame;
    MonoBehaviour* behaviour = FindBehaviour(21);
    ASSERT_NE(behaviour, nullptr);
    MessageData collision(TypeOf<Object>(), 0);
    collision.type = FindTypeByName("Collision", false);
    SendMessageToComponent(*behaviour, kOnCollisionEnter, collision);
    EXPECT_EQ(TakeTrace(), "21:hit0;");
    EXPECT_EQ(ListedCoroutines(*behaviour), 1u);
    EXPECT_EQ(Frame(21), "21:U;21:hit1;");
}
// The builder-written camera, read by a managed script through the camera's properties right
// after the load (a later test replaces the camera).
TEST_F(CoroutineLive, AScriptSeesTheLoadedCameraThroughItsProperties)
{
    EXPECT_EQ(s_LoadedCamera, "1:1:3:45");
}
// The runtime starts once per process, so the module messages share the suite.
TEST_F(CoroutineLive, AnEnabledBehaviourJoinsEachModuleItsScriptServes)
{
    MonoBehaviour* behaviour = FindBehaviour(30);
    ASSERT_NE(behaviour, nullptr);
    const int32_t id = behaviour->GetInstanceID();
    // The filter of the game object's camera, opaque as the attribute says; it sends OnRenderImage.
    Camera* camera = FindCameraOfGameObject(behaviour->GetGameObjectPtr());
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->GetImageFilters().GetOpaqueFilters().size(), 1u);
    EXPECT_TRUE(camera->GetImageFilters().GetFilters().empty());
    const ImageFilter filter = camera->GetImageFilters().GetOpaqueFilters()[0];
    EXPECT_EQ(filter.component, behaviour);
    EXPECT_TRUE(filter.opaque);
    EXPECT_FALSE(filter.transformsToLDR);
    filter.callback(filter.component, nullptr, nullptr);
    GetRenderManager().CallOnRenderObjects();
    EXPECT_EQ(TakeTrace(), "30:OnRenderImage;30:OnRenderObject;");
    // The GUI module's list and value, and OnGUI through its entry with a state made once.
    EXPECT_EQ(s_GUI.added, 1);
    EXPECT_EQ(behaviour->GetHostState().guiClassValue, 42);
    EXPECT_TRUE(MonoBehaviourCallOnGUI(*behaviour, nullptr));
    EXPECT_TRUE(MonoBehaviourCallOnGUI(*behaviour, nullptr));
    EXPECT_EQ(s_GUI.calledFor, id);
    EXPECT_EQ(*static_cast<int*>(behaviour->GetHostState().guiState), 2);
    EXPECT_EQ(TakeTrace(), "30:OnGUI;30:OnGUI;");
    // One audio filter, made on enabling and not bypassed.
    ASSERT_EQ(s_Audio.created, std::vector<int32_t>{id});
    ASSERT_EQ(s_Audio.bypasses.size(), 1u);
    EXPECT_FALSE(s_Audio.bypasses[0].second);
    EXPECT_EQ(MonoBehaviourGetAudioFilterDSP(*behaviour), s_Audio.bypasses[0].first);

    // Disabled: out of every list, the filter bypassed; enabled again: back, the same filter.
    behaviour->SetEnabled(false);
    EXPECT_FALSE(camera->GetImageFilters().HasFilters());
    EXPECT_FALSE(behaviour->GetRenderObjectNode().IsInList());
    EXPECT_FALSE(behaviour->GetGUINode().IsInList());
    GetRenderManager().CallOnRenderObjects();
    EXPECT_EQ(TakeTrace(), "");
    ASSERT_EQ(s_Audio.bypasses.size(), 2u);
    EXPECT_TRUE(s_Audio.bypasses[1].second);
    behaviour->SetEnabled(true);
    EXPECT_EQ(camera->GetImageFilters().GetOpaqueFilters().size(), 1u);
    EXPECT_EQ(s_GUI.added, 2);
    EXPECT_EQ(s_Audio.created.size(), 1u);
    ASSERT_EQ(s_Audio.bypasses.size(), 3u);
    EXPECT_FALSE(s_Audio.bypasses[2].second);

    // A camera added to the game object later takes the enabled script's filter at once.
    DestroyObjectChecked(camera, true);
    core::string error;
    Component* added = AddComponentByName(*behaviour->GetGameObjectPtr(), "Camera", &error);
    ASSERT_NE(added, nullptr) << error.c_str();
    camera = FindCameraOfGameObject(behaviour->GetGameObjectPtr());
    ASSERT_EQ(camera, added);
    ASSERT_EQ(camera->GetImageFilters().GetOpaqueFilters().size(), 1u);
    EXPECT_EQ(camera->GetImageFilters().GetOpaqueFilters()[0].component, behaviour);

    // Destroyed: the filter and the GUI state go back to their modules.
    DestroyObjectChecked(behaviour, true);
    EXPECT_EQ(s_Audio.released, std::vector<int32_t>{1});
    EXPECT_FALSE(camera->GetImageFilters().HasFilters());
    EXPECT_TRUE(s_GUI.list.GetNext() == &s_GUI.list);
}
} // namespace

namespace
{
// A load the preload manager performs at once but holds back from integration until allowed.
class HeldLoad final : public PreloadManagerOperation
{
public:
    void Perform() override {}
    bool GetAllowSceneActivation() const override { return allowed.load(); }
    std::atomic<bool> allowed{false};
};

// The managed operation scripts see, naming the native one (no reference of its own: the test
// forgets it before giving its own reference back, so the finalizer releases nothing).
ScriptingObjectPtr ManagedOperation(AsyncOperation* operation)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingObjectPtr managed = ScriptingObjectNew(common->asyncOperation);
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(common->asyncOperation, "m_Ptr");
    std::memcpy(reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
    return managed;
}

void ForgetOperation(ScriptingObjectPtr managed)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(GetCommonScriptingClasses()->asyncOperation, "m_Ptr");
    std::memset(reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), 0, sizeof(void*));
}

void Await(MonoBehaviour& behaviour, ScriptingObjectPtr operation, const char* tags)
{
    ScriptingInvocation call(behaviour.GetCachedScriptingObject(), "BeginAwaiting");
    call.AddObject(operation);
    call.AddString(tags);
    call.Invoke();
}

// Frames until the operation is done; the trace of the frame that completed it, or "" if none did.
std::string FramesUntilDone(const AsyncOperation& operation, std::string& before)
{
    for (int i = 0; i < 2000; ++i)
    {
        const std::string frame = Frame();
        if (operation.IsDone())
            return frame;
        before += frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}
} // namespace

TEST_F(CoroutineLive, AYieldedOperationResumesItsOneWaiterWhenDone)
{
    HeldLoad* load = new HeldLoad;
    GetPreloadManager().AddToQueue(load);
    ScriptingObjectPtr managed = ManagedOperation(load);
    Await(*m_Stepper, managed, "ab");
    EXPECT_EQ(TakeTrace(), "20:a0;20:b0;");
    EXPECT_EQ(Logged("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                     "operation can only be yielded once.",
                     kLogModeError, 0),
              1);
    // The refused second waiter resumes like a plain yield; the first waits for the load.
    EXPECT_EQ(Frame(), "20:F;20:U;20:b1;20:L;");
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    EXPECT_EQ(load->GetRefCount(), 3);

    load->allowed = true;
    std::string before;
    const std::string completing = FramesUntilDone(*load, before);
    EXPECT_NE(completing.find("20:a1;"), std::string::npos) << completing;
    EXPECT_EQ(before.find("a1"), std::string::npos) << before;
    EXPECT_FALSE(load->HasCompletionCallback());

    // Already done: resumes after the next Update.
    Await(*m_Stepper, managed, "c");
    EXPECT_EQ(TakeTrace(), "20:c0;");
    EXPECT_EQ(Frame(), "20:F;20:U;20:c1;20:L;");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
    EXPECT_EQ(load->GetRefCount(), 1);
    ForgetOperation(managed);
    load->Release();
}

TEST_F(CoroutineLive, StoppingAWaitOnAnOperationGivesItsReferenceBack)
{
    HeldLoad* load = new HeldLoad;
    GetPreloadManager().AddToQueue(load);
    ScriptingObjectPtr managed = ManagedOperation(load);
    Await(*m_Stepper, managed, "d");
    EXPECT_TRUE(load->HasCompletionCallback());
    Call(*m_Stepper, "StopAll");
    EXPECT_FALSE(load->HasCompletionCallback());
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
    EXPECT_EQ(load->GetRefCount(), 2);

    load->allowed = true;
    std::string before;
    const std::string completing = FramesUntilDone(*load, before);
    EXPECT_EQ((before + completing).find("d1"), std::string::npos);
    EXPECT_EQ(Logged("Coroutine continue failure", -1), 0);
    EXPECT_EQ(load->GetRefCount(), 1);
    ForgetOperation(managed);
    load->Release();
}

namespace
{
// A download that finishes when the test says so, and tells when its last reference is gone.
class HeldDownload final : public WWW
{
public:
    explicit HeldDownload(bool* destroyed) : m_Destroyed(destroyed) {}
    bool IsDone() const override { return done; }
    core::string GetError() const override { return core::string(); }
    const core::string& GetURL() const override { return m_URL; }
    bool done = false;

private:
    ~HeldDownload() override { *m_Destroyed = true; }
    bool* m_Destroyed;
    core::string m_URL = "http://localhost/held";
};

// A managed WWW naming the download (null for none), which keeps no reference of its own.
ScriptingObjectPtr ManagedWWW(WWW* download)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingObjectPtr managed = ScriptingObjectNew(common->wWW);
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(common->wWW, "m_Ptr");
    std::memcpy(reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), &download, sizeof(download));
    return managed;
}

void AwaitDownload(MonoBehaviour& behaviour, ScriptingObjectPtr www, const char* tag)
{
    ScriptingInvocation call(behaviour.GetCachedScriptingObject(), "BeginDownload");
    call.AddObject(www);
    call.AddString(tag);
    call.Invoke();
    // The wrapper owns no reference: once the coroutine has taken its wait, its field is cleared so
    // that its finalizer releases nothing.
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(GetCommonScriptingClasses()->wWW, "m_Ptr");
    WWW* none = nullptr;
    std::memcpy(reinterpret_cast<char*>(www) + ScriptingFieldGetOffset(field), &none, sizeof(none));
}
} // namespace

TEST_F(CoroutineLive, AYieldedDownloadResumesOnceDoneAndNoDownloadEndsTheCoroutine)
{
    bool destroyed = false;
    HeldDownload* download = new HeldDownload(&destroyed);
    AwaitDownload(*m_Stepper, ManagedWWW(download), "w");
    AwaitDownload(*m_Stepper, ManagedWWW(nullptr), "n");
    EXPECT_EQ(TakeTrace(), "20:w0;20:n0;");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 1u);
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    download->done = true;
    // The finished-downloads pass comes before the fixed step.
    EXPECT_EQ(Frame(), "20:w1;20:F;20:U;20:L;");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
    download->Release();
    EXPECT_TRUE(destroyed);
}

TEST_F(CoroutineLive, AStoppedWaitOnADownloadFailsToContinueWhenItIsDone)
{
    bool destroyed = false;
    HeldDownload* download = new HeldDownload(&destroyed);
    AwaitDownload(*m_Stepper, ManagedWWW(download), "s");
    EXPECT_EQ(TakeTrace(), "20:s0;");
    Call(*m_Stepper, "StopAll");
    EXPECT_EQ(ListedCoroutines(*m_Stepper), 0u);
    download->Release();
    EXPECT_FALSE(destroyed);
    download->done = true;
    EXPECT_EQ(Frame(), "20:F;20:U;20:L;");
    EXPECT_EQ(Logged("Coroutine continue failure", kLogModeError), 1);
    EXPECT_TRUE(destroyed);
}
} // namespace coroutine_live
