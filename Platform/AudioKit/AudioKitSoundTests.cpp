// Sounds and channels through the non-realtime mixer: the readers (WAV, sample bank, raw, Ogg
// Vorbis, user callbacks), locking, sample-exact delays, the end callback, virtual voices,
// starvation and resampling.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitSound.h"
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Platform/AudioKit/SampleBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>
#include <unistd.h>

namespace
{
using audiokit::DSPClockOf;
using audiokit::MixBlocksToMemory;
using audiokit::NonRealtimeScope;
using audiokit::EncodePcm;
using audiokit::VorbisBytes;
using audiokit::WaveBytes;

constexpr double kTau = 6.283185307179586;

// A non-realtime system at 48000 Hz stereo, blocks of 512, and a scratch folder.
struct AudioKitSound : ::testing::Test
{
    // Declared ahead of the system pointer and destroyed only after TearDown, so it covers the
    // system's whole life, from creation to release.
    NonRealtimeScope nonRealtime;
    FMOD::System* system = nullptr;
    std::filesystem::path folder;

    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's files,
        // which matters because the tests reuse fixed file names.
        folder =
            std::filesystem::temp_directory_path() / ("nimbo-audiokit-sounds-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        Open(64, 64);
    }
    // Tests that need other limits call this again, but must release the current system first,
    // because the pointer is simply overwritten. The first argument is the number of channels that
    // can be played, the second how many of them are really mixed.
    void Open(int channels, int real)
    {
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
        ASSERT_EQ(system->setSoftwareChannels(real), FMOD_OK);
        ASSERT_EQ(system->init(channels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    void TearDown() override
    {
        // A test that has released the system itself sets the pointer to null, and then only the
        // folder is left to remove.
        if (system)
            system->release();
        std::filesystem::remove_all(folder);
    }
    std::string Write(const char* name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is whole when its path is returned. Writing to the same name again replaces the
        // contents.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    static FMOD_CREATESOUNDEXINFO Info()
    {
        FMOD_CREATESOUNDEXINFO info = {};
        // FMOD recognizes the struct's version by cbsize, so it has to be set; the other fields
        // stay zero, which means not given.
        info.cbsize = sizeof(info);
        return info;
    }
    // A mono float sample at 48000 Hz from its samples.
    FMOD::Sound* FloatSample(const std::vector<float>& samples, FMOD_MODE extra = 0)
    {
        const std::vector<unsigned char> bytes = EncodePcm(samples, 32, true);
        // The sound is opened from memory, so the bytes are kept by the fixture rather than in a
        // local that would be gone on return.
        m_Memory.push_back(bytes);
        FMOD_CREATESOUNDEXINFO info = Info();
        info.length = unsigned(bytes.size());
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        FMOD::Sound* sound = nullptr;
        // EXPECT is used because ASSERT can't return from a function with a result; if the open
        // fails, the caller gets null. The extra mode is ORed onto FMOD_LOOP_OFF, and tests that
        // pass FMOD_LOOP_NORMAL rely on the loop winning when both are set.
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(m_Memory.back().data()),
                                      FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_CREATESAMPLE | FMOD_LOOP_OFF | extra, &info, &sound),
                  FMOD_OK);
        return sound;
    }
    // The left channel of the next blocks.
    std::vector<float> Left(unsigned blocks)
    {
        // The mix is interleaved stereo, so the even entries are the left side. A block gives 512
        // values here, and each call carries on where the previous mix stopped.
        const std::vector<float> mixed = MixBlocksToMemory(system, blocks);
        std::vector<float> left;
        for (size_t i = 0; i < mixed.size(); i += 2)
            left.push_back(mixed[i]);
        return left;
    }
    // A list never moves its elements when it grows, so pointers handed out earlier stay good. It
    // outlives TearDown, and therefore also the system that was given those pointers.
    std::list<std::vector<unsigned char>> m_Memory;
};

// Goes through each depth in mono and stereo, opening the same file twice: first with a wrong type
// hint, which must fail, then without a hint, which must find the format from the file itself.
TEST_F(AudioKitSound, WaveFilesOpenWithoutTheBankHintAndAnswerTheirFormatAndLength)
{
    const struct
    {
        int bits;
        bool isFloat;
        FMOD_SOUND_FORMAT format;
    } depths[] = {{8, false, FMOD_SOUND_FORMAT_PCM8},
                  {16, false, FMOD_SOUND_FORMAT_PCM16},
                  {24, false, FMOD_SOUND_FORMAT_PCM24},
                  {32, true, FMOD_SOUND_FORMAT_PCMFLOAT}};
    for (const auto& depth : depths)
        for (int channels : {1, 2})
        {
            SCOPED_TRACE(::testing::Message() << depth.bits << " bits, " << channels << " channels");
            // Each depth gets its own length, 308, 316, 324 or 332 frames, so an answer left over
            // from another depth's file can't pass.
            const unsigned frames = 300 + unsigned(depth.bits);
            std::vector<float> samples(frames * unsigned(channels));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(std::sin(double(i) * 0.05)) * 0.5f;
            const std::string path = Write("tone.wav", WaveBytes(samples, channels, 22050, depth.bits, depth.isFloat));
            FMOD_CREATESOUNDEXINFO info = Info();
            // The hint is binding: a reader told to expect a bank must refuse a WAV file and not
            // go on to try other types. The sound pointer has to stay null as well.
            info.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(system->createSound(path.c_str(), FMOD_CREATESAMPLE, &info, &sound), FMOD_ERR_FORMAT);
            EXPECT_EQ(sound, nullptr);
            info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
            ASSERT_EQ(system->createSound(path.c_str(), FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
            FMOD_SOUND_TYPE type;
            FMOD_SOUND_FORMAT format;
            int soundChannels = 0, bits = 0;
            ASSERT_EQ(sound->getFormat(&type, &format, &soundChannels, &bits), FMOD_OK);
            EXPECT_EQ(type, FMOD_SOUND_TYPE_WAV);
            EXPECT_EQ(format, depth.format);
            EXPECT_EQ(soundChannels, channels);
            EXPECT_EQ(bits, depth.bits);
            unsigned length = 0;
            ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
            EXPECT_EQ(length, frames);
            sound->getLength(&length, FMOD_TIMEUNIT_PCMBYTES);
            // The byte length counts all channels: 324 frames of 24-bit stereo are 324 * 6 = 1944
            // bytes.
            EXPECT_EQ(length, frames * unsigned(channels * depth.bits / 8));
            float frequency = 0.0f;
            sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
            // The sound reports the file's own rate, not the 48000 Hz of the output; any
            // conversion is left to playback.
            EXPECT_EQ(frequency, 22050.0f);
            EXPECT_EQ(sound->release(), FMOD_OK);
        }
}

TEST_F(AudioKitSound, TruncatedOrLyingHeadersAreRefusedBeforeAnythingIsAllocated)
{
    // 100 frames of 16-bit mono make 200 bytes of data after the 44-byte header. The broken files
    // below are derived from this one, so each differs from a readable file in a single respect.
    const std::vector<unsigned char> good = WaveBytes(std::vector<float>(100, 0.25f), 1, 48000, 16, false);
    // The header still promises 200 bytes of data, but only 180 are there.
    std::vector<unsigned char> truncated(good.begin(), good.end() - 20);
    std::vector<unsigned char> huge = good;
    // The length field held 200, stored as C8 00 00 00; with its three low bytes set it reads
    // 16777215.
    huge[40] = huge[41] = huge[42] = 0xFF; // a data chunk of 16 MB in a file of 244 bytes
    // A valid RIFF start with no chunks after it. The size of 4 covers just the WAVE tag.
    std::vector<unsigned char> noFormat = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        // The answers keep two failures apart: FILE_EOF when a recognized file promises more data
        // than it has, FORMAT when there is no usable description of the sound, as with the empty
        // file.
        FMOD_RESULT answer;
    } cases[] = {{"truncated", truncated, FMOD_ERR_FILE_EOF},
                 {"huge", huge, FMOD_ERR_FILE_EOF},
                 {"no format", noFormat, FMOD_ERR_FORMAT},
                 {"nothing", {}, FMOD_ERR_FORMAT}};
    for (const auto& entry : cases)
    {
        const std::string path = Write("bad.wav", entry.bytes);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(path.c_str(), FMOD_CREATESAMPLE, nullptr, &sound), entry.answer) << entry.name;
        EXPECT_EQ(sound, nullptr);
    }
    // A path that doesn't exist has an answer of its own, so callers can tell it from a damaged
    // file.
    FMOD::Sound* missing = nullptr;
    EXPECT_EQ(system->createSound((folder / "missing.wav").c_str(), FMOD_CREATESAMPLE, nullptr, &missing), FMOD_ERR_FILE_NOTFOUND);
}

// The subsounds differ in length, channels and rate, so a reader that mixes up their entries gives
// a wrong answer. The first keeps the struct's default channels, rate and format.
std::vector<audiokit::SampleBankSubsound> ThreeSubsounds()
{
    std::vector<audiokit::SampleBankSubsound> subsounds(3);
    subsounds[0].data = EncodePcm(std::vector<float>(100, 0.1f), 16, false);
    subsounds[1].channels = 2;
    subsounds[1].rate = 48000;
    // These 400 values are interleaved stereo, so the length in frames is 200.
    subsounds[1].data = EncodePcm(std::vector<float>(400, 0.2f), 16, false);
    subsounds[2].format = 5;
    subsounds[2].rate = 32000;
    subsounds[2].data = EncodePcm(std::vector<float>(777, 0.3f), 32, true);
    return subsounds;
}

// The same bank is read twice, as a file of its own and from the middle of a larger one, and both
// passes must give the same answers.
TEST_F(AudioKitSound, ABankHoldsSubsoundsWithTheirOwnLengthAndRateAlsoInsideAnotherFile)
{
    const std::vector<unsigned char> bank = audiokit::WriteSampleBank(ThreeSubsounds());
    // Filler that isn't part of the bank stands on both sides, 64 bytes before and 32 after. A
    // reader that ignored the offset would meet 0xAB where the bank's header should be.
    std::vector<unsigned char> resource(64, 0xAB);
    resource.insert(resource.end(), bank.begin(), bank.end());
    resource.insert(resource.end(), 32, 0xCD);
    const std::string whole = Write("sounds.bank", bank);
    const std::string inside = Write("sharedassets0.resource", resource);
    for (const bool atOffset : {false, true})
    {
        FMOD_CREATESOUNDEXINFO info = Info();
        info.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
        if (atOffset)
        {
            // The offset and length mark out the bank within the larger file; offsets stored
            // inside the bank therefore count from byte 64 of the file, not from its start.
            info.fileoffset = 64;
            info.length = unsigned(bank.size());
        }
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound((atOffset ? inside : whole).c_str(), FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
        int count = 0;
        ASSERT_EQ(sound->getNumSubSounds(&count), FMOD_OK);
        EXPECT_EQ(count, 3);
        FMOD::Sound* third = nullptr;
        ASSERT_EQ(sound->getSubSound(2, &third), FMOD_OK);
        unsigned length = 0;
        third->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(length, 777u);
        float frequency = 0;
        third->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 32000.0f);
        FMOD::Sound* second = nullptr;
        sound->getSubSound(1, &second);
        int channels = 0;
        second->getFormat(nullptr, nullptr, &channels, nullptr);
        EXPECT_EQ(channels, 2);
        second->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(length, 200u);
        // Indices run from 0 to 2, so 3 is the first one out of range.
        EXPECT_EQ(sound->getSubSound(3, &second), FMOD_ERR_INVALID_PARAM);
        // The parent owns its subsounds. Their handles may still be used after this release, but
        // must answer INVALID_HANDLE.
        ASSERT_EQ(sound->release(), FMOD_OK);
        EXPECT_EQ(third->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_HANDLE) << "subsounds go with the bank";
    }
}

// A non-blocking createSound succeeds even for a corrupt bank, since the file isn't judged until
// update; the result then shows in the open state. The second half opens the same corrupt bank in
// blocking mode under a counting allocator.
TEST_F(AudioKitSound, NonBlockingOpensAreReadyAfterAnUpdateAndACorruptBankFailsCleanly)
{
    const std::vector<unsigned char> bank = audiokit::WriteSampleBank(ThreeSubsounds());
    const std::string good = Write("good.bank", bank);
    std::vector<unsigned char> corrupt = bank;
    corrupt[8] = 0x40; // 64 subsounds in a table that holds 3
    const std::string bad = Write("bad.bank", corrupt);
    FMOD_CREATESOUNDEXINFO info = Info();
    info.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
    FMOD::Sound* loading = nullptr;
    FMOD::Sound* failing = nullptr;
    ASSERT_EQ(system->createSound(good.c_str(), FMOD_CREATESAMPLE | FMOD_NONBLOCKING, &info, &loading), FMOD_OK);
    ASSERT_EQ(system->createSound(bad.c_str(), FMOD_CREATESAMPLE | FMOD_NONBLOCKING, &info, &failing), FMOD_OK);
    // Starts at a value other than the expected one, so the check below fails if getOpenState
    // writes nothing.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    loading->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING);
    FMOD::Channel* channel = nullptr;
    // The handle exists already, but a sound that is still loading can't be given a channel, not
    // even a paused one.
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, loading, true, &channel), FMOD_ERR_NOTREADY);
    ASSERT_EQ(system->update(), FMOD_OK);
    loading->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    int count = 0;
    loading->getNumSubSounds(&count);
    EXPECT_EQ(count, 3);
    failing->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);
    // A sound whose open failed is still a handle the caller has to release.
    EXPECT_EQ(failing->release(), FMOD_OK);

