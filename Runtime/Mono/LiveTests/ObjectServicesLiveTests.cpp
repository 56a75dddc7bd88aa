// Object services as scripts use them: a child process writes a data folder with our builder
// ("level0" holds behaviours of test scripts, "texts.assets" text assets and a stored game
// object), this process starts the engine, loads the first scene through the persistent
// manager and runs real frames of the player loop; the test scripts call the engine's managed
// API (Destroy, UnloadAsset, FindObjectsOfType, SendMessage, ...) and trace what they get.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveProbeCall.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ManagedObjectWalk.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace object_services_live
{
namespace
{
namespace fs = std::filesystem;

// Stands in the folder's script list and in the calls into the test assembly, so both sides have
// to use this one constant.
constexpr const char* kAssembly = "Assembly - ObjectServices.dll";
constexpr const char* kTextsFile = "texts.assets";
// Local ids in "texts.assets".
constexpr int64_t kUnreferencedText = 1;
// Each stored text has its own role, so a test can unload one without disturbing another.
// WriteFolder stores under these ids and TextID looks them up again, which means a changed value
// takes effect in both places.
constexpr int64_t kStaticText = 2;
constexpr int64_t kFieldText = 3;
constexpr int64_t kUnloadedText = 4;
constexpr int64_t kStoredGameObject = 10;
constexpr int64_t kStoredTransform = 11;

std::string s_Root;
std::string s_Data;
// Set twice, once by the child that writes the folder and once by the process that runs the tests,
// because the two do not share memory.
core::string s_ScriptingDataFolder;
// The clock of the whole suite. Only Frame moves it, so delays depend on the number of frames run
// and not on how fast the machine is.
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// The values are indices into the script list that WriteFolder fills, so both must keep the same
// order: kKeeper is 3 and must find "Keeper" at position 3. A new script goes to the same place in
// both.
enum Script
{
    kReceiver,
    kSelfDestroyer,
    kDestroysOnDestroy,
    kKeeper,
    kSettings,
    kOtherReceiver,
    kDerivedReceiver,
    kSpawned,
    kUnnamespaced,
};

// The description's script of that index on the root.
DataFolderDescription::DescribedComponent Behaviour(const DataFolderDescription& description, int32_t root,
                                                    int32_t script)
{
    // Reads the class name from the description, so the script list has to be filled before this
    // is called.
    return {root,
            Format(R"({"class": "%s"})", description.scripting.scripts[size_t(script)].className.c_str())};
}

// Name and text get the same string, so a test can tell by the name alone which object it has. The
// child uses this for the texts it stores, the tests for assets made at run time.
TextAsset* NewText(const char* name)
{
    TextAsset* text = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    text->SetName(name);
    text->SetScriptText(name);
    return text;
}

// The scene: root 0 a receiver and the keeper, root 1 the behaviour that destroys itself in
// Awake, root 2 the one that destroys another object from OnDestroy.
int WriteFolder()
{
    // Classes, file system and data folder function have to be in place before the first object is
    // made or the first file is written.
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
    description.scripting.gameAssemblies = {OBJECT_SERVICES_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Receiver", "", kAssembly},         {"SelfDestroyer", "", kAssembly},
                                     {"DestroysOnDestroy", "", kAssembly}, {"Keeper", "", kAssembly},
                                     {"Settings", "", kAssembly},          {"OtherReceiver", "", kAssembly},
                                     {"DerivedReceiver", "", kAssembly},   {"Spawned", "Game", kAssembly},
                                     {"Unnamespaced", "", kAssembly}};
    description.rootCount = 3;
    // Has to come after the script list above, since Behaviour indexes into it. Root 0 gets two
    // components, the other two roots one each.
    description.describedComponents = {
        Behaviour(description, 0, kReceiver), Behaviour(description, 0, kKeeper),
        Behaviour(description, 1, kSelfDestroyer), Behaviour(description, 2, kDestroysOnDestroy)};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    SerializedFileBuilder texts;
    texts.AddObject(kUnreferencedText, *NewText("unreferenced"));
    texts.AddObject(kStaticText, *NewText("static"));
    texts.AddObject(kFieldText, *NewText("field"));
    texts.AddObject(kUnloadedText, *NewText("unloaded"));
    // The game object and its transform are stored as two objects with ids of their own, so the
    // refusal of UnloadAsset can be tried on each of them.
    GameObject* stored = CreateGameObject("Stored", true, 0, "Transform", nullptr);
    texts.AddObject(kStoredGameObject, *stored);
    texts.AddObject(kStoredTransform, *stored->QueryComponentByType(*TypeOf<Transform>()));
    if (!texts.WriteToFile((s_Data + "/" + kTextsFile).c_str(), &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered while the program's constants are initialised. WriteFolder is passed by address and
// runs later, when the environment is set up.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-object-services-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// Returns what the scripts have traced since the last call and empties the trace. Each test can
// therefore compare only its own part, and calling it without using the result throws away old
// entries.
std::string TakeTrace()
{
    ScriptingInvocation take(kAssembly, "", "Trace", "Take");
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
}

void Frame()
{
    s_Now += 0.021;
    PlayerLoop();
}

// A static method of the test's Probe class with the given arguments.
struct Call : LiveProbeCall
{
    // Arguments are chained in the order of the method's parameters, and a final Run, RunBool or
    // RunInt makes the call.
    explicit Call(const char* method) : LiveProbeCall(kAssembly, "Probe", method) {}
};

// Asks managed code for the name, so the answer includes the namespace, as in
// "NimboEngine.Transform", and marks arrays, as in "OtherReceiver[]".
std::string ClassOf(ScriptingObjectPtr object)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(Call("ClassOf").Object(object).Run())).c_str();
}

// Returns the first behaviour found with that class name, or null when none is left. Tests use the
// null to see that a behaviour is gone.
MonoBehaviour* FindBehaviour(const char* className)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), found, true);
    for (Object* object : found)
        if (std::strcmp(static_cast<MonoBehaviour*>(object)->GetScriptClassName(), className) == 0)
            return static_cast<MonoBehaviour*>(object);
    return nullptr;
}

