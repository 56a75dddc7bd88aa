// The script assignment and read-back of MinMaxCurve and MinMaxGradient on the real runtime, the
// engine started as the player starts it from a data folder our builder writes in a child
// process. A probe assembly builds the managed structs with real AnimationCurve and Gradient
// objects and passes them by reference to internal calls this test registers, which call the
// native types' SetFromScript and GetForScript on one curve and one gradient held here.
// The particle, emission and collision-event records the system's calls take are checked
// against the loaded structs' sizes and field offsets.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/ParticleSystem/Bindings/ParticleCollisionEventBindings.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"
// The engine start-up of the live tests over a builder-written folder (not 2D specific).
#include "Runtime/Physics2D/LiveTests/Physics2DLiveTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks script values in both directions against one shared native curve and gradient. Values
// invokes a method of the probe assembly, which calls back into the Probe functions here; the test
// then inspects the native object and the floats the method returned. The native objects keep
// their contents between calls, so the order of calls within a test matters. The layout tests need
// no probe method: they look up the loaded classes by name and compare sizes and field offsets
// with the native structs.
constexpr const char* kAssembly = "Assembly - ParticleValueProbe.dll";
// This string and the next are handed to s_Environment's initializer below. Globals of one source
// file are constructed from top to bottom, so both have to stay above it.
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

// The particle scripting layer's structs as the runtime lays them out on this platform.
static_assert(sizeof(MonoMinMaxCurve) == 32 && offsetof(MonoMinMaxCurve, maxConstant) == 28);
// The mode with its padding takes 8 bytes and the two references 16, so the two 16-byte colours
// start at 24 and 40 and end at 56.
static_assert(sizeof(MonoMinMaxGradient) == 56 && offsetof(MonoMinMaxGradient, maxColor) == 40);

// Both pointers are null until SetUpTestSuite has run, and the Probe functions use them without a
// check, so no probe method may be invoked earlier.
MinMaxCurve* s_Curve = nullptr;
MinMaxGradient* s_Gradient = nullptr;

void ProbeSetCurve(const MonoMinMaxCurve* script)
{
    s_Curve->SetFromScript(*script);
}
void ProbeGetCurve(MonoMinMaxCurve* script)
{
    s_Curve->GetForScript(*script);
}
void ProbeSetGradient(const MonoMinMaxGradient* script)
{
    s_Gradient->SetFromScript(*script);
}
void ProbeGetGradient(MonoMinMaxGradient* script)
{
    s_Gradient->GetForScript(*script);
}

// Each name is the managed class and method, without a namespace, and has to match the probe
// assembly's declaration. The cast to const void* drops the function's type, so the compiler
// cannot notice when a native signature and its managed declaration drift apart; both have to be
// changed together.
void RegisterProbeCalls()
{
    ScriptingAddInternalCall("ParticleValueProbe::SetCurve", reinterpret_cast<const void*>(&ProbeSetCurve));
    ScriptingAddInternalCall("ParticleValueProbe::GetCurve", reinterpret_cast<const void*>(&ProbeGetCurve));
    ScriptingAddInternalCall("ParticleValueProbe::SetGradient", reinterpret_cast<const void*>(&ProbeSetGradient));
    ScriptingAddInternalCall("ParticleValueProbe::GetGradient", reinterpret_cast<const void*>(&ProbeGetGradient));
}

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Runs in the child process, so whatever it stores in this file's globals does not reach the
// tests; what they get is the folder on disk.
int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                PARTICLE_VALUE_PROBE_ASSEMBLY_PATH, kAssembly, "ParticleValueIdle");
}

// Registered during static initialization because googletest needs its environments before the
// tests run. The framework owns the object and deletes it, so nothing here may.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ChildWrittenFolderEnvironment(
        TemporaryPath("nimbo-particlevalues-XXXXXX"), &WriteFolder, s_Root, s_Data));

