// The kit's record calls over the fake record drivers: what a recording sound must be, and a
// sound released or a system closed while it records, which must end the driver's writes.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Platform/AudioKit/Fakes/FakeRecordDrivers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The two fakes are members, so they are in place before SetUp creates the system and go only
// after TearDown has released it.
struct AudioKitRecord : ::testing::Test
{
    audiokit::NonRealtimeScope nonRealtime;
    audiokit::FakeRecordDrivers recorders;
    FMOD::System* system = nullptr;

    void SetUp() override
    {
        // The only driver, at index 0; the tests use index 1 as one that is not listed.
        recorders.Add("Mic");
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, and there may be no system then.
        if (system)
            system->release();
    }
    FMOD::Sound* UserSound(int channels, FMOD_MODE extra)
    {
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.numchannels = channels;
        info.defaultfrequency = 8000;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        // The length is in bytes: one second of 16-bit samples at 8000 Hz, so 16000 for mono and
        // 32000 for stereo.
        info.length = 8000 * 2 * unsigned(channels);
        FMOD::Sound* sound = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(system->createSound(nullptr, FMOD_OPENUSER | extra, &info, &sound), FMOD_OK);
        return sound;
    }
};

TEST_F(AudioKitRecord, OnlyAOneChannelSampleOfAListedDriverRecords)
{
    FMOD::Sound* stereo = UserSound(2, FMOD_CREATESAMPLE);
    FMOD::Sound* stream = UserSound(1, FMOD_CREATESTREAM);
    FMOD::Sound* mono = UserSound(1, FMOD_CREATESAMPLE);
    EXPECT_EQ(system->recordStart(0, stereo, true), FMOD_ERR_FORMAT);
    EXPECT_EQ(system->recordStart(0, stream, true), FMOD_ERR_FORMAT);
    EXPECT_EQ(system->recordStart(1, mono, true), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->recordStart(0, nullptr, true), FMOD_ERR_INVALID_PARAM);
    // None of the four refused calls may have reached the driver.
    EXPECT_TRUE(recorders.starts.empty());
    EXPECT_EQ(system->recordStart(0, mono, true), FMOD_OK);
    bool recording = false;
    EXPECT_EQ(system->isRecording(0, &recording), FMOD_OK);
    EXPECT_TRUE(recording);
    EXPECT_EQ(system->isRecording(0, nullptr), FMOD_ERR_INVALID_PARAM);
    char name[8] = {};
    EXPECT_EQ(system->getRecordDriverInfo(0, name, sizeof(name), nullptr), FMOD_OK);
    EXPECT_STREQ(name, "Mic");
    EXPECT_EQ(system->getRecordDriverInfo(1, name, sizeof(name), nullptr), FMOD_ERR_INVALID_PARAM);
    for (FMOD::Sound* sound : {stereo, stream, mono})
        sound->release();
}

TEST_F(AudioKitRecord, ReleasingTheSoundOrClosingTheSystemEndsTheRecording)
{
    FMOD::Sound* sound = UserSound(1, FMOD_CREATESAMPLE);
    ASSERT_EQ(system->recordStart(0, sound, true), FMOD_OK);
    ASSERT_TRUE(recorders.IsStarted(0));
    sound->release();
    EXPECT_FALSE(recorders.IsStarted(0));
    // A driver may still deliver data after the sound is gone. The push must be refused, since the
    // memory it would write to went with the sound.
    const std::vector<short> samples(64, 7);
    EXPECT_FALSE(recorders.Push(0, samples.data(), unsigned(samples.size() * 2)));

    // This time the sound is not released, so close alone has to end the recording.
    sound = UserSound(1, FMOD_CREATESAMPLE);
    ASSERT_EQ(system->recordStart(0, sound, false), FMOD_OK);
    EXPECT_EQ(system->close(), FMOD_OK);
    EXPECT_FALSE(recorders.IsStarted(0));
}
} // namespace
