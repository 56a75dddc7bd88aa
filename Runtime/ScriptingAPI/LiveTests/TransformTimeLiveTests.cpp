// Transform and Time called from scripts on the real runtime, the engine started as the player
// starts it: a child process writes a data folder with our builder (the first scene's root holds
// a behaviour that moves its transform by the frame's delta), this process loads it and runs real
// frames of the player loop on a scripted clock. Probes of a test assembly make the calls and
// hand the results back.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace transform_time_live
{
namespace
{
// Runs probe methods of a test assembly inside a started engine and compares the numbers and text
// they return with values worked out by hand. Small wrappers make the calls and turn the returned
// string, array or boxed number into native values. Time is under the tests' control: Frame moves
// the clock on and runs the player loop once, and each clock read adds a tick that is normally
// zero. The engine starts once for the suite, so scene, time scale and capture frame rate carry
// over from one test to the next, and a test that changes them has to leave values the later ones
// can start from.
constexpr const char* kAssembly = "Assembly - TransformTime.dll";
// The environment registered below is given both strings. WriteFolder and SetUpTestSuite read
// s_Data, so it has to hold the folder's path before either runs.
std::string s_Root;
std::string s_Data;
// The engine asks for this path through a plain function pointer that carries no context, so the
// path has to live in a static. It is assigned in the child and again in this process, since
// neither sees the other's statics.
core::string s_ScriptingDataFolder;
// The scripted real clock: each read moves it on by s_Tick, as a real clock moves while a frame runs.
double s_Now = 0.0;
// Zero keeps the clock still between calls of Frame, which the exact comparisons need. The frame
// test raises it for a while so that two reads within one frame differ.
double s_Tick = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Runs in the child, so the classes and the file system set up here are not left behind in the
// process that runs the tests. The result follows the exit code convention, 0 for success and 1
// after the builder's error has gone to stderr.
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
    description.scripting.gameAssemblies = {TRANSFORM_TIME_ASSEMBLY_PATH};
    // The class name, the empty namespace and the assembly name together identify the script. The
    // assembly name must match the one Call uses, as the tests talk to the same FrameMover class
    // that the scene's behaviour has.
    description.scripting.scripts = {{"FrameMover", "", kAssembly}};
    description.rootCount = 1;
    // Index 0 is the one root that rootCount allows for, and the class named here has to be among
    // the scripts listed above.
    description.describedComponents = {{0, R"({"class": "FrameMover"})"}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The pointer is never read; it exists so that its initializer registers the environment during
// static initialization, before any test runs.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-transform-time-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// Calls a probe method without arguments. The result carries no native type, so the caller has to
// pick the matching reader: Text for a string, Values for an array, Unboxed for a single number.
ScriptingObjectPtr Call(const char* klass, const char* method)
{
    ScriptingInvocation call(kAssembly, "", klass, method);
    return call.Invoke();
}

std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

// Copies a managed array element by element into a vector that outlives it. T must have the size
// of the script's element type, because sizeof(T) is both the stride and the number of bytes
// copied. A wrong type of equal size, such as int for float, goes unnoticed and yields
// reinterpreted bits. An empty array gives an empty vector.
template <typename T>
std::vector<T> Values(ScriptingObjectPtr array)
{
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(array);
    std::vector<T> values(GetScriptingArrayLength(managed));
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(T)), sizeof(T));
    return values;
}

// A null result gives a zero value and not a crash. A call that returned nothing therefore looks
// like an answer of 0, which matters where 0 is the expected value.
template <typename T>
T Unboxed(ScriptingObjectPtr boxed)
{
    T value{};
    if (boxed != nullptr)
        std::memcpy(&value, GetScriptingInvocationRuntime().unbox(boxed), sizeof(T));
    return value;
}

// Returns what the probe reports after the assignment, not the argument, so a refused value shows
// as the scale that was kept.
float SetTimeScale(float scale)
{
    ScriptingInvocation call(kAssembly, "", "TransformProbe", "SetTimeScale");
    call.AddFloat(scale);
    return Unboxed<float>(call.Invoke());
}

// Like SetTimeScale, hands back the rate as the script reads it after setting it.
int32_t SetCaptureFramerate(int32_t rate)
{
    ScriptingInvocation call(kAssembly, "", "TransformProbe", "SetCaptureFramerate");
    call.AddInt(rate);
    return Unboxed<int32_t>(call.Invoke());
}

// The clocks as Time answers them, by name.
struct Clocks
{
    // Filled by a raw copy, so the order of these eleven floats must be that of the array the
    // probe builds. A new clock has to be added at the same place on both sides. Frame counts
    // travel as floats too, which are exact up to 16777216.
    float time, deltaTime, fixedTime, fixedDeltaTime, frameCount, unscaledTime, unscaledDeltaTime,
        timeSinceLevelLoad, smoothDeltaTime, renderedFrameCount, timeScale;
};
// Copies only when the array has exactly the struct's 44 bytes. Any other length leaves all clocks
// at zero, so a mismatch between script and struct shows as failed comparisons and not as shifted
// values.
Clocks ReadClocks()
{
    const std::vector<float> values = Values<float>(Call("TransformProbe", "Clocks"));
    Clocks clocks{};
    if (values.size() * sizeof(float) == sizeof(Clocks))
        std::memcpy(&clocks, values.data(), sizeof(Clocks));
    return clocks;
}

// The clock moves before the loop runs, so the loop finds the given seconds already elapsed. With
// a tick set, the reads made during the frame add to that step.
void Frame(double seconds)
{
    s_Now += seconds;
    PlayerLoop();
}

// The whole engine runs once for the executable; the tests share the loaded scene in order.
class TransformTimeLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The file handler, the screen hook and the clock are put in place before
        // InitializeRuntime, so start-up already finds the replacements.
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        // The clock is moved on first and then returned, so with a tick above zero two reads never
        // give the same time. The second callback ignores its argument and returns at once.
        SetTimeManagerRealtime({[] { return s_Now += s_Tick; }, [](double) {}});
        InitializeRuntime();
        // As the player executable adds it before start-up.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        // The steps depend on each other, and the && chain stops at the first that fails.
        // StartFirstScene reports success with a null pointer, unlike the others, which return
        // true.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        // Has to be reached on failure as well, since it ends the capture. The text becomes the
        // message of the assertion in SetUp and tells why the engine did not start.
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }
    // A fatal failure in SetUp keeps the test body from running, so no test works on an engine
    // that started halfway.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool TransformTimeLive::s_Started = false;
