// The file callbacks over a download still arriving: the answers for nothing received, a short
// read, a seek past the received bytes and null arguments, each access under the download's
// lock; and a WAV stream over a download that arrives in four steps, mixed without a gap.
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Runtime/Audio/DownloadSound.h"
#include "Runtime/Objects/AudioModuleInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
// A download whose bytes arrive when the test says; records every access and whether the lock
// was held for it.
class ArrivingDownload : public AudioStreamSource
{
public:
    explicit ArrivingDownload(std::vector<unsigned char> bytes) : m_Bytes(std::move(bytes)) {}
    bool IsDone() const override { return m_Received == m_Bytes.size(); }
    void LockPartialData() override
    {
        m_Mutex.lock();
        // The flag changes only while the mutex is held: set after locking here, cleared before
        // unlocking below.
        m_Locked = true;
    }
    void UnlockPartialData() override
    {
        m_Locked = false;
        m_Mutex.unlock();
    }
    // The comma operator records the access first and then yields the value.
    size_t GetExpectedLength() const override { return Access(), m_Bytes.size(); }
    // The pointer covers the whole content, including bytes that have not arrived, so keeping to
    // the received part is up to the caller.
    const uint8_t* GetPartialData() const override { return Access(), m_Bytes.data(); }
    size_t GetPartialSize() const override { return Access(), m_Received; }
    // Takes the mutex directly and touches the members, not the getters, so an arrival is never
    // counted as an access. The sum is clamped: 60 received plus 100 more of a 100-byte download
    // gives 100.
    void Arrive(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Received = std::min(m_Bytes.size(), m_Received + bytes);
    }
    // Mutable because the const getters do the counting.
    mutable int unlockedAccesses = 0;
    mutable int accesses = 0;

private:
    void Access() const
    {
        ++accesses;
        unlockedAccesses += m_Locked ? 0 : 1;
    }
    std::vector<unsigned char> m_Bytes;
    size_t m_Received = 0;
    std::mutex m_Mutex;
    bool m_Locked = false;
};

// Receives what Open hands out, for passing on to the later calls.
struct Opened
{
    unsigned size = 0;
    void* handle = nullptr;
    void* state = nullptr;
};
} // namespace

