// The outputs that need no device: the null output's timer thread, the driver-source output
// that tests stand in for the devices, and the capture tap that every output writes through.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <chrono>
#include <pthread.h>
#include <thread>

namespace audiokit
{
namespace
{
// Mixes the system's blocks in real time on a thread of its own; in the non-realtime mode it
// starts nothing and the caller mixes.
class TimerMixer
{
public:
    // Only a reference is kept, so the system must outlive the mixer.
    explicit TimerMixer(SystemImpl& system) : m_System(system) {}
    ~TimerMixer() { Stop(); }

    FMOD_RESULT Start()
    {
        // A second call while the thread runs changes nothing. In non-realtime mode success is
        // reported with no thread and no buffer, and Stop then has nothing to do.
        if (m_Started || IsNonRealtimeMixing())
            return FMOD_OK;
        m_Block = static_cast<float*>(KitAllocate(m_System.BlockSamples() * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
        if (!m_Block)
            return FMOD_ERR_MEMORY;
        // Set before the thread exists; otherwise Loop could read false on its first test and end
        // at once.
        m_Running.store(true);
        if (pthread_create(&m_Thread, nullptr, &TimerMixer::Run, this) != 0)
        {
            // No thread was made, so the buffer goes back here. m_Started is still false, which
            // lets a later Start try again.
            KitFree(m_Block, FMOD_MEMORY_DSP_BUFFER);
            m_Block = nullptr;
            return FMOD_ERR_OUTPUT_INIT;
        }
        m_Started = true;
        return FMOD_OK;
    }

    void Stop()
    {
        if (!m_Started)
            return;
        // The order matters: the thread may be inside MixBlock writing to m_Block until the join
        // returns, so the buffer is freed only after it. The sleep is not interrupted, so Stop can
        // wait about one period, some 21 ms for 1024 frames at 48000 Hz. It must be called from
        // another thread, as a thread cannot join itself.
        m_Running.store(false);
        pthread_join(m_Thread, nullptr);
        m_Started = false;
        KitFree(m_Block, FMOD_MEMORY_DSP_BUFFER);
        m_Block = nullptr;
    }

private:
    static void* Run(void* self)
    {
        static_cast<TimerMixer*>(self)->Loop();
        return nullptr;
    }

    void Loop()
    {
        // Linux allows 15 characters here and refuses a longer name; this one has 14.
        pthread_setname_np(pthread_self(), "AudioKit mixer");
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(m_System.bufferLength) / double(m_System.sampleRate)));
        // Each deadline is counted from the one before, not from the end of the mix, so the time
        // spent in MixBlock does not add up to drift.
        auto next = Clock::now();
        while (m_Running.load())
        {
            m_System.MixBlock(m_Block);
            next += period;
            // Up to eight periods late, the deadlines already past make sleep_until return at once
            // and the blocks are caught up. With periods of 21.3 ms, a lag over about 171 ms is
            // dropped instead.
            const auto now = Clock::now();
            // After a stall (a debugger, a loaded machine) the clock goes on from now instead of
            // mixing the missed blocks at once.
            if (now - next > period * 8)
                next = now;
            std::this_thread::sleep_until(next);
        }
    }

