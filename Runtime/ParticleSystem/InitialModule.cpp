/*
 * Gives newborn particles their starting values and applies gravity in each step, working on
 * groups of four slots. Start and StartFromHistory copy the module's generator into a local one,
 * draw from it in a fixed order, write the particle streams and store the generator back, so that
 * the next batch continues the sequence. StartScripted fills records instead, and there only the
 * fields the caller left unset. Update adds gravity to the lasting velocity and zeroes the
 * animated one, which has to happen before other modules add to it. Moving a draw changes the
 * values that follow it for the same seed.
 */
#include "Runtime/ParticleSystem/InitialModule.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
const Vector3f kNeutralSizeMultiplier(1.0f, 1.0f, 1.0f);
const Vector3f kZeroVector(0.0f, 0.0f, 0.0f);
const Vector3f kDefaultEmitAxis(0.0f, 0.0f, 1.0f);

void SetConstant(MinMaxCurve& curve, float value)
{
    curve.SetMode(kMinMaxConstant);
    curve.SetScalar(value);
}

// Max(value, floor) per lane.
__m128 Floor4(__m128 value, float floor)
{
    // _mm_max_ps returns its second operand when a lane is NaN, so with the floor in second place
    // a NaN turns into the floor.
    return _mm_max_ps(value, _mm_set1_ps(floor));
}

// 1 / x: the estimate refined by two Newton steps.
__m128 Reciprocal4(__m128 x)
{
    // Each step computes r * (2 - x * r), which squares the relative error: for x = 4 an estimate
    // of 0.2499 becomes 0.24999996. x must not be zero, since infinity times zero gives NaN; the
    // callers floor the lifetime first.
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 r = _mm_rcp_ps(x);
    r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(x, r)));
    r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(x, r)));
    return r;
}

