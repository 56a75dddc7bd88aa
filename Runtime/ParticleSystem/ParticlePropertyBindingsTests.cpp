// The animated property bindings: the list against the modules' published property rows, the
// registry's order and search, binding through the animation module's own binding registry, the
// value conversions, the registration with and without the animation module, and the writes
// waiting for the particle jobs.
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/ParticleSystem/ParticlePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// A colour's eight channel paths, minColor r g b a then maxColor r g b a.
std::vector<std::string> Channels(const std::string& field)
{
    std::vector<std::string> paths;
    // Colour is the outer loop, so maxColor.r is the fifth path, at offset 4. The order matters
    // because positions are compared with property indices.
    for (const char* colour : {"minColor", "maxColor"})
        for (const char* channel : {"r", "g", "b", "a"})
            paths.push_back(field + "." + colour + "." + channel);
    return paths;
}
// Flattens the parts in argument order, so a module that mixes plain paths with colour channels
// still gives one list whose positions are its property indices.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The modules' property rows in registration order, written from their own lists.
std::vector<std::vector<std::string>> ExpectedTables()
{
    // The outer position is the table ID and the inner one the property index. ColorBySpeedModule,
    // for instance, has its eight channels at 0 to 7 and range.x at 8. Adding, removing or moving
    // a row in the list needs the same edit here.
    return {
        {"ClampVelocityModule.x.scalar", "ClampVelocityModule.y.scalar", "ClampVelocityModule.z.scalar",
         "ClampVelocityModule.magnitude", "ClampVelocityModule.dampen"},
        {"CollisionModule.m_Dampen.scalar", "CollisionModule.m_Bounce.scalar",
         "CollisionModule.m_EnergyLossOnCollision.scalar", "CollisionModule.minKillSpeed",
         "CollisionModule.maxKillSpeed", "CollisionModule.collidesWithDynamic", "CollisionModule.interiorCollisions",
         "CollisionModule.radiusScale"},
        Join({Channels("ColorBySpeedModule.gradient"), {"ColorBySpeedModule.range.x", "ColorBySpeedModule.range.y"}}),
        Channels("ColorModule.gradient"),
        {"ExternalForcesModule.multiplier"},
        {"EmissionModule.rateOverTime.scalar", "EmissionModule.rateOverDistance.scalar", "EmissionModule.cnt0",
         "EmissionModule.cnt1", "EmissionModule.cnt2", "EmissionModule.cnt3", "EmissionModule.cntmax0",
         "EmissionModule.cntmax1", "EmissionModule.cntmax2", "EmissionModule.cntmax3", "EmissionModule.time0",
         "EmissionModule.time1", "EmissionModule.time2", "EmissionModule.time3", "EmissionModule.m_BurstCount"},
        {"ForceModule.x.scalar", "ForceModule.y.scalar", "ForceModule.z.scalar", "ForceModule.randomizePerFrame"},
        {"InheritVelocityModule.m_Curve.scalar"},
        Join({{"looping", "startDelay", "InitialModule.startLifetime.scalar", "InitialModule.startSpeed.scalar",
               "InitialModule.startSize.scalar", "InitialModule.startSizeY.scalar", "InitialModule.startSizeZ.scalar",
               "InitialModule.startRotationX.scalar", "InitialModule.startRotationY.scalar",
               "InitialModule.startRotation.scalar"},
              Channels("InitialModule.startColor"),
              {"InitialModule.randomizeRotationDirection", "InitialModule.gravityModifier.scalar"}}),
        {"LightsModule.ratio", "LightsModule.randomDistribution", "LightsModule.useParticleColor",
         "LightsModule.sizeAffectsRange", "LightsModule.alphaAffectsIntensity", "LightsModule.rangeCurve.scalar",
         "LightsModule.intensityCurve.scalar"},
        {"NoiseModule.strength.scalar", "NoiseModule.strengthY.scalar", "NoiseModule.strengthZ.scalar",
         "NoiseModule.frequency", "NoiseModule.damping", "NoiseModule.octaveMultiplier", "NoiseModule.octaveScale",
         "NoiseModule.scrollSpeed.scalar", "NoiseModule.remap.scalar", "NoiseModule.remapY.scalar",
         "NoiseModule.remapZ.scalar"},
        {"RotationBySpeedModule.x.scalar", "RotationBySpeedModule.y.scalar", "RotationBySpeedModule.curve.scalar",
         "RotationBySpeedModule.range.x", "RotationBySpeedModule.range.y"},
        {"RotationModule.x.scalar", "RotationModule.y.scalar", "RotationModule.curve.scalar"},
        {"ShapeModule.m_MeshMaterialIndex"},
        {"SizeBySpeedModule.curve.scalar", "SizeBySpeedModule.y.scalar", "SizeBySpeedModule.z.scalar",
         "SizeBySpeedModule.range.x", "SizeBySpeedModule.range.y"},
        {"SizeModule.curve.scalar", "SizeModule.y.scalar", "SizeModule.z.scalar"},
        Join({{"TrailModule.ratio", "TrailModule.lifetime.scalar", "TrailModule.minVertexDistance",
               "TrailModule.dieWithParticles", "TrailModule.sizeAffectsWidth", "TrailModule.sizeAffectsLifetime",
               "TrailModule.inheritParticleColor"},
              Channels("TrailModule.colorOverLifetime"),
              {"TrailModule.widthOverTrail.scalar"},
              Channels("TrailModule.colorOverTrail")}),
        {"TriggerModule.radiusScale"},
        {"UVModule.frameOverTime.scalar", "UVModule.startFrame.scalar"},
        {"VelocityModule.x.scalar", "VelocityModule.y.scalar", "VelocityModule.z.scalar"},
    };
}