// Calls a static probe method with float arguments and returns its float array. A null result
// becomes an empty vector, so a size check before indexing turns a failed call into a plain test
// failure. The elements are copied out at once, so the result does not depend on the managed array
// staying alive.
std::vector<float> Values(const char* method, std::vector<float> arguments = {})
{
    ScriptingInvocation call(kAssembly, "", "ParticleValueProbe", method);
    for (float argument : arguments)
        call.AddFloat(argument);
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    std::vector<float> values(managed != nullptr ? GetScriptingArrayLength(managed) : 0);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(float)), sizeof(float));
    return values;
}

// A fixed clock for the engine: its time does not advance between calls.
double Now()
{
    return 1.0;
}

class ParticleScriptValueLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set again here because the child's assignment is lost with its process. It has to
        // precede the start, which gets ScriptingDataFolder as a callback.
        s_ScriptingDataFolder = s_Data.c_str();
        // Added before the engine starts, so the probe's calls are known by the time its methods
        // are first invoked.
        AddInternalCallRegistrar(&RegisterProbeCalls);
        s_Started = StartPhysics2DLiveEngine(s_Data, &Now, &ScriptingDataFolder, s_LoadConsole);
        s_Curve = new MinMaxCurve();
        s_Gradient = new MinMaxGradient();
    }
    // The suite set-up only records whether the start worked. This fatal check then fails each
    // test with the console text and keeps its body from running on an engine that is not there.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool ParticleScriptValueLive::s_Started = false;
std::string ParticleScriptValueLive::s_LoadConsole;

// Expects a constant curve, stored as one key at time 0. The fatal check on the count guards the
// reads of key 0, but it leaves only this helper; the calling test goes on.
void ExpectSingleKey(const AnimationCurve& curve, float value)
{
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, value);
}

// Compares the complete arrays byte for byte, including slots beyond the key counts. It is
// stricter than comparing what the gradients evaluate to: a copy that leaves stale data in unused
// slots does not count as the same.
bool SameGradient(const Gradient& a, const Gradient& b)
{
    return std::memcmp(a.m_Keys, b.m_Keys, sizeof(a.m_Keys)) == 0 &&
           std::memcmp(a.m_ColorTimes, b.m_ColorTimes, sizeof(a.m_ColorTimes)) == 0 &&
           std::memcmp(a.m_AlphaTimes, b.m_AlphaTimes, sizeof(a.m_AlphaTimes)) == 0 &&
           a.m_NumColorKeys == b.m_NumColorKeys && a.m_NumAlphaKeys == b.m_NumAlphaKeys && a.m_Mode == b.m_Mode;
}

TEST_F(ParticleScriptValueLive, CurveConstantsAndCurvesCrossBothWays)
{
    std::vector<float> v = Values("TwoConstants", {2.0f, 5.0f});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(s_Curve->GetMode(), kMinMaxTwoConstants);
    // Constants are kept as a scalar times normalized curves: the scalar is the larger one, 5, so
    // the min curve holds 2 / 5 = 0.4 and the max curve 5 / 5 = 1.
    EXPECT_EQ(s_Curve->GetScalar(), 5.0f) << "the larger constant";
    ExpectSingleKey(s_Curve->GetMinCurve(), 0.4f);
    ExpectSingleKey(s_Curve->GetMaxCurve(), 1.0f);
    EXPECT_TRUE(s_Curve->IsOptimized());
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_FLOAT_EQ(v[1], 2.0f);
    EXPECT_FLOAT_EQ(v[2], 5.0f);
    EXPECT_EQ(v[3], 1.0f) << "no curve objects for constants";
    EXPECT_FLOAT_EQ(s_Curve->Evaluate(0.7f, 0.5f), 3.5f);

    v = Values("TwoConstants", {0.0f, 0.0f});
    // The lower bound keeps the normalization defined when both constants are 0: 0 / 0.001 = 0,
    // where 0 / 0 would put NAN into the keys.
    EXPECT_EQ(s_Curve->GetScalar(), 0.001f) << "at least 0.001";
    ExpectSingleKey(s_Curve->GetMinCurve(), 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);

    v = Values("OneCurve");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(s_Curve->GetMode(), kMinMaxCurve);
    EXPECT_EQ(s_Curve->GetScalar(), 2.0f);
    EXPECT_EQ(s_Curve->GetMaxCurve().GetKeyCount(), 2);
    // The call before left 0 in the min curve, so the 1 shows that this mode resets the curve it
    // does not use.
    ExpectSingleKey(s_Curve->GetMinCurve(), 1.0f);
    EXPECT_TRUE(s_Curve->IsOptimized());
    EXPECT_FLOAT_EQ(s_Curve->Evaluate(0.25f, 0.0f), 2.0f) << "the copied linear curve 0 to 4, times 2";
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f) << "multiplier";
    EXPECT_EQ(v[2], 2.0f) << "the engine's copy, not the script's later edit";
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    EXPECT_EQ(v[4], 1.0f) << "a new curve object";
    EXPECT_EQ(v[5], 1.0f) << "no min curve in mode 1";

    v = Values("TwoCurvesOneMissing");
    ASSERT_EQ(v.size(), 6u);
    ExpectSingleKey(s_Curve->GetMinCurve(), 1.0f);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], 3.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 1.0f) << "a missing curve is the single key (0, 1)";
    EXPECT_EQ(v[4], 2.0f);
    EXPECT_FLOAT_EQ(v[5], 2.0f);
}

