#pragma once
// The mixer's level math and its five built-in effects. The math: a fast base-2 logarithm and
// power (two short polynomials over the float's bits), the decibel conversion and the one-pole
// smoothing coefficients the main thread computes. The effects ("EmbeddedFader", "VUFader",
// "Send", "Receive", "Duck Volume") are effect definitions of the native plug-in form, made into
// kit DSPs by the plug-in layer (AudioPluginEffect.h) like a plug-in's own.
//
// The process callbacks run on the kit's mixer thread, per sample, and never allocate, lock or
// call out. What the main thread writes while they run (a fader's target gain, flags and wake
// counter, a send's level, Duck Volume's parameters) and what it reads back (a fader's suspend
// level and wake counter) are relaxed atomics, read once per block.
#include "Runtime/Audio/AudioPluginEffect.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdint>
#include <cstring>

// x = 2^e (1 + m): e + 1.4379071 m + (0.19438113 m - 0.6322882) m^2.
inline float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const float e = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const float m = float(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
    return e + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
}
// 2^n (1 + 0.6822701 f + 0.31772992 f^2) for z = n + f, n = floor(z). z is raised to at least
// -127 (a NaN too) and kept at most 128 (2^128 is the infinity's bits), so its conversion to an
// integer is always defined.
inline float FastExp2(float z)
{
    if (!(z >= -127.0f))
        z = -127.0f;
    if (z > 128.0f)
        z = 128.0f;
    int32_t n = int32_t(z); // towards zero, then down to the floor
    n -= float(n) > z ? 1 : 0;
    const float f = z - float(n);
    const uint32_t exponentBits = uint32_t(n + 127) << 23;
    float scale;
    std::memcpy(&scale, &exponentBits, sizeof(scale));
    return scale * (1.0f + 0.6822701f * f + 0.31772992f * f * f);
}
inline float FastPow(float base, float exponent)
{
    return FastExp2(exponent * FastLog2(base));
}
// 0 at or below -80 dB; else 10^(dB / 20) by FastPow, with FastLog2(10) = 3.322996.
inline float MixerDecibelToLinear(float dB)
{
    // Computed either way and then chosen, so the common case pays no branch.
    const float linear = FastExp2(dB * (0.05f * 3.322996f));
    return dB <= -80.0f ? 0.0f : linear;
}
// Four MixerDecibelToLinear at once, each bit for bit the scalar one's: the same float operations
// in the same order (a NaN compares false as it does there).
inline __m128 MixerDecibelToLinear4(__m128 dB)
{
    const __m128 low = _mm_set1_ps(-127.0f);
    const __m128 z0 = _mm_mul_ps(dB, _mm_set1_ps(0.05f * 3.322996f));
    const __m128 inRange = _mm_cmpge_ps(z0, low);
    const __m128 z = _mm_min_ps(_mm_or_ps(_mm_and_ps(inRange, z0), _mm_andnot_ps(inRange, low)), _mm_set1_ps(128.0f));
    __m128i n = _mm_cvttps_epi32(z);
    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(n), z))); // the mask is -1
    const __m128 f = _mm_sub_ps(z, _mm_cvtepi32_ps(n));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
    const __m128 poly = _mm_add_ps(_mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.6822701f), f)),
                                   _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.31772992f), f), f));
    return _mm_andnot_ps(_mm_cmple_ps(dB, _mm_set1_ps(-80.0f)), _mm_mul_ps(scale, poly));
}
// The per-sample coefficient of a one-pole smoother that covers fraction of a step in samples
// samples; 1 when samples is not positive.
float MixerSmoothingCoefficient(float fraction, float samples);

enum MixerFaderFlags : int32_t
{
    kFaderApplyGain = 1,
    kFaderMeter = 2,
    kFaderSuspendLevel = 4,
};

struct MixerChannelMeter
{
    float peak, peakHold, rms, rmsHold;
    int32_t peakHoldCounter, rmsHoldCounter;
};

// A group's fader: its volume at one place of its chain ("EmbeddedFader") or at its end with the
// meter and the suspend level ("VUFader"). Zero-filled at creation: currentGain starts at 0.
struct MixerFaderState
{
    static constexpr int kMaxMeteredChannels = 8;

    std::atomic<float> targetGain{0.0f}; // linear; written by the main thread
    float currentGain = 0.0f;            // reached at the end of the last ramp
    float rmsCoefficient = 0.0f;
    float peakReleaseCoefficient = 0.0f;
    float holdDecayCoefficient = 0.0f;
    std::atomic<float> suspendLevel{0.0f}; // smoothed power of each frame's loudest sample
    int32_t holdSamples = 0;
    std::atomic<int32_t> flags{0};       // MixerFaderFlags
    std::atomic<int32_t> wakeCounter{0}; // samples before the mixer may suspend again; -1 suspended
    MixerChannelMeter meters[kMaxMeteredChannels] = {};
    float maxPeak = 0.0f, maxPeakHold = 0.0f, maxRms = 0.0f, maxRmsHold = 0.0f;

    void SetSampleRate(int sampleRate);
};

// What a Send (and, unread, a Receive) is given: its send level, ramped per sample from the
// level of the last block.
struct MixerEffectInstance
{
    std::atomic<float> level{0.0f}; // linear; written by the main thread
    float previousLevel = 0.0f;
};

// Duck Volume's parameters, in definition order.
enum DuckVolumeParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

// Allocated (label "Audio", zero-filled) by Duck Volume's create as its effect data; the
// parameters stay 0 until the mixer sets them.
struct DuckVolumeState
{
    float envelope = 0.0f; // power
    float gain = 0.0f;     // linear
    std::atomic<float> parameters[kDuckParameterCount] = {};
};

// One row of Duck Volume's parameter table: every field of its parameter definition.
struct MixerParameterRow
{
    const char* name;
    const char* unit;
    const char* description;
    float min, max, defaultValue, displayScale, displayExponent;
};
extern const MixerParameterRow kDuckVolumeParameters[kDuckParameterCount];

enum MixerEffectKind
{
    kMixerEffectKindEmbeddedFader,
    kMixerEffectKindVUFader,
    kMixerEffectKindSend,
    kMixerEffectKindReceive,
    kMixerEffectKindDuckVolume,
    kMixerEffectKindCount
};

// The definition record of a kind (built once, with its callbacks and parameters).
const NimboAudioEffectDefinition& GetMixerEffectDefinition(MixerEffectKind kind);
// A handle on the host definition of a kind, built on first use and kept until
// ReleaseMixerEffectDefinitions (the audio module's clean-up); its CreateInstance makes the DSP,
// with the effect data as host data (a MixerFaderState, a MixerEffectInstance, or null for Duck
// Volume, which makes its own) and the side-chain buffer of a target.
AudioPluginEffectHandle GetMixerEffectHandle(MixerEffectKind kind);
void ReleaseMixerEffectDefinitions();

// The process callbacks (plug-in form: the effect state, interleaved buffers that may be the
// same, frames, channel counts; they answer 0).
int MixerFaderProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int inChannels,
                      int outChannels);
int MixerSendProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int inChannels,
                     int outChannels);
int MixerReceiveProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int inChannels,
                        int outChannels);
int DuckVolumeCreate(NimboAudioEffectState* state);
int DuckVolumeRelease(NimboAudioEffectState* state);
int DuckVolumeProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int inChannels,
                      int outChannels);
int DuckVolumeSetFloatParameter(NimboAudioEffectState* state, int index, float value);
int DuckVolumeGetFloatBuffer(NimboAudioEffectState* state, const char* name, float* buffer, int samples);
