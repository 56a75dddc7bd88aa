// GameObject, Component, Behaviour and Object calls as scripts make them: a child process writes a
// data folder with our builder ("level0" holds the root "Root" tagged "Enemy", its child "Child"
// with a Watcher script and the inactive grandchild "Grandchild"; "stored.assets" a game object
// nobody loads), this process starts the engine, loads the first scene through the persistent
// manager and runs real frames of the player loop; a probe class calls the engine's managed API.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveProbeCall.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace game_object_live
{
namespace
{
// Drives the managed scripting API through a probe class and checks the answers against the native
// objects. A child process runs WriteFolder to fill the data folder, then the fixture starts the
// engine once, loads the first scene and runs one frame before the first test. Tests build objects
// natively or through Call, read results as text, numbers or wrappers, and fetch exceptions with
// Raised and log messages with Logged. Engine, scene and clock are shared by the whole suite, so
// an object left behind by one test is visible to the next.
constexpr const char* kAssembly = "Assembly - GameObjects.dll";
constexpr const char* kStoredFile = "stored.assets";
constexpr int64_t kStoredGameObject = 1;
// Number that the root reports for "Enemy", the first entry of description.tags, and that a
// script's SetTag("Enemy") must store as well.
constexpr int32_t kEnemyTag = 20000;

// Handed to the environment below, and not assigned anywhere else in this file. Both strings must
// be declared before s_Environment, because statics of one unit are constructed in order of
// declaration.
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
// Fake clock in seconds. The time manager reads it through the lambda set in SetUpTestSuite and
// Frame advances it, so frame times do not depend on the speed of the machine.
double s_Now = 0.0;

// Passed to the engine as a plain function pointer, which can't carry state; that is why the
// folder sits in a static. The value must be set in both processes, since what the child assigns
// in WriteFolder does not reach the process that runs the tests.
core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Returns 0 on success, or 1 after printing the error to stderr. It writes two things: the
// player's data folder from a description, and one extra serialized file that the description does
// not mention, so that loading the scene does not bring its object in.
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
    description.scripting.gameAssemblies = {GAMEOBJECT_SCRIPTS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Watcher", "", kAssembly}, {"Plain", "", kAssembly}};
    // "Unused" is declared but given to no object: the lookup tests need a tag that is defined and
    // yet finds nothing.
    description.tags = {"Enemy", "Unused"};
    description.rootTags = {"Enemy"};
    // "Child" names no parent and ends up below the root, which the lookup of "Root/Child" relies
    // on. "Grandchild" is inactive so that the lookup by name can be seen to skip it.
    description.gameObjects = {R"({"name": "Child"})", R"({"name": "Grandchild", "parent": "Child", "active": false})"};
    description.describedComponents = {{0, R"({"class": "Watcher"})", 0}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    SerializedFileBuilder stored;
    // The game object and its Transform go into the file together, under the neighbouring ids 1
    // and 2, so that the pair can be loaded whole. The existence test later asks for id 1.
    GameObject* gameObject = CreateGameObject("Stored", true, 0, "Transform", nullptr);
    stored.AddObject(kStoredGameObject, *gameObject);
    stored.AddObject(kStoredGameObject + 1, *gameObject->QueryComponentByType(*TypeOf<Transform>()));
    if (!stored.WriteToFile((s_Data + "/" + kStoredFile).c_str(), &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered during static initialization, before any test runs. The environment gets the function
// to run in the child and the two strings that the fixture later reads its paths from.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-gameobject-calls-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// A null result becomes "<null>", so it can be told from an empty string. The argument must really
// be a managed string, as the cast does not check. The converted temporary lives until the
// returned std::string has copied its characters.
std::string Text(ScriptingObjectPtr string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str() : "<null>";
}

// SetUpTestSuite keeps the trace of the scene load; SetUp calls this just to drop what earlier
// tests left.
std::string TakeTrace()
{
    ScriptingInvocation take(kAssembly, "", "Trace", "Take");
    return Text(take.Invoke());
}

void Frame()
{
    // The clock moves before the loop runs, so the frame sees 21 ms more than the one before it.
    s_Now += 0.021;
    PlayerLoop();
}

// A static method of the test's Probe class with the given arguments.
struct Call : LiveProbeCall
{
    // Arguments are chained in the order of the probe method's parameters, and one of the Run
    // functions then makes the call and picks the form of the result.
    explicit Call(const char* method) : LiveProbeCall(kAssembly, "Probe", method) {}
};

// What the last probe call raised ("Class: message"), then forgotten.
std::string Raised()
{
    return Call("TakeRaised").RunText();
}

// T defaults to ::Object, which is enough to destroy the object or to compare its pointer; callers
// name a type when they need its members.
template <typename T = ::Object>
T* Native(ScriptingObjectPtr wrapper)
{
    return ScriptingObjectToNative<T>(wrapper);
}

// The query is made by Transform's own type, so the cast down is valid. Callers use the result
// unchecked: the game objects here are created with a Transform.
Transform* TransformOf(GameObject* gameObject)
{
    return static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()));
}

// Makes an active game object with a Transform and no other component; the component count test
// relies on that count of 1. With a parent, the world position is kept while the Transform is
// attached.
GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr)
{
    GameObject* gameObject = CreateGameObject(name, true, 0, "Transform", nullptr);
    if (parent != nullptr)
        TransformOf(gameObject)->SetParent(TransformOf(parent), Transform::kWorldPositionStays);
    return gameObject;
}

// Adds a script of the game assembly by class name. The check is an EXPECT because ASSERT macros
// can't be used in a function that returns a value, so after a failure the caller goes on with a
// null pointer.
MonoBehaviour* AddScript(GameObject* gameObject, const char* script)
{
    core::string error;
    Component* added = AddComponentByName(*gameObject, script, &error);
    EXPECT_NE(added, nullptr) << error.c_str();
    return static_cast<MonoBehaviour*>(added);
}

// Meant for comparing before and after a call: the total also includes objects of the scene and of
// other tests.
size_t CountObjects(const TypeRecord* type)
{
    dynamic_array<::Object*> found(kMemTempAlloc);
    ::Object::FindObjectsOfType(*type, found);
    return found.size();
}

// Keeps one running engine for the whole suite. Startup can't be asserted in the static function,
// so its outcome is stored in s_Started and each test checks it in SetUp.
class GameObjectLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The handler factory, screen hook and clock are put in place before the engine starts, so
        // that startup already finds the headless screen and the fake time.
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddEngineClassLists();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        // Output is captured over the whole start so that a failure can be shown with its console
        // text. Every path below must reach GetCapturedStdout, which is why failures clear a flag
        // instead of returning early.
        testing::internal::CaptureStdout();
        // The && chain fixes the order, runtime first, then the engine without graphics, then
        // graphics, and stops at the first step that fails.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        // Created after engine startup, so startup messages are not recorded, but before the scene
        // loads, so messages from its scripts are.
        s_Records = new LogRecordObserver;
        // A null result from StartFirstScene counts as success.
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        // One frame runs before the trace is read, so that what the scene's script does in its
        // first frame can be part of it.
        if (s_Started)
            Frame();
        s_LoadConsole = testing::internal::GetCapturedStdout();
        // Saved here because SetUp discards the trace before the first test body runs.
        s_LoadTrace = s_Started ? TakeTrace() : std::string();
    }
    static void TearDownTestSuite()
    {
        delete s_Records;
        s_Records = nullptr;
    }
    // A failed ASSERT here makes gtest skip the test body, so tests may assume a running engine.
    // The trace and the last exception are then dropped and the current log length is noted, so a
    // test sees its own effects.
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        TakeTrace();
        Raised();
        m_From = s_Records->Get().size();
    }
    // Messages logged since the test began with that text, mode and (unless -1) context.
    size_t Logged(const std::string& text, int32_t mode, int32_t context = -1) const
    {
        // The comparison gives a bool, so a match adds 1. A context of 0 is a real filter, for
        // messages logged without an object; -1 alone switches the filter off.
        size_t count = 0;
        for (size_t i = m_From; i < s_Records->Get().size(); ++i)
        {
            const auto& record = s_Records->Get()[i];
            count += record.message == text && record.mode == mode && (context == -1 || record.instanceID == context);
        }
        return count;
    }
    size_t LoggedSince() const { return s_Records->Get().size() - m_From; }

    static GameObject* SceneObject(const char* path)
    {
        // Goes through the script's Find, not a native search, so the lookup is itself under test.
        // Nothing found gives null.
        return Native<GameObject>(Call("Find").String(path).Run());
    }

    static bool s_Started;
    static std::string s_LoadConsole;
    static std::string s_LoadTrace;
    static LogRecordObserver* s_Records;
    size_t m_From = 0;
};
bool GameObjectLive::s_Started = false;
std::string GameObjectLive::s_LoadConsole;
std::string GameObjectLive::s_LoadTrace;
LogRecordObserver* GameObjectLive::s_Records = nullptr;