    // A blocking open of the same bank answers at once and leaves no allocation behind.
    system->release();
    // The allocator is swapped while no system exists, so no block is taken from one allocator and
    // returned to the other. The null pointer also keeps TearDown from releasing the system twice
    // if a check below ends the test early.
    system = nullptr;
    audiokit::CountingMemory& memory = audiokit::CountingMemory::Get();
    memory.Reset();
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, &audiokit::CountingMemory::Alloc, &audiokit::CountingMemory::Realloc,
                                      &audiokit::CountingMemory::Free, FMOD_MEMORY_ALL),
              FMOD_OK);
    Open(16, 16);
    // A good sound first, so the system's own lists hold their room already.
    FMOD::Sound* warm = nullptr;
    ASSERT_EQ(system->createSound(good.c_str(), FMOD_CREATESAMPLE, &info, &warm), FMOD_OK);
    warm->release();
    // Taken after one full open and release, so containers that have grown and kept their room
    // don't count as a leak of the refused open.
    const long long before = memory.liveBlocks.load();
    FMOD::Sound* refused = nullptr;
    EXPECT_EQ(system->createSound(bad.c_str(), FMOD_CREATESAMPLE, &info, &refused), FMOD_ERR_FORMAT);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(memory.liveBlocks.load(), before);
    system->release();
    system = nullptr;
    // With the system gone, each block taken through the callbacks must have come back.
    EXPECT_EQ(memory.liveBlocks.load(), 0);
    // The allocator setting outlives the fixture, so the default one is restored for the tests
    // that follow.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_OK);
}

