// One frame of a continuous legacy ellipsoid emitter that fills its whole room (16250 particles
// in one update, no animator, collider or renderer) beside a plain loop over an array of the same
// particles doing the same draws and additions with the same generator, in the same run (items
// per second). The first run of each checks that both made the same particles.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/MessageHandler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float kFrame = 1.0f;

bool StartEngineOnce()
{
    // The static's initialiser runs on the first call only. Its result is kept, so a failed start
    // is reported to every later caller and not tried again.
    static const bool started = [] {
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

// Owns one game object through owner, which the destructor destroys; emitter only points at the
// component on it. The settings here are repeated as literals in PlainFrame, so a change to one
// must be made in the other or the same-result check fails.
struct Emitter
{
    GameObject* owner = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    Emitter()
    {
        owner = CreateGameObjectWithComponents("Bench", "Transform", nullptr);
        AddComponentsByName(*owner, "EllipsoidParticleEmitter", nullptr);
        emitter = static_cast<EllipsoidParticleEmitter*>(
            owner->QueryComponentByType(*TypeOf<EllipsoidParticleEmitter>()));
        emitter->SetUseWorldSpace(false);
        emitter->SetMinEnergy(1.0f);
        emitter->SetMaxEnergy(1.0f);
        // Equal minimum and maximum fix the rate at the particle limit, so a one-second frame asks
        // for exactly as many particles as there is room for.
        emitter->SetMinEmission(float(kMaxParticlesPerEmitter));
        emitter->SetMaxEmission(float(kMaxParticlesPerEmitter));
        emitter->SetLocalVelocity(Vector3f(0.0f, 1.0f, 0.0f));
        emitter->SetRndVelocity(Vector3f(0.5f, 0.5f, 0.5f));
        emitter->m_Ellipsoid = Vector3f(2.0f, 1.0f, 3.0f);
        emitter->Emit(1, 1.0f); // the first emission's position reset out of the way
        emitter->ClearParticles();
    }
    ~Emitter() { DestroyObjectChecked(owner, false); }
};

// The same set-up written out: rate draw, energy, spread, shell point, random velocity, spin, size
// and the bounds.
void PlainFrame(std::vector<LegacyParticle>& particles, XorshiftRandom& rateRandom, XorshiftRandom& random,
                float& remainder, float deltaTime, Vector3f bounds[2])
{
    Matrix3x3f rotation;
    rotation.SetIdentity();
    // The rate comes from its own generator, and everything per particle from the other. The
    // same-result check seeds the emitter's two generators in the same way, with 5 and 3.
    const float rate = std::min(RandomBetween(rateRandom, 16250.0f, 16250.0f), 16250.0f);
    // The count uses kFrame, not deltaTime: callers pass 0 for deltaTime, so a full second's worth
    // is born with no ageing. From empty, 16250 * 1 + 0 gives 16250 and a remainder of 0.
    const float c = rate * kFrame + remainder;
    const int count = std::min(int(c), 16250 - int(particles.size()));
    // Only the fraction is carried to the next call. Whole particles refused for lack of room are
    // dropped, since this uses c and not the limited count.
    remainder = c - float(int(c));
    const size_t first = particles.size();
    particles.resize(first + size_t(count));
    const Vector3f velocity(0.0f, 1.0f, 0.0f), rnd(0.5f, 0.5f, 0.5f), ellipsoid(2.0f, 1.0f, 3.0f);
    for (size_t i = first; i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        // Every draw below advances the shared generator, so their order and number must stay as
        // they are, even where the result is multiplied by zero. One draw moved or removed changes
        // all the particles after it.
        const float start = std::clamp(RandomBetween(random, 1.0f, 1.0f), 0.0f, 1e20f);
        p.startEnergy = start;
        // With a start of 1 and a deltaTime of 0 this gives 1.001, slightly above startEnergy.
        p.energy = start + deltaTime + 0.001f;
        p.position = Vector3f(0.0f, 0.0f, 0.0f);
        p.position += velocity * (deltaTime * (1.0f - random.GetFloat()));
        p.position += Vector3f(0.0f, 0.0f, 0.0f) * random.GetFloat();
        const Vector3f u = RandomUnitVector(random);
        const float r = random.GetFloat();
        // The zero factor leaves 1 - r, and the cube root spreads points evenly through the volume
        // instead of crowding the centre. For r = 0.875, 0.125 becomes 0.5, half way out to the
        // surface.
        const float g = std::pow(r * 0.0f + (1.0f - r), 0.33333334f);
        const Vector3f shape = Vector3f(u.x * ellipsoid.x, u.y * ellipsoid.y, u.z * ellipsoid.z) * g;
        p.position += rotation.MultiplyVector3(shape);
        p.velocity = velocity;
        const Vector3f q = RandomPointInUnitSphere(random);
        p.velocity += rotation.MultiplyVector3(Vector3f(q.x * rnd.x, q.y * rnd.y, q.z * rnd.z));
        p.rotation = 0.0f;
        // Adding 0.0f turns a negative zero into a positive one; the two differ in their bytes,
        // which the same-result check compares. The factor converts degrees to radians.
        p.angularVelocity = (RandomBetween(random, -0.0f, 0.0f) + 0.0f) * (6.2831855f / 360.0f);
        std::memset(p.color, 255, 4);
        p.size = RandomBetween(random, 0.1f, 0.1f);
        // The box only grows, so the caller must pass it inside out (minimum 1e30, maximum -1e30)
        // for the first particle to set both corners.
        bounds[0] = Vector3f(std::min(bounds[0].x, p.position.x), std::min(bounds[0].y, p.position.y),
                             std::min(bounds[0].z, p.position.z));
        bounds[1] = Vector3f(std::max(bounds[1].x, p.position.x), std::max(bounds[1].y, p.position.y),
                             std::max(bounds[1].z, p.position.z));
    }
}

void BM_LegacyEmitterFrame(benchmark::State& state)
{
    if (!StartEngineOnce())
    {
        state.SkipWithError("engine start failed");
        return;
    }
    Emitter made;
    for (auto _ : state)
    {
        // Without this the emitter would still be full from the pass before and have no room for
        // new particles.
        made.emitter->ClearParticles();
        made.emitter->Update(kFrame);
        benchmark::DoNotOptimize(made.emitter->GetParticles().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxParticlesPerEmitter);
}

void BM_LegacyEmitterFramePlainLoop(benchmark::State& state)
{
    std::vector<LegacyParticle> particles;
    // Reserved once; clear() keeps the capacity, so no pass pays for an allocation.
    particles.reserve(kMaxParticlesPerEmitter);
    XorshiftRandom rateRandom(5), random(3);
    float remainder = 0.0f;
    for (auto _ : state)
    {
        particles.clear();
        Vector3f bounds[2] = {Vector3f(1e30f, 1e30f, 1e30f), Vector3f(-1e30f, -1e30f, -1e30f)};
        PlainFrame(particles, rateRandom, random, remainder, 0.0f, bounds);
        benchmark::DoNotOptimize(particles.data());
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxParticlesPerEmitter);
}

// Both make the same particles from the same generator states.
void BM_LegacyEmitterFrameSameResult(benchmark::State& state)
{
    if (!StartEngineOnce())
    {
        state.SkipWithError("engine start failed");
        return;
    }
    Emitter made;
    for (auto _ : state)
    {
        // The generators are static and were already used by the constructor's Emit, so they are
        // seeded after made exists and just before the update.
        ParticleEmitter::GetRandom().SetSeed(5);
        EllipsoidParticleEmitter::GetRandom().SetSeed(3);
        made.emitter->ClearParticles();
        made.emitter->Update(kFrame);
        std::vector<LegacyParticle> plain;
        XorshiftRandom rateRandom(5), random(3);
        float remainder = 0.0f;
        Vector3f bounds[2] = {Vector3f(1e30f, 1e30f, 1e30f), Vector3f(-1e30f, -1e30f, -1e30f)};
        PlainFrame(plain, rateRandom, random, remainder, 0.0f, bounds);
        const ParticleArray& ours = made.emitter->GetParticles();
        // The sizes are compared first, so memcmp never reads past the shorter array.
        if (ours.size() != plain.size() || std::memcmp(ours.data(), plain.data(), plain.size() * sizeof(LegacyParticle)) != 0)
            state.SkipWithError("the emitter and the plain loop made different particles");
    }
}
} // namespace

BENCHMARK(BM_LegacyEmitterFrameSameResult)->Iterations(1);
BENCHMARK(BM_LegacyEmitterFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyEmitterFramePlainLoop)->Unit(benchmark::kMicrosecond);
