// The Physics2D script calls over the real runtime, on a data folder our builder writes with
// three colliders in a row, a kinematic caster and a dynamic mover: the queries in every form,
// the settings' limits, the layer matrix and pairs, the body and collider casts, two moves across
// real frames of the player loop, and the managed layouts the native side writes, measured from
// the runtime.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/LiveTests/Physics2DLiveTestSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace physics2d_query_live
{
namespace
{
// Drives the query, settings, layer, cast and move calls through a managed probe over a fixed
// scene whose positions make each expected number computable by hand. Most answers return as text,
// one line per call form, which the tests split and compare; settings and pair results return as
// floats. The last two tests skip the probe and use the native scripting interface directly, to
// check how object arrays are filled and where managed fields lie. All tests share one engine, so
// a collider or setting changed by one is seen by those after it.
constexpr const char* kAssembly = "Assembly - Physics2DQueryProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

void Describe(DataFolderDescription& description)
{
    // The positions below go by root index, and the results name the objects the same way. Roots 1
    // to 3 stand on y = 0 at x = 2, 4 and 6, the caster is root 4 at x = -3, and the mover is root
    // 5, far below the row so that it stays out of the rays. Moving any of them changes the
    // expected distances.
    description.rootCount = 6;
    description.rootPositions = {Vector3f(0, 20, 0),  Vector3f(2, 0, 0),  Vector3f(4, 0, 0),
                                 Vector3f(6, 0, 0),   Vector3f(-3, 0, 0), Vector3f(0, -10, 0)};
    // Without gravity the dynamic mover stays at (0, -10) until a script moves it. The settings
    // test also reads this 0 back.
    description.physics2DGravityY = 0.0f;
    // Body type 1 is kinematic.
    description.describedComponents.insert(description.describedComponents.end(),
                                           {{1, R"({"class": "BoxCollider2D"})"},
                                            {2, R"({"class": "CircleCollider2D"})"},
                                            {3, R"({"class": "BoxCollider2D"})"},
                                            {4, R"({"class": "Rigidbody2D", "m_BodyType": 1})"},
                                            {4, R"({"class": "BoxCollider2D"})"},
                                            {5, R"({"class": "Rigidbody2D"})"},
                                            {5, R"({"class": "BoxCollider2D"})"}});
}

int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                PHYSICS2D_QUERY_PROBE_ASSEMBLY_PATH, kAssembly, "Physics2DQueryIdle",
                                &Describe);
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-physics2d-queries-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

double s_Now = 1.0;

std::string Text(const char* method)
{
    // Each call runs the probe method again, with whatever effects it has, so a result needed
    // twice should be kept by the caller.
    ScriptingInvocation call(kAssembly, "", "Physics2DQueryProbe", method);
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str();
}

std::vector<float> Values(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "Physics2DQueryProbe", method);
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    std::vector<float> values(managed != nullptr ? GetScriptingArrayLength(managed) : 0);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(float)), sizeof(float));
    return values;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    // The rest after the last separator is always added, even when empty: "a|b" gives two parts,
    // "a|" gives "a" and an empty one, and an empty text gives one empty part. The line counts in
    // the tests rely on this.
    parts.push_back(text.substr(start));
    return parts;
}

class Physics2DQueryLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ScriptingDataFolder = s_Data.c_str();
        // The scene is loaded once for all the tests; nothing puts the colliders back between
        // them.
        s_Started = StartPhysics2DLiveEngine(s_Data, [] { return s_Now; }, &ScriptingDataFolder, s_LoadConsole);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
    }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool Physics2DQueryLive::s_Started = false;
std::string Physics2DQueryLive::s_LoadConsole;

TEST_F(Physics2DQueryLive, ScriptsReadTheHitsOfEveryRayFormOverTheBuilderWrittenColliders)
{
    const std::vector<std::string> lines = Split(Text("Rays"), '\n');
    // The message runs the probe a second time, but only when the check fails, because gtest
    // evaluates streamed values on failure alone.
    ASSERT_EQ(lines.size(), 11u) << Text("Rays");
    // Each hit lists name, point, distance, fraction and the normal's x. The first shape is
    // centred at x = 2 and reaches 0.5 to each side, so a ray from x = 0 meets it at 1.5, the
    // others at 3.5 and 5.5.
    EXPECT_EQ(lines[0], "3:Root 1 1.5 0 1.5 1.5 -1|Root 2 3.5 0 3.5 3.5 -1|Root 3 5.5 0 5.5 5.5 -1")
        << "an infinite distance: fractions equal to the distances";
    // The fraction is the distance divided by the ray's length: 1.5 / 100 = 0.015 and 3.5 / 100 =
    // 0.035.
    EXPECT_EQ(lines[1], "2:Root 1 1.5 0 1.5 0.015 -1|Root 2 3.5 0 3.5 0.035 -1") << "the two nearest";
    EXPECT_EQ(lines[2], "0") << "an empty buffer searches nothing";
    EXPECT_EQ(lines[3], "0") << "an empty overlap buffer searches and keeps nothing";
    EXPECT_EQ(lines[4], "0 0") << "empty arrays, never null";
    EXPECT_EQ(lines[5], "Root 1 1.5 0 1.5 0.015 -1 hit");
    EXPECT_EQ(lines[6], "7") << "the single form leaves the record alone without a hit";
    EXPECT_EQ(lines[7], "1 Root 2");
    EXPECT_EQ(lines[8], "2 Collider2D");
    EXPECT_EQ(lines[9], "1:Root 3 6 0 10 10 0") << "the 3D ray meets the plane z = 0 ten along";
    EXPECT_EQ(lines[10].substr(0, 9), "3:Root 1 ");
}

