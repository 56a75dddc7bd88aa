// The lights module: which new particles carry a light, how each light is placed, tinted and
// scaled, the record pool across updates and templates, and the share handed to the renderer's
// culled lights.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/ParticleSystem/LightsModule.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/VisibleLights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Exercises the module by direct calls, one stage at a time. The birth tests grow a buffer with
// Emit, which runs AssignLights on the new tail, and read the flags back through Bits. The
// placement tests skip birth: MakeLit sets the flags by hand, Place runs one update, and Lights
// lists the active records in particle order. The culling tests call AddVisibleLights after a
// Place and count references, since a record handed over is shared between the module and the
// visible list.
std::vector<bool> Bits(const ParticleSystemParticles& particles)
{
    std::vector<bool> bits;
    for (size_t i = 0; i < particles.array_size(); ++i)
        bits.push_back(particles.lightBits.Test(i));
    return bits;
}

// n new particles appended to the buffer, then assigned.
void Emit(LightsModule& module, ParticleSystemParticles& particles, size_t n)
{
    const size_t first = particles.array_size();
    // Rounds the capacity up to a multiple of 32: 3 old and 3 new particles give (6 + 31) & ~31 =
    // 32, while 33 would give 64.
    particles.Reserve((first + n + 31) & ~size_t(31));
    particles.Resize(first + n);
    module.AssignLights(particles, first, n);
}

ParticleSystemParticles& LightBuffer(ParticleSystemParticles& particles)
{
    particles.SetUsesLights();
    return particles;
}
} // namespace

TEST(LightsModule, AssignmentByRatioAtRandomOrByTheAccumulatorAcrossEmissions)
{
    // Ratio 1 at random lights every new particle; ratio 0 clears them and draws nothing, so a
    // later ratio of 0.5 draws what a fresh lane draws.
    {
        LightsModule module;
        ParticleSystemParticles particles;
        LightBuffer(particles);
        module.ResetSeed(7);
        module.ratio = 1.0f;
        Emit(module, particles, 9);
        EXPECT_EQ(Bits(particles), std::vector<bool>(9, true));

        // Two modules on the same seed, of which only one first emits 16 particles at ratio 0. Had
        // those taken random numbers, its lane would be further along and the flags at 0.5 would
        // no longer match.
        LightsModule drawn, fresh;
        drawn.ResetSeed(7);
        fresh.ResetSeed(7);
        ParticleSystemParticles a, b;
        LightBuffer(a);
        LightBuffer(b);
        drawn.ratio = 0.0f;
        Emit(drawn, a, 16);
        EXPECT_EQ(Bits(a), std::vector<bool>(16, false));
        drawn.ratio = fresh.ratio = 0.5f;
        a.Resize(0);
        Emit(drawn, a, 32);
        Emit(fresh, b, 32);
        EXPECT_EQ(Bits(a), Bits(b)) << "ratio 0 took no draw";
        size_t lit = 0;
        for (bool bit : Bits(b))
            lit += bit ? 1 : 0;
        // The equality above would also hold if both modules lit none or all, so the count must
        // lie in a wide band around the expected 16 of 32.
        EXPECT_GT(lit, 4u);
        EXPECT_LT(lit, 28u);
    }
    // Without random distribution 0.5 lights every second new particle, across emissions.
    {
        LightsModule module;
        module.randomDistribution = false;
        module.ratio = 0.5f;
        ParticleSystemParticles particles;
        LightBuffer(particles);
        // The accumulator gains 0.5 per particle and lights one when it reaches 1. The first call
        // runs 0.5, 1 (lit, back to 0), 0.5 and keeps that last 0.5, so the second call lights its
        // first and third particle; starting again from 0 would light only its second.
        Emit(module, particles, 3);
        Emit(module, particles, 3);
        EXPECT_EQ(Bits(particles), (std::vector<bool>{false, true, false, true, false, true}));
    }
    // An emission before the first update switched the light stream on still assigns lights.
    {
        LightsModule module;
        module.ratio = 1.0f;
        ParticleSystemParticles particles;
        Emit(module, particles, 3);
        EXPECT_TRUE(particles.usesLights);
        EXPECT_EQ(Bits(particles), std::vector<bool>(3, true));
    }
    // Script records lose the bit.
    {
        ParticleSystemParticles particles;
        LightBuffer(particles);
        LightsModule module;
        module.ratio = 1.0f;
        Emit(module, particles, 4);
        ParticleSystemParticle record{};
        record.startLifetime = record.remainingLifetime = 1.0f;
        // Writes one record at index 2, so only that particle's flag goes and its neighbours keep
        // theirs.
        particles.CopyFromScriptParticles(&record, 1, 2);
        EXPECT_EQ(Bits(particles), (std::vector<bool>{true, true, false, true}));
    }
}