TEST(DownloadSound, ReadsAndSeeksStayWithinTheReceivedBytesUnderTheLock)
{
    // Each byte holds its own index, so the value read tells the offset it came from.
    std::vector<unsigned char> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    ArrivingDownload download(bytes);
    Opened file;
    EXPECT_EQ(DownloadSound::Open(DownloadSound::NameOf(&download), 0, &file.size, &file.handle, &file.state),
              FMOD_ERR_NOTREADY);
    download.Arrive(40);
    ASSERT_EQ(DownloadSound::Open(DownloadSound::NameOf(&download), 0, &file.size, &file.handle, &file.state), FMOD_OK);
    EXPECT_EQ(file.size, 100u); // the expected total, not what arrived
    EXPECT_EQ(file.handle, &download);

    unsigned char buffer[64] = {};
    unsigned got = 0;
    EXPECT_EQ(DownloadSound::Read(file.handle, buffer, 30, &got, file.state), FMOD_OK);
    EXPECT_EQ(got, 30u);
    // Only bytes 30 to 39 are left of the 40 received, so this read is short yet still moves the
    // position to 40.
    EXPECT_EQ(DownloadSound::Read(file.handle, buffer, 30, &got, file.state), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(buffer[0], 30);
    EXPECT_EQ(buffer[9], 39);

    // Past the received bytes the position stays: the next read goes on from 40.
    EXPECT_EQ(DownloadSound::Seek(file.handle, 41, file.state), FMOD_ERR_FILE_COULDNOTSEEK);
    download.Arrive(20);
    EXPECT_EQ(DownloadSound::Read(file.handle, buffer, 5, &got, file.state), FMOD_OK);
    EXPECT_EQ(buffer[0], 40);
    // Seeking exactly to the 60 received bytes is allowed; the read after it finds nothing and
    // reports the end with a count of 0.
    EXPECT_EQ(DownloadSound::Seek(file.handle, 60, file.state), FMOD_OK);
    EXPECT_EQ(DownloadSound::Read(file.handle, buffer, 1, &got, file.state), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(got, 0u);
    // Everything is now received, so 101 lies past the full size of 100 too.
    download.Arrive(100);
    EXPECT_EQ(DownloadSound::Seek(file.handle, 101, file.state), FMOD_ERR_FILE_COULDNOTSEEK);

    // Shows that accesses were recorded at all; without it the zero below could pass for want of
    // any.
    EXPECT_GT(download.accesses, 0);
    EXPECT_EQ(download.unlockedAccesses, 0);
    EXPECT_EQ(DownloadSound::Close(file.handle, file.state), FMOD_OK);
}

TEST(DownloadSound, NullArgumentsAreRefused)
{
    ArrivingDownload download(std::vector<unsigned char>(8, 1));
    download.Arrive(8);
    Opened file;
    unsigned got = 0;
    unsigned char buffer[4];
    EXPECT_EQ(DownloadSound::Open(nullptr, 0, &file.size, &file.handle, &file.state), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadSound::Close(nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadSound::Read(nullptr, buffer, 4, &got, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadSound::Seek(nullptr, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    // A real handle and state are needed here, so that the null byte count is the only bad
    // argument in the read that follows.
    ASSERT_EQ(DownloadSound::Open(DownloadSound::NameOf(&download), 0, &file.size, &file.handle, &file.state), FMOD_OK);
    EXPECT_EQ(DownloadSound::Read(file.handle, buffer, 4, nullptr, file.state), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadSound::Close(file.handle, file.state), FMOD_OK);
}

TEST(DownloadSound, AWaveStreamOverADownloadArrivingInFourStepsPlaysWithoutAGap)
{
    audiokit::NonRealtimeScope nonRealtime;
    // Four arrivals of 4096 frames each.
    constexpr int kFrames = 4 * 4096;
    std::vector<float> samples(kFrames);
    for (int i = 0; i < kFrames; ++i)
        samples[size_t(i)] = float(0.5 * std::sin(6.283185307179586 * 440.0 * i / 48000.0));
    const std::vector<unsigned char> wave = audiokit::WaveBytes(samples, 1, 48000, 32, true);
    // The samples are mono 32-bit floats, 4 bytes a frame; whatever the file holds beyond them
    // counts as header.
    const size_t header = wave.size() - samples.size() * 4;
    ArrivingDownload download(wave);

    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    // Blocks of 512 frames set the pace: the loop below mixes 4 of them, 2048 frames, for each
    // 4096 that arrive.
    ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.useropen = &DownloadSound::Open;
    info.userclose = &DownloadSound::Close;
    info.userread = &DownloadSound::Read;
    info.userseek = &DownloadSound::Seek;
    FMOD::Sound* sound = nullptr;
    // Nothing has arrived, so the refusal from Open has to come through createSound unchanged.
    EXPECT_EQ(system->createSound(DownloadSound::NameOf(&download), FMOD_CREATESTREAM | FMOD_2D, &info, &sound),
              FMOD_ERR_NOTREADY);

    // The header and the first quarter of the samples are enough to create the stream.
    download.Arrive(header + 4096 * 4);
    ASSERT_EQ(system->createSound(DownloadSound::NameOf(&download), FMOD_CREATESTREAM | FMOD_2D, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    std::vector<float> left;
    auto mix = [&](unsigned blocks) {
        const std::vector<float> mixed = audiokit::MixBlocksToMemory(system, blocks);
        // The mix is interleaved stereo, so every second value is the left channel.
        for (size_t i = 0; i < mixed.size(); i += 2)
            left.push_back(mixed[i]);
    };
    // Data stays ahead of playback: 2048 frames are mixed with 4096 received, 4096 with 8192, and
    // 6144 with 12288. The third arrival completes the file.
    for (int step = 1; step < 4; ++step)
    {
        mix(4);
        download.Arrive(4096 * 4);
    }
    // Another 20 blocks add 10240 frames to the 6144 already mixed, which makes exactly the 16384
    // of the source.
    mix(20);
    ASSERT_GE(left.size(), samples.size());
    double worst = 0.0;
    // Comparing at equal indices catches a gap as well as a wrong value, since any inserted
    // silence would shift all later samples against the source.
    for (size_t i = 0; i < samples.size(); ++i)
        worst = std::max(worst, std::fabs(double(left[i]) - samples[i]));
    EXPECT_LT(worst, 1e-4);
    EXPECT_EQ(download.unlockedAccesses, 0);
    // The sound goes before its system, and both while the download still exists, because closing
    // the stream calls back with it as the handle.
    sound->release();
    system->release();
}
