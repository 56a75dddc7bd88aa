// The math, curve, random and layer-name calls from scripts on the real runtime, the engine
// started as the player starts it from a data folder our builder writes in a child process.
// Probes of a test assembly make the calls and hand the results back; the results are checked
// against GLM and against a reference of the scripts' generator written here.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace math_live
{
namespace
{
// Starts the engine once from a data folder written by a child process, then has each test call a
// method of the probe class and check what comes back. Call makes the managed call, and Text,
// Values and Unboxed copy its result into native data. Most results are flat arrays addressed by
// position, so the array's size is asserted before the first index is read; a probe that adds or
// drops a value has to change the size sum and the positions after it. The engine and its managers
// stay up between tests, so a change made to them by one test is seen by those that run later.
constexpr const char* kAssembly = "Assembly - MathProbe.dll";
std::string s_Root;
std::string s_Data;
// Assigned twice, in WriteFolder and in SetUpTestSuite, because a value set in the child process
// does not reach the process that runs the tests.
core::string s_ScriptingDataFolder;
// The scripted real clock: each read moves it on by s_Tick, as a real clock moves while a frame runs.
double s_Now = 0.0;
// At 0 the clock stands still: reads keep returning the same s_Now, so real time does not enter
// the results.
double s_Tick = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// The child's whole job, returning 0 for success and 1 after printing the builder's error to
// stderr. It sets up classes, a file system and the scripting folder for itself, since the set-up
// in SetUpTestSuite belongs to the other process. The classes and the file system have to be in
// place before WriteDataFolder runs.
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
    description.scripting.gameAssemblies = {MATH_PROBE_ASSEMBLY_PATH};
    // The class name here and the one in the described component below are the same string;
    // renaming the script means changing both.
    description.scripting.scripts = {{"MathIdle", "", kAssembly}};
    description.rootCount = 1;
    description.describedComponents = {{0, R"({"class": "MathIdle"})"}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The initializer registers the environment during static initialization, before the tests start.
// It takes s_Root and s_Data, which no other line here assigns, so the environment is what fills
// them. They are defined higher up in the same unit and are therefore constructed before this line
// uses them.
const ::testing::Environment* const s_Environment =
    AddLiveFileEnvironment(__FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-math-XXXXXX"),
                                                                       &WriteFolder, s_Root, s_Data));

// Hands back the managed object as it is; callers pass it straight to a conversion that copies the
// contents out, and keep no managed pointer afterwards.
ScriptingObjectPtr Call(const char* klass, const char* method)
{
    ScriptingInvocation call(kAssembly, "", klass, method);
    return call.Invoke();
}

std::string Text(ScriptingObjectPtr string)
{
    // The UTF-8 string is a temporary, but the std::string to return is built from its characters
    // before it is destroyed at the end of the statement.
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

// Copies a managed array element by element as raw bytes. T has to have the size and layout of the
// managed element, because sizeof(T) is also the stride used to find element i: float for a float
// array, int32_t for an int array.
template <typename T>
std::vector<T> Values(ScriptingObjectPtr array)
{
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(array);
    std::vector<T> values(GetScriptingArrayLength(managed));
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(T)), sizeof(T));
    return values;
}

// Copies the value out of a boxed object; T has to match the boxed type. A null object gives a
// zero T, so a caller for whom 0 is a plausible result has to test for null itself.
template <typename T>
T Unboxed(ScriptingObjectPtr boxed)
{
    T value{};
    if (boxed != nullptr)
        std::memcpy(&value, GetScriptingInvocationRuntime().unbox(boxed), sizeof(T));
    return value;
}

// The whole engine runs once for the executable; the tests share the loaded scene in order.
class MathLive : public ::testing::Test
{
protected:
    // Order matters here. The file handler, screen manager and clock are put in place before
    // InitializeRuntime, and the internal calls are registered before the scripting runtime loads.
    // No teardown matches this, so the engine stays up after the last test of the suite.
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now += s_Tick; }, [](double) {}});
        InitializeRuntime();
        // As the player executable adds it before start-up.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        // What start-up prints is held back and kept in s_LoadConsole, to be shown only if a test
        // finds that the start failed.
        testing::internal::CaptureStdout();
        // The steps depend on one another, and && stops at the first that fails, leaving s_Started
        // false. StartFirstScene reports success by returning null, hence the comparison.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }
    // A fatal failure in SetUp keeps the test body from running, so after a failed start the tests
    // report the console text and do not call into an engine that is not up.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool MathLive::s_Started = false;
