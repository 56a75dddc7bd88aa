// Frames of the player loop over a recording table and over the player's own hooks: calling
// order with the fixed-step block, recursion, registration, the hooks' conditions, and frame
// pacing on a scripted clock.
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Hooks are plain function pointers and cannot capture anything, so what they record goes through
// this function-local static. It outlives a single test, which is why SetUp empties it; a test
// that runs several frames clears it again before each one it measures.
std::vector<int>& Calls()
{
    static std::vector<int> calls;
    return calls;
}

// The slot number is a template argument because a hook takes no parameters. Each instantiation is
// a distinct function, so its address also identifies the slot when a test compares table entries.
template <int kSlot>
void RecordSlot()
{
    Calls().push_back(kSlot);
}

// The slots array counts from 0 while slot numbers count from 1, hence the + 1: slots[0] gets
// RecordSlot<1> and the last entry gets RecordSlot<98>. The table's own operator[], used by the
// tests below, takes the slot number instead.
template <int... kSlots>
constexpr PlayerLoopHookTable MakeRecordingTable(std::integer_sequence<int, kSlots...>)
{
    PlayerLoopHookTable table;
    ((table.slots[kSlots] = &RecordSlot<kSlots + 1>), ...);
    return table;
}
// Tests copy this into the live table and then replace single slots there, so the constant stays
// intact for the next test.
const PlayerLoopHookTable kRecordingTable =
    MakeRecordingTable(std::make_integer_sequence<int, kPlayerLoopSlotCount>());

// Replaces real time for the TimeManager. Sleeping moves the clock forward by exactly the
// requested amount, so a paced frame sees its wait as elapsed while the test itself never blocks.
// The state is static because the TimeManager receives plain function pointers.
struct ScriptedClock
{
    static inline double now = 100.0;
    static inline std::vector<double> sleeps;
    static double Now() { return now; }
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        now += seconds;
    }
};

// What the services were asked, by name.
std::vector<std::string>& Asked()
{
    static std::vector<std::string> asked;
    return asked;
}

// Reports whichever threading mode the test picked and writes that mode into its reset entry, so
// the shared log shows both that a reset came and which kind of device received it. Frame numbers
// are kept per device, because the tests compare them as a sequence of their own.
class RecordingDevice final : public DeviceOnlyTestDevice
{
public:
    explicit RecordingDevice(bool threaded) : m_Threaded(threaded) {}
    bool IsThreaded() override { return m_Threaded; }
    bool IsValidState() override { return true; }
    void ResetFrameStats() override { Asked().push_back(m_Threaded ? "reset threaded" : "reset unthreaded"); }
    void AdvanceDynamicBufferFrame(int frame) override { frames.push_back(frame); }

    std::vector<int32_t> frames;

private:
    bool m_Threaded;
};