std::string TransformTimeLive::s_LoadConsole;

// Compares as many floats as the list holds, starting at the given address. It cannot see the end
// of the array, so callers check the vector's size first.
void ExpectNear(const float* actual, std::initializer_list<float> expected, float tolerance, const char* what)
{
    size_t i = 0;
    for (float value : expected)
    {
        EXPECT_NEAR(actual[i], value, tolerance) << what << " [" << i << "]";
        ++i;
    }
}

// ---- Transform ----------------------------------------------------------------------------

TEST_F(TransformTimeLive, ChildrenOutOfBoundsRaiseAndSiblingMovesGoToTheClampedPlace)
{
    // The digits are the children in order. Moving 0 to index -1 turns 012 into 120 and reports
    // place 2, so a negative index means the end and not the start. Sending 1 last gives 201, and
    // sending it first gives 120 again. Asking for a child is stricter: both -1 and the count
    // itself raise.
    EXPECT_EQ(Text(Call("TransformProbe", "Siblings")),
              "count 3 012"
              "; child(count) NimboEngine.NimboException: Transform child out of bounds"
              "; child(-1) NimboEngine.NimboException: Transform child out of bounds"
              "; index(-1) 120 at 2"
              "; last 201"
              "; first 120"
              "; root 0 True 120");
}