TEST(LightsModule, StoredValuesOutsideTheirRangesAreClamped)
{
    LightsModule module;
    for (float ratio : {NAN, 2.0f, -1.0f})
    {
        module.ratio = ratio;
        module.maxLights = -1;
        module.rangeCurve.SetScalar(-3.0f);
        module.intensityCurve.SetScalar(NAN);
        module.CheckConsistency();
        // NAN == 2.0f is false, so NAN and -1 both expect 0. NAN needs its own case because it
        // fails every ordered comparison: a check for below 0 or above 1 alone would let it
        // through.
        EXPECT_EQ(module.ratio, ratio == 2.0f ? 1.0f : 0.0f) << ratio;
        EXPECT_EQ(module.maxLights, 0);
        EXPECT_EQ(module.rangeCurve.GetScalar(), 0.0f);
        EXPECT_EQ(module.intensityCurve.GetScalar(), 0.0f);
    }
}

namespace
{
class LightsSystemTest : public ParticleSystemTest
{
protected:
    Light& MakeTemplate(int type, float range = 3.0f)
    {
        GameObject* object = CreateGameObject("Template", true, 0, "Transform", "Light", nullptr);
        objects.push_back(object);
        Light& light = *static_cast<Light*>(object->QueryComponentByType(*TypeOf<Light>()));
        light.SetType(type);
        light.SetRange(range);
        light.SetIntensity(1.0f);
        return light;
    }
    // A system with the lights module on the template and n flagged particles at x = i, moving
    // along +y, white, size 1, half-way through a life of 2 s.
    ParticleSystem* MakeLit(Light& templateLight, size_t n)
    {
        ParticleSystem* system = MakeSystem("Glow");
        LightsModule& module = system->GetLightsModule();
        module.SetEnabled(true);
        module.ratio = 1.0f;
        module.light = &templateLight;
        ParticleSystemParticles& particles = system->GetParticles();
        particles.SetUsesLights();
        particles.Reserve((n + 31) & ~size_t(31));
        particles.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                // x = i serves as the particle's identity: later checks on position.x show which
                // particle a record belongs to.
                particles.position[c][i] = c == 0 ? float(i) : 0.0f;
                particles.velocity[c][i] = c == 1 ? 3.0f : 0.0f;
                particles.animatedVelocity[c][i] = 0.0f;
            }
            particles.size[0][i] = 1.0f;
            particles.color[i] = 0xFFFFFFFFu;
            // A percentage of the life, not seconds: 50 of a life of 2 s is 1 s. The next line
            // holds 1 / 2 s = 0.5.
            particles.lifetime[i] = 50.0f;
            particles.inverseStartLifetime[i] = 0.5f;
            particles.randomSeed[i] = uint32_t(i);
            particles.lightBits.Set(i, true);
        }
        return system;
    }
    // One whole update on the calling thread. PrepareTemplate comes first because it puts the
    // template's data in the state for Update, and ReleaseTemplate last because it gives that hold
    // back. A null result from PrepareTemplate is not acted on: Update still has to run then, so
    // that the active records go to the pool.
    static void Place(ParticleSystem& system)
    {
        LightsModule& module = system.GetLightsModule();
        ParticleSystemState& state = system.GetState();
        module.PrepareTemplate(state);
        module.Update(system.GetMainSettings(), state, system.GetParticles(), system);
        LightsModule::ReleaseTemplate(state);
    }
    // Active records in particle order.
    static std::vector<ParticleSystemLight*> Lights(const LightsModule& module)
    {
        std::vector<ParticleSystemLight*> lights;
        // New records go to the front of the list, so particles 0, 1, 2 lie in it as 2, 1, 0;
        // walking from last through prev gives 0, 1, 2 again.
        for (ParticleSystemLight* r = module.GetActiveLights().last; r != nullptr; r = r->prev)
            lights.push_back(r);
        return lights;
    }
};
} // namespace

