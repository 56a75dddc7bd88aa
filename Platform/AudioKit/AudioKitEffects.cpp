// The built-in effects of createDSPByType: each is a unit whose read callback runs one effect
// object (the state's plugindata). Parameters are set on the caller's thread into atomics; the
// mixer picks up a changed set at the next block and recomputes its coefficients there. Delay
// lines are sized for the largest parameter values at creation, so no parameter change allocates
// and the mixer thread never does.
#include "Platform/AudioKit/AudioKitSound.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace audiokit
{
namespace
{
constexpr float kEffectPi = 3.14159265358979f;
// Bounds the per-channel state arrays of the effects. A 12-channel output gets its first 8
// channels processed and the other 4 copied through by Read.
constexpr int kMaxEffectChannels = 8;
// The longest table, the reverb's, has 14 entries. Both m_Values and the array Read hands to
// Configure have this size, so a longer table needs a larger number here.
constexpr int kMaxEffectParameters = 14;

FMOD_DSP_PARAMETERDESC Parameter(float min, float max, float defaultValue, const char* name, const char* label)
{
    // Zeroing the struct first is what terminates the strings: strncpy copies at most size - 1
    // characters and leaves the last byte 0, so a name that is too long is cut.
    FMOD_DSP_PARAMETERDESC parameter = {};
    parameter.min = min;
    parameter.max = max;
    parameter.defaultval = defaultValue;
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.label, label, sizeof(parameter.label) - 1);
    return parameter;
}

// The parameter tables: they outlive every unit (createDSP's rule for paramdesc).
FMOD_DSP_PARAMETERDESC g_LowPassParameters[] = {
    Parameter(10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz"),
    Parameter(1.0f, 10.0f, 1.0f, "Resonance", ""),
};
FMOD_DSP_PARAMETERDESC g_HighPassParameters[] = {
    Parameter(10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz"),
    Parameter(1.0f, 10.0f, 1.0f, "Resonance", ""),
};
// An entry's position is its parameter index, here as in the other tables: Set stores by it and
// Configure reads values[] by it, so reordering entries silently changes what a value controls.
FMOD_DSP_PARAMETERDESC g_EchoParameters[] = {
    Parameter(10.0f, 5000.0f, 500.0f, "Delay", "ms"), Parameter(0.0f, 1.0f, 0.5f, "Decay", ""),
    Parameter(0.0f, 16.0f, 0.0f, "Max channels", ""), Parameter(0.0f, 1.0f, 1.0f, "Drymix", ""),
    Parameter(0.0f, 1.0f, 1.0f, "Wetmix", ""),
};
FMOD_DSP_PARAMETERDESC g_DistortionParameters[] = {
    Parameter(0.0f, 1.0f, 0.5f, "Level", ""),
};
FMOD_DSP_PARAMETERDESC g_ChorusParameters[] = {
    Parameter(0.0f, 1.0f, 0.5f, "Dry mix", ""),     Parameter(0.0f, 1.0f, 0.5f, "Wet mix tap 1", ""),
    Parameter(0.0f, 1.0f, 0.5f, "Wet mix tap 2", ""), Parameter(0.0f, 1.0f, 0.5f, "Wet mix tap 3", ""),
    Parameter(0.1f, 100.0f, 40.0f, "Delay", "ms"),  Parameter(0.0f, 20.0f, 0.8f, "Rate", "hz"),
    Parameter(0.0f, 1.0f, 0.03f, "Depth", ""),      Parameter(0.0f, 1.0f, 0.0f, "Feedback", ""),
};
// The order has to follow the FMOD_DSP_SFXREVERB_ enumerators, because Configure picks its values
// with them as indices.
FMOD_DSP_PARAMETERDESC g_ReverbParameters[] = {
    Parameter(-10000.0f, 0.0f, 0.0f, "Dry Level", "mB"),
    Parameter(-10000.0f, 0.0f, -10000.0f, "Room", "mB"),
    Parameter(-10000.0f, 0.0f, 0.0f, "Room HF", "mB"),
    Parameter(0.1f, 20.0f, 1.0f, "Decay Time", "s"),
    Parameter(0.1f, 2.0f, 0.5f, "Decay HF Ratio", ""),
    Parameter(-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB"),
    Parameter(0.0f, 0.3f, 0.02f, "Reflect Delay", "s"),
    Parameter(-10000.0f, 2000.0f, 0.0f, "Reverb", "mB"),
    Parameter(0.0f, 0.1f, 0.04f, "Reverb Delay", "s"),
    Parameter(0.0f, 100.0f, 100.0f, "Diffusion", "%"),
    Parameter(0.0f, 100.0f, 100.0f, "Density", "%"),
    Parameter(20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz"),
    Parameter(-10000.0f, 0.0f, 0.0f, "Room LF", "mB"),
    Parameter(20.0f, 10000.0f, 250.0f, "LF Reference", "Hz"),
};

// The line starts zeroed, so a new effect plays silence, not stale memory, until sound has
// travelled through it. Returns null when the allocation fails, which the Allocate methods pass on
// as false.
float* AllocateLine(size_t samples)
{
    auto* line = static_cast<float*>(KitAllocate(samples * sizeof(float), FMOD_MEMORY_NORMAL));
    if (line)
        std::memset(line, 0, samples * sizeof(float));
    return line;
}

// What every built-in effect shares: its parameters as the caller set them, a generation the
// mixer compares to see a change, the rate and channel count it was made for.
class Effect
{
public:
    // The parameters table must have at least count entries, and count may not exceed
    // kMaxEffectParameters, as nothing here checks either.
    Effect(int rate, int channels, const FMOD_DSP_PARAMETERDESC* parameters, int count)
        : m_Rate(float(rate)), m_Channels(std::clamp(channels, 1, kMaxEffectChannels)), m_Count(count)
    {
        for (int i = 0; i < count; ++i)
            m_Values[i].store(parameters[i].defaultval, std::memory_order_relaxed);
    }
    virtual ~Effect() = default;
    // Separate from the constructor so that running out of memory can be reported. It must succeed
    // before the first Read: the delay effects derive their limits from the line sizes set here.
    virtual bool Allocate() { return true; }

    // Stores the value as given and ignores an index the effect does not have; clamping to the
    // table's range happens in SetBuiltInParameter.
    void Set(int index, float value)
    {
        if (index < 0 || index >= m_Count)
            return;
        m_Values[index].store(value, std::memory_order_relaxed);
        // The release pairs with the acquire in Read: a mixer that sees this generation also sees
        // the value stored before it.
        m_Generation.fetch_add(1, std::memory_order_release);
    }

    // Runs on the mixer thread. All coefficients, lines and positions belong to this call; the
    // caller's thread touches only m_Values and m_Generation.
    void Read(const float* in, float* out, unsigned length, int channels)
    {
        // The generation is read before the values. A Set that lands during the copy raises it
        // again, so the next block configures once more and no change is lost; read afterwards, it
        // could mark a value as seen that was never copied. Two Set calls in a row may still take
        // effect in different blocks.
        const unsigned generation = m_Generation.load(std::memory_order_acquire);
        if (generation != m_Seen)
        {
            m_Seen = generation;
            float values[kMaxEffectParameters];
            for (int i = 0; i < m_Count; ++i)
                values[i] = m_Values[i].load(std::memory_order_relaxed);
            Configure(values);
        }
        const int processed = std::min(channels, m_Channels);
        // Feedback lines decay into denormals, which the FPU handles a hundred times slower:
        // flushed to zero while the effect runs, the caller's mode given back after.
        const unsigned mode = _mm_getcsr();
        // Bit 0x8000 of MXCSR flushes denormal results to zero and bit 0x0040 treats denormal
        // inputs as zero; the other bits, such as the rounding mode, stay as the caller had them.
        _mm_setcsr(mode | 0x8040u);
        Process(in, out, length, channels, processed);
        _mm_setcsr(mode);
        // Channels past the ones the effect was made for pass through.
        for (int c = processed; c < channels; ++c)
            for (unsigned i = 0; i < length; ++i)
                out[size_t(i) * unsigned(channels) + unsigned(c)] = in[size_t(i) * unsigned(channels) + unsigned(c)];
    }

protected:
    // Called from Read before Process, on the mixer thread, so it may write coefficients without
    // locking but must not allocate. The array lives only for the call.
    virtual void Configure(const float* values) = 0;
    // Channels 0 to processed - 1 of the interleaved blocks (stride channels).
    virtual void Process(const float* in, float* out, unsigned length, int channels, int processed) = 0;

    float m_Rate;
    int m_Channels;

private:
    int m_Count;
    std::atomic<float> m_Values[kMaxEffectParameters];
    // Starts one ahead of m_Seen, so the first Read always runs Configure and the defaults reach
    // the coefficients without any Set.
    std::atomic<unsigned> m_Generation{1};
    unsigned m_Seen = 0; // the mixer's
};

// A second-order low- or high-pass section (transposed direct form II), coefficients from the
// cutoff and Q with the bilinear transform.
class BiquadEffect final : public Effect
{
public:
    // Low-pass and high-pass differ only in the table and this flag, which Configure uses to
    // choose the numerator.
    BiquadEffect(int rate, int channels, bool highPass, const FMOD_DSP_PARAMETERDESC* parameters)
        : Effect(rate, channels, parameters, 2), m_HighPass(highPass)
    {
    }

protected:
    void Configure(const float* values) override
    {
        // Kept just below half the sample rate, where sin(w0) and with it alpha would reach 0 and
        // leave the poles on the unit circle. At 24000 Hz a cutoff of 22000 becomes 11760.
        const float cutoff = std::clamp(values[0], 10.0f, 0.49f * m_Rate);
        const float q = std::clamp(values[1], 0.5f, 10.0f);
        const double w0 = 2.0 * double(kEffectPi) * cutoff / m_Rate;
        const double cosine = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        // At 48000 Hz, cutoff 12000 and Q 1: w0 is pi/2, cosine 0, alpha 0.5, a0 1.5 and edge 0.5.
        // The low-pass gets B0 = B2 = 0.333, B1 = 0.667, A1 = 0, A2 = 0.333, a gain of 1.333 /
        // 1.333 = 1 at 0 Hz. The high-pass has B1 = -0.667, so its numerator sums to 0 there.
        const double edge = m_HighPass ? (1.0 + cosine) / 2.0 : (1.0 - cosine) / 2.0;
        m_B0 = float(edge / a0);
        m_B1 = float((m_HighPass ? -2.0 : 2.0) * edge / a0);
        m_B2 = m_B0;
        m_A1 = float(-2.0 * cosine / a0);
        m_A2 = float((1.0 - alpha) / a0);
    }

    void Process(const float* in, float* out, unsigned length, int channels, int processed) override
    {
        const size_t stride = size_t(channels);
        // The same recurrence as the general loop below, with both channels' state in locals; a
        // change to one path has to be made in the other too.
        if (channels == 2 && processed == 2)
        {
            // Stereo in one pass: the two channels' recurrences overlap in the pipeline.
            float l1 = m_Z1[0], l2 = m_Z2[0], r1 = m_Z1[1], r2 = m_Z2[1];
            for (unsigned i = 0; i < length; ++i)
            {
                const float l = in[2 * i], r = in[2 * i + 1];
                const float yl = m_B0 * l + l1, yr = m_B0 * r + r1;
                // The first state takes the second one's old value, so l1 and r1 must be updated
                // before l2 and r2 are overwritten.
                l1 = m_B1 * l - m_A1 * yl + l2;
                r1 = m_B1 * r - m_A1 * yr + r2;
                l2 = m_B2 * l - m_A2 * yl;
                r2 = m_B2 * r - m_A2 * yr;
                out[2 * i] = yl;
                out[2 * i + 1] = yr;
            }
            // The locals go back to the members so that the next block continues the filter where
            // this one stopped; values too small to hear become 0, as in the general loop.
            const float kept[4] = {l1, l2, r1, r2};
            float* state[4] = {&m_Z1[0], &m_Z2[0], &m_Z1[1], &m_Z2[1]};
            for (int k = 0; k < 4; ++k)
                *state[k] = std::fabs(kept[k]) < 1e-20f ? 0.0f : kept[k];
            return;
        }
        for (int c = 0; c < processed; ++c)
        {
            float z1 = m_Z1[c], z2 = m_Z2[c];
            const float* x = in + c;
            float* y = out + c;
            for (unsigned i = 0; i < length; ++i)
            {
                // The input is read before the output slot at the same index is written, so in and
                // out may be the same buffer.
                const float v = x[i * stride];
                const float r = m_B0 * v + z1;
                z1 = m_B1 * v - m_A1 * r + z2;
                z2 = m_B2 * v - m_A2 * r;
                y[i * stride] = r;
            }
            // Denormals would slow the tail of a silenced filter to a crawl.
            m_Z1[c] = std::fabs(z1) < 1e-20f ? 0.0f : z1;
            m_Z2[c] = std::fabs(z2) < 1e-20f ? 0.0f : z2;
        }
    }

private:
    bool m_HighPass;
    // The initial coefficients pass the sound through unchanged; Read replaces them before the
    // first block.
    float m_B0 = 1.0f, m_B1 = 0.0f, m_B2 = 0.0f, m_A1 = 0.0f, m_A2 = 0.0f;
    float m_Z1[kMaxEffectChannels] = {};
    float m_Z2[kMaxEffectChannels] = {};
};

// A feedback delay: every repeat is the one before times the decay ratio, the first one delay
// milliseconds after the sound.
class EchoEffect final : public Effect
{
public:
    EchoEffect(int rate, int channels) : Effect(rate, channels, g_EchoParameters, 5) {}
    // Also runs when Allocate failed halfway: the lines not reached are still null from their
    // initializer.
    ~EchoEffect() override
    {
        for (float*& line : m_Lines)
            KitFree(line, FMOD_MEMORY_NORMAL);
    }
    bool Allocate() override
    {
        // Room for the table's maximum of 5000 ms plus one frame: 240001 at 48000 Hz, so the
        // longest delay of 240000 is just m_Size - 1. Raising the Delay maximum means raising the
        // 5000 here as well.
        m_Size = unsigned(std::ceil(5000.0f * m_Rate / 1000.0f)) + 1;
        for (int c = 0; c < m_Channels; ++c)
            if (!(m_Lines[c] = AllocateLine(m_Size)))
                return false;
        return true;
    }

protected:
    void Configure(const float* values) override
    {
        // 500 ms at 48000 Hz is 24000 frames. Only the distance between read and write position
        // changes; the line keeps its contents, so after a change the repeats come from sound
        // already recorded.
        m_Delay = std::clamp(unsigned(std::lround(values[0] * m_Rate / 1000.0f)), 1u, m_Size - 1);
        m_Decay = values[1];
        m_Dry = values[3];
        m_Wet = values[4];
    }

    void Process(const float* in, float* out, unsigned length, int channels, int processed) override
    {
        const size_t stride = size_t(channels);
        unsigned position = m_Position;
        for (int c = 0; c < processed; ++c)
        {
            float* line = m_Lines[c];
            const float* x = in + c;
            float* y = out + c;
            // Every channel starts from the same position, and m_Position moves on only after the
            // last one, which keeps the lines in step.
            unsigned write = m_Position;
            // With write 100, a delay of 24000 and a size of 240001, the read position wraps to
            // 216101. One wrap is enough because the delay is below m_Size.
            unsigned read = write >= m_Delay ? write - m_Delay : write + m_Size - m_Delay;
            for (unsigned i = 0; i < length; ++i)
            {
                const float v = x[i * stride];
                const float repeat = m_Decay * line[read];
                // The line stores the sound together with its repeat, so each pass applies the
                // decay again: at 0.5 a click of 1 returns as 0.5, 0.25, 0.125. The wet output is
                // only the repeat; the direct sound comes through m_Dry.
                line[write] = v + repeat;
                y[i * stride] = m_Dry * v + m_Wet * repeat;
                if (++write == m_Size)
                    write = 0;
                if (++read == m_Size)
                    read = 0;
            }
            position = write;
        }
        m_Position = position;
    }

private:
    float* m_Lines[kMaxEffectChannels] = {};
    unsigned m_Size = 0;
    unsigned m_Position = 0;
    unsigned m_Delay = 1;
    float m_Decay = 0.5f, m_Dry = 1.0f, m_Wet = 1.0f;
};

// A soft clipper: (1 + k) x / (1 + k |x|), harder as the level nears 1.
class DistortionEffect final : public Effect
{
public:
    DistortionEffect(int rate, int channels) : Effect(rate, channels, g_DistortionParameters, 1) {}

protected:
    void Configure(const float* values) override
    {
        // The cap keeps the divisor 1 - level above 0. Level 0 gives k = 0 and leaves the sound
        // unchanged, 0.5 gives k = 2, and the top 0.999 gives about 1998.
        const float level = std::min(values[0], 0.999f);
        m_K = 2.0f * level / (1.0f - level);
    }

    void Process(const float* in, float* out, unsigned length, int channels, int processed) override
    {
        const size_t stride = size_t(channels);
        for (unsigned i = 0; i < length; ++i)
            for (int c = 0; c < processed; ++c)
            {
                const float v = in[i * stride + size_t(c)];
                // An input of 1 or -1 comes out the same for any k, while quieter samples are
                // raised: with k = 2, 0.5 becomes 1.5 / 2 = 0.75.
                out[i * stride + size_t(c)] = (1.0f + m_K) * v / (1.0f + m_K * std::fabs(v));
            }
    }

private:
    float m_K = 2.0f;
};

// Three taps on one delay line, their delays swung by one sine at a third of a cycle apart.
class ChorusEffect final : public Effect
{
public:
    ChorusEffect(int rate, int channels) : Effect(rate, channels, g_ChorusParameters, 8) {}
    ~ChorusEffect() override
    {
        for (float*& line : m_Lines)
            KitFree(line, FMOD_MEMORY_NORMAL);
    }
    bool Allocate() override
    {
        // The longest swing: 100 ms at full depth is 200 ms, and the interpolation's frame.
        m_Size = unsigned(std::ceil(0.2f * m_Rate)) + 4;
        for (int c = 0; c < m_Channels; ++c)
            if (!(m_Lines[c] = AllocateLine(m_Size)))
                return false;
        return true;
    }

protected:
    void Configure(const float* values) override
    {
        m_Dry = values[0];
        for (int t = 0; t < 3; ++t)
            m_WetTap[t] = values[1 + t];
        // The middle of the swing, in fractional frames: 40 ms at 48000 Hz is 1920. At depth 0.03
        // the taps then move between about 1862 and 1978.
        m_DelayFrames = values[4] * m_Rate / 1000.0f;
        m_Step = 2.0f * kEffectPi * values[5] / m_Rate;
        m_Depth = values[6];
        // Held below 1 so that sound going round the loop fades, although the table lets the
        // caller ask for 1.
        m_Feedback = std::min(values[7], 0.95f);
    }

    void Process(const float* in, float* out, unsigned length, int channels, int processed) override
    {
        const size_t stride = size_t(channels);
        // The sine of one frame's angle is computed once per block; within the block each frame
        // only rotates the phasor by it, with no trigonometric call per sample.
        const float stepCos = std::cos(m_Step), stepSin = std::sin(m_Step);
        const float third = 2.0f * kEffectPi / 3.0f;
        const float cos3 = std::cos(third), sin3 = std::sin(third);
        // The interpolation reads the frame at the whole delay and the one behind it, so the delay
        // has to stay a little short of the line's length.
        const float limit = float(m_Size - 3);
        for (unsigned i = 0; i < length; ++i)
        {
            // The sine and its two shifted copies from one rotating phasor.
            const float s0 = m_Sin;
            // By the addition theorem this is the sine 120 degrees ahead, and the next line the
            // one 120 degrees behind.
            const float s1 = m_Sin * cos3 + m_Cos * sin3;
            const float s2 = m_Sin * cos3 - m_Cos * sin3;
            const float sines[3] = {s0, s1, s2};
            float delays[3];
            // The delay is at least 1 because the taps are read before the current sample is
            // written: at 0 they would find the oldest sample in the line. All channels share
            // these three delays.
            for (int t = 0; t < 3; ++t)
                delays[t] = std::clamp(m_DelayFrames * (1.0f + m_Depth * sines[t]), 1.0f, limit);
            for (int c = 0; c < processed; ++c)
            {
                float* line = m_Lines[c];
                float taps[3];
                for (int t = 0; t < 3; ++t)
                {
                    const float back = delays[t];
                    const unsigned whole = unsigned(back);
                    const float fraction = back - float(whole);
                    // A delay of 1920.25 reads a 1920 frames back and b 1921 back, mixed as 0.75 a
                    // + 0.25 b; without the fraction a moving delay would jump by whole samples
                    // and crackle.
                    const unsigned a = m_Write >= whole ? m_Write - whole : m_Write + m_Size - whole;
                    const unsigned b = a == 0 ? m_Size - 1 : a - 1;
                    taps[t] = line[a] + (line[b] - line[a]) * fraction;
                }
                const float v = in[i * stride + size_t(c)];
                // Only the first tap is fed back, whatever the wet levels of the three are.
                line[m_Write] = v + m_Feedback * taps[0];
                out[i * stride + size_t(c)] =
                    m_Dry * v + m_WetTap[0] * taps[0] + m_WetTap[1] * taps[1] + m_WetTap[2] * taps[2];
            }
            // The write position and the phasor are shared by the channels, so they advance once
            // per frame, after the channel loop.
            if (++m_Write == m_Size)
                m_Write = 0;
            // The new sine waits in a local because the cosine on the next line still needs the
            // old one.
            const float nextSin = m_Sin * stepCos + m_Cos * stepSin;
            m_Cos = m_Cos * stepCos - m_Sin * stepSin;
            m_Sin = nextSin;
        }
        // The phasor's length drifts with rounding: put it back on the circle once a block.
        const float norm = std::sqrt(m_Sin * m_Sin + m_Cos * m_Cos);
        // Fails for a length of 0 and also for NaN; both restart the swing at angle 0.
        if (norm > 0.0f)
        {
            m_Sin /= norm;
            m_Cos /= norm;
        }
        else
        {
            m_Sin = 0.0f;
            m_Cos = 1.0f;
        }
    }

private:
    float* m_Lines[kMaxEffectChannels] = {};
    unsigned m_Size = 0;
    unsigned m_Write = 0;
    float m_Sin = 0.0f, m_Cos = 1.0f;
    float m_Dry = 0.5f, m_WetTap[3] = {0.5f, 0.5f, 0.5f};
    float m_DelayFrames = 1.0f, m_Step = 0.0f, m_Depth = 0.0f, m_Feedback = 0.0f;
};

// The SFX reverb: the input shaped by Room, Room HF and Room LF (one-pole shelves at the
// references), early reflections as four taps after the reflections delay, and a late tail of
// eight parallel feedback combs (lengths scaled by the density, each damped so that high
// frequencies die in decay time x decay HF ratio) through four series all-passes whose gain is
// the diffusion. Each channel's lines are a little longer than the one before, so the channels'
// tails are uncorrelated.
class ReverbEffect final : public Effect
{
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

    ReverbEffect(int rate, int channels) : Effect(rate, channels, g_ReverbParameters, 14) {}
    ~ReverbEffect() override
    {
        for (Line& line : m_Lines)
        {
            KitFree(line.input, FMOD_MEMORY_NORMAL);
            for (float*& comb : line.combs)
                KitFree(comb, FMOD_MEMORY_NORMAL);
            for (float*& pass : line.allPasses)
                KitFree(pass, FMOD_MEMORY_NORMAL);
        }
    }

    bool Allocate() override
    {
        // Covers the longest reflections delay, 0.3 s, plus the longest reverb delay, 0.1 s; the
        // 0.02 s on top leaves room for the last early tap, which is 0.0119 s after the first.
        m_InputSize = unsigned(std::ceil((0.3f + 0.1f + 0.02f) * m_Rate)) + 2;
        for (int c = 0; c < m_Channels; ++c)
        {
            Line& line = m_Lines[c];
            if (!(line.input = AllocateLine(m_InputSize)))
                return false;
            for (int k = 0; k < kCombs; ++k)
            {
                // The first comb at 48000 Hz is 29.7 ms = 1426 frames in channel 0 and 30.1 ms =
                // 1445 in channel 1. combSize is one more than the longest loop, which is why
                // Configure subtracts 1.
                line.combSize[k] = FramesOf(kCombMilliseconds[k], c) + 1;
                if (!(line.combs[k] = AllocateLine(line.combSize[k])))
                    return false;
                line.combLength[k] = line.combSize[k] - 1;
            }
            for (int k = 0; k < kAllPasses; ++k)
            {
                // The all-passes always use their full size; the density shortens only the combs.
                line.allPassSize[k] = FramesOf(kAllPassMilliseconds[k], c);
                if (!(line.allPasses[k] = AllocateLine(line.allPassSize[k])))
                    return false;
            }
        }
        return true;
    }

protected:
    void Configure(const float* values) override
    {
        m_Dry = MillibelsToGain(values[FMOD_DSP_SFXREVERB_DRYLEVEL]);
        m_Room = MillibelsToGain(values[FMOD_DSP_SFXREVERB_ROOM]);
        m_RoomHF = MillibelsToGain(values[FMOD_DSP_SFXREVERB_ROOMHF]);
        m_RoomLF = MillibelsToGain(values[FMOD_DSP_SFXREVERB_ROOMLF]);
        m_Reflections = MillibelsToGain(values[FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL]);
        // The late tail's sum is normalized by the comb count.
        m_Late = MillibelsToGain(values[FMOD_DSP_SFXREVERB_REVERBLEVEL]) / float(kCombs);
        // Not quite half the rate, so that the reference frequencies keep below it at low sample
        // rates.
        const float nyquist = 0.49f * m_Rate;
        m_HFCoefficient = OnePole(std::clamp(values[FMOD_DSP_SFXREVERB_HFREFERENCE], 20.0f, nyquist));
        m_LFCoefficient = OnePole(std::clamp(values[FMOD_DSP_SFXREVERB_LFREFERENCE], 20.0f, nyquist));
        const float reflectionsDelay = std::clamp(values[FMOD_DSP_SFXREVERB_REFLECTIONSDELAY], 0.0f, 0.3f);
        const float reverbDelay = std::clamp(values[FMOD_DSP_SFXREVERB_REVERBDELAY], 0.0f, 0.1f);
        // With a reflections delay of 0.02 s at 48000 Hz the taps fall 960, 1109, 1310 and 1531
        // frames back. The minimum with m_InputSize - 1 is what Back relies on.
        for (int t = 0; t < 4; ++t)
            m_TapDelay[t] = std::min(unsigned(std::lround((reflectionsDelay + kTapSeconds[t]) * m_Rate)), m_InputSize - 1);
        // The reverb delay counts from the first reflection, not from the sound: 0.02 s and 0.04 s
        // give 2880 frames at 48000 Hz.
        m_LateDelay = std::min(unsigned(std::lround((reflectionsDelay + reverbDelay) * m_Rate)), m_InputSize - 1);
        const float decay = std::max(values[FMOD_DSP_SFXREVERB_DECAYTIME], 0.1f);
        const float hfRatio = std::clamp(values[FMOD_DSP_SFXREVERB_DECAYHFRATIO], 0.1f, 2.0f);
        const float density = std::clamp(values[FMOD_DSP_SFXREVERB_DENSITY], 0.0f, 100.0f) / 100.0f;
        const float w = 2.0f * kEffectPi * std::clamp(values[FMOD_DSP_SFXREVERB_HFREFERENCE], 20.0f, nyquist) / m_Rate;
        // Full diffusion is an all-pass gain of 0.7; the all-passes need it below 1 to be stable.
        m_Diffusion = 0.7f * std::clamp(values[FMOD_DSP_SFXREVERB_DIFFUSION], 0.0f, 100.0f) / 100.0f;
        for (int c = 0; c < m_Channels; ++c)
        {
            Line& line = m_Lines[c];
            for (int k = 0; k < kCombs; ++k)
            {
                const unsigned full = line.combSize[k] - 1;
                // Density 100 uses the whole loop and 0 uses 60 percent of it: 1426 frames become
                // 855. The memory stays as allocated, so this can change while the reverb plays.
                line.combLength[k] = std::max(1u, unsigned(float(full) * (0.6f + 0.4f * density)));
                // A shorter loop can leave the position beyond its new end, where it would play a
                // sample that no longer belongs to the loop.
                if (line.combPosition[k] >= line.combLength[k])
                    line.combPosition[k] = 0;
                const float seconds = float(line.combLength[k]) / m_Rate;
                // A loop gain that falls 60 dB in the decay time, at 0 Hz and at the HF reference.
                const float gain = std::pow(10.0f, -3.0f * seconds / decay);
                // For 1426 frames at 48000 Hz (0.0297 s), a decay of 1 s gives a gain of 0.814 per
                // round, and an HF ratio of 0.5 gives 0.663 at the reference. The damping filter
                // has to supply the quotient, 0.814.
                const float highGain = std::pow(10.0f, -3.0f * seconds / (decay * hfRatio));
                line.feedback[k] = gain;
                // An HF ratio above 1 asks for highs that outlast the lows, which a low-pass in
                // the loop cannot do: the quotient is held at 1, so highs and lows then decay
                // alike.
                line.damping[k] = Damping(std::min(highGain / gain, 1.0f), w);
            }
        }
    }

    void Process(const float* in, float* out, unsigned length, int channels, int processed) override
    {
        const size_t stride = size_t(channels);
        unsigned write = m_InputWrite;
        for (int c = 0; c < processed; ++c)
        {
            Line& line = m_Lines[c];
            write = m_InputWrite;
            for (unsigned i = 0; i < length; ++i)
            {
                const float x = in[i * stride + size_t(c)];
                // Room, with its high and low shelves.
                line.hfState += m_HFCoefficient * (x - line.hfState);
                // The low-passed part stays as it is and only the remainder is scaled, so a gain
                // of 1 returns x unchanged. The low shelf below does the reverse and scales its
                // low-passed part.
                const float shapedHF = line.hfState + (x - line.hfState) * m_RoomHF;
                line.lfState += m_LFCoefficient * (shapedHF - line.lfState);
                const float shaped = (shapedHF - line.lfState) + line.lfState * m_RoomLF;
                // Written before the taps are read, because a tap with a delay of 0 reads this
                // very sample.
                line.input[write] = shaped * m_Room;
                float early = 0.0f;
                for (int t = 0; t < 4; ++t)
                    early += kTapGain[t] * line.input[Back(write, m_TapDelay[t])];
                const float lateIn = line.input[Back(write, m_LateDelay)];
                float late = 0.0f;
                for (int k = 0; k < kCombs; ++k)
                {
                    float* comb = line.combs[k];
                    unsigned& position = line.combPosition[k];
                    // The slot holds what entered one loop length ago; it is read before being
                    // overwritten with the new input and the feedback.
                    const float y = comb[position];
                    // Damps only what goes round again: the filtered value is fed back, while the
                    // unfiltered y goes to the output. A damping of 0 makes the filter follow y
                    // exactly.
                    line.combFilter[k] = y + line.damping[k] * (line.combFilter[k] - y);
                    comb[position] = lateIn + line.feedback[k] * line.combFilter[k];
                    if (++position >= line.combLength[k])
                        position = 0;
                    late += y;
                }
                for (int k = 0; k < kAllPasses; ++k)
                {
                    float* pass = line.allPasses[k];
                    unsigned& position = line.allPassPosition[k];
                    // A Schroeder all-pass: it smears each echo into many without changing the
                    // level of any frequency in the long run. At diffusion 0 it is a plain delay.
                    const float delayed = pass[position];
                    const float v = late + m_Diffusion * delayed;
                    pass[position] = v;
                    late = delayed - m_Diffusion * v;
                    if (++position >= line.allPassSize[k])
                        position = 0;
                }
                out[i * stride + size_t(c)] = m_Dry * x + m_Reflections * early + m_Late * late;
                if (++write == m_InputSize)
                    write = 0;
            }
            for (int k = 0; k < kCombs; ++k)
                if (std::fabs(line.combFilter[k]) < 1e-20f)
                    line.combFilter[k] = 0.0f;
            if (std::fabs(line.hfState) < 1e-20f)
                line.hfState = 0.0f;
            if (std::fabs(line.lfState) < 1e-20f)
                line.lfState = 0.0f;
        }
        m_InputWrite = write;
    }

private:
    // Comb and all-pass lengths of the first channel; each further channel adds 0.4 ms.
    static constexpr float kCombMilliseconds[kCombs] = {29.7f, 33.1f, 37.1f, 41.1f, 43.7f, 47.3f, 50.3f, 53.9f};
    static constexpr float kAllPassMilliseconds[kAllPasses] = {6.1f, 4.3f, 2.9f, 1.7f};
    // Offsets from the reflections delay. The largest must fit into the spare 0.02 s of the input
    // line.
    static constexpr float kTapSeconds[4] = {0.0f, 0.0031f, 0.0073f, 0.0119f};
    static constexpr float kTapGain[4] = {0.5f, 0.4f, 0.3f, 0.22f};

    // One channel's delay memory and filter state. The buffers and their sizes are fixed by
    // Allocate; the rest changes on the mixer thread.
    struct Line
    {
        float* input = nullptr;
        float* combs[kCombs] = {};
        unsigned combSize[kCombs] = {};
        // The part of the comb in use, from 1 to combSize - 1; combPosition stays below it.
        unsigned combLength[kCombs] = {};
        unsigned combPosition[kCombs] = {};
        float combFilter[kCombs] = {};
        float feedback[kCombs] = {};
        float damping[kCombs] = {};
        float* allPasses[kAllPasses] = {};
        unsigned allPassSize[kAllPasses] = {};
        unsigned allPassPosition[kAllPasses] = {};
        float hfState = 0.0f;
        float lfState = 0.0f;
    };

    unsigned FramesOf(float milliseconds, int channel) const
    {
        // Each channel is 0.4 ms longer, and the floor of 2 keeps a loop valid even at a very low
        // sample rate.
        return std::max(2u, unsigned(std::lround((milliseconds + 0.4f * float(channel)) * m_Rate / 1000.0f)));
    }
    // Needs write below m_InputSize and delay no larger than it, since it wraps only once. In a
    // line of 20000 frames, write 100 and delay 960 give 19140.
    unsigned Back(unsigned write, unsigned delay) const
    {
        return write >= delay ? write - delay : write + m_InputSize - delay;
    }
    // The coefficient of a one-pole low-pass whose corner is the frequency.
    float OnePole(float frequency) const { return 1.0f - std::exp(-2.0f * kEffectPi * frequency / m_Rate); }
    // The pole d of y = x + d (y' - x) whose gain at w, relative to its gain at 0 Hz, is ratio.
    static float Damping(float ratio, float w)
    {
        // With a ratio near 1 the a below approaches 0, and the quotient would become 0 / 0.
        if (ratio >= 0.9999f)
            return 0.0f;
        const float r2 = ratio * ratio;
        // Setting the filter's squared relative gain to r2 gives a d² - 2 b d + a = 0. Its two
        // roots multiply to 1, so the smaller one, with the minus sign, is the stable pole. For
        // ratio 0.5 at w = pi/2: b = 1, a = 0.75, d = 0.451.
        const float b = 1.0f - r2 * std::cos(w);
        const float a = 1.0f - r2;
        const float discriminant = std::max(b * b - a * a, 0.0f);
        return std::clamp((b - std::sqrt(discriminant)) / a, 0.0f, 0.999f);
    }

    Line m_Lines[kMaxEffectChannels];
    unsigned m_InputSize = 0;
    unsigned m_InputWrite = 0;
    unsigned m_TapDelay[4] = {};
    unsigned m_LateDelay = 0;
    float m_Dry = 1.0f, m_Room = 0.0f, m_RoomHF = 1.0f, m_RoomLF = 1.0f, m_Reflections = 0.0f, m_Late = 0.0f;
    float m_HFCoefficient = 1.0f, m_LFCoefficient = 0.0f, m_Diffusion = 0.7f;
};

FMOD_RESULT ReadEffect(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    // plugindata is a void pointer and was stored as an Effect*, so it must be cast back to
    // exactly that, never to a derived effect.
    auto* effect = static_cast<Effect*>(state->plugindata);
    // The effects use one stride for input and output, so differing channel counts cannot be
    // served.
    if (!effect || inChannels != outChannels)
        return FMOD_ERR_INVALID_PARAM;
    effect->Read(in, out, length, outChannels);
    return FMOD_OK;
}

// Reports success even for an index the effect does not have, which Set drops.
FMOD_RESULT SetEffectParameter(FMOD_DSP_STATE* state, int index, float value)
{
    if (auto* effect = static_cast<Effect*>(state->plugindata))
        effect->Set(index, value);
    return FMOD_OK;
}

FMOD_RESULT ReleaseEffect(FMOD_DSP_STATE* state)
{
    KitDelete(static_cast<Effect*>(state->plugindata), FMOD_MEMORY_NORMAL);
    // Cleared so that a later read or set callback finds no effect and does not use the deleted
    // one.
    state->plugindata = nullptr;
    return FMOD_OK;
}

// Returns null for a type without a case, which CreateBuiltInUnit reports as out of memory. A new
// entry in kBuiltIns therefore needs a case here, unless it works without an effect as the mixer
// does.
Effect* MakeEffect(FMOD_DSP_TYPE type, int rate, int channels)
{
    switch (type)
    {
    case FMOD_DSP_TYPE_LOWPASS: return KitNew<BiquadEffect>(FMOD_MEMORY_NORMAL, rate, channels, false, g_LowPassParameters);
    case FMOD_DSP_TYPE_HIGHPASS: return KitNew<BiquadEffect>(FMOD_MEMORY_NORMAL, rate, channels, true, g_HighPassParameters);
    case FMOD_DSP_TYPE_ECHO: return KitNew<EchoEffect>(FMOD_MEMORY_NORMAL, rate, channels);
    case FMOD_DSP_TYPE_DISTORTION: return KitNew<DistortionEffect>(FMOD_MEMORY_NORMAL, rate, channels);
    case FMOD_DSP_TYPE_CHORUS: return KitNew<ChorusEffect>(FMOD_MEMORY_NORMAL, rate, channels);
    case FMOD_DSP_TYPE_SFXREVERB: return KitNew<ReverbEffect>(FMOD_MEMORY_NORMAL, rate, channels);
    default: return nullptr;
    }
}

struct BuiltInKind
{
    FMOD_DSP_TYPE type;
    const char* name;
    FMOD_DSP_PARAMETERDESC* parameters;
    // Has to equal the count the effect's constructor passes to Effect: this one bounds
    // SetBuiltInParameter, the other one Effect::Set.
    int count;
};
constexpr BuiltInKind kBuiltIns[] = {
    {FMOD_DSP_TYPE_MIXER, "Mixer", nullptr, 0},
    {FMOD_DSP_TYPE_LOWPASS, "Lowpass", g_LowPassParameters, 2},
    {FMOD_DSP_TYPE_HIGHPASS, "Highpass", g_HighPassParameters, 2},
    {FMOD_DSP_TYPE_ECHO, "Echo", g_EchoParameters, 5},
    {FMOD_DSP_TYPE_DISTORTION, "Distortion", g_DistortionParameters, 1},
    {FMOD_DSP_TYPE_CHORUS, "Chorus", g_ChorusParameters, 8},
    {FMOD_DSP_TYPE_SFXREVERB, "SFX Reverb", g_ReverbParameters, 14},
};
} // namespace

// Returns null on failure and always sets refused: unsupported for a type not in the table, out of
// memory for any failure after that, FMOD_OK on success.
DSPImpl* CreateBuiltInUnit(SystemImpl& system, FMOD_DSP_TYPE type, bool internal, FMOD_RESULT* refused)
{
    const BuiltInKind* kind = nullptr;
    for (const BuiltInKind& candidate : kBuiltIns)
        if (candidate.type == type)
            kind = &candidate;
    if (!kind)
    {
        *refused = FMOD_ERR_UNSUPPORTED;
        return nullptr;
    }
    *refused = FMOD_ERR_MEMORY;
    FMOD_DSP_DESCRIPTION description = {};
    std::strncpy(description.name, kind->name, sizeof(description.name) - 1);
    description.version = 0x00010000;
    description.numparameters = kind->count;
    description.paramdesc = kind->parameters;
    Effect* effect = nullptr;
    // The mixer has no effect object and no callbacks, so its plugindata ends up null.
    if (type != FMOD_DSP_TYPE_MIXER)
    {
        // The effect keeps this rate and channel count for life; its line sizes and coefficients
        // are computed from them.
        effect = MakeEffect(type, system.sampleRate, system.outputChannels);
        if (!effect || !effect->Allocate())
        {
            KitDelete(effect, FMOD_MEMORY_NORMAL);
            return nullptr;
        }
        description.read = &ReadEffect;
        description.setparameter = &SetEffectParameter;
        description.release = &ReleaseEffect;
    }
    DSPImpl* unit = CreateUnit(system, description, internal);
    // The unit that would have released the effect does not exist, so it is deleted here. Once
    // plugindata is set below, ReleaseEffect owns that job.
    if (!unit)
    {
        KitDelete(effect, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    unit->state.plugindata = effect;
    *refused = FMOD_OK;
    return unit;
}

void SetBuiltInParameter(DSPImpl& unit, int index, float value)
{
    // NaN has to be refused here because std::clamp would let it through, and in a feedback line
    // it would never die out. The mixer has no parameters, so every index ends here.
    if (index < 0 || index >= unit.description.numparameters || !std::isfinite(value))
        return;
    const FMOD_DSP_PARAMETERDESC& parameter = unit.description.paramdesc[index];
    value = std::clamp(value, parameter.min, parameter.max);
    // The unit keeps the clamped value, the same one the effect gets: a cutoff of 30000 is stored
    // as 22000.
    unit.parameters[size_t(index)] = value;
    if (unit.description.setparameter)
        unit.description.setparameter(&unit.state, index, value);
}
} // namespace audiokit

namespace FMOD
{
FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    using namespace audiokit;
    FMOD_RESULT result = FMOD_ERR_INVALID_HANDLE;
    // A handle that Live does not accept leaves *dsp untouched; an uninitialized system or a
    // failed creation sets it to null.
    if (SystemImpl* system = Live<SystemImpl>(this, ObjectKind::System))
    {
        if (!dsp)
            result = FMOD_ERR_INVALID_PARAM;
        else if (!system->initialized)
        {
            *dsp = nullptr;
            result = FMOD_ERR_UNINITIALIZED;
        }
        else
        {
            *dsp = CreateBuiltInUnit(*system, type, false, &result);
        }
    }
    return Traced("System::createDSPByType", result, type, dsp);
}
} // namespace FMOD
