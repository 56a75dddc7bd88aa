// State machine behaviours as the player reaches them: a child process writes a data folder with
// our builder whose "level0" holds two standalone behaviour assets (a counting one and one shared
// between animators), this process starts the engine from nothing and loads the scene; two
// controller playables of one controller list the behaviours and send them their messages
// through the real runtime.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/LiveTests/BoneClipTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Every script entry in WriteBehaviourFolder names this assembly as its home.
constexpr const char* kBehaviourAssembly = "Assembly - Animated.dll";
// These strings are defined above s_BehaviourEnvironment on purpose: globals of one source file
// are constructed in order of definition, and the environment's initialiser takes both of them as
// arguments.
std::string s_BehaviourRoot;
std::string s_BehaviourData;
// A file-level variable because BehaviourScriptingFolder is registered as a plain function pointer
// and can capture nothing. Both users, the folder writer and SetUpTestSuite, assign it before they
// register the function.
core::string s_BehaviourScriptingFolder;

core::string BehaviourScriptingFolder()
{
    return s_BehaviourScriptingFolder;
}

// Runs in the child process and reports through its return value: 0 when the folder was written, 1
// after printing the builder's error to stderr.
int WriteBehaviourFolder()
{
    // No engine start-up has run here, so the classes, a file system and the scripting folder are
    // put in place by hand before the builder is called.
    EnsurePlayerClassesInitialized();
    FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler());
    SetFileSystem(fileSystem);
    s_BehaviourScriptingFolder = s_BehaviourData.c_str();
    SetScriptingDataFolderFunction(&BehaviourScriptingFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {ANIMATED_ASSEMBLY_PATH};
    // The order matters: the loop below takes entries 0 to 3 as the standalone behaviours, so a
    // new state script has to go before EventListener and the loop's bound has to grow with it.
    description.scripting.scripts = {{"CountingState", "", kBehaviourAssembly},
                                     {"SharedState", "", kBehaviourAssembly},
                                     {"MistypedState", "", kBehaviourAssembly},
                                     {"PlainState", "", kBehaviourAssembly},
                                     {"EventListener", "", kBehaviourAssembly}};
    // The four state scripts stand alone.
    for (int32_t script = 0; script < 4; ++script)
        description.describedComponents.push_back(
            {-1,
             Format(R"({"class": "%s"})", description.scripting.scripts[size_t(script)].className.c_str())});
    // The listener sits on the root, where the tests add an Animator.
    description.describedComponents.push_back({0, R"({"class": "EventListener"})"});
    core::string error;
    if (!WriteDataFolder(s_BehaviourData.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered by a global's initialiser, so that the environment is known before the tests run. The
// callback fills the folder whose paths the two strings carry.
const ::testing::Environment* const s_BehaviourEnvironment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-machine-behaviours-XXXXXX"),
                                                &WriteBehaviourFolder, s_BehaviourRoot, s_BehaviourData));

// The class name is the only thing compared, so with several instances of one class the first one
// found wins. Returns null when none matches, and the fixtures assert on that.
MonoBehaviour* FindBehaviour(const char* className)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), objects);
    for (Object* object : objects)
        if (std::strcmp(static_cast<MonoBehaviour*>(object)->GetScriptClassName(), className) == 0)
            return static_cast<MonoBehaviour*>(object);
    return nullptr;
}

// Reads the field straight out of the managed object's memory: object address plus field offset.
// The caller must pass a behaviour that has a managed instance and the name of an existing 32-bit
// integer field, since neither is checked here and a field of another type would be read as raw
// bits.
int32_t ManagedInt(const MonoBehaviour& behaviour, const char* name)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(managed), name);
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), sizeof(value));
    return value;
}