// Gives each test empty hooks, services, extension callbacks and flags, a scripted clock and a new
// TimeManager. All of these are process-wide, so whatever was there before is saved in SetUp and
// put back in TearDown. A test that changes other global state, such as the scripting runtime, has
// to restore it itself.
class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedServices = GetPlayerLoopServices();
        m_SavedExtensions = GetPlayerLoopExtensionCallbacks();
        m_SavedFlags = GetPlayerLoopFlags();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        GetPlayerLoopServices() = PlayerLoopServices();
        GetPlayerLoopExtensionCallbacks() = PlayerLoopExtensionCallbacks();
        GetPlayerLoopFlags() = PlayerLoopFlags();
        // The frame render is the frame-rendering tests' own: here it does nothing.
        SetRenderFrameForTests([] {});
        Calls().clear();
        Asked().clear();
        ScriptedClock::now = 100.0;
        ScriptedClock::sleeps.clear();
        // The scripted clock goes in before the TimeManager is produced, so whatever the manager
        // reads while it is created already comes from the script.
        m_SavedRealtime = SetTimeManagerRealtime({&ScriptedClock::Now, &ScriptedClock::Sleep});
        time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerTimeManager, time);
    }
    void TearDown() override
    {
        // Deletes through the fixture's pointer rather than the manager context, so it also works
        // after a test has set the TimeManager entry to null.
        DeleteObjectImmediate(time);
        SetTimeManagerRealtime(m_SavedRealtime);
        // Tests install devices that live on their own stack, so the thread's device pointer must
        // not be carried into the next test.
        SetCurrentGfxDeviceForThread(nullptr);
        GetGraphicsCaps() = GraphicsCaps();
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopServices() = m_SavedServices;
        GetPlayerLoopExtensionCallbacks() = m_SavedExtensions;
        GetPlayerLoopFlags() = m_SavedFlags;
        SetRenderFrameForTests(nullptr);
        SetBatchMode(false);
    }

    // The rate the slot-1 hook paced the second of two frames to, or 0 when it did not wait.
    float PacedRate()
    {
        FrameStartTimeUpdate();
        ScriptedClock::sleeps.clear();
        constexpr double kFrameWork = 0.0005;
        ScriptedClock::now += kFrameWork;
        FrameStartTimeUpdate();
        if (ScriptedClock::sleeps.empty())
            return 0.0f;
        return static_cast<float>(1.0 / (ScriptedClock::sleeps[0] + kFrameWork + 0.0001));
    }

    // Stays valid for the whole test, even when a test takes the manager out of the context;
    // TearDown deletes it.
    TimeManager* time = nullptr;

private:
    PlayerLoopHookTable m_SavedHooks;
    PlayerLoopServices m_SavedServices;
    PlayerLoopExtensionCallbacks m_SavedExtensions;
    PlayerLoopFlags m_SavedFlags;
    TimeManagerRealtime m_SavedRealtime;
};

// Both ends are included, so Range(32, 42) gives the 11 slots of the fixed block. A last below
// first gives an empty list.
std::vector<int> Range(int first, int last)
{
    std::vector<int> slots;
    for (int slot = first; slot <= last; ++slot)
        slots.push_back(slot);
    return slots;
}

