// Sounds and channels: createSound, playSound and playDSP, the channel mixing with its linear
// resampler and sample-exact delays, the choice of the voices that are mixed, and the channel
// callbacks queued by the mixer and delivered by System::update.
#include "Platform/AudioKit/AudioKitSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

namespace audiokit
{
namespace
{
constexpr int kMaxSoundChannels = 8;

void QueueChannelEvent(SystemImpl& system, ChannelImpl& channel, FMOD_CHANNEL_CALLBACKTYPE type, int data)
{
    std::lock_guard<std::mutex> lock(system.eventMutex);
    system.channelEvents.push_back({&channel, int(type), data});
}

// Ends a channel (under the graph lock): it stops sounding at once; its END callback and its
// release follow in System::update.
void EndChannelLocked(ChannelImpl& channel)
{
    if (channel.ended.exchange(true))
        return;
    if (!channel.endQueued)
    {
        channel.endQueued = true;
        QueueChannelEvent(*channel.system, channel, FMOD_CHANNEL_CALLBACKTYPE_END, 0);
    }
}

void FreeChannel(ChannelImpl* channel)
{
    DestroyFrameReader(channel->reader);
    KitFree(channel->decoded, FMOD_MEMORY_STREAM_DECODE);
    if (channel->sound && channel->sound->streamChannel == channel)
    {
        // A seek that no longer has a channel to move leaves the stream ready.
        int seeking = FMOD_OPENSTATE_SETPOSITION;
        channel->sound->openState.compare_exchange_strong(seeking, FMOD_OPENSTATE_READY);
        channel->sound->streamChannel = nullptr;
    }
    if (channel->dsp && channel->dsp->playedBy == channel)
        channel->dsp->playedBy = nullptr;
    UnregisterObject(static_cast<FMOD::Channel*>(channel));
    KitDelete(channel, FMOD_MEMORY_NORMAL);
}

// The group chain's volume and audibility above a channel, and its pitch.
void ChainOf(const ChannelGroupImpl* group, float& gain, float& audibility, float& pitch)
{
    gain = 1.0f;
    audibility = 1.0f;
    pitch = 1.0f;
    for (const ChannelGroupImpl* walk = group; walk; walk = walk->parent)
    {
        gain *= walk->Gain();
        audibility *= walk->audibility.load(std::memory_order_relaxed);
        pitch *= walk->pitch.load(std::memory_order_relaxed);
    }
}

enum class Fetched
{
    Frame,   // a frame of the sound
    PastEnd, // the sound has no more: a silent frame
    Starving // the reader has nothing yet (a user sound answering FMOD_ERR_NOTREADY)
};

// Takes the next frame from the reader into channel.next (the mixer thread).
Fetched FetchFrame(ChannelImpl& channel)
{
    SoundImpl& sound = *channel.sound;
    const int channels = sound.channels;
    if (channel.decodedUsed == channel.decodedCount)
    {
        if (channel.sourceEnded)
        {
            std::fill(channel.next, channel.next + channels, 0.0f);
            return Fetched::PastEnd;
        }
        const bool looping = channel.loop.load(std::memory_order_relaxed) && channel.loopEnd >= channel.loopStart;
        unsigned want = std::max(1u, sound.decodeFrames);
        // A loop never reads past its end.
        if (looping && channel.nextFrame <= channel.loopEnd)
            want = std::min(want, channel.loopEnd + 1 - channel.nextFrame);
        unsigned got = 0;
        FMOD_RESULT result = FMOD_ERR_FILE_BAD;
        if (!looping || channel.nextFrame <= channel.loopEnd)
            result = channel.reader ? channel.reader->Read(channel.decoded, want, &got) : FMOD_ERR_FILE_BAD;
        if (result == FMOD_ERR_NOTREADY)
            return Fetched::Starving;
        if (got == 0 && looping)
        {
            channel.reader->Seek(channel.loopStart);
            channel.nextFrame = channel.loopStart;
            want = std::min(std::max(1u, sound.decodeFrames), channel.loopEnd + 1 - channel.loopStart);
            result = channel.reader->Read(channel.decoded, want, &got);
            if (result == FMOD_ERR_NOTREADY)
                return Fetched::Starving;
        }
        if (got == 0)
        {
            channel.sourceEnded = true;
            std::fill(channel.next, channel.next + channels, 0.0f);
            return Fetched::PastEnd;
        }
        channel.decodedCount = got;
        channel.decodedUsed = 0;
    }
    std::copy(channel.decoded + size_t(channel.decodedUsed) * unsigned(channels),
              channel.decoded + size_t(channel.decodedUsed + 1) * unsigned(channels), channel.next);
    ++channel.decodedUsed;
    ++channel.nextFrame;
    return Fetched::Frame;
}

// Adds frames [first, last) of a mono run into the interleaved block with per-channel gains.
void AddMono(float* out, const float* mono, unsigned first, unsigned last, int outChannels, const float* gains)
{
    if (outChannels == 2)
    {
        const __m128 gain = _mm_setr_ps(gains[0], gains[1], gains[0], gains[1]);
        unsigned i = first;
        for (; i + 2 <= last; i += 2)
        {
            const __m128 pair = _mm_setr_ps(mono[i], mono[i], mono[i + 1], mono[i + 1]);
            float* frame = out + size_t(i) * 2;
            _mm_storeu_ps(frame, _mm_add_ps(_mm_loadu_ps(frame), _mm_mul_ps(pair, gain)));
        }
        for (; i < last; ++i)
        {
            out[2 * i] += mono[i] * gains[0];
            out[2 * i + 1] += mono[i] * gains[1];
        }
        return;
    }
    for (unsigned i = first; i < last; ++i)
        for (int o = 0; o < outChannels; ++o)
            out[size_t(i) * unsigned(outChannels) + unsigned(o)] += mono[i] * gains[o];
}

// A mono sample of float or 16-bit PCM in memory, played into a block: the frames the block needs
// lie in the sample's memory, so they are interpolated straight from there into the block, four at
// a time, with the position in 32.32 fixed point (a unit step stays exact). Answers how many of the
// frames it played: those before the frame that would reach the sample's end or its loop's end
// (none for a sound of another kind); the general path plays the rest from the state left.
template <typename Sample>
float SampleValue(const Sample* data, unsigned index)
{
    if constexpr (std::is_same_v<Sample, float>)
        return data[index];
    else
        return float(data[index]) * (1.0f / 32768.0f);
}

template <typename Sample>
void InterpolateSpan(const Sample* data, unsigned base, uint64_t position, uint64_t step, float* out,
                     unsigned count, int outChannels, const float* gains)
{
    // Frame i reads data[base + (position_i >> 32)] and the frame after it; base + 1 is at least 0.
    const __m128 scale = _mm_set1_ps(1.0f / 16777216.0f);
    const __m128 gainPair = _mm_setr_ps(gains[0], gains[1], gains[0], gains[1]);
    unsigned i = 0;
    if (outChannels == 2 && count >= 4)
    {
        // The four lanes' fractions advance together: their low words wrap exactly as the
        // positions' fractions do.
        __m128i fractions =
            _mm_setr_epi32(int(uint32_t(position)), int(uint32_t(position + step)),
                           int(uint32_t(position + 2 * step)), int(uint32_t(position + 3 * step)));
        const __m128i fractionStep = _mm_set1_epi32(int(uint32_t(4 * step)));
        for (; i + 4 <= count; i += 4)
        {
            const uint64_t p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
            position = p3 + step;
            const unsigned k0 = base + unsigned(p0 >> 32), k1 = base + unsigned(p1 >> 32);
            const unsigned k2 = base + unsigned(p2 >> 32), k3 = base + unsigned(p3 >> 32);
            __m128 a;
            __m128 b;
            if constexpr (std::is_same_v<Sample, float>)
            {
                // Each frame's pair of samples in one 8-byte load, then the pairs turned into
                // the four first and the four second samples.
                const __m128 q0 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(data + k0)));
                const __m128 q1 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(data + k1)));
                const __m128 q2 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(data + k2)));
                const __m128 q3 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(data + k3)));
                const __m128 low = _mm_unpacklo_ps(q0, q1);  // a0 a1 b0 b1
                const __m128 high = _mm_unpacklo_ps(q2, q3); // a2 a3 b2 b3
                a = _mm_movelh_ps(low, high);
                b = _mm_movehl_ps(high, low);
            }
            else
            {
                a = _mm_setr_ps(SampleValue(data, k0), SampleValue(data, k1), SampleValue(data, k2),
                                SampleValue(data, k3));
                b = _mm_setr_ps(SampleValue(data, k0 + 1), SampleValue(data, k1 + 1), SampleValue(data, k2 + 1),
                                SampleValue(data, k3 + 1));
            }
            const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 8)), scale);
            fractions = _mm_add_epi32(fractions, fractionStep);
            const __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
            float* frame = out + size_t(i) * 2;
            _mm_storeu_ps(frame,
                          _mm_add_ps(_mm_loadu_ps(frame), _mm_mul_ps(_mm_unpacklo_ps(v, v), gainPair)));
            _mm_storeu_ps(frame + 4,
                          _mm_add_ps(_mm_loadu_ps(frame + 4), _mm_mul_ps(_mm_unpackhi_ps(v, v), gainPair)));
        }
    }
    for (; i < count; ++i, position += step)
    {
        const unsigned k = base + unsigned(position >> 32);
        const float a = SampleValue(data, k);
        const float t = float(uint32_t(position) >> 8) * (1.0f / 16777216.0f);
        const float v = a + (SampleValue(data, k + 1) - a) * t;
        for (int o = 0; o < outChannels; ++o)
            out[size_t(i) * unsigned(outChannels) + unsigned(o)] += v * gains[o];
    }
}

