#pragma once
// A particle buffer with the main settings and runtime state a module's update reads, for the
// module tests: n particles at rest (ages 0, start lifetime 1, seed i), every stream written up
// to the padded capacity, and the emitter turned or not.
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstddef>

struct ParticleModuleBuffer
{
    explicit ParticleModuleBuffer(size_t n)
    {
        particles.Reserve((n + 31) & ~size_t(31));
        particles.Resize(n);
        particles.SetUsesInitialVelocity();
        const size_t padded = (n + 3) & ~size_t(3);
        for (size_t i = 0; i < padded; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = 0.0f;
                particles.velocity[c][i] = 0.0f;
                particles.animatedVelocity[c][i] = 0.0f;
                particles.initialVelocity[c][i] = 0.0f;
            }
            particles.lifetime[i] = 0.0f;
            particles.inverseStartLifetime[i] = 1.0f;
            particles.randomSeed[i] = static_cast<uint32_t>(i);
        }
    }

    // The emitter turned a quarter turn about +Y (its X axis along world −Z, its Z along world +X),
    // in world simulation or not.
    void TurnEmitterAboutY(bool worldSimulation)
    {
        main.moveWithTransform = worldSimulation ? kParticleSimulationSpaceWorld : kParticleSimulationSpaceLocal;
        state.localToWorld.SetIdentity();
        state.localToWorld.Get(0, 0) = 0.0f;
        state.localToWorld.Get(2, 2) = 0.0f;
        state.localToWorld.Get(2, 0) = -1.0f;
        state.localToWorld.Get(0, 2) = 1.0f;
        state.worldToLocal.SetIdentity();
        state.worldToLocal.Get(0, 0) = 0.0f;
        state.worldToLocal.Get(2, 2) = 0.0f;
        state.worldToLocal.Get(0, 2) = -1.0f;
        state.worldToLocal.Get(2, 0) = 1.0f;
    }

    Vector3f Animated(size_t i) const
    {
        return Vector3f(particles.animatedVelocity[0][i], particles.animatedVelocity[1][i],
                        particles.animatedVelocity[2][i]);
    }
    Vector3f Velocity(size_t i) const
    {
        return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
    }
    void SetVelocity(size_t i, const Vector3f& v)
    {
        for (int c = 0; c < 3; ++c)
            particles.velocity[c][i] = v[c];
    }
    void SetAnimated(size_t i, const Vector3f& v)
    {
        for (int c = 0; c < 3; ++c)
            particles.animatedVelocity[c][i] = v[c];
    }

    ParticleSystemParticles particles;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
};