TEST_F(Physics2DQueryLive, SettingsSettersKeepTheirLimitsAndLetNaNThrough)
{
    const std::vector<float> v = Values("Settings");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0], 1.0f) << "velocityIterations 0 stores 1";
    EXPECT_EQ(v[1], 1.0f) << "contactArrowScale 5 stores 1";
    EXPECT_FLOAT_EQ(v[2], 0.0001f) << "timeToSleep 0 stores 0.0001";
    EXPECT_EQ(v[3], 1.0f) << "minPenetrationForPenalty 2 stores 1";
    // The probe hands back a flag and not the NaN itself, which would compare unequal even to
    // itself. NaN passes a limit made of comparisons because each comparison with it is false.
    EXPECT_EQ(v[4], 1.0f) << "a NaN is stored as given";
    EXPECT_EQ(v[5], 0.0f) << "the folder's gravity";
    EXPECT_FLOAT_EQ(v[6], 0.3f);
    EXPECT_EQ(v[7], 0.0f);
}

TEST_F(Physics2DQueryLive, TheLayerMatrixAndThePairCallsRefuseBadLayersAndLeaveOneColliderAlone)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    const std::vector<float> v = Values("Pairs");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0], -1.0f);
    // Asserted before the entry is read, and it also shows that the other layer and pair calls of
    // the probe log nothing.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    // In a layer's mask, bit n stands for layer n, so the pair 3 and 3 is the value 1 << 3 = 8
    // within row 3.
    EXPECT_EQ(v[1], 0.0f) << "bit 3 of row 3 cleared";
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f) << "one collider twice is never ignored";
    EXPECT_EQ(v[4], 1.0f);
    EXPECT_EQ(v[5], 0.0f);
    EXPECT_EQ(v[6], 0.0f);
    EXPECT_EQ(v[7], 0.0f);
}

TEST_F(Physics2DQueryLive, BodyAndColliderCastsFillTheirBuffersUpToTheirLength)
{
    const std::vector<std::string> lines = Split(Text("Casts"), '\n');
    ASSERT_EQ(lines.size(), 5u);
    // The row offers three colliders, yet the count is 2: it tells how many entries were written,
    // not how many were found.
    EXPECT_EQ(lines[0].substr(0, 2), "2:") << "a buffer shorter than the hits gets its length";
    EXPECT_EQ(Split(lines[0], '|').size(), 2u);
    EXPECT_EQ(lines[0].substr(2, 7), "Root 1 ");
    EXPECT_EQ(lines[1], "3");
    EXPECT_EQ(lines[2], "0") << "no attached colliders";
    // This ray starts at the caster's centre, x = -3, so the distances are the hit points plus 3:
    // 1.5 + 3 = 4.5, then 6.5 and 8.5.
    EXPECT_EQ(lines[3], "3:Root 1 1.5 0 4.5 4.5 -1|Root 2 3.5 0 6.5 6.5 -1|Root 3 5.5 0 8.5 8.5 -1")
        << "the collider's own ray leaves it out";
    EXPECT_EQ(lines[4].substr(0, 9), "1:Root 1 ") << "only what the distance reaches";
}

// Two moves before the next fixed step: after one frame of the player loop the body stands at the
// second target and has the velocity set between the two calls.
TEST_F(Physics2DQueryLive, TwoMovesFromAScriptFinishInThePlayersFixedStep)
{
    EXPECT_EQ(Text("StartMoves"), "1 2");
    // One advance and one frame, so both moves have to be finished within it. A second frame would
    // hide a move that was left over for a later step.
    s_Now += 0.021;
    PlayerLoop();
    EXPECT_EQ(Text("MoverPosition"), "1 -9");
    // Asked after the position has been read, so anything this call does to the body cannot
    // disturb that reading.
    EXPECT_EQ(Text("FinishMoves"), "0 2 0");

    // Opened only now, so that anything logged by the moves above stays out of the list of
    // warnings.
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Text("StaticRefusals"), "0 0 0");
    testing::internal::GetCapturedStdout();
    std::vector<std::string> warnings;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.type == LogType_Warning)
            warnings.push_back(entry.text);
    const std::vector<std::string> expected = {
        "Cannot use 'MovePosition' on a static body.", "Cannot use 'MoveRotation' on a static body.",
        "Cannot use 'velocity' on a static body.", "Cannot use 'angularVelocity' on a static body."};
    EXPECT_EQ(warnings, expected) << "AddForce on a static body logs nothing";
}