TEST_F(AudioKitSound, LockGivesTwoRegionsWrappingToTheStartAndWhatIsWrittenIsHeardInOrder)
{
    // 120 frames of 16-bit mono at the output's rate, silent to begin with.
    FMOD_CREATESOUNDEXINFO info = Info();
    // Lengths and lock offsets are in bytes: 120 frames of 2 bytes.
    info.length = 240;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_OFF, &info, &sound), FMOD_OK);
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstBytes = 0, secondBytes = 0;
    // The request is for 200 bytes from offset 180. The buffer ends at 240, so 60 bytes lie in the
    // first region, and the other 140 wrap to the start as the second.
    ASSERT_EQ(sound->lock(90 * 2, 100 * 2, &first, &second, &firstBytes, &secondBytes), FMOD_OK);
    EXPECT_EQ(firstBytes, 60u);
    EXPECT_EQ(secondBytes, 140u);
    // Frame 90 + k gets k + 1 (in 1/32768), then the wrap continues at frame 0.
    int16_t* a = static_cast<int16_t*>(first);
    int16_t* b = static_cast<int16_t*>(second);
    for (int k = 0; k < 30; ++k)
        a[k] = int16_t(k + 1);
    for (int k = 0; k < 70; ++k)
        b[k] = int16_t(31 + k);
    ASSERT_EQ(sound->unlock(first, second, firstBytes, secondBytes), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> left = Left(1);
    for (int frame = 0; frame < 120; ++frame)
    {
        // Frames 0 to 69 hold 31 to 100 from the second region, frames 90 to 119 hold 1 to 30 from
        // the first, and the 20 frames between were never written and stay silent.
        const int expected = frame < 70 ? 31 + frame : frame >= 90 ? frame - 89 : 0;
        EXPECT_FLOAT_EQ(left[size_t(frame)], float(expected) / 32768.0f) << frame;
    }
    // The first frame after the sound; with looping off it must be silent rather than frame 0
    // again.
    EXPECT_EQ(left[120], 0.0f);
    // An offset equal to the buffer's size is already outside it.
    EXPECT_EQ(sound->lock(240, 2, &first, &second, &firstBytes, &secondBytes), FMOD_ERR_INVALID_PARAM);
}

TEST_F(AudioKitSound, AStartDelayIsSampleExactAndAnEndDelayEndsAfterExactlyItsFrames)
{
    std::vector<float> ramp(20000);
    // Starts at 1, not 0, so that the first frame of the sound can be told from the silence before
    // it.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 32768.0f;
    FMOD::Sound* sound = FloatSample(ramp);
    // Mixes a block first so that the clock isn't zero, which shows that delays are absolute clock
    // values and not counted from the channel's start.
    MixBlocksToMemory(system, 1);
    const unsigned long long clock = DSPClockOf(system);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    // Neither edge falls on a block boundary. The start, 4800 frames ahead, lies 192 frames into
    // the tenth block; the end, at 5800, lies 168 frames into the twelfth. The channel stays
    // paused until both are set, so nothing sounds early.
    const unsigned long long start = clock + 4800;
    const unsigned long long end = start + 1000;
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(start >> 32), unsigned(start)), FMOD_OK);
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, unsigned(end >> 32), unsigned(end)), FMOD_OK);
    // The 64-bit clock travels as two 32-bit halves. The high half starts at 1 here so that
    // reading 0 proves it was written.
    unsigned hi = 1, lo = 0;
    channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, unsigned(start));
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    const std::vector<float> left = Left(14);
    for (size_t i = 0; i < 4800; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(left[4800], ramp[0]);
    EXPECT_FLOAT_EQ(left[5799], ramp[999]);
    // The ramp has 20000 frames, so the silence after 1000 of them comes from the end delay and
    // not from the end of the sound.
    EXPECT_EQ(left[5800], 0.0f);
    bool playing = true;
    // The channel counts as stopped straight after the mix, with no update in between.
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
}

