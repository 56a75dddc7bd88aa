/*
 * Checks the animator's colour blend, its motion and removal of particles, autodestruct, script
 * binding names and stored form. The motion tests hand Update a particle array and info built by
 * hand, so the emitter made beside the animator plays no part in them. The autodestruct test
 * instead drives the emitter's own Update and follows the request into the delayed call queue. The
 * fixture reseeds the static generators and sets the playing flag before each test, because both
 * are global state that tests would otherwise pass on to each other.
 */
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/ParticleSystem/Bindings/LegacyParticleBindings.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObjectDelayed.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/Legacy/ParticleAnimator.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
class ParticleAnimatorTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        ParticleEmitter::GetRandom().SetSeed(5);
        EllipsoidParticleEmitter::GetRandom().SetSeed(3);
        ParticleAnimator::GetRandom().SetSeed(2);
        // WillAutoDestruct answers false unless the world is playing, so the autodestruct test
        // depends on this flag.
        GetPlayerLoopFlags().worldPlaying = true;
    }
    void TearDown() override
    {
        GetPlayerLoopFlags().worldPlaying = false;
        ParticleSystemTest::TearDown();
    }
    // An ellipsoid emitter with an animator on one game object.
    GameObject* MakeSystem(EllipsoidParticleEmitter*& emitter, ParticleAnimator*& animator)
    {
        GameObject* object = CreateGameObjectWithComponents("Legacy", "Transform", nullptr);
        // A test that has the object destroyed must also take it out of this list, as the
        // autodestruct test does.
        objects.push_back(object);
        AddComponentsByName(*object, "EllipsoidParticleEmitter", "ParticleAnimator", nullptr);
        emitter = static_cast<EllipsoidParticleEmitter*>(object->QueryComponentByType(*TypeOf<EllipsoidParticleEmitter>()));
        animator = static_cast<ParticleAnimator*>(object->QueryComponentByType(*TypeOf<ParticleAnimator>()));
        return object;
    }
    // Fields not set here start at zero. With the position at the origin, one update leaves it at
    // exactly velocity * dt, which the motion tests rely on.
    static LegacyParticle Particle(float energy, float startEnergy, Vector3f velocity = {0, 0, 0}, float size = 1.0f)
    {
        LegacyParticle p{};
        p.velocity = velocity;
        p.size = size;
        p.energy = energy;
        p.startEnergy = startEnergy;
        return p;
    }
};

// Each channel changes by its own step, and red and blue rise while green and alpha fall, so
// mixed-up keys or channels show. Key(2) is (90, 140, 14, 253).
ColorRGBA32 Key(int i) { return ColorRGBA32(uint8_t(10 + 40 * i), uint8_t(200 - 30 * i), uint8_t(7 * i), uint8_t(255 - i)); }

TEST(ParticleAnimatorColor, EnergyPicksTheKeysOfItsLife)
{
    ColorRGBA32 keys[5];
    for (int i = 0; i < 5; ++i)
        keys[i] = Key(i);
    // Each row lands on a whole t, where the blend weight is 0 and the key comes out exactly: 1.5
    // of 3 gives t = 2 and key 4 - 2 = 2, while 0.75 of 3 gives t = 1 and key 3.
    const struct
    {
        float energy, startEnergy;
        int key;
    } exact[] = {{1.5f, 3.0f, 2}, {2.25f, 3.0f, 1}, {0.75f, 3.0f, 3}};
    for (const auto& row : exact)
        EXPECT_EQ(LegacyParticleAnimatedColor(keys, row.energy, row.startEnergy), keys[row.key].GetUInt32())
            << row.energy;
    // A newborn (energy above its start) sits at the clamp: within one step of key 0.
    const ColorRGBA32 born = ColorRGBA32::FromUInt32(LegacyParticleAnimatedColor(keys, 3.1f, 3.0f));
    // The top weight is 255 of 256, so a channel can end one short: green goes from 170 towards
    // 200 and stops at 170 + (30 * 255 >> 8) = 199.
    EXPECT_NEAR(born.r, keys[0].r, 1);
    EXPECT_NEAR(born.g, keys[0].g, 1);
    EXPECT_NEAR(born.b, keys[0].b, 1);
    EXPECT_NEAR(born.a, keys[0].a, 1);
    // Bad energies from scripts never index outside the keys.
    EXPECT_EQ(LegacyParticleAnimatedColor(keys, std::nanf(""), 3.0f), keys[4].GetUInt32());
    // Division by zero gives infinity and 9 of 1 gives t = 36; both are cut to the same limit, so
    // the colours must match.
    EXPECT_EQ(LegacyParticleAnimatedColor(keys, 1.0f, 0.0f), LegacyParticleAnimatedColor(keys, 9.0f, 1.0f));
}