unsigned RenderMonoSampleSpan(SystemImpl& system, ChannelImpl& channel, float* out, unsigned first, unsigned last,
                              const float* gains, double step)
{
    const SoundImpl& sound = *channel.sound;
    if (sound.source != SoundSource::Sample || sound.channels != 1 || !out || channel.previousIsEnd ||
        channel.nextIsPastEnd || channel.nextFrame < 1 || step <= 0.0 || step > 64.0 || last <= first ||
        (sound.format != FMOD_SOUND_FORMAT_PCMFLOAT && sound.format != FMOD_SOUND_FORMAT_PCM16))
        return 0;
    const bool looping = channel.loop.load(std::memory_order_relaxed) && channel.loopEnd >= channel.loopStart;
    const unsigned long long limit =
        looping ? std::min<unsigned long long>(channel.loopEnd + 1ull, sound.frames) : sound.frames;
    // Offsets from "next" (the sound's frame nextFrame - 1): 0 is previous, 1 is next, j >= 2 the
    // frame nextFrame + j - 2.
    const uint64_t fixedStep = uint64_t(std::llround(step * 4294967296.0));
    uint64_t position = uint64_t(std::llround(channel.fraction * 4294967296.0));
    const unsigned long long nextIndex = channel.nextFrame - 1ull;
    // The frame after the last one interpolated, and the new "next", must lie before the limit:
    // the span ends where (position + count x step) >> 32 would reach limit - nextIndex.
    if (nextIndex + 1 >= limit)
        return 0;
    const uint64_t room = std::min<unsigned long long>(limit - nextIndex, 1ull << 24) << 32;
    if (room <= position)
        return 0;
    const unsigned count = unsigned(std::min<uint64_t>(last - first, (room - position - 1) / fixedStep));
    if (count == 0)
        return 0;
    const uint64_t end = position + fixedStep * count;
    const int outChannels = system.outputChannels;
    float* block = out + size_t(first) * unsigned(outChannels);
    // The frames between previous and next come from the channel's own state.
    unsigned made = 0;
    for (; made < count && (position >> 32) == 0; ++made, position += fixedStep)
    {
        const float t = float(uint32_t(position) >> 8) * (1.0f / 16777216.0f);
        const float v = channel.previous[0] + (channel.next[0] - channel.previous[0]) * t;
        for (int o = 0; o < outChannels; ++o)
            block[size_t(made) * unsigned(outChannels) + unsigned(o)] += v * gains[o];
    }
    // The rest from the sample: frame nextIndex - 1 + (position >> 32) and the one after it.
    const unsigned base = unsigned(nextIndex - 1);
    if (sound.format == FMOD_SOUND_FORMAT_PCMFLOAT)
        InterpolateSpan(reinterpret_cast<const float*>(sound.data), base, position, fixedStep,
                        block + size_t(made) * unsigned(outChannels), count - made, outChannels, gains);
    else
        InterpolateSpan(reinterpret_cast<const int16_t*>(sound.data), base, position, fixedStep,
                        block + size_t(made) * unsigned(outChannels), count - made, outChannels, gains);
    const unsigned advance = unsigned(end >> 32);
    if (advance > 0)
    {
        const unsigned newNext = unsigned(nextIndex + advance);
        if (sound.format == FMOD_SOUND_FORMAT_PCMFLOAT)
        {
            const float* data = reinterpret_cast<const float*>(sound.data);
            channel.previous[0] = advance == 1 ? channel.next[0] : data[newNext - 1];
            channel.next[0] = data[newNext];
        }
        else
        {
            const int16_t* data = reinterpret_cast<const int16_t*>(sound.data);
            channel.previous[0] = advance == 1 ? channel.next[0] : SampleValue(data, newNext - 1);
            channel.next[0] = SampleValue(data, newNext);
        }
        // The read-ahead is behind now: the reader goes on from the frame after next.
        channel.nextFrame = newNext + 1;
        channel.decodedUsed = channel.decodedCount = 0;
        channel.sourceEnded = false;
        channel.reader->Seek(channel.nextFrame);
    }
    channel.fraction = double(uint32_t(end)) * (1.0 / 4294967296.0);
    channel.position.store(channel.nextFrame >= 2 ? channel.nextFrame - 2 : 0, std::memory_order_relaxed);
    return count;
}

