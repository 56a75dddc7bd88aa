/*
 * Computes smoothing coefficients and runs the audio blocks of the mixer's faders, Send, Receive
 * and Duck Volume. Each process callback finds its data in state->hostdata and carries gains,
 * meters or envelopes there from one block to the next; without that data the signal still passes
 * through. A Send adds its scaled input to a side-chain buffer, which a Receive given the same
 * buffer adds to its signal and Duck Volume uses as the key for its gain. The last part builds one
 * static set of plug-in definitions and wraps each on demand in a host definition, kept until
 * ReleaseMixerEffectDefinitions.
 */
#include "Runtime/Audio/mixer/audiomixerruntime/MixerEffects.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cmath>
#include <cstring>
#include <new>

// ---- Level math

float MixerSmoothingCoefficient(float fraction, float samples)
{
    // Without this test the exponent below would divide by zero; 1 makes the smoother take the
    // whole step at once.
    if (samples <= 0.0f)
        return 1.0f;
    // After n samples (1 - c)^n of a step is left, and c is solved so that this equals 1 -
    // fraction. Half a step in 2 samples gives c of about 0.29.
    return 1.0f - FastPow(1.0f - fraction, 1.0f / samples);
}

// Run this before the fader meters anything: while rmsCoefficient is 0, the RMS and the suspend
// level do not follow the signal.
void MixerFaderState::SetSampleRate(int sampleRate)
{
    const float sr = float(sampleRate);
    rmsCoefficient = MixerSmoothingCoefficient(0.99f, 0.3f * sr);
    // Kept as a multiplier, unlike rmsCoefficient: 1 minus the coefficient is the factor per
    // sample that lets a peak fall to about a tenth in 1.7 seconds.
    peakReleaseCoefficient = 1.0f - MixerSmoothingCoefficient(0.9f, 1.7f * sr);
    // A held value falls by a factor of about 10^-0.5, or 0.32, per second. That is 10 dB for a
    // peak but 5 dB for the RMS, which is a power.
    holdDecayCoefficient = sr > 0.0f ? FastPow(10.0f, -0.5f / sr) : 0.0f;
    holdSamples = int32_t(2.0f * sr);
}

// ---- Fader

