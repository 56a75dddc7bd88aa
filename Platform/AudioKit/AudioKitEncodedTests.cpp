// MPEG audio and tracker modules through the non-realtime mixer: as samples, compressed samples
// and streams, by name, as subsounds of a bank, and their refusals of hostile bytes.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Platform/AudioKit/SampleBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
using audiokit::DominantHz;
using audiokit::MixBlocksToMemory;
using audiokit::ModBytes;
using audiokit::ModFixture;
using audiokit::Mp3Bytes;
using audiokit::NonRealtimeScope;

// Frames per second of the mixed output. It turns seconds into indices of what Played returns, and
// it is also the rate in which a module's PCM length is expected.
constexpr int kEncodedMixRate = 48000;

// The non-realtime scope is the first member, so it is in place before SetUp creates the system
// and ends only after TearDown has released it. GoogleTest builds a new fixture for each test, so
// the MP3 is encoded anew each time.
struct AudioKitEncoded : ::testing::Test
{
    NonRealtimeScope nonRealtime;
    FMOD::System* system = nullptr;
    std::filesystem::path folder;
    // 1 s of a 440 Hz tone at 44100 Hz stereo, and the MOD fixture.
    const std::vector<unsigned char> mp3 = Mp3Bytes(440.0, 2, 44100, 44100);
    const ModFixture mod{};
    // Members initialise in the order they are declared, so this must stay below mod, which it
    // reads.
    const std::vector<unsigned char> modBytes = ModBytes(mod);

    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process use the same path in turn, since TearDown removes it.
        folder =
            std::filesystem::temp_directory_path() / ("nimbo-audiokit-encoded-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        // Block counts passed to Played are in units of these 512 frames: 60 blocks are 30720
        // frames, or 0.64 s.
        ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
        ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        // Mp3Bytes returns no bytes when the encoder rejects its settings, so that failure stops
        // the test here rather than showing up as a format error later.
        ASSERT_FALSE(mp3.empty());
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when there may be no system yet.
        // The release comes before the folder is removed, so that no sound still has a file in it
        // open.
        if (system)
            system->release();
        std::filesystem::remove_all(folder);
    }
    std::string Write(const char* name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before a caller opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Opens bytes in memory under the given mode. The hint goes to createSound as the suggested
    // type, with FMOD_SOUND_TYPE_UNKNOWN leaving it to detection. The result pointer is cleared
    // first, so a pointer used for an earlier sound can't pass for the outcome of a failed call.
    FMOD_RESULT FromMemory(const std::vector<unsigned char>& bytes, FMOD_MODE mode, FMOD_SOUND_TYPE hint, FMOD::Sound** sound)
    {
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        // Memory has no end of file to find, so FMOD_OPENMEMORY needs the byte count given here.
        info.length = unsigned(bytes.size());
        info.suggestedsoundtype = hint;
        *sound = nullptr;
        return system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | mode, &info, sound);
    }
    // One channel of what the sound plays through the mixer, blocks of 512 frames.
    std::vector<float> Played(FMOD::Sound* sound, unsigned blocks, int channel = 0)
    {
        FMOD::Channel* playing = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &playing), FMOD_OK);
        const std::vector<float> mixed = MixBlocksToMemory(system, blocks);
        std::vector<float> one;
        // The mix is interleaved stereo, so starting at 0 or 1 and stepping by 2 picks out the
        // left or the right side.
        for (size_t i = size_t(channel); i < mixed.size(); i += 2)
            one.push_back(mixed[i]);
        if (playing)
            playing->stop();
        // The stop is followed by an update before returning, because callers release the sound
        // soon afterwards.
        system->update();
        return one;
    }
    static FMOD_SOUND_TYPE TypeOf(FMOD::Sound* sound, FMOD_SOUND_FORMAT* format = nullptr, int* channels = nullptr)
    {
        // If getFormat fails without writing a type, UNKNOWN is returned and the caller's
        // comparison fails.
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        sound->getFormat(&type, format, channels, nullptr);
        return type;
    }
    static unsigned Length(FMOD::Sound* sound, FMOD_TIMEUNIT unit)
    {
        unsigned length = 0;
        EXPECT_EQ(sound->getLength(&length, unit), FMOD_OK);
        return length;
    }
};