Vector3f MatrixAxisZ(const Matrix4x4f& m)
{
    // Elements 8 to 10 are the third column of a column-major matrix; the translation below is the
    // fourth, 12 to 14.
    return Vector3f(m[8], m[9], m[10]);
}
Vector3f MatrixTranslation(const Matrix4x4f& m)
{
    return Vector3f(m[12], m[13], m[14]);
}
float SquaredLength(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
// The emitter's z axis normalized, zero when it is (nearly) degenerate.
Vector3f EmitDirection(const Matrix4x4f& emitter)
{
    const Vector3f z = MatrixAxisZ(emitter);
    const float lengthSquared = SquaredLength(z);
    // The limit applies to the squared length, so an axis shorter than about 0.0032 counts as
    // degenerate. This keeps an emitter scaled to zero from causing a division by zero.
    if (lengthSquared <= 1e-5f)
        return kZeroVector;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Vector3f(z.x * inverse, z.y * inverse, z.z * inverse);
}

// Writes the same vector into four consecutive slots, so each stream needs room up to slot + 3.
// The stores are unaligned because StartFromHistory can begin a group at any slot.
void Store3(ParticleFloatStream (&streams)[3], size_t slot, const Vector3f& v)
{
    _mm_storeu_ps(streams[0].data() + slot, _mm_set1_ps(v.x));
    _mm_storeu_ps(streams[1].data() + slot, _mm_set1_ps(v.y));
    _mm_storeu_ps(streams[2].data() + slot, _mm_set1_ps(v.z));
}
void StoreZero(ParticleFloatStream& stream, size_t slot)
{
    _mm_storeu_ps(stream.data() + slot, _mm_setzero_ps());
}

// What every start writes beyond sizes, rotations and colours for four slots.
void ClearGroupExtras(ParticleSystemParticles& particles, size_t slot, const Vector3f& axis)
{
    // Each optional stream is written only if its flag is set, and the x and y parts only for 3D
    // rotation.
    if (particles.usesAngularVelocity)
    {
        StoreZero(particles.angularVelocity[2], slot);
        if (particles.usesRotation3D)
        {
            StoreZero(particles.angularVelocity[0], slot);
            StoreZero(particles.angularVelocity[1], slot);
        }
    }
    if (particles.usesAxisOfRotation)
        Store3(particles.axisOfRotation, slot, axis);
    for (int a = 0; a < particles.numEmitAccumulators; ++a)
        StoreZero(particles.emitAccumulator[a], slot);
    // Spares the loop over single slots when none of the data it resets is in use.
    if (!particles.usesLights && !particles.usesTriggerState && !particles.usesTrails &&
        particles.customData[0].capacity() == 0 && particles.customData[1].capacity() == 0)
        return;
    for (size_t i = slot; i < slot + 4; ++i)
    {
        // A group can reach past the slots in use, so every index is checked against the
        // container's own size before it is written.
        if (particles.usesLights && i < particles.lightBits.GetBitCount())
            particles.lightBits.Set(i, false);
        if (particles.usesTriggerState && i < particles.triggerInsideBits.GetBitCount())
            particles.triggerInsideBits.Set(i, false);
        if (particles.usesTrails && i < particles.trails.newestIndex.size())
            particles.trails.ResetSlot(static_cast<uint32_t>(i));
        for (ParticleStream<Vector4f>& data : particles.customData)
            if (data.capacity() > i)
                data[i] = Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// Shared by all modules, so the warning appears once per process and not once per system.
std::atomic<bool> g_GravityWarningLogged{false};

// A curve's value for one group, its draw taken even for a constant so that the generator's
// sequence does not depend on the curve's mode.
[[gnu::always_inline]] inline __m128 DrawAndEvaluate(const MinMaxCurve& curve, __m128 t, ParticleLaneRandom& random)
{
    const __m128 r = random.NextFloat4();
    if (curve.GetMode() == kMinMaxConstant)
        return _mm_set1_ps(curve.GetScalar());
    return curve.Evaluate4(t, r);
}
[[gnu::always_inline]] inline __m128i DrawAndEvaluate(const MinMaxGradient& gradient, __m128 t,
                                                      ParticleLaneRandom& random)
{
    const __m128 r = random.NextFloat4();
    if (gradient.minMaxState == kGradientColor)
        return _mm_set1_epi32(static_cast<int>(gradient.maxColor.GetUInt32()));
    return gradient.Evaluate4(t, r);
}
} // namespace

__m128i MultiplyColors4(__m128i a, __m128i b)
{
    // Bytes are widened to 16 bits, where the largest product, 255 * 255 = 65025, still fits as an
    // unsigned value.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    auto multiply = [&](__m128i x, __m128i y) {
        // Divides by 255 with rounding: 65025 + 128 = 65153, plus its upper byte 254 is 65407, and
        // the shift gives 255. A white multiplier therefore leaves a colour unchanged, and 128
        // times 128 gives 64.
        const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, y), half);
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
    };
    const __m128i low = multiply(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i high = multiply(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    // Each result is at most 255, so the saturation of the pack never changes a value.
    return _mm_packus_epi16(low, high);
}

InitialModule::InitialModule() : ParticleSystemModule(true)
{
    Reset();
    // Reset does not touch the generator, so it is seeded separately here; a later Reset lets the
    // random sequence run on.
    ResetRandom(0);
}

void InitialModule::Reset()
{
    m_Enabled = true;
    SetConstant(startLifetime, 5.0f);
    SetConstant(startSpeed, 5.0f);
    startColor = MinMaxGradient();
    SetConstant(startSize, 1.0f);
    SetConstant(startSizeY, 1.0f);
    SetConstant(startSizeZ, 1.0f);
    SetConstant(startRotationX, 0.0f);
    SetConstant(startRotationY, 0.0f);
    SetConstant(startRotation, 0.0f);
    SetConstant(gravityModifier, 0.0f);
    randomizeRotationDirection = 0.0f;
    legacyInheritVelocity = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    ResetEmitOverrides();
}

void InitialModule::ResetRandom(uint32_t seed)
{
    // Each lane gets its own seed: 1 gives 1, 368, 735 and 1102. The sums are unsigned, so a large
    // seed simply wraps around.
    const uint32_t seeds[4] = {seed, seed + 367u, seed + 2u * 367u, seed + 3u * 367u};
    m_Random.Seed(seeds);
}

// The values stay in the module and affect each following Start until they are replaced, so a
// caller that wants them for one emission has to call ResetEmitOverrides afterwards.
void InitialModule::SetEmitOverrides(ColorRGBA32 color, const Vector3f& sizeMultiplier,
                                     const Vector3f& rotationOffset, const Vector3f& axis)
{
    m_ColorMultiplier = color;
    m_SizeMultiplier = sizeMultiplier;
    m_RotationOffset = rotationOffset;
    m_EmitAxis = axis;
}

void InitialModule::ResetEmitOverrides()
{
    // White, size 1 and rotation 0 change nothing when applied. The zero axis is a marker: Start
    // replaces it with the default z axis.
    SetEmitOverrides(ColorRGBA32(255, 255, 255, 255), kNeutralSizeMultiplier, kZeroVector, kZeroVector);
}

void InitialModule::CheckConsistency()
{
    // NaN counts as the lower bound (a NaN fails both comparisons of a plain clamp).
    startLifetime.SetScalar(ParticleClampSafe(startLifetime.GetScalar(), 0.05f, 100000.0f));
    startSpeed.SetScalar(ParticleClampSafe(startSpeed.GetScalar(), -100000.0f, 100000.0f));
    gravityModifier.SetScalar(ParticleClampSafe(gravityModifier.GetScalar(), -100000.0f, 100000.0f));
    for (MinMaxCurve* size : {&startSize, &startSizeY, &startSizeZ})
        size->SetScalar(ParticleClampSafe(size->GetScalar(), 0.0f, 100000.0f));
    if (maxNumParticles <= 0)
        maxNumParticles = 0;
    // RotationSign compares this value with a random fraction, so it acts as a probability.
    randomizeRotationDirection = ParticleClampSafe(randomizeRotationDirection, 0.0f, 1.0f);
    startRotationX.RebuildOptimized();
    startRotationY.RebuildOptimized();
    startRotation.RebuildOptimized();
}

Vector3f InitialModule::GetGravity() const
{
    // A zero scalar answers at once, so a system without gravity neither asks the physics module
    // nor triggers the warning below.
    if (gravityModifier.GetScalar() == 0.0f)
        return kZeroVector;
    if (const IPhysics* physics = GetPhysicsModule())
    {
        Vector3f gravity;
        return physics->GetGravity(gravity);
    }
    // Update jobs ask from several workers at once: exactly one of them logs.
    if (!g_GravityWarningLogged.exchange(true, std::memory_order_relaxed))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix "
                      "this.");
    // The fallback is returned on each such call, whether or not this call was the one that
    // logged.
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::Update(const ParticleSystemMainSettings& mainSettings, const Matrix4x4f& worldToLocalRotation,
                           float normalizedTime, ParticleSystemParticles& particles, size_t first, size_t end,
                           __m128 dt, bool rotationModulesEnabled) const
{
    // Gravity is a world-space vector; unless the particles are simulated in world space it is
    // rotated into their space before it meets their velocities.
    Vector3f g = GetGravity();
    if (mainSettings.moveWithTransform != kParticleSimulationSpaceWorld)
        g = worldToLocalRotation.MultiplyVector3(g);
    const __m128 gx = _mm_set1_ps(g.x), gy = _mm_set1_ps(g.y), gz = _mm_set1_ps(g.z);
    const __m128 t = _mm_set1_ps(normalizedTime);
    float* velocity[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    // The scale is the time step times the modifier: with dt 0.02, modifier 1 and gravity y of
    // -9.81, the velocity's y changes by -0.1962 per step. Unlike the animated velocity, this sum
    // is kept from step to step.
    auto addGravity = [&](size_t i, __m128 scale) {
        _mm_storeu_ps(velocity[0] + i, _mm_add_ps(_mm_loadu_ps(velocity[0] + i), _mm_mul_ps(gx, scale)));
        _mm_storeu_ps(velocity[1] + i, _mm_add_ps(_mm_loadu_ps(velocity[1] + i), _mm_mul_ps(gy, scale)));
        _mm_storeu_ps(velocity[2] + i, _mm_add_ps(_mm_loadu_ps(velocity[2] + i), _mm_mul_ps(gz, scale)));
    };
    const MinMaxCurveMode mode = gravityModifier.GetMode();
    if (mode == kMinMaxTwoCurves || mode == kMinMaxTwoConstants)
    {
        // In the two-value modes each particle blends by its own fraction, taken from its stored
        // seed, so it keeps the same share for as long as it lives.
        const __m128i offset = _mm_set1_epi32(static_cast<int>(kParticleGravitySeedOffset));
        for (size_t i = first; i < end; i += 4)
        {
            const __m128i seeds = _mm_add_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(particles.randomSeed.data() + i)), offset);
            const __m128 value = gravityModifier.Evaluate4(t, RandomFloat4FromSeeds(seeds));
            addGravity(i, _mm_mul_ps(dt, value));
        }
    }
    else if (SquaredLength(g) > 1e-8f)
    {
        // The curve is read at the system's time, not at the particle's age, and no random blend
        // is involved, so one value serves all the particles.
        const __m128 value = _mm_set1_ps(gravityModifier.Evaluate(normalizedTime, 1.0f));
        const __m128 scale = _mm_mul_ps(dt, value);
        for (size_t i = first; i < end; i += 4)
            addGravity(i, scale);
    }
    // Modules such as InheritVelocityModule add to this stream in every step; without the reset
    // their contributions would pile up.
    for (size_t i = first; i < end; i += 4)
        for (ParticleFloatStream& stream : particles.animatedVelocity)
            StoreZero(stream, i);
    // The angular velocity is rebuilt from zero only when rotation modules are enabled. Without
    // them the stored values must survive the step.
    if (particles.usesAngularVelocity && rotationModulesEnabled)
        for (size_t i = first; i < end; i += 4)
        {
            StoreZero(particles.angularVelocity[2], i);
            if (particles.usesRotation3D)
            {
                StoreZero(particles.angularVelocity[0], i);
                StoreZero(particles.angularVelocity[1], i);
            }
        }
}