// The mono case, the common one: the next frames come straight from the read-ahead, the state
// stays in locals, and the frames are made first and added with the gains after.
bool RenderMono(SystemImpl& system, ChannelImpl& channel, float* out, unsigned first, unsigned last, const float* gains, double step)
{
    const int outChannels = system.outputChannels;
    float previous = channel.previous[0];
    float next = channel.next[0];
    double fraction = channel.fraction;
    const float* decoded = channel.decoded;
    unsigned used = channel.decodedUsed;
    unsigned count = channel.decodedCount;
    unsigned nextFrame = channel.nextFrame;
    bool nextIsPastEnd = channel.nextIsPastEnd;
    bool previousIsEnd = channel.previousIsEnd;
    float* mono = system.channelScratch;
    unsigned made = first;
    bool starving = false;
    for (; made < last && !previousIsEnd; ++made)
    {
        mono[made] = previous + (next - previous) * float(fraction);
        fraction += step;
        while (fraction >= 1.0 && !previousIsEnd)
        {
            previous = next;
            previousIsEnd = nextIsPastEnd;
            if (used < count)
            {
                next = decoded[used++];
                ++nextFrame;
            }
            else
            {
                channel.decodedUsed = used;
                channel.nextFrame = nextFrame;
                const Fetched fetched = FetchFrame(channel);
                used = channel.decodedUsed;
                count = channel.decodedCount;
                nextFrame = channel.nextFrame;
                if (fetched == Fetched::Starving)
                {
                    // The rest of the block is silence; next block the frame is asked for again.
                    next = previous;
                    previousIsEnd = false;
                    fraction = 0.0;
                    starving = true;
                    break;
                }
                next = channel.next[0];
                nextIsPastEnd = fetched == Fetched::PastEnd;
            }
            fraction -= 1.0;
        }
        if (starving)
        {
            ++made;
            break;
        }
    }
    if (out)
        AddMono(out, mono, first, made, outChannels, gains);
    channel.previous[0] = previous;
    channel.next[0] = next;
    channel.fraction = fraction;
    channel.decodedUsed = used;
    channel.decodedCount = count;
    channel.nextFrame = nextFrame;
    channel.nextIsPastEnd = nextIsPastEnd;
    channel.previousIsEnd = previousIsEnd;
    channel.position.store(nextFrame >= 2 ? nextFrame - 2 : 0, std::memory_order_relaxed);
    return !starving && previousIsEnd && last > first;
}