TEST_F(AudioKitEncoded, AnMp3OpensAsMpegWithItsLengthAndToneAndTheBankHintIsRefusedFirst)
{
    // What the sound layer does: the bank type suggested, then the retry without it.
    FMOD::Sound* sound = nullptr;
    // A suggested type is binding: these valid MP3 bytes are refused as a bank, not detected as
    // MPEG, which is why the retry is needed.
    EXPECT_EQ(FromMemory(mp3, FMOD_CREATESAMPLE | FMOD_MPEGSEARCH, FMOD_SOUND_TYPE_BANK, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
    ASSERT_EQ(FromMemory(mp3, FMOD_CREATESAMPLE | FMOD_MPEGSEARCH, FMOD_SOUND_TYPE_UNKNOWN, &sound), FMOD_OK);
    FMOD_SOUND_FORMAT format;
    int channels = 0;
    EXPECT_EQ(TypeOf(sound, &format, &channels), FMOD_SOUND_TYPE_MPEG);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    EXPECT_EQ(channels, 2);
    const unsigned frames = Length(sound, FMOD_TIMEUNIT_PCM);
    // MP3 audio comes in frames of 1152 samples, and 44100 is not a multiple of that, so the
    // length may be off by up to one such frame.
    EXPECT_NEAR(double(frames), 44100.0, 1152.0);
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, 44100.0f);
    // The decoded PCM itself holds the tone.
    void* a = nullptr;
    void* b = nullptr;
    unsigned la = 0, lb = 0;
    // A frame is two 4-byte floats, hence 8 bytes: 44100 frames would lock 352800 bytes. The loop
    // below uses the same 8 to turn the locked byte count back into frames.
    ASSERT_EQ(sound->lock(0, frames * 8, &a, &b, &la, &lb), FMOD_OK);
    std::vector<float> left;
    for (unsigned i = 0; i < la / 8; ++i)
        left.push_back(static_cast<const float*>(a)[2 * i]);
    sound->unlock(a, b, la, lb);
    // One second of samples separates tones about 1 Hz apart, so the 0.25 Hz steps are fine enough
    // for the 2 Hz tolerance.
    EXPECT_NEAR(DominantHz(left, 44100.0, 420.0, 460.0, 0.25), 440.0, 2.0);
    sound->release();
}

TEST_F(AudioKitEncoded, EncodedSoundsPlayTheirToneAsSamplesCompressedSamplesStreamsAndNamedFiles)
{
    const std::string mp3Path = Write("tone.mp3", mp3);
    const std::string modPath = Write("song.mod", modBytes);
    const struct
    {
        const char* name;
        bool named;
        FMOD_MODE mode;
        FMOD_SOUND_TYPE type;
        FMOD_SOUND_FORMAT format;
        double hz;
        // The MP3 has the same tone on both sides, so its stream row can listen on the right. The
        // module's note must be read from channel 0.
        int channel; // the MOD's first channel is hard left
    } cases[] = {
        {"mp3 sample", false, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_FORMAT_PCMFLOAT, 440.0, 0},
        {"mp3 compressed", false, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_FORMAT_MPEG, 440.0, 0},
        {"mp3 named stream", true, FMOD_CREATESTREAM, FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_FORMAT_MPEG, 440.0, 1},
        {"mod sample", false, FMOD_CREATESAMPLE | FMOD_ACCURATETIME, FMOD_SOUND_TYPE_MOD, FMOD_SOUND_FORMAT_PCMFLOAT,
         mod.ToneHz(), 0},
        {"mod compressed", false, FMOD_CREATECOMPRESSEDSAMPLE | FMOD_ACCURATETIME, FMOD_SOUND_TYPE_MOD,
         FMOD_SOUND_FORMAT_PCMFLOAT, mod.ToneHz(), 0},
        {"mod named", true, FMOD_DEFAULT, FMOD_SOUND_TYPE_MOD, FMOD_SOUND_FORMAT_PCMFLOAT, mod.ToneHz(), 0},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const bool isMod = entry.type == FMOD_SOUND_TYPE_MOD;
        FMOD::Sound* sound = nullptr;
        if (entry.named)
            ASSERT_EQ(system->createSound((isMod ? modPath : mp3Path).c_str(), entry.mode, nullptr, &sound), FMOD_OK);
        else
            ASSERT_EQ(FromMemory(isMod ? modBytes : mp3, entry.mode, FMOD_SOUND_TYPE_UNKNOWN, &sound), FMOD_OK);
        FMOD_SOUND_FORMAT format;
        EXPECT_EQ(TypeOf(sound, &format), entry.type);
        EXPECT_EQ(format, entry.format);
        // With the default fixture that is 64 rows x 3 ticks x 20 ms = 3840 ms, give or take 20.
        // In PCM units it is 184320 frames, give or take 960, counted at the mix rate and not at
        // the rate of the note's sample.
        if (isMod)
        {
            // The song's rows x speed x 2.5 / tempo, within one tick (2.5 / tempo s).
            EXPECT_NEAR(double(Length(sound, FMOD_TIMEUNIT_MS)), mod.Seconds() * 1000.0, 2500.0 / mod.tempo);
            EXPECT_NEAR(double(Length(sound, FMOD_TIMEUNIT_PCM)), mod.Seconds() * kEncodedMixRate, kEncodedMixRate * 2.5 / mod.tempo);
        }
        // Half a second, from 0.1 s on (past the encoder's start and the note's attack).
        const std::vector<float> played = Played(sound, 60, entry.channel);
        // The window is frames 4800 to 28800 of the 30720 played. Fewer than 57 blocks would put
        // its end past the vector.
        const std::vector<float> window(played.begin() + kEncodedMixRate / 10, played.begin() + kEncodedMixRate * 6 / 10);
        float peak = 0.0f;
        for (float sample : window)
            peak = std::max(peak, std::fabs(sample));
        // DominantHz names some frequency even for near silence, so the level needs a check of its
        // own.
        EXPECT_GT(peak, 0.1f);
        // The search spans 5% either side in about 200 steps. For 440 Hz that is 418 to 462 Hz by
        // 0.22, with 4.4 Hz allowed.
        EXPECT_NEAR(DominantHz(window, kEncodedMixRate, entry.hz * 0.95, entry.hz * 1.05, entry.hz / 2000.0), entry.hz, entry.hz * 0.01);
        sound->release();
    }
}

TEST_F(AudioKitEncoded, TrackerHintsAreCheckedAgainstTheModuleAndAnHourLongSongIsNoSample)
{
    FMOD::Sound* sound = nullptr;
    // A hint for another tracker format, or for MPEG, must fail even though detection could
    // recognise these bytes.
    for (FMOD_SOUND_TYPE hint : {FMOD_SOUND_TYPE_IT, FMOD_SOUND_TYPE_S3M, FMOD_SOUND_TYPE_XM, FMOD_SOUND_TYPE_MPEG})
        EXPECT_EQ(FromMemory(modBytes, FMOD_CREATESAMPLE, hint, &sound), FMOD_ERR_FORMAT) << hint;
    ASSERT_EQ(FromMemory(modBytes, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_MOD, &sound), FMOD_OK);
    EXPECT_EQ(TypeOf(sound), FMOD_SOUND_TYPE_MOD);
    sound->release();

    // 128 positions at speed 31: over an hour from 2 KB. Decoding it into memory is refused; as a
    // compressed sample it opens with its whole length.
    ModFixture longSong;
    longSong.positions = 128;
    // 31 is the highest speed an F effect can set, as values from 32 mean tempo. The song lasts
    // 128 x 64 x 31 x 0.02 = 5079 s, nearly 244 million frames at the mix rate, which is what the
    // memory refusal below is about.
    longSong.speed = 31;
    const std::vector<unsigned char> bytes = ModBytes(longSong);
    EXPECT_EQ(FromMemory(bytes, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound), FMOD_ERR_MEMORY);
    ASSERT_EQ(FromMemory(bytes, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound), FMOD_OK);
    EXPECT_NEAR(double(Length(sound, FMOD_TIMEUNIT_MS)), longSong.Seconds() * 1000.0, 2500.0 / longSong.tempo);
    sound->release();
}

TEST_F(AudioKitEncoded, ABankHoldsMpegAndModuleSubsoundsBesidePcm)
{
    // The first entry is 16-bit PCM and keeps the default encodedType. The other two carry a whole
    // encoded file as their data and name its type.
    std::vector<audiokit::SampleBankSubsound> subsounds(3);
    subsounds[0].data = audiokit::EncodePcm(std::vector<float>(400, 0.25f), 16, false);
    subsounds[1].encodedType = FMOD_SOUND_TYPE_MPEG;
    subsounds[1].data = mp3;
    subsounds[2].encodedType = FMOD_SOUND_TYPE_MOD;
    subsounds[2].data = modBytes;
    const std::vector<unsigned char> bank = audiokit::WriteSampleBank(subsounds);
    for (FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE})
    {
        SCOPED_TRACE(mode);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FromMemory(bank, mode | FMOD_ACCURATETIME, FMOD_SOUND_TYPE_BANK, &sound), FMOD_OK);
        int count = 0;
        sound->getNumSubSounds(&count);
        ASSERT_EQ(count, 3);
        FMOD::Sound* pcm = nullptr;
        FMOD::Sound* mpeg = nullptr;
        FMOD::Sound* module = nullptr;
        sound->getSubSound(0, &pcm);
        sound->getSubSound(1, &mpeg);
        sound->getSubSound(2, &module);
        EXPECT_EQ(Length(pcm, FMOD_TIMEUNIT_PCM), 400u);
        EXPECT_EQ(TypeOf(mpeg), FMOD_SOUND_TYPE_MPEG);
        EXPECT_NEAR(double(Length(mpeg, FMOD_TIMEUNIT_PCM)), 44100.0, 1152.0);
        EXPECT_EQ(TypeOf(module), FMOD_SOUND_TYPE_MOD);
        EXPECT_NEAR(double(Length(module, FMOD_TIMEUNIT_MS)), mod.Seconds() * 1000.0, 2500.0 / mod.tempo);
        // 40 blocks are 20480 frames. Without the first 4800, about a third of a second is left to
        // measure.
        const std::vector<float> played = Played(module, 40);
        const std::vector<float> window(played.begin() + kEncodedMixRate / 10, played.end());
        EXPECT_NEAR(DominantHz(window, kEncodedMixRate, mod.ToneHz() * 0.95, mod.ToneHz() * 1.05, 0.1), mod.ToneHz(),
                    mod.ToneHz() * 0.01);
        // The subsounds belong to the bank and go with it, so they are not released one by one.
        sound->release();
    }
}