__m128 InitialModule::RotationSign(__m128i seeds) const
{
    // The sign is derived from the particle's seed, so it takes no draw from the generator and can
    // be computed again from the stored seed.
    const __m128 fraction =
        RandomFirstFloat4(_mm_add_epi32(seeds, _mm_set1_epi32(static_cast<int>(kParticleRotationSignSeedOffset))));
    // With a setting of 0.25, a fraction of 0.2 gives -1 and one of 0.6 gives +1.
    const __m128 reverse = _mm_cmple_ps(fraction, _mm_set1_ps(randomizeRotationDirection));
    // The comparison yields all ones or all zeros per lane, and this mask picks -1 or 1 without a
    // branch.
    return _mm_or_ps(_mm_and_ps(reverse, _mm_set1_ps(-1.0f)), _mm_andnot_ps(reverse, _mm_set1_ps(1.0f)));
}

[[gnu::always_inline]] inline __m128 InitialModule::StartMotion(ParticleLaneRandom& random,
                                                                 ParticleSystemParticles& particles, size_t slot,
                                                                 const Vector3f& origin,
                                                                 const Vector3f& direction) const
{
    // The seeds are stored as well as used here, since later per-particle fractions, such as that
    // of gravity, are derived from them.
    const __m128i seeds = random.NextUInt4();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(particles.randomSeed.data() + slot), seeds);
    Store3(particles.position, slot, origin);
    // This is only the emitter's unit direction, or zero for a degenerate axis; startSpeed is not
    // applied in any of the starts here.
    Store3(particles.velocity, slot, direction);
    Store3(particles.animatedVelocity, slot, kZeroVector);
    return RotationSign(seeds);
}