// The end of a channel has two steps. The mixer stops it and isPlaying turns false while the
// handle is still valid; the next update then runs the callback and retires the handle.
TEST_F(AudioKitSound, TheEndCallbackRunsInsideUpdateOnTheCallersThreadAndTheHandleIsGoneAfter)
{
    FMOD::Sound* sound = FloatSample(std::vector<float>(1000, 0.5f));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Static, because a lambda used as a plain function pointer can't capture. It is cleared
    // before use, since its contents survive when the test is repeated in one process.
    static std::vector<std::pair<int, pthread_t>> calls;
    calls.clear();
    ASSERT_EQ(channel->setCallback([](FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*) {
        calls.emplace_back(int(type), pthread_self());
        return FMOD_OK;
    }),
              FMOD_OK);
    const std::vector<float> left = Left(3);
    EXPECT_EQ(left[999], 0.5f);
    EXPECT_EQ(left[1000], 0.0f);
    // Mixing alone must not run the callback, although the sound ended 488 frames into the second
    // block.
    EXPECT_TRUE(calls.empty());
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    ASSERT_EQ(system->update(), FMOD_OK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, FMOD_CHANNEL_CALLBACKTYPE_END);
    EXPECT_TRUE(pthread_equal(calls[0].second, pthread_self()));
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

// Two limits are tested: the number of channels given to init, past which playSound fails, and the
// number of real voices, past which channels go on playing but are not heard.
TEST_F(AudioKitSound, ChannelsPastInitsCountAreRefusedAndThoseBeyondTheSoftwareChannelsAreVirtual)
{
    system->release();
    // Four channels, of which two can be real. The system made by SetUp is released first because
    // Open overwrites the pointer.
    Open(4, 2);
    FMOD::Sound* sound = FloatSample(std::vector<float>(48000, 0.25f), FMOD_LOOP_NORMAL);
    FMOD::ChannelGroup* groups[3];
    FMOD::Channel* channels[4];
    for (int i = 0; i < 3; ++i)
    {
        system->createChannelGroup("Voice", &groups[i]);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channels[i]), FMOD_OK);
        channels[i]->setChannelGroup(groups[i]);
        // In FMOD a larger priority number means less important, so with equal volumes the third
        // channel is the one to lose its voice.
        channels[i]->setPriority(i == 2 ? 200 : 128);
        channels[i]->setPaused(false);
    }
    // A paused channel takes a place too: this one fills the last of the four, the next request is
    // refused, and stopping it leaves just the three under test.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channels[3]), FMOD_OK);
    FMOD::Channel* fifth = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &fifth), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(channels[3]->stop(), FMOD_OK);
    static std::vector<std::pair<FMOD_CHANNEL*, intptr_t>> virtualCalls;
    virtualCalls.clear();
    for (int i = 0; i < 3; ++i)
        channels[i]->setCallback([](FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data, void*) {
            if (type == FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE)
                virtualCalls.emplace_back(channel, reinterpret_cast<intptr_t>(data));
            return FMOD_OK;
        });
    const std::vector<float> left = Left(1);
    // The third channel would bring the sum to 0.75 if it were still mixed.
    EXPECT_FLOAT_EQ(left[100], 0.5f) << "two real voices of 0.25";
    auto virtuals = [&] {
        std::vector<int> found;
        for (int i = 0; i < 3; ++i)
        {
            bool isVirtual = false;
            channels[i]->isVirtual(&isVirtual);
            if (isVirtual)
                found.push_back(i);
        }
        return found;
    };
    EXPECT_EQ(virtuals(), std::vector<int>{2});
    // As with the end callback, the change happens in the mix and is reported by the next update.
    system->update();
    ASSERT_EQ(virtualCalls.size(), 1u);
    EXPECT_EQ(virtualCalls[0].first, reinterpret_cast<FMOD_CHANNEL*>(channels[2]));
    EXPECT_EQ(virtualCalls[0].second, 1);
    // Its group weighs more now: it is mixed again and another one runs silently.
    ASSERT_EQ(groups[2]->setAudibilityFactor(4.0f), FMOD_OK);
    Left(1);
    const std::vector<int> now = virtuals();
    ASSERT_EQ(now.size(), 1u);
    // The other two are equal in priority and volume, so the test doesn't fix which of them gives
    // way, only that exactly one does.
    EXPECT_NE(now[0], 2);
    int playing = 0;
    system->getChannelsPlaying(&playing);
    // The virtual channel is still counted as playing.
    EXPECT_EQ(playing, 3);
}

TEST_F(AudioKitSound, AStarvingUserStreamKeepsItsChannelAndPlaysSilence)
{
    // The switch is static so the captureless callback can see it, and is reset below because it
    // keeps its value between repeated runs.
    static std::atomic<bool> ready{false};
    ready = false;
    FMOD_CREATESOUNDEXINFO info = Info();
    // The largest length there is, so the stream can't reach its end during the test and any
    // silence comes from starvation.
    info.length = 0xFFFFFFFFu;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    // At 256 frames a decode buffer covers half a mixer block, so one block needs more than one
    // read.
    info.decodebuffersize = 256;
    // NOTREADY means no data for now, which must not be taken for an error or the end of the
    // sound. Otherwise the whole buffer is filled, at 4 bytes a mono frame.
    info.pcmreadcallback = [](FMOD_SOUND*, void* data, unsigned bytes) {
        if (!ready)
            return FMOD_ERR_NOTREADY;
        float* samples = static_cast<float*>(data);
        for (unsigned i = 0; i < bytes / 4; ++i)
            samples[i] = 0.75f;
        return FMOD_OK;
    };
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    for (float sample : Left(3))
        ASSERT_EQ(sample, 0.0f);
    // An update is where ended channels lose their handles, so the channel has to pass through one
    // to show that it survived.
    system->update();
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    ready = true;
    const std::vector<float> left = Left(2);
    // Only the last of the 1024 frames is checked, which leaves room for silence buffered before
    // the data came.
    EXPECT_EQ(left.back(), 0.75f);
}

TEST_F(AudioKitSound, TwiceTheBaseFrequencyHalvesThePlayTime)
{
    FMOD::Sound* sound = FloatSample(std::vector<float>(4800, 0.5f));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    float frequency = 0.0f;
    channel->getFrequency(&frequency);
    // A channel takes its frequency from the sound's default rate.
    EXPECT_EQ(frequency, 48000.0f);
    ASSERT_EQ(channel->setFrequency(96000.0f), FMOD_OK);
    channel->setPaused(false);
    // 12 blocks are 6144 frames, well past both the 2400 frames expected and the 4800 the sound
    // would take at its own rate.
    const std::vector<float> left = Left(12);
    size_t heard = 0;
    // The sound is a constant 0.5, so each frame that isn't zero is a frame in which it was
    // playing.
    for (float sample : left)
        heard += sample != 0.0f;
    EXPECT_EQ(heard, 2400u);
}