// Turns a path and a local id into an instance id. Tests pass that id to InstanceIDToObject to
// load the object, or to IDToPointer to ask whether it is loaded.
InstanceID TextID(int64_t localIdentifier)
{
    return GetPersistentManager()->GetInstanceIDFromPathAndFileID((s_Data + "/" + kTextsFile).c_str(),
                                                                  localIdentifier);
}

// A game object made at run time with a Transform and the named scripts.
GameObject* MakeGameObject(const char* name, Transform* parent, std::initializer_list<const char*> scripts)
{
    GameObject* gameObject = CreateGameObject(name, true, 0, "Transform", nullptr);
    for (const char* script : scripts)
    {
        core::string error;
        EXPECT_NE(AddComponentByName(*gameObject, script, &error), nullptr) << error.c_str();
    }
    // The parent is set only after all scripts have been added. Without a parent the object stays
    // a root.
    if (parent != nullptr)
        static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()))
            ->SetParent(parent, Transform::kWorldPositionStays);
    return gameObject;
}

Transform* TransformOf(GameObject* gameObject)
{
    return static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()));
}

// The index counts behaviours only. For a Transform, an OtherReceiver and a DerivedReceiver, index
// 1 is the DerivedReceiver. The result is null when there are fewer behaviours than asked for.
MonoBehaviour* ScriptOn(GameObject* gameObject, int index = 0)
{
    int seen = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component& component = gameObject->GetComponentAtIndex(i);
        // The type test must stand first: seen goes up only when it succeeds, so components of
        // other types do not use up an index.
        if (component.IsDerivedFrom(*TypeOf<MonoBehaviour>()) && seen++ == index)
            return static_cast<MonoBehaviour*>(&component);
    }
    return nullptr;
}

void SetIntField(ScriptingObjectPtr object, const char* name, int32_t value)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name);
    ASSERT_NE(field, nullptr);
    // Copies the value straight into the managed object's memory at the field's offset. Nothing
    // checks the type, so the field must be a 32-bit integer.
    std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(value));
}

// A receiver script with its id set.
GameObject* MakeReceiver(const char* name, Transform* parent, int32_t id)
{
    GameObject* gameObject = MakeGameObject(name, parent, {"Receiver"});
    // The id opens each trace entry of the receiver, as in "5:Ping(hi);", so a test can read off
    // which object got a message and in what order.
    SetIntField(ScriptOn(gameObject)->GetCachedScriptingObject(), "id", id);
    return gameObject;
}

// Counts the records from index "from" on whose text and mode both match exactly. A context of -1
// accepts any object; any other value must equal the record's instance id.
size_t Logged(const LogRecordObserver& records, size_t from, const std::string& text, int32_t mode,
              int32_t context = -1)
{
    size_t count = 0;
    for (size_t i = from; i < records.Get().size(); ++i)
        count += records.Get()[i].message == text && records.Get()[i].mode == mode &&
                         (context == -1 || records.Get()[i].instanceID == context)
                     ? 1
                     : 0;
    return count;
}

// One engine and one loaded scene serve the whole suite. Whatever a test leaves behind is still
// there for the next one, which is why the tests destroy the objects they make.
class ObjectServicesLive : public ::testing::Test
{
protected:
    // The screen, clock and file handler hooks are set first, so that the engine finds them when
    // it starts. A failed step does not stop the suite here; it is remembered in s_Started and
    // reported by SetUp.
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        // The engine reads s_Now instead of a real clock, and the second function returns at once,
        // so frames run without any real waiting.
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddEngineClassLists();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        // Output is captured during the whole start, so that SetUp can show it as the reason when
        // the engine did not come up.
        testing::internal::CaptureStdout();
        // The chain stops at the first step that fails, so the player is not initialised without a
        // scripting runtime.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        // Created before the first scene is loaded, so messages logged while the scene awakes are
        // recorded as well.
        s_Records = new LogRecordObserver;
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
        // Taken right after the scene has loaded and kept apart, because SetUp empties the trace
        // before each test and would lose the Awake entries.
        s_LoadTrace = s_Started ? TakeTrace() : std::string();
    }
    static void TearDownTestSuite()
    {
        delete s_Records;
        s_Records = nullptr;
    }
    // Gives each test a clean start: old trace entries are dropped, and m_From marks where the
    // test's own log records begin.
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        TakeTrace();
        m_From = s_Records->Get().size();
    }
    // Counts only errors logged since this test's SetUp, so the same message from an earlier test
    // does not matter.
    size_t Errors(const std::string& text, int32_t context = -1) const
    {
        return Logged(*s_Records, m_From, text, kLogModeError, context);
    }
    size_t Warnings(const std::string& text) const { return Logged(*s_Records, m_From, text, kLogModeWarning); }

    static bool s_Started;
    static std::string s_LoadConsole;
    static std::string s_LoadTrace;
    static LogRecordObserver* s_Records;
    size_t m_From = 0;
};
bool ObjectServicesLive::s_Started = false;
std::string ObjectServicesLive::s_LoadConsole;
std::string ObjectServicesLive::s_LoadTrace;
LogRecordObserver* ObjectServicesLive::s_Records = nullptr;