[[gnu::always_inline]] inline void InitialModule::WriteSizesAndRotations(ParticleLaneRandom& random,
                                                                          ParticleSystemParticles& particles,
                                                                          size_t slot, __m128 t, __m128 sign,
                                                                          const Vector3f& sizeMultiplier,
                                                                          const Vector3f& rotationOffset) const
{
    // The draws run size x, y, z and then rotation z, x, y. Those for the additional axes are
    // taken only if both the stream and the module's 3D setting are on, so either switch alters
    // the sequence.
    const __m128 sizeX = Floor4(DrawAndEvaluate(startSize, t, random), 0.0f);
    _mm_storeu_ps(particles.size[0].data() + slot, _mm_mul_ps(sizeX, _mm_set1_ps(sizeMultiplier.x)));
    if (particles.usesSize3D)
    {
        // A uniform size is copied before the multipliers are applied, so they can still differ
        // per axis: 2 with (1, 3, 1) gives 2, 6, 2.
        __m128 sizeY = sizeX, sizeZ = sizeX;
        if (size3D)
        {
            sizeY = Floor4(DrawAndEvaluate(startSizeY, t, random), 0.0f);
            sizeZ = Floor4(DrawAndEvaluate(startSizeZ, t, random), 0.0f);
        }
        _mm_storeu_ps(particles.size[1].data() + slot, _mm_mul_ps(sizeY, _mm_set1_ps(sizeMultiplier.y)));
        _mm_storeu_ps(particles.size[2].data() + slot, _mm_mul_ps(sizeZ, _mm_set1_ps(sizeMultiplier.z)));
    }
    const __m128 rotationZ = DrawAndEvaluate(startRotation, t, random);
    // The offset is added before the sign, so both are mirrored together: 30 + 15 with a sign of
    // -1 gives -45.
    _mm_storeu_ps(particles.rotation[2].data() + slot,
                  _mm_mul_ps(_mm_add_ps(rotationZ, _mm_set1_ps(rotationOffset.z)), sign));
    if (particles.usesRotation3D)
    {
        __m128 rotationX = _mm_setzero_ps(), rotationY = _mm_setzero_ps();
        if (rotation3D)
        {
            rotationX = _mm_mul_ps(
                _mm_add_ps(DrawAndEvaluate(startRotationX, t, random), _mm_set1_ps(rotationOffset.x)), sign);
            rotationY = _mm_mul_ps(
                _mm_add_ps(DrawAndEvaluate(startRotationY, t, random), _mm_set1_ps(rotationOffset.y)), sign);
        }
        _mm_storeu_ps(particles.rotation[0].data() + slot, rotationX);
        _mm_storeu_ps(particles.rotation[1].data() + slot, rotationY);
    }
}

