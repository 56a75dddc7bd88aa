// Script behaviours as the player runs them: a child process writes a data folder with our
// builder ("level0" holds behaviours of test scripts compiled by the build, with stored field
// values), this process starts the engine from nothing, loads the first scene through the
// persistent manager and runs real frames of the player loop with a scripted clock. The scripts
// append every message they get to one managed trace, tagged with their stored "id" field.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptExecutionOrder.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace behaviour_live
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* kAssembly = "Assembly - Behaviours.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Script indices in the description.
enum Script
{
    kLifecycle,
    kEarly,
    kThrowingAwake,
    kNoStart,
    kSettings,
    kAbstract,
    kConversions,
    kMessages,
    kWithGUI,
    kScriptCount
};

// The description's script of that index on the root (-1: standalone), with its id when not 0.
DataFolderDescription::DescribedComponent Behaviour(const DataFolderDescription& description, int32_t root,
                                                    int32_t script, int32_t id, bool enabled = true)
{
    const char* name = description.scripting.scripts[size_t(script)].className.c_str();
    return {root, Format(R"({"class": "%s", "m_Enabled": %s%s})", name, enabled ? "true" : "false",
                         id != 0 ? Format(R"(, "id": %d)", id).c_str() : "")};
}

// The scene, by stored id: 7 the full lifecycle on root 0, 8 the same script disabled, 9 a
// script of execution order -5 stored after them, 10 an Awake that throws, 11 no Start or Main,
// 12 a scriptable object without a game object, an abstract script (no id), 13 the conversions,
// 14 the engine messages (disabled), one with OnGUI (no id).
int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler());
    SetFileSystem(fileSystem);
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {BEHAVIOURS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Lifecycle", "", kAssembly},     {"Early", "", kAssembly, -5},
                                     {"ThrowingAwake", "", kAssembly}, {"NoStart", "", kAssembly},
                                     {"Settings", "", kAssembly},      {"AbstractScript", "", kAssembly},
                                     {"Conversions", "", kAssembly},   {"Messages", "", kAssembly},
                                     {"WithGUI", "", kAssembly}};
    description.rootCount = 4;
    const DataFolderDescription& d = description;
    description.describedComponents = {Behaviour(d, 0, kLifecycle, 7),
                                       Behaviour(d, 1, kLifecycle, 8, false),
                                       Behaviour(d, 2, kEarly, 9),
                                       Behaviour(d, 2, kThrowingAwake, 10),
                                       Behaviour(d, 3, kNoStart, 11),
                                       Behaviour(d, -1, kSettings, 12),
                                       Behaviour(d, 3, kAbstract, 0),
                                       Behaviour(d, 3, kConversions, 13),
                                       Behaviour(d, 3, kMessages, 14, false),
                                       Behaviour(d, 3, kWithGUI, 0)};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-behaviours-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

std::string TakeTrace()
{
    ScriptingInvocation take(kAssembly, "", "Trace", "Take");
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
}

// A frame of the player loop, one fixed step long.
void Frame()
{
    s_Now += 0.021;
    PlayerLoop();
}

MonoBehaviour* FindBehaviour(int32_t id, const char* className)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), found);
    for (Object* object : found)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        if (std::strcmp(behaviour->GetScriptClassName(), className) != 0)
            continue;
        ScriptingObjectPtr managed = behaviour->GetCachedScriptingObject();
        if (id == 0)
            return behaviour;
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

// The whole engine runs once for the executable; the tests share the loaded scene in order.
class BehaviourLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        // Run-time set-up adds the engine's binding lists, which the runtime binds as it starts.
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
        s_LoadTrace = s_Started ? TakeTrace() : std::string();
    }
    static void TearDownTestSuite()
    {
        delete s_Records;
        s_Records = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
    static std::string s_LoadTrace;
    static LogRecordObserver* s_Records;
};
bool BehaviourLive::s_Started = false;
std::string BehaviourLive::s_LoadConsole;
std::string BehaviourLive::s_LoadTrace;
LogRecordObserver* BehaviourLive::s_Records = nullptr;

size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// How many records since from carry exactly that text and mode.
int Logged(const LogRecordObserver& records, size_t from, const std::string& text, int32_t mode)
{
    int count = 0;
    for (size_t i = from; i < records.Get().size(); ++i)
        count += records.Get()[i].message == text && records.Get()[i].mode == mode ? 1 : 0;
    return count;
}