TEST_F(ParticleAnimatorTest, ClassRowAndDefaults)
{
    const TypeRecord* record = FindTypeByName("ParticleAnimator");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 12);
    EXPECT_STREQ(record->baseType->className, "Component");
    // Names are compared index by index, so this list fixes the order of the binding table as well
    // as its contents.
    const char* const expected[] = {"get_doesAnimateColor", "set_doesAnimateColor", "INTERNAL_get_worldRotationAxis",
                                    "INTERNAL_set_worldRotationAxis", "INTERNAL_get_localRotationAxis",
                                    "INTERNAL_set_localRotationAxis", "get_sizeGrow", "set_sizeGrow",
                                    "INTERNAL_get_rndForce", "INTERNAL_set_rndForce", "INTERNAL_get_force",
                                    "INTERNAL_set_force", "get_damping", "set_damping", "get_autodestruct",
                                    "set_autodestruct", "get_colorAnimation", "set_colorAnimation"};
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleAnimatorInternalCalls(count);
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(std::string(calls[i].name), std::string("NimboEngine.ParticleAnimator::") + expected[i]);
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    MakeSystem(emitter, animator);
    EXPECT_FALSE(animator->CanBeEnabled());
    EXPECT_TRUE(animator->GetEnabled());
    ColorRGBAf colors[5];
    animator->GetColorAnimation(colors);
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(colors[i].r, 1.0f);
        EXPECT_EQ(colors[i].a, alphas[i] / 255.0f);
    }
    // Setting clamps each channel and rounds to bytes.
    const ColorRGBAf set[5] = {{2, -1, 0.5f, 0.2f}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 1, 0}};
    animator->SetColorAnimation(set);
    const ColorRGBA32 first = animator->GetPackedColorAnimation()[0];
    // 2 is cut to 255 and -1 to 0; 0.5 is 127.5 in bytes and rounds up to 128; 0.2 is 51.
    EXPECT_EQ(first.r, 255);
    EXPECT_EQ(first.g, 0);
    EXPECT_EQ(first.b, 128);
    EXPECT_EQ(first.a, 51);
}