std::string MathLive::s_LoadConsole;

// N comes from the braced list, so the number of values compared is the number written at the
// call; actual must have at least that many floats left. A tolerance of 0 asks for equal values.
template <size_t N>
void ExpectNear(const float* actual, const float (&expected)[N], float tolerance, const char* what)
{
    for (size_t i = 0; i < N; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// The scripts' generator, written out from its rule: seeding, one xorshift-128 step, the value.
struct ReferenceRandom
{
    // Members are initialized in declaration order, and y, z and w are each computed from the one
    // before, so this order must stay. Seed 0 gives 0, 1, 1812433254 and, wrapped to 32 bits,
    // 1900727103: the four state words RandomTable expects.
    uint32_t x, y, z, w;
    explicit ReferenceRandom(uint32_t seed)
        : x(seed), y(x * 1812433253u + 1u), z(y * 1812433253u + 1u), w(z * 1812433253u + 1u)
    {
    }
    // t has to be taken from x before the words shift down, as x is then overwritten. From seed 0,
    // x is 0 and so is t, and the first draw is 1900727103 ^ (1900727103 >> 19) = 1900727103 ^
    // 3625 = 1900725526.
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // Keeps the low 23 bits, 0 to 8388607, and scales by about 1/8388607, so both 0 and 1 can come
    // out. The product is taken in double and rounded to float once; a float factor could change
    // the last bit and break the exact comparisons.
    float Value() { return static_cast<float>((Next() & 0x7fffffu) * 1.1920930376163597e-07); }
};

TEST_F(MathLive, RotationsTakeTheirFallbacksAndRoundTrip)
{
    LogCapture log;
    const std::vector<float> v = Values<float>(Call("MathProbe", "Rotations"));
    // Seven quaternions fill 0 to 27, the Euler angles 28 to 30, the AngleAxis quaternion 31 to
    // 34, the angle 35 and its axis 36 to 38.
    ASSERT_EQ(v.size(), 4u * 7u + 3u + 4u + 1u + 3u);
    // The half turn about up.
    ExpectNear(&v[0], {0.0f, 1.0f, 0.0f, 0.0f}, 1e-6f, "FromTo(x, -x)");
    // Looking along up with up as up: the turn of +z onto up.
    ExpectNear(&v[4], {v[8], v[9], v[10], v[11]}, 1e-6f, "LookRotation(up, up)");
    const float half = std::sqrt(0.5f);
    // A quarter turn about -x carries +z to +y, so x is -sin(45) and w is cos(45). This also
    // anchors the comparison above, which by itself would only show that two calls agree.
    ExpectNear(&v[8], {-half, 0.0f, 0.0f, half}, 1e-6f, "FromTo(z, up)");
    ExpectNear(&v[12], {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, "LookRotation(zero)");
    // The capture covers the whole probe call, so a count of 1 also shows that the other
    // rotations, the degenerate ones included, log nothing.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Look rotation viewing vector is zero");
    // The shortest arc from q to -q stays at q.
    ExpectNear(&v[16], {v[20], v[21], v[22], v[23]}, 1e-6f, "Slerp(q, -q, 0.5)");
    // The input is not of unit length: its squared length is 1 + 4 + 9 + 16 = 30. The expected
    // result is the plain conjugate, with no division by 30.
    ExpectNear(&v[24], {-1.0f, -2.0f, -3.0f, 4.0f}, 0.0f, "Inverse(1, 2, 3, 4)");
    // Degrees in [0, 360): the read angles differ by whole turns at most.
    const float euler[3] = {0.3f, -1.2f, 2.5f};
    for (int i = 0; i < 3; ++i)
    {
        // Turns is the difference counted in full circles. If -1.2 is read back as 5.0832, the
        // difference is 6.2832 and turns is 1, which passes; an angle off by any other fraction of
        // a circle does not.
        const float turns = (v[28 + i] - euler[i]) / (2.0f * 3.14159265f);
        EXPECT_NEAR(turns, std::round(turns), 1e-5f) << "euler " << i;
    }
    // The axis has length 2. Were it not normalized, y would be 1.414 instead of 0.7071.
    ExpectNear(&v[31], {0.0f, half, 0.0f, half}, 1e-6f, "AngleAxis(90, 2 up)");
    EXPECT_NEAR(v[35], 60.0f, 1e-4f);
    ExpectNear(&v[36], {0.0f, 0.0f, 1.0f}, 1e-5f, "ToAngleAxis axis");

    ScriptingInvocation check(kAssembly, "", "MathProbe", "EulerRoundTripError");
    ScriptingObjectPtr worst = check.Invoke();
    // Without this check a failed call would pass the upper bound below, because Unboxed turns
    // null into 0.
    ASSERT_NE(worst, nullptr);
    EXPECT_LT(Unboxed<float>(worst), 1e-5f) << "the Euler round trip, radians";
    EXPECT_GT(Unboxed<float>(worst), 0.0f) << "rounding shows somewhere on the grid";
}

TEST_F(MathLive, TheEulerConversionIsYXZOfTheAxisTurns)
{
    // Quaternion.Euler of the degrees of (0.3, -1.2, 2.5) against GLM's composition.
    const std::vector<float> v = Values<float>(Call("MathProbe", "Rotations"));
    ASSERT_GE(v.size(), 28u);
    // Quaternion products apply the rightmost factor first, so this turns by 30 about z, then 10
    // about x, then 20 about y. Swapping factors gives a different rotation.
    const glm::quat q = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)) *
                        glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0)) *
                        glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1));
    ExpectNear(&v[20], {q.x, q.y, q.z, q.w}, 1e-6f, "Euler(10, 20, 30)");
}

