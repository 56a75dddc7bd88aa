// Culling groups as a game's script uses them, on the player's own start-up and frames on OpenGL
// core (Mesa's llvmpipe through EGL) over a folder our builder writes: "level0" holds two cameras
// back to back and the script that keeps the groups. The engine's calls of the managed
// "SendEvents" are watched on their way into the real runtime.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Starts one player for the whole suite and drives a managed probe inside it to check what culling
// groups report. Suite setup replaces the runtime's invoke pointer with WatchSendEvents, which
// records matching calls in s_Sent and forwards them, so a test can compare the engine's calls
// with the events the script collected. Tests step frames to make the cameras cull, then read the
// probe's answers as text or numbers. Player, manager and record are shared, so SetUp empties the
// record and tests compare group counts with one taken beforehand.
constexpr const char* kCullingGroupAssembly = "Assembly - CullingGroupPlayerProbe.dll";
constexpr const char* kCullingGroupProbe = "CullingGroupPlayerProbe";
constexpr const char* kNotDisposedMessage = "Culling group was not disposed. You have to call Dispose explicitly from "
                                            "the main thread. This will likely result in a crash.";

void DescribeTwoCameras(DataFolderDescription& description)
{
    // This assignment replaces the whole description, so the fields below have to be set after it.
    description = ScriptedFolderDescription(CULLING_GROUP_PLAYER_PROBE_ASSEMBLY_PATH, kCullingGroupProbe);
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    // Both cameras stand at the origin and the second is turned half a circle, so a sphere ahead
    // of one is behind the other.
    description.rootRotations = {RotationAboutY(0.0f), RotationAboutY(180.0f)};
    // The leading 0 and 1 are root indices. The lower depth renders first, which puts the front
    // camera's events before the back camera's in the expected lists.
    description.describedComponents.insert(
        description.describedComponents.end(),
        {{0, R"({"class": "Camera", "m_Depth": 0})"}, {1, R"({"class": "Camera", "m_Depth": 1})"}});
}

// Every call of the managed "SendEvents": the group's managed object and the event count.
struct SentEvents
{
    // Used as an identity: CountsSentTo compares the pointer and nothing here reads through it.
    ScriptingObjectPtr group;
    int32_t count;
};
std::vector<SentEvents> s_Sent;
// Null until the hook is installed, which is how the teardown knows whether there is a pointer to
// put back.
ScriptingObjectPtr (*s_RuntimeInvoke)(const ScriptingInvocation&, ScriptingExceptionPtr*) = nullptr;

// Has the signature of the runtime's invoke pointer, whose place it takes. It records first and
// then forwards the call unchanged, so result and exception reach the caller as they would without
// the hook.
ScriptingObjectPtr WatchSendEvents(const ScriptingInvocation& call, ScriptingExceptionPtr* exception)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    // The IsNull test keeps an unresolved method from matching a call, and the count of two must
    // hold before argument slot 1 is read.
    if (common != nullptr && !common->cullingGroupSendEvents.IsNull() && call.method == common->cullingGroupSendEvents &&
        call.GetArgumentCount() == 2)
    {
        int32_t count = -1;
        // The slot holds the address of the integer, not its value, so four bytes are copied from
        // there.
        std::memcpy(&count, call.GetArguments()[1], sizeof(count));
        s_Sent.push_back({call.object, count});
    }
    return s_RuntimeInvoke(call, exception);
}

// A negative argument means that none is passed, so group index 0 still reaches the probe as a
// real argument.
ScriptingObjectPtr CallProbe(const char* method, int argument = -1)
{
    ScriptingInvocation call(kCullingGroupAssembly, "", kCullingGroupProbe, method);
    if (argument >= 0)
        call.AddInt(argument);
    return call.Invoke();
}

// The casts are unchecked, so the probe method must return an array of strings. The texts are
// copied out, and later managed calls cannot change them.
std::vector<std::string> Texts(ScriptingObjectPtr array)
{
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(array);
    std::vector<std::string> texts;
    for (size_t i = 0; i < GetScriptingArrayLength(managed); ++i)
        texts.push_back(
            ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(managed, i))).c_str());
    return texts;
}

std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

// Keeps call order and reaches back to the last clear of s_Sent: {1, 1} is two calls carrying one
// event apiece, {0, 0} two calls with empty lists.
std::vector<int32_t> CountsSentTo(ScriptingObjectPtr group)
{
    std::vector<int32_t> counts;
    for (const SentEvents& sent : s_Sent)
        if (sent.group == group)
            counts.push_back(sent.count);
    return counts;
}