namespace
{
// The hold of a meter value: a new maximum is held holdSamples samples, then decays. The counter
// stops at -1 rather than running on (a signed counter would overflow in a long session).
inline void HoldMeter(float value, float& hold, int32_t& counter, int32_t holdSamples, float decay)
{
    // Strictly greater, so a steady level does not restart the count. Once the hold has decayed
    // below the level, the next sample lifts it back and starts a new hold.
    if (value > hold)
    {
        hold = value;
        counter = holdSamples;
    }
    else
    {
        // Counted down before the test below: with holdSamples 2, the two samples after a maximum
        // keep it and the third begins the decay.
        if (counter >= 0)
            --counter;
        // The tiny addend stops the value from sinking into denormal floats, which are slow to
        // compute with. The smoothers below add it for the same reason.
        if (counter < 0)
            hold = hold * decay + 1e-16f;
    }
}

// Measures interleaved samples in two passes, power first and then peaks. The four max fields are
// overwritten at each frame, so after a block they describe its last frame, not the loudest one.
void Meter(MixerFaderState& s, const float* out, uint32_t length, int channels)
{
    // Channels past the eighth have no meter and are skipped, but the step from frame to frame
    // must still use the full channel count.
    const int metered = channels < MixerFaderState::kMaxMeteredChannels ? channels : MixerFaderState::kMaxMeteredChannels;
    for (uint32_t f = 0; f < length; ++f)
    {
        const float* frame = out + size_t(f) * size_t(channels);
        float maxRms = 0.0f, maxRmsHold = 0.0f;
        for (int c = 0; c < metered; ++c)
        {
            MixerChannelMeter& m = s.meters[c];
            const float x = frame[c];
            // This is a mean square with no root taken: a steady 0.5 settles near 0.25, so
            // decibels come from 10 log10, not 20.
            m.rms = (x * x - m.rms) * s.rmsCoefficient + 1e-16f + m.rms;
            HoldMeter(m.rms, m.rmsHold, m.rmsHoldCounter, s.holdSamples, s.holdDecayCoefficient);
            maxRms = m.rms > maxRms ? m.rms : maxRms;
            maxRmsHold = m.rmsHold > maxRmsHold ? m.rmsHold : maxRmsHold;
        }
        s.maxRms = maxRms;
        s.maxRmsHold = maxRmsHold;
    }
    for (uint32_t f = 0; f < length; ++f)
    {
        const float* frame = out + size_t(f) * size_t(channels);
        float maxPeak = 0.0f, maxPeakHold = 0.0f;
        for (int c = 0; c < metered; ++c)
        {
            MixerChannelMeter& m = s.meters[c];
            const float x = std::fabs(frame[c]);
            // A peak rises at once and falls gradually; the test includes equality so that a
            // steady level does not sag.
            m.peak = x >= m.peak ? x : m.peak * s.peakReleaseCoefficient + 1e-16f;
            HoldMeter(m.peak, m.peakHold, m.peakHoldCounter, s.holdSamples, s.holdDecayCoefficient);
            maxPeak = m.peak > maxPeak ? m.peak : maxPeak;
            maxPeakHold = m.peakHold > maxPeakHold ? m.peakHold : maxPeakHold;
        }
        s.maxPeak = maxPeak;
        s.maxPeakHold = maxPeakHold;
    }
}

void CopyBlock(const float* in, float* out, size_t samples)
{
    // For processing in place there is nothing to copy; memmove also allows buffers that partly
    // overlap.
    if (in != out)
        std::memmove(out, in, samples * sizeof(float));
}
} // namespace

// Serves both fader kinds, with the flags choosing the work. The gain comes first because the
// meters and the suspend level read out, and so see the signal after the fader.
int MixerFaderProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int, int outChannels)
{
    auto* s = static_cast<MixerFaderState*>(state->hostdata);
    const int channels = outChannels > 0 ? outChannels : 0;
    const size_t samples = size_t(length) * size_t(channels);
    if (s == nullptr)
    {
        CopyBlock(in, out, samples);
        return 0;
    }
    const int32_t flags = s->flags.load(std::memory_order_relaxed);
    const float target = s->targetGain.load(std::memory_order_relaxed);
    // A target within 0.001 of 1 is a plain copy. currentGain then keeps its old value, and a
    // later ramp starts from there. The length test protects the division below.
    if ((flags & kFaderApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && length > 0)
    {
        float g = s->currentGain;
        // The ramp runs per frame, so all channels of a frame share one gain. From 0 to 1 over 4
        // frames the gains are 0, 0.25, 0.5 and 0.75, and 1 is kept for the next block.
        const float step = (target - g) / float(length);
        for (uint32_t f = 0; f < length; ++f)
        {
            const size_t base = size_t(f) * size_t(channels);
            for (int c = 0; c < channels; ++c)
                out[base + c] = in[base + c] * g;
            g += step;
        }
        s->currentGain = g;
    }
    else
        CopyBlock(in, out, samples);

    if ((flags & kFaderMeter) != 0)
        Meter(*s, out, length, channels);

    if ((flags & kFaderSuspendLevel) != 0)
    {
        float level = s->suspendLevel.load(std::memory_order_relaxed);
        for (uint32_t f = 0; f < length; ++f)
        {
            const float* frame = out + size_t(f) * size_t(channels);
            // Every channel counts here, unlike in Meter with its limit of eight.
            float d = 0.0f;
            for (int c = 0; c < channels; ++c)
                d = std::fabs(frame[c]) > d ? std::fabs(frame[c]) : d;
            level = (d * d - level) * s->rmsCoefficient + 1e-16f + level;
        }
        s->suspendLevel.store(level, std::memory_order_relaxed);
        // The main thread may set the counter meanwhile: its value wins over this block's count.
        int32_t wake = s->wakeCounter.load(std::memory_order_relaxed);
        // Only a positive count runs down, in frames and no lower than 0. Zero and the suspended
        // value -1 stay as they are.
        if (wake > 0)
        {
            const int32_t counted = wake > int32_t(length) ? wake - int32_t(length) : 0;
            s->wakeCounter.compare_exchange_strong(wake, counted, std::memory_order_relaxed);
        }
    }
    return 0;
}

// ---- Send and Receive

int MixerSendProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int, int outChannels)
{
    auto* r = static_cast<MixerEffectInstance*>(state->hostdata);
    const size_t n = size_t(length) * size_t(outChannels > 0 ? outChannels : 0);
    float* b = state->sidechainbuffer;
    if (r != nullptr && n > 0)
    {
        const float level = r->level.load(std::memory_order_relaxed);
        float g = r->previousLevel;
        // Spread over n interleaved samples and not over frames, so the channels of one frame
        // differ by one step each.
        const float step = (level - g) / float(n);
        // With no buffer there is nothing to ramp, so the level counts as reached and a buffer
        // supplied later does not start from an old one.
        if (b != nullptr)
            for (size_t i = 0; i < n; ++i)
            {
                b[i] += in[i] * g;
                g += step;
            }
        else
            g = level;
        r->previousLevel = g;
    }
    CopyBlock(in, out, n);
    return 0;
}

int MixerReceiveProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int, int outChannels)
{
    const size_t n = size_t(length) * size_t(outChannels > 0 ? outChannels : 0);
    const float* b = state->sidechainbuffer;
    if (b == nullptr)
    {
        CopyBlock(in, out, n);
        return 0;
    }
    // The buffer is only read here. It has to be cleared between blocks elsewhere, or the sends of
    // successive blocks would pile up.
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i] + b[i];
    return 0;
}

// ---- Duck Volume

const MixerParameterRow kDuckVolumeParameters[kDuckParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f},
};

int DuckVolumeCreate(NimboAudioEffectState* state)
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemAudio, sizeof(DuckVolumeState), alignof(DuckVolumeState));
    state->hostdata = new (memory) DuckVolumeState();
    return 0;
}

int DuckVolumeRelease(NimboAudioEffectState* state)
{
    if (auto* d = static_cast<DuckVolumeState*>(state->hostdata))
    {
        // Undoes DuckVolumeCreate in reverse: the destructor by hand, because the object was made
        // by placement new, then the memory under the same label.
        d->~DuckVolumeState();
        NIMBO_FREE(kMemAudio, d);
    }
    // Lets a second release do nothing and makes DuckVolumeProcess fall back to copying.
    state->hostdata = nullptr;
    return 0;
}

int DuckVolumeSetFloatParameter(NimboAudioEffectState* state, int index, float value)
{
    auto* d = static_cast<DuckVolumeState*>(state->hostdata);
    if (d == nullptr || index < 0 || index >= kDuckParameterCount)
        return 0;
    // Values come from the mixer's stored snapshots: kept inside the parameter's range (a ratio
    // of 0 would divide by zero), a NaN taken as the default.
    const MixerParameterRow& row = kDuckVolumeParameters[index];
    // Must come before the clamp: both comparisons there are false for a NaN, which would be
    // stored as it is.
    if (std::isnan(value))
        value = row.defaultValue;
    value = value < row.min ? row.min : value > row.max ? row.max : value;
    d->parameters[index].store(value, std::memory_order_relaxed);
    return 0;
}

int DuckVolumeGetFloatBuffer(NimboAudioEffectState* state, const char*, float* buffer, int samples)
{
    const auto* d = static_cast<const DuckVolumeState*>(state->hostdata);
    if (d == nullptr || buffer == nullptr || samples < 2)
        return 0;
    // The envelope is a power, hence the factor 10; the gain is an amplitude, hence 20.
    buffer[0] = 10.0f * std::log10(d->envelope);
    buffer[1] = 20.0f * std::log10(d->gain);
    return 0;
}

int DuckVolumeProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int, int outChannels)
{
    auto* d = static_cast<DuckVolumeState*>(state->hostdata);
    const size_t n = size_t(length) * size_t(outChannels > 0 ? outChannels : 0);
    if (d == nullptr)
    {
        CopyBlock(in, out, n);
        return 0;
    }
    float p[kDuckParameterCount];
    for (int i = 0; i < kDuckParameterCount; ++i)
        p[i] = d->parameters[i].load(std::memory_order_relaxed);
    const double sr = double(state->samplerate);
    const double channels = double(outChannels);
    const auto coefficient = [&](float time)
    {
        // The loop below advances the envelope once per interleaved sample, so channels multiply
        // the time: 0.1 s of stereo at 48 kHz is 9600 steps. Double precision matters because the
        // power lies very close to 1.
        const double samples = double(time) * sr * channels;
        return samples > 0.0 ? float(1.0 - std::pow(0.00999999, 1.0 / samples)) : 1.0f;
    };
    const float attack = coefficient(p[kDuckAttackTime]);
    const float release = coefficient(p[kDuckReleaseTime]);
    const float knee = p[kDuckKnee];
    const float makeUp = std::pow(10.0f, 0.05f * p[kDuckMakeUpGain]);
    // A ratio of 0 is kept out by the parameter setter; one that was never set reads as 0 too.
    const float ratio = p[kDuckRatio] > 0.0f ? p[kDuckRatio] : kDuckVolumeParameters[kDuckRatio].min;
    // The half turns a power into an amplitude gain. Ratio 4 gives -0.375: a key 10 dB over the
    // threshold has w = 10 and a gain of -7.5 dB, which leaves 2.5 dB.
    const float slope = (1.0f / ratio - 1.0f) * 0.5f;
    const float kneeFactor = slope * 0.025f / (knee > 0.0f ? knee : 1.0f);
    // Scales the envelope so that w is 1 at the threshold; -20 dB gives a factor of 100.
    const float thresholdFactor = std::pow(10.0f, -0.1f * p[kDuckThreshold]);
    // The knee reaches as many decibels below the threshold as above it: Knee 10 spans w from 0.1
    // to 10. Knee 0 makes both ends 1, and the curved branch is never taken.
    const float kneeStart = std::pow(10.0f, -0.1f * knee);
    const float kneeEnd = 1.0f / kneeStart;
    const float mix = p[kDuckSidechainMix];
    const float* b = state->sidechainbuffer;
    float envelope = d->envelope;
    float gain = d->gain;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float side = b != nullptr ? b[i] : 0.0f;
        // Mix 0 listens to the source, 1 to the side chain. With no buffer the side is silent, so
        // a mix of 1 then leaves the detector at its floor.
        const float k = (side - x) * mix + x;
        const float v = k * k + 1e-11f;
        envelope = (v - envelope) * (v > envelope ? attack : release) + 1e-16f + envelope;
        const float w = envelope * thresholdFactor;
        gain = makeUp;
        if (w >= kneeStart)
        {
            if (w < kneeEnd)
            {
                const float D = 10.0f * std::log10(w) + knee;
                // Joins both neighbours without a jump. For Knee 10, D is 0 at the start, giving
                // makeUp alone; at the end D is 20 and the exponent equals slope, just as w = 10
                // gives in the branch below.
                gain = makeUp * std::pow(10.0f, D * D * kneeFactor);
            }
            else
                gain = makeUp * std::pow(w, slope);
        }
        out[i] = x * gain;
    }
    d->envelope = envelope;
    d->gain = gain;
    return 0;
}

// ---- Definitions