void InitialModule::Start(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles,
                          const Matrix4x4f& emitter, size_t firstSlot, float systemTime)
{
    // Fills everything from firstSlot to the end of the array, so the array must already have been
    // enlarged for the new particles; otherwise the loop has nothing to do.
    Start(mainSettings, particles, emitter, firstSlot, particles.array_size(), systemTime);
}

void InitialModule::Start(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles,
                          const Matrix4x4f& emitter, size_t firstSlot, size_t endSlot, float systemTime)
{
    // Start curves are read at the position within the system's cycle: 2 seconds of 5 give 0.4.
    // lengthInSec must not be zero.
    const __m128 t = _mm_set1_ps(systemTime / mainSettings.lengthInSec);
    const Vector3f origin = MatrixTranslation(emitter);
    const Vector3f direction = EmitDirection(emitter);
    const Vector3f axis = SquaredLength(m_EmitAxis) <= 1e-5f ? kDefaultEmitAxis : m_EmitAxis;
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(m_ColorMultiplier.GetUInt32()));
    // A group that begins below the end is still written whole: from slot 4 to an end of 10, the
    // groups at 4 and 8 write up to slot 11. The streams need that room.
    const size_t end = std::min(endSlot, particles.array_size());
    ParticleLaneRandom random(m_Random);
    for (size_t slot = firstSlot; slot < end; slot += 4)
    {
        const __m128 sign = StartMotion(random, particles, slot, origin, direction);
        StoreZero(particles.lifetime, slot);
        const __m128 lifetime = Floor4(DrawAndEvaluate(startLifetime, t, random), kParticleMinStartLifetime);
        _mm_storeu_ps(particles.inverseStartLifetime.data() + slot, Reciprocal4(lifetime));
        WriteSizesAndRotations(random, particles, slot, t, sign, m_SizeMultiplier, m_RotationOffset);
        // This start is given no emitter velocity, so the stream is set to zero instead of keeping
        // old contents; StartFromHistory writes the velocity it receives.
        if (particles.usesInitialVelocity)
            Store3(particles.initialVelocity, slot, kZeroVector);
        const __m128i colors = DrawAndEvaluate(startColor, t, random);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(particles.color.data() + slot), MultiplyColors4(colors, multiplier));
        ClearGroupExtras(particles, slot, axis);
    }
    random.StoreTo(m_Random);
}