TEST_F(ParticleAnimatorTest, DampingForcesGrowthAndTheThreeDrawsPerParticle)
{
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    MakeSystem(emitter, animator);
    ParticleArray particles;
    PrivateParticleInfo info;
    // Set by hand, as no emitter fills this info. Together they give the size bound: a growth of 1
    // makes 2 * 2^4 = 32, while a negative growth leaves it at 2.
    info.maxEmitterParticleSize = 2.0f;
    info.maxEnergy = 4.0f;
    const struct
    {
        float damping, sizeGrow;
        Vector3f force;
        Vector3f velocity;
        float size;
        float maxSize;
    } rows[] = {
        {1.0f, 0.0f, {0, 0, 0}, {1, 2, 3}, 1.0f, 2.0f},        // velocity and size kept
        {0.0f, 0.0f, {0, -10, 0}, {0, -0.5f, 0}, 1.0f, 2.0f},  // only this frame's force step
        {1.0f, -0.5f, {0, 0, 0}, {1, 2, 3}, 0.5f, 2.0f},       // halves per second, bound stays
        {1.0f, 1.0f, {0, 0, 0}, {1, 2, 3}, 2.0f, 32.0f},       // doubles; bound 2 × 2^4
    };
    for (const auto& row : rows)
    {
        animator->SetDamping(row.damping);
        animator->SetSizeGrow(row.sizeGrow);
        animator->SetForce(row.force);
        // Update changes the particles in place, so each row needs new ones. Their energy of 5
        // outlasts the longest step of 1.
        particles.clear();
        particles.push_back(Particle(5.0f, 5.0f, Vector3f(1, 2, 3), 1.0f));
        particles.push_back(Particle(5.0f, 5.0f, Vector3f(1, 2, 3), 1.0f));
        // A copy of the generator is moved on by six draws, three for each of the two particles,
        // and must then agree with the real one. An added or dropped draw in AnimateParticles
        // fails here.
        XorshiftRandom expected = ParticleAnimator::GetRandom();
        for (int i = 0; i < 6; ++i)
            expected.Get();
        // A step of 1 makes the per-second factors appear unchanged in the results. The row with
        // damping 0 uses 0.05, so its force of -10 leaves a velocity of -0.5.
        const float dt = row.damping == 0.0f ? 0.05f : 1.0f;
        animator->Update(particles, info, dt);
        ASSERT_EQ(particles.size(), 2u);
        EXPECT_NEAR(particles[0].velocity.x, row.velocity.x, 1e-5f) << row.damping << " " << row.sizeGrow;
        EXPECT_NEAR(particles[0].velocity.y, row.velocity.y, 1e-5f);
        EXPECT_NEAR(particles[0].size, row.size, 1e-5f);
        EXPECT_NEAR(info.maxParticleSize, row.maxSize, 1e-4f);
        EXPECT_NEAR(particles[0].position.y, particles[0].velocity.y * dt, 1e-5f);
        EXPECT_FALSE(info.BoundsEmpty());
        // Zero random force still draws three times per live particle.
        EXPECT_EQ(ParticleAnimator::GetRandom().w, expected.w);
    }
}

