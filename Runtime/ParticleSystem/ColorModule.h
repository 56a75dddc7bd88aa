#pragma once
// The colour modules: `ColorModule` (colour over lifetime) and `ColorBySpeedModule` multiply a
// particle's colour by a `MinMaxGradient` at its normalized age or at its speed remapped into
// [0, 1]. Neither writes the particle buffer: they tint the colours as they are read out, for a
// whole system four particles at a time (render time) or for one particle (a script's
// current-colour query, trails, lights).
//
// Threads: Evaluate runs in geometry jobs on workers, several at once for one system, and only
// reads the module (keyed gradients are built on the caller's stack); EvaluateParticle runs on
// the caller's thread and only reads. Transfers, CheckConsistency and writers run on the main
// thread after the particle jobs and the render fence were waited for.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleRenderInputs.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>
#include <emmintrin.h>

// Added to each particle's randomSeed for the module's one fraction.
inline constexpr uint32_t kColorModuleSeedOffset = 0x591BC05Cu;
inline constexpr uint32_t kColorBySpeedModuleSeedOffset = 0x40EB95E4u;

// The four-lane multiply is the start colour's (MultiplyColors4, InitialModule.h): c × g / 255
// rounded to nearest in 16-bit unsigned lanes.
// One packed colour by one module colour the single-particle way: ((g + 1) × c) >> 8 per channel.
uint32_t MultiplyColorOnce(uint32_t c, uint32_t g);

class ColorModule : public ParticleSystemModule
{
public:
    // Disabled, mode 1 (gradient) with both gradients and colours opaque white.
    ColorModule();
    void Reset();

    // The module has no check after its transfer: every stored gradient evaluates.
    void CheckConsistency() {}

    static constexpr const char* GetTypeString() { return "ColorModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    // Multiplies the colours of every particle group (the count rounded up to 4) in place.
    void Evaluate(const ParticleSystemParticles& particles, uint32_t* colors) const;
    // One particle's colour, in and out.
    void EvaluateParticle(const ParticleSystemParticle& particle, uint32_t& color) const;

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    // Disabled, the gradient as the colour module's, range (0, 1).
    ColorBySpeedModule();
    void Reset();

    // range.x at most range.y − 0.001 (a range.x that is not a number becomes that too).
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "ColorBySpeedModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
    }

    void Evaluate(const ParticleSystemParticles& particles, uint32_t* colors) const;
    void EvaluateParticle(const ParticleSystemParticle& particle, uint32_t& color) const;

    MinMaxGradient gradient;
    Vector2f range;
};