TEST_F(AudioKitEncoded, HostileEncodedBytesGetAnErrorCode)
{
    // The header takes 1084 bytes with its signature in the last four, so 600 bytes end before the
    // signature.
    std::vector<unsigned char> cutModule(modBytes.begin(), modBytes.begin() + 600);
    std::vector<unsigned char> zeros(4096, 0);
    // The type is a plain int so that a number naming no known format, such as 99 below, can be
    // written into a bank.
    auto bankOf = [](int type, std::vector<unsigned char> data) {
        std::vector<audiokit::SampleBankSubsound> one(1);
        one[0].encodedType = type;
        one[0].data = std::move(data);
        return audiokit::WriteSampleBank(one);
    };
    // The finished bank is patched, so apart from these two bytes it is a well-formed module
    // entry. That is why the expected error is the end of the file and not the format.
    std::vector<unsigned char> pastEnd = bankOf(FMOD_SOUND_TYPE_MOD, modBytes);
    pastEnd[12 + 20] = 0xFF; // the entry's byte count far beyond the file
    pastEnd[12 + 21] = 0xFF;
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        FMOD_SOUND_TYPE hint;
        FMOD_RESULT expected;
    } cases[] = {
        {"a module cut in its header", cutModule, FMOD_SOUND_TYPE_MOD, FMOD_ERR_FORMAT},
        {"zeros as MPEG", zeros, FMOD_SOUND_TYPE_MPEG, FMOD_ERR_FORMAT},
        {"zeros as a module", zeros, FMOD_SOUND_TYPE_MOD, FMOD_ERR_FORMAT},
        {"zeros by detection", zeros, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FORMAT},
        {"a bank entry of an unknown encoded type", bankOf(99, modBytes), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FORMAT},
        {"a bank entry of zeros as a module", bankOf(FMOD_SOUND_TYPE_MOD, zeros), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FORMAT},
        {"a bank entry of a module as MPEG", bankOf(FMOD_SOUND_TYPE_MPEG, zeros), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FORMAT},
        {"a bank entry past the file's end", pastEnd, FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_EOF},
    };
    // Both modes are tried because a compressed sample is not decoded up front: bad bytes must
    // still be refused when it is opened, not when it is first played.
    for (const auto& entry : cases)
        for (FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE})
        {
            SCOPED_TRACE(entry.name);
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(FromMemory(entry.bytes, mode, entry.hint, &sound), entry.expected);
            // FromMemory cleared the pointer before the call, so null here shows that the failed
            // createSound handed out no sound.
            EXPECT_EQ(sound, nullptr);
        }
}
} // namespace