// Slot 1 only records here, so no hook moves the clocks and the number of steps depends on nothing
// but the values the test sets. With three steps the frame makes 31 + 3 * 11 + 56 = 120 calls,
// with none it makes 87.
TEST_F(PlayerLoopTest, CallsTheSlotsInOrderWithTheFixedBlockOncePerFixedStep)
{
    GetPlayerLoopHooks() = kRecordingTable;
    struct Case
    {
        const char* name;
        double frameTime;
        double fixedTime;
        int steps;
    };
    // The first frame after a reset steps once without advancing; then as the clocks ask.
    const Case cases[] = {
        {"first frame", 0.0, 0.0, 1}, {"three steps behind", 0.065, 0.0, 3}, {"caught up", 0.065, 0.06, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A frame time of 0 marks the case that leaves the new manager untouched, since setting
        // the clocks would end its first-frame state. The other numbers fit a fixed step of 0.02
        // s: from 0 the clock can reach 0.02, 0.04 and 0.06 within 0.065, and from 0.06 the next
        // step would pass it.
        if (c.frameTime > 0.0)
            time->SetClocksForTests(c.frameTime, c.fixedTime, false, 0);
        Calls().clear();
        PlayerLoop();
        // The block must repeat as a whole, 32 to 42 and then 32 again; running each slot several
        // times in a row would give the same counts but fail this comparison.
        std::vector<int> expected = Range(1, 31);
        for (int step = 0; step < c.steps; ++step)
            for (int slot : Range(32, 42))
                expected.push_back(slot);
        for (int slot : Range(43, 98))
            expected.push_back(slot);
        EXPECT_EQ(Calls(), expected);
    }
}

TEST_F(PlayerLoopTest, OnlySlotOneStillLatchesPacesAndUpdatesTimeEveryFrame)
{
    GetPlayerLoopHooks()[1] = &FrameStartTimeUpdate;
    SetTargetFrameRate(50);
    for (int frame = 1; frame <= 3; ++frame)
    {
        // Cleared before each frame, so a true value afterwards can only have been set during that
        // frame.
        GetPlayerLoopFlags().worldPlaying = false;
        ScriptedClock::sleeps.clear();
        // One millisecond of work against the 20 ms period of 50 frames per second leaves time to
        // wait, so each frame after the first must sleep exactly once. The first has no earlier
        // frame to be paced from and is not checked.
        ScriptedClock::now += 0.001;
        PlayerLoop();
        EXPECT_TRUE(IsWorldPlayingThisFrame());
        EXPECT_EQ(time->GetFrameCount(), frame);
        if (frame > 1)
        {
            EXPECT_EQ(ScriptedClock::sleeps.size(), 1u) << "paced to the target frame rate";
        }
    }
    EXPECT_GT(time->GetCurTime(), 0.0);
}

// Calls twice to show that a refused call leaves the guard up. If the first refusal lowered it,
// the second call would start a nested frame and its slots would appear in the record. The -1
// marks this hook's place in the order.
void CallsThePlayerLoopTwice()
{
    Calls().push_back(-1);
    PlayerLoop();
    PlayerLoop();
}

TEST_F(PlayerLoopTest, RecursiveCallIsRefusedAndTheOuterFrameGoesOn)
{
    GetPlayerLoopHooks() = kRecordingTable;
    GetPlayerLoopHooks()[20] = &CallsThePlayerLoopTwice;
    LogCapture log;
    PlayerLoop();
    const std::string message =
        "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
        "Please contact Customer Support with a sample project so that we can reproduce the problem and "
        "troubleshoot it.";
    ASSERT_EQ(log.Count(), 2u);
    for (const LogCapture::Entry& entry : log.Entries())
    {
        EXPECT_EQ(entry.type, LogType_Error);
        EXPECT_EQ(entry.text, message);
    }
    // The recursive calls did nothing: each slot ran once, slot 20 being the recursing hook.
    std::vector<int> expected = Range(1, 98);
    // Index 19 is slot 20. The plain run from 1 to 98 is right because the first frame of a new
    // TimeManager takes exactly one fixed step.
    expected[19] = -1;
    EXPECT_EQ(Calls(), expected);

    // The guard is down again after the frame.
    log.Clear();
    // Emptying the slot stops the recursion, so an error in the next frame could only come from a
    // guard left up by the previous one.
    GetPlayerLoopHooks()[20] = nullptr;
    PlayerLoop();
    EXPECT_EQ(log.Count(), 0u);
}

// Compares the live table with the descriptions in kPlayerLoopSlots in both directions: a slot
// credited to the player must be filled, and any other must stay null, apart from the one filled
// beforehand. A hook added to or removed from the player therefore needs its slot description and
// the count below changed with it.
TEST_F(PlayerLoopTest, RegistrationFillsExactlyThePlayersSlots)
{
    // A module's hook already in place stays.
    GetPlayerLoopHooks()[39] = &RecordSlot<39>;
    RegisterPlayerLoopHooks();
    const PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
    int filled = 0;
    for (const PlayerLoopSlotInfo& info : kPlayerLoopSlots)
    {
        SCOPED_TRACE(info.slot);
        const bool byPlayer =
            info.filler == kPlayerLoopFilledByPlayer || info.filler == kPlayerLoopFilledWithEmpty;
        filled += byPlayer;
        if (info.slot == 39)
            EXPECT_EQ(hooks[39], &RecordSlot<39>);
        else
            EXPECT_EQ(hooks[info.slot] != nullptr, byPlayer);
    }
    // The count includes slots 8, 15 and 32, which hold the shared empty function; 45 slots hold
    // hooks that do something.
    EXPECT_EQ(filled, 48);
    EXPECT_EQ(hooks[1], &FrameStartTimeUpdate);
    EXPECT_EQ(hooks[8], hooks[15]);
    EXPECT_EQ(hooks[8], hooks[32]);
    // Slots 52 and 65 are two delayed-call stages with the same mask, 2, so one function serves
    // both.
    EXPECT_EQ(hooks[52], hooks[65]);
    EXPECT_NE(hooks[8], hooks[52]);
    for (int never : {6, 7, 14, 22, 25, 28, 29, 76, 93, 94, 96})
    {
        EXPECT_EQ(hooks[never], nullptr) << never;
        // kPlayerLoopSlots is a plain array counted from 0, so slot n is entry n - 1. The names
        // checked below follow the same rule: index 19 describes slot 20 and index 46 describes
        // slot 47.
        EXPECT_EQ(kPlayerLoopSlots[never - 1].filler, kPlayerLoopNeverFilled) << never;
    }
    EXPECT_STREQ(kPlayerLoopSlots[19].hook, "UpdateRendererVisibility");
    EXPECT_STREQ(kPlayerLoopSlots[44].hook, "LatchInputResetRequest");
    EXPECT_STREQ(kPlayerLoopSlots[46].hook, "SendMouseEventsHook");
    EXPECT_STREQ(kPlayerLoopSlots[85].hook, "ClearPerFrameRendererEntries");
}

// The user data is the mode number itself cast to a pointer, not an address, and must never be
// dereferenced.
int32_t RunMode(Object*, void* userData)
{
    Calls().push_back(static_cast<int>(reinterpret_cast<intptr_t>(userData)));
    return 0;
}

// For each stage, one call is queued under each of the four modes and the hook is called directly,
// without a frame around it. Only the call whose mode matches the stage's mask may run: slot 27
// must record 4 and leave 1, 2 and 32 waiting.
TEST_F(PlayerLoopTest, DelayedCallHooksRunTheirModes)
{
    RegisterPlayerLoopHooks();
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    GetManagerContext().SetManager(kManagerDelayedCallManager, manager);
    RecordingComponent::Log targetLog;
    RecordingComponent* target = RecordingComponent::Create(&targetLog);
    // No frame runs here to latch this flag, and without it the fixed stage in slot 42 would do
    // nothing.
    GetPlayerLoopFlags().worldPlaying = true;
    const std::map<int, int> expectedMode{{27, 4}, {42, 1}, {52, 2}, {65, 2}, {83, 32}};
    for (const auto& [slot, mode] : expectedMode)
    {
        SCOPED_TRACE(slot);
        for (int32_t queued : {1, 2, 4, 32})
            manager->CallDelayed(&RunMode, target, -1.0f,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(queued)), 0.0f, nullptr,
                                 queued);
        Calls().clear();
        GetPlayerLoopHooks()[slot]();
        EXPECT_EQ(Calls(), std::vector<int>{mode});
        // Drops the three calls the hook left waiting; otherwise the next slot would find them
        // next to its own four, and slot 65 could run leftovers from slot 52.
        manager->Clear();
    }
    // The fixed stage waits for a playing world, the end-of-frame stage for a rendered frame.
    for (int32_t queued : {1, 32})
        manager->CallDelayed(&RunMode, target, -1.0f, reinterpret_cast<void*>(static_cast<intptr_t>(queued)),
                             0.0f, nullptr, queued);
    Calls().clear();
    // Both queued calls match the masks of the hooks called next, so an empty record can only mean
    // that the two conditions held them back.
    GetPlayerLoopFlags().worldPlaying = false;
    SetRenderThisFrame(false);
    GetPlayerLoopHooks()[42]();
    GetPlayerLoopHooks()[83]();
    EXPECT_TRUE(Calls().empty());
    DeleteObjectImmediate(target);
    DeleteObjectImmediate(manager);
}

