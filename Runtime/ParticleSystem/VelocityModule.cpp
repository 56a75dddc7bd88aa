/*
 * Turns three per-axis curves into particle velocity, four particles at a time with SSE, either
 * step by step or in closed form. Update picks one kernel for all three axes and adds the curve
 * values to animatedVelocity; IntegrateVelocity integrates polynomial copies of the same curves
 * and adds a displacement to position as well. Both take the turn into simulation space from
 * VelocityModuleSpace and draw with the same seed offset, so a particle keeps its place between
 * the min and max curves on either path. Results are added to the buffer, not stored over it, so a
 * repeated call counts twice. CurvesAreIntegrable has to hold before IntegrateVelocity is relied
 * on.
 */
#include "Runtime/ParticleSystem/VelocityModule.h"

#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <emmintrin.h>

namespace
{
// Rounds up to whole groups of four: 5 gives 8, 8 stays 8, 0 stays 0. The loops load and store
// full groups, so the particle arrays must have room up to this count.
inline size_t VelocityGroupsEnd(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// The kernels of Update over whole groups: the three axis values of each group's age, turned
// into the simulation space when asked, added to animatedVelocity.
template <ParticleCurveKernel K>
void AddAxisValues(const VelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end,
                   const Matrix3x3f* toSimulation)
{
    Matrix3x3f identity;
    const ParticleLaneMatrix matrix(toSimulation != nullptr ? *toSimulation : identity.SetIdentity());
    const float* const lifetime = particles.lifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    float* const a[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(),
                         particles.animatedVelocity[2].data()};
    // The stored lifetime is an age in percent, so 25 becomes t = 0.25.
    const __m128 hundredth = _mm_set1_ps(0.01f);
    for (size_t g = first; g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        // Kernels without random fractions skip the draws at compile time; f then holds t only to
        // be initialized.
        ParticleAxisFractions f{t, t, t};
        if constexpr (kParticleKernelUsesFractions<K>)
            f = AxisFractionsFromSeeds(seeds + g, kVelocityModuleSeedOffset);
        __m128 vx = EvaluateCurveKernel4<K>(module.x, t, f.x);
        __m128 vy = EvaluateCurveKernel4<K>(module.y, t, f.y);
        __m128 vz = EvaluateCurveKernel4<K>(module.z, t, f.z);
        // The turn mixes the axes, so all three values must be ready before it.
        if (toSimulation != nullptr)
            matrix.Apply(vx, vy, vz);
        _mm_store_ps(a[0] + g, _mm_add_ps(_mm_load_ps(a[0] + g), vx));
        _mm_store_ps(a[1] + g, _mm_add_ps(_mm_load_ps(a[1] + g), vy));
        _mm_store_ps(a[2] + g, _mm_add_ps(_mm_load_ps(a[2] + g), vz));
    }
}

// The closed form over [0, live count): the integrals of the axes' forms (optimized or segmented
// pairs, already integrated) from birth to each particle's age times its start lifetime added to
// position, and the axes' values at that age to animatedVelocity.
template <typename PolyPair>
void AddIntegratedAxes(const VelocityModule& module, const PolyPair (&integrals)[3], ParticleSystemParticles& particles,
                       const Matrix3x3f* toSimulation)
{
    Matrix3x3f identity;
    const ParticleLaneMatrix matrix(toSimulation != nullptr ? *toSimulation : identity.SetIdentity());
    const size_t end = VelocityGroupsEnd(particles.array_size());
    const float* const lifetime = particles.lifetime.data();
    const float* const inverse = particles.inverseStartLifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    const MinMaxCurve* const axes[3] = {&module.x, &module.y, &module.z};
    const __m128 hundredth = _mm_set1_ps(0.01f);
    for (size_t g = 0; g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        const ParticleAxisFractions f = AxisFractionsFromSeeds(seeds + g, kVelocityModuleSeedOffset);
        // Put in x, y, z order to match integrals and axes, which are indexed by the same c.
        const __m128 r[3] = {f.x, f.y, f.z};
        const __m128 inverseLifetime = _mm_load_ps(inverse + g);
        __m128 d[3], v[3];
        for (int c = 0; c < 3; ++c)
        {
            // The integral runs over normalized age, and dividing by the inverse start lifetime
            // scales it to seconds. A constant 2 at t = 0.5 integrates to 1; with a 5 second
            // lifetime the inverse is 0.2 and the displacement 5, the same as 2 over 2.5 seconds.
            // Blending the two integrals by r equals integrating the blended curve, because r is
            // fixed for the particle's life.
            d[c] = _mm_div_ps(MinMaxCurveLerp4(integrals[c].min.EvaluateIntegrated4(t),
                                               integrals[c].max.EvaluateIntegrated4(t), r[c]),
                              inverseLifetime);
            // Read from the module's own curves, as the passed polynomials now hold integrals
            // instead of values.
            v[c] = axes[c]->Evaluate4(t, r[c]);
        }
        if (toSimulation != nullptr)
        {
            // The matrix of this call turns the whole displacement since birth, not only the
            // latest part of it.
            matrix.Apply(d[0], d[1], d[2]);
            matrix.Apply(v[0], v[1], v[2]);
        }
        for (int c = 0; c < 3; ++c)
        {
            float* const p = particles.position[c].data() + g;
            float* const a = particles.animatedVelocity[c].data() + g;
            _mm_store_ps(p, _mm_add_ps(_mm_load_ps(p), d[c]));
            _mm_store_ps(a, _mm_add_ps(_mm_load_ps(a), v[c]));
        }
    }
}

// Callers use out only when this returns true; on false they pass a null matrix and the values are
// added unturned.
bool VelocityModuleSpace(const VelocityModule& module, const ParticleSystemMainSettings& mainSettings,
                         const ParticleSystemState& state, Matrix3x3f& out)
{
    return CalculateModuleToSimulationMatrix(mainSettings.moveWithTransform == kParticleSimulationSpaceWorld,
                                             module.inWorldSpace, state.localToWorld, state.worldToLocal, out);
}
} // namespace

VelocityModule::VelocityModule() : ParticleSystemModule(false), inWorldSpace(false)
{
    Reset();
}

void VelocityModule::Reset()
{
    m_Enabled = false;
    inWorldSpace = false;
    x.SetScalar(0.0f);
    y.SetScalar(0.0f);
    z.SetScalar(0.0f);
}

void VelocityModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                            ParticleSystemParticles& particles, size_t first, size_t end) const
{
    // Aligned loads need a group start. Rounding down repeats particles if first is not a multiple
    // of 4: a range of 6 to 9 becomes 4 to 12 and adds to 4 and 5 too, so consecutive ranges must
    // meet at multiples of 4.
    first &= ~size_t(3);
    end = VelocityGroupsEnd(end);
    if (first >= end)
        return;
    Matrix3x3f matrix;
    const Matrix3x3f* toSimulation = VelocityModuleSpace(*this, mainSettings, state, matrix) ? &matrix : nullptr;
    switch (SelectAxisKernel(x, y, z))
    {
    case kParticleKernelConstant:
        UpdateConstant(particles, first, end, toSimulation);
        break;
    case kParticleKernelOptimizedRandom:
        UpdateOptimizedRandom(particles, first, end, toSimulation);
        break;
    case kParticleKernelOptimized:
        UpdateOptimized(particles, first, end, toSimulation);
        break;
    case kParticleKernelCurves:
        UpdateCurves(particles, first, end, toSimulation);
        break;
    }
}