// Awake ran during loading, so its entry is looked for in the trace kept from then. OnEnable must
// be missing there, since the behaviour was already disabled when its turn came.
TEST_F(ObjectServicesLive, ABehaviourThatDestroysItselfInAwakeIsDisabledAtOnceAndGoneAfterAFrame)
{
    EXPECT_NE(s_LoadTrace.find("Self:Awake;"), std::string::npos) << s_LoadTrace;
    EXPECT_EQ(s_LoadTrace.find("Self:OnEnable"), std::string::npos) << s_LoadTrace;
    MonoBehaviour* self = FindBehaviour("SelfDestroyer");
    // Null is accepted here because an earlier test may have run a frame, which already removes
    // the behaviour. If it still exists, it must be disabled.
    if (self != nullptr)
    {
        EXPECT_FALSE(self->GetEnabled());
    }
    Frame();
    Frame();
    const std::string trace = TakeTrace();
    EXPECT_EQ(FindBehaviour("SelfDestroyer"), nullptr);
    EXPECT_NE(trace.find("Self:OnDestroy;"), std::string::npos) << trace;
    // Destruction came before the first frame reached the behaviour, so neither Start nor Update
    // may ever have run.
    EXPECT_EQ(trace.find("Self:Start"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Self:Update"), std::string::npos) << trace;
}

// Covers a Destroy that is called while another object is being destroyed. The inner request must
// be queued like any other and not be lost or carried out on the spot.
TEST_F(ObjectServicesLive, DestroyFromOnDestroyQueuesTheOtherObject)
{
    MonoBehaviour* chain = FindBehaviour("DestroysOnDestroy");
    ASSERT_NE(chain, nullptr);
    GameObject* victim = MakeReceiver("Victim", nullptr, 40);
    // The id is kept because the pointer may not be used once the object is gone, while
    // IDToPointer answers null for a deleted id.
    const InstanceID victimID = victim->GetInstanceID();
    Call("SetVictim").Object(chain).Object(victim).Run();
    // OnDestroy runs inside this call, so its trace entry and the queued victim can be checked
    // without running a frame.
    Call("DestroyImmediate").Object(chain->GetGameObjectPtr()).Run();
    EXPECT_NE(TakeTrace().find("Chain:OnDestroy;"), std::string::npos);
    // Destroy with no delay: the victim's behaviours are disabled now, the object goes later.
    ASSERT_NE(Object::IDToPointer(victimID), nullptr);
    EXPECT_FALSE(ScriptOn(victim)->GetEnabled());
    Frame();
    EXPECT_EQ(Object::IDToPointer(victimID), nullptr);
}

TEST_F(ObjectServicesLive, DestroyDisablesTheBehavioursOfTheObjectAndItsChildrenButNotGrandchildren)
{
    GameObject* top = MakeReceiver("Top", nullptr, 1);
    GameObject* child = MakeReceiver("Child", TransformOf(top), 2);
    GameObject* grandchild = MakeReceiver("Grandchild", TransformOf(child), 3);
    // All three ids are read before the frame, as the pointers are no longer valid after it.
    const InstanceID ids[] = {top->GetInstanceID(), child->GetInstanceID(), grandchild->GetInstanceID()};
    DelayedCallManager* calls = GetDelayedCallManager();
    ASSERT_NE(calls, nullptr);
    const size_t queued = calls->GetCallCount();

    Call("Destroy").Object(top).Float(0.0f).Run();
    EXPECT_FALSE(ScriptOn(top)->GetEnabled());
    EXPECT_FALSE(ScriptOn(child)->GetEnabled());
    // Disabling reaches one level down only. The grandchild keeps running until the frame, yet it
    // is then deleted with the rest of the hierarchy.
    EXPECT_TRUE(ScriptOn(grandchild)->GetEnabled());
    // One queued call stands for the whole hierarchy; the children get none of their own.
    EXPECT_EQ(calls->GetCallCount(), queued + 1);
    Frame();
    for (InstanceID id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(ObjectServicesLive, DestroyWithADelayWaitsAndDisablesNothingMeanwhile)
{
    GameObject* target = MakeReceiver("Delayed", nullptr, 1);
    const InstanceID id = target->GetInstanceID();
    // The target is the behaviour, not its game object. After one frame 0.021 seconds have passed
    // and it must still exist; after six frames it is 0.126, well past the delay of 0.05.
    Call("Destroy").Object(ScriptOn(target)).Float(0.05f).Run();
    EXPECT_TRUE(ScriptOn(target)->GetEnabled());
    Frame();
    ASSERT_NE(Object::IDToPointer(id), nullptr);
    EXPECT_NE(ScriptOn(target), nullptr);
    for (int i = 0; i < 5; ++i)
        Frame();
    // Only the behaviour was destroyed.
    ASSERT_NE(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(ScriptOn(target), nullptr);
    Call("DestroyImmediate").Object(target).Run();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

// Two different refusals: "Receiver" is a known script of the wrong kind, "NoSuchScript" is not
// known at all. Both return null, and the log message tells them apart.
TEST_F(ObjectServicesLive, CreateInstanceByNameRefusesBehavioursAndUnknownNames)
{
    EXPECT_EQ(Call("CreateByName").String("Receiver").Run(), nullptr);
    EXPECT_EQ(Errors("Instance of Receiver couldn't be created. The the script class needs to derive from "
                     "ScriptableObject."),
              1u);
    EXPECT_EQ(Call("CreateByName").String("NoSuchScript").Run(), nullptr);
    EXPECT_EQ(Errors("Instance of NoSuchScript couldn't be created because there is no script with that name."), 1u);
}

// Goes from a name to its script, on to the script's class and back, and must end at the same
// script. This holds for a behaviour such as "Receiver" too, so the search itself does not refuse
// behaviours.
TEST_F(ObjectServicesLive, TheScriptToInstantiateIsFoundForAScriptClassAndANullTypeIsNamed)
{
    EXPECT_EQ(FindMonoScriptForInstantiation(nullptr), nullptr);
    EXPECT_EQ(Errors("Instance couldn't be created because type was null."), 1u);
    for (const char* name : {"Receiver", "Settings"})
    {
        MonoScript* script = FindScriptForClassName(name);
        ASSERT_NE(script, nullptr) << name;
        EXPECT_EQ(FindMonoScriptForInstantiation(script->GetScriptClass()), script) << name;
    }
    // Compares the total number of records, so any extra message from the two successful searches
    // would make the test fail.
    EXPECT_EQ(s_Records->Get().size(), m_From + 1) << "only the null type was logged";
}

// Creation by name and by type must give the same result: a native object without a game object,
// with a negative id, bound to the managed instance that was returned.
TEST_F(ObjectServicesLive, CreateInstanceMakesAnAwokenScriptableObjectWithoutAGameObject)
{
    for (const char* how : {"CreateByName", "CreateByType"})
    {
        ScriptingObjectPtr instance = Call(how).String("Settings").Run();
        ASSERT_NE(instance, nullptr) << how;
        EXPECT_EQ(ClassOf(instance), "Settings");
        MonoBehaviour* native = ScriptingObjectToNative<MonoBehaviour>(instance);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetGameObjectPtr(), nullptr);
        EXPECT_LT(native->GetInstanceID(), 0);
        EXPECT_EQ(native->GetCachedScriptingObject(), instance);
        // An exact comparison, so Awake and OnEnable must each run once, in this order, before the
        // call returns. The trace is taken before the instance is destroyed.
        EXPECT_EQ(TakeTrace(), "Settings:Awake;Settings:OnEnable;") << how;
        Call("DestroyImmediate").Object(instance).Run();
    }
    EXPECT_EQ(Call("CreateByType").String(nullptr).Run(), nullptr);
}

// The object comes from "new" in script code, so the managed instance exists first and the native
// one is attached to it. It must be usable all the same, and not compare as null.
TEST_F(ObjectServicesLive, NewOfAScriptableObjectWarnsOnceAndBindsANewNativeObject)
{
    ScriptingObjectPtr spawned = Call("NewSpawned").Run();
    // The full name appears once with its namespace and once without. The second class has no
    // namespace, and there both forms are alike.
    EXPECT_EQ(Warnings("Game.Spawned must be instantiated using the ScriptableObject.CreateInstance method instead "
                       "of new Spawned."),
              1u);
    MonoBehaviour* native = ScriptingObjectToNative<MonoBehaviour>(spawned);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetCachedScriptingObject(), spawned);
    EXPECT_FALSE(Call("IsNull").Object(spawned).RunBool());

    ScriptingObjectPtr plain = Call("NewUnnamespaced").Run();
    EXPECT_EQ(Warnings("Unnamespaced must be instantiated using the ScriptableObject.CreateInstance method instead "
                       "of new Unnamespaced."),
              1u);
    EXPECT_NE(ScriptingObjectToNative<MonoBehaviour>(plain), nullptr);
    // Exactly two warnings: the bound constructor of the engine's own instances says nothing.
    size_t all = 0;
    for (size_t i = m_From; i < s_Records->Get().size(); ++i)
        all += s_Records->Get()[i].message.find("must be instantiated") != std::string::npos ? 1 : 0;
    EXPECT_EQ(all, 2u);
    Call("DestroyImmediate").Object(spawned).Run();
    Call("DestroyImmediate").Object(plain).Run();
}

// Unloading deletes the native object but not the link between its id and the file, so the object
// can be loaded again under the same id.
TEST_F(ObjectServicesLive, UnloadAssetDeletesALoadedAssetThatTheNextDereferenceLoadsAgain)
{
    const InstanceID id = TextID(kUnloadedText);
    Object* text = InstanceIDToObject(id);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->IsPersistent());
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(text);
    Call("Unload").Object(wrapper).Run();
    // IDToPointer only looks among the loaded objects, whereas InstanceIDToObject below loads the
    // asset. Using the latter here would bring the asset back and hide the result.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // The managed wrapper outlives the native object, and compares as null in script code from
    // then on.
    EXPECT_TRUE(Call("IsNull").Object(wrapper).RunBool());
    Object* again = InstanceIDToObject(id);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(static_cast<TextAsset*>(again)->GetName(), "unloaded");
}

// Refusals have an order of reasons. An object made at run time is no asset at all; the stored
// game object and transform are persistent but of a kind that must not be unloaded alone.
TEST_F(ObjectServicesLive, UnloadAssetRefusesRunTimeObjectsGameObjectsAndComponents)
{
    TextAsset* made = NewText("made");
    Call("Unload").Object(made).Run();
    // The context ties the message to the object that was refused, so the error must name exactly
    // this one.
    EXPECT_EQ(Errors("UnloadAsset can only be used on assets;", made->GetInstanceID()), 1u);
    EXPECT_NE(Object::IDToPointer(made->GetInstanceID()), nullptr);

    const char* refusal =
        "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or "
        "AssetBundles";
    for (int64_t local : {kStoredGameObject, kStoredTransform})
    {
        Object* stored = InstanceIDToObject(TextID(local));
        ASSERT_NE(stored, nullptr);
        ASSERT_TRUE(stored->IsPersistent());
        Call("Unload").Object(stored).Run();
        EXPECT_EQ(Errors(refusal, stored->GetInstanceID()), 1u);
        // The same pointer must come back, which shows that the object was left alone and not
        // deleted and loaded anew.
        EXPECT_EQ(Object::IDToPointer(stored->GetInstanceID()), stored);
    }
    Call("DestroyImmediate").Object(made).Run();
}

// Four objects of one script class differ in one property each: active, inactive, hidden and
// disabled. The number found in each mode then tells which of them the mode skips.
TEST_F(ObjectServicesLive, FindObjectsOfTypeSkipsAssetsHiddenObjectsAndInactiveGameObjects)
{
    // Loaded assets, scene and run-time objects of one type.
    ASSERT_NE(InstanceIDToObject(TextID(kStoredGameObject)), nullptr);
    ASSERT_NE(InstanceIDToObject(TextID(kStaticText)), nullptr);
    GameObject* active = MakeGameObject("FindActive", nullptr, {"OtherReceiver"});
    GameObject* inactive = MakeGameObject("FindInactive", nullptr, {"OtherReceiver"});
    inactive->SetActive(false);
    GameObject* hidden = MakeGameObject("FindHidden", nullptr, {"OtherReceiver"});
    ScriptOn(hidden)->SetHideFlags(4);
    GameObject* disabled = MakeGameObject("FindDisabled", nullptr, {"OtherReceiver"});
    ScriptOn(disabled)->SetEnabled(false);
    TextAsset* madeText = NewText("made");

    struct Case
    {
        const char* type;
        int mode;
        int expected;
    };
    // OtherReceiver: active and disabled found in the scene; the hidden one only by the "all" search.
    // TextAsset: only the made one is a scene object. GameObject: the stored one is an asset.
    const int scene = static_cast<int>([] {
        // The expected number is computed because the scene and earlier tests add game objects of
        // their own. A fixed number would depend on the order of the tests.
        dynamic_array<Object*> all(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<GameObject>(), all);
        // Objects hidden from searches (the renderers' internal identity transform) are not counted.
        return std::count_if(all.begin(), all.end(), [](Object* o) {
            return !o->IsPersistent() && static_cast<GameObject*>(o)->IsActive() && (o->GetHideFlags() & 4) == 0;
        });
    }());
    // Counts every loaded game object, including the stored asset and inactive ones, as mode 2 is
    // expected to do.
    const int gameObjects = static_cast<int>([] {
        dynamic_array<Object*> all(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<GameObject>(), all);
        return all.size();
    }());
    // Scripts are text assets too.
    const int textAssets = static_cast<int>([] {
        dynamic_array<Object*> all(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<TextAsset>(), all);
        return all.size();
    }());
    // For OtherReceiver, mode 1 finds the active and the disabled one, 2 in all. Mode 0 adds the
    // hidden one for 3, and mode 2 also the inactive one for 4.
    const Case cases[] = {
        {"OtherReceiver", 1, 2},  {"OtherReceiver", 0, 3}, {"OtherReceiver", 2, 4},
        {"NimboEngine.TextAsset", 1, 1}, {"NimboEngine.TextAsset", 0, textAssets},
        {"NimboEngine.GameObject", 1, scene}, {"NimboEngine.GameObject", 2, gameObjects},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("FindCount").String(c.type).Int(c.mode).RunInt(), c.expected) << c.type << " mode " << c.mode;

    // The probe answers -1 when the search gives no array, which differs from an empty result of
    // 0. A null type and a type outside the engine's object classes each log an error of their
    // own.
    EXPECT_EQ(Call("FindCount").String(nullptr).Int(1).RunInt(), -1);
    EXPECT_EQ(Errors("FindAllObjectsOfType: Invalid Type"), 1u);
    EXPECT_EQ(Call("FindCount").String("Probe").Int(1).RunInt(), -1);
    EXPECT_EQ(Errors("FindAllObjectsOfType: The type has to be derived from NimboEngine.Object. Type is Probe."), 1u);
    for (GameObject* gameObject : {active, inactive, hidden, disabled})
        DestroyObjectChecked(gameObject, false);
    Call("DestroyImmediate").Object(madeText).Run();
}

TEST_F(ObjectServicesLive, FindObjectsOfTypeReturnsAnArrayOfTheRequestedClassInIdOrder)
{
    // Two scripts of one class on the same game object give two results whose order can be
    // compared.
    GameObject* first = MakeGameObject("Typed", nullptr, {"OtherReceiver", "OtherReceiver"});
    ScriptingObjectPtr type = Call("TypeOf").String("OtherReceiver").Run();
    Call find("Find");
    find.Object(type).Int(1);
    ScriptingArrayPtr found = reinterpret_cast<ScriptingArrayPtr>(find.Run());
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(ScriptingArrayLength(found), 2u);
    // The array must have the requested class as its element type, so that script code can cast it
    // to OtherReceiver[] and not only to an array of the base class.
    EXPECT_EQ(ClassOf(reinterpret_cast<ScriptingObjectPtr>(found)), "OtherReceiver[]");
    EXPECT_LT(ScriptingObjectToInstanceID(ScriptingArrayGetRef(found, 0)),
              ScriptingObjectToInstanceID(ScriptingArrayGetRef(found, 1)));
    DestroyObjectChecked(first, false);
}

// The scripts are added in a chosen order, OtherReceiver, DerivedReceiver, Receiver, at indices 0,
// 1 and 2. Asking for "Receiver" must give index 1, since the derived script comes before the
// exact one.
TEST_F(ObjectServicesLive, GetComponentByNameFindsEngineTypesAndScriptsByClass)
{
    GameObject* gameObject = MakeGameObject("Named", nullptr, {"OtherReceiver", "DerivedReceiver", "Receiver"});
    ScriptingObjectPtr transform = Call("GetComponent").Object(gameObject).String("Transform").Run();
    EXPECT_EQ(transform, ScriptingWrapperFor(TransformOf(gameObject)));
    EXPECT_EQ(ClassOf(transform), "NimboEngine.Transform");
    // The first behaviour whose class derives from the named script's class.
    EXPECT_EQ(Call("GetComponent").Object(gameObject).String("Receiver").Run(),
              ScriptOn(gameObject, 1)->GetCachedScriptingObject());
    EXPECT_EQ(Call("GetComponent").Object(gameObject).String("OtherReceiver").Run(),
              ScriptOn(gameObject, 0)->GetCachedScriptingObject());
    // Starts from a component instead of the game object and must search all of the object's
    // scripts, not only the one it was called on.
    EXPECT_EQ(Call("GetComponentOf").Object(ScriptOn(gameObject, 2)).String("DerivedReceiver").Run(),
              ScriptOn(gameObject, 1)->GetCachedScriptingObject());
    EXPECT_EQ(Call("GetComponent").Object(gameObject).String("").Run(), nullptr);
    // "Settings" is a known script and "Camera" an engine type, but neither is on this object, so
    // the answer is null for both.
    EXPECT_EQ(Call("GetComponent").Object(gameObject).String("Settings").Run(), nullptr);
    EXPECT_EQ(Call("GetComponent").Object(gameObject).String("Camera").Run(), nullptr);
    DestroyObjectChecked(gameObject, false);
}

TEST_F(ObjectServicesLive, SendMessageReachesTheScriptsOfAnActiveGameObjectOnly)
{
    GameObject* gameObject = MakeGameObject("Sent", nullptr, {"Receiver", "OtherReceiver"});
    SetIntField(ScriptOn(gameObject, 0)->GetCachedScriptingObject(), "id", 5);
    SetIntField(ScriptOn(gameObject, 1)->GetCachedScriptingObject(), "id", 6);
    ScriptingObjectPtr value = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewUTF8("hi"));
    // Both scripts get the message in component order. The value reaches Ping as its argument,
    // while OtherReceiver's method handles the same message without showing one.
    EXPECT_TRUE(Call("Send").Object(gameObject).String("Ping").Object(value).RunBool());
    EXPECT_EQ(TakeTrace(), "5:Ping(hi);6:OtherPing;");
    EXPECT_TRUE(Call("SendFromComponent").Object(ScriptOn(gameObject, 1)).String("Ping").RunBool());
    EXPECT_EQ(TakeTrace(), "5:Ping(c);6:OtherPing;");
    // A message that no script handles gives false, so the result tells the caller whether there
    // was any receiver.
    EXPECT_FALSE(Call("Send").Object(gameObject).String("NoSuchMethod").Null().RunBool());

    gameObject->SetActive(false);
    EXPECT_FALSE(Call("Send").Object(gameObject).String("Ping").Null().RunBool());
    EXPECT_EQ(TakeTrace(), "");
    DestroyObjectChecked(gameObject, false);
}

// Sets the restriction by hand instead of loading a scene. The warning must not stop the delivery:
// the call still returns true and the receiver still traces its entry.
TEST_F(ObjectServicesLive, SendMessageWarnsDuringTheFirstAwakePassAndStillDelivers)
{
    GameObject* gameObject = MakeReceiver("Restricted", nullptr, 7);
    const uint32_t previous = SetRestrictedOperations(kRestrictSendMessage);
    const bool found = Call("Send").Object(gameObject).String("Ping").Null().RunBool();
    // Put back before the checks, so that later tests do not run under the restriction.
    SetRestrictedOperations(previous);
    EXPECT_TRUE(found);
    EXPECT_EQ(Warnings("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."), 1u);
    EXPECT_EQ(TakeTrace(), "7:Ping(null);");
    DestroyObjectChecked(gameObject, false);
}

// The first script destroys its game object while the message is being delivered. The second
// script is gone with it, so the trace ends after the first entry, but the call still counts as
// received.
TEST_F(ObjectServicesLive, AReceiverThatDestroysItsGameObjectEndsTheDelivery)
{
    GameObject* gameObject = MakeGameObject("Doomed", nullptr, {"Receiver", "OtherReceiver"});
    MonoBehaviour* receiver = ScriptOn(gameObject, 0);
    SetIntField(receiver->GetCachedScriptingObject(), "id", 8);
    Call("SetOwner").Object(receiver).Object(gameObject).Bool(true).Run();
    // Read before the message is sent, because gameObject points to a deleted object afterwards.
    const InstanceID id = gameObject->GetInstanceID();
    EXPECT_TRUE(Call("Send").Object(gameObject).String("Ping").Null().RunBool());
    EXPECT_EQ(TakeTrace(), "8:Ping(null);");
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

// The order is parent before child: 1, 2, 3. The inactive child with id 4 gets nothing, and a
// broadcast that starts at the child does not reach its parent.
TEST_F(ObjectServicesLive, BroadcastMessageReachesEveryDescendant)
{
    GameObject* top = MakeReceiver("BTop", nullptr, 1);
    GameObject* child = MakeReceiver("BChild", TransformOf(top), 2);
    MakeReceiver("BGrandchild", TransformOf(child), 3);
    GameObject* inactive = MakeReceiver("BInactive", TransformOf(top), 4);
    inactive->SetActive(false);
    EXPECT_TRUE(Call("Broadcast").Object(top).String("Ping").RunBool());
    EXPECT_EQ(TakeTrace(), "1:Ping(b);2:Ping(b);3:Ping(b);");
    EXPECT_TRUE(Call("Broadcast").Object(child).String("Ping").RunBool());
    EXPECT_EQ(TakeTrace(), "2:Ping(b);3:Ping(b);");
    DestroyObjectChecked(top, false);
}

// The walk goes from the object to its parent and on to the root. It has to find the next parent
// even when the receiver has just deleted the object the walk stands on.
TEST_F(ObjectServicesLive, SendMessageUpwardsSkipsInactiveParentsAndSurvivesAReceiverDestroyingItself)
{
    GameObject* top = MakeReceiver("UTop", nullptr, 1);
    GameObject* middle = MakeReceiver("UMiddle", TransformOf(top), 2);
    GameObject* bottom = MakeReceiver("UBottom", TransformOf(middle), 3);
    EXPECT_TRUE(Call("Upwards").Object(bottom).String("Ping").RunBool());
    EXPECT_EQ(TakeTrace(), "3:Ping(u);2:Ping(u);1:Ping(u);");

    // An inactive parent is skipped, and so are its children's parents only if inactive.
    GameObject* side = MakeReceiver("USide", TransformOf(top), 4);
    GameObject* leaf = MakeReceiver("ULeaf", TransformOf(side), 5);
    // Turning off the side object makes its child inactive as well, so 5 and 4 are both passed
    // over and only the top, 1, receives the message.
    side->SetActive(false);
    EXPECT_TRUE(Call("Upwards").Object(leaf).String("Ping").RunBool()) ;
    EXPECT_EQ(TakeTrace(), "1:Ping(u);");
    side->SetActive(true);

    // The bottom receiver destroys its own game object: the walk goes on from its parent.
    MonoBehaviour* receiver = ScriptOn(bottom);
    Call("SetOwner").Object(receiver).Object(bottom).Bool(true).Run();
    const InstanceID bottomID = bottom->GetInstanceID();
    EXPECT_TRUE(Call("Upwards").Object(bottom).String("Ping").RunBool());
    // The bottom receiver still traces its own entry before it disappears, so the trace is the
    // same as in the undisturbed walk above.
    EXPECT_EQ(TakeTrace(), "3:Ping(u);2:Ping(u);1:Ping(u);");
    EXPECT_EQ(Object::IDToPointer(bottomID), nullptr);

    // A middle receiver destroying itself: its parent is still reached.
    Call("SetOwner").Object(ScriptOn(middle)).Object(middle).Bool(true).Run();
    // The new child starts the walk below the middle object. When middle deletes itself, this
    // child goes with it, yet the walk must still reach the top: 6, 2, 1.
    GameObject* lower = MakeReceiver("ULower", TransformOf(middle), 6);
    EXPECT_TRUE(Call("Upwards").Object(lower).String("Ping").RunBool());
    EXPECT_EQ(TakeTrace(), "6:Ping(u);2:Ping(u);1:Ping(u);");
    DestroyObjectChecked(top, false);
}

// What one walk over the live managed objects reports, by instance id.
std::vector<InstanceID> LiveEngineObjects()
{
    std::vector<InstanceID> ids;
    // The objects arrive in batches, so the callback appends count ids at a time to the vector
    // passed as user data. The walk gets its memory through the malloc and free functions given
    // here.
    LiveManagedObjectsWalk* walk = WalkLiveManagedObjects(
        GetEngineObjectScriptingClass(),
        [](ScriptingObjectPtr* objects, int32_t count, void* user) {
            for (int32_t i = 0; i < count; ++i)
                static_cast<std::vector<InstanceID>*>(user)->push_back(ScriptingObjectToInstanceID(objects[i]));
        },
        &ids, [](size_t size) { return std::malloc(size); }, [](void* memory) { std::free(memory); });
    EXPECT_NE(walk, nullptr);
    // The walk is finished first and released last, because finishing still needs the walk object.
    FinishLiveManagedObjectsWalk(walk);
    ReleaseLiveManagedObjectsWalk(walk);
    return ids;
}

bool Contains(const std::vector<InstanceID>& ids, InstanceID id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Five wrappers are held by statics in different shapes, the sixth by none. All five must be
// reported, and once each even though the walk follows fields, lists, arrays and nested objects.
TEST_F(ObjectServicesLive, TheLivenessWalkReportsWrappersHeldByStaticFieldsOnce)
{
    std::vector<TextAsset*> texts;
    for (const char* name : {"direct", "list", "array", "nested", "struct", "loose"})
        texts.push_back(NewText(name));
    Call("HoldInStatics")
        .Object(texts[0])
        .Object(texts[1])
        .Object(texts[2])
        .Object(texts[3])
        .Object(texts[4])
        .Run();
    // Makes a managed wrapper that no static field holds. Its absence from the result shows that
    // the walk follows references and does not simply list every wrapper there is.
    ScriptingWrapperFor(texts[5]);
    const std::vector<InstanceID> ids = LiveEngineObjects();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(Contains(ids, texts[i]->GetInstanceID())) << i;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), texts[i]->GetInstanceID()), 1) << i;
    }
    EXPECT_FALSE(Contains(ids, texts[5]->GetInstanceID()));
    Call("ClearStatics").Run();
    // The wrapper may still be in memory at this point, but without a static field leading to it
    // the walk must no longer report it.
    EXPECT_FALSE(Contains(LiveEngineObjects(), texts[0]->GetInstanceID()));
    for (TextAsset* text : texts)
        DestroyObjectChecked(text, false);
}

