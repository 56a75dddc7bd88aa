/*
 * Applies a force over lifetime to the particles in one of two ways: stepwise, where Update adds
 * force times step to velocity, or in one go, where IntegrateForce adds the whole change since
 * birth to position and velocity. Both work on aligned groups of four and turn the forces by one
 * matrix when the module's space differs from the simulation's. Update picks a kernel from the
 * axes' curves and from randomizePerFrame; with per-step randomness it also advances the module's
 * generator, so results then depend on the last SeedRandom and on the calls since. IntegrateForce
 * relies on curves that CurvesAreIntegrable accepts, and CalculateProceduralBounds gives the
 * displacement range of the same integrals.
 */
#include "Runtime/ParticleSystem/ForceModule.h"

#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// Rounds a count up to whole groups: 0 stays 0, 5 becomes 8, 8 stays 8. The loops therefore read
// and write up to three lanes past the count, so the particle arrays need storage up to the next
// multiple of four.
inline size_t ForceGroupsEnd(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// The result says whether a turn is needed at all. The callers pass a null matrix pointer on false
// and do not use out in that case.
bool ForceModuleSpace(const ForceModule& module, const ParticleSystemMainSettings& mainSettings,
                      const ParticleSystemState& state, Matrix3x3f& out)
{
    return CalculateModuleToSimulationMatrix(mainSettings.moveWithTransform == kParticleSimulationSpaceWorld,
                                             module.inWorldSpace, state.localToWorld, state.worldToLocal, out);
}

// The kernels of Update over whole groups: the three forces of each group's age (fractions per
// particle, or three draws per group from the module's generator, taken whatever the kernel),
// turned into the simulation space when asked, times the step, added to velocity.
template <ParticleCurveKernel K, bool PerFrame>
void AddForces(const ForceModule& module, ParticleRandom& generator, ParticleSystemParticles& particles, size_t first,
               size_t end, __m128 dt, const Matrix3x3f* toSimulation)
{
    // The identity only gives the lane matrix something to be built from when no turn is asked
    // for; it is not applied then.
    Matrix3x3f identity;
    const ParticleLaneMatrix matrix(toSimulation != nullptr ? *toSimulation : identity.SetIdentity());
    const float* const lifetime = particles.lifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    float* const v[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const __m128 hundredth = _mm_set1_ps(0.01f);
    ParticleLaneRandom random(generator);
    for (size_t g = first; g < end; g += 4)
    {
        // The stored lifetime is a percentage of the age, so 30 becomes 0.3 on the curves' 0 to 1
        // axis.
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        // The age merely fills the fractions here; it stays in them only for kernels that use no
        // fractions.
        ParticleAxisFractions f{t, t, t};
        if constexpr (PerFrame)
        {
            // The order x, y, z is part of the reproducible sequence: swapping two draws would
            // give other forces for the same seed.
            f.x = random.NextFloat4();
            f.y = random.NextFloat4();
            f.z = random.NextFloat4();
        }
        else if constexpr (kParticleKernelUsesFractions<K>)
            f = AxisFractionsFromSeeds(seeds + g, kForceModuleSeedOffset);
        __m128 fx = EvaluateCurveKernel4<K>(module.x, t, f.x);
        __m128 fy = EvaluateCurveKernel4<K>(module.y, t, f.y);
        __m128 fz = EvaluateCurveKernel4<K>(module.z, t, f.z);
        // The turn mixes the axes, so it has to wait until all three forces of the group are
        // evaluated.
        if (toSimulation != nullptr)
            matrix.Apply(fx, fy, fz);
        _mm_store_ps(v[0] + g, _mm_add_ps(_mm_load_ps(v[0] + g), _mm_mul_ps(fx, dt)));
        _mm_store_ps(v[1] + g, _mm_add_ps(_mm_load_ps(v[1] + g), _mm_mul_ps(fy, dt)));
        _mm_store_ps(v[2] + g, _mm_add_ps(_mm_load_ps(v[2] + g), _mm_mul_ps(fz, dt)));
    }
    // The loop advances a working copy of the generator. Without storing it back the next step
    // would draw the same numbers again.
    if constexpr (PerFrame)
        random.StoreTo(generator);
}

// The closed form over [0, live count) from the axes' double-integrated and integrated forms.
template <typename PolyPair>
void AddIntegratedForces(const PolyPair (&twice)[3], const PolyPair (&once)[3], ParticleSystemParticles& particles,
                         const Matrix3x3f* toSimulation)
{
    Matrix3x3f identity;
    const ParticleLaneMatrix matrix(toSimulation != nullptr ? *toSimulation : identity.SetIdentity());
    const size_t end = ForceGroupsEnd(particles.array_size());
    const float* const lifetime = particles.lifetime.data();
    const float* const inverse = particles.inverseStartLifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    const __m128 hundredth = _mm_set1_ps(0.01f), one = _mm_set1_ps(1.0f);
    for (size_t g = 0; g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        const ParticleAxisFractions f = AxisFractionsFromSeeds(seeds + g, kForceModuleSeedOffset);
        const __m128 r[3] = {f.x, f.y, f.z};
        // The reciprocal restores the start lifetime in seconds: an inverse of 0.5 gives L = 2.
        const __m128 L = _mm_div_ps(one, _mm_load_ps(inverse + g));
        const __m128 L2 = _mm_mul_ps(L, L);
        __m128 dp[3], dv[3];
        for (int c = 0; c < 3; ++c)
        {
            // The curves are integrated over normalized age, so each integration over seconds
            // brings one factor L. A constant -2 with L = 2 at t = 0.5 gives -0.25 × 4 = -1 in
            // position and -1 × 2 = -2 in velocity, as one second under -2 should. The fraction
            // stays fixed for life, so blending the two integrals equals integrating the blended
            // force.
            dp[c] = _mm_mul_ps(L2, MinMaxCurveLerp4(twice[c].min.EvaluateDoubleIntegrated4(t),
                                                    twice[c].max.EvaluateDoubleIntegrated4(t), r[c]));
            dv[c] = _mm_mul_ps(L, MinMaxCurveLerp4(once[c].min.EvaluateIntegrated4(t),
                                                   once[c].max.EvaluateIntegrated4(t), r[c]));
        }
        if (toSimulation != nullptr)
        {
            // Integration is linear, so turning the finished integrals equals turning the force at
            // each age, with the present matrix taken for the whole life.
            matrix.Apply(dp[0], dp[1], dp[2]);
            matrix.Apply(dv[0], dv[1], dv[2]);
        }
        for (int c = 0; c < 3; ++c)
        {
            float* const p = particles.position[c].data() + g;
            float* const v = particles.velocity[c].data() + g;
            // The change is added to what the arrays hold, so they must contain the particles'
            // start positions and velocities beforehand; a second call would add the change twice.
            _mm_store_ps(p, _mm_add_ps(_mm_load_ps(p), dp[c]));
            _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), dv[c]));
        }
    }
}
} // namespace