TEST_F(MathLive, MatricesMatchGLMAndASingularInverseIsZero)
{
    const std::vector<float> v = Values<float>(Call("MathProbe", "Matrices"));
    // Index 0 is the inversion's result flag and 1 to 16 its matrix; the TRS matrix is at 17 to
    // 32, the two scalars at 33 and 34, the perspective matrix at 35 to 50 and the ray's two
    // values at 51 and 52.
    ASSERT_EQ(v.size(), 1u + 16u + 16u + 2u + 16u + 2u);
    EXPECT_EQ(v[0], 0.0f) << "Invert of a singular matrix";
    for (size_t i = 1; i < 17; ++i)
        EXPECT_EQ(v[i], 0.0f) << i;

    const glm::quat r = glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0)) *
                        glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)) *
                        glm::angleAxis(glm::radians(50.0f), glm::vec3(0, 0, 1));
    // glm::scale multiplies on the right, so the product is translation * rotation * scale and a
    // point is scaled first. value_ptr walks the matrix column by column, which is the element
    // order the probe's array has to follow.
    const glm::mat4 trs = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * glm::mat4_cast(r),
                                     glm::vec3(2, 3, 4));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v[17 + i], glm::value_ptr(trs)[i], 1e-6f * 4.0f) << "TRS " << i;
    EXPECT_EQ(v[33], 1.0f) << "TRS times its inverse is the identity";
    EXPECT_NEAR(v[34], 24.0f, 1e-4f) << "determinant of a scale by 2, 3, 4";
    const glm::mat4 perspective = glm::perspective(glm::radians(60.0f), 1.5f, 0.3f, 1000.0f);
    // The tolerance is absolute up to magnitude 1 and relative above it: the element 1.732, which
    // is 1 / tan(30), may be off by about 1.7e-6.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v[35 + i], glm::value_ptr(perspective)[i], 1e-6f * std::max(1.0f, std::abs(glm::value_ptr(perspective)[i])))
            << "Perspective " << i;
    EXPECT_EQ(v[51], 1.0f) << "ray from inside";
    EXPECT_LT(v[52], 0.0f);
    EXPECT_NEAR(v[52], -1.0f, 1e-6f);
}

