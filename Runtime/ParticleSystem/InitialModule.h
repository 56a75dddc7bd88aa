#pragma once
// `InitialModule`: the start values of a particle (lifetime, speed, size, rotation, colour), the
// gravity modifier and the particle limit, with the module's own 4-lane generator. It always
// runs: its update and start code never test "enabled", and the layout-aware transfers force
// the flag on.
//
// Threads: Update, Start and StartFromHistory run in the system's update job; StartScripted,
// the setters and the transfers on the main thread after the particle jobs were waited for.
// GetGravity may run on several workers at once.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <cstdint>
#include <type_traits>

class StreamReadTransfer;
class SwappedStreamReadTransfer;
class StreamWriteTransfer;

// One step of the procedural emission history: what a past step emitted and how long ago.
struct EmissionBatch
{
    float time;        // system time of the step that emitted, seconds
    float age;         // seconds elapsed since
    float firstOffset; // the emission accumulator after that step
    float interval;    // seconds between two rate-emitted particles
    uint32_t count;
    uint32_t rateCount; // how many of count came from the rate rather than bursts
};

// A scripted emission: a record and which of its values the script set.
struct EmitParams
{
    ParticleSystemParticle particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool angularVelocitySet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
    bool applyShapeToPosition;
};

inline constexpr uint32_t kParticleRotationSignSeedOffset = 0xFF2BB1A4u;
inline constexpr uint32_t kParticleGravitySeedOffset = 0xE2B7C3C3u;
inline constexpr float kParticleMinStartLifetime = 1e-5f;

// a × b per 8-bit channel of four packed colours: p = a × b + 128, (p + p / 256) / 256.
__m128i MultiplyColors4(__m128i a, __m128i b);

class alignas(16) InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    void Reset();

    // Lane i seeded with seed + 367 × i.
    void ResetRandom(uint32_t seed);
    ParticleRandom& GetRandom() { return m_Random; }

    // (0, 0, 0) when the gravityModifier scalar is 0; else the physics module's gravity, or the
    // default (0, −9.81, 0) with a warning logged once per process when physics is absent.
    Vector3f GetGravity() const;

    // The pre-pass of one step over particles [first, end): gravity into velocity, animated
    // velocity cleared, and angular velocity cleared while a rotation module is enabled.
    // worldToLocalRotation is the emitter's world-to-local rotation; normalizedTime the system
    // time / lengthInSec.
    void Update(const ParticleSystemMainSettings& mainSettings, const Matrix4x4f& worldToLocalRotation,
                float normalizedTime, ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                bool rotationModulesEnabled) const;

    // Start values of an ordinary emission step, whole groups of four from firstSlot (a
    // multiple of 4) to the buffer size.
    void Start(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles,
               const Matrix4x4f& emitter, size_t firstSlot, float systemTime);
    // The same for the groups from firstSlot up to endSlot: consecutive ranges in order give
    // exactly the values of one call over their union.
    void Start(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles,
               const Matrix4x4f& emitter, size_t firstSlot, size_t endSlot, float systemTime);
    // Start values of one batch of the procedural path, written at slot, which advances past
    // the groups written; groups whose particles are all dead by now are skipped.
    void StartFromHistory(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles,
                          const Matrix4x4f& emitter, const Vector3f& emitterVelocity, const EmissionBatch& batch,
                          size_t& slot);
    // Fills the values of count records whose flags in params are clear.
    void StartScripted(const ParticleSystemMainSettings& mainSettings, const ParticleSystemParticles& particles,
                       const Matrix4x4f& emitter, const EmitParams& params, ParticleSystemParticle* records,
                       size_t count);

    // The sub-emission path sets these before an ordinary start and restores the neutral values.
    void SetEmitOverrides(ColorRGBA32 color, const Vector3f& sizeMultiplier, const Vector3f& rotationOffset,
                          const Vector3f& axis);
    void ResetEmitOverrides();

    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "InitialModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection;
    // Read only from old data ("inheritVelocity"); the system's transfer turns it into an
    // inherit-velocity module.
    float legacyInheritVelocity;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;

private:
    // The sign per lane: −1 where the first fraction of seed + offset is at most
    // randomizeRotationDirection.
    __m128 RotationSign(__m128i seeds) const;
    // Draws the group's seeds and stores them with position, direction and a zero animated
    // velocity; returns the group's rotation sign.
    __m128 StartMotion(ParticleLaneRandom& random, ParticleSystemParticles& particles, size_t slot,
                       const Vector3f& origin, const Vector3f& direction) const;
    // Sizes and rotations of one group at slot, with the given multipliers and offsets.
    void WriteSizesAndRotations(ParticleLaneRandom& random, ParticleSystemParticles& particles, size_t slot,
                                __m128 t, __m128 sign, const Vector3f& sizeMultiplier,
                                const Vector3f& rotationOffset) const;

    ParticleRandom m_Random;
    ColorRGBA32 m_ColorMultiplier;
    Vector3f m_SizeMultiplier;
    Vector3f m_RotationOffset;
    Vector3f m_EmitAxis;
};

template <typename TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    constexpr bool kBinaryStream = std::is_same_v<TransferFunction, StreamReadTransfer> ||
                                   std::is_same_v<TransferFunction, SwappedStreamReadTransfer> ||
                                   std::is_same_v<TransferFunction, StreamWriteTransfer>;
    if constexpr (!kBinaryStream)
        m_Enabled = true;
    constexpr bool kTolerant = requires { transfer.IsFileVersionAtMost(1); };
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (kTolerant)
        if (transfer.IsFileVersionAtMost(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (kTolerant)
        if (transfer.IsFileVersionAtMost(2))
        {
            float modifier = gravityModifier.GetScalar();
            transfer.Transfer(modifier, "gravityModifier");
            if (transfer.DidReadLastField())
            {
                gravityModifier.SetMode(kMinMaxConstant);
                gravityModifier.SetScalar(modifier);
            }
            return;
        }
    transfer.Transfer(gravityModifier, "gravityModifier");
}