TEST_F(ParticleScriptValueLive, GradientModesTouchOnlyTheirFields)
{
    // Mode 0 stores the max colour and leaves the min colour and both gradients.
    const Gradient::ColorKey keys[] = {{ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 0.0f}, {ColorRGBAf(0.9f, 0.8f, 0.7f, 1), 0.4f},
                                       {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    s_Gradient->maxGradient.SetColorKeys(keys, 3);
    s_Gradient->minGradient.SetColorKeys(keys, 2);
    s_Gradient->minGradient.m_Mode = kGradientModeFixed;
    s_Gradient->minColor = ColorRGBA32(9, 8, 7, 6);
    s_Gradient->minMaxState = kGradientTwoGradients;
    const MinMaxGradient before = *s_Gradient;
    Values("ColorOnly");
    EXPECT_EQ(s_Gradient->minMaxState, kGradientColor);
    EXPECT_EQ(s_Gradient->maxColor, ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(s_Gradient->minColor, before.minColor);
    EXPECT_TRUE(SameGradient(s_Gradient->maxGradient, before.maxGradient));
    EXPECT_TRUE(SameGradient(s_Gradient->minGradient, before.minGradient));

    std::vector<float> v = Values("OneGradient");
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(s_Gradient->minMaxState, kGradientGradient);
    EXPECT_EQ(s_Gradient->maxGradient.m_NumColorKeys, 2);
    EXPECT_EQ(s_Gradient->Evaluate(0.5f, 0.0f), ColorRGBA32(127, 127, 127, 255));
    // Still equal to the copy taken at the start of the test, so neither of the two calls so far
    // has written the min gradient.
    EXPECT_TRUE(SameGradient(s_Gradient->minGradient, before.minGradient));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 127.0f / 255.0f) << "the new gradient object evaluates as the engine's copy";
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 1.0f) << "a new gradient object";
    EXPECT_EQ(v[4], 1.0f) << "no min gradient in mode 1";

    v = Values("TwoGradientsMissing");
    ASSERT_EQ(v.size(), 6u);
    // Until this call the min gradient held the two keys set at the start, so a null reference
    // overwrites the old contents instead of keeping them.
    EXPECT_TRUE(SameGradient(s_Gradient->minGradient, Gradient())) << "a missing gradient copies a default one";
    EXPECT_TRUE(SameGradient(s_Gradient->maxGradient, Gradient()));
    EXPECT_EQ(v[0], 3.0f);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(v[i], 1.0f) << i;
    EXPECT_EQ(v[5], 1.0f) << "two objects";

    v = Values("TwoColors");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(s_Gradient->minColor, ColorRGBA32(51, 255, 0, 255)) << "clamped to bytes";
    EXPECT_EQ(v[0], 2.0f);
    // Colours cross as floats but are kept as bytes, so a read-back is a multiple of 1 / 255: 51
    // gives 0.2, and the 128 checked below gives about 0.502, not 0.5.
    EXPECT_FLOAT_EQ(v[1], 51.0f / 255.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[4], 128.0f / 255.0f);
    EXPECT_EQ(v[5], 0.0f);
    // The objects the read-backs made are released by their own finalizers.
    ScriptingGCCollect(ScriptingGCMaxGeneration());
}
} // namespace