TEST_F(MathLive, VectorCallsWriteTheirResultsThroughTheirReferences)
{
    const std::vector<float> v = Values<float>(Call("MathProbe", "Vectors"));
    // Seven vectors fill 0 to 20, the Lerp quaternion 21 to 24, the transpose element 25, the
    // ortho matrix 26 to 41 and the two identity flags 42 and 43.
    ASSERT_EQ(v.size(), 3u * 7u + 4u + 1u + 16u + 2u);
    const float half = std::sqrt(0.5f);
    // Halfway in angle and in length: 45 degrees, length 1.5.
    ExpectNear(&v[0], {1.5f * half, 1.5f * half, 0.0f}, 1e-6f, "Slerp");
    ExpectNear(&v[3], {0.0f, 2.0f, 0.0f}, 1e-6f, "Slerp clamps t");
    ExpectNear(&v[6], {0.0f, 0.0f, 1.0f}, 1e-6f, "normal");
    ExpectNear(&v[9], {1.0f, 0.0f, 0.0f}, 1e-6f, "tangent");
    ExpectNear(&v[12], {0.0f, 1.0f, 0.0f}, 1e-6f, "binormal");
    // A tangent along the normal falls back to the normal's orthogonal vector.
    ExpectNear(&v[15], {-1.0f, 0.0f, 0.0f}, 1e-6f, "tangent along the normal");
    ExpectNear(&v[18], {3.0f * half, 3.0f * half, 0.0f}, 1e-5f, "RotateTowards");
    // The far side is taken as its negation: halfway from the identity to (0, 0, 0.6, 0.8), normalized.
    const float length = std::sqrt(0.3f * 0.3f + 0.9f * 0.9f);
    // Halfway between (0, 0, 0, 1) and (0, 0, 0.6, 0.8) lies (0, 0, 0.3, 0.9), of length 0.9487;
    // dividing by it gives (0, 0, 0.3162, 0.9487).
    ExpectNear(&v[21], {0.0f, 0.0f, 0.3f / length, 0.9f / length}, 1e-6f, "Lerp");
    EXPECT_EQ(v[25], 5.0f) << "Transpose";
    const glm::mat4 ortho = glm::ortho(-2.0f, 4.0f, -1.0f, 3.0f, 0.5f, 20.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v[26 + i], glm::value_ptr(ortho)[i], 1e-6f) << "Ortho " << i;
    EXPECT_EQ(v[42], 0.0f) << "isIdentity past 0.00001";
    EXPECT_EQ(v[43], 0.0f) << "isIdentity with a NaN";
}