// A path missing from this set is expected to be a float. CollisionModule.collidesWithDynamic is
// absent although its field is a bool, because its row is typed as float.
const std::set<std::string> kBoolPaths = {
    "looping", "ForceModule.randomizePerFrame", "LightsModule.randomDistribution", "LightsModule.useParticleColor",
    "LightsModule.sizeAffectsRange", "LightsModule.alphaAffectsIntensity", "NoiseModule.damping",
    "CollisionModule.interiorCollisions", "TrailModule.dieWithParticles", "TrailModule.sizeAffectsWidth",
    "TrailModule.sizeAffectsLifetime", "TrailModule.inheritParticleColor"};

// An independent CRC-32 to compare the engine's hash with. It covers the characters without the
// terminating zero.
uint32_t ZlibCRC(const char* text)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
}

// The row of a path, found by scanning the list.
const ParticlePropertyBindingRow& RowOf(const char* path)
{
    const ParticlePropertyBindingRow* rows = GetParticlePropertyBindingRows();
    for (int i = 0; i < kParticlePropertyBindingCount; ++i)
        if (std::strcmp(rows[i].path, path) == 0)
            return rows[i];
    // Records a failure but still returns row 0, so the caller has a valid reference and the test
    // runs on. Results after this message belong to the wrong path.
    ADD_FAILURE() << "no row " << path;
    return rows[0];
}
float Get(ParticleSystem& system, const char* path)
{
    // Calls the module's table directly, with no hash lookup or bound record, so a failure here
    // points at the row or its conversion and not at the search.
    const ParticlePropertyBindingRow& row = RowOf(path);
    return GetParticleModuleBindingTable(row.table).GetValue(system, row.index);
}
void Set(ParticleSystem& system, const char* path, float value)
{
    const ParticlePropertyBindingRow& row = RowOf(path);
    // Takes the same direct route as Get. The table's SetValue still waits for the particle jobs
    // before it stores.
    GetParticleModuleBindingTable(row.table).SetValue(system, row.index, value);
}
} // namespace