namespace
{
// A struct nested in the engine's ParticleSystem class, by name.
ScriptingClassHandle NestedParticleClass(const char* name)
{
    // The result is null both when the outer class is not found and when no nested type has the
    // name, so callers have to check it before asking for a size or field.
    ScriptingClassHandle system = FindScriptingClass(kEngineAssemblyName, "NimboEngine", "ParticleSystem");
    if (system == nullptr)
        return nullptr;
    dynamic_array<ScriptingClassHandle> nested(kMemTempAlloc);
    ScriptingClassGetNestedTypes(system, nested);
    for (ScriptingClassHandle klass : nested)
        if (std::strcmp(ScriptingClassGetName(klass), name) == 0)
            return klass;
    return nullptr;
}
// The runtime counts a field's offset from the start of a boxed object, header included, while
// offsetof counts from the start of the struct. With a 16-byte header, a reported 28 means 12 in
// the struct. A missing field gives size_t(-1), which matches no real offset, so the comparison
// fails under the field's name.
size_t FieldOffset(ScriptingClassHandle klass, const char* field)
{
    ScriptingFieldPtr found = ScriptingClassGetFieldFromName(klass, field);
    return found == nullptr ? size_t(-1) : size_t(ScriptingFieldGetOffset(found)) - GetScriptingObjectLayout().headerSize;
}
} // namespace

// The records the particle calls take by reference keep the engine's layout on this platform.
TEST_F(ParticleScriptValueLive, ParticleAndEmitRecordsHaveTheEngineLayout)
{
    ScriptingClassHandle particle = NestedParticleClass("Particle");
    ScriptingClassHandle emit = NestedParticleClass("EmitParams");
    ASSERT_NE(particle, nullptr);
    ASSERT_NE(emit, nullptr);
    const size_t header = GetScriptingObjectLayout().headerSize;
    EXPECT_EQ(size_t(ScriptingClassGetInstanceSize(particle)) - header, sizeof(ParticleSystemParticle));
    EXPECT_EQ(sizeof(ParticleSystemParticle), 120u);
    // The script's m_EmitAccumulator1 lies 4 bytes into the native emitAccumulator, hence the + 4
    // in the last row.
    const std::vector<std::pair<const char*, size_t>> fields = {
        {"m_Position", offsetof(ParticleSystemParticle, position)},
        {"m_AxisOfRotation", offsetof(ParticleSystemParticle, axisOfRotation)},
        {"m_StartSize", offsetof(ParticleSystemParticle, size)},
        {"m_StartColor", offsetof(ParticleSystemParticle, color)},
        {"m_Lifetime", offsetof(ParticleSystemParticle, remainingLifetime)},
        {"m_EmitAccumulator1", offsetof(ParticleSystemParticle, emitAccumulator) + 4},
    };
    for (const auto& [name, offset] : fields)
        EXPECT_EQ(FieldOffset(particle, name), offset) << name;
    EXPECT_EQ(FieldOffset(emit, "m_PositionSet"), offsetof(EmitParams, positionSet));
    EXPECT_EQ(FieldOffset(emit, "m_ApplyShapeToPosition"), offsetof(EmitParams, applyShapeToPosition));
    // An odd offset is possible only for a byte-aligned field, so a wider flag type ahead of it or
    // in its place would show here.
    EXPECT_EQ(offsetof(EmitParams, applyShapeToPosition), 129u);
}