class StateMachineBehaviourLive : public ::testing::Test
{
protected:
    // The order of the calls counts: the file handler factory, the screen hook and the time source
    // are installed before InitializeRuntime, and the scripting folder is set before
    // LoadScriptingRuntime. The outcome is only recorded here; SetUp turns a failed start into a
    // test failure.
    static void SetUpTestSuite()
    {
        // Once per process: the suites deriving from this one share the runtime it starts.
        static bool started = false;
        if (started)
            return;
        started = true;
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        // The first callback returns a constant 0.0 and the second returns at once, so real time
        // plays no part. The tests move animation on by the deltas they pass to Update.
        SetTimeManagerRealtime({[] { return 0.0; }, [](double) {}});
        InitializeRuntime();
        s_BehaviourScriptingFolder = s_BehaviourData.c_str();
        SetScriptingDataFolderFunction(&BehaviourScriptingFolder);
        const core::string base = s_BehaviourData.c_str();
        testing::internal::CaptureStdout();
        // The && chain stops at the first step that fails, so no step runs on top of a failed one.
        // StartFirstScene counts as successful when it returns null.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        // Ends the capture begun above and keeps the text, which SetUp prints if the engine did
        // not start.
        s_Console = testing::internal::GetCapturedStdout();
    }
    // Builds a fresh clip and controller for each test around the two behaviour assets of the
    // loaded scene. A fatal assertion here makes the test framework skip the test body but still
    // run TearDown, which is why the members start as null.
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_Console;
        m_Counting = FindBehaviour("CountingState");
        m_Shared = FindBehaviour("SharedState");
        ASSERT_NE(m_Counting, nullptr);
        ASSERT_NE(m_Shared, nullptr);
        ASSERT_NE(m_Counting->GetCachedScriptingObject(), nullptr);
        BuilderClipOptions options;
        options.muscleClip = false;
        m_Clip = MakeBuilderClip("idle", options);
        // The builder's "Idle" state holds the counting behaviour; the shared one joins its run.
        m_Controller = MakeBuilderAnimatorController("Locomotion", {m_Clip->GetInstanceID()},
                                                     m_Counting->GetInstanceID());
        // The position in this list is what the index table refers to: the counting behaviour is 0
        // and the shared one is 1.
        m_Controller->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(m_Shared->GetInstanceID()));
        StateMachineBehaviourTable& table = m_Controller->GetMutableBehaviourTable();
        ASSERT_EQ(table.m_StateMachineBehaviourRanges.size(), 1u);
        // Look-up goes in three steps: a key of state path and layer gives a range, the range
        // selects entries of the index array, and each entry is a position in the behaviour list.
        // Here the range {0, 2} selects the indices 0 and 1, hence the counting and then the
        // shared behaviour. The range and the index array must be changed together.
        table.m_StateMachineBehaviourRanges[0].second = StateRange{0, 2};
        table.m_StateMachineBehaviourIndices.clear();
        table.m_StateMachineBehaviourIndices.push_back(0);
        table.m_StateMachineBehaviourIndices.push_back(1);
    }
    void TearDown() override
    {
        // The controller goes before the clip it refers to. The two behaviours belong to the
        // loaded scene and stay for the next test, and so do the shared behaviour's counters.
        for (Object* object : std::vector<Object*>{m_Controller, m_Clip})
            if (object != nullptr)
                DestroyObjectChecked(object, true);
    }

    static bool s_Started;
    static std::string s_Console;
    MonoBehaviour* m_Counting = nullptr;
    MonoBehaviour* m_Shared = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};
bool StateMachineBehaviourLive::s_Started = false;
std::string StateMachineBehaviourLive::s_Console;