void VelocityModule::UpdateConstant(ParticleSystemParticles& particles, size_t first, size_t end,
                                    const Matrix3x3f* toSimulation) const
{
    // Without age or seed every particle gets the same vector, so it is turned once here instead
    // of once per group.
    Vector3f value(x.GetScalar(), y.GetScalar(), z.GetScalar());
    if (toSimulation != nullptr)
        value = toSimulation->MultiplyVector3(value);
    for (int c = 0; c < 3; ++c)
    {
        const __m128 add = _mm_set1_ps(value[c]);
        float* const a = particles.animatedVelocity[c].data();
        for (size_t g = first; g < end; g += 4)
            _mm_store_ps(a + g, _mm_add_ps(_mm_load_ps(a + g), add));
    }
}

// This and the next two methods fix the kernel as a template argument, which keeps the choice of
// evaluation out of the group loop.
void VelocityModule::UpdateOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end,
                                           const Matrix3x3f* toSimulation) const
{
    AddAxisValues<kParticleKernelOptimizedRandom>(*this, particles, first, end, toSimulation);
}

void VelocityModule::UpdateOptimized(ParticleSystemParticles& particles, size_t first, size_t end,
                                     const Matrix3x3f* toSimulation) const
{
    AddAxisValues<kParticleKernelOptimized>(*this, particles, first, end, toSimulation);
}