void InstallRecordingServices()
{
    PlayerLoopServices& s = GetPlayerLoopServices();
// Each service gets a captureless lambda, which converts to the function pointer the field needs,
// and the stringized field name becomes the log entry. A renamed field therefore changes the text
// the tests must expect. The macro is defined again further down because the second group of
// fields belongs to another struct.
#define RECORD(field) s.field = [] { Asked().push_back(#field); };
    RECORD(recordPreviousFrameState)
    RECORD(updateRendererVisibility)
    RECORD(renderManagerPreRender)
    RECORD(batchModeCameraUpdate)
    RECORD(clearPerFrameRendererEntries)
    RECORD(updateSkinnedMeshes)
    RECORD(runAssetBundleCallbacks)
    RECORD(finishCacheDownloadJobs)
    RECORD(updateMouseOverWindow)
    RECORD(presentPendingFrame)
    RECORD(endFrameAndPresent)
    RECORD(screenManagerUpdate)
    RECORD(processScreenshotRequest)
    RECORD(processInput)
    RECORD(clearInputFrameState)
    RECORD(resetInputAxes)
    RECORD(flushInputEvents)
    RECORD(processPluginEventQueue)
    RECORD(applyScheduledShaderFallbacks)
    RECORD(networkManagerUpdate)
    RECORD(masterServerUpdate)
#undef RECORD
    SetRenderFrameForTests([] { Asked().push_back("renderFrame"); });
    // Written out because this service takes an argument. Logging the number with the name makes
    // the frame count part of what the test checks.
    s.collectTempRenderTextures = [](int32_t frames)
    { Asked().push_back("collect " + std::to_string(frames)); };
    PlayerLoopExtensionCallbacks& e = GetPlayerLoopExtensionCallbacks();
#define RECORD(field) e.field = [] { Asked().push_back(#field); };
    RECORD(canvasB1)
    RECORD(canvasB2)
    RECORD(canvasC1)
    RECORD(canvasC2)
    RECORD(vrLateUpdate)
    RECORD(vrEndOfFrame)
    RECORD(vrPostPresent)
    RECORD(textGeneratorPurge)
#undef RECORD
}