TEST_F(StateMachineBehaviourLive, EachPlayableCopiesItsBehavioursButSharesTheSharedOne)
{
    AnimatorControllerPlayable first;
    AnimatorControllerPlayable second;
    AnimatorControllerPlayable unbound;
    // A playable without a controller reports success with an empty list; it is not treated as an
    // error.
    EXPECT_TRUE(unbound.InstantiateBehaviours(nullptr)) << "nothing to do without a controller";
    EXPECT_TRUE(unbound.GetBehaviourInstanceIDs().empty());
    for (AnimatorControllerPlayable* playable : {&first, &second})
    {
        playable->SetAnimatorController(m_Controller);
        ASSERT_TRUE(playable->InstantiateBehaviours(nullptr));
        ASSERT_EQ(playable->GetBehaviourInstanceIDs().size(), 2u);
        // The shared behaviour is listed under the asset's own ID, so both playables call the same
        // object. Entry 0 gets a new ID in each playable.
        EXPECT_EQ(playable->GetBehaviourInstanceIDs()[1], m_Shared->GetInstanceID());
    }
    const InstanceID copies[2] = {first.GetBehaviourInstanceIDs()[0], second.GetBehaviourInstanceIDs()[0]};
    EXPECT_NE(copies[0], m_Counting->GetInstanceID());
    EXPECT_NE(copies[0], copies[1]);
    for (InstanceID id : copies)
    {
        Object* copy = Object::IDToPointer(id);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetHideFlags(), 0x3du);
        EXPECT_NE(static_cast<MonoBehaviour*>(copy)->GetCachedScriptingObject(), nullptr);
    }
    // A second call succeeds without copying again; the unchanged ID of entry 0 shows it.
    EXPECT_TRUE(first.InstantiateBehaviours(nullptr));
    EXPECT_EQ(first.GetBehaviourInstanceIDs()[0], copies[0]) << "listed once";

    // Looked up by class: the class itself, or a base of it.
    ScriptingClassPtr counting = m_Counting->GetScriptingClass();
    ScriptingClassPtr base = ScriptingClassGetParent(counting);
    // The single look-up gives an object and the plural one gives IDs in list order. With the
    // parent class both entries match, so the counting copy comes before the shared asset.
    EXPECT_EQ(first.GetBehaviour(counting), Object::IDToPointer(copies[0]));
    EXPECT_EQ(first.GetBehaviours(base), (std::vector<InstanceID>{copies[0], m_Shared->GetInstanceID()}));
    EXPECT_EQ(first.GetBehaviours(m_Shared->GetScriptingClass()), (std::vector<InstanceID>{m_Shared->GetInstanceID()}));

    // Destroying one playable's behaviours removes its own copy and empties its list. The shared
    // asset and the second playable's copy must survive, as others still use them.
    first.DestroyBehaviours();
    EXPECT_TRUE(first.GetBehaviourInstanceIDs().empty());
    EXPECT_EQ(Object::IDToPointer(copies[0]), nullptr) << "the copy goes";
    EXPECT_NE(Object::IDToPointer(m_Shared->GetInstanceID()), nullptr) << "the shared asset stays";
    EXPECT_NE(Object::IDToPointer(copies[1]), nullptr) << "the other playable's copy stays";
    second.DestroyBehaviours();
}