TEST_F(AudioKitSound, ARawStereoSoundAt22050PlaysAtTheOutputRateWithItsPitch)
{
    const int rate = 22050;
    // Interleaved stereo, one second long, with the same tone on both sides.
    std::vector<float> tone(size_t(rate) * 2);
    for (int i = 0; i < rate; ++i)
        tone[size_t(2 * i)] = tone[size_t(2 * i + 1)] = 0.5f * float(std::sin(kTau * 441.0 * i / rate));
    const std::string path = Write("tone.raw", EncodePcm(tone, 16, false));
    // A raw file has no header, so the channels, rate and format have to come from here.
    FMOD_CREATESOUNDEXINFO info = Info();
    info.numchannels = 2;
    info.defaultfrequency = rate;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_OPENRAW | FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
    FMOD_SOUND_TYPE type;
    sound->getFormat(&type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_RAW);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> left = Left(90); // 0.96 s of the one second the sound holds
    int crossings = 0;
    // Counts changes of sign, with zero taken as positive, so each cycle adds two.
    for (size_t i = 1; i < left.size(); ++i)
        crossings += (left[i - 1] < 0.0f) != (left[i] < 0.0f);
    // 441 Hz over 46080 frames at 48000 Hz: 423 cycles, two crossings each.
    EXPECT_NEAR(crossings, 847, 4);
}

// One file is opened in three ways that should sound alike. They differ in what is kept: a plain
// sample is decoded to float at the open, the other two report Vorbis as their format.
TEST_F(AudioKitSound, OggVorbisOpensAsASampleACompressedSampleAndAStream)
{
    const std::string path = Write("tone.ogg", VorbisBytes(480.0, 2, 48000, 24000));
    const struct
    {
        FMOD_MODE mode;
        FMOD_SOUND_FORMAT format;
    } cases[] = {{FMOD_CREATESAMPLE, FMOD_SOUND_FORMAT_PCMFLOAT},
                 {FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_FORMAT_VORBIS},
                 {FMOD_CREATESTREAM, FMOD_SOUND_FORMAT_VORBIS}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mode);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(path.c_str(), entry.mode, nullptr, &sound), FMOD_OK);
        FMOD_SOUND_TYPE type;
        FMOD_SOUND_FORMAT format;
        int channels = 0;
        sound->getFormat(&type, &format, &channels, nullptr);
        EXPECT_EQ(type, FMOD_SOUND_TYPE_OGGVORBIS);
        EXPECT_EQ(format, entry.format);
        EXPECT_EQ(channels, 2);
        unsigned length = 0;
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        // The length is exact although Vorbis works in overlapping blocks, as the position stored
        // with the last Ogg page says where the sound ends.
        EXPECT_EQ(length, 24000u);
        void* a;
        void* b;
        unsigned la, lb;
        // Compares two booleans: locking must work for the decoded sample and must fail for the
        // two modes that hold no plain PCM.
        EXPECT_EQ(sound->lock(0, 64, &a, &b, &la, &lb) == FMOD_OK, entry.mode == FMOD_CREATESAMPLE);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const std::vector<float> left = Left(50); // 25600 frames
        float peak = 0.0f;
        int crossings = 0;
        for (size_t i = 0; i < 24000; ++i)
        {
            peak = std::max(peak, std::fabs(left[i]));
            crossings += i > 0 && (left[i - 1] < 0.0f) != (left[i] < 0.0f);
        }
        // Vorbis is lossy, so the peak and the crossings get a tolerance, while the silence after
        // the end is checked exactly.
        EXPECT_NEAR(peak, 0.5f, 0.08f);
        EXPECT_NEAR(crossings, 480, 6); // 240 cycles in half a second
        EXPECT_EQ(left[24100], 0.0f) << "it ends with the file";
        system->update();
        sound->release();
    }
}

// Counts how often the engine opens and closes files. A stream holds one file open until it is
// released; a sample has finished with its file when createSound returns.
TEST_F(AudioKitSound, NamedFilesAreOpenedOnceThroughTheFileCallbacks)
{
    struct Files
    {
        int opens = 0;
        int closes = 0;
    };
    // Plain function pointers can't capture, so the counters are static; they are set back to zero
    // because the test may run more than once in a process.
    static Files files;
    files = {};
    ASSERT_EQ(system->setFileSystem(
                  [](const char* name, int, unsigned* size, void** handle, void**) {
                      std::FILE* file = std::fopen(name, "rb");
                      if (!file)
                          return FMOD_ERR_FILE_NOTFOUND;
                      ++files.opens;
                      std::fseek(file, 0, SEEK_END);
                      *size = unsigned(std::ftell(file));
                      *handle = file;
                      return FMOD_OK;
                  },
                  [](void* handle, void*) {
                      ++files.closes;
                      std::fclose(static_cast<std::FILE*>(handle));
                      return FMOD_OK;
                  },
                  [](void* handle, void* buffer, unsigned size, unsigned* read, void*) {
                      *read = unsigned(std::fread(buffer, 1, size, static_cast<std::FILE*>(handle)));
                      // A short read still reports how many bytes it got, so the tail of a file
                      // can be used even though the answer is EOF.
                      return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
                  },
                  [](void* handle, unsigned position, void*) {
                      return std::fseek(static_cast<std::FILE*>(handle), long(position), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
                  },
                  nullptr, nullptr, -1),
              FMOD_OK);
    const std::string path = Write("stream.wav", WaveBytes(std::vector<float>(9000, 0.25f), 1, 48000, 16, false));
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);
    EXPECT_EQ(files.opens, 1);
    EXPECT_EQ(files.closes, 0) << "a stream reads on through its file";
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    // 20 blocks are 10240 frames, enough to run past the 9000 of the file, so the stream has read
    // all of it.
    const std::vector<float> left = Left(20);
    EXPECT_NEAR(left[8999], 0.25f, 1e-4f);
    EXPECT_EQ(left[9000], 0.0f);
    // Playing to the end must not have opened the file a second time.
    EXPECT_EQ(files.opens, 1);
    stream->release();
    EXPECT_EQ(files.closes, 1);
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_CREATESAMPLE, nullptr, &sample), FMOD_OK);
    EXPECT_EQ(files.opens, 2);
    // Both counts rise by one within the single createSound call.
    EXPECT_EQ(files.closes, 2) << "a sample is read whole and closed";
}
} // namespace