TEST_F(LightsSystemTest, LightsSitAtTheirParticlesPointAlongTheMotionAndScaleWithTheSystem)
{
    Light& spot = MakeTemplate(kLightSpot);
    ParticleSystem* system = MakeLit(spot, 2);
    ParticleSystemParticles& particles = system->GetParticles();
    particles.velocity[1][1] = 0.0f; // at rest
    Place(*system);
    std::vector<ParticleSystemLight*> lights = Lights(system->GetLightsModule());
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]->GetWorldPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(lights[1]->GetWorldPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(Magnitude(lights[0]->GetForward() - Vector3f(0.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
    // A zero velocity has no direction, so the light falls back to +x.
    EXPECT_NEAR(Magnitude(lights[1]->GetForward() - Vector3f(1.0f, 0.0f, 0.0f)), 0.0f, 1e-5f) << "at rest";
    EXPECT_EQ(lights[0]->type, kLightSpot);
    EXPECT_FLOAT_EQ(lights[0]->range, 3.0f);
    EXPECT_FLOAT_EQ(lights[0]->intensity, 1.0f);

    // The range grows with the cube root of the scale's absolute volume: |-1 * 8 * 1| = 8 gives 2
    // and 3 * 2 = 6, where the largest axis would give 24. A zero axis does not give range 0 but a
    // factor of 1e-5, hence 3e-5.
    struct Case
    {
        Vector3f scale;
        float range;
    } cases[] = {{{2, 2, 2}, 6.0f}, {{-1, 8, 1}, 6.0f}, {{0, 1, 1}, 3e-5f}};
    for (const Case& c : cases)
    {
        system->GetState().emitterScale = c.scale;
        Place(*system);
        EXPECT_NEAR(Lights(system->GetLightsModule())[0]->range, c.range, c.range * 1e-5f) << c.scale.x;
    }
    system->GetState().emitterScale = Vector3f(1.0f, 1.0f, 1.0f);

    // Alpha 0 with "intensity" on: intensity 0; "color" takes the particle's colour.
    particles.color[0] = 0x00336699u;
    Place(*system);
    // Fetched again after Place: an update returns the records to the pool and takes them out
    // anew, so a particle may get a different record than before.
    lights = Lights(system->GetLightsModule());
    EXPECT_EQ(lights[0]->intensity, 0.0f);
    // Red is the lowest byte of the packed colour and alpha the highest: 0x00336699 holds r =
    // 0x99, g = 0x66, b = 0x33 and a = 0.
    EXPECT_FLOAT_EQ(lights[0]->color.r, float(0x99) / 255.0f);
    EXPECT_FLOAT_EQ(lights[0]->color.b, float(0x33) / 255.0f);
    EXPECT_FLOAT_EQ(lights[1]->intensity, 1.0f);
}

TEST_F(LightsSystemTest, RecordsArePooledAcrossUpdatesAndANewTemplateRewritesThem)
{
    Light& first = MakeTemplate(kLightPoint, 3.0f);
    ParticleSystem* system = MakeLit(first, 5);
    LightsModule& module = system->GetLightsModule();
    Place(*system);
    const std::vector<ParticleSystemLight*> made = Lights(module);
    ASSERT_EQ(made.size(), 5u);
    for (ParticleSystemLight* record : made)
        EXPECT_LT(record->ownerInstanceID, 0);
    // Counted after the first Place, which made the five records; only the later updates have to
    // do without allocations.
    const int blocks = GetMemoryManager().GetAllocator(kMemParticles)->GetAllocationCount();
    for (int frame = 0; frame < 10; ++frame)
        Place(*system);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemParticles)->GetAllocationCount(), blocks)
        << "steady emission allocates nothing";
    EXPECT_EQ(module.GetActiveLights().count + module.GetPool().count, 5u);
    std::vector<ParticleSystemLight*> again = Lights(module);
    // Sorted because a record may serve another particle after passing through the pool; only the
    // set of addresses has to stay the same.
    std::sort(again.begin(), again.end());
    std::vector<ParticleSystemLight*> before = made;
    std::sort(before.begin(), before.end());
    EXPECT_EQ(again, before);

    // Fewer flagged particles: the rest wait in the pool.
    system->GetParticles().lightBits.Set(2, false);
    Place(*system);
    EXPECT_EQ(module.GetActiveLights().count, 4u);
    EXPECT_EQ(module.GetPool().count, 1u);

    Light& second = MakeTemplate(kLightSpot, 7.0f);
    second.SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    second.SetCullingMask(0x10u);
    second.SetSpotAngle(50.0f);
    second.SetShadows(kShadowHard);
    second.SetDrawHalo(true);
    module.light = &second;
    // With "color" off the records show the template's own green, whatever colour the particles
    // have.
    module.color = false;
    Place(*system);
    EXPECT_EQ(module.GetActiveLights().count + module.GetPool().count, 5u) << "the records are kept";
    for (ParticleSystemLight* record : Lights(module))
    {
        EXPECT_EQ(record->type, kLightSpot);
        EXPECT_FLOAT_EQ(record->range, 7.0f);
        EXPECT_EQ(record->color.g, 1.0f);
        EXPECT_EQ(record->color.r, 0.0f);
        EXPECT_EQ(record->cullingMask, 0x10u);
        EXPECT_EQ(record->spotAngle, 50.0f);
        EXPECT_EQ(record->shadows.m_Type, kShadowHard);
        EXPECT_TRUE(record->drawHalo);
    }
    // Without a template nothing is active.
    module.light = PPtr<Light>();
    Place(*system);
    EXPECT_EQ(module.GetActiveLights().count, 0u);
    EXPECT_EQ(module.GetPool().count, 5u);
}

TEST_F(LightsSystemTest, CullingHandsAtMostMaxLightsInParticleOrderAndNoneForZeroOrAFailingTemplate)
{
    Light& point = MakeTemplate(kLightPoint, 0.5f);
    ParticleSystem* system = MakeLit(point, 100);
    // Every particle inside a box x in [-1, 200], y and z in [-10, 10].
    for (size_t i = 0; i < 100; ++i)
        system->GetParticles().position[2][i] = 5.0f;
    Place(*system);
    CullingResults results;
    // Each plane is a normal and a distance, and a point is inside where dot(normal, p) + distance
    // >= 0. The second one gives 200 - x >= 0, so the last particle at x = 99 is inside by 101.
    const Plane planes[6] = {{Vector3f(1, 0, 0), 1},   {Vector3f(-1, 0, 0), 200}, {Vector3f(0, 1, 0), 10},
                             {Vector3f(0, -1, 0), 10}, {Vector3f(0, 0, 1), 10},   {Vector3f(0, 0, -1), 10}};
    SetCullingPlanes(results.parameters, LODParameters(), 0xFFFFFFFFu, planes, 6);
    ShadowCullData* data = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    data->cameraToWorld.SetIdentity();
    data->worldToClip.SetIdentity();
    // Scales x and y so that the whole row fits the clip range of -1 to 1: x = 99 lands at 0.99,
    // while the plain identity would put x = 2 outside already.
    data->worldToClip.Get(0, 0) = data->worldToClip.Get(1, 1) = 0.01f;
    data->cullingMask = 0xFFFFFFFFu;
    data->viewDir = Vector3f(0, 0, 1);
    data->nearClip = data->projectionNear = 1.0f;
    data->farClip = data->projectionFar = 100.0f;
    results.shadowCullData = data;

    LightsModule& module = system->GetLightsModule();
    struct Case
    {
        int maxLights;
        int type;
        bool failing;
        int expect;
    } cases[] = {{20, kLightPoint, false, 20}, {0, kLightPoint, false, 0}, {200, kLightPoint, false, 100},
                 {20, kLightSpot, false, 0},   {20, kLightPoint, true, 0}};
    for (const Case& c : cases)
    {
        module.maxLights = c.maxLights;
        // The records are copies made by the one Place above, and no update runs inside the loop.
        // The zero intensity can therefore be noticed only if the culling call looks at the
        // template itself.
        point.SetIntensity(c.failing ? 0.0f : 1.0f);
        VisibleLightList list(kMemTempJobAlloc);
        // Starts at 3 to show that the call adds to the caller's count instead of setting it.
        int counter = 3;
        module.AddVisibleLights(&results.parameters, &results, &list, &counter, c.type);
        ASSERT_EQ(int(list.lights.size()), c.expect) << c.maxLights << " " << c.type << " " << c.failing;
        EXPECT_EQ(counter, 3 + c.expect);
        for (int i = 0; i < c.expect; ++i)
        {
            EXPECT_FLOAT_EQ(list.lights[size_t(i)].position.x, float(i)) << "particle order";
            EXPECT_EQ(list.lights[size_t(i)].light->GetRefCount(), 2) << "the renderer holds its own reference";
        }
        // Gives the list's references back; the counts of 2 in the next case and of 1 after the
        // loop rest on this.
        list.Clear();
    }
    EXPECT_EQ(module.GetActiveLights().count, 100u) << "all records exist";
    for (ParticleSystemLight* record : Lights(module))
        EXPECT_EQ(record->GetRefCount(), 1);
}

TEST_F(LightsSystemTest, ARecordTheRendererStillHoldsIsRewrittenByTheNextUpdateAndOutlivesTheCleanup)
{
    Light& point = MakeTemplate(kLightPoint, 0.5f);
    ParticleSystem* system = MakeLit(point, 1);
    Place(*system);
    CullingResults results;
    const Plane planes[1] = {{Vector3f(1, 0, 0), 100}};
    SetCullingPlanes(results.parameters, LODParameters(), 0xFFFFFFFFu, planes, 1);
    ShadowCullData* data = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    data->cameraToWorld.SetIdentity();
    data->worldToClip.SetIdentity();
    data->cullingMask = 0xFFFFFFFFu;
    results.shadowCullData = data;
    LightsModule& module = system->GetLightsModule();
    // A render loop that still holds the frame's list (a threaded device behind by a frame).
    VisibleLightList held(kMemTempJobAlloc);
    int counter = 0;
    module.AddVisibleLights(&results.parameters, &results, &held, &counter, kLightPoint);
    ASSERT_EQ(held.lights.size(), 1u);
    SharedLightData* record = held.lights[0].light;
    EXPECT_EQ(record->GetRefCount(), 2);
    // The next update moves the same record: what the holder reads changes under it. The frame's
    // render fence makes the holder release first in the player.
    system->GetParticles().position[0][0] = 4.0f;
    // The only record goes to the pool and comes straight back for the only particle, so the
    // pointer taken above sees the new position.
    Place(*system);
    EXPECT_EQ(record->GetWorldPosition().x, 4.0f);
    // Cleanup drops the module's reference only: the holder's record stays valid until it lets go.
    module.Cleanup();
    EXPECT_EQ(module.GetActiveLights().count + module.GetPool().count, 0u);
    EXPECT_EQ(record->GetRefCount(), 1);
    EXPECT_EQ(record->GetWorldPosition().x, 4.0f);
    // Drops the last reference, so record must not be read from here on.
    held.Clear();
}