ScriptingObjectPtr Box(ScriptingClassPtr klass, void* value)
{
    return reinterpret_cast<ScriptingObjectPtr>(GetScriptingFunctionTable().mono_value_box(
        reinterpret_cast<MonoDomain*>(ScriptingDomainGet()), reinterpret_cast<MonoClass*>(klass), value));
}

TEST_F(BehaviourLive, LoadingTheSceneBindsEachBehaviourToAnInstanceOfItsScriptWithTheStoredFields)
{
    MonoBehaviour* behaviour = FindBehaviour(7, "Lifecycle");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(behaviour->GetCachedScriptingObject()), behaviour->GetScriptingClass());
    ASSERT_NE(behaviour->GetScript(), nullptr);
    EXPECT_EQ(behaviour->GetScript()->GetClassName(), "Lifecycle");
    // The stored order of the script, as the awake queue and the update manager take it.
    MonoBehaviour* early = FindBehaviour(9, "Early");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(GetScriptExecutionOrder(early->GetInstanceID(), TypeOf<MonoBehaviour>()), -5);
    EXPECT_EQ(GetScriptExecutionOrder(behaviour->GetInstanceID(), TypeOf<MonoBehaviour>()), 0);
}

TEST_F(BehaviourLive, MessagesFollowTheLifecycleOrderThroughRealFrames)
{
    // Loading: constructor (also run for the builder's copy, in its own process), then the
    // awake messages, in the order of the file.
    EXPECT_NE(s_LoadTrace.find("7:__internalAwake;7:Awake;7:OnEnable;"), std::string::npos) << s_LoadTrace;
    EXPECT_NE(s_LoadTrace.find("0:ctor;"), std::string::npos) << s_LoadTrace;
    // The disabled one gets Awake only.
    EXPECT_NE(s_LoadTrace.find("8:__internalAwake;8:Awake;"), std::string::npos) << s_LoadTrace;
    EXPECT_EQ(s_LoadTrace.find("8:OnEnable"), std::string::npos) << s_LoadTrace;
    // An Awake that throws disables its behaviour: no OnEnable, and never Start or Update.
    EXPECT_NE(s_LoadTrace.find("10:Awake;"), std::string::npos) << s_LoadTrace;
    EXPECT_EQ(s_LoadTrace.find("10:OnEnable"), std::string::npos) << s_LoadTrace;
    MonoBehaviour* throwing = FindBehaviour(10, "ThrowingAwake");
    ASSERT_NE(throwing, nullptr);
    EXPECT_FALSE(throwing->GetEnabled());
    // A scriptable object gets Awake and OnEnable when loaded.
    EXPECT_NE(s_LoadTrace.find("12:Awake;12:OnEnable;"), std::string::npos) << s_LoadTrace;
    // Nothing per frame has run yet.
    EXPECT_EQ(s_LoadTrace.find("Start"), std::string::npos) << s_LoadTrace;
    EXPECT_EQ(s_LoadTrace.find("Update"), std::string::npos) << s_LoadTrace;

    Frame();
    const std::string first = TakeTrace();
    // Main and Start come from the start-of-frame delayed-call pass, before the fixed step;
    // the script of order -5 updates before those of order 0 although it is stored later.
    EXPECT_NE(first.find("7:Main;7:Start;"), std::string::npos) << first;
    EXPECT_LT(first.find("7:Start;"), first.find("7:FixedUpdate;")) << first;
    EXPECT_NE(first.find("7:FixedUpdate;9:Update;"), std::string::npos) << first;
    EXPECT_NE(first.find("9:Update;7:Update;11:Update;7:LateUpdate;"), std::string::npos) << first;
    EXPECT_EQ(first.find("8:"), std::string::npos) << first;
    EXPECT_EQ(first.find("10:"), std::string::npos) << first;

    Frame();
    const std::string second = TakeTrace();
    EXPECT_EQ(second, "7:FixedUpdate;9:Update;7:Update;11:Update;7:LateUpdate;");

    MonoBehaviour* behaviour = FindBehaviour(7, "Lifecycle");
    ASSERT_NE(behaviour, nullptr);
    behaviour->SetEnabled(false);
    EXPECT_EQ(TakeTrace(), "7:OnDisable;7:OnDisableINTERNAL;");
    Frame();
    EXPECT_EQ(TakeTrace(), "9:Update;11:Update;");
    // Enabled again: OnEnable, but Awake and Start never twice; it rejoins its order's list at
    // the end.
    behaviour->SetEnabled(true);
    Frame();
    EXPECT_EQ(TakeTrace(), "7:OnEnable;7:FixedUpdate;9:Update;11:Update;7:Update;7:LateUpdate;");
    DestroyObjectChecked(behaviour, true);
    EXPECT_EQ(TakeTrace(), "7:OnDisable;7:OnDisableINTERNAL;7:OnDestroy;");
}