// The event record the collision-event calls copy into a list's items is the managed struct byte
// for byte, and the class cache finds the three element classes in the loaded assembly.
TEST_F(ParticleScriptValueLive, CollisionEventRecordHasTheEngineLayoutAndTheClassCacheFindsItsClasses)
{
    const ParticleScriptClassCache* cache = GetParticleScriptClassCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->particleCollisionEvent, nullptr);
    EXPECT_NE(cache->particleSystemParticle, nullptr);
    // The cache and the lookup by nested name reach the class separately and have to end at the
    // same handle.
    EXPECT_EQ(cache->particleSystemParticle, NestedParticleClass("Particle"));
    EXPECT_NE(cache->particle, nullptr);
    const size_t header = GetScriptingObjectLayout().headerSize;
    // Three vectors of 12 bytes and a 4-byte instance id: 36 + 4 = 40.
    EXPECT_EQ(size_t(ScriptingClassGetInstanceSize(cache->particleCollisionEvent)) - header, 40u);
    const std::vector<std::pair<const char*, size_t>> fields = {
        {"m_Intersection", offsetof(ParticleCollisionEvent, intersection)},
        {"m_Normal", offsetof(ParticleCollisionEvent, normal)},
        {"m_Velocity", offsetof(ParticleCollisionEvent, velocity)},
        {"m_ColliderInstanceID", offsetof(ParticleCollisionEvent, colliderInstanceID)},
    };
    for (const auto& [name, offset] : fields)
        EXPECT_EQ(FieldOffset(cache->particleCollisionEvent, name), offset) << name;
}

// The curve, gradient and burst values the module calls take by reference, as the engine
// assembly lays them out: references are 8 bytes here, so the curve is 32 bytes, the gradient 56.
TEST_F(ParticleScriptValueLive, ModuleValueStructsHaveTheLayoutTheModuleCallsRead)
{
    const size_t header = GetScriptingObjectLayout().headerSize;
    struct Expected
    {
        const char* type;
        size_t size;
        std::vector<std::pair<const char*, size_t>> fields;
    };
    const std::vector<Expected> structs = {
        {"MinMaxCurve", sizeof(MonoMinMaxCurve),
         {{"m_Mode", offsetof(MonoMinMaxCurve, mode)},
          {"m_CurveMultiplier", offsetof(MonoMinMaxCurve, multiplier)},
          {"m_CurveMin", offsetof(MonoMinMaxCurve, minCurve)},
          {"m_CurveMax", offsetof(MonoMinMaxCurve, maxCurve)},
          {"m_ConstantMin", offsetof(MonoMinMaxCurve, minConstant)},
          {"m_ConstantMax", offsetof(MonoMinMaxCurve, maxConstant)}}},
        {"MinMaxGradient", sizeof(MonoMinMaxGradient),
         {{"m_Mode", offsetof(MonoMinMaxGradient, mode)},
          {"m_GradientMin", offsetof(MonoMinMaxGradient, minGradient)},
          {"m_GradientMax", offsetof(MonoMinMaxGradient, maxGradient)},
          {"m_ColorMin", offsetof(MonoMinMaxGradient, minColor)},
          {"m_ColorMax", offsetof(MonoMinMaxGradient, maxColor)}}},
        {"Burst", sizeof(ParticleModuleRules::ScriptBurst),
         {{"m_Time", offsetof(ParticleModuleRules::ScriptBurst, time)},
          {"m_MinCount", offsetof(ParticleModuleRules::ScriptBurst, minCount)},
          {"m_MaxCount", offsetof(ParticleModuleRules::ScriptBurst, maxCount)}}},
    };
    // A missing class ends the test at once, because its null handle could not be asked for a
    // size. Wrong sizes and offsets do not stop the loop, so one run reports all of them by type
    // and field.
    for (const Expected& expected : structs)
    {
        ScriptingClassHandle klass = NestedParticleClass(expected.type);
        ASSERT_NE(klass, nullptr) << expected.type;
        EXPECT_EQ(size_t(ScriptingClassGetInstanceSize(klass)) - header, expected.size) << expected.type;
        for (const auto& [name, offset] : expected.fields)
            EXPECT_EQ(FieldOffset(klass, name), offset) << expected.type << "." << name;
    }
}