void InitialModule::StartFromHistory(const ParticleSystemMainSettings& mainSettings,
                                     ParticleSystemParticles& particles, const Matrix4x4f& emitter,
                                     const Vector3f& emitterVelocity, const EmissionBatch& batch, size_t& slot)
{
    const __m128 t = _mm_set1_ps(batch.time / mainSettings.lengthInSec);
    const Vector3f origin = MatrixTranslation(emitter);
    const Vector3f direction = EmitDirection(emitter);
    ParticleLaneRandom random(m_Random);
    for (uint32_t k = 0; k < batch.count; k += 4)
    {
        // The lifetime is drawn ahead of the seeds, unlike in Start, so that a group already
        // expired can be dropped after a single draw and without taking a slot.
        const __m128 lifetime = Floor4(DrawAndEvaluate(startLifetime, t, random), kParticleMinStartLifetime);
        alignas(16) float offsets[4];
        // Particles below rateCount are spread over time, the rest share the batch's own moment.
        // With firstOffset 0.5, interval 0.1 and rateCount 2, the offsets are 0.05, 0.15, 0 and 0.
        for (uint32_t lane = 0; lane < 4; ++lane)
            offsets[lane] = k + lane < batch.rateCount ? (batch.firstOffset + float(k + lane)) * batch.interval : 0.0f;
        const __m128 remaining =
            _mm_sub_ps(_mm_sub_ps(lifetime, _mm_set1_ps(batch.age)), _mm_load_ps(offsets));
        // A group is dropped only if all four lanes have run out. A mixed group is stored whole,
        // and its expired lanes get an age of 100 percent or more.
        if (_mm_movemask_ps(_mm_cmpgt_ps(remaining, _mm_setzero_ps())) == 0)
            continue;
        const size_t at = slot;
        // The caller's slot advances by the real count: 6 particles move it by 4 and then 2, while
        // the stores cover 8 slots. The next group overwrites the surplus and may therefore start
        // at a slot that is not a multiple of four.
        slot += std::min<uint32_t>(4, batch.count - k);
        _mm_storeu_ps(particles.inverseStartLifetime.data() + at, Reciprocal4(lifetime));
        const __m128 sign = StartMotion(random, particles, at, origin, direction);
        // With a lifetime of 5 and 3.5 remaining, the age is 1 - 0.7 = 0.3, stored as 30 percent.
        const __m128 age = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(remaining, lifetime));
        _mm_storeu_ps(particles.lifetime.data() + at, _mm_mul_ps(age, _mm_set1_ps(100.0f)));
        // The overrides play no part here: sizes and rotations get neutral values, and the colour
        // below is stored without the multiplier.
        WriteSizesAndRotations(random, particles, at, t, sign, kNeutralSizeMultiplier, kZeroVector);
        if (particles.usesInitialVelocity)
            Store3(particles.initialVelocity, at, emitterVelocity);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(particles.color.data() + at),
                         DrawAndEvaluate(startColor, t, random));
        ClearGroupExtras(particles, at, kDefaultEmitAxis);
    }
    random.StoreTo(m_Random);
}