TEST_F(BehaviourLive, OnlyBehavioursWithStartOrMainQueueTheDelayedStart)
{
    // The disabled behaviour, the one without Start and the scriptable object queued nothing:
    // a fresh behaviour of each kind added now shows what one adds.
    DelayedCallManager* calls = GetDelayedCallManager();
    ASSERT_NE(calls, nullptr);
    MonoBehaviour* noStart = FindBehaviour(11, "NoStart");
    ASSERT_NE(noStart, nullptr);
    const size_t before = calls->GetCallCount();
    noStart->SetEnabled(false);
    noStart->SetEnabled(true);
    EXPECT_EQ(calls->GetCallCount(), before);
    MonoBehaviour* lifecycle = FindBehaviour(8, "Lifecycle");
    ASSERT_NE(lifecycle, nullptr);
    lifecycle->SetEnabled(true);
    EXPECT_EQ(calls->GetCallCount(), before + 1);
    lifecycle->SetEnabled(false);
    EXPECT_EQ(calls->GetCallCount(), before);
    TakeTrace();
}

TEST_F(BehaviourLive, AnAbstractScriptWarnsAndGetsNoMessage)
{
    MonoBehaviour* abstract = FindBehaviour(0, "AbstractScript");
    ASSERT_NE(abstract, nullptr);
    EXPECT_EQ(abstract->GetCachedScriptingObject(), nullptr);
    EXPECT_NE(s_LoadConsole.find("The class named 'AbstractScript' is abstract. The script class can't be abstract!"),
              std::string::npos)
        << s_LoadConsole;
    Frame();
    EXPECT_EQ(TakeTrace().find("abstract"), std::string::npos);
}

