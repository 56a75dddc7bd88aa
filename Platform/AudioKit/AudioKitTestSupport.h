#pragma once
// What tests of the kit and of the audio code above it use: the non-realtime mode (mix exactly N
// blocks on the test's thread into memory), a recorder of the kit's call trace, counting memory
// callbacks, a test DSP that writes a constant or a tone, and a reader of 32-bit float WAV files
// (the capture tap's) that checks every size it reads.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <time.h>
#include <string>
#include <vector>

namespace audiokit
{
// Non-realtime mixing for the scope's lifetime (set before the systems it covers are initialized).
class NonRealtimeScope
{
public:
    NonRealtimeScope() { SetNonRealtimeMixing(true); }
    ~NonRealtimeScope() { SetNonRealtimeMixing(false); }
    NonRealtimeScope(const NonRealtimeScope&) = delete;
    NonRealtimeScope& operator=(const NonRealtimeScope&) = delete;
};

// Mixes blocks and answers their samples (blocks x buffer length x output channels).
inline std::vector<float> MixBlocksToMemory(FMOD::System* system, unsigned blocks)
{
    unsigned length = 0;
    int channels = 0;
    system->getDSPBufferSize(&length, nullptr);
    system->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
    std::vector<float> samples(size_t(blocks) * length * unsigned(channels));
    MixBlocks(system, blocks, samples.data());
    return samples;
}

inline unsigned long long DSPClockOf(FMOD::System* system)
{
    unsigned hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// The name of a driver, and whether its GUID is the one derived from that name.
inline bool DriverGuidFollowsItsName(FMOD::System* system, int driver, std::string* name = nullptr)
{
    char text[256] = {};
    FMOD_GUID guid;
    if (system->getDriverInfo(driver, text, sizeof(text), &guid) != FMOD_OK)
        return false;
    if (name)
        *name = text;
    const FMOD_GUID expected = GuidFromName(text);
    return std::memcmp(&guid, &expected, sizeof(guid)) == 0;
}

// Records the kit's calls while it lives (those made on the mixer thread only when asked).
class CallTraceRecorder : public AudioCallListener
{
public:
    explicit CallTraceRecorder(bool includeMixerThread = false) : m_IncludeMixer(includeMixerThread)
    {
        SetAudioCallListener(this);
    }
    ~CallTraceRecorder() override { SetAudioCallListener(nullptr); }

    void OnCall(const char* text, bool onMixerThread) override
    {
        if (onMixerThread && !m_IncludeMixer)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.emplace_back(text);
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

    // The calls whose text starts with one of the prefixes, in order.
    std::vector<std::string> CallsStartingWith(const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> kept;
        for (const std::string& call : Calls())
            for (const std::string& prefix : prefixes)
                if (call.compare(0, prefix.size(), prefix) == 0)
                {
                    kept.push_back(call);
                    break;
                }
        return kept;
    }

private:
    bool m_IncludeMixer;
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};

// Memory callbacks that count the kit's blocks and bytes by memory type.
struct CountingMemory
{
    static CountingMemory& Get()
    {
        static CountingMemory counts;
        return counts;
    }
    std::atomic<long long> allocations{0};
    std::atomic<long long> frees{0};
    std::atomic<long long> liveBlocks{0};
    std::atomic<long long> dspBufferAllocations{0};
    std::atomic<long long> untypedCalls{0}; // a type outside the kit's list
    std::atomic<bool> refuseNext{false};

    void Reset()
    {
        allocations = 0;
        frees = 0;
        liveBlocks = 0;
        dspBufferAllocations = 0;
        untypedCalls = 0;
        refuseNext = false;
    }

    static void Note(FMOD_MEMORY_TYPE type)
    {
        const FMOD_MEMORY_TYPE known = FMOD_MEMORY_STREAM_FILE | FMOD_MEMORY_STREAM_DECODE | FMOD_MEMORY_SAMPLEDATA | FMOD_MEMORY_DSP_BUFFER;
        if ((type & ~known) != 0)
            ++Get().untypedCalls;
    }
    static void* Alloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
    {
        Note(type);
        if (Get().refuseNext.exchange(false))
            return nullptr;
        ++Get().allocations;
        ++Get().liveBlocks;
        if (type & FMOD_MEMORY_DSP_BUFFER)
            ++Get().dspBufferAllocations;
        return std::malloc(size);
    }
    static void* Realloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
    {
        Note(type);
        if (!block)
        {
            ++Get().allocations;
            ++Get().liveBlocks;
        }
        return std::realloc(block, size);
    }
    static void Free(void* block, FMOD_MEMORY_TYPE type, const char*)
    {
        Note(type);
        if (!block)
            return;
        ++Get().frees;
        --Get().liveBlocks;
        std::free(block);
    }
};

// A test unit: writes a constant on every channel (or on one), or a sine tone, and counts its
// calls; it can sleep in its callback to hold the mixer there.
struct TestGenerator
{
    float value = 1.0f;
    int onlyChannel = -1;    // -1: every channel
    double toneHz = 0.0;     // above 0: a sine of this frequency instead of the constant
    double rate = 48000.0;
    unsigned long long frame = 0;
    std::atomic<int> calls{0};
    std::atomic<unsigned> lastLength{0};
    std::atomic<int> lastInChannels{0};
    std::atomic<int> lastOutChannels{0};
    std::atomic<int> sleepMilliseconds{0};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> released{false};
    std::atomic<unsigned long> callbackThread{0}; // pthread_self of the last call

    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float*, float* out, unsigned length, int inChannels, int outChannels)
    {
        void* data = nullptr;
        reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&data);
        TestGenerator& self = *static_cast<TestGenerator*>(data);
        self.inCallback = true;
        if (int sleepFor = self.sleepMilliseconds.load())
        {
            struct timespec pause = {sleepFor / 1000, (sleepFor % 1000) * 1000000L};
            nanosleep(&pause, nullptr);
        }
        ++self.calls;
        self.callbackThread = static_cast<unsigned long>(pthread_self());
        self.lastLength = length;
        self.lastInChannels = inChannels;
        self.lastOutChannels = outChannels;
        for (unsigned i = 0; i < length; ++i, ++self.frame)
        {
            const float sample = self.toneHz > 0.0
                                     ? float(std::sin(2.0 * 3.14159265358979323846 * self.toneHz * double(self.frame) / self.rate))
                                     : self.value;
            for (int c = 0; c < outChannels; ++c)
                out[i * unsigned(outChannels) + unsigned(c)] = (self.onlyChannel < 0 || self.onlyChannel == c) ? sample : 0.0f;
        }
        self.inCallback = false;
        return FMOD_OK;
    }
    static FMOD_RESULT Release(FMOD_DSP_STATE* state)
    {
        void* data = nullptr;
        reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&data);
        if (data)
            static_cast<TestGenerator*>(data)->released = true;
        return FMOD_OK;
    }