TEST(ParticlePropertyBindings, ListMatchesTheModulesRowsWithTheirTypesAndHashes)
{
    const std::vector<std::vector<std::string>> expected = ExpectedTables();
    ASSERT_EQ(expected.size(), size_t(kParticleBindingTableCount));
    const ParticlePropertyBindingRow* rows = GetParticlePropertyBindingRows();
    // Runs on across the tables while i restarts in each, which checks the flat row number and the
    // index within the table together.
    int row = 0;
    std::set<uint32_t> hashes;
    for (size_t t = 0; t < expected.size(); ++t)
    {
        for (size_t i = 0; i < expected[t].size(); ++i, ++row)
        {
            // An assert rather than an expect, because the next lines read rows[row] and would run
            // past the array if the expected lists were longer.
            ASSERT_LT(row, kParticlePropertyBindingCount);
            const std::string& path = expected[t][i];
            EXPECT_EQ(rows[row].path, path);
            EXPECT_EQ(rows[row].table, static_cast<ParticleBindingTableID>(t)) << path;
            EXPECT_EQ(rows[row].index, static_cast<int32_t>(i)) << path;
            EXPECT_EQ(rows[row].valueType, kBoolPaths.count(path) != 0 ? kBindingValueBool : kBindingValueFloat)
                << path;
            EXPECT_EQ(ComputeCRC32OfString(path.c_str()), ZlibCRC(path.c_str())) << path;
            hashes.insert(ComputeCRC32OfString(path.c_str()));
        }
    }
    // Catches the opposite mismatch: a list with more rows than expected would pass every
    // comparison in the loop.
    EXPECT_EQ(row, kParticlePropertyBindingCount);
    // A set drops duplicates, so two paths with equal hashes would leave fewer than 137. The
    // registry could then resolve both paths to the same entry.
    EXPECT_EQ(hashes.size(), size_t(kParticlePropertyBindingCount)) << "no two paths share a hash";
    // Pins one hash to a literal, so the check does not rest on two computed values alone. Its top
    // bit is set, which makes it negative in the registry's signed order.
    EXPECT_EQ(ComputeCRC32OfString("EmissionModule.rateOverTime.scalar"), 0xABDF1C6Fu);
    EXPECT_EQ(RowOf("CollisionModule.collidesWithDynamic").valueType, kBindingValueFloat);
}

TEST(ParticlePropertyBindings, EntriesSortedBySignedHashAndEveryPathFound)
{
    // A registry of the test's own, separate from the process-wide one. The constructor does not
    // need the animation module, so no fixture is required.
    const ParticlePropertyBindings registry;
    const dynamic_array<ParticlePropertyBindingEntry>& entries = registry.GetEntries();
    ASSERT_EQ(entries.size(), size_t(kParticlePropertyBindingCount));
    bool sawNegative = false, sawPositive = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i > 0)
        {
            // Strictly less, so equal neighbouring hashes fail as well as a wrong order.
            EXPECT_LT(static_cast<int32_t>(entries[i - 1].hash), static_cast<int32_t>(entries[i].hash));
        }
        (static_cast<int32_t>(entries[i].hash) < 0 ? sawNegative : sawPositive) = true;
    }
    // If all hashes had the same top bit, signed and unsigned sorting would agree and the loop
    // above could not tell which one was used.
    EXPECT_TRUE(sawNegative && sawPositive) << "the signed order differs from the unsigned one here";
    EXPECT_LT(static_cast<int32_t>(entries[0].hash), 0) << "hashes with the top bit set come first";

    const ParticlePropertyBindingRow* rows = GetParticlePropertyBindingRows();
    for (int i = 0; i < kParticlePropertyBindingCount; ++i)
    {
        const ParticlePropertyBindingEntry* entry = registry.FindBindingEntry(ComputeCRC32OfString(rows[i].path));
        ASSERT_NE(entry, nullptr) << rows[i].path;
        // Compares addresses: an entry must point at the very table that
        // GetParticleModuleBindingTable returns, not at a copy of it.
        EXPECT_EQ(entry->table, &GetParticleModuleBindingTable(rows[i].table)) << rows[i].path;
        EXPECT_EQ(entry->index, rows[i].index) << rows[i].path;
        EXPECT_EQ(entry->valueType, rows[i].valueType) << rows[i].path;
    }
    // Near misses included: a colour without its channel, a curve without its scalar and a path
    // with different capitals. Matching is by the hash of the exact text, so a prefix does not
    // count.
    for (const char* absent : {"", "ColorModule.gradient.minColor", "EmissionModule.rateOverTime", "Looping"})
        EXPECT_EQ(registry.FindBindingEntry(ComputeCRC32OfString(absent)), nullptr) << absent;
    // Keys below the first and above the last entry.
    EXPECT_EQ(registry.FindBindingEntry(0x80000000u), nullptr);
    // The largest signed key drives the search to one past the last entry, where the end check has
    // to stop it from reading a hash.
    EXPECT_EQ(registry.FindBindingEntry(0x7FFFFFFFu), nullptr);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ParticlePropertyBindingTest : public ParticleSystemTest
{
};