    SystemImpl& m_System;
    pthread_t m_Thread{};
    // Atomic because the thread that calls Stop clears it while the mixer thread reads it.
    std::atomic<bool> m_Running{false};
    // Touched by Start and Stop alone and without a lock, so those two must not run at the same
    // time.
    bool m_Started = false;
    float* m_Block = nullptr;
};

// The null output has one driver and is paced by the timer alone. An installed driver source is
// asked first and can refuse it, in which case the timer never starts.
class NoSoundOutput : public Output
{
public:
    explicit NoSoundOutput(SystemImpl& system) : m_Timer(system) {}
    int DriverCount() override { return 1; }
    bool Describe(int index, AudioDriverDescription& out) override
    {
        if (index != 0)
            return false;
        out = AudioDriverDescription();
        std::strcpy(out.name, "No sound");
        // Derived from the name, so the GUID is the same in every run.
        out.guid = GuidFromName(out.name);
        return true;
    }
    FMOD_RESULT Start(int) override
    {
        if (AudioDriverSource* source = GetAudioDriverSource())
            if (const FMOD_RESULT refused = source->OpenNullOutput(); refused != FMOD_OK)
                return refused;
        return m_Timer.Start();
    }
    void Stop() override { m_Timer.Stop(); }

private:
    TimerMixer m_Timer;
};

// The source lists and opens the drivers, while the blocks are still paced by the timer. The
// source is held by reference and must outlive this output.
class DriverSourceOutput : public Output
{
public:
    DriverSourceOutput(SystemImpl& system, AudioDriverSource& source) : m_Timer(system), m_Source(source) {}
    int DriverCount() override { return m_Source.Count(); }
    bool Describe(int index, AudioDriverDescription& out) override
    {
        // Cleared before the range check, so a bad index leaves a default description and not the
        // caller's old data.
        out = AudioDriverDescription();
        return index >= 0 && index < m_Source.Count() && m_Source.Describe(index, out);
    }
    FMOD_RESULT Start(int driver) override
    {
        if (driver < 0 || driver >= m_Source.Count())
            return FMOD_ERR_OUTPUT_INIT;
        FMOD_RESULT opened = m_Source.Open(driver);
        return opened != FMOD_OK ? opened : m_Timer.Start();
    }
    void Stop() override { m_Timer.Stop(); }

private:
    TimerMixer m_Timer;
    AudioDriverSource& m_Source;
};

// Shifts make the result independent of the host's byte order: 48000 (0xBB80) in four bytes
// becomes 80 BB 00 00. At most four bytes may be asked for, the width of value.
void PutLittleEndian(unsigned char* at, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// RIFF header of a 32-bit float PCM file (format tag 3) holding frames frames.
void WriteWaveHeader(std::FILE* file, int rate, int channels, unsigned long long frames)
{
    const unsigned long long bytes = frames * unsigned(channels) * 4ull;
    // The RIFF size is 36 more than the data size, so the data size is capped to keep the sum
    // within 32 bits. For 1500 frames of four channels the data is 24000 bytes and the RIFF size
    // 24036.
    const unsigned dataBytes = bytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : unsigned(bytes);
    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    PutLittleEndian(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLittleEndian(header + 16, 16, 4);
    PutLittleEndian(header + 20, 3, 2);
    PutLittleEndian(header + 22, unsigned(channels), 2);
    PutLittleEndian(header + 24, unsigned(rate), 4);
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 384000 and 8.
    PutLittleEndian(header + 28, unsigned(rate) * unsigned(channels) * 4, 4);
    PutLittleEndian(header + 32, unsigned(channels) * 4, 2);
    PutLittleEndian(header + 34, 32, 2);
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian(header + 40, dataBytes, 4);
    std::fwrite(header, 1, sizeof(header), file);
}
} // namespace

// The null output is chosen first, even when a driver source is installed. For any other type the
// source stands in for the devices, and SDL is used only without one.
Output* CreateOutput(SystemImpl& system, FMOD_OUTPUTTYPE type)
{
    if (type == FMOD_OUTPUTTYPE_NOSOUND)
        return KitNew<NoSoundOutput>(FMOD_MEMORY_NORMAL, system);
    if (AudioDriverSource* source = GetAudioDriverSource())
        return KitNew<DriverSourceOutput>(FMOD_MEMORY_NORMAL, system, *source);
    return CreateSdlOutput(system);
}

void DestroyOutput(Output* output)
{
    if (output)
    {
        // Stopped while the object is still whole, so that a mixer thread has ended before its
        // output is destroyed.
        output->Stop();
        KitDelete(output, FMOD_MEMORY_NORMAL);
    }
}

// Equal names give equal GUIDs, so two drivers of the same name cannot be told apart by them. The
// name must not be null.
FMOD_GUID GuidFromName(const char* name)
{
    // Two FNV-1a hashes of the name with different offsets fill the 16 bytes.
    unsigned long long a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
    {
        a = (a ^ *c) * 0x100000001b3ull;
        b = (b ^ *c) * 0x100000001b3ull;
    }
    FMOD_GUID guid;
    // The first hash fills Data1 to Data3 (32, 16 and 16 bits) and the second the eight bytes of
    // Data4.
    guid.Data1 = static_cast<unsigned>(a);
    guid.Data2 = static_cast<unsigned short>(a >> 32);
    guid.Data3 = static_cast<unsigned short>(a >> 48);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<unsigned char>(b >> (8 * i));
    return guid;
}

// Ends any capture still open, then empties the file. If it cannot be opened, file stays null and
// Append and Close do nothing, so the mix goes on without a capture.
void CaptureFile::Open(const char* path, int sampleRate, int channelCount)
{
    Close();
    file = std::fopen(path, "wb");
    if (!file)
        return;
    rate = sampleRate;
    channels = channelCount;
    frames = 0;
    // Holds the header's 44 bytes with a count of zero until Close knows the real one.
    WriteWaveHeader(file, rate, channels, 0);
}

// Takes interleaved samples, frameCount times channels floats, with the channel count given to
// Open.
void CaptureFile::Append(const float* samples, unsigned frameCount)
{
    if (!file)
        return;
    std::fwrite(samples, sizeof(float) * unsigned(channels), frameCount, file);
    frames += frameCount;
}

void CaptureFile::Close()
{
    if (!file)
        return;
    // The header has a fixed size, so writing it again at the start replaces the first one and
    // leaves the samples alone.
    std::fseek(file, 0, SEEK_SET);
    WriteWaveHeader(file, rate, channels, frames);
    std::fclose(file);
    file = nullptr;
}
} // namespace audiokit