namespace
{
TEST_F(AudioKitSound, ALoopingChannelWrapsAtItsLoopPointsAndPositionsFollow)
{
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 1024.0f;
    FMOD::Sound* sound = FloatSample(ramp, FMOD_LOOP_NORMAL);
    // The loop's end is inclusive: 100 to 299 are 200 frames. The next call names frame 1000 of a
    // sound whose last is 999; it is refused, and the playback below shows that the first pair of
    // points still holds.
    ASSERT_EQ(sound->setLoopPoints(100, FMOD_TIMEUNIT_PCM, 299, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(sound->setLoopPoints(100, FMOD_TIMEUNIT_PCM, 1000, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> left = Left(2);
    // 0..299, then 100..299 again and again.
    EXPECT_EQ(left[299], ramp[299]);
    EXPECT_EQ(left[300], ramp[100]);
    EXPECT_EQ(left[500], ramp[100]);
    // 723 frames after the first wrap, with a period of 200, leave 123, so frame 223 is heard.
    EXPECT_EQ(left[1023], ramp[100 + (1023 - 300) % 200]);
    // Frame 700 lies behind the loop's end. With looping turned off as well, the channel runs on
    // through frame 999, heard at index 299, and then stops.
    ASSERT_EQ(channel->setPosition(700, FMOD_TIMEUNIT_PCM), FMOD_OK);
    ASSERT_EQ(channel->setMode(FMOD_LOOP_OFF), FMOD_OK);
    const std::vector<float> after = Left(1);
    EXPECT_EQ(after[0], ramp[700]);
    EXPECT_EQ(after[299], ramp[999]);
    EXPECT_EQ(after[300], 0.0f);
    // The channel has ended, but no update has run since, so the handle is still valid and the
    // position is what gets refused.
    EXPECT_EQ(channel->setPosition(5000, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_POSITION);
}

// A seek on a non-blocking stream is only noted by setPosition and carried out by the next update.
// Until then the stream is silent and refuses other positions and other channels.
TEST_F(AudioKitSound, ANonBlockingStreamSeeksAtTheNextUpdateAndIsNotReadyForAnotherPositionUntilThen)
{
    std::vector<float> ramp(4800);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 8192.0f;
    const std::string path = Write("ramp.wav", WaveBytes(ramp, 1, 48000, 32, true));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_CREATESTREAM | FMOD_NONBLOCKING | FMOD_LOOP_OFF, nullptr,
                                  &sound),
              FMOD_OK);
    // The open itself is finished by an update as well; playing before it would answer NOTREADY.
    ASSERT_EQ(system->update(), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    EXPECT_EQ(Left(1)[100], ramp[100]);

    ASSERT_EQ(channel->setPosition(2000, FMOD_TIMEUNIT_PCM), FMOD_OK);
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_SETPOSITION);
    EXPECT_EQ(channel->setPosition(3000, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY);
    // The refusal doesn't depend on the unit the position is given in.
    EXPECT_EQ(channel->setPosition(10, FMOD_TIMEUNIT_MS), FMOD_ERR_NOTREADY);
    FMOD::Channel* second = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &second), FMOD_ERR_NOTREADY);
    for (float sample : Left(1))
        ASSERT_EQ(sample, 0.0f) << "a seeking stream is silent";

    // The update does the first seek; the stream is ready for a position again.
    ASSERT_EQ(system->update(), FMOD_OK);
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    // The silent block didn't use up any of the sound: playback starts exactly at the frame that
    // was asked for.
    EXPECT_EQ(Left(1)[0], ramp[2000]);
    EXPECT_EQ(channel->setPosition(3000, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Stops the channel while a seek is pending. The update must then clear the pending state, or
    // the stream would stay unusable for good.
    ASSERT_EQ(channel->stop(), FMOD_OK);
    ASSERT_EQ(system->update(), FMOD_OK);
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY) << "a seek without its channel leaves the stream ready";
}

// A DSP unit played through playDSP gets a channel like a sound's, with pausing, volume and a
// group. Releasing the unit ends that channel in the usual two steps, first stopped, then its
// handle gone with the next update.
TEST_F(AudioKitSound, APlayedUnitSoundsInItsChannelsGroupAndItsReleaseEndsTheChannel)
{
    audiokit::TestGenerator generator;
    generator.value = 0.5f;
    FMOD_DSP_DESCRIPTION description = generator.Description();
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel), FMOD_OK);
    EXPECT_EQ(system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel), FMOD_ERR_INVALID_PARAM) << "one channel a unit";
    // The out parameter is required here, so null is refused.
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, dsp, true, nullptr), FMOD_ERR_INVALID_PARAM);
    FMOD::Channel* played = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("Filters", &group);
    // The channel of the first call.
    ASSERT_EQ(group->getNumChannels(nullptr), FMOD_ERR_INVALID_PARAM);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    // The refused calls were given the same variable, so the test fetches the channel from the
    // master group, where it was placed by default.
    ASSERT_EQ(master->getChannel(0, &played), FMOD_OK);
    ASSERT_EQ(played->setChannelGroup(group), FMOD_OK);
    EXPECT_EQ(Left(1)[10], 0.0f) << "paused";
    played->setVolume(0.5f);
    group->setVolume(0.5f);
    played->setPaused(false);
    // The generator's 0.5 times the channel's 0.5 times the group's 0.5.
    EXPECT_EQ(Left(1)[10], 0.125f);
    int count = 0;
    group->getNumChannels(&count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(dsp->release(), FMOD_OK);
    bool playing = true;
    // The handle must still answer here, as the update that retires it hasn't run.
    EXPECT_EQ(played->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(Left(1)[10], 0.0f);
    system->update();
    EXPECT_EQ(played->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}
} // namespace

namespace
{
// Both modes are checked, so that reading a whole sample and decoding a stream treat the bytes
// alike.
TEST_F(AudioKitSound, EightBitWaveSamplesAreUnsignedInTheFileAndPlayAtTheirLevel)
{
    for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        // -0.5 is stored as 64, and (64 - 128) / 128 gives -0.5 again. Taken as a signed byte, 64
        // would come out as +0.5.
        const std::string path = Write("eight.wav", WaveBytes(std::vector<float>(600, -0.5f), 1, 48000, 8, false));
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(path.c_str(), mode, nullptr, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const std::vector<float> left = Left(2);
        EXPECT_NEAR(left[10], -0.5f, 1.0f / 64.0f) << mode;
        EXPECT_NEAR(left[599], -0.5f, 1.0f / 64.0f) << mode;
        // Silence after the end must be 0.0; a buffer padded with zero bytes would turn into -1 in
        // this format.
        EXPECT_EQ(left[600], 0.0f) << mode;
        sound->release();
    }
}
} // namespace

// Mono samples of float and 16-bit PCM at several steps, played once to their end and looping:
// every frame of twelve blocks is the linear interpolation of the sample at i x step, across
// block boundaries, loop wraps and the end of the sound.
TEST_F(AudioKitSound, AMonoSampleIsInterpolatedAtEveryStepAcrossBlocksLoopsAndItsEnd)
{
    const size_t frames = 3000;
    std::vector<float> noise(frames);
    // A fixed seed gives the same noise on each run. Neighbouring values are unrelated, so a read
    // that is off by one frame or a wrong fraction shows at once, which a smooth tone could hide.
    unsigned seed = 7;
    for (float& sample : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 16 bits, moved to -32768 to 32767, give values from -1 to just below 1.
        sample = float(int(seed >> 16) - 32768) / 32768.0f;
    }
    struct Case
    {
        int bits;
        double step;
        bool loop;
    };
    const Case cases[] = {{32, 1.0, false}, {32, 1.1, false}, {32, 0.5, false}, {32, 2.0, false}, {32, 0.73, true},
                          {32, 1.1, true},  {16, 1.0, false}, {16, 1.3, true},  {16, 0.9, false}};
    for (const Case& row : cases)
    {
        const std::vector<unsigned char> bytes = EncodePcm(noise, row.bits, row.bits == 32);
        // Stored in the fixture because the sound is opened from memory and bytes is gone after
        // this pass.
        m_Memory.push_back(bytes);
        FMOD_CREATESOUNDEXINFO info = Info();
        info.length = unsigned(bytes.size());
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = row.bits == 32 ? FMOD_SOUND_FORMAT_PCMFLOAT : FMOD_SOUND_FORMAT_PCM16;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(m_Memory.back().data()),
                                      FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_CREATESAMPLE |
                                          (row.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF),
                                      &info, &sound),
                  FMOD_OK);
        // Both ends belong to the loop, so its period is 2899 - 100 + 1 = 2800 frames.
        const unsigned loopStart = 100;
        const unsigned loopEnd = 2899;
        if (row.loop)
        {
            ASSERT_EQ(sound->setLoopPoints(loopStart, FMOD_TIMEUNIT_PCM, loopEnd, FMOD_TIMEUNIT_PCM), FMOD_OK);
        }
        // The sample as stored, and the frame sequence a channel reads (wrapping at the loop).
        std::vector<float> stored(frames);
        for (size_t i = 0; i < frames; ++i)
        {
            if (row.bits == 32)
                std::memcpy(&stored[i], bytes.data() + 4 * i, 4);
            else
                stored[i] = float(int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8))) / 32768.0f;
        }
        const auto frame = [&](unsigned long long j) -> float {
            // Frame 2900 becomes 100 and 2901 becomes 101. Since the right-hand neighbour is
            // fetched through this too, frame 2899 is blended with frame 100 at the wrap.
            if (row.loop && j > loopEnd)
                j = loopStart + (j - loopStart) % (loopEnd - loopStart + 1);
            return j < frames ? stored[size_t(j)] : 0.0f;
        };
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // No block has been mixed since playSound, so the new step applies from the very first
        // frame.
        ASSERT_EQ(channel->setFrequency(float(48000.0 * row.step)), FMOD_OK);
        const std::vector<float> left = Left(12);
        size_t compared = 0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The frequency takes the same path through float as the value given to the channel,
            // so rounding there can't make the two positions drift apart.
            const double position = double(i) * double(float(48000.0 * row.step)) / 48000.0;
            const unsigned long long k = (unsigned long long)position;
            // Interpolation needs frame k + 1. At k = 2999 there is no pair, so that position
            // isn't compared; from 3000 on the output must be silent.
            if (!row.loop && k + 1 >= frames)
            {
                // Past the sound's last pair: the channel has ended or plays into silence.
                if (k >= frames)
                {
                    EXPECT_EQ(left[i], 0.0f) << row.bits << " bits, step " << row.step << ", frame " << i;
                }
                continue;
            }
            // For step 0.73 and i = 5 the position is 3.65: k is 3, t is 0.65, and the result is
            // 0.35 of frame 3 plus 0.65 of frame 4.
            const float t = float(position - double(k));
            const float expected = frame(k) + (frame(k + 1) - frame(k)) * t;
            ASSERT_NEAR(left[i], expected, 2e-5f) << row.bits << " bits, step " << row.step << ", frame " << i;
            ++compared;
        }
        // Guards against a case that passes because nearly all frames were skipped. The fastest
        // one, step 2, still compares 1500.
        EXPECT_GT(compared, 1000u);
        // A looping channel would never end by itself, so the release also keeps it out of the
        // next case's mix.
        sound->release();
    }
}