// A virtual voice of a sample skips ahead by the frames the block would have played, without
// reading them. Answers whether it played to its sound's end.
bool SkipVirtualSample(SystemImpl& system, ChannelImpl& channel, unsigned frames)
{
    SoundImpl& sound = *channel.sound;
    float gain;
    float audibility;
    float pitch;
    ChainOf(channel.group, gain, audibility, pitch);
    const double step = double(channel.frequency.load(std::memory_order_relaxed)) * double(pitch) / double(system.sampleRate);
    const double fraction = (channel.primed ? channel.fraction : channel.resumeFraction) + step * frames;
    // Not negative: the whole part by conversion, which needs no call into the maths library.
    const double whole = double((unsigned long long)fraction);
    const unsigned long long current = channel.primed ? (channel.nextFrame >= 2 ? channel.nextFrame - 2 : 0) : channel.nextFrame;
    unsigned long long target = current + (unsigned long long)whole;
    if (channel.loop.load(std::memory_order_relaxed) && channel.loopEnd >= channel.loopStart)
    {
        const unsigned long long loopLength = channel.loopEnd - channel.loopStart + 1ull;
        if (target > channel.loopEnd)
            target = channel.loopStart + (target - channel.loopStart) % loopLength;
    }
    else if (target >= sound.frames)
        return true;
    channel.reader->Seek(unsigned(target));
    channel.nextFrame = unsigned(target);
    channel.decodedCount = channel.decodedUsed = 0;
    channel.sourceEnded = channel.nextIsPastEnd = channel.previousIsEnd = false;
    channel.primed = false;
    channel.resumeFraction = fraction - whole;
    channel.position.store(unsigned(target), std::memory_order_relaxed);
    return false;
}