ForceModule::ForceModule() : ParticleSystemModule(false), inWorldSpace(false), randomizePerFrame(false)
{
    // The generator gets a defined state here because Reset does not touch it; SeedRandom replaces
    // it later.
    const uint32_t zero[4] = {0, 0, 0, 0};
    m_Random.Seed(zero);
    Reset();
}

void ForceModule::Reset()
{
    x.SetScalar(0.0f);
    y.SetScalar(0.0f);
    z.SetScalar(0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::SeedRandom(const ParticleSystemMainSettings& mainSettings)
{
    // Unsigned arithmetic lets the lane offsets wrap around for seeds near the top of the range.
    // Seed 42 gives the lanes 42, 409, 776 and 1143.
    const uint32_t s = static_cast<uint32_t>(mainSettings.randomSeed);
    const uint32_t lanes[4] = {s, s + 367u, s + 734u, s + 1101u};
    m_Random.Seed(lanes);
}

void ForceModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                         ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt)
{
    // The range grows outward to whole groups: [5, 6) becomes [4, 8). Ranges that split a group
    // between two calls would push that group twice, so callers should split at multiples of four.
    first &= ~size_t(3);
    end = ForceGroupsEnd(end);
    if (first >= end)
        return;
    // The matrix lives in this frame because the pointer handed to the kernels refers to it.
    Matrix3x3f matrix;
    const Matrix3x3f* toSimulation = ForceModuleSpace(*this, mainSettings, state, matrix) ? &matrix : nullptr;
    // One kernel serves all three axes, chosen once per call so that the loop over the groups
    // holds no branch on the curve kind.
    const ParticleCurveKernel kernel = SelectAxisKernel(x, y, z);
    if (randomizePerFrame)
        switch (kernel)
        {
        case kParticleKernelConstant:
            UpdateConstantPerFrame(particles, first, end, dt, toSimulation);
            break;
        case kParticleKernelOptimizedRandom:
            UpdateOptimizedRandomPerFrame(particles, first, end, dt, toSimulation);
            break;
        case kParticleKernelOptimized:
            UpdateOptimizedPerFrame(particles, first, end, dt, toSimulation);
            break;
        case kParticleKernelCurves:
            UpdateCurvesPerFrame(particles, first, end, dt, toSimulation);
            break;
        }
    else
        switch (kernel)
        {
        case kParticleKernelConstant:
            UpdateConstant(particles, first, end, dt, toSimulation);
            break;
        case kParticleKernelOptimizedRandom:
            UpdateOptimizedRandom(particles, first, end, dt, toSimulation);
            break;
        case kParticleKernelOptimized:
            UpdateOptimized(particles, first, end, dt, toSimulation);
            break;
        case kParticleKernelCurves:
            UpdateCurves(particles, first, end, dt, toSimulation);
            break;
        }
}

void ForceModule::UpdateConstant(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                 const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelConstant, false>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                        const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelOptimizedRandom, false>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateOptimized(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                  const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelOptimized, false>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateCurves(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                               const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelCurves, false>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateConstantPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                         const Matrix3x3f* toSimulation)
{
    // The constant kernel ignores the fractions, yet three draws per group are still taken, so the
    // generator advances equally whichever kernel runs.
    AddForces<kParticleKernelConstant, true>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateOptimizedRandomPerFrame(ParticleSystemParticles& particles, size_t first, size_t end,
                                                __m128 dt, const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelOptimizedRandom, true>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateOptimizedPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                          const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelOptimized, true>(*this, m_Random, particles, first, end, dt, toSimulation);
}
void ForceModule::UpdateCurvesPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                       const Matrix3x3f* toSimulation)
{
    AddForces<kParticleKernelCurves, true>(*this, m_Random, particles, first, end, dt, toSimulation);
}

void ForceModule::IntegrateForce(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles) const
{
    if (particles.array_size() == 0)
        return;
    Matrix3x3f matrix;
    const Matrix3x3f* toSimulation = ForceModuleSpace(*this, mainSettings, state, matrix) ? &matrix : nullptr;
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    // The closed form takes one polynomial type for the three axes, so a single axis that is not
    // optimized sends all of them through the segmented form.
    if (x.IsOptimized() && y.IsOptimized() && z.IsOptimized())
    {
        MinMaxOptimizedPolyCurves twice[3], once[3];
        for (int c = 0; c < 3; ++c)
        {
            // Both start from the same polynomials and are then integrated in place, one twice and
            // one once.
            twice[c] = once[c] = axes[c]->GetPolyCurves();
            MinMaxCurve::DoubleIntegrateOptimized(twice[c]);
            MinMaxCurve::IntegrateOptimized(once[c]);
        }
        AddIntegratedForces(twice, once, particles, toSimulation);
        return;
    }
    // A procedural system's axes all fit the segmented form (CurvesAreIntegrable).
    MinMaxPolyCurves twice[3], once[3];
    for (int c = 0; c < 3; ++c)
    {
        const MinMaxCurve& axis = *axes[c];
        MinMaxCurve::BuildSegmentedCurves(twice[c], axis.GetMaxCurve(), axis.GetMinCurve(), axis.GetScalar(),
                                          axis.GetRawMode());
        // The copy has to be made before the integration, which overwrites twice; afterwards it
        // would hold integrated curves already.
        once[c] = twice[c];
        MinMaxCurve::DoubleIntegrateSegmented(twice[c]);
        MinMaxCurve::IntegrateSegmented(once[c]);
    }
    AddIntegratedForces(twice, once, particles, toSimulation);
}

MinMaxAABB ForceModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float T) const
{
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    Vector3f lo, hi;
    for (int c = 0; c < 3; ++c)
    {
        alignas(16) float range[4];
        _mm_store_ps(range, axes[c]->FindMinMaxDoubleIntegrated());
        // The first lane is the lowest and the second the highest double integral over the life. A
        // constant -2 with T = 3 gives -1 × 9 = -9 and 0, the displacement at birth.
        lo[c] = range[0] * T * T;
        hi[c] = range[1] * T * T;
    }
    MinMaxAABB box(lo, hi);
    if (!inWorldSpace)
        return box;
    MinMaxAABB turned;
    // The bits of corner choose hi or lo per axis, so corner 5 is (hi.x, lo.y, hi.z). After a turn
    // an extreme can come from any of the eight, so all are taken in.
    for (int corner = 0; corner < 8; ++corner)
        turned.Encapsulate(worldToLocal.MultiplyVector3(
            Vector3f((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z)));
    return turned;
}

bool ForceModule::CurvesAreIntegrable() const
{
    // One axis that does not fit is enough to refuse the closed form for the module.
    for (const MinMaxCurve* axis : {&x, &y, &z})
        if (!MinMaxCurve::SupportsSegmentedCurves(axis->GetMaxCurve(), axis->GetMinCurve(), axis->GetRawMode()))
            return false;
    return true;
}