// Runs whole frames and compares everything that was asked with an exact list, so a service asked
// once too often fails as surely as one left out. Only the set of requests and their counts are
// checked here, not their order.
TEST_F(PlayerLoopTest, PlayerHooksAskTheirServicesAsRenderingAndBatchModeAllow)
{
    RegisterPlayerLoopHooks();
    InstallRecordingServices();
    RecordingDevice device(false);
    SetCurrentGfxDeviceForThread(&device);
    using Names = std::vector<std::string>;
    const Names always{"runAssetBundleCallbacks",
                       "reset unthreaded",
                       "finishCacheDownloadJobs",
                       "collect 15",
                       "textGeneratorPurge",
                       "processInput",
                       "processPluginEventQueue",
                       "vrLateUpdate",
                       "canvasB1",
                       "canvasB2",
                       "renderManagerPreRender",
                       "canvasC1",
                       "canvasC2",
                       "clearPerFrameRendererEntries",
                       "screenManagerUpdate",
                       "clearInputFrameState",
                       "flushInputEvents",
                       "applyScheduledShaderFallbacks"};
    struct Case
    {
        bool render;
        bool batch;
        Names expected;
    };
    // Each list adds to the 18 entries asked in every case. Batch mode asks for
    // batchModeCameraUpdate in place of renderFrame and leaves out the mouse-over-window update
    // and both present calls, giving 24 entries. A frame that does not render still updates the
    // mouse-over window and presents a pending frame, but skips skinning, visibility and
    // screenshots, giving 20.
    const Case cases[] = {
        {true,
         false,
         {"updateMouseOverWindow", "presentPendingFrame", "updateRendererVisibility", "updateSkinnedMeshes",
          "renderFrame", "vrEndOfFrame", "processScreenshotRequest", "endFrameAndPresent", "vrPostPresent"}},
        {true,
         true,
         {"updateRendererVisibility", "updateSkinnedMeshes", "batchModeCameraUpdate", "vrEndOfFrame",
          "processScreenshotRequest", "vrPostPresent"}},
        {false, false, {"updateMouseOverWindow", "presentPendingFrame"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "render " << c.render << " batch " << c.batch);
        SetBatchMode(c.batch);
        SetRenderThisFrame(c.render);
        Asked().clear();
        PlayerLoop();
        Names expected = always;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        Names asked = Asked();
        // Both lists are sorted because the expected one joins the common entries and the case's
        // own without regard to slot order. Sorting keeps duplicates, so the comparison still
        // counts them.
        std::sort(expected.begin(), expected.end());
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, expected);
    }
    // Without a NetworkManager or MasterServerInterface their updates are never asked for.
    EXPECT_EQ(std::count(Asked().begin(), Asked().end(), "networkManagerUpdate"), 0);
}