TEST_F(GameObjectLive, TheSceneScriptFindsTheTaggedRootAndComparesItsTag)
{
    // Written by the Watcher on "Child" during the load and first frame: it found the root by tag,
    // compared its parent's tag and read its own.
    EXPECT_EQ(s_LoadTrace, "tagged Root;parent compares True;own tag Untagged;");
    GameObject* root = SceneObject("/Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTag(), kEnemyTag);
    EXPECT_EQ(SceneObject("Root/Child"), SceneObject("Child"));
    EXPECT_NE(SceneObject("Child"), nullptr);
    // Inactive, and so not found by name or path.
    EXPECT_EQ(SceneObject("Grandchild"), nullptr);
    EXPECT_EQ(SceneObject(""), nullptr);
    // A leading slash starts the path at a root object. "Child" has a parent, so "/Child" finds
    // nothing although "Child" does.
    EXPECT_EQ(SceneObject("/Child"), nullptr);
    // Checked apart from the comparison below, which would also hold if both sides were 0, the
    // handle of an object in no scene.
    EXPECT_NE(Call("SceneHandle").Object(root).RunInt(), 0);
    EXPECT_EQ(Call("SceneHandle").Object(root).RunInt(), GetSceneManager()->GetActiveScene()->GetHandle());
}

TEST_F(GameObjectLive, PrimitivesAndNewGameObjectsAreNamedAndHaveATransform)
{
    // Kinds 6 and -1 lie just outside the accepted range. They must return null and also leave no
    // half-made game object, which the unchanged count shows.
    const size_t before = CountObjects(TypeOf<GameObject>());
    EXPECT_EQ(Call("Primitive").Int(6).Run(), nullptr);
    EXPECT_EQ(Call("Primitive").Int(-1).Run(), nullptr);
    EXPECT_EQ(CountObjects(TypeOf<GameObject>()), before);
    GameObject* cube = Native<GameObject>(Call("Primitive").Int(3).Run());
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_TRUE(cube->IsActive());
    DestroyObjectChecked(cube, false);

    // A null name falls back to "New Game Object", where the probe's text starts with the name.
    ScriptingObjectPtr unnamed = Call("NewNamed").Null().Run();
    EXPECT_EQ(Call("Described").Object(unnamed).RunText(), "New Game Object|True|True|True");
    ScriptingObjectPtr named = Call("NewNamed").String("Named").Run();
    EXPECT_EQ(Call("Described").Object(named).RunText(), "Named|True|True|True");
    DestroyObjectChecked(Native(unnamed), false);
    DestroyObjectChecked(Native(named), false);
}

TEST_F(GameObjectLive, TagLookupsRaiseAndSetTagLogsBeforeTestingSelf)
{
    GameObject* gameObject = MakeGameObject("Tagged");
    const InstanceID id = gameObject->GetInstanceID();
    struct Case
    {
        const char* tag;
        bool result;
        const char* raised;
    };
    // A null or undefined tag raises, while a defined tag that differs just answers false. The
    // object is still "Untagged", so that row is the one match.
    const Case compares[] = {
        {nullptr, false, "System.NullReferenceException: Tag: tag name is null."},
        {"Foo", false, "NimboEngine.NimboException: Tag: Foo is not defined."},
        {"Untagged", true, ""},
        {"Enemy", false, ""},
    };
    for (const Case& c : compares)
    {
        EXPECT_EQ(Call("CompareTag").Object(gameObject).String(c.tag).RunBool(), c.result) << c.tag;
        EXPECT_EQ(Raised(), c.raised) << c.tag;
        // The same rows go through a component, which must answer as its game object does. The
        // script is destroyed at the end of each round so that they do not pile up.
        MonoBehaviour* plain = AddScript(gameObject, "Plain");
        EXPECT_EQ(Call("ComponentCompareTag").Object(plain).String(c.tag).RunBool(), c.result) << c.tag;
        EXPECT_EQ(Raised(), c.raised) << c.tag;
        DestroyObjectChecked(plain, false);
    }

    // Unlike CompareTag, setting a bad tag raises nothing: it logs an error with the object as
    // context and leaves the tag as it was, still 0 after both attempts.
    Call("SetTag").Object(gameObject).Null().Run();
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Logged("Tag: tag name is null.", kLogModeError, id), 1u);
    Call("SetTag").Object(gameObject).String("Foo").Run();
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Logged("Tag: Foo is not defined.", kLogModeError, id), 1u);
    EXPECT_EQ(gameObject->GetTag(), 0);
    Call("SetTag").Object(gameObject).String("Enemy").Run();
    EXPECT_EQ(gameObject->GetTag(), kEnemyTag);
    EXPECT_EQ(Call("GetTag").Object(gameObject).RunText(), "Enemy");
    // The text holds the array's type, then the names in the order found. The root comes before
    // the newly tagged object, so FirstWithTag must return the root.
    EXPECT_EQ(Call("AllWithTag").String("Enemy").RunText(), "NimboEngine.GameObject[] Root Tagged");
    EXPECT_EQ(Native(Call("FirstWithTag").String("Enemy").Run()), SceneObject("/Root"));

    // A number without a name.
    gameObject->SetTag(12345);
    EXPECT_EQ(Call("GetTag").Object(gameObject).RunText(), "<null>");
    EXPECT_EQ(Raised(), "NimboEngine.NimboException: GameObject has undefined tag!");

    // A destroyed self: the tag is still checked (and logged) first, with no context.
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(gameObject);
    DestroyObjectChecked(gameObject, false);
    Call("SetTag").Object(wrapper).Null().Run();
    EXPECT_EQ(Raised(), "");
    // The same text was logged earlier in this test with the object's id. Filtering on context 0
    // counts just the new message, so 1 is expected and not 2.
    EXPECT_EQ(Logged("Tag: tag name is null.", kLogModeError, 0), 1u);
    // With a valid tag the check passes and the call gets as far as the destroyed self, which now
    // raises.
    Call("SetTag").Object(wrapper).String("Enemy").Run();
    EXPECT_EQ(Raised(), "System.NullReferenceException: ");

    // A defined tag without holders gives an empty array, not null; null comes together with an
    // exception.
    EXPECT_EQ(Call("AllWithTag").String("Unused").RunText(), "NimboEngine.GameObject[]");
    EXPECT_EQ(Call("AllWithTag").String(nullptr).RunText(), "null");
    EXPECT_EQ(Raised(), "System.NullReferenceException: Tag: tag name is null.");
    EXPECT_EQ(Call("FirstWithTag").String("Nope").Run(), nullptr);
    EXPECT_EQ(Raised(), "NimboEngine.NimboException: Tag: Nope is not defined.");
}