TEST_F(BehaviourLive, AssigningScriptsChecksTheirKind)
{
    MonoBehaviour* behaviour = FindBehaviour(11, "NoStart");
    ASSERT_NE(behaviour, nullptr);
    MonoScript* settings = FindScriptForClassName("Settings");
    ASSERT_NE(settings, nullptr);
    const size_t mark = s_Records->Get().size();
    // A scriptable object's script on a game object: no script, no managed object, a warning.
    behaviour->SetScript(settings->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptReference(), 0);
    EXPECT_EQ(behaviour->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(Logged(*s_Records, mark, "The referenced script on this Behaviour (Game Object 'Root 3') is missing!",
                     kLogModeWarning),
              1);
    // And it gets nothing from then on.
    Frame();
    EXPECT_EQ(TakeTrace().find("11:"), std::string::npos);
}

TEST_F(BehaviourLive, InvokeQueuesByNameAndCancelsByName)
{
    MonoBehaviour* behaviour = FindBehaviour(13, "Conversions");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_TRUE(MonoBehaviourInvokeDelayed(*behaviour, "Ping", 0.0f, 0.0f));
    EXPECT_TRUE(MonoBehaviourInvokeDelayed(*behaviour, "Pong", 0.0f, 0.0f));
    EXPECT_TRUE(MonoBehaviourInvokeDelayed(*behaviour, "Missing", 0.0f, 0.0f));
    for (float bad : {-1.0f, 0.000001f})
        EXPECT_FALSE(MonoBehaviourInvokeDelayed(*behaviour, "Ping", 0.0f, bad)) << bad;
    EXPECT_TRUE(MonoBehaviourIsInvoking(*behaviour, "Ping"));
    MonoBehaviourCancelInvoke(*behaviour, "Pong");
    EXPECT_FALSE(MonoBehaviourIsInvoking(*behaviour, "Pong"));
    EXPECT_TRUE(MonoBehaviourIsInvoking(*behaviour, "Ping"));
    EXPECT_TRUE(MonoBehaviourIsInvokingAny(*behaviour));
    TakeTrace();
    Frame();
    // A repeat rate of 0 runs once; the missing name is skipped without a word.
    const std::string trace = TakeTrace();
    EXPECT_EQ(Count(trace, "13:Ping;"), 1u) << trace;
    EXPECT_EQ(Count(trace, "13:"), 1u) << trace;
    EXPECT_FALSE(MonoBehaviourIsInvokingAny(*behaviour));
    Frame();
    EXPECT_EQ(TakeTrace().find("13:"), std::string::npos);

    EXPECT_TRUE(MonoBehaviourInvokeDelayed(*behaviour, "Ping", 5.0f, 1.0f));
    EXPECT_TRUE(MonoBehaviourInvokeDelayed(*behaviour, "Pong", 5.0f, 1.0f));
    MonoBehaviourCancelAllInvokes(*behaviour);
    EXPECT_FALSE(MonoBehaviourIsInvokingAny(*behaviour));
}

TEST_F(BehaviourLive, ScriptsReachTheDelayedInvokesThroughTheEngineAssembly)
{
    MonoBehaviour* behaviour = FindBehaviour(13, "Conversions");
    ASSERT_NE(behaviour, nullptr);
    ScriptingInvocation call(behaviour->GetCachedScriptingObject(), "InvokeFromScript");
    const std::string result = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str();
    EXPECT_EQ(result, "NimboException:Invoke repeat rate has to be larger than 0.00001F);"
                      "NimboException:Invoke repeat rate has to be larger than 0.00001F);"
                      "True,False,True;False");
    TakeTrace();
    Frame();
    EXPECT_EQ(Count(TakeTrace(), "13:Ping;"), 1u);
    EXPECT_FALSE(MonoBehaviourIsInvokingAny(*behaviour));
}

TEST_F(BehaviourLive, CallMethodWithValueConvertsNumbersAndFallsBack)
{
    MonoBehaviour* behaviour = FindBehaviour(13, "Conversions");
    ASSERT_NE(behaviour, nullptr);
    ScriptingObjectPtr managed = behaviour->GetCachedScriptingObject();
    const ScriptingClassPtr klass = ScriptingObjectGetClass(managed);
    auto field = [&](const char* name, auto* out)
    {
        ScriptingFieldPtr f = ScriptingClassGetFieldFromName(klass, name);
        std::memcpy(out, reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(f), sizeof(*out));
    };
    const ScriptingCoreClasses& core = GetMonoManager()->GetCoreClasses();
    int32_t five = 5;
    double twoNine = 2.9;
    ScriptingObjectPtr boxedInt = Box(core.int32, &five);
    ScriptingObjectPtr boxedDouble = Box(core.doubleType, &twoNine);
    ScriptingExceptionPtr exception = nullptr;
    MonoBehaviourCallMethodWithValue(*behaviour, MonoBehaviourFindMethod(*behaviour, "TakeFloat"), boxedInt, true,
                                     &exception);
    EXPECT_EQ(exception, nullptr);
    float lastFloat = 0;
    field("lastFloat", &lastFloat);
    EXPECT_EQ(lastFloat, 5.0f);
    MonoBehaviourCallMethodWithValue(*behaviour, MonoBehaviourFindMethod(*behaviour, "TakeInt"), boxedDouble, true,
                                     &exception);
    int32_t lastInt = 0;
    field("lastInt", &lastInt);
    EXPECT_EQ(lastInt, 2);

    // A string for a Vector3 goes to the managed fallback, which cannot convert it either.
    MonoBehaviourCallMethodWithValue(*behaviour, MonoBehaviourFindMethod(*behaviour, "TakeVector"),
                                     reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("1,2,3")), true, &exception);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(TakeTrace().find("TakeVector"), std::string::npos);

    // No value for a method with one parameter: one Error record, nothing called.
    const size_t mark = s_Records->Get().size();
    EXPECT_EQ(MonoBehaviourCallMethodWithValue(*behaviour, MonoBehaviourFindMethod(*behaviour, "TakeInt"), nullptr,
                                               false, &exception),
              nullptr);
    EXPECT_EQ(Logged(*s_Records, mark,
                     "Failed to call function TakeInt of class Conversions\nCalling function TakeInt with no "
                     "parameters but the function requires 1.",
                     kLogModeError),
              1);
    EXPECT_EQ(s_Records->Get().size(), mark + 1);
}
TEST_F(BehaviourLive, EngineMessagesReachDisabledBehavioursUnlessEnabledOnly)
{
    MonoBehaviour* behaviour = FindBehaviour(14, "Messages");
    ASSERT_NE(behaviour, nullptr);
    ASSERT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(behaviour->GetComponentFlags(), 0x2u | 0x10u | 0x40u | 0x80u | 0x100u);
    TakeTrace();
    MessageData none;
    MessageData collision(TypeOf<Object>(), 0);
    collision.type = FindTypeByName("Collision", false);
    MessageData layer;
    layer.SetData<int32_t>(3, FindTypeByName("int", false));
    SendMessageToComponent(*behaviour, kOnCollisionEnter, collision);
    SendMessageToComponent(*behaviour, kOnWillRenderObject, none);
    SendMessageToComponent(*behaviour, kOnAnimatorMove, none);
    SendMessageToComponent(*behaviour, kOnAnimatorIK, layer);
    EXPECT_EQ(TakeTrace(), "14:OnCollisionEnter;");
    behaviour->SetEnabled(true);
    SendMessageToComponent(*behaviour, kOnWillRenderObject, none);
    SendMessageToComponent(*behaviour, kOnAnimatorIK, layer);
    EXPECT_EQ(TakeTrace(), "14:OnWillRenderObject;14:OnAnimatorIK3;");

    // A managed argument of the wrong class: the error, and no call.
    // Behaviour 7 is destroyed by the lifecycle test; 8 is left as it was loaded.
    MonoBehaviour* wrong = FindBehaviour(8, "Lifecycle");
    MonoBehaviour* right = FindBehaviour(13, "Conversions");
    ASSERT_TRUE(wrong != nullptr && right != nullptr);
    const size_t mark = s_Records->Get().size();
    MessageData hit;
    hit.SetData(wrong->GetCachedScriptingObject(), FindTypeByName("MonoObject", false));
    SendMessageToComponent(*behaviour, kOnControllerColliderHit, hit);
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(Logged(*s_Records, mark,
                     "OnControllerColliderHit couldn't be called because the expected parameter Conversions doesn't "
                     "match Lifecycle.",
                     kLogModeError),
              1);
    hit.SetData(right->GetCachedScriptingObject(), FindTypeByName("MonoObject", false));
    SendMessageToComponent(*behaviour, kOnControllerColliderHit, hit);
    EXPECT_EQ(TakeTrace(), "14:OnControllerColliderHit;");
}