TEST_F(PlayerLoopTest, TextFieldTakingTheKeyboardDuringAFrameResetsInput)
{
    RegisterPlayerLoopHooks();
    InstallRecordingServices();
    // Static so that the captureless lambdas can read and write it; a plain local would need a
    // capture, and the result would no longer convert to a function pointer.
    static bool s_TextField;
    GetPlayerLoopServices().getTextFieldInput = [] { return s_TextField; };
    // Hook 46 stands for the GUI that gives a text field the keyboard mid-frame.
    struct Case
    {
        bool atStart;
        bool atEnd;
        bool reset;
    };
    // Only the change from no text field to a text field within one frame resets the input. One
    // that had the keyboard from the start, or none at all, must leave the axes alone, or typing
    // would reset them every frame.
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}})
    {
        static bool s_AtEnd;
        s_TextField = c.atStart;
        s_AtEnd = c.atEnd;
        GetPlayerLoopHooks()[46] = [] { s_TextField = s_AtEnd; };
        Asked().clear();
        PlayerLoop();
        EXPECT_EQ(std::count(Asked().begin(), Asked().end(), "resetInputAxes"), c.reset ? 1 : 0);
    }
}

struct RecordedInvocation
{
    std::string method;
    std::vector<int32_t> integers;
};
std::vector<RecordedInvocation>& Invocations()
{
    static std::vector<RecordedInvocation> invocations;
    return invocations;
}

TEST_F(PlayerLoopTest, MouseEventsGoToTheScriptsOnlyWhenTheBuildUsesThem)
{
    ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    const ScriptingInvocationRuntime savedRuntime = runtime;
    // An arbitrary non-null value that is only compared, never dereferenced. It lets the invoke
    // callback recognize the method that the lookup returned.
    static ScriptingMethod* const kMethod = reinterpret_cast<ScriptingMethod*>(0x10);
    runtime.findMethodInAssembly = [](const char* assembly, const char* classNamespace, const char* className,
                                      const char* methodName) -> ScriptingMethodHandle
    {
        const std::string name =
            std::string(assembly) + ":" + classNamespace + "." + className + "::" + methodName;
        // Answers only to the exact assembly, namespace, class and method, so a lookup under any
        // other name gets a null method and the test sees no matching call.
        return {name == "NimboEngine.dll:NimboEngine.SendMouseEvents::DoSendMouseEvents" ? kMethod : nullptr, false};
    };
    runtime.invoke = [](const ScriptingInvocation& invocation, ScriptingExceptionPtr*) -> ScriptingObjectPtr
    {
        RecordedInvocation call{invocation.method.method == kMethod ? "DoSendMouseEvents" : "?", {}};
        // Reads each argument as a pointer to a 32-bit integer, which fits the single integer
        // argument this test expects. A hook passing another type would need its own reading here.
        for (int i = 0; i < invocation.count; ++i)
            call.integers.push_back(*static_cast<const int32_t*>(invocation.arguments[i]));
        Invocations().push_back(call);
        return nullptr;
    };
    Invocations().clear();
    RegisterPlayerLoopHooks();

    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    GetManagerContext().SetManager(kManagerBuildSettings, settings);
    for (const bool uses : {true, false})
    {
        // Changed on the same settings object between frames, so the hook has to read the flag
        // every frame; a value remembered from registration would fail the second pass.
        settings->usesOnMouseEvents = uses;
        Invocations().clear();
        PlayerLoop();
        if (uses)
        {
            ASSERT_EQ(Invocations().size(), 1u);
            EXPECT_EQ(Invocations()[0].method, "DoSendMouseEvents");
            EXPECT_EQ(Invocations()[0].integers, std::vector<int32_t>{1});
        }
        else
            EXPECT_TRUE(Invocations().empty());
    }
    DeleteObjectImmediate(settings);
    // The fixture does not save the scripting runtime, so the test puts it back itself; otherwise
    // later tests would go on calling these lambdas.
    runtime = savedRuntime;
}