TEST_F(MathLive, ScalarCallsTable)
{
    const std::vector<int32_t> i = Values<int32_t>(Call("MathProbe", "Scalars"));
    ASSERT_EQ(i.size(), 8u);
    // 6 lies exactly between 4 and 8 and goes up, while 5 is nearer to 4.
    EXPECT_EQ(i[0], 8) << "ClosestPowerOfTwo(6)";
    EXPECT_EQ(i[1], 4) << "ClosestPowerOfTwo(5)";
    EXPECT_EQ(i[2], 0) << "ClosestPowerOfTwo(0)";
    EXPECT_EQ(i[3], 1) << "IsPowerOfTwo(0)";
    EXPECT_EQ(i[4], 0) << "IsPowerOfTwo(6)";
    EXPECT_EQ(i[5], 2048) << "NextPowerOfTwo(1025)";
    // 65520 is halfway between 65504, the largest finite half (0x7BFF), and 65536. Rounding to
    // nearest would give infinity, 0x7C00.
    EXPECT_EQ(i[6], 0x7BFF) << "FloatToHalf(65520) truncates";
    EXPECT_EQ(i[7], 0x3E00) << "FloatToHalf(1.5)";
    const std::vector<float> f = Values<float>(Call("MathProbe", "ScalarFloats"));
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_FLOAT_EQ(f[2], std::pow(2.0f, 2.2f));
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(f[4], f[5]) << "PerlinNoise(-1.5, 2.5) and (1.5, 2.5)";
    // The ratio, about 0.465, is what the call returns where the noise itself is 0. Ruling it out
    // here shows that the equality above compares real noise and not two zeros.
    EXPECT_NE(f[4], static_cast<float>(static_cast<double>(0.69f) / static_cast<double>(1.483f)));
    EXPECT_EQ(f[6], static_cast<float>(static_cast<double>(0.69f) / static_cast<double>(1.483f)))
        << "at integer coordinates the noise is 0";
}

TEST_F(MathLive, LayerNamesComeFromTheTagManager)
{
    // The manager may be missing after start-up, in which case one is made, reset and installed.
    // Layer 8 stays registered for the tests that run later in this process.
    TagManager* tags = GetTagManager();
    if (tags == nullptr)
    {
        tags = static_cast<TagManager*>(
            Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        tags->Reset();
        GetManagerContext().SetManager(kManagerTagManager, tags);
    }
    // "Water" is a built-in layer (4); a user layer takes another name.
    tags->RegisterLayer(8, "River");
    LogCapture log;
    EXPECT_EQ(Text(Call("MathProbe", "Layers")),
              "8 River; River 8; Water 4; unknown -1; 0 Default; 32 []; -1 []");
    // The two entries belong to the indices 32 and -1, which also give empty names. Looking up an
    // unknown name gives -1 without logging.
    ASSERT_EQ(log.Count(), 2u);
    for (const auto& entry : log.Entries())
    {
        EXPECT_EQ(entry.type, LogType_Error);
        EXPECT_EQ(entry.text, "Layer index out of bounds");
    }
}

TEST_F(MathLive, CurveKeysEvaluationAndWrapModes)
{
    const std::vector<float> v = Values<float>(Call("MathProbe", "Curves"));
    ASSERT_EQ(v.size(), 27u);
    EXPECT_EQ(v[0], 0.5f) << "flat ends at the middle";
    EXPECT_EQ(v[1], 1.0f) << "AddKey's index";
    EXPECT_FLOAT_EQ(v[2], 1.0f) << "middle in tangent";
    EXPECT_FLOAT_EQ(v[3], 1.0f) << "middle out tangent";
    EXPECT_EQ(v[4], -1.0f) << "AddKey at an existing time";
    EXPECT_EQ(v[5], 3.0f);
    EXPECT_EQ(v[6], 2.0f) << "the existing key unchanged";
    EXPECT_EQ(v[7], 0.0f) << "clamp before";
    EXPECT_EQ(v[8], 1.0f) << "clamp after";
    // The added parentheses around each vector are needed: without them the macro would split its
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<float>(v.begin() + 9, v.begin() + 12)), (std::vector<float>{3, 3, 9})) << "stepped";
    EXPECT_EQ((std::vector<float>(v.begin() + 12, v.begin() + 18)), (std::vector<float>{8, 8, 8, 2, 4, 0})) << "wrap modes";
    EXPECT_EQ(v[18], 2.0f) << "keys left after dropping the infinite and NaN ones";
    EXPECT_EQ(v[19], 0.0f) << "sorted";
    EXPECT_EQ(v[20], 2.0f) << "sorted";
    EXPECT_FLOAT_EQ(v[21], 10.0f) << "the kept keys evaluate";
    EXPECT_EQ((std::vector<float>(v.begin() + 22, v.begin() + 25)), (std::vector<float>{0, 0, 0})) << "null keys";
    // With flat ends the curve is 3t^2 - 2t^3, and at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(v[25], 0.15625f) << "EaseInOut at 0.25";
    EXPECT_FLOAT_EQ(v[26], 0.5f) << "loop after the end";
}