// Renders frames [first, last) of the block into out (null: advance only, a virtual voice).
// Answers whether the channel played its sound to the end.
bool RenderSound(SystemImpl& system, ChannelImpl& channel, float* out, unsigned first, unsigned last, const float* gains)
{
    SoundImpl& sound = *channel.sound;
    const int soundChannels = sound.channels;
    const int outChannels = system.outputChannels;
    if (!channel.primed)
    {
        // previous: the first frame; next: the one after it.
        Fetched fetched = FetchFrame(channel);
        if (fetched == Fetched::Starving)
            return false;
        std::copy(channel.next, channel.next + soundChannels, channel.previous);
        channel.previousIsEnd = fetched == Fetched::PastEnd;
        fetched = FetchFrame(channel);
        if (fetched == Fetched::Starving)
        {
            // Try the pair again next block from a clean start.
            channel.reader->Seek(channel.nextFrame = channel.nextFrame - 1);
            channel.decodedCount = channel.decodedUsed = 0;
            return false;
        }
        channel.nextIsPastEnd = fetched == Fetched::PastEnd;
        channel.primed = true;
        channel.fraction = channel.resumeFraction;
        channel.resumeFraction = 0.0;
    }
    float gain;
    float audibility;
    float pitch;
    ChainOf(channel.group, gain, audibility, pitch);
    const double step = double(channel.frequency.load(std::memory_order_relaxed)) * double(pitch) / double(system.sampleRate);
    if (soundChannels == 1)
    {
        const unsigned spanned = RenderMonoSampleSpan(system, channel, out, first, last, gains, step);
        if (spanned == last - first)
            return false;
        return RenderMono(system, channel, out, first + spanned, last, gains, step);
    }
    for (unsigned i = first; i < last; ++i)
    {
        if (channel.previousIsEnd)
            return true;
        if (out)
        {
            float* frame = out + size_t(i) * unsigned(outChannels);
            const float t = float(channel.fraction);
            if (soundChannels == 1)
            {
                const float sample = channel.previous[0] + (channel.next[0] - channel.previous[0]) * t;
                for (int o = 0; o < outChannels; ++o)
                    frame[o] += sample * gains[o];
            }
            else
                for (int c = 0; c < std::min(soundChannels, outChannels); ++c)
                    frame[c] += (channel.previous[c] + (channel.next[c] - channel.previous[c]) * t) * gains[c];
        }
        channel.fraction += step;
        while (channel.fraction >= 1.0 && !channel.previousIsEnd)
        {
            std::copy(channel.next, channel.next + soundChannels, channel.previous);
            channel.previousIsEnd = channel.nextIsPastEnd;
            const Fetched fetched = FetchFrame(channel);
            if (fetched == Fetched::Starving)
            {
                // The rest of the block is silence; next block the frame is asked for again.
                std::copy(channel.previous, channel.previous + soundChannels, channel.next);
                channel.previousIsEnd = false;
                channel.fraction = 0.0;
                return false;
            }
            channel.nextIsPastEnd = fetched == Fetched::PastEnd;
            channel.fraction -= 1.0;
        }
    }
    channel.position.store(channel.nextFrame >= 2 ? channel.nextFrame - 2 : 0, std::memory_order_relaxed);
    return channel.previousIsEnd && last > first;
}

void RenderDSP(SystemImpl& system, ChannelImpl& channel, float* out, unsigned first, unsigned last, const float* gains)
{
    const float* source = PullUnit(system, channel.dsp);
    if (!source || !out)
        return;
    const int outChannels = system.outputChannels;
    for (unsigned i = first; i < last; ++i)
        for (int o = 0; o < outChannels; ++o)
            out[size_t(i) * unsigned(outChannels) + unsigned(o)] += source[size_t(i) * unsigned(outChannels) + unsigned(o)] * gains[o];
}

void ChannelGains(const SystemImpl& system, const ChannelImpl& channel, float* gains)
{
    const float volume = channel.mute.load(std::memory_order_relaxed) ? 0.0f : channel.volume.load(std::memory_order_relaxed);
    const float pan = std::clamp(channel.pan.load(std::memory_order_relaxed), -1.0f, 1.0f);
    for (int o = 0; o < system.outputChannels; ++o)
        gains[o] = 1.0f;
    if (system.outputChannels >= 2)
    {
        // A balance: the far side falls linearly, the near side stays whole.
        gains[0] *= std::min(1.0f, 1.0f - pan);
        gains[1] *= std::min(1.0f, 1.0f + pan);
    }
    const float weight2D = channel.weight2D.load(std::memory_order_relaxed);
    for (int o = 0; o < system.outputChannels; ++o)
        gains[o] = volume * (weight2D * gains[o] + channel.spatial[o].load(std::memory_order_relaxed));
}

// Mixes one channel into a block of the system's (under the graph lock, the mixer thread).
void MixChannel(SystemImpl& system, ChannelImpl& channel, float* block)
{
    if (channel.ended.load(std::memory_order_relaxed) || channel.paused.load(std::memory_order_relaxed))
        return;
    if (channel.sound && channel.sound->openState.load() != FMOD_OPENSTATE_READY)
        return;
    const unsigned long long clock = system.mixStamp;
    const unsigned length = system.bufferLength;
    unsigned first = 0;
    unsigned last = length;
    const unsigned long long start = channel.startClock.load(std::memory_order_relaxed);
    if (start > clock)
    {
        if (start >= clock + length)
            return;
        first = unsigned(start - clock);
    }
    bool endsHere = false;
    const unsigned long long end = channel.endClock.load(std::memory_order_relaxed);
    if (end && end < clock + length)
    {
        endsHere = true;
        last = end > clock + first ? unsigned(end - clock) : first;
    }
    bool pausesHere = false;
    const unsigned long long pauseAt = channel.pauseClock.load(std::memory_order_relaxed);
    if (pauseAt && pauseAt < clock + length && !endsHere)
    {
        pausesHere = true;
        last = std::max(first, pauseAt > clock ? unsigned(pauseAt - clock) : 0u);
    }
    float gains[8];
    ChannelGains(system, channel, gains);
    float* out = channel.isVirtual.load(std::memory_order_relaxed) ? nullptr : block;
    // A channel that sends to the reverb is rendered on its own first, then summed twice.
    const float send = channel.reverbSend.load(std::memory_order_relaxed);
    const bool sends = out && system.sfxReverb && send > 0.0f && system.sendsOn.load(std::memory_order_relaxed);
    if (sends)
    {
        out = system.sendScratch;
        std::memset(out, 0, system.BlockSamples() * sizeof(float));
    }
    bool finished = false;
    if (channel.sound && !out && channel.sound->source == SoundSource::Sample)
        finished = SkipVirtualSample(system, channel, last - first);
    else if (channel.sound)
        finished = RenderSound(system, channel, out, first, last, gains);
    else if (channel.dsp)
        RenderDSP(system, channel, out, first, last, gains);
    if (sends)
    {
        AccumulateBlock(block, out, 1.0f, system.BlockSamples());
        AccumulateBlock(system.reverbSends[system.sendWrite], out, send, system.BlockSamples());
    }
    if (pausesHere)
    {
        channel.paused.store(true, std::memory_order_relaxed);
        channel.pauseClock.store(0, std::memory_order_relaxed);
    }
    if (finished || endsHere)
        EndChannelLocked(channel);
}