TEST_F(BehaviourLive, DestroyingTwiceLogsOnceAndSendsOnDestroyOnce)
{
    MonoBehaviour* behaviour = FindBehaviour(14, "Messages");
    ASSERT_NE(behaviour, nullptr);
    TakeTrace();
    const size_t mark = s_Records->Get().size();
    // What a script's DestroyImmediate from its own OnDestroy comes to.
    behaviour->WillDestroyComponent();
    behaviour->WillDestroyComponent();
    EXPECT_EQ(TakeTrace(), "14:OnDestroy;");
    EXPECT_EQ(Logged(*s_Records, mark,
                     "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                     kLogModeError),
              1);
    DestroyObjectChecked(behaviour, true);
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(BehaviourLive, OnGUIWithoutTheModulePrintsEachTimeTheBehaviourIsAdded)
{
    const std::string line = "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.";
    EXPECT_EQ(Count(s_LoadConsole, line), 1u) << s_LoadConsole;
    MonoBehaviour* behaviour = FindBehaviour(0, "WithGUI");
    ASSERT_NE(behaviour, nullptr);
    testing::internal::CaptureStdout();
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), line), 2u);
}

TEST_F(BehaviourLive, TheTypeTreeHoldsTheBehaviourFieldsThenTheScriptFields)
{
    MonoBehaviour* behaviour = FindBehaviour(13, "Conversions");
    ASSERT_NE(behaviour, nullptr);
    TypeTree tree;
    GenerateTypeTree(*behaviour, tree, kReadWriteFromSerializedFile);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "MonoBehaviour");
    std::vector<std::string> names;
    std::vector<std::string> types;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
    {
        names.push_back(child.Name());
        types.push_back(child.Type());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Script", "m_Name", "id", "lastFloat",
                                               "lastInt", "invoked"}));
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types[2], "PPtr<MonoScript>");
    EXPECT_EQ(types[3], "string");
}
TEST_F(BehaviourLive, AnimatingEnabledSwitchesTheBehaviour)
{
    // The start-up published the animation module, through which the class registered its handler.
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    int ours = 0;
    for (const AnimationBindingRegistry::Registration& registration : registry.GetRegistrations())
        if (registration.classID == 114)
        {
            ++ours;
            EXPECT_EQ(registration.customType, 24);
        }
    ASSERT_EQ(ours, 1);

    // An enabled behaviour no other test destroys or strips of its script, with no enable messages.
    MonoBehaviour* behaviour = FindBehaviour(13, "Conversions");
    ASSERT_NE(behaviour, nullptr);
    const InstanceID script = behaviour->GetScriptReference();
    GenericBinding generic;
    registry.CreateGenericBinding("", 114, script, "m_Enabled", false, generic);
    EXPECT_EQ(generic.customType, 24);
    GenericBinding other;
    registry.CreateGenericBinding("", 114, script, "m_Enabled", true, other);
    EXPECT_EQ(other.customType, 0) << "a reference curve is not the handler's";

    BoundCurve bound;
    Component* transform = behaviour->GetGameObject().QueryComponentByType(*TypeOf<Transform>());
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(registry.BindCurve(generic, *static_cast<Transform*>(transform), bound), kBindingValueBool);
    EXPECT_EQ(bound.targetObject, behaviour);
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 1.0f);
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 0.0005f));
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 0.0f);
    SetBoundCurveFloatValue(bound, 0.002f);
    EXPECT_TRUE(behaviour->GetEnabled());
    SetBoundCurveFloatValue(bound, -0.002f);
    EXPECT_TRUE(behaviour->GetEnabled());
}