void VelocityModule::UpdateCurves(ParticleSystemParticles& particles, size_t first, size_t end,
                                  const Matrix3x3f* toSimulation) const
{
    AddAxisValues<kParticleKernelCurves>(*this, particles, first, end, toSimulation);
}

void VelocityModule::IntegrateVelocity(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                       ParticleSystemParticles& particles) const
{
    if (particles.array_size() == 0)
        return;
    Matrix3x3f matrix;
    const Matrix3x3f* toSimulation = VelocityModuleSpace(*this, mainSettings, state, matrix) ? &matrix : nullptr;
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    // AddIntegratedAxes takes one polynomial type for all three axes, so a single axis without the
    // optimized form sends all of them down the segmented path.
    if (x.IsOptimized() && y.IsOptimized() && z.IsOptimized())
    {
        MinMaxOptimizedPolyCurves integrals[3];
        for (int c = 0; c < 3; ++c)
        {
            // Integration overwrites its argument, so it works on a local copy and the module's
            // curves stay readable as values.
            integrals[c] = axes[c]->GetPolyCurves();
            MinMaxCurve::IntegrateOptimized(integrals[c]);
        }
        AddIntegratedAxes(*this, integrals, particles, toSimulation);
        return;
    }
    // A procedural system's axes all fit the segmented form (CurvesAreIntegrable).
    MinMaxPolyCurves integrals[3];
    for (int c = 0; c < 3; ++c)
    {
        const MinMaxCurve& axis = *axes[c];
        // Rebuilt from the keyframes on every call, and the outcome is not checked here.
        MinMaxCurve::BuildSegmentedCurves(integrals[c], axis.GetMaxCurve(), axis.GetMinCurve(), axis.GetScalar(),
                                          axis.GetRawMode());
        MinMaxCurve::IntegrateSegmented(integrals[c]);
    }
    AddIntegratedAxes(*this, integrals, particles, toSimulation);
}

MinMaxAABB VelocityModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float T) const
{
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    Vector3f lo, hi;
    for (int c = 0; c < 3; ++c)
    {
        // The aligned store needs 16-byte alignment; lane 0 is the minimum and lane 1 the maximum.
        alignas(16) float range[4];
        _mm_store_ps(range, axes[c]->FindMinMaxIntegrated());
        // The range is per unit of normalized age, so T scales it to a lifetime: -0.5 to 2 with T
        // = 5 gives -2.5 to 10.
        lo[c] = range[0] * T;
        hi[c] = range[1] * T;
    }
    MinMaxAABB box(lo, hi);
    if (!inWorldSpace)
        return box;
    // A displacement: the corners turn without the translation.
    MinMaxAABB turned;
    // Each bit of corner picks hi or lo for one axis: 5 (binary 101) is hi.x, lo.y, hi.z. All
    // eight are needed because a turn can make any of them the outermost.
    for (int corner = 0; corner < 8; ++corner)
        turned.Encapsulate(worldToLocal.MultiplyVector3(
            Vector3f((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z)));
    return turned;
}

bool VelocityModule::CurvesAreIntegrable() const
{
    // The scalar is left out of the test: only the keys and the mode decide. One axis that does
    // not fit rules out the closed form for the whole module.
    for (const MinMaxCurve* axis : {&x, &y, &z})
        if (!MinMaxCurve::SupportsSegmentedCurves(axis->GetMaxCurve(), axis->GetMinCurve(), axis->GetRawMode()))
            return false;
    return true;
}