float VoiceScore(const ChannelImpl& channel)
{
    float gain;
    float audibility;
    float pitch;
    ChainOf(channel.group, gain, audibility, pitch);
    const float volume = channel.mute.load(std::memory_order_relaxed) ? 0.0f : channel.volume.load(std::memory_order_relaxed);
    const int priority = std::clamp(channel.priority.load(std::memory_order_relaxed), 0, 256);
    return volume * gain * audibility * float(257 - priority) / 257.0f;
}
} // namespace

namespace
{

constexpr float kSpatialPi = 3.14159265358979f;

float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The layouts' speakers by azimuth in degrees (0 ahead, 90 right); -1 is the LFE, which takes
// no positional sound.
const float* SpeakerAzimuths(int outputChannels)
{
    static const float stereo[] = {-90, 90};
    static const float quad[] = {-45, 45, -135, 135};
    static const float surround[] = {-30, 30, 0, -110, 110};
    static const float fivePointOne[] = {-30, 30, 0, -1, -110, 110};
    static const float sevenPointOne[] = {-30, 30, 0, -1, -150, 150, -90, 90};
    switch (outputChannels)
    {
    case 2: return stereo;
    case 4: return quad;
    case 5: return surround;
    case 6: return fivePointOne;
    case 8: return sevenPointOne;
    default: return nullptr;
    }
}

bool IsLfe(int outputChannels, int index)
{
    return (outputChannels == 6 || outputChannels == 8) && index == 3;
}

// Pairwise constant-power panning between the two speakers around the azimuth, then the spread
// mixed in as an even share of the power over every speaker.
void PanOverLayout(int outputChannels, float azimuth, float spread, float* gains)
{
    const float* angles = SpeakerAzimuths(outputChannels);
    for (int o = 0; o < outputChannels; ++o)
        gains[o] = 0.0f;
    if (!angles)
    {
        gains[0] = 1.0f;
        return;
    }
    // The neighbours: the nearest speaker at or left of the azimuth and the nearest right of it,
    // going round the circle.
    int left = -1, right = -1;
    float leftGap = 1e9f, rightGap = 1e9f;
    for (int o = 0; o < outputChannels; ++o)
    {
        if (IsLfe(outputChannels, o))
            continue;
        const float toLeft = std::fmod(azimuth - angles[o] + 720.0f, 360.0f);
        const float toRight = 360.0f - toLeft;
        if (toLeft < leftGap)
        {
            leftGap = toLeft;
            left = o;
        }
        if (toRight < rightGap && toLeft > 0.0f)
        {
            rightGap = toRight;
            right = o;
        }
    }
    if (left < 0)
        return;
    if (leftGap == 0.0f || right < 0)
        gains[left] = 1.0f;
    else
    {
        const float fraction = leftGap / (leftGap + rightGap);
        gains[left] = std::cos(fraction * kSpatialPi * 0.5f);
        gains[right] = std::sin(fraction * kSpatialPi * 0.5f);
    }
    const float share = std::clamp(spread, 0.0f, 360.0f) / 360.0f;
    if (share > 0.0f)
    {
        const int speakers = outputChannels - (IsLfe(outputChannels, 3) ? 1 : 0);
        for (int o = 0; o < outputChannels; ++o)
            if (!IsLfe(outputChannels, o))
                gains[o] = std::sqrt((1.0f - share) * gains[o] * gains[o] + share / float(speakers));
    }
}

float ConeGain(const ChannelImpl& channel, const FMOD_VECTOR& towardsListener, float distance)
{
    const float inside = std::clamp(channel.coneInside, 0.0f, 360.0f);
    const float outside = std::clamp(channel.coneOutside, inside, 360.0f);
    if (inside >= 360.0f || distance <= 0.0f)
        return 1.0f;
    const float length = std::sqrt(Dot(channel.coneOrientation, channel.coneOrientation));
    if (!(length > 0.0f))
        return 1.0f;
    const float cosine = std::clamp(Dot(channel.coneOrientation, towardsListener) / (length * distance), -1.0f, 1.0f);
    const float angle = 2.0f * std::acos(cosine) * 180.0f / kSpatialPi; // the full cone angle the listener sits on
    const float outsideVolume = std::clamp(channel.coneOutsideVolume, 0.0f, 1.0f);
    if (angle <= inside)
        return 1.0f;
    if (angle >= outside)
        return outsideVolume;
    return 1.0f + (outsideVolume - 1.0f) * (angle - inside) / (outside - inside);
}

float InverseRolloff(const SystemImpl& system, const ChannelImpl& channel, float distance)
{
    const float minimum = channel.minDistance;
    const float d = std::min(distance, channel.maxDistance);
    if (d <= minimum)
        return 1.0f;
    const float denominator = minimum + system.rolloffScale * (d - minimum);
    return denominator > 0.0f ? std::clamp(minimum / denominator, 0.0f, 1.0f) : 1.0f;
}
} // namespace