void InitialModule::StartScripted(const ParticleSystemMainSettings&, const ParticleSystemParticles& particles,
                                  const Matrix4x4f& emitter, const EmitParams& params,
                                  ParticleSystemParticle* records, size_t count)
{
    // Scripted particles read the start curves at their beginning, whatever the system's time is.
    const __m128 t = _mm_setzero_ps();
    const Vector3f origin = MatrixTranslation(emitter);
    // This is the raw axis, not the normalized one of EmitDirection, so its length carries over
    // into the velocity.
    const Vector3f velocity = MatrixAxisZ(emitter);
    // One draw per evaluated value, four records per draw.
    auto evaluate = [&](const MinMaxCurve& curve, float (&out)[4]) {
        // Draws directly from the module's generator, so nothing has to be stored back at the end.
        _mm_storeu_ps(out, curve.Evaluate4(t, GetRandomFloat4(m_Random)));
    };
    for (size_t group = 0; group < count; group += 4)
    {
        // The last group may be shorter. Four values are still drawn for it, but only the records
        // within count are written, as these are plain array elements and not padded streams.
        const size_t lanes = std::min<size_t>(4, count - group);
        ParticleSystemParticle* r = records + group;
        for (size_t i = 0; i < lanes; ++i)
        {
            if (!params.positionSet)
                r[i].position = origin;
            if (!params.velocitySet)
                r[i].velocity = velocity;
            if (!params.axisOfRotationSet && particles.usesAxisOfRotation)
                r[i].axisOfRotation = kDefaultEmitAxis;
            if (!params.angularVelocitySet)
                r[i].angularVelocity = kZeroVector;
        }
        float x[4], y[4], z[4];
        // A field the caller has set takes no draw, so the random sequence depends on which fields
        // params marks as set.
        if (!params.rotationSet)
        {
            if (particles.usesRotation3D)
            {
                evaluate(startRotationX, x);
                evaluate(startRotationY, y);
            }
            evaluate(startRotation, z);
            for (size_t i = 0; i < lanes; ++i)
                r[i].rotation = particles.usesRotation3D ? Vector3f(x[i], y[i], z[i]) : Vector3f(0.0f, 0.0f, z[i]);
        }
        if (!params.startSizeSet)
        {
            evaluate(startSize, x);
            if (particles.usesSize3D)
            {
                evaluate(startSizeY, y);
                evaluate(startSizeZ, z);
            }
            for (size_t i = 0; i < lanes; ++i)
            {
                const float sx = std::max(x[i], 0.0f);
                // Without 3D sizes the x value fills all three components, so y, which was not
                // evaluated, is not read.
                r[i].size = particles.usesSize3D ? Vector3f(sx, std::max(y[i], 0.0f), std::max(z[i], 0.0f))
                                                 : Vector3f(sx, sx, sx);
            }
        }
        if (!params.startColorSet)
        {
            alignas(16) uint32_t colors[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(colors), startColor.Evaluate4(t, GetRandomFloat4(m_Random)));
            for (size_t i = 0; i < lanes; ++i)
                r[i].color = colors[i];
        }
        if (!params.randomSeedSet)
        {
            // The records are structures, so the four lanes go through a local array and are then
            // handed out one by one.
            alignas(16) uint32_t seeds[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(seeds), m_Random.NextUInt4());
            for (size_t i = 0; i < lanes; ++i)
                r[i].randomSeed = seeds[i];
        }
        // The record already holds the caller's start lifetime; making the remaining time equal to
        // it lets the particle begin at age zero.
        if (params.startLifetimeSet)
            for (size_t i = 0; i < lanes; ++i)
                r[i].remainingLifetime = r[i].startLifetime;
        else
        {
            evaluate(startLifetime, x);
            // The drawn lifetime gets the same lower bound as in the other starts, and both fields
            // receive the same value.
            for (size_t i = 0; i < lanes; ++i)
                r[i].remainingLifetime = r[i].startLifetime = std::max(x[i], kParticleMinStartLifetime);
        }
    }
}