TEST_F(StateMachineBehaviourLive, MessagesReachTheBehavioursOfTheStateInTheirLayer)
{
    const BuilderControllerIds& ids = GetBuilderControllerIds();
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(m_Controller);
    ASSERT_TRUE(playable.InstantiateBehaviours(nullptr));
    // The reference points at the playable's copy, so it may be used only until DestroyBehaviours
    // at the end of the test.
    const MonoBehaviour& copy = *static_cast<MonoBehaviour*>(Object::IDToPointer(playable.GetBehaviourInstanceIDs()[0]));
    // The shared asset is called directly and lives as long as the scene, so its counter carries
    // over between tests and is compared with this starting value. The copy is new and can be
    // checked against absolute numbers.
    const int32_t sharedBefore = ManagedInt(*m_Shared, "enters");

    AnimatorStateInfo idle;
    // The state info holds the path as a signed number while the builder gives it unsigned. The
    // cast keeps the bits, and the checks cast back before comparing.
    idle.m_FullPath = static_cast<int32_t>(ids.idlePath);
    // The message is chosen by a bit. In this test 0x01 raises "enters", 0x02 "exits", 0x04
    // "updates" and 0x20 "machineEnters". The result tells whether a behaviour was called to
    // completion.
    EXPECT_TRUE(playable.SendStateMessage(idle, 0, 0x01));
    EXPECT_EQ(ManagedInt(copy, "enters"), 1);
    EXPECT_EQ(ManagedInt(copy, "layer"), 0);
    EXPECT_EQ(ManagedInt(*m_Counting, "enters"), 0) << "the asset itself is not called";
    EXPECT_EQ(ManagedInt(*m_Shared, "enters"), sharedBefore + 1);

    EXPECT_TRUE(playable.SendStateMessage(idle, 0, 0x04));
    EXPECT_EQ(ManagedInt(copy, "updates"), 1) << "called with the playable as its fourth argument";
    EXPECT_TRUE(playable.GetHandle().IsValid());

    // Another layer or state has no behaviours.
    EXPECT_FALSE(playable.SendStateMessage(idle, 1, 0x01));
    AnimatorStateInfo move;
    move.m_FullPath = static_cast<int32_t>(ids.movePath);
    EXPECT_FALSE(playable.SendStateMessage(move, 0, 0x01));
    EXPECT_EQ(ManagedInt(copy, "enters"), 1);

    // State machine messages take a bare path instead of a state info. The idle path serves here
    // because it is the one the table knows.
    EXPECT_TRUE(playable.SendStateMachineMessage(ids.idlePath, 0, 0x20));
    EXPECT_EQ(ManagedInt(copy, "machineEnters"), 1);
    EXPECT_EQ(uint32_t(ManagedInt(copy, "machinePath")), ids.idlePath);
    // Through the state machine's side of the playable as well.
    static_cast<StateMachineBehaviourContext&>(playable).SendStateMachineMessage(0x20, ids.idlePath, 0);
    // The call through the context interface takes the message first, then the path and the layer,
    // and reaches the same copy: the count goes from 1 to 2.
    EXPECT_EQ(ManagedInt(copy, "machineEnters"), 2);

    {
        // The only exit handler throws: logged, and no call finished.
        LogCapture log;
        EXPECT_FALSE(playable.SendStateMessage(idle, 0, 0x02));
        // The count is 1 although the send returned false: the handler was entered and raised its
        // counter before it threw.
        EXPECT_EQ(ManagedInt(copy, "exits"), 1);
        ASSERT_GE(log.Count(), 1u);
        EXPECT_NE(log.Entries()[0].text.find("exit refused"), std::string::npos) << log.Entries()[0].text;
    }
    {
        LogCapture log;
        EXPECT_FALSE(playable.SendStateMessage(idle, 0, 0x100));
        ASSERT_GE(log.Count(), 1u);
        // The text is compared whole, so its spelling is part of the check. The number is printed
        // in hexadecimal: 0x100 appears as 100, not 256.
        EXPECT_EQ(log.Entries()[0].text, "Unknow Message ID: 100");
        EXPECT_EQ(ManagedInt(copy, "enters"), 1);
    }
    playable.DestroyBehaviours();
}

// The engine assembly's StateMachineBehaviour declares exactly the seven messages, each in the
// form the method check accepts, and the look-up never returns its empty bodies.
TEST_F(StateMachineBehaviourLive, TheEngineBaseClassDeclaresTheSevenMessagesTheLookupSkips)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ASSERT_TRUE(common != nullptr && common->stateMachineBehaviour != nullptr);
    dynamic_array<ScriptingMethodHandle> methods(kMemTempAlloc);
    ScriptingClassGetMethods(common->stateMachineBehaviour, methods);
    std::vector<std::string> declared;
    // Seven characters are compared because "OnState" has seven. Static methods and other members
    // of the class are left out.
    for (const ScriptingMethodHandle& method : methods)
        if (method.isInstance && std::strncmp(ScriptingMethodGetName(method), "OnState", 7) == 0)
            declared.push_back(ScriptingMethodGetName(method));
    std::vector<std::string> expected(std::begin(kStateMachineBehaviourMessageNames),
                                      std::end(kStateMachineBehaviourMessageNames));
    // Both lists are sorted because the order of declaration does not matter. Duplicates are kept,
    // so an overload of one of the names would make the lists differ.
    std::sort(declared.begin(), declared.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(declared, expected);
    for (int slot = 0; slot < 7; ++slot)
    {
        const char* name = kStateMachineBehaviourMessageNames[slot];
        SCOPED_TRACE(name);
        EXPECT_STREQ(GetScriptMessageName(kStateMachineBehaviourMessageFirstSlot + slot), name);
        // The last argument is the class at which the search stops. With null the base class
        // itself is searched and its method is found; with the base class as its own limit, as two
        // checks further down, nothing is left to search.
        const ScriptingMethodHandle own = FindMethodBelowClass(name, common->stateMachineBehaviour, nullptr);
        ASSERT_FALSE(own.IsNull());
        // Slots 0 to 4 take three parameters and slots 5 and 6 take two, so the order of the name
        // table is part of what is checked.
        EXPECT_EQ(ScriptingMethodGetParamCount(own), slot < 5 ? 3 : 2);
        EXPECT_TRUE(FindMethodBelowClass(name, common->stateMachineBehaviour, common->stateMachineBehaviour).IsNull());
        // A behaviour that declares nothing gets no method: the base's bodies are never called.
        EXPECT_TRUE(m_Shared->GetHostState().scriptCache->GetMethod(kStateMachineBehaviourMessageFirstSlot + slot).IsNull() ||
                    slot == 0);
    }
}