void SpeakerGains(FMOD_SPEAKERMODE mode, int outputChannels, float x, float z, float spread, float* gains)
{
    const float azimuth = (x == 0.0f && z == 0.0f) ? 0.0f : std::atan2(x, z) * 180.0f / kSpatialPi;
    if (mode == FMOD_SPEAKERMODE_MATRIX && outputChannels == 2)
    {
        // Panned over 5.1, then matrix-encoded into two channels: the centre at -3 dB into both,
        // each surround mostly into its own side and out of phase into the other.
        float surround[6];
        PanOverLayout(6, azimuth, spread, surround);
        gains[0] = surround[0] + 0.7071f * surround[2] - 0.8718f * surround[4] - 0.4899f * surround[5];
        gains[1] = surround[1] + 0.7071f * surround[2] + 0.4899f * surround[4] + 0.8718f * surround[5];
        return;
    }
    PanOverLayout(outputChannels, azimuth, spread, gains);
}

void Publish3D(const SystemImpl& system, ChannelImpl& channel)
{
    const int outputs = std::min(system.outputChannels, 8);
    if (!channel.sound || !(channel.sound->mode & FMOD_3D))
    {
        for (int o = 0; o < outputs; ++o)
            channel.spatial[o].store(0.0f, std::memory_order_relaxed);
        channel.weight2D.store(1.0f, std::memory_order_relaxed);
        return;
    }
    const FMOD_VECTOR offset = {channel.position3D.x - system.listenerPosition.x,
                                channel.position3D.y - system.listenerPosition.y,
                                channel.position3D.z - system.listenerPosition.z};
    const float distance = std::sqrt(Dot(offset, offset));
    const FMOD_VECTOR towardsListener = {-offset.x, -offset.y, -offset.z};
    float gain = channel.hasDistanceGain ? channel.distanceGain : InverseRolloff(system, channel, distance);
    gain *= ConeGain(channel, towardsListener, distance);
    if (!std::isfinite(gain))
        gain = 0.0f;
    float speakers[8] = {};
    SpeakerGains(system.speakerMode, outputs, Dot(offset, system.listenerRight), Dot(offset, system.listenerForward),
                 channel.spread, speakers);
    const float level = std::clamp(channel.panLevel, 0.0f, 1.0f);
    for (int o = 0; o < outputs; ++o)
        channel.spatial[o].store(level * gain * speakers[o], std::memory_order_relaxed);
    channel.weight2D.store(1.0f - level, std::memory_order_relaxed);
}

void MixGroupChannels(SystemImpl& system, ChannelGroupImpl& group, float* block, bool& any)
{
    if (group.channels.empty())
        return;
    if (!any)
    {
        std::memset(block, 0, system.BlockSamples() * sizeof(float));
        any = true;
    }
    for (ChannelImpl* channel : group.channels)
        MixChannel(system, *channel, block);
}

void SelectVoices(SystemImpl& system)
{
    KitVector<ChannelImpl*>& order = system.voiceOrder;
    order.clear();
    const unsigned long long blockEnd = system.mixStamp + system.bufferLength;
    for (ChannelImpl* channel : system.channels)
    {
        if (channel->ended.load(std::memory_order_relaxed) || channel->paused.load(std::memory_order_relaxed))
            continue;
        if (channel->startClock.load(std::memory_order_relaxed) >= blockEnd)
            continue;
        channel->score = VoiceScore(*channel);
        order.push_back(channel);
    }
    // The most audible are mixed, weighed by priority; the rest run on silently (virtual).
    // Ties go to the older channel, so equal voices never trade places from block to block; the
    // partition allocates nothing on the mixer thread.
    if (order.size() > size_t(system.softwareChannels))
        std::nth_element(order.begin(), order.begin() + system.softwareChannels, order.end(),
                         [](const ChannelImpl* a, const ChannelImpl* b) {
                             return a->score != b->score ? a->score > b->score : a->serial < b->serial;
                         });
    for (size_t i = 0; i < order.size(); ++i)
    {
        const bool becomesVirtual = i >= size_t(system.softwareChannels);
        if (order[i]->isVirtual.exchange(becomesVirtual) != becomesVirtual)
            QueueChannelEvent(system, *order[i], FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, becomesVirtual ? 1 : 0);
    }
}