TEST_F(TransformTimeLive, DetachChildrenLeavesRootsKeepingTheirWorldPositions)
{
    const std::vector<float> v = Values<float>(Call("TransformProbe", "DetachChildren"));
    // Elements 0 to 8 are three positions before the detach and 9 to 17 the same three after it,
    // which is why the loop compares v[9 + i] with v[i]. The size is asserted because the indexing
    // below is unchecked.
    ASSERT_EQ(v.size(), 22u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(v[9 + i], v[i], 1e-4f) << i;
    // Not left where the parent's pose would have put local values.
    EXPECT_NEAR(v[0], 5.0f, 1e-4f);
    EXPECT_NEAR(v[2], -2.0f, 1e-4f);
    EXPECT_EQ(v[18], 0.0f);
    EXPECT_EQ((std::vector<float>(v.begin() + 19, v.end())), (std::vector<float>{1, 1, 1}));
}

TEST_F(TransformTimeLive, ACapacityBelowTheCountWarnsAndTakesTheCount)
{
    LogCapture log;
    // Keeps the expected warning out of the test's own output; the checks read it from the log
    // capture.
    testing::internal::CaptureStdout();
    const std::vector<int32_t> v = Values<int32_t>(Call("TransformProbe", "CapacityBelowCount"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 5);
    // Fatal because the entry at index 0 is read next. Exactly one message also means that the
    // request for 0 is not reported a second time.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[0].text, "Changing desired transform hierarchy capacity (0) to the current transform count (5)");
}

TEST_F(TransformTimeLive, LookAtKeepsTheRotationAtTheOwnPositionAndTurnsZAlongTheUpAxis)
{
    const std::vector<float> v = Values<float>(Call("TransformProbe", "LookAt"));
    // Two quaternions of four floats and three directions of three make 17.
    ASSERT_EQ(v.size(), 17u);
    // Compared exactly, without a tolerance: looking at the own position has no direction, so the
    // rotation must be left untouched and not computed again.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(v[4 + i], v[i]) << i;
    // Looking along the up axis is the degenerate case, where the cross product of direction and
    // up is zero. The forward axis must still end on the target direction.
    ExpectNear(&v[8], {0, 1, 0}, 1e-5f, "straight up");
    ExpectNear(&v[11], {0, -1, 0}, 1e-5f, "straight down");
    ExpectNear(&v[14], {0, 0, 1}, 1e-5f, "at a transform");
}

TEST_F(TransformTimeLive, FindWalksPathsAndIsChildOfTestsItsArgumentFirst)
{
    // The exception texts end right after the colon and the blank, so an exception with a message
    // of its own would fail here. A null argument and a destroyed object give the same text.
    EXPECT_EQ(Text(Call("TransformProbe", "FindAndIsChildOf")),
              "empty True; a/b True; .. True True; missing True; self True True False"
              "; null System.NullReferenceException: "
              "; destroyed self System.NullReferenceException: "
              "; destroyed self, live parent System.NullReferenceException: ");
}

TEST_F(TransformTimeLive, PositionsEulerAnglesAndPointsRoundTrip)
{
    const std::vector<float> v = Values<float>(Call("TransformProbe", "RoundTrips"));
    ASSERT_EQ(v.size(), 15u);
    // World x of 1 and local x of -9 differ by the parent's place, 10 along x. Values that go
    // through a rotation or a matrix get the wider tolerance of 1e-4.
    ExpectNear(&v[0], {1, 2, 3}, 1e-5f, "position");
    ExpectNear(&v[3], {-9, 2, 3}, 1e-5f, "localPosition");
    ExpectNear(&v[6], {0, 90, 0}, 1e-4f, "localEulerAngles");
    ExpectNear(&v[9], {4, -5, 6}, 1e-4f, "InverseTransformPoint(TransformPoint)");
    ExpectNear(&v[12], {4, -5, 6}, 1e-4f, "TransformPoint(InverseTransformPoint)");
}

TEST_F(TransformTimeLive, TranslateRotateAndRotateAroundMoveInTheirSpaces)
{
    const std::vector<float> v = Values<float>(Call("TransformProbe", "Moves"));
    ASSERT_EQ(v.size(), 24u);
    // After a quarter turn about y the own z axis points along +x, so moving 2 along it gives (2,
    // 0, 0), and 2 more along world z gives (2, 0, 2).
    ExpectNear(&v[0], {2, 0, 0}, 1e-5f, "Translate along own z, turned to +x");
    ExpectNear(&v[3], {2, 0, 2}, 1e-5f, "Translate along world z");
    // The same two quarter turns give different results by space. About the own x axis the second
    // turn tips forward from +x down to -y. About the world x axis forward already lies on the
    // axis and stays at +x, while up goes from y to z.
    ExpectNear(&v[6], {0, -1, 0}, 1e-5f, "forward after own y then own x");
    ExpectNear(&v[9], {1, 0, 0}, 1e-5f, "up after own y then own x");
    ExpectNear(&v[12], {1, 0, 0}, 1e-5f, "forward after world y then world x");
    ExpectNear(&v[15], {0, 0, 1}, 1e-5f, "up after world y then world x");
    // A point 2 along x, turned a quarter about the y axis through the origin, lands at (0, 0,
    // -2). The right axis turns with it, so both position and rotation have changed.
    ExpectNear(&v[18], {0, 0, -2}, 1e-5f, "position after RotateAround");
    ExpectNear(&v[21], {0, 0, -1}, 1e-5f, "right after RotateAround");
}

// ---- Time ---------------------------------------------------------------------------------

TEST_F(TransformTimeLive, TheSettableClocksClampAsTheManagerDoes)
{
    // Values outside the limits are pulled to 0.0001 and 10, unlike the time scale, which refuses
    // them. The last answers are 0.02, the fixed step that the frame test further down counts
    // with.
    const std::vector<float> v = Values<float>(Call("TransformProbe", "TimeSetters"));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_FLOAT_EQ(v[0], 0.0001f);
    EXPECT_FLOAT_EQ(v[1], 10.0f);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[3], 0.02f);
    EXPECT_FLOAT_EQ(v[4], 0.02f);
}

TEST_F(TransformTimeLive, TimeScaleOutOfRangeIsLoggedAndIgnored)
{
    // NaN needs its own case, because every ordered comparison with it is false: a check that only
    // asks for "below 0 or above 100" would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {101.0f, -1.0f, nan})
    {
        LogCapture log;
        testing::internal::CaptureStdout();
        const float kept = SetTimeScale(bad);
        testing::internal::GetCapturedStdout();
        // The kept value is 1 for all three, so the test needs a time scale of 1 when it starts.
        EXPECT_EQ(kept, 1.0f) << bad;
        ASSERT_EQ(log.Count(), 1u) << bad;
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        EXPECT_EQ(log.Entries()[0].text, "Time.timeScale is out of range. Needs to be between 0 and 100.");
    }
    // Both ends of the range are accepted without a message. The final 1 is also what puts the
    // shared scale back for the tests that follow.
    LogCapture log;
    EXPECT_EQ(SetTimeScale(100.0f), 100.0f);
    EXPECT_EQ(SetTimeScale(0.0f), 0.0f);
    EXPECT_EQ(SetTimeScale(1.0f), 1.0f);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(TransformTimeLive, ThroughRealFramesTheClocksStepAndTheScriptMovesItsTransform)
{
    // Half a millisecond for each read, so that the two real-time samples a script takes within
    // one frame cannot be equal.
    s_Tick = 0.0005;
    ASSERT_EQ(SetCaptureFramerate(25), 25);
    // The answers of these two calls are dropped. They empty what earlier frames recorded, so that
    // the next take holds just the five frames run here.
    Call("FrameMover", "TakeFrames");
    Call("FrameMover", "TakeFixedSteps");
    // The wall clock's own steps do not matter with a capture frame rate.
    for (double step : {0.001, 0.5, 0.03, 0.0, 0.017})
        Frame(step);
    // Stops the clock again, since the later comparisons of real steps leave no room for drifting
    // reads.
    s_Tick = 0.0;
    const std::vector<float> f = Values<float>(Call("FrameMover", "TakeFrames"));
    // Six floats for each of five frames. The loops use index 0 as the frame count, 1 as time, 2
    // as the delta, 3 as the position, and 4 and 5 as two readings of real time.
    ASSERT_EQ(f.size(), 5u * 6u);
    // Starts at 1 because each frame is compared with the one before it. A rate of 25 makes a step
    // of 0.04 whatever the wall clock did, even for the frame of 0.5 s and the one with no step at
    // all.
    for (size_t frame = 1; frame < 5; ++frame)
    {
        const float* now = &f[frame * 6];
        const float* before = &f[(frame - 1) * 6];
        EXPECT_EQ(now[0], before[0] + 1) << "frameCount, frame " << frame;
        EXPECT_NEAR(now[1] - before[1], 0.04f, 1e-6f) << "time, frame " << frame;
        EXPECT_FLOAT_EQ(now[2], 0.04f) << "deltaTime, frame " << frame;
        EXPECT_NEAR(now[3] - before[3], 0.04f, 1e-6f) << "position, frame " << frame;
    }
    for (size_t frame = 0; frame < 5; ++frame)
        EXPECT_GT(f[frame * 6 + 5], f[frame * 6 + 4]) << "realtimeSinceStartup within frame " << frame;

    // Two fixed steps per 0.04 s frame at the default 0.02 s, each seeing the fixed clock.
    const std::vector<int32_t> steps = Values<int32_t>(Call("FrameMover", "TakeFixedSteps"));
    ASSERT_EQ(steps.size(), 2u);
    // Five frames of two steps make 10. The lower bound of 8 leaves room for a step that falls on
    // the other side of a frame boundary through rounding.
    EXPECT_GE(steps[0], 8);
    EXPECT_EQ(steps[1], 0);

    // Outside the fixed step the active clock is the frame clock again.
    const Clocks clocks = ReadClocks();
    EXPECT_FLOAT_EQ(clocks.deltaTime, 0.04f);
    EXPECT_FLOAT_EQ(clocks.fixedDeltaTime, 0.02f);
    // Index 25 is the time recorded in the last of the five frames. Exact equality holds because
    // no frame has run since.
    EXPECT_EQ(clocks.time, f[4 * 6 + 1]);
    // The fixed clock moves in whole steps and catches up with the frame clock, so it may lag
    // behind but not run ahead.
    EXPECT_LE(clocks.fixedTime, clocks.time);
    EXPECT_EQ(clocks.frameCount, f[4 * 6]);

    // A frame is time scale / capture rate long; the unscaled clock keeps the real step (taken
    // from a frame whose clock stood still after its sample).
    Frame(0.1);
    // The baseline is read after a frame run with the tick at zero, so the next real step is
    // exactly the 0.25 passed to Frame.
    const Clocks plain = ReadClocks();
    ASSERT_EQ(SetTimeScale(0.5f), 0.5f);
    Frame(0.25);
    const Clocks scaled = ReadClocks();
    SetTimeScale(1.0f);
    // Scale 0.5 divided by rate 25 gives 0.02, while the unscaled clock reports the real 0.25 of
    // the same frame.
    EXPECT_FLOAT_EQ(scaled.deltaTime, 0.02f);
    EXPECT_NEAR(scaled.time - plain.time, 0.02f, 1e-6f);
    EXPECT_NEAR(scaled.unscaledDeltaTime, 0.25f, 1e-5f);
    EXPECT_NEAR(scaled.unscaledTime - plain.unscaledTime, 0.25f, 1e-5f);
    EXPECT_EQ(scaled.frameCount, plain.frameCount + 1);
    EXPECT_EQ(scaled.renderedFrameCount, plain.renderedFrameCount + 1);
    // The level's own time runs with the frame clock.
    EXPECT_NEAR(scaled.time - scaled.timeSinceLevelLoad, plain.time - plain.timeSinceLevelLoad, 1e-6f);
}

TEST_F(TransformTimeLive, ANegativeCaptureFramerateIsStoredAndTheClockKeepsRealTime)
{
    // The value is stored as given and read back as -5, but unlike 25 it does not set the length
    // of a frame.
    EXPECT_EQ(SetCaptureFramerate(-5), -5);
    // Two frames run before the baseline is read, so the change from the previous test's capture
    // rate of 25 falls outside the measured step.
    Frame(0.05);
    Frame(0.05);
    Call("FrameMover", "TakeFrames");
    const Clocks before = ReadClocks();
    Frame(0.1);
    const Clocks after = ReadClocks();
    EXPECT_NEAR(after.time - before.time, 0.1f, 1e-5f);
    EXPECT_NEAR(after.deltaTime, 0.1f, 1e-5f);
    EXPECT_NEAR(after.unscaledDeltaTime, 0.1f, 1e-5f);
    EXPECT_EQ(after.frameCount, before.frameCount + 1);
    // Leaves the shared engine with no capture rate.
    EXPECT_EQ(SetCaptureFramerate(0), 0);
}
} // namespace
} // namespace transform_time_live