// Two layers over one state machine: the pending enter reaches the state's behaviours once per
// layer, each with its own index.
TEST_F(StateMachineBehaviourLive, SyncedLayersDeliverOncePerLayerWithTheirIndex)
{
    const BuilderControllerIds& ids = GetBuilderControllerIds();
    BuilderIdleToMove synced;
    synced.syncedLayer = true;
    AnimatorController* controller =
        MakeBuilderAnimatorController("Synced", {m_Clip->GetInstanceID()}, m_Counting->GetInstanceID(), synced);
    StateMachineBehaviourTable& table = controller->GetMutableBehaviourTable();
    // Layer 1 needs its own key even though it follows the same state machine. Its range {0, 1}
    // selects the first index entry, so both layers lead to the same behaviour copy.
    table.m_StateMachineBehaviourRanges.push_back({StateKey{ids.idlePath, 1}, StateRange{0, 1}});
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject* owner = CreateGameObject("Synced", true, 0, "Transform", nullptr);
    core::string error;
    Animator* animator = static_cast<Animator*>(AddComponentByName(*owner, "Animator", &error));
    ASSERT_NE(animator, nullptr) << error.c_str();
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_EQ(animator->GetLayerCount(), 2);

    animator->Update(0.1f);
    // Entry 0 is the copy of the counting behaviour, the only one this controller lists. An empty
    // list makes at() throw instead of reading past the end.
    const MonoBehaviour& copy = *static_cast<MonoBehaviour*>(
        Object::IDToPointer(animator->GetOwnControllerPlayable()->GetBehaviourInstanceIDs().at(0)));
    EXPECT_EQ(ManagedInt(copy, "enters"), 2);
    // The three values complete each other. Two enters alone could both have come from one layer;
    // the bits 1 and 2 together give 3, so each layer was seen, and the last stored index being 1
    // shows that layer 0 came first.
    EXPECT_EQ(ManagedInt(copy, "layerBits"), 0x3) << "layers 0 and 1";
    EXPECT_EQ(ManagedInt(copy, "layer"), 1) << "in layer order";
    EXPECT_EQ(ManagedInt(copy, "animatorID"), animator->GetInstanceID()) << "the message names the owning Animator";
    // The ID is taken now because the copy, and with it the reference, is gone once the owner has
    // been destroyed.
    const InstanceID copyID = copy.GetInstanceID();
    DestroyObjectChecked(owner, true);
    EXPECT_EQ(Object::IDToPointer(copyID), nullptr) << "the Animator's behaviour copy goes with it";
    // This controller is local to the test and unknown to TearDown, so it is destroyed here, after
    // the Animator that used it.
    DestroyObjectChecked(controller, true);
}