void FreeChannelsAndSoundsLocked(SystemImpl& system)
{
    for (ChannelGroupImpl* group : system.groups)
        group->channels.clear();
    for (ChannelImpl* channel : system.channels)
        FreeChannel(channel);
    system.channels.clear();
    system.channelEvents.clear();
    system.pendingSounds.clear();
    for (SoundImpl* sound : system.sounds)
    {
        for (SoundImpl* subsound : sound->subsounds)
        {
            FreeSoundData(*subsound);
            UnregisterObject(static_cast<FMOD::Sound*>(subsound));
            KitDelete(subsound, FMOD_MEMORY_NORMAL);
        }
        FreeSoundData(*sound);
        UnregisterObject(static_cast<FMOD::Sound*>(sound));
        KitDelete(sound, FMOD_MEMORY_NORMAL);
    }
    system.sounds.clear();
}

void EndChannelOfUnitLocked(DSPImpl* unit)
{
    ChannelImpl* channel = unit->playedBy;
    unit->playedBy = nullptr;
    channel->dsp = nullptr;
    EndChannelLocked(*channel);
}

void MoveChannelsLocked(ChannelGroupImpl& from, ChannelGroupImpl* to)
{
    for (ChannelImpl* channel : from.channels)
    {
        channel->group = to;
        if (to)
            to->channels.push_back(channel);
        else
            EndChannelLocked(*channel);
    }
    from.channels.clear();
}

void DeliverChannelCallbacks(SystemImpl& system)
{
    KitVector<SystemImpl::ChannelEvent> events;
    {
        std::lock_guard<std::mutex> lock(system.eventMutex);
        events.swap(system.channelEvents);
    }
    for (const SystemImpl::ChannelEvent& event : events)
    {
        ChannelImpl* channel = event.channel;
        if (!IsLiveObject(static_cast<FMOD::Channel*>(channel), ObjectKind::Channel))
            continue;
        if (channel->callback)
            channel->callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(channel)),
                              static_cast<FMOD_CHANNEL_CALLBACKTYPE>(event.type), reinterpret_cast<void*>(intptr_t(event.data)), nullptr);
        if (event.type == FMOD_CHANNEL_CALLBACKTYPE_END)
        {
            std::lock_guard<std::mutex> lock(system.graphMutex);
            if (channel->group)
                EraseValue(channel->group->channels, channel);
            EraseValue(system.channels, channel);
            FreeChannel(channel);
        }
    }
}

void OpenPendingSounds(SystemImpl& system)
{
    KitVector<SoundImpl*> pending;
    pending.swap(system.pendingSounds);
    for (SoundImpl* sound : pending)
    {
        FMOD_RESULT result = OpenSound(*sound, sound->pendingHandle ? sound->pendingHandle : sound->pendingName, sound->mode, sound->pendingHasInfo ? &sound->pendingInfo : nullptr);
        KitFree(sound->pendingName, FMOD_MEMORY_NORMAL);
        sound->pendingName = nullptr;
        sound->pendingHandle = nullptr;
        sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR);
        if (sound->pendingHasInfo && sound->pendingInfo.nonblockcallback)
            sound->pendingInfo.nonblockcallback(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(sound)), result);
    }
}

FMOD_RESULT SeekChannelLocked(ChannelImpl& channel, unsigned frame)
{
    FMOD_RESULT sought = channel.reader->Seek(frame);
    if (sought != FMOD_OK)
        return sought;
    channel.nextFrame = frame;
    channel.decodedCount = channel.decodedUsed = 0;
    channel.sourceEnded = channel.nextIsPastEnd = channel.previousIsEnd = false;
    channel.primed = false;
    channel.position.store(frame);
    return FMOD_OK;
}

void FinishPendingSeeks(SystemImpl& system)
{
    std::lock_guard<std::mutex> lock(system.graphMutex);
    for (ChannelImpl* channel : system.channels)
    {
        SoundImpl* sound = channel->sound;
        if (!sound || sound->streamChannel != channel ||
            sound->openState.load() != FMOD_OPENSTATE_SETPOSITION)
            continue;
        if (channel->reader)
            SeekChannelLocked(*channel, channel->seekFrame);
        sound->openState.store(FMOD_OPENSTATE_READY);
    }
}
} // namespace audiokit