    FMOD_DSP_DESCRIPTION Description(const char* name = "TestGenerator")
    {
        FMOD_DSP_DESCRIPTION description = {};
        std::snprintf(description.name, sizeof(description.name), "%s", name);
        description.read = &TestGenerator::Read;
        description.release = &TestGenerator::Release;
        description.userdata = this;
        return description;
    }
};

// A 32-bit float or integer PCM WAV file as read back by a test: every chunk size is checked
// against the bytes that are there; ok is false for anything else.
struct WaveFile
{
    bool ok = false;
    int format = 0; // 1 integer PCM, 3 float
    int channels = 0;
    int rate = 0;
    int bits = 0;
    unsigned long long frames = 0;
    std::vector<float> samples; // float files only

    static WaveFile Read(const std::string& path)
    {
        WaveFile wave;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return wave;
        std::vector<unsigned char> bytes;
        unsigned char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
        auto u32 = [&](size_t at) { return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8 | unsigned(bytes[at + 2]) << 16 | unsigned(bytes[at + 3]) << 24; };
        auto u16 = [&](size_t at) { return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8; };
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 ||
            u32(4) != bytes.size() - 8)
            return wave;
        size_t at = 12;
        bool haveFormat = false;
        while (at + 8 <= bytes.size())
        {
            const unsigned size = u32(at + 4);
            if (size > bytes.size() - at - 8)
                return wave;
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
            {
                wave.format = int(u16(at + 8));
                wave.channels = int(u16(at + 10));
                wave.rate = int(u32(at + 12));
                wave.bits = int(u16(at + 22));
                haveFormat = wave.channels > 0 && wave.bits > 0 && u16(at + 20) == unsigned(wave.channels * wave.bits / 8) &&
                             u32(at + 16) == unsigned(wave.rate) * u16(at + 20);
            }
            else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && haveFormat)
            {
                const unsigned frameBytes = unsigned(wave.channels * wave.bits / 8);
                if (size % frameBytes != 0)
                    return wave;
                wave.frames = size / frameBytes;
                if (wave.format == 3 && wave.bits == 32)
                {
                    wave.samples.resize(size / 4);
                    std::memcpy(wave.samples.data(), bytes.data() + at + 8, size);
                }
                wave.ok = true;
                return wave;
            }
            at += 8 + size + (size & 1);
        }
        return wave;
    }
};
} // namespace audiokit