TEST_F(MathLive, MoveKeySnapsNearNeighboursAndARefusedMoveKeepsTheKey)
{
    const std::vector<float> v = Values<float>(Call("MathProbe", "CurveMoves"));
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 1.0f) << "a time within 0.00001 of key 0 keeps key 1's own";
    EXPECT_EQ(v[2], 5.0f) << "the value moves";
    // A move onto another key's time is refused with -1, and the values below show key 1 still at
    // time 1 with the 5 it was given before.
    EXPECT_EQ(v[3], -1.0f) << "onto key 2's time";
    EXPECT_EQ(v[4], 3.0f) << "no key lost";
    EXPECT_EQ(v[5], 1.0f);
    EXPECT_EQ(v[6], 5.0f);
    EXPECT_EQ(v[7], 2.0f);
    EXPECT_EQ(v[8], 1.0f);
}

TEST_F(MathLive, CurveChecksComeInOrder)
{
    // The order shows on the disposed curve: index -1 still raises the range error, so the sign is
    // tested before the native curve is needed, while index 0 passes that test and ends in GetRef.
    // On the live curve of three keys, 2 is the last valid index and 3 the first refused.
    EXPECT_EQ(Text(Call("MathProbe", "CurveChecks")),
              "get(-1) System.IndexOutOfRangeException: GetKey"
              "; get(3) System.IndexOutOfRangeException: GetKey"
              "; move(3) System.IndexOutOfRangeException: MoveKey"
              "; remove(3) System.IndexOutOfRangeException: RemoveKey"
              "; smooth(-1) System.IndexOutOfRangeException: SmoothTangents"
              "; smooth(2) none"
              "; disposed remove(-1) System.IndexOutOfRangeException: RemoveKey"
              "; move(-1) System.IndexOutOfRangeException: MoveKey"
              "; remove(0) System.NullReferenceException: GetRef"
              "; evaluate System.NullReferenceException: GetRef"
              "; length System.NullReferenceException: GetRef"
              "; keys System.NullReferenceException: GetRef"
              "; add System.NullReferenceException: GetRef"
              "; wrap System.NullReferenceException: GetRef");
}

TEST_F(MathLive, RandomTable)
{
    const std::vector<int32_t> v = Values<int32_t>(Call("MathProbe", "RandomTable"));
    ASSERT_EQ(v.size(), 13u);
    EXPECT_EQ((std::vector<uint32_t>(v.begin(), v.begin() + 4)),
              (std::vector<uint32_t>{0u, 1u, 1812433254u, 1900727103u}));
    EXPECT_EQ(v[4], 1234) << "seed before a draw";
    EXPECT_NE(v[5], 1234) << "seed after a draw";
    EXPECT_EQ(v[6], 5) << "Range(5, 5)";
    // Equal bounds must leave the state as it was, since an extra draw would shift the results
    // that follow it.
    EXPECT_EQ(v[7], 1) << "Range(5, 5) draws nothing";
    EXPECT_EQ(v[8], 0) << "Range(0, 1)";
    EXPECT_EQ(v[9], 0) << "Range(3, -2) outside (-2, 3]";
    EXPECT_EQ(v[10], 1) << "state round trip";
    EXPECT_EQ(v[11], 0) << "rotations with w < 0";
    EXPECT_EQ(v[12], 0) << "an all-zero state draws 0";
}

