// Animation events delivered to C# script components over the real runtime: a child process writes
// a data folder with our builder ("level0" holds "Prober" with an EventProbe script,
// "sharedassets0.assets" a legacy clip whose events name EventProbe.OnStep), this process starts
// the engine, loads the first scene through the persistent manager and runs real frames of the
// player loop; the other events are fired on game objects made at run time.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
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
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace animation_event_live
{
namespace
{
// Used both when the folder is described and when TakeTrace looks up its class, so the two name
// the same assembly.
constexpr const char* kAssembly = "Assembly - AnimationEvents.dll";
// A printf format whose %s takes the method name. The class is fixed to Receiver, so it fits
// refusals by that script alone.
const char* const kRefused =
    "Failed to call AnimationEvent %s of class Receiver.\nThe function must have either 0 or 1 parameters and the "
    "parameter can only be: string, float, int, enum, Object and AnimationEvent.";

std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
// The clock the time manager reads during these tests. It moves only when a test advances it, so
// frame times do not depend on the machine's speed.
double s_Now = 0.0;

// Plain function form of the folder string, as the scripting layer is given a function pointer.
// The string must be set before the pointer is installed; the writing child and the testing
// process each do so, since they share no memory.
core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Runs in the child process and returns its result: 0 on success, 1 after printing the builder's
// error. Classes and file system are set up first, because the clip below is a real engine object.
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
    description.scripting.gameAssemblies = {ANIMATION_EVENT_SCRIPTS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Receiver", "", kAssembly}, {"Other", "", kAssembly}, {"EventProbe", "", kAssembly}};
    description.gameObjects = {R"({"name": "Prober"})"};
    description.describedComponents = {{0, R"({"class": "EventProbe"})", 0}};
    BuilderClipOptions options;
    options.legacy = true;
    options.muscleClip = false;
    // No events are requested from the clip builder, so the clip carries just the two set below,
    // the number the loading test asserts.
    options.events = 0;
    AnimationClip* clip = MakeBuilderClip("Steps", options);
    AnimationEvent steps[2];
    for (int i = 0; i < 2; ++i)
    {
        // Gives event 1 at 0.05 s and event 2 at 0.15 s. The integer is what lets the loading test
        // tell the two deliveries apart and check their order.
        steps[i].time = i == 0 ? 0.05f : 0.15f;
        steps[i].functionName = "OnStep";
        steps[i].intParameter = i + 1;
    }
    clip->SetEvents(steps, 2);
    description.assets = {clip};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered by a static initializer, so it is in place before the tests run. It must stay below
// s_Root and s_Data: initialization in one unit follows declaration order, and both strings are
// passed here.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-animation-events-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// A null string becomes "<null>", so a missing result cannot pass for an empty trace in a
// comparison.
std::string Text(ScriptingObjectPtr string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str() : "<null>";
}

// Returns what the script handlers have recorded since the last call and leaves the trace empty.
// The tests rely on that emptying: after "runs 0;" is taken, the next take gives "runs 1;" alone.
std::string TakeTrace()
{
    ScriptingInvocation take(kAssembly, "", "EventTrace", "Take");
    return Text(take.Invoke());
}

// The clock moves before the loop runs, so the frame sees 0.02 s of elapsed time.
void Frame()
{
    s_Now += 0.02;
    PlayerLoop();
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
// test goes on with a null pointer, and the builder's message is in the output.
MonoBehaviour* AddScript(GameObject* gameObject, const char* script)
{
    core::string error;
    Component* added = AddComponentByName(*gameObject, script, &error);
    EXPECT_NE(added, nullptr) << error.c_str();
    return static_cast<MonoBehaviour*>(added);
}

// Fills each kind of parameter with a distinct value, so a trace shows which part of the event a
// handler received: 2.5 appears as "float tenths 25;", 7 as "int 7;" and the data as "string
// hello;".
AnimationEvent EventNamed(const char* name)
{
    AnimationEvent event;
    event.functionName = name;
    event.data = "hello";
    event.floatParameter = 2.5f;
    event.intParameter = 7;
    return event;
}

// Starts the engine once for the suite and gives each test its own game object with two scripts.
// Startup results are kept in static members, so a failed start is reported by each test along
// with the captured console text.
class AnimationEventLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The file system, screen and clock replacements are installed before the runtime and
        // player start, so startup already uses them.
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddEngineClassLists();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        // Each step depends on the one before it, and && stops at the first failure, leaving
        // s_Started false.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        // Created before the first scene starts, so records from scene loading onward are kept,
        // and outside the condition so that it exists whatever the outcome.
        s_Records = new LogRecordObserver;
        // StartFirstScene signals success with a null result, hence the comparison.
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        if (s_Started)
            Frame();
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        delete s_Records;
        s_Records = nullptr;
    }
    void SetUp() override
    {
        // On failure the body is skipped and the members set below keep their null defaults.
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        m_Actor = CreateGameObject("Actor", true, 0, "Transform", nullptr);
        m_Receiver = AddScript(m_Actor, "Receiver");
        m_Other = AddScript(m_Actor, "Other");
        m_Transform = m_Actor->QueryComponentByType(*TypeOf<Transform>());
        // Lets the new scripts live through one frame. The trace they may have left is then
        // dropped and the log position noted last, so setup activity does not count in the test.
        Frame();
        TakeTrace();
        m_From = s_Records->Get().size();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when there may be no
        // actor to destroy.
        if (m_Actor != nullptr)
            DestroyObjectChecked(m_Actor, false);
        Frame();
    }
    // Counts the records since SetUp whose message contains the text. A context of -1 accepts
    // records from any object; another value must equal the record's instance ID.
    size_t Logged(const std::string& text, int32_t context = -1) const
    {
        size_t count = 0;
        for (size_t i = m_From; i < s_Records->Get().size(); ++i)
        {
            const auto& record = s_Records->Get()[i];
            // The condition is a bool, so it adds 1 for a match and 0 otherwise.
            count += record.message.find(text) != std::string::npos &&
                     (context == -1 || record.instanceID == context);
        }
        return count;
    }
    // Takes the event by value, so a delivery cannot alter the caller's copy and one event can be
    // fired again. The delivery must report true even when a handler is missing or refused; the
    // returned trace tells whether one ran.
    std::string Fire(AnimationEvent event)
    {
        EXPECT_TRUE(AnimationEvent::FireOnGameObject(event, *m_Transform, nullptr, nullptr, nullptr));
        return TakeTrace();
    }

    static bool s_Started;
    static std::string s_LoadConsole;
    static LogRecordObserver* s_Records;
    GameObject* m_Actor = nullptr;
    MonoBehaviour* m_Receiver = nullptr;
    MonoBehaviour* m_Other = nullptr;
    Component* m_Transform = nullptr;
    size_t m_From = 0;
};
bool AnimationEventLive::s_Started = false;
std::string AnimationEventLive::s_LoadConsole;
LogRecordObserver* AnimationEventLive::s_Records = nullptr;

// Fires one event per handler signature and compares traces. "Missing" has no handler and expects
// an empty trace.
TEST_F(AnimationEventLive, EachParameterKindReceivesItsPartOfTheEvent)
{
    struct Case
    {
        const char* method;
        const char* trace;
    };
    const Case cases[] = {
        {"Nothing", "nothing;"},
        {"TakesFloat", "float tenths 25;"},
        {"TakesInt", "int 7;"},
        {"TakesString", "string hello;"},
        {"TakesEnum", "enum Angry;"},
        {"TakesEvent", "event TakesEvent 7 hello source 0;"},
        {"TakesObject", "object null;"},
        {"TakesBehaviour", "receiver null;"},
        {"Missing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fire(EventNamed(c.method)), c.trace) << c.method;
    // Without an object reference the object handlers simply receive null, and a missing method is
    // not logged as a refusal.
    EXPECT_EQ(Logged("Failed to call"), 0u);

    AnimationEvent reference = EventNamed("TakesBehaviour");
    reference.objectReferenceParameter = PPtr<Object>(m_Receiver);
    // The trace holds the name of the game object that carries the referenced component, so both a
    // script and a transform on the actor show as "Actor".
    EXPECT_EQ(Fire(reference), "receiver Actor;");
    reference.functionName = "TakesObject";
    reference.objectReferenceParameter = PPtr<Object>(m_Transform);
    EXPECT_EQ(Fire(reference), "object Actor;");
    // A transform is no Receiver, and the parameter is no enum: refused.
    reference.functionName = "TakesBehaviour";
    EXPECT_EQ(Fire(reference), "");
    EXPECT_EQ(Logged("Failed to call AnimationEvent TakesBehaviour of class Receiver.", m_Receiver->GetInstanceID()),
              1u);
}

// Fires each unsupported signature twice and expects two log records, which shows that a refusal
// is not remembered and silenced after the first delivery.
TEST_F(AnimationEventLive, UnservedSignaturesAreRefusedOncePerDelivery)
{
    for (const char* method : {"TakesVector", "TakesTwo"})
    {
        char text[512];
        std::snprintf(text, sizeof(text), kRefused, method);
        EXPECT_EQ(Fire(EventNamed(method)), "") << method;
        EXPECT_EQ(Fire(EventNamed(method)), "") << method;
        EXPECT_EQ(Logged(text, m_Receiver->GetInstanceID()), 2u) << method;
    }
}

TEST_F(AnimationEventLive, HandlersRunUnderTheRestrictionsAndFailAlone)
{
    // Taken before the delivery and compared afterwards, to show that the restrictions applied
    // around a handler are lifted again.
    const uint32_t before = GetRestrictedOperations();
    EXPECT_EQ(Fire(EventNamed("DestroysOther")), "destroys;");
    // The handler did run, as its trace shows, but its attempt to destroy the other script had no
    // effect: the component is still on the actor.
    EXPECT_NE(m_Actor->QueryComponentByType(*m_Other->GetTypeRecord()), nullptr);
    EXPECT_EQ(GetRestrictedOperations(), before);
    EXPECT_EQ(Logged("Destroying components immediately is not permitted during physics trigger/contact, animation "
                     "event callbacks or OnValidate."),
              1u);

    EXPECT_EQ(Fire(EventNamed("Throws")), "throws;other throws;");
    // The thrown exception stops only its own handler; the call logs it with the behaviour as context.

    EXPECT_EQ(Fire(EventNamed("Runs")), "runs 0;");
    // The first take held the part recorded during delivery; one more player loop lets the script
    // record the second part.
    Frame();
    EXPECT_EQ(TakeTrace(), "runs 1;");

    m_Actor->SetActive(false);
    AnimationEvent event = EventNamed("Nothing");
    // Called directly because Fire expects true. On an inactive object the delivery returns false
    // and no handler records anything.
    EXPECT_FALSE(AnimationEvent::FireOnGameObject(event, *m_Transform, nullptr, nullptr, nullptr));
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(AnimationEventLive, ManagedRecordRoundTripsAndPointersAreClearedAfterDelivery)
{
    AnimationEvent event = EventNamed("TakesEvent");
    event.time = 0.75f;
    event.messageOptions = 1;
    event.objectReferenceParameter = PPtr<Object>(m_Receiver);
    AnimatorStateInfo state;
    AnimatorClipInfo clip;
    // Set so that the check for null below means something: the pointer is present in the source
    // event and must not come back from the managed record.
    event.animatorClipInfo = &clip;
    const AnimationEvent back = AnimationEvent::FromManaged(AnimationEvent::ToManaged(event));
    EXPECT_EQ(back.time, 0.75f);
    EXPECT_EQ(back.functionName, "TakesEvent");
    EXPECT_EQ(back.data, "hello");
    EXPECT_EQ(back.objectReferenceParameter.GetInstanceID(), m_Receiver->GetInstanceID());
    EXPECT_EQ(back.floatParameter, 2.5f);
    EXPECT_EQ(back.intParameter, 7);
    EXPECT_EQ(back.messageOptions, 1);
    EXPECT_EQ(back.animatorClipInfo, nullptr);

    event.animatorClipInfo = nullptr;
    // Passes state and clip as separate arguments, which changes the handler's reported source
    // from 0 to 2. The event is passed itself, not a copy, so the checks below see what the
    // delivery left in it.
    EXPECT_TRUE(AnimationEvent::FireOnGameObject(event, *m_Transform, nullptr, &state, &clip));
    EXPECT_EQ(TakeTrace(), "event TakesEvent 7 hello source 2;");
    // The state and clip are local variables, so an event that kept their addresses after delivery
    // would hold pointers that soon dangle.
    EXPECT_EQ(event.stateSender, nullptr);
    EXPECT_EQ(event.animatorStateInfo, nullptr);
    EXPECT_EQ(event.animatorClipInfo, nullptr);
}

// The frame's test hook: one 0.05 s window of the loaded clip per frame.
AnimationClip* s_SteppedClip = nullptr;
// The hook tests the clip pointer alone, so the target must be set before a frame runs with a clip
// in place.
Component* s_SteppedTarget = nullptr;
int s_Step = 0;
// Step 0 covers 0 to 0.05 s, step 1 covers 0.05 to 0.10 s, and so on. One window's end is computed
// like the next one's start, leaving no gap. The clip's events at 0.05 and 0.15 s lie on such
// borders, so the test also shows that a border time fires once, not twice.
void StepClipHook()
{
    if (s_SteppedClip == nullptr)
        return;
    s_SteppedClip->FireAnimationEvents(float(s_Step * 0.05), float((s_Step + 1) * 0.05), *s_SteppedTarget, nullptr,
                                       nullptr, false);
    // Advances only when a clip was stepped, so the final value is the number of times the hook
    // did its work.
    ++s_Step;
}

// Goes through the live game objects and returns the first with this exact name, or null.
GameObject* FindGameObject(const char* name)
{
    dynamic_array<::Object*> found(kMemTempAlloc);
    ::Object::FindObjectsOfType(*TypeOf<GameObject>(), found);
    for (::Object* object : found)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<GameObject*>(object);
    return nullptr;
}

// Takes the whole path from disk to script: the clip and the Prober object come from the written
// folder, and a player loop hook steps the clip.
TEST_F(AnimationEventLive, LoadedClipFiresIntoTheSceneScriptFrameByFrame)
{
    PathTablePersistentManager* manager = GetPersistentManager();
    ASSERT_NE(manager, nullptr);
    const InstanceID id = manager->GetInstanceIDFromPathAndFileID(
        (core::string(s_Data.c_str()) + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier);
    AnimationClip* clip = dynamic_cast<AnimationClip*>(manager->LoadObject(id));
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->m_Events.size(), 2u);
    GameObject* prober = FindGameObject("Prober");
    ASSERT_NE(prober, nullptr);
    s_SteppedClip = clip;
    s_SteppedTarget = prober->QueryComponentByType(*TypeOf<Transform>());
    s_Step = 0;
    PlayerLoopHook& slot = GetPlayerLoopHooks()[55];
    // The slot's former hook is saved and put back after the frames, so later tests do not run
    // this one. The checks in between must not leave the function early.
    const PlayerLoopHook previous = slot;
    slot = &StepClipHook;
    // Five steps cover 0 to 0.25 s, past both events. The hook's windows come from s_Step, and the
    // clock is advanced by the same 0.05 s to match.
    for (int frame = 0; frame < 5; ++frame)
    {
        s_Now += 0.05;
        PlayerLoop();
    }
    slot = previous;
    s_SteppedClip = nullptr;
    EXPECT_EQ(s_Step, 5);
    std::vector<std::string> steps;
    // The scene script reports through the log, not through the trace. rfind with position 0
    // matches only at the start of a message, and counting from m_From leaves out earlier tests.
    for (size_t i = m_From; i < s_Records->Get().size(); ++i)
        if (s_Records->Get()[i].message.rfind("step ", 0) == 0)
            steps.push_back(s_Records->Get()[i].message);
    EXPECT_EQ(steps, (std::vector<std::string>{"step 1", "step 2"}));
}

// Checks the choice of events by time window, forward and backward, on a clip made in memory.
TEST_F(AnimationEventLive, ClipFiresItsEventsBetweenTwoTimes)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetLegacy(true);
    AnimationEvent events[] = {EventNamed("TakesInt"), EventNamed("TakesInt"), EventNamed("TakesString")};
    events[0].time = 0.05f;
    events[0].intParameter = 1;
    events[1].time = 0.15f;
    events[1].intParameter = 2;
    events[2].time = 0.3f;
    clip->SetEvents(events, 3);
    clip->FireAnimationEvents(0.0f, 0.1f, *m_Transform, nullptr, nullptr, false);
    clip->FireAnimationEvents(0.1f, 0.2f, *m_Transform, nullptr, nullptr, false);
    clip->FireAnimationEvents(0.2f, 0.25f, *m_Transform, nullptr, nullptr, false);
    // The windows 0 to 0.1 and 0.1 to 0.2 catch the events at 0.05 and 0.15 s; the third ends at
    // 0.25, short of the one at 0.3.
    EXPECT_EQ(TakeTrace(), "int 1;int 2;");
    // A start later than the end plays backward: the events at 0.3, 0.15 and 0.05 s fire in that
    // order.
    clip->FireAnimationEvents(0.4f, 0.0f, *m_Transform, nullptr, nullptr, false);
    EXPECT_EQ(TakeTrace(), "string hello;int 2;int 1;");
    // The clip belongs to no game object, and TearDown destroys just the actor, so the test
    // removes the clip itself.
    DestroyObjectChecked(clip, false);
}
} // namespace
} // namespace animation_event_live