// The Animator's own steps deliver the messages of its controller's states and fire its clips'
// events: "Idle" (a one-second clip with an event at 0.5 s) holds the counting, the mistyped and
// the plain behaviour; the listener beside the Animator receives the event.
class AnimatorBehaviourMessagesLive : public StateMachineBehaviourLive
{
protected:
    void SetUp() override
    {
        StateMachineBehaviourLive::SetUp();
        // A fatal assertion inside the base SetUp leaves only that function. Without this check
        // the code below would go on with members that may still be null.
        if (HasFatalFailure())
            return;
        m_Mistyped = FindBehaviour("MistypedState");
        m_Plain = FindBehaviour("PlainState");
        m_Listener = FindBehaviour("EventListener");
        ASSERT_TRUE(m_Mistyped != nullptr && m_Plain != nullptr && m_Listener != nullptr);
        ASSERT_NE(m_Listener->GetGameObjectPtr(), nullptr);

        m_EventClip = MakeHalfEventBoneClip("walk", 0.5f);

        m_EventController = MakeBuilderAnimatorController("Walker", {m_EventClip->GetInstanceID()},
                                                          m_Counting->GetInstanceID(), BuilderIdleToMove{0.5f, 0.0f});
        // The order fixes the indices the tests hand to Listed: 0 is the counting, 1 the mistyped
        // and 2 the plain behaviour.
        m_EventController->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(m_Mistyped->GetInstanceID()));
        m_EventController->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(m_Plain->GetInstanceID()));
        StateMachineBehaviourTable& table = m_EventController->GetMutableBehaviourTable();
        ASSERT_EQ(table.m_StateMachineBehaviourRanges.size(), 1u);
        table.m_StateMachineBehaviourRanges[0].second = StateRange{0, 3};
        table.m_StateMachineBehaviourIndices.clear();
        for (uint32_t i = 0; i < 3; ++i)
            table.m_StateMachineBehaviourIndices.push_back(i);
        // Called after the last change to the behaviour list and table, and before NewAnimator
        // binds the controller.
        m_EventController->AwakeFromLoad(kDefaultAwakeFromLoad);

        NewAnimator();
    }
    // A fresh Animator beside the listener, bound to the controller, its state at the start.
    void NewAnimator()
    {
        // The old Animator is removed first so that the listener's object never carries two of
        // them. SetUp calls this once, and the event test calls it again for each of its cases.
        if (m_Animator != nullptr)
            DestroyObjectChecked(m_Animator, true);
        core::string error;
        m_Animator = static_cast<Animator*>(AddComponentByName(*m_Listener->GetGameObjectPtr(), "Animator", &error));
        ASSERT_NE(m_Animator, nullptr) << error.c_str();
        m_Animator->SetRuntimeAnimatorController(m_EventController);
        ASSERT_TRUE(m_Animator->IsInitialized());
        ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    }
    void TearDown() override
    {
        // The Animator goes first because it is still bound to the controller; then the
        // controller, then the clip. The base TearDown follows for its own pair. The listener's
        // object belongs to the scene and stays.
        if (m_Animator != nullptr)
            DestroyObjectChecked(m_Animator, true);
        for (Object* object : std::vector<Object*>{m_EventController, m_EventClip})
            if (object != nullptr)
                DestroyObjectChecked(object, true);
        StateMachineBehaviourLive::TearDown();
    }
    // The copy of a listed behaviour the Animator's playable calls.
    const MonoBehaviour& Listed(size_t index) const
    {
        const std::vector<InstanceID>& ids = m_Animator->GetOwnControllerPlayable()->GetBehaviourInstanceIDs();
        EXPECT_GT(ids.size(), index);
        return *static_cast<MonoBehaviour*>(Object::IDToPointer(ids.at(index)));
    }

    MonoBehaviour* m_Mistyped = nullptr;
    MonoBehaviour* m_Plain = nullptr;
    MonoBehaviour* m_Listener = nullptr;
    AnimationClip* m_EventClip = nullptr;
    AnimatorController* m_EventController = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorBehaviourMessagesLive, FramesDeliverTheAcceptedSignaturesOnceAfterTheFirstEvaluation)
{
    // A step without time is no first evaluation: nothing is delivered.
    m_Animator->Update(0.0f);
    EXPECT_EQ(ManagedInt(Listed(0), "enters"), 0);
    EXPECT_EQ(ManagedInt(Listed(2), "enters"), 0);

    // This first step with time delivers the enter and the move message. It delivers no update:
    // after the next step "updates" is 1, not 2.
    m_Animator->Update(0.1f);
    EXPECT_EQ(ManagedInt(Listed(0), "enters"), 1);
    EXPECT_EQ(ManagedInt(Listed(0), "layer"), 0);
    EXPECT_EQ(ManagedInt(Listed(2), "enters"), 1) << "a parameterless method is used as found";
    EXPECT_EQ(ManagedInt(Listed(1), "enters"), 0) << "(Animator, AnimatorStateInfo, float) is refused";
    EXPECT_EQ(ManagedInt(Listed(2), "moves"), 1) << "the move message of the root motion step";

    m_Animator->Update(0.1f);
    EXPECT_EQ(ManagedInt(Listed(0), "enters"), 1) << "entered once";
    EXPECT_EQ(ManagedInt(Listed(0), "updates"), 1) << "the four-parameter update";
    // Refusal goes by method, not by class: the mistyped behaviour's enter is turned down for its
    // signature, yet its update is called.
    EXPECT_EQ(ManagedInt(Listed(1), "updates"), 1) << "the parameterless update";
    EXPECT_EQ(ManagedInt(Listed(2), "moves"), 2);

    // Leaving "Idle": the counting behaviour's exit throws; it is logged and the frame goes on.
    LogCapture log;
    // Raising the speed parameter makes the controller leave "Idle". The checks come after two
    // steps, by which time the exit has been sent once and layer 0 is in the move state.
    m_Animator->SetFloat(GetBuilderControllerIds().speed, 1.0f);
    m_Animator->Update(0.1f);
    m_Animator->Update(0.1f);
    EXPECT_EQ(ManagedInt(Listed(0), "exits"), 1);
    bool logged = false;
    // Every entry is searched because whole frames run under this capture and the message need not
    // be the first one logged.
    for (const auto& entry : log.Entries())
        logged = logged || entry.text.find("exit refused") != std::string::npos;
    EXPECT_TRUE(logged);
    AnimatorStateInfo state;
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(uint32_t(state.m_FullPath), GetBuilderControllerIds().movePath) << "the step went on";
}
TEST_F(AnimatorBehaviourMessagesLive, AnEventFiresOnceWhenTheStatePassesItUnlessEventsAreOff)
{
    struct Case
    {
        bool fire;
        int calls;
    };
    // Events off must give no call and events on exactly one. Each case gets a new Animator, so
    // the state starts from the beginning both times.
    for (const Case c : {Case{false, 0}, Case{true, 1}})
    {
        SCOPED_TRACE(c.fire);
        NewAnimator();
        m_Animator->SetFireEvents(c.fire);
        // The listener is a scene object and its counter outlives each Animator, so the test
        // compares differences instead of totals.
        const int32_t before = ManagedInt(*m_Listener, "calls");
        // Nine steps of 0.1 s reach about 0.9 s: past the event at 0.5 s once, and short of the
        // clip's end at 1 s, so it cannot come round again. The check at frame 3 follows the
        // fourth step, at about 0.4 s. None is made right after the fifth, where rounding decides
        // on which side of 0.5 s the time falls.
        for (int frame = 0; frame < 9; ++frame)
        {
            m_Animator->Update(0.1f);
            if (frame == 3)
            {
                EXPECT_EQ(ManagedInt(*m_Listener, "calls"), before) << "not before 0.5 s";
            }
        }
        EXPECT_EQ(ManagedInt(*m_Listener, "calls") - before, c.calls);
        if (c.fire)
        {
            float argument = 0.0f;
            ScriptingObjectPtr managed = m_Listener->GetCachedScriptingObject();
            ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(managed), "argument");
            // The same raw read as in ManagedInt, done here because that helper returns an integer
            // and this field is a float.
            std::memcpy(&argument, reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), sizeof(argument));
            // Exact comparison works since 0.75 is 1/2 + 1/4 and has an exact binary form.
            EXPECT_EQ(argument, 0.75f) << "the handler receives the event's float";
        }
    }
}
} // namespace
