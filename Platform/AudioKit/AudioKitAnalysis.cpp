// What a channel group's output holds: its last samples (getWaveData) and their spectrum
// (getSpectrum, over an FFT of our own).
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>

namespace audiokit
{
namespace
{
constexpr unsigned kMaxHistoryFrames = 16384;
constexpr double kPi = 3.14159265358979323846;

unsigned NextPowerOfTwo(unsigned value)
{
    unsigned power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// Makes the group's history hold at least frames frames (the graph lock held). Samples kept so
// far stay, at the end of the grown ring.
bool EnsureHistory(ChannelGroupImpl& group, unsigned frames, int channels)
{
    unsigned capacity = NextPowerOfTwo(std::max(frames, 4096u));
    AnalysisHistory* history = group.history;
    if (history && history->capacity >= capacity && history->channels == channels)
        return true;
    float* samples = static_cast<float*>(KitAllocate(size_t(capacity) * size_t(channels) * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (!samples)
        return false;
    std::memset(samples, 0, size_t(capacity) * size_t(channels) * sizeof(float));
    if (!history)
    {
        history = KitNew<AnalysisHistory>(FMOD_MEMORY_NORMAL);
        if (!history)
        {
            KitFree(samples, FMOD_MEMORY_DSP_BUFFER);
            return false;
        }
        group.history = history;
    }
    else if (history->channels == channels)
    {
        // Keep the newest frames in their ring order at the same positions modulo the new size.
        const unsigned kept = static_cast<unsigned>(std::min<unsigned long long>(history->written, history->capacity));
        for (unsigned k = 0; k < kept; ++k)
        {
            const unsigned long long frame = history->written - kept + k;
            std::memcpy(samples + (frame & (capacity - 1)) * channels,
                        history->samples + (frame & (history->capacity - 1)) * channels, size_t(channels) * sizeof(float));
        }
    }
    else
        history->written = 0;
    KitFree(history->samples, FMOD_MEMORY_DSP_BUFFER);
    history->samples = samples;
    history->capacity = capacity;
    history->channels = channels;
    return true;
}

// The last count samples of one channel, oldest first; zeros before the history began.
void ReadHistory(const AnalysisHistory& history, int channel, unsigned count, float* out)
{
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned long long back = count - i; // 1 = the newest frame
        if (back > history.written || back > history.capacity)
        {
            out[i] = 0.0f;
            continue;
        }
        const unsigned long long frame = history.written - back;
        out[i] = history.samples[(frame & (history.capacity - 1)) * unsigned(history.channels) + unsigned(channel)];
    }
}

double Window(FMOD_DSP_FFT_WINDOW type, unsigned n, unsigned size)
{
    const double x = double(n) / double(size - 1);
    switch (type)
    {
    case FMOD_DSP_FFT_WINDOW_TRIANGLE: return 1.0 - std::fabs(2.0 * x - 1.0);
    case FMOD_DSP_FFT_WINDOW_HAMMING: return 0.54 - 0.46 * std::cos(2.0 * kPi * x);
    case FMOD_DSP_FFT_WINDOW_HANNING: return 0.5 - 0.5 * std::cos(2.0 * kPi * x);
    case FMOD_DSP_FFT_WINDOW_BLACKMAN: return 0.42 - 0.5 * std::cos(2.0 * kPi * x) + 0.08 * std::cos(4.0 * kPi * x);
    case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS:
        return 0.35875 - 0.48829 * std::cos(2.0 * kPi * x) + 0.14128 * std::cos(4.0 * kPi * x) -
               0.01168 * std::cos(6.0 * kPi * x);
    default: return 1.0;
    }
}

// In-place radix-2 transform of size points (re, im interleaved).
void Transform(double* data, unsigned size)
{
    for (unsigned i = 1, j = 0; i < size; ++i)
    {
        unsigned bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    for (unsigned length = 2; length <= size; length <<= 1)
    {
        const double angle = -2.0 * kPi / double(length);
        const double stepRe = std::cos(angle), stepIm = std::sin(angle);
        for (unsigned start = 0; start < size; start += length)
        {
            double re = 1.0, im = 0.0;
            for (unsigned k = 0; k < length / 2; ++k)
            {
                double* a = data + 2 * (start + k);
                double* b = data + 2 * (start + k + length / 2);
                const double tRe = b[0] * re - b[1] * im;
                const double tIm = b[0] * im + b[1] * re;
                b[0] = a[0] - tRe;
                b[1] = a[1] - tIm;
                a[0] += tRe;
                a[1] += tIm;
                const double nextRe = re * stepRe - im * stepIm;
                im = re * stepIm + im * stepRe;
                re = nextRe;
            }
        }
    }
}
} // namespace

void AppendHistory(AnalysisHistory& history, const float* samples, unsigned frames, int channels)
{
    if (channels != history.channels || !history.samples)
        return;
    for (unsigned i = 0; i < frames; ++i)
    {
        float* to = history.samples + ((history.written + i) & (history.capacity - 1)) * unsigned(channels);
        if (samples)
            std::memcpy(to, samples + size_t(i) * unsigned(channels), size_t(channels) * sizeof(float));
        else
            std::memset(to, 0, size_t(channels) * sizeof(float));
    }
    history.written += frames;
}
} // namespace audiokit

namespace FMOD
{
using namespace audiokit;

namespace
{
template <class F>
FMOD_RESULT WithHistory(ChannelGroup* handle, unsigned frames, int channel, F&& body)
{
    ChannelGroupImpl* group = Live<ChannelGroupImpl>(handle, ObjectKind::ChannelGroup);
    if (!group)
        return FMOD_ERR_INVALID_HANDLE;
    if (IsMixerThread())
        return FMOD_ERR_INVALID_THREAD;
    SystemImpl& system = *group->system;
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (channel < 0 || channel >= system.outputChannels)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(system.graphMutex);
    if (!EnsureHistory(*group, frames, system.outputChannels))
        return FMOD_ERR_MEMORY;
    return body(*group->history);
}
} // namespace

FMOD_RESULT ChannelGroup::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    FMOD_RESULT result = FMOD_ERR_INVALID_PARAM;
    if (wavearray && numvalues > 0 && unsigned(numvalues) <= kMaxHistoryFrames)
        result = WithHistory(this, unsigned(numvalues), channeloffset, [&](const AnalysisHistory& history) {
            ReadHistory(history, channeloffset, unsigned(numvalues), wavearray);
            return FMOD_OK;
        });
    return Traced("ChannelGroup::getWaveData", result, wavearray, numvalues, channeloffset);
}

FMOD_RESULT ChannelGroup::getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype)
{
    FMOD_RESULT result = FMOD_ERR_INVALID_PARAM;
    const bool powerOfTwo = numvalues > 0 && (numvalues & (numvalues - 1)) == 0;
    if (spectrumarray && powerOfTwo && numvalues >= 64 && numvalues <= 8192 && windowtype >= FMOD_DSP_FFT_WINDOW_RECT &&
        windowtype < FMOD_DSP_FFT_WINDOW_MAX)
    {
        const unsigned size = unsigned(numvalues) * 2;
        result = WithHistory(this, size, channeloffset, [&](const AnalysisHistory& history) {
            float* samples = static_cast<float*>(KitAllocate(size * sizeof(float), FMOD_MEMORY_NORMAL));
            double* data = static_cast<double*>(KitAllocate(size * 2 * sizeof(double), FMOD_MEMORY_NORMAL));
            if (!samples || !data)
            {
                KitFree(samples, FMOD_MEMORY_NORMAL);
                KitFree(data, FMOD_MEMORY_NORMAL);
                return FMOD_ERR_MEMORY;
            }
            ReadHistory(history, channeloffset, size, samples);
            double windowSum = 0.0;
            for (unsigned n = 0; n < size; ++n)
            {
                const double w = Window(windowtype, n, size);
                windowSum += w;
                data[2 * n] = samples[n] * w;
                data[2 * n + 1] = 0.0;
            }
            Transform(data, size);
            // A full-scale sine in the middle of a bin reads 1 whatever the window.
            const double scale = windowSum > 0.0 ? 2.0 / windowSum : 0.0;
            for (int k = 0; k < numvalues; ++k)
                spectrumarray[k] = float(std::sqrt(data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1]) * scale);
            KitFree(samples, FMOD_MEMORY_NORMAL);
            KitFree(data, FMOD_MEMORY_NORMAL);
            return FMOD_OK;
        });
    }
    return Traced("ChannelGroup::getSpectrum", result, spectrumarray, numvalues, channeloffset, windowtype);
}
} // namespace FMOD
