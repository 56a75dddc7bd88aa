// The real outputs: SDL2 audio under its dummy driver in real time, and the capture tap's WAV
// file written by the mixer and read back.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace
{
using audiokit::DSPClockOf;
using audiokit::WaveFile;

// A scratch folder and the environment of one test, both put back at the end.
struct OutputEnvironment
{
    // The process id in the name keeps test processes that run side by side out of each other's
    // files.
    std::filesystem::path folder;
    OutputEnvironment()
    {
        folder =
            std::filesystem::temp_directory_path() / ("nimbo-audiokit-output-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // SDL takes its driver name from the environment when its audio starts, so this must stand
        // before a test opens a system; the dummy driver needs no sound hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~OutputEnvironment()
    {
        // Left set, the variable would point the next test's system at a folder that is about to
        // vanish.
        unsetenv("NIMBO_AUDIO_CAPTURE");
        std::filesystem::remove_all(folder);
    }
    // Sends the capture to a file in the scratch folder and returns its path for reading back. The
    // tests call it before System_Create, so that the variable is in place by init.
    std::string Capture(const char* name)
    {
        const std::string path = (folder / name).string();
        setenv("NIMBO_AUDIO_CAPTURE", path.c_str(), 1);
        return path;
    }
};

TEST(AudioKitOutput, SdlDummyOutputMixesInRealTimeAndTheCaptureHoldsEveryBlockUpToClose)
{
    OutputEnvironment environment;
    const std::string capture = environment.Capture("sdl.wav");
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_NOSOUND;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_AUTODETECT) << "SDL is the default";
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_GE(drivers, 1);
    EXPECT_TRUE(audiokit::DriverGuidFollowsItsName(system, 0));
    ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);

    const auto started = std::chrono::steady_clock::now();
    const unsigned long long startClock = DSPClockOf(system);
    // A hundred sleeps of at least 5 ms make half a second or more, hence the 0.49 floor below.
    // The expected clock uses the measured time, since sleeps may run long.
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(system->update(), FMOD_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double advanced = double(DSPClockOf(system) - startClock);
    EXPECT_GT(seconds, 0.49);
    // Half a second is 24000 frames, and the 20% tolerance of 4800 is a little over nine blocks of
    // 512, room for an uneven scheduler.
    EXPECT_NEAR(advanced, seconds * 48000.0, seconds * 48000.0 * 0.2) << "over " << seconds << " s";

    ASSERT_EQ(system->close(), FMOD_OK);
    // The clock is read after close, when no further block can be mixed, and before release, which
    // ends the handle. Read any earlier, it could miss blocks that still reach the file.
    const unsigned long long mixed = DSPClockOf(system);
    system->release();
    const WaveFile wave = WaveFile::Read(capture);
    ASSERT_TRUE(wave.ok);
    EXPECT_EQ(wave.format, 3);
    EXPECT_EQ(wave.bits, 32);
    EXPECT_EQ(wave.rate, 48000);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.frames, mixed);
    EXPECT_GT(wave.frames, 0u);
}

TEST(AudioKitOutput, CaptureHoldsTheSamplesTheMixerMadeAtTheMixingFormat)
{
    OutputEnvironment environment;
    const std::string capture = environment.Capture("null.wav");
    // With no timer thread the blocks are just those the test asks for, so the frame count can be
    // checked exactly.
    audiokit::NonRealtimeScope nonRealtime;
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    // Rate, speaker mode and block length all differ from what the other tests see, so a capture
    // that wrote fixed values in its header would fail here.
    system->setSoftwareFormat(22050, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setSpeakerMode(FMOD_SPEAKERMODE_QUAD);
    system->setDSPBufferSize(300, 2);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    audiokit::TestGenerator generator;
    generator.value = 0.25f;
    generator.onlyChannel = 3;
    FMOD_DSP_DESCRIPTION description = generator.Description();
    FMOD::DSP* dsp = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    system->createDSP(&description, &dsp);
    system->getMasterChannelGroup(&master);
    master->addDSP(dsp, nullptr);
    const std::vector<float> mixed = audiokit::MixBlocksToMemory(system, 5);
    // The header gets its real frame count when the capture closes, so the file is read only after
    // release.
    system->release();

    const WaveFile wave = WaveFile::Read(capture);
    ASSERT_TRUE(wave.ok);
    EXPECT_EQ(wave.rate, 22050);
    EXPECT_EQ(wave.channels, 4);
    // Five blocks of 300 frames.
    EXPECT_EQ(wave.frames, 1500u);
    // Exact equality holds because the capture writes the mixer's floats without converting them.
    EXPECT_EQ(wave.samples, mixed);
    // Samples are interleaved, so with four channels index 3 is the last channel of the first
    // frame and index 2 its silent neighbour.
    EXPECT_EQ(wave.samples[3], 0.25f);
    EXPECT_EQ(wave.samples[2], 0.0f);
}

TEST(AudioKitOutput, CaptureStartsAgainAtEachInitAndAnUnwritablePathCostsNothing)
{
    OutputEnvironment environment;
    const std::string capture = environment.Capture("again.wav");
    audiokit::NonRealtimeScope nonRealtime;
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    audiokit::MixBlocks(system, 3, nullptr);
    ASSERT_EQ(system->close(), FMOD_OK);
    EXPECT_EQ(WaveFile::Read(capture).frames, 3u * 1024u);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    audiokit::MixBlocks(system, 1, nullptr);
    ASSERT_EQ(system->close(), FMOD_OK);
    // One block of 1024 and not four: the second init emptied the file instead of adding to the
    // three blocks there.
    EXPECT_EQ(WaveFile::Read(capture).frames, 1024u);

    // The parent folder does not exist, so the file cannot be opened. Init and mixing must still
    // succeed, and nothing may create the folder.
    setenv("NIMBO_AUDIO_CAPTURE", (environment.folder / "missing" / "x.wav").c_str(), 1);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(audiokit::MixBlocks(system, 2, nullptr), FMOD_OK);
    system->release();
    EXPECT_FALSE(std::filesystem::exists(environment.folder / "missing"));
}
} // namespace