TEST_F(PlayerLoopTest, DeviceHooksResetStatsOnTheirSideAndAdvanceTheGeometryFrame)
{
    RegisterPlayerLoopHooks();
    for (const bool threaded : {false, true})
    {
        RecordingDevice device(threaded);
        SetCurrentGfxDeviceForThread(&device);
        Asked().clear();
        // The counter is shared by the whole process and not reset between passes, so the
        // expectations are relative to its current value. If it stands at 7, two frames must hand
        // the device 7 and 8 and leave it at 9.
        const int first = static_cast<int>(GetDynamicGeometryFrame());
        PlayerLoop();
        PlayerLoop();
        EXPECT_EQ(Asked(), (std::vector<std::string>(2, threaded ? "reset threaded" : "reset unthreaded")));
        // The frames handed to the device are those the shared dynamic-geometry frame ended, so
        // chunks made during a frame are numbered from 0 again in the next.
        EXPECT_EQ(device.frames, (std::vector<int>{first, first + 1}));
        EXPECT_EQ(static_cast<int>(GetDynamicGeometryFrame()), first + 2);
    }
}

TEST_F(PlayerLoopTest, FramePacingFollowsVerticalSyncOrTheTargetFrameRate)
{
    static int32_t s_VSync, s_Refresh;
    GetPlayerLoopServices().getVSyncCount = [] { return s_VSync; };
    GetPlayerLoopServices().getCurrentRefreshRate = [] { return s_Refresh; };
    struct Case
    {
        const char* name;
        int32_t vSync;
        int32_t refresh;
        int32_t deviceVBlanks;
        int32_t target;
        float rate; // 0: no wait
    };
    // A non-zero vSync count takes precedence over the target rate. Above what the device handles,
    // the rate is refresh / vSync: 60 / 2 = 30 and 144 / 3 = 48, with an unknown refresh rate
    // counted as 60. At or below it there is no wait and the target is ignored, which is why 300
    // and 20 have no effect, the latter because -1 is below 0. With vSync 0 the target decides:
    // 5000 is limited to 1000, while 0 and -1 mean no limit.
    const Case cases[] = {
        {"vSync 2 at 60 Hz", 2, 60, 0, -1, 30.0f},
        {"vSync 2, refresh unknown", 2, 0, 0, -1, 30.0f},
        {"vSync 3 at 144 Hz, the device waits for 2", 3, 144, 2, -1, 48.0f},
        {"vSync 1 done by the device", 1, 60, 1, 300, 0.0f},
        {"target 5000", 0, 60, 4, 5000, 1000.0f},
        {"target 45", 0, 60, 0, 45, 45.0f},
        {"negative vSync is within what any device handles", -1, 60, 0, 20, 0.0f},
        {"target 0", 0, 60, 0, 0, 0.0f},
        {"target -1", 0, 60, 0, -1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_VSync = c.vSync;
        s_Refresh = c.refresh;
        GetGraphicsCaps().maxVSyncCount = c.deviceVBlanks;
        EXPECT_EQ(GetVBlankCountHandledByDevice(), c.deviceVBlanks);
        SetTargetFrameRate(c.target);
        const double syncBefore = time->GetLastSyncTime();
        const float rate = PacedRate();
        if (c.rate > 0.0f)
            EXPECT_NEAR(rate, c.rate, c.rate * 1e-4);
        else
            EXPECT_EQ(rate, 0.0f);
        // When the device does the pacing, the sync time must stay as it was through both frames
        // of PacedRate. A vSync of 0 is left out because those cases follow the target rate.
        if (c.vSync != 0 && c.vSync <= c.deviceVBlanks)
        {
            EXPECT_EQ(time->GetLastSyncTime(), syncBefore) << "the device paces: no sync taken";
        }
        // Puts the next case far beyond the last frame of this one, so no remaining wait carries
        // over.
        ScriptedClock::now += 1.0;
    }
}

// A frame runs if it may start or if the cluster synchronizes; only when both fail is it held
// back. A held-back frame must leave the frame count, the current time and the sync time unchanged
// and must not record previous-frame state, since that would overwrite the data of the last frame
// that ran.
TEST_F(PlayerLoopTest, ClusterFrameThatCannotSynchronizeKeepsThePreviousTime)
{
    static bool s_MayStart, s_Synchronizes;
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.clusterRendererExists = [] { return true; };
    services.clusterFrameMayStart = [] { return s_MayStart; };
    services.clusterSynchronize = [] { return s_Synchronizes; };
    static int s_PreviousFrameRecords = 0;
    services.camerasNeedPreviousFrameData = [] { return true; };
    services.recordPreviousFrameState = [] { ++s_PreviousFrameRecords; };
    SetTargetFrameRate(30);
    s_MayStart = true;
    // Two normal frames first give the manager times that are already under way, so an unchanged
    // value in the first case really means that the frame was held back.
    FrameStartTimeUpdate();
    FrameStartTimeUpdate();
    ScriptedClock::now += 0.25;
    struct Case
    {
        bool mayStart;
        bool synchronizes;
        bool runs;
    };
    for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}})
    {
        s_MayStart = c.mayStart;
        s_Synchronizes = c.synchronizes;
        const int32_t frames = time->GetFrameCount();
        const double now = time->GetCurTime();
        const double sync = time->GetLastSyncTime();
        s_PreviousFrameRecords = 0;
        FrameStartTimeUpdate();
        EXPECT_EQ(time->GetFrameCount(), frames + (c.runs ? 1 : 0));
        EXPECT_EQ(time->GetCurTime() != now, c.runs);
        EXPECT_EQ(time->GetLastSyncTime() != sync, c.runs);
        EXPECT_EQ(s_PreviousFrameRecords, c.runs ? 1 : 0);
        // A quarter of a second is well over the 33 ms period at 30 frames per second, so a frame
        // that runs is certain to see different times from the one before.
        ScriptedClock::now += 0.25;
    }
}

TEST_F(PlayerLoopTest, VRDeviceThatPacesItselfSkipsTheWaitButNotTheTimeUpdate)
{
    GetPlayerLoopServices().vrDevicePacesFrames = [] { return true; };
    SetTargetFrameRate(30);
    EXPECT_EQ(PacedRate(), 0.0f);
    // Still the value of a new manager, so neither of the two frames inside PacedRate took a sync.
    // The frame count of 2 shows that both nevertheless updated the time.
    EXPECT_EQ(time->GetLastSyncTime(), 0.0);
    EXPECT_EQ(time->GetFrameCount(), 2);
}

TEST_F(PlayerLoopTest, WithoutATimeManagerTheFixedBlockNeverRuns)
{
    GetPlayerLoopHooks() = kRecordingTable;
    // Slot 1 gets the real hook, which has to cope with the missing manager. It does not record
    // itself, so the expected calls start at 2.
    GetPlayerLoopHooks()[1] = &FrameStartTimeUpdate;
    GetManagerContext().SetManager(kManagerTimeManager, nullptr);
    PlayerLoop();
    std::vector<int> expected = Range(2, 31);
    for (int slot : Range(43, 98))
        expected.push_back(slot);
    EXPECT_EQ(Calls(), expected);
}
} // namespace