TEST_F(ParticlePropertyBindingTest, RegisteredWithTheAnimationModuleAndGoneAtCleanup)
{
    // Kept so that the interface can be put back after the part of the test that runs without it.
    AnimationModuleInterface* animation = GetAnimationInterface();
    ASSERT_NE(animation, nullptr) << "the engine's start-up has the animation module";
    ParticlePropertyBindings* registry = GetParticlePropertyBindings();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(GetAnimationBindingRegistry().GetCustomBindingHandler(27), registry);
    bool registered = false;
    // Looks for the pair of class and kind among all registrations, since other handlers may be
    // listed too.
    for (const AnimationBindingRegistry::Registration& r : GetAnimationBindingRegistry().GetRegistrations())
        registered |= r.classID == 198 && r.customType == 27;
    EXPECT_TRUE(registered);

    CleanupParticlePropertyBindings();
    EXPECT_EQ(GetParticlePropertyBindings(), nullptr);
    EXPECT_EQ(GetAnimationBindingRegistry().GetCustomBindingHandler(27), nullptr) << "no freed handler stays";

    // Has to come after the cleanup, which itself needs the interface to withdraw the handler.
    SetAnimationInterface(nullptr);
    RegisterParticlePropertyBindings();
    EXPECT_EQ(GetParticlePropertyBindings(), nullptr) << "without the animation module nothing is built";
    EXPECT_EQ(GetAnimationBindingRegistry().GetCustomBindingHandler(27), nullptr);

    // The interface must be back before registering, because registration builds nothing without
    // it. This also leaves the process with a working registry, as the test found it.
    SetAnimationInterface(animation);
    RegisterParticlePropertyBindings();
    EXPECT_NE(GetParticlePropertyBindings(), nullptr);
    EXPECT_EQ(GetAnimationBindingRegistry().GetCustomBindingHandler(27), GetParticlePropertyBindings());
}

// Through the animation module's own registry, as a clip's curve is bound on a loaded system.
TEST_F(ParticlePropertyBindingTest, ClipPathsBindThroughTheAnimationRegistry)
{
    ParticleSystem* system = MakeSystem("Bound");
    AnimationBindingRegistry& animation = GetAnimationBindingRegistry();
    Transform& root = *TransformOf(*system);

    GenericBinding channel;
    animation.CreateGenericBinding("", 198, 0, "ColorModule.gradient.minColor.r", false, channel);
    // Kind 27 shows that the handler recognised the path; the attribute checked next is the hash
    // that later lookups use.
    EXPECT_EQ(channel.customType, 27);
    EXPECT_EQ(channel.attribute, ComputeCRC32OfString("ColorModule.gradient.minColor.r"));
    BoundCurve bound;
    ASSERT_EQ(animation.BindCurve(channel, root, bound), kBindingValueFloat);
    // The value operations find the system through this pointer, which the handler's BindValue
    // does not set itself.
    EXPECT_EQ(bound.targetObject, system);

    GenericBinding looping;
    animation.CreateGenericBinding("", 198, 0, "looping", false, looping);
    BoundCurve loopingBound;
    EXPECT_EQ(animation.BindCurve(looping, root, loopingBound), kBindingValueBool);

    GenericBinding wholeColour;
    animation.CreateGenericBinding("", 198, 0, "ColorModule.gradient.minColor", false, wholeColour);
    // The handler answers false for a colour without a channel, so the binding does not get kind
    // 27 and binding the curve fails below.
    EXPECT_EQ(wholeColour.customType, 0) << "only channels are animatable";
    BoundCurve unbound;
    EXPECT_EQ(animation.BindCurve(wholeColour, root, unbound), kNotBound);

    // The handler's own answers: the hash is stored whatever the path; object references refuse.
    const ParticlePropertyBindings& handler = *GetParticlePropertyBindings();
    GenericBinding generated;
    EXPECT_FALSE(handler.GenerateBinding("NoSuchModule.value", false, generated));
    EXPECT_EQ(generated.attribute, ComputeCRC32OfString("NoSuchModule.value"));
    // Copied from a binding that is known to work, so the object-reference flag is the one thing
    // that can cause the refusal.
    GenericBinding reference = channel;
    reference.isPPtrCurve = 1;
    BoundCurve referenceBound;
    EXPECT_EQ(handler.BindValue(*system, reference, referenceBound), kNotBound);
    EXPECT_EQ(handler.GetPPtrValue(bound), 0);

    // Values flow both ways through the bound record; the rate reaches the emission module.
    GenericBinding rate;
    animation.CreateGenericBinding("", 198, 0, "EmissionModule.rateOverTime.scalar", false, rate);
    BoundCurve rateBound;
    ASSERT_EQ(animation.BindCurve(rate, root, rateBound), kBindingValueFloat);
    SetBoundCurveFloatValue(rateBound, 25.0f);
    // Reads the module's field directly, so the write is proven to have reached the module; the
    // next line reads the same value back through the binding.
    EXPECT_EQ(system->GetEmissionModule().rateOverTime.GetScalar(), 25.0f);
    EXPECT_EQ(GetBoundCurveFloatValue(rateBound), 25.0f);
    SetBoundCurveFloatValue(bound, 7.0f);
    // A channel takes the clip's value on the byte scale: 7.0 is stored as 7 and is not multiplied
    // by 255.
    EXPECT_EQ(system->GetColorModule().gradient.minColor.r, 7);

    // A hash the registry lacks that still reaches the value operations.
    BoundCurve stray = rateBound;
    // The copy keeps a valid target and changes just the hash, so the 0 and the ignored write
    // below come from the failed lookup and not from a missing system.
    SetBoundCurveHandlerWord(stray, ComputeCRC32OfString("EmissionModule.rateOverTime"));
    EXPECT_EQ(handler.GetFloatValue(stray), 0.0f);
    handler.SetFloatValue(stray, 99.0f);
    // Still the 25 written through the valid binding, so the stray 99 went nowhere.
    EXPECT_EQ(system->GetEmissionModule().rateOverTime.GetScalar(), 25.0f);
}