TEST_F(MathLive, RandomDrawsFollowTheGenerator)
{
    const std::vector<float> v = Values<float>(Call("MathProbe", "RandomDraws"));
    ASSERT_EQ(v.size(), 4u + 2u + 3u + 3u + 4u + 4u);
    // The reference has to make the same draws in the same order as the probe; one draw more or
    // less on either side breaks the comparisons after it.
    ReferenceRandom r(42);
    EXPECT_EQ(v[0], r.Value());
    // Held in a variable because the blend uses it twice, and a second call to Value would advance
    // the generator. A draw of 0 gives 10 and a draw of 1 gives 0.
    const float t = r.Value();
    EXPECT_EQ(v[1], (1.0f - t) * 10.0f + t * 0.0f);
    EXPECT_EQ(v[2], static_cast<float>(-100 + static_cast<int32_t>(r.Next() % 200u)));
    // The span is computed in unsigned arithmetic, where the sum wraps: 0x80000000 plus 0 to
    // 4294967294 gives -2147483648 to 2147483646, so the largest int is not reached.
    EXPECT_EQ(v[3], static_cast<float>(static_cast<int32_t>(0x80000000u + r.Next() % 4294967295u)));
    // Each blend is rounded to float once, its products and sum taken in double.
    const float angle = static_cast<float>((1.0 - double(r.Value())) * double(6.2831855f));
    // The square root spreads the points evenly over the disc's area; a linear radius would crowd
    // them at the centre.
    const float radius = std::sqrt(1.0f - r.Value());
    EXPECT_FLOAT_EQ(v[4], std::cos(angle) * radius);
    EXPECT_FLOAT_EQ(v[5], std::sin(angle) * radius);
    const float q1 = r.Value(), q2 = r.Value();
    // z runs evenly from 1 down to -1, and ring is the radius of the unit sphere's cross-section
    // at that height, so the three coordinates have length 1.
    const float z = 1.0f - q1 - q1;
    const float ring = std::sqrt(1.0f - z * z);
    const float theta = (1.0f - q2) * 6.2831855f;
    ExpectNear(&v[6], {std::cos(theta) * ring, std::sin(theta) * ring, z}, 1e-6f, "onUnitSphere");
    EXPECT_NEAR(v[6] * v[6] + v[7] * v[7] + v[8] * v[8], 1.0f, 1e-5f);
    // From here on the reference is not followed: only properties are checked, namely length at
    // most 1 for the point and, for both rotations, unit length with w not negative.
    EXPECT_LE(v[9] * v[9] + v[10] * v[10] + v[11] * v[11], 1.0f + 1e-5f) << "insideUnitSphere";
    for (int q : {12, 16})
    {
        EXPECT_GE(v[q + 3], 0.0f);
        EXPECT_NEAR(v[q] * v[q] + v[q + 1] * v[q + 1] + v[q + 2] * v[q + 2] + v[q + 3] * v[q + 3], 1.0f, 1e-5f);
    }
}

TEST_F(MathLive, WorldEulerAnglesAndTheAxisSettersTurnTheTransform)
{
    const std::vector<float> v = Values<float>(Call("MathProbe", "TransformAxes"));
    ASSERT_EQ(v.size(), 21u);
    ExpectNear(&v[0], {10.0f, 20.0f, 30.0f}, 1e-4f, "eulerAngles");
    // Under a parent turned 90 about y, the local y turn is 90 less.
    EXPECT_NEAR(v[3], 10.0f, 1e-3f);
    // 20 less 90 is -70, which may be read as -70 or as 290; adding 360 and taking the remainder
    // makes both 290.
    EXPECT_NEAR(std::fmod(v[4] + 360.0f, 360.0f), 290.0f, 1e-3f) << "local y";
    EXPECT_NEAR(v[5], 30.0f, 1e-3f);
    ExpectNear(&v[6], {0.0f, 0.0f, 1.0f}, 1e-5f, "right");
    const float half = std::sqrt(0.5f);
    ExpectNear(&v[9], {half, half, 0.0f}, 1e-5f, "up");
    ExpectNear(&v[12], {0.0f, -1.0f, 0.0f}, 1e-5f, "forward straight down");
    ExpectNear(&v[15], {half, 0.0f, half}, 1e-5f, "forward");
    // Looking along a level direction keeps the world's up.
    ExpectNear(&v[18], {0.0f, 1.0f, 0.0f}, 1e-5f, "up after forward");
}
} // namespace
} // namespace math_live