class CullingGroupPlayer : public ::testing::Test
{
protected:
    // A failing step returns early and leaves s_Started false; the assertion in SetUp then fails
    // the tests instead of letting them run without a player.
    static void SetUpTestSuite()
    {
        // The default action of SIGALRM ends the process, so a hung start-up or frame cannot block
        // the run for longer than this.
        alarm(120);
        // mkdtemp writes the chosen name over the trailing X characters, so it needs this writable
        // string.
        std::string pattern = TemporaryPath("nimbo-cullinggroup-gl-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        s_Folder = pattern;
        const std::string data = s_Folder + "/Game_Data";
        if (!WriteDataFolderInChildProcess(data, &DescribeTwoCameras))
            return;
        s_Started = StartPlayer(data, {}, 2);
        if (!s_Started)
            return;
        ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        // The original pointer is saved before the swap because WatchSendEvents calls through it.
        // Hooking after the start also leaves start-up calls out of the record.
        s_RuntimeInvoke = runtime.invoke;
        runtime.invoke = &WatchSendEvents;
    }
    static void TearDownTestSuite()
    {
        // Put back before the player stops, so shutdown does not run through the hook. If setup
        // ended early there is nothing saved, and writing it would leave the runtime with a null
        // pointer.
        if (s_RuntimeInvoke != nullptr)
            GetScriptingInvocationRuntime().invoke = s_RuntimeInvoke;
        s_RuntimeInvoke = nullptr;
        if (s_Started)
            StopPlayer(s_Folder);
        s_Started = false;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Started);
        ASSERT_NE(GetCullingGroupManager(), nullptr);
        // Frames stepped by an earlier test may have left calls here.
        s_Sent.clear();
    }

    static inline std::string s_Folder;
    static inline bool s_Started = false;
};