TEST_F(ParticlePropertyBindingTest, WritesConvertAsTheModulesStoreThem)
{
    ParticleSystem* system = MakeSystem("Values");
    // One write through a path and the value its getter must return afterwards, with any
    // truncation or wrapping already applied.
    struct Case
    {
        const char* path;
        float written;
        float read;
    };
    // Integer rows truncate toward zero, so 2.7 gives 2 and -2.7 gives -2, and 3e9 is out of range
    // and gives INT_MIN. Channels keep the low byte, so 300 gives 44. Bool rows read back as 0 or
    // 1, and float rows return what was written, even values such as a dampen of 7.5.
    const Case cases[] = {
        {"ColorModule.gradient.minColor.r", 1.0f, 1.0f},
        {"ColorModule.gradient.minColor.g", 255.0f, 255.0f},
        {"ColorModule.gradient.minColor.b", 300.0f, 44.0f},
        {"TrailModule.colorOverTrail.maxColor.a", -1.0f, 255.0f},
        {"InitialModule.startColor.maxColor.r", 5e9f, 0.0f}, // the lowest int's low byte
        {"EmissionModule.cnt0", 2.7f, 2.0f},
        {"EmissionModule.cntmax1", -2.7f, -2.0f},
        {"EmissionModule.m_BurstCount", 3e9f, static_cast<float>(INT_MIN)},
        {"ShapeModule.m_MeshMaterialIndex", -5e9f, static_cast<float>(INT_MIN)},
        {"ShapeModule.m_MeshMaterialIndex", 9.9f, 9.0f},
        {"looping", 0.0f, 0.0f},
        {"looping", 0.25f, 1.0f},
        {"CollisionModule.collidesWithDynamic", -3.0f, 1.0f},
        {"NoiseModule.damping", 0.0f, 0.0f},
        {"InheritVelocityModule.m_Curve.scalar", 200000.0f, 200000.0f},
        {"NoiseModule.frequency", -4.0f, -4.0f},
        {"ClampVelocityModule.dampen", 7.5f, 7.5f},
        {"SizeBySpeedModule.range.x", 9.0f, 9.0f},
    };
    for (const Case& c : cases)
    {
        Set(*system, c.path, c.written);
        // Exact comparison is fine here, because each expected value is exactly representable as a
        // float.
        EXPECT_EQ(Get(*system, c.path), c.read) << c.path << " written " << c.written;
    }
    // The loop compares a getter with its own setter, which would agree even if both used the same
    // wrong field. These checks read the fields themselves.
    EXPECT_EQ(system->GetColorModule().gradient.minColor.b, 44);
    EXPECT_EQ(system->GetEmissionModule().burstMinCount[0], 2);
    EXPECT_EQ(system->GetInheritVelocityModule().GetCurve().GetScalar(), 200000.0f) << "no clamp until a transfer";
    EXPECT_TRUE(system->GetCollisionModule().collidesWithDynamic);

    // Indices outside a table read 0 and write nothing.
    const ParticleModuleBindingTable& trigger = GetParticleModuleBindingTable(kParticleBindingTrigger);
    // The trigger table has a single row, so 1 is the first index outside it. Unchecked, it would
    // land on the next table's first row, UVModule.frameOverTime.scalar.
    for (int32_t index : {-1, 1, 1000})
    {
        trigger.SetValue(*system, index, 3.0f);
        EXPECT_EQ(trigger.GetValue(*system, index), 0.0f);
    }
    // Shows that none of the rejected writes fell back to row 0. The check depends on the default
    // radius scale not being 3.
    EXPECT_NE(system->GetTriggerModule().radiusScale, 3.0f);
}