// After its first frames the manager calls Update straight through the thunk on the script
// object it saw; a script object dropped or replaced meanwhile (as a domain unload does) must not
// be called again, and the new one is.
TEST_F(BehaviourLive, UpdateFollowsTheBehavioursCurrentScriptObject)
{
    ScriptingClassPtr klass = GetScriptingClass(kAssembly, "", "NoStart");
    ASSERT_NE(klass, nullptr);
    GameObject* owner = CreateGameObject("Replaced", true, 0, "Transform", nullptr);
    auto* behaviour = static_cast<MonoBehaviour*>(AddComponentUnchecked(*owner, 114));
    behaviour->SetScriptingClass(klass);
    TakeTrace();
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame();
        EXPECT_EQ(Count(TakeTrace(), "0:Update;"), 1u);
    }

    behaviour->SetCachedScriptingObject(nullptr);
    Frame();
    EXPECT_EQ(Count(TakeTrace(), "0:Update;"), 0u);

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr fresh = ScriptingObjectNewWithWrapperAndConstructor(klass, behaviour, &exception);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(behaviour->GetCachedScriptingObject(), fresh);
    const int32_t id = 77;
    std::memcpy(reinterpret_cast<char*>(fresh) + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, "id")),
                &id, sizeof(id));
    TakeTrace();
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame();
        const std::string trace = TakeTrace();
        EXPECT_EQ(Count(trace, "77:Update;"), 1u) << trace;
        EXPECT_EQ(Count(trace, "0:Update;"), 0u) << trace;
    }
    DestroyObjectChecked(owner, true);
}

// What the exception logging dispatches while a test looks, not forwarded: the log stays quiet.
struct Dispatched
{
    std::string message;
    int32_t instanceID;
};
std::vector<Dispatched> s_Dispatched;
void KeepDispatched(const LogMessage& record)
{
    s_Dispatched.push_back({record.message != nullptr ? record.message : "", record.instanceID});
}

// Update goes straight through the runtime's thunk; what it throws is logged as an invoke's
// exception would be: once per frame, with the behaviour as context, and the frame goes on.
TEST_F(BehaviourLive, AnUpdateThatThrowsIsLoggedWithItsBehaviourEachFrame)
{
    ScriptingClassPtr klass = GetScriptingClass(kAssembly, "", "ThrowingUpdate");
    ASSERT_NE(klass, nullptr);
    GameObject* owner = CreateGameObject("Thrower", true, 0, "Transform", nullptr);
    auto* thrower = static_cast<MonoBehaviour*>(AddComponentUnchecked(*owner, 114));
    thrower->SetScriptingClass(klass);
    s_Dispatched.clear();
    SetScriptingExceptionDispatch(&KeepDispatched);
    for (int frame = 0; frame < 2; ++frame)
    {
        s_Dispatched.clear();
        Frame();
        ASSERT_EQ(s_Dispatched.size(), 1u);
        EXPECT_NE(s_Dispatched[0].message.find("update failed"), std::string::npos);
        EXPECT_EQ(s_Dispatched[0].instanceID, thrower->GetInstanceID());
        EXPECT_NE(TakeTrace().find(":Update;"), std::string::npos); // the others still ran
    }
    SetScriptingExceptionDispatch(nullptr);
    DestroyObjectChecked(owner, true);
}
} // namespace
} // namespace behaviour_live