TEST_F(CullingGroupPlayer, SendEventsIsCalledTwicePerCullOfTheTargetCameraWithItsChangesOnly)
{
    const int before = GetCullingGroupManager()->GetCullingGroupCount();
    ScriptingInvocation make(kCullingGroupAssembly, "", kCullingGroupProbe, "MakeGroups");
    ASSERT_TRUE(make.InvokeReturningBool());
    ASSERT_EQ(GetCullingGroupManager()->GetCullingGroupCount(), before + 3);
    ScriptingObjectPtr front = CallProbe("Group", 0);
    ScriptingObjectPtr back = CallProbe("Group", 1);
    ScriptingObjectPtr none = CallProbe("Group", 2);
    ASSERT_NE(front, nullptr);

    // One frame culls once for both cameras. Sphere 0 is ahead of the front camera and sphere 1
    // ahead of the back one, so the two groups report mirrored results.
    StepPlayerFrames(1);
    // Each camera's cull: the newly visible sphere, then the one that changed band out of view.
    EXPECT_EQ(Texts(CallProbe("TakeEvents")),
              (std::vector<std::string>{"front 0 visible True was False distance 1 from 0",
                                        "front 1 visible False was False distance 1 from 0",
                                        "back 1 visible True was False distance 1 from 0",
                                        "back 0 visible False was False distance 1 from 0"}));
    EXPECT_EQ(CountsSentTo(front), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(CountsSentTo(back), (std::vector<int32_t>{1, 1}));
    EXPECT_TRUE(CountsSentTo(none).empty()) << "a group without a target camera hears nothing";

    // Nothing changed for the target cameras: both lists are sent, empty, on every cull.
    s_Sent.clear();
    // Two frames with two calls per cull make four calls for a group. The total of 8 below leaves
    // no room for a call to the group without a camera.
    StepPlayerFrames(2);
    EXPECT_TRUE(Texts(CallProbe("TakeEvents")).empty());
    EXPECT_EQ(CountsSentTo(front), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(CountsSentTo(back), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(s_Sent.size(), 8u);

    CallProbe("DisposeGroups");
    EXPECT_EQ(GetCullingGroupManager()->GetCullingGroupCount(), before);
    // Cleared after the disposal, so what is checked below can come only from the following frame.
    s_Sent.clear();
    StepPlayerFrames(1);
    EXPECT_TRUE(s_Sent.empty());
}

TEST_F(CullingGroupPlayer, IndexChecksRaiseTheScriptsExceptions)
{
    const std::string outOfRange = "System.IndexOutOfRangeException: Sphere index is out of range.";
    // The seventh entry shows the group is already gone, yet the eighth still gives the firstIndex
    // text, which is possible only if the index is tested first.
    EXPECT_EQ(Texts(CallProbe("Exceptions")),
              (std::vector<std::string>{outOfRange, outOfRange, outOfRange,
                                        "System.IndexOutOfRangeException: firstIndex must not be negative.", "", "2",
                                        "System.NullReferenceException: GetRef",
                                        "System.IndexOutOfRangeException: firstIndex must not be negative.", ""}))
        << "the first index is checked before the group; a second Dispose finds nothing to do";
}

// Each refused call logs once and changes nothing: the count stays 2 and the bands stay (5, 20).
TEST_F(CullingGroupPlayer, RefusedCountsAndDistancesAreLoggedAndChangeNothing)
{
    const std::string outOfRange = "System.IndexOutOfRangeException: Sphere index is out of range.";
    std::vector<LogCapture::Entry> entries;
    {
        // The capture lives just for the probe call; its entries are copied out so they can be
        // checked after it has ended.
        LogCapture log;
        EXPECT_EQ(Texts(CallProbe("Refusals")), (std::vector<std::string>{outOfRange, ""}));
        entries = log.Entries();
    }
    // Fatal on purpose, since the lines below index entries 0 to 2.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "Bounding sphere count must be less or equal to the bounding sphere array.");
    EXPECT_EQ(entries[0].type, LogType_Warning);
    EXPECT_EQ(entries[1].text, "CullingGroup only supports a maximum of 127 bounding distances.");
    EXPECT_EQ(entries[1].type, LogType_Error);
    EXPECT_EQ(entries[2].text, "CullingGroup bounding distances must be sorted in ascending order.");
    EXPECT_EQ(entries[2].type, LogType_Error);

    StepPlayerFrames(1);
    // Both spheres are 10 away: band 1 of (5, 20) (128 distances 0..127 would give 10, (10, 5) 0).
    // The camera behind culls after the target and clears the current visible bits, so a query
    // finds none, while IsVisible answers what the target camera last reported.
    EXPECT_EQ(Text(CallProbe("RefusalsAfterFrame")), "1 1 True False 0");
}

TEST_F(CullingGroupPlayer, DisposingTwiceIsHarmlessAndTheFinalizerOfADisposedGroupIsSilent)
{
    CullingGroupManager& manager = *GetCullingGroupManager();
    const int before = manager.GetCullingGroupCount();
    LogCapture log;
    EXPECT_EQ(Text(CallProbe("DisposeTwiceThenCollect")), "");
    // A finalizer that still had a group to release would log the not-disposed message here and
    // raise the queued count checked below.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(manager.GetCullingGroupCount(), before);
    EXPECT_EQ(manager.GetQueuedDisposalCount(), 0);
}

// Differs from CallProbe in passing its argument whatever its value and in returning an integer
// rather than an object.
int32_t ProbeInt(const char* method, int argument)
{
    ScriptingInvocation call(kCullingGroupAssembly, "", kCullingGroupProbe, method);
    call.AddInt(argument);
    return call.InvokeReturningInt();
}

TEST_F(CullingGroupPlayer, BandsAreMeasuredFromTheReferenceTransformWhileItExists)
{
    // The steps must run in order with a frame between them, because a step reads the band that
    // the preceding cull measured. With limits 5 and 50 the distances give 0 inside the sphere, 1
    // at 30 and 2 at 190.
    ASSERT_EQ(ProbeInt("ReferenceStep", 0), 0);
    StepPlayerFrames(1);
    EXPECT_EQ(ProbeInt("ReferenceStep", 1), 0) << "the sphere contains the transform's position";
    StepPlayerFrames(1);
    EXPECT_EQ(ProbeInt("ReferenceStep", 2), 1) << "30 away: beyond 5, within 50";
    StepPlayerFrames(1);
    EXPECT_EQ(ProbeInt("ReferenceStep", 3), 2) << "the transform is gone: 190 from the stored point";

    const int before = GetCullingGroupManager()->GetCullingGroupCount();
    EXPECT_EQ(Text(CallProbe("EnabledRoundTrip")), "True False True");
    EXPECT_EQ(GetCullingGroupManager()->GetCullingGroupCount(), before);
}

// The finalizer thread only logs and queues; the group is disposed and freed on the main thread
// by the next camera's cull.
TEST_F(CullingGroupPlayer, AGroupLeftToTheFinalizerIsDisposedOnTheMainThreadByTheNextCull)
{
    CullingGroupManager& manager = *GetCullingGroupManager();
    const int before = manager.GetCullingGroupCount();
    LogCapture log;
    CallProbe("ForgetGroups", 4);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // The collector need not find all four groups unreachable, so at least one is required and the
    // real number is taken from the log.
    ASSERT_GE(entries.size(), 1u) << "the collector finalized none of the four groups";
    for (const LogCapture::Entry& entry : entries)
    {
        EXPECT_EQ(entry.text, kNotDisposedMessage);
        EXPECT_FALSE(entry.isMainThread);
    }
    const int finalized = int(entries.size());
    EXPECT_EQ(manager.GetQueuedDisposalCount(), finalized);
    EXPECT_EQ(manager.GetCullingGroupCount(), before + 4) << "still listed until the main thread disposes them";

    StepPlayerFrames(1);
    EXPECT_EQ(manager.GetQueuedDisposalCount(), 0);
    // If three of the four were finalized, the count falls from before + 4 to before + 1, and the
    // group not yet collected stays listed.
    EXPECT_EQ(manager.GetCullingGroupCount(), before + 4 - finalized);
}
} // namespace