TEST_F(ParticlePropertyBindingTest, ScalarWriteKeepsTheFastPathOfACurve)
{
    ParticleSystem* system = MakeSystem("Fast");
    MinMaxCurve& size = system->GetSizeModule().curve;
    size.SetMode(kMinMaxCurve);
    // Built explicitly after the mode change, and asserted next, because the rest of the test
    // means nothing on a curve without its optimized form.
    size.RebuildOptimized();
    ASSERT_TRUE(size.IsOptimized());
    // Must be taken before the write. The expected factor of 3 below holds because the curve's
    // scalar starts at 1.
    const float before = size.Evaluate(0.5f, 0.0f);
    Set(*system, "SizeModule.curve.scalar", 3.0f);
    EXPECT_TRUE(size.IsOptimized());
    EXPECT_FLOAT_EQ(size.Evaluate(0.5f, 0.0f), before * 3.0f) << "the polynomial form carries the new scalar";
    EXPECT_EQ(Get(*system, "SizeModule.curve.scalar"), 3.0f);
}

// Adds nothing to the live-frame fixture but a separate suite name for the tests that run whole
// frames.
class ParticlePropertyBindingFrameTest : public ParticleLiveFrameTest
{
};

// Every write waits for the frame's update jobs, the two main-settings entries included.
TEST_F(ParticlePropertyBindingFrameTest, EveryWriteWaitsForTheUpdateJobs)
{
    ParticleSystem* system = MakeQuiet("Synced");
    // Two main-settings entries and two module entries, each tried in a frame of its own.
    for (const char* path : {"looping", "startDelay", "EmissionModule.rateOverTime.scalar", "TriggerModule.radiusScale"})
    {
        GetTimeManager()->Update();
        ParticleSystem::BeginUpdateAll();
        // Without jobs in flight at this point the check after the write would pass even if the
        // write did not wait.
        ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight) << path;
        Set(*system, path, 1.0f);
        EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight) << path;
        // Finishes the frame inside the loop, so the next path starts a new update with new jobs.
        ParticleSystem::EndUpdateAll();
    }
}

// A rate bound as a clip binds it drives emission in the following frames.
TEST_F(ParticlePropertyBindingFrameTest, BoundRateDrivesEmission)
{
    ParticleSystem* system = MakeQuiet("Rated");
    system->GetEmissionModule().SetEnabled(true);
    // Emission is on but its own rate is zero, so the particles counted at the end stem from the
    // bound writes.
    system->GetEmissionModule().rateOverTime.SetScalar(0.0f);
    GenericBinding rate;
    GetAnimationBindingRegistry().CreateGenericBinding("", 198, 0, "EmissionModule.rateOverTime.scalar", false, rate);
    BoundCurve bound;
    ASSERT_EQ(GetAnimationBindingRegistry().BindCurve(rate, *TransformOf(*system), bound), kBindingValueFloat);
    for (int frame = 0; frame < 50; ++frame)
    {
        // Written again before every frame, as a playing clip would do, so each frame's update
        // sees the bound rate.
        SetBoundCurveFloatValue(bound, 25.0f);
        Frame();
    }
    // The last frame's jobs may still be changing the particle count, so they have to finish
    // before it is read.
    ParticleSystem::SyncJobs(true);
    // A rate of 25 per second yields 25 particles in one second, which 50 frames fill at 0.02 s
    // each. The tolerance of one allows for rounding at either end.
    EXPECT_NEAR(static_cast<double>(system->GetParticles().array_size()), 25.0, 1.0);
}