TEST_F(ParticleAnimatorTest, DeadParticlesAreReplacedByTheLastAndStopSimulationFreezes)
{
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    MakeSystem(emitter, animator);
    ParticleArray particles;
    PrivateParticleInfo info;
    particles.push_back(Particle(0.05f, 1.0f));
    particles.push_back(Particle(0.05f, 1.0f));
    // The first particle dies and this one moves into slot 0, where it is aged from 2.0 to 1.9.
    // The second then dies as the last element and is simply popped.
    particles.push_back(Particle(2.0f, 3.0f, Vector3f(0, 1, 0)));
    animator->Update(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_FLOAT_EQ(particles[0].energy, 1.9f) << "the moved particle is animated in the same pass";
    EXPECT_FLOAT_EQ(particles[0].position.y, 0.1f);

    animator->SetStopSimulation(true);
    // The 50 frozen steps add up to 5 seconds, well past the 1.9 of energy left, so any ageing
    // would remove the particle. The byte comparison also catches a change in a field no other
    // check reads.
    const LegacyParticle before = particles[0];
    for (int i = 0; i < 50; ++i)
        animator->Update(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(std::memcmp(&particles[0], &before, sizeof(before)), 0);
}

TEST_F(ParticleAnimatorTest, RotationAxisTurnsTheVelocity)
{
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    MakeSystem(emitter, animator);
    animator->SetWorldRotationAxis(Vector3f(0, 0, 1));
    ParticleArray particles;
    PrivateParticleInfo info;
    particles.push_back(Particle(5.0f, 5.0f, Vector3f(1, 0, 0)));
    // The axis step is (0, 0, 0.5), and its cross product with (1, 0, 0) is (0, 0.5, 0). That is
    // added to the velocity, so x stays at 1 rather than shrinking as in an exact rotation.
    animator->Update(particles, info, 0.5f);
    EXPECT_FLOAT_EQ(particles[0].velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(particles[0].velocity.y, 0.5f);
}

TEST_F(ParticleAnimatorTest, AutodestructGoesThroughTheDelayedCallsInBothArmedStates)
{
    auto* calls = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Object* previous = GetManagerFromContext(kManagerDelayedCallManager);
    // A manager of the test's own starts with an empty queue, so the call counts below are exact.
    // The previous one is kept to be put back at the end.
    GetManagerContext().SetManager(kManagerDelayedCallManager, calls);

    // One-shot burst, armed: destroyed at the first empty update after particles existed.
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    GameObject* object = MakeSystem(emitter, animator);
    emitter->SetOneShot(true);
    emitter->SetMinEmission(5.0f);
    emitter->SetMaxEmission(5.0f);
    emitter->SetMinEnergy(0.3f);
    emitter->SetMaxEnergy(0.3f);
    animator->SetAutodestruct(true);
    EXPECT_EQ(animator->GetAutodestructState(), 1);
    emitter->Update(0.1f);
    EXPECT_EQ(emitter->GetParticleCount(), 5);
    EXPECT_EQ(animator->GetAutodestructState(), 2);
    emitter->Update(0.1f);
    // By now 0.4 seconds have passed against an energy of 0.3. The particles die inside this
    // update, after the animator's test for an empty array, so nothing is queued until the next
    // one.
    emitter->Update(0.2f);
    EXPECT_EQ(emitter->GetParticleCount(), 0);
    EXPECT_EQ(calls->GetCallCount(), 0u);
    emitter->Update(0.1f); // no new burst: the object is about to go
    EXPECT_EQ(emitter->GetParticleCount(), 0);
    EXPECT_EQ(calls->GetCallCount(), 1u);
    // The ID is taken while the object still exists; afterwards it is looked up to see whether the
    // object is gone, without touching the old pointer.
    const InstanceID id = object->GetInstanceID();
    EXPECT_NE(Object::IDToPointer(id), nullptr) << "never destroyed inside the frame";
    calls->Update(kDestroyObjectDelayedMode);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    objects.erase(std::find(objects.begin(), objects.end(), object));

    // Armed with no particles: only an emitter that emitted and stopped destroys.
    GameObject* second = MakeSystem(emitter, animator);
    // With nothing emitted the animator stays in state 1, where the answer depends on
    // hadEverEmitted and isEmitting instead of on particles having existed.
    emitter->SetMinEmission(0.0f);
    emitter->SetMaxEmission(0.0f);
    animator->SetAutodestruct(true);
    emitter->Update(0.1f);
    EXPECT_EQ(calls->GetCallCount(), 0u) << "still emitting";
    emitter->SetEmit(false);
    emitter->Update(0.1f);
    EXPECT_EQ(calls->GetCallCount(), 1u);
    calls->Update(kDestroyObjectDelayedMode);
    objects.erase(std::find(objects.begin(), objects.end(), second));

    // Not playing: never.
    MakeSystem(emitter, animator);
    animator->SetAutodestruct(true);
    emitter->SetEmit(false);
    GetPlayerLoopFlags().worldPlaying = false;
    PrivateParticleInfo info;
    info.hadEverEmitted = true;
    // The playing flag is tested before the info is read, so having emitted makes no difference.
    EXPECT_FALSE(animator->WillAutoDestruct(info));

    // The old manager goes back first, so the context never points at the deleted one.
    GetManagerContext().SetManager(kManagerDelayedCallManager, previous);
    DeleteObjectImmediate(calls);
}

TEST_F(ParticleAnimatorTest, StoredFormClampsDampingAndKeepsTheArmedState)
{
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    MakeSystem(emitter, animator);
    // The setter keeps 3 as it is and it is written that way; the clamp to 1 happens when the form
    // is read.
    animator->SetDamping(3.0f);
    animator->SetAutodestruct(true);
    animator->SetSizeGrow(0.25f);
    const ParticleStoredForm form = WriteParticleObject(*animator);
    ParticleAnimator* read;
    MakeSystem(emitter, read);
    // The reader starts in state 0, so the stored true arms it to 1. The second read below finds
    // it at 1 and leaves it there.
    SafeReadParticleForm(form, *read);
    EXPECT_EQ(read->GetDamping(), 1.0f);
    EXPECT_EQ(read->GetSizeGrow(), 0.25f);
    EXPECT_EQ(read->GetAutodestructState(), 1);
    animator->SetDamping(-2.0f);
    SafeReadParticleForm(WriteParticleObject(*animator), *read);
    EXPECT_EQ(read->GetDamping(), 0.0f);
}
} // namespace