// ---- 3D: panning around listener 0, the distance gain and the speaker layouts ----------------

namespace
{
struct Energies
{
    double left = 0.0, right = 0.0;
};
// Sums the squares of each side of an interleaved stereo mix. The bound i + 1 leaves out a last
// value that has no partner.
Energies EnergiesOf(const std::vector<float>& mixed)
{
    Energies energies;
    for (size_t i = 0; i + 1 < mixed.size(); i += 2)
    {
        energies.left += double(mixed[i]) * mixed[i];
        energies.right += double(mixed[i + 1]) * mixed[i + 1];
    }
    return energies;
}
// The rolloff callback is a plain function that ignores its arguments, so the test sets its answer
// through this global.
float g_RolloffAnswer = 1.0f;
float AnsweringRolloff(FMOD_CHANNEL*, float)
{
    return g_RolloffAnswer;
}
} // namespace

TEST_F(AudioKitSound, A3DChannelIsPannedAroundTheListenerAndScaledByTheRolloffCallback)
{
    const FMOD_VECTOR origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0};
    ASSERT_EQ(system->set3DListenerAttributes(0, &origin, &origin, &forward, &up), FMOD_OK);
    // 2048 frames, exactly the 4 blocks that each call of play mixes.
    FMOD::Sound* sound = FloatSample(std::vector<float>(512 * 4, 0.5f), FMOD_3D);
    // Plays the sound at a position with the given pan level and 2D pan; the energies of 4 blocks.
    auto play = [&](FMOD_VECTOR position, float panLevel, float pan) {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        EXPECT_EQ(channel->set3DAttributes(&position, &origin), FMOD_OK);
        EXPECT_EQ(channel->set3DPanLevel(panLevel), FMOD_OK);
        EXPECT_EQ(channel->setPan(pan), FMOD_OK);
        system->update();
        channel->setPaused(false);
        const Energies energies = EnergiesOf(MixBlocksToMemory(system, 4));
        channel->stop();
        system->update();
        return energies;
    };
    const Energies right = play({10, 0, 0}, 1.0f, 0.0f);
    EXPECT_GT(right.right, 4.0 * right.left);
    const Energies left = play({-10, 0, 0}, 1.0f, 0.0f);
    EXPECT_GT(left.left, 4.0 * left.right);
    // Ahead and at the pan level 0 the sides are even; at 0 only setPan places it (a balance).
    const Energies ahead = play({0, 0, 10}, 1.0f, 0.0f);
    EXPECT_NEAR(ahead.left / ahead.right, 1.0, 1e-4);
    // The position is far to the right, yet the sound is fully left: at level 0 the 3D position
    // has no say.
    const Energies flat = play({10, 0, 0}, 0.0f, -1.0f);
    EXPECT_EQ(flat.right, 0.0);
    // 2048 frames of 0.5 squared make 512, so the side that is kept plays at full gain.
    EXPECT_NEAR(flat.left, 512.0 * 4 * 0.25, 1e-3);

    ASSERT_EQ(system->set3DRolloffCallback(AnsweringRolloff), FMOD_OK);
    g_RolloffAnswer = 1.0f;
    const Energies whole = play({10, 0, 0}, 1.0f, 0.0f);
    g_RolloffAnswer = 0.25f;
    const Energies quarter = play({10, 0, 0}, 1.0f, 0.0f);
    // A gain of 0.25 leaves 1/16 of the energy, and 10 * log10(1/16) is -12.04 dB.
    EXPECT_NEAR(10.0 * std::log10(quarter.right / whole.right), -12.04, 0.05);
    // A callback answering NaN silences the channel rather than reaching the mix.
    g_RolloffAnswer = std::nanf("");
    const Energies refused = play({10, 0, 0}, 1.0f, 0.0f);
    EXPECT_EQ(refused.left + refused.right, 0.0);
    // Put back to 1 because the global outlives this test.
    g_RolloffAnswer = 1.0f;
}