// Starts from one script instance instead of the static fields. References in a direct field, in a
// list and in an inner object must all be reported by their instance ids.
TEST_F(ObjectServicesLive, MarkingAScriptReportsTheEngineObjectsOfItsFields)
{
    MonoBehaviour* keeper = FindBehaviour("Keeper");
    ASSERT_NE(keeper, nullptr);
    TextAsset* direct = NewText("direct");
    TextAsset* inList = NewText("list");
    TextAsset* inner = NewText("inner");
    TextAsset* loose = NewText("loose");
    // Has a wrapper too but is not handed to the keeper, so it must stay out of the report.
    ScriptingWrapperFor(loose);
    Call("Fill").Object(keeper).Object(direct).Object(inList).Object(inner).Run();
    std::vector<InstanceID> ids;
    MarkManagedReferences(
        keeper->GetCachedScriptingObject(),
        [](int32_t id, void* user) { static_cast<std::vector<InstanceID>*>(user)->push_back(id); }, &ids);
    for (TextAsset* text : {direct, inList, inner})
        EXPECT_TRUE(Contains(ids, text->GetInstanceID())) << text->GetName();
    EXPECT_FALSE(Contains(ids, loose->GetInstanceID()));
    // The keeper belongs to the scene and outlives this test, so its fields are emptied before the
    // texts they point to are destroyed.
    Call("ClearKeeper").Object(keeper).Run();
    for (TextAsset* text : {direct, inList, inner, loose})
        DestroyObjectChecked(text, false);
}