namespace
{
void FillDefinition(NimboAudioEffectDefinition& definition, const char* name, uint32_t flags)
{
    // Callbacks and counts that a kind does not set stay null or 0; the zeroed name also supplies
    // the terminator that strncpy may leave out.
    std::memset(&definition, 0, sizeof(definition));
    definition.structsize = sizeof(NimboAudioEffectDefinition);
    definition.paramstructsize = sizeof(NimboAudioParameterDefinition);
    definition.apiversion = NIMBO_AUDIO_HOST_API_VERSION;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
}

void CopyText(char* to, size_t capacity, const char* from)
{
    std::strncpy(to, from, capacity - 1);
    to[capacity - 1] = '\0';
}

// The Duck Volume record points into duckParameters of the same object, so this object must not be
// copied or moved. Definitions keeps the single instance in a static.
struct BuiltDefinitions
{
    NimboAudioEffectDefinition records[kMixerEffectKindCount];
    NimboAudioParameterDefinition duckParameters[kDuckParameterCount];

    BuiltDefinitions()
    {
        FillDefinition(records[kMixerEffectKindEmbeddedFader], "EmbeddedFader", 0);
        records[kMixerEffectKindEmbeddedFader].process = &MixerFaderProcess;
        FillDefinition(records[kMixerEffectKindVUFader], "VUFader", 0);
        records[kMixerEffectKindVUFader].process = &MixerFaderProcess;
        FillDefinition(records[kMixerEffectKindSend], "Send", 0);
        records[kMixerEffectKindSend].process = &MixerSendProcess;
        FillDefinition(records[kMixerEffectKindReceive], "Receive", NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET);
        records[kMixerEffectKindReceive].process = &MixerReceiveProcess;
        NimboAudioEffectDefinition& duck = records[kMixerEffectKindDuckVolume];
        FillDefinition(duck, "Duck Volume", NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET);
        duck.create = &DuckVolumeCreate;
        duck.release = &DuckVolumeRelease;
        duck.process = &DuckVolumeProcess;
        duck.setfloatparameter = &DuckVolumeSetFloatParameter;
        duck.getfloatbuffer = &DuckVolumeGetFloatBuffer;
        for (int i = 0; i < kDuckParameterCount; ++i)
        {
            const MixerParameterRow& row = kDuckVolumeParameters[i];
            NimboAudioParameterDefinition& parameter = duckParameters[i];
            std::memset(&parameter, 0, sizeof(parameter));
            CopyText(parameter.name, sizeof(parameter.name), row.name);
            CopyText(parameter.unit, sizeof(parameter.unit), row.unit);
            parameter.description = row.description;
            parameter.min = row.min;
            parameter.max = row.max;
            parameter.defaultval = row.defaultValue;
            parameter.displayscale = row.displayScale;
            parameter.displayexponent = row.displayExponent;
        }
        duck.numparameters = kDuckParameterCount;
        duck.paramdefs = duckParameters;
    }
};

const BuiltDefinitions& Definitions()
{
    static const BuiltDefinitions built;
    return built;
}

// The host definitions, built on first use on the main thread.
AudioPluginEffectDefinition* g_HostDefinitions[kMixerEffectKindCount] = {};
} // namespace

const NimboAudioEffectDefinition& GetMixerEffectDefinition(MixerEffectKind kind)
{
    // kind is used as an index without a check, so it must be below kMixerEffectKindCount.
    return Definitions().records[kind];
}

AudioPluginEffectHandle GetMixerEffectHandle(MixerEffectKind kind)
{
    if (g_HostDefinitions[kind] == nullptr)
        g_HostDefinitions[kind] = AudioPluginEffectDefinition::Build(GetMixerEffectDefinition(kind));
    return AudioPluginEffectHandle{g_HostDefinitions[kind], true};
}

void ReleaseMixerEffectDefinitions()
{
    // Taken by reference so that the null lands in the table itself, and the next
    // GetMixerEffectHandle builds a fresh definition.
    for (AudioPluginEffectDefinition*& definition : g_HostDefinitions)
        if (definition != nullptr)
        {
            // Instances still running keep their own references.
            definition->Release();
            definition = nullptr;
        }
}