TEST_F(AudioKitSound, AZeroListenerDirectionKeepsThePreviousOrientationAndNaNPositionsAreRefused)
{
    const FMOD_VECTOR origin = {0, 0, 0}, back = {0, 0, -1}, up = {0, 1, 0}, zero = {0, 0, 0};
    FMOD::Sound* sound = FloatSample(std::vector<float>(512 * 8, 0.5f), FMOD_3D);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const FMOD_VECTOR side = {10, 0, 0};
    ASSERT_EQ(channel->set3DAttributes(&side, &origin), FMOD_OK);
    // Facing -z, +x is on the left; a zero forward, a zero up or a forward along up keep that.
    ASSERT_EQ(system->set3DListenerAttributes(0, &origin, &origin, &back, &up), FMOD_OK);
    for (const FMOD_VECTOR* forward : {&zero, &back, &up})
    {
        // The addresses select the case. The three passes are a zero forward, a valid forward with
        // a zero up, and a forward equal to up, none of which spans an orientation.
        const FMOD_VECTOR* newUp = forward == &back ? &zero : &up;
        ASSERT_EQ(system->set3DListenerAttributes(0, &origin, &origin, forward, newUp), FMOD_OK);
        const Energies energies = EnergiesOf(MixBlocksToMemory(system, 1));
        EXPECT_GT(energies.left, 4.0 * energies.right);
    }
    FMOD_VECTOR kept = {}, keptUp = {};
    // Null is passed for the values that aren't wanted.
    system->get3DListenerAttributes(0, nullptr, nullptr, &kept, &keptUp);
    EXPECT_EQ(kept.z, -1.0f);
    EXPECT_EQ(keptUp.y, 1.0f);
    const FMOD_VECTOR bad = {std::nanf(""), 0, 0};
    EXPECT_EQ(system->set3DListenerAttributes(0, &bad, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->set3DAttributes(&bad, nullptr), FMOD_ERR_INVALID_FLOAT);
    // Listener 0 is the only one in use here, so index 1 is out of range.
    EXPECT_EQ(system->set3DListenerAttributes(1, &origin, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
}

// Needs no system, since the gains are computed by a plain function. For each direction the
// loudest output must be the expected one; outside matrix mode, the squares of the gains must add
// up to 1.
TEST(AudioKitSpeakers, EveryLayoutPansAtConstantPowerTowardsTheNearestSpeakers)
{
    struct Case
    {
        FMOD_SPEAKERMODE mode;
        int channels;
        float x, z;
        int loudest; // the output channel that takes most of the sound
    };
    const Case cases[] = {
        {FMOD_SPEAKERMODE_MONO, 1, 1, 0, 0},      {FMOD_SPEAKERMODE_STEREO, 2, 1, 0, 1},
        {FMOD_SPEAKERMODE_STEREO, 2, -1, 0, 0},   {FMOD_SPEAKERMODE_QUAD, 4, -1, -1, 2},
        {FMOD_SPEAKERMODE_QUAD, 4, 1, 1, 1},      {FMOD_SPEAKERMODE_SURROUND, 5, 0, 1, 2},
        {FMOD_SPEAKERMODE_SURROUND, 5, 1, -0.4f, 4}, {FMOD_SPEAKERMODE_5POINT1, 6, -1, -0.4f, 4},
        {FMOD_SPEAKERMODE_7POINT1, 8, 1, 0, 7},   {FMOD_SPEAKERMODE_7POINT1, 8, -0.3f, -1, 4},
        {FMOD_SPEAKERMODE_MATRIX, 2, 1, 0.5f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " at " << c.x << ", " << c.z);
        float gains[8] = {};
        audiokit::SpeakerGains(c.mode, c.channels, c.x, c.z, 0.0f, gains);
        double power = 0.0;
        int loudest = 0;
        for (int o = 0; o < c.channels; ++o)
        {
            // Power is the sum of squares: a sound halfway between two speakers has a gain of
            // about 0.7071 in each, and 0.5 + 0.5 is 1.
            power += double(gains[o]) * gains[o];
            // The strict comparison lets the lowest index win a tie.
            if (std::fabs(gains[o]) > std::fabs(gains[loudest]))
                loudest = o;
        }
        EXPECT_EQ(loudest, c.loudest);
        // Matrix mode is held only to the loudest channel, not to constant power.
        if (c.mode != FMOD_SPEAKERMODE_MATRIX)
        {
            EXPECT_NEAR(power, 1.0, 1e-5);
        }
        if (c.channels >= 6)
        {
            EXPECT_EQ(gains[3], 0.0f); // the LFE takes no positional sound
        }
        // A full spread shares the power evenly over the speakers.
        audiokit::SpeakerGains(c.mode, c.channels, c.x, c.z, 360.0f, gains);
        // Mono and stereo are left out of the even-spread check, as is matrix mode. For the others
        // the first two outputs are compared.
        if (c.channels > 2 && c.mode != FMOD_SPEAKERMODE_MATRIX)
        {
            EXPECT_NEAR(gains[0], gains[1], 1e-5);
        }
    }
}