// Runs the cleanup twice. In the first round a static field and a script field each keep one text
// alive; in the second round both references are dropped and the same texts must go.
TEST_F(ObjectServicesLive, UnloadUnusedAssetsKeepsTextAssetsThatScriptsReference)
{
    MonoBehaviour* keeper = FindBehaviour("Keeper");
    ASSERT_NE(keeper, nullptr);
    const InstanceID unreferenced = TextID(kUnreferencedText);
    const InstanceID inStatic = TextID(kStaticText);
    const InstanceID inField = TextID(kFieldText);
    // Loads all three assets first. Otherwise a null pointer after the cleanup would prove
    // nothing, as the asset might never have been in memory.
    for (InstanceID id : {unreferenced, inStatic, inField})
        ASSERT_NE(InstanceIDToObject(id), nullptr);
    Call("Keep").Object(Object::IDToPointer(inStatic)).Run();
    Call("Fill").Object(keeper).Object(Object::IDToPointer(inField)).Null().Null().Run();

    // Only keeps what the cleanup prints out of the test output; the captured text is not looked
    // at.
    testing::internal::CaptureStdout();
    UnloadUnusedAssets();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Object::IDToPointer(unreferenced), nullptr);
    EXPECT_NE(Object::IDToPointer(inStatic), nullptr);
    EXPECT_NE(Object::IDToPointer(inField), nullptr);

    // Dropping both references is the only change between the two rounds, so the different result
    // shows that the references were what kept the texts loaded.
    Call("Keep").Null().Run();
    Call("ClearKeeper").Object(keeper).Run();
    testing::internal::CaptureStdout();
    UnloadUnusedAssets();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Object::IDToPointer(inStatic), nullptr);
    EXPECT_EQ(Object::IDToPointer(inField), nullptr);
}
} // namespace
} // namespace object_services_live