TEST_F(GameObjectLive, ActivationLayersStaticAndBehaviourStateFollowTheHierarchy)
{
    GameObject* parent = MakeGameObject("Parent");
    GameObject* child = MakeGameObject("Kid", parent);
    MonoBehaviour* watcher = AddScript(child, "Plain");
    // The first word is the behaviour's own flag, the second whether it is enabled and active in
    // the hierarchy. Switching the parent off turns "True True" into "True False": the own flag
    // stays.
    EXPECT_EQ(Call("BehaviourState").Object(watcher).RunText(), "True True");
    Call("SetActive").Object(parent).Bool(false).Run();
    EXPECT_EQ(Call("Activity").Object(parent).RunText(), "False False");
    EXPECT_EQ(Call("Activity").Object(child).RunText(), "True False");
    EXPECT_EQ(Call("BehaviourState").Object(watcher).RunText(), "True False");
    // Disabled while the parent is inactive. Reactivating the parent must not enable it again,
    // hence "False False" until the script itself is enabled.
    Call("Enable").Object(watcher).Bool(false).Run();
    Call("SetActive").Object(parent).Bool(true).Run();
    EXPECT_EQ(Call("BehaviourState").Object(watcher).RunText(), "False False");
    Call("Enable").Object(watcher).Bool(true).Run();
    EXPECT_EQ(Call("BehaviourState").Object(watcher).RunText(), "True True");
    EXPECT_EQ(Call("Activity").Object(child).RunText(), "True True");

    EXPECT_EQ(Call("SetLayer").Object(child).Int(5).RunInt(), 5);
    // Layer 32 is one past the end of the range: the error is logged and the layer stays at 5.
    EXPECT_EQ(Call("SetLayer").Object(child).Int(32).RunInt(), 5);
    EXPECT_EQ(Logged("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                     kLogModeError, child->GetInstanceID()),
              1u);
    EXPECT_FALSE(Call("SetStatic").Object(child).RunBool());
    DestroyObjectChecked(parent, false);
}

TEST_F(GameObjectLive, AddingComponentsAndAComponentWithoutAGameObject)
{
    GameObject* gameObject = MakeGameObject("Adder");
    EXPECT_EQ(Call("AddByName").Object(gameObject).String("Nope").Run(), nullptr);
    EXPECT_EQ(Logged("Can't add component because class 'Nope' doesn't exist!", kLogModeLog, gameObject->GetInstanceID()), 1u);
    EXPECT_EQ(Call("AddType").Object(gameObject).String("NimboEngine.MonoBehaviour").Run(), nullptr);
    EXPECT_EQ(Logged("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and "
                     "add it instead.",
                     kLogModeError),
              1u);
    // Both refused adds left nothing behind: the Transform is still the single component.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);

    // The fast path fills the caller's slot for engine classes and scripts alike.
    EXPECT_EQ(Native(Call("FastTransform").Object(gameObject).Run()), TransformOf(gameObject));
    MonoBehaviour* script = AddScript(gameObject, "Watcher");
    // Asked through the Transform, a sibling component, so the lookup must go by way of the game
    // object they share.
    EXPECT_EQ(Native(Call("FastWatcher").Object(TransformOf(gameObject)).Run()), script);
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(gameObject);
    DestroyObjectChecked(gameObject, false);
    EXPECT_EQ(Call("FastTransform").Object(wrapper).Run(), nullptr);
    EXPECT_EQ(Raised(), "System.NullReferenceException: ");

    // A Transform on no game object: transform raises, gameObject and CompareTag answer nothing.
    Transform* alone = static_cast<Transform*>(
        ::Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(Call("TransformOf").Object(alone).Run(), nullptr);
    EXPECT_EQ(Raised(), "NimboEngine.NimboException: The component is not attached to any game object!");
    EXPECT_EQ(Call("GameObjectOf").Object(alone).Run(), nullptr);
    EXPECT_FALSE(Call("ComponentCompareTag").Object(alone).String("Untagged").RunBool());
    EXPECT_EQ(Call("FastWatcher").Object(alone).Run(), nullptr);
    // The exception of the transform call was already taken above, so an empty text here covers
    // the three calls after it.
    EXPECT_EQ(Raised(), "");
    DestroyObjectChecked(alone, false);
}

TEST_F(GameObjectLive, DestroyDisablesAtOnceAndTheObjectIsFoundUntilTheDelayedPass)
{
    // A negative delay must act exactly like none: both are gone after one frame.
    for (float delay : {0.0f, -5.0f})
    {
        GameObject* top = MakeGameObject("DTop");
        GameObject* child = MakeGameObject("DChild", top);
        GameObject* grandchild = MakeGameObject("DGrandchild", child);
        MonoBehaviour* scripts[] = {AddScript(top, "Plain"), AddScript(child, "Plain"), AddScript(grandchild, "Plain")};
        const InstanceID id = top->GetInstanceID();
        // Counted after the three objects exist and before Destroy, so that an equal count
        // afterwards proves they can still be found.
        const int found = Call("Found").String("NimboEngine.GameObject").RunInt();
        Call("Destroy").Object(top).Float(delay).Run();
        // Destroy at once disables the scripts on the object and on its direct child, but not the
        // one on the grandchild.
        EXPECT_FALSE(scripts[0]->GetEnabled()) << delay;
        EXPECT_FALSE(scripts[1]->GetEnabled()) << delay;
        EXPECT_TRUE(scripts[2]->GetEnabled()) << delay;
        EXPECT_EQ(Call("Found").String("NimboEngine.GameObject").RunInt(), found) << delay;
        Frame();
        // Looked up by the id saved earlier, since the pointer in top is dangling once the frame
        // has destroyed the object.
        EXPECT_EQ(::Object::IDToPointer(id), nullptr) << delay;
    }
    Call("Destroy").Null().Float(0.0f).Run();
    Call("DestroyImmediate").Null().Run();
    EXPECT_EQ(Raised(), "");

    GameObject* source = MakeGameObject("Source");
    EXPECT_EQ(Call("CloneUnder").Null().Null().Run(), nullptr);
    EXPECT_EQ(Raised(), "System.NullReferenceException: ");
    // A valid source with a null parent raises just as a null source does.
    EXPECT_EQ(Call("CloneUnder").Object(source).Null().Run(), nullptr);
    EXPECT_EQ(Raised(), "System.NullReferenceException: ");
    GameObject* clone = Native<GameObject>(Call("Clone").Object(source).Run());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Source(Clone)");
    DestroyObjectChecked(clone, false);
    DestroyObjectChecked(source, false);
}

TEST_F(GameObjectLive, TextHideFlagsNamesAndExistence)
{
    GameObject* gameObject = MakeGameObject("Name");
    MonoBehaviour* script = AddScript(gameObject, "Watcher");
    EXPECT_EQ(Call("Text").Object(gameObject).RunText(), "Name (NimboEngine.GameObject)");
    EXPECT_EQ(Call("Text").Object(TransformOf(gameObject)).RunText(), "Name (NimboEngine.Transform)");
    EXPECT_EQ(Call("Text").Object(script).RunText(), "Name (Watcher)");
    EXPECT_EQ(Call("HideFlagsAfter").Object(gameObject).Int(61).RunInt(), 61);
    // Seven bits are kept: 200 is 128 + 64 + 8, and masking with 127 leaves 72. The 61 above fits
    // and comes back unchanged.
    EXPECT_EQ(Call("HideFlagsAfter").Object(gameObject).Int(200).RunInt(), 200 & 127);
    Call("HideFlagsAfter").Object(gameObject).Int(0).Run();
    // Renaming through a component renames its game object. The two-byte UTF-8 character checks
    // the conversion from managed text back to native.
    Call("Rename").Object(script).String("Renamed \xC3\xA9").Run();
    EXPECT_STREQ(gameObject->GetName(), "Renamed \xC3\xA9");

    const InstanceID id = gameObject->GetInstanceID();
    EXPECT_FALSE(Call("Exists").Int(0).RunBool());
    EXPECT_TRUE(Call("Exists").Int(id).RunBool());
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(gameObject);
    DestroyObjectChecked(gameObject, false);
    EXPECT_FALSE(Call("Exists").Int(id).RunBool());
    EXPECT_EQ(Call("Text").Object(wrapper).RunText(), "null");
    EXPECT_TRUE(Call("IsNull").Object(wrapper).RunBool());
    Call("Rename").Object(wrapper).String("x").Run();
    EXPECT_EQ(Raised(), "System.NullReferenceException: ");
    // Unlike Rename, this call accepts a destroyed object and null without raising.
    Call("KeepAcrossLoads").Object(wrapper).Run();
    Call("KeepAcrossLoads").Null().Run();
    EXPECT_EQ(Raised(), "");

    // An object of an open file, not loaded yet.
    const InstanceID stored =
        GetPersistentManager()->GetInstanceIDFromPathAndFileID((s_Data + "/" + kStoredFile).c_str(), kStoredGameObject);
    // Must hold for the next check to mean anything: Exists has to answer true from the open file,
    // not from an object already in memory.
    ASSERT_EQ(::Object::IDToPointer(stored), nullptr);
    EXPECT_TRUE(Call("Exists").Int(stored).RunBool());
    EXPECT_FALSE(Call("Exists").Int(stored + 1000001).RunBool());
    // Loaded, it is an asset: in no scene.
    GameObject* asset = dynamic_cast<GameObject*>(InstanceIDToObject(stored));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(Call("SceneHandle").Object(asset).RunInt(), 0);

    // A type outside the engine's Object family is reported in the log under its short name,
    // String.
    EXPECT_TRUE(Call("FindStrings").RunBool());
    EXPECT_EQ(Logged("FindAllObjectsOfType: The type has to be derived from NimboEngine.Object. Type is String.",
                     kLogModeError),
              1u);
}

TEST_F(GameObjectLive, TheMainThreadGuardRaisesOnOtherThreadsAndTheIdIsReadAtTheReportedOffset)
{
    EXPECT_EQ(Call("MainThreadGuard").RunText(),
              "main [] other [NimboEngine.NimboException: EnsureRunningOnMainThread can only be called from the main "
              "thread]");
    // The managed side reads the id straight from the native object, so it must match while the
    // object lives and become 0 through the same wrapper once it is destroyed.
    for (int i = 0; i < 100; ++i)
    {
        ScriptingObjectPtr made = Call("NewNamed").String("Id").Run();
        GameObject* gameObject = Native<GameObject>(made);
        ASSERT_NE(gameObject, nullptr);
        EXPECT_EQ(Call("InstanceID").Object(made).RunInt(), gameObject->GetInstanceID());
        DestroyObjectChecked(gameObject, false);
        EXPECT_EQ(Call("InstanceID").Object(made).RunInt(), 0);
    }
}

TEST_F(GameObjectLive, DontDestroyOnLoadTakesRootsAndTheirComponentsAndRefusesChildren)
{
    const char* refusal = "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.";
    GameObject* root = MakeGameObject("Kept");
    GameObject* child = MakeGameObject("KeptChild", root);
    Call("KeepAcrossLoads").Object(root).Run();
    Call("KeepAcrossLoads").Object(TransformOf(root)).Run();
    // Checked before the child is tried, so that the count of 1 below can come from the child
    // alone.
    EXPECT_EQ(Logged(refusal, kLogModeWarning), 0u);
    Call("KeepAcrossLoads").Object(child).Run();
    EXPECT_EQ(Logged(refusal, kLogModeWarning), 1u);
    EXPECT_EQ(Raised(), "");
    DestroyObjectChecked(root, false);
}

TEST_F(GameObjectLive, NewOfAScriptableObjectWarnsAndWorks)
{
    ScriptingObjectPtr data = Call("NewData").Run();
    // Creating the object with new still gives it a native half; the message is a warning, not a
    // refusal, and the field value 3 shows that the managed half works.
    ASSERT_NE(Native(data), nullptr);
    EXPECT_EQ(Logged("Ns.Data must be instantiated using the ScriptableObject.CreateInstance method instead of new Data.",
                     kLogModeWarning),
              1u);
    EXPECT_EQ(Call("DataValue").Object(data).RunInt(), 3);
    EXPECT_EQ(Call("CreateByName").String("Missing").Run(), nullptr);
    EXPECT_EQ(Logged("Instance of Missing couldn't be created because there is no script with that name.", kLogModeError),
              1u);
    DestroyObjectChecked(Native(data), false);
}
} // namespace
} // namespace game_object_live