// The array routine the list forms fill their Collider2D arrays with: the listed objects' managed
// objects from the start index on, null after them, the list's count returned.
TEST_F(Physics2DQueryLive, FillingAnArrayWithObjectsStartsAtTheIndexAndNullsTheRest)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // The area from (1, -1) to (5, 1) takes in the shapes at x = 2 and x = 4; the third one begins
    // at 5.5 and stays outside. Two colliders are needed below, one to be written and one to serve
    // as the marker.
    ASSERT_EQ(GetPhysics2DManager()->OverlapAreaAll(Vector2f(1, -1), Vector2f(5, 1),
                                                    Physics2DQueryFilter(~0u, -1, 1, nullptr), colliders),
              2);
    ScriptingClassHandle klass = GetScriptingClassForNativeType(&Collider2D::s_TypeRecord);
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(ScriptingObjectPtr), 5);
    ScriptingObjectPtr marker = ScriptingWrapperFor(colliders[1]);
    // With the marker in all five slots, a null found later must have been written by the fill,
    // and a marker still there shows a slot it left alone.
    for (size_t i = 0; i < 5; ++i)
        ScriptingArraySetRef(array, i, marker);
    dynamic_array<Collider2D*> first(kMemTempAlloc);
    first.push_back(colliders[0]);
    // One object from index 2 on turns the array into marker, marker, first collider, null, null.
    // The result is 1, the number of objects listed, and not 3, the index where they end.
    EXPECT_EQ(ScriptingArrayFillObjects(array, first, 2), 1);
    EXPECT_EQ(ScriptingArrayGetRef(array, 1), marker) << "before the start index: kept";
    EXPECT_EQ(ScriptingArrayGetRef(array, 2), ScriptingWrapperFor(colliders[0]));
    EXPECT_EQ(ScriptingArrayGetRef(array, 3), nullptr);
    EXPECT_EQ(ScriptingArrayGetRef(array, 4), nullptr);
}

uint32_t FieldOffset(ScriptingClassHandle klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    // A missing field gets an offset that no real field has. The caller's comparison then fails
    // and prints the field's name, even after the header has been subtracted.
    return field != nullptr ? ScriptingFieldGetOffset(field) : 0xFFFFFFFFu;
}

// The layouts the native side writes are the assembly's, as the runtime reports them.
TEST_F(Physics2DQueryLive, TheManagedRecordsLayOutAsTheNativeSideWritesThem)
{
    ScriptingClassHandle hit = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "RaycastHit2D");
    ScriptingClassHandle point = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ContactPoint2D");
    ScriptingClassHandle collision = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "Collision2D");
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(point, nullptr);
    ASSERT_NE(collision, nullptr);
    const uint32_t header = static_cast<uint32_t>(GetScriptingObjectLayout().headerSize);
    // Two pointers of 8 bytes, so the numbers in this test hold for a 64-bit runtime.
    EXPECT_EQ(header, 16u);
    // Three two-float vectors take 24 bytes, two floats 8 and one reference 8, together 40. The
    // contact point has two vectors and two references: 16 + 16 = 32.
    EXPECT_EQ(ScriptingArrayGetElementSize(ScriptingArrayClassGet(hit, 1)), 40);
    EXPECT_EQ(ScriptingArrayGetElementSize(ScriptingArrayClassGet(point, 1)), 32);
    const struct
    {
        ScriptingClassHandle klass;
        const char* field;
        uint32_t offset;
    } fields[] = {
        {hit, "m_Centroid", 0},          {hit, "m_Point", 8},           {hit, "m_Normal", 16},
        {hit, "m_Distance", 24},         {hit, "m_Fraction", 28},       {hit, "m_Collider", 32},
        {point, "m_Point", 0},           {point, "m_Normal", 8},        {point, "m_Collider", 16},
        {point, "m_OtherCollider", 24},  {collision, "m_Rigidbody", 16}, {collision, "m_Collider", 24},
        {collision, "m_Contacts", 32},   {collision, "m_RelativeVelocity", 40}, {collision, "m_Enabled", 48},
    };
    for (const auto& f : fields)
    {
        // Value-type field offsets count the boxed header; the class's are from the object's start.
        const uint32_t base = f.klass == collision ? 0u : header;
        // For example, the runtime reports m_Distance at 40, and 40 - 16 gives the 24 in the
        // table. Collision2D is a class, so its first field stays at 16, right behind the header.
        EXPECT_EQ(FieldOffset(f.klass, f.field) - base, f.offset) << f.field;
    }
    const Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
    ASSERT_NE(classes, nullptr);
    EXPECT_TRUE(classes->raycastHitMatchesNative);
    EXPECT_TRUE(classes->contactPoint.valid);
    EXPECT_EQ(classes->contactPoint.elementSize, 32);
    // Counted from the start of the object like the m_Contacts row of the table, so the two
    // numbers must agree.
    EXPECT_EQ(classes->collision.contacts, 32u);
}
} // namespace
} // namespace physics2d_query_live
