// The microphone over the kit's record calls and the fake record driver: device names and the
// name-to-driver map, the argument and authorization refusals, and a recording whose samples a
// second thread pushes, read back through the clip.
#include "Platform/AudioKit/Fakes/FakeRecordDrivers.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace audiotests
{
namespace
{
// Opens a manager over one output driver with the microphone granted. No record driver is added
// here; each test adds the ones it needs to recorders, so the list starts out empty.
class MicrophoneTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        // Has to be listed before the awake below, which opens the output.
        drivers.Add("Speakers");
        MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        // The grant reaches beyond this fixture, so it is kept here and put back in TearDown.
        savedModes = GetUserAuthorizationState().grantedModes;
        GetUserAuthorizationState().grantedModes = 3; // the player's grant: webcam and microphone
    }
    void TearDown() override
    {
        GetUserAuthorizationState().grantedModes = savedModes;
        AudioEngineTest::TearDown();
    }

    // Tests compare this count before and after a refused start instead of expecting zero, so
    // clips that already existed do no harm.
    size_t ClipCount()
    {
        dynamic_array<Object*> clips;
        Object::FindObjectsOfType(AudioClip::s_TypeRecord, clips);
        return clips.size();
    }

    audiokit::FakeRecordDrivers recorders;
    int savedModes = 0;
};
} // namespace

TEST_F(MicrophoneTest, DevicesGetUniqueNamesAndNamesMapToDrivers)
{
    // With no record driver the map stays empty, and a name then gives -1 rather than the fallback
    // driver 0.
    EXPECT_TRUE(manager->GetRecordDevices().empty());
    EXPECT_EQ(manager->GetRecordDeviceIndex("Headset"), -1);

    for (int i = 0; i < 3; ++i)
        recorders.Add("Headset");
    recorders.Add("Line In");
    const std::vector<core::string> expected = {"Headset", "Headset 1", "Headset 2", "Line In"};
    EXPECT_EQ(manager->GetRecordDevices(), expected);
    // The first four names are found in the map that the call above filled. "Unknown" is not in
    // it, and with no record device set yet it falls back to driver 0.
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"Headset", 0}, {"Headset 1", 1}, {"Headset 2", 2}, {"Line In", 3}, {"Unknown", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(manager->GetRecordDeviceIndex(c.name), c.index) << c.name;

    // A name not listed goes to the driver of the stored record-device GUID.
    const FMOD_GUID lineIn = audiokit::GuidFromName("Line In");
    manager->SetRecordDevice(&lineIn);
    EXPECT_EQ(manager->GetRecordDeviceIndex("Unknown"), 3);
}

TEST_F(MicrophoneTest, BadArgumentsAndAMissingAuthorizationStartNothing)
{
    recorders.Add("Headset");
    const size_t clips = ClipCount();
    EXPECT_EQ(manager->StartMicrophone(0, true, 0, 44100), 0);
    EXPECT_TRUE(LoggedContaining("Length of the recording must be greater than zero (0)"));
    EXPECT_EQ(manager->StartMicrophone(0, true, 1, 0), 0);
    EXPECT_TRUE(LoggedContaining("Frequency must be greater than zero (0)"));
    EXPECT_EQ(ClipCount(), clips);

    // Takes bit 2 out of 3 and leaves 1, so the webcam grant alone must not be enough.
    GetUserAuthorizationState().grantedModes &= ~2;
    EXPECT_TRUE(manager->GetRecordDevices().empty());
    EXPECT_EQ(manager->StartMicrophone(0, true, 1, 44100), 0);
    // The refusals come before the driver is reached, so it has seen no start at all.
    EXPECT_TRUE(recorders.starts.empty());
    EXPECT_EQ(ClipCount(), clips);
}

TEST_F(MicrophoneTest, ALoopingRecordingFillsAMicrophoneClipFromTheDriversThread)
{
    recorders.Add("Headset");
    const InstanceID id = manager->StartMicrophone(0, true, 10, 44100);
    ASSERT_NE(id, 0);
    auto* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(id));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Microphone");
    ASSERT_EQ(recorders.starts.size(), 1u);
    EXPECT_EQ(recorders.starts[0].frequency, 44100);
    EXPECT_EQ(recorders.starts[0].format, FMOD_SOUND_FORMAT_PCM16);

    SoundHandle::Instance* instance = clip->m_Sound.GetInstance();
    ASSERT_NE(instance, nullptr);
    FMOD::Sound* sound = instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB;
    ASSERT_NE(sound, nullptr);
    unsigned bytes = 0;
    FMOD_MODE mode = 0;
    int channels = 0;
    ASSERT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
    ASSERT_EQ(sound->getMode(&mode), FMOD_OK);
    ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, nullptr), FMOD_OK);
    // Two bytes a sample, one channel: 2 * 10 * 44100 = 882000.
    EXPECT_EQ(bytes, 882000u);
    // FMOD_OPENUSER (0x400), FMOD_SOFTWARE (0x40) and FMOD_3D (0x10) add up to 0x450; the other
    // low bits must be clear.
    EXPECT_EQ(mode & 0xFFFu, 0x450u);
    EXPECT_EQ(channels, 1);
    EXPECT_TRUE(manager->IsMicrophoneRecording(0));

    // A ramp from -15000 to 14970 in steps of 30. No two samples are equal, so a shifted or
    // repeated one shows up.
    std::vector<int16_t> pushed(1000);
    for (size_t i = 0; i < pushed.size(); ++i)
        pushed[i] = static_cast<int16_t>(int(i) * 30 - 15000);
    // Push takes a byte count, hence the times 2. The thread is joined before anything is read, so
    // the test itself does not race with it.
    std::thread device([&] { EXPECT_TRUE(recorders.Push(0, pushed.data(), unsigned(pushed.size() * 2))); });
    device.join();
    const unsigned position = manager->GetMicrophonePosition(0);
    // The position counts samples, not bytes: the 2000 bytes pushed move it to 1000.
    EXPECT_EQ(position, 1000u);
    std::vector<float> read(position);
    ASSERT_TRUE(clip->GetData(read.data(), int(position), 0));
    // PCM16 reads back as a float divided by 32768, so the first sample, -15000, becomes about
    // -0.4578. A step of 97 checks eleven samples spread over the buffer.
    for (size_t i = 0; i < read.size(); i += 97)
        EXPECT_NEAR(read[i], pushed[i] / 32768.0f, 1e-6f) << i;

    int minFreq = 0, maxFreq = 0;
    manager->GetMicrophoneDeviceCaps(0, &minFreq, &maxFreq);
    EXPECT_EQ(minFreq, 8000);
    EXPECT_EQ(maxFreq, 48000);
    EXPECT_TRUE(manager->EndMicrophone(0));
    EXPECT_FALSE(manager->IsMicrophoneRecording(0));
    EXPECT_FALSE(recorders.IsStarted(0));
    DestroyObjectChecked(clip, true);
}

TEST_F(MicrophoneTest, AOneShotRecordingStopsAtItsEnd)
{
    recorders.Add("Headset");
    const InstanceID id = manager->StartMicrophone(0, false, 1, 8000);
    ASSERT_NE(id, 0);
    std::vector<int16_t> second(9000, 1000); // more than the 8000 samples the sound holds
    recorders.Push(0, second.data(), unsigned(second.size() * 2));
    // Without looping, the recording ends by itself once its one second is full, before
    // EndMicrophone is called.
    EXPECT_FALSE(manager->IsMicrophoneRecording(0));
    EXPECT_LT(manager->GetMicrophonePosition(0), 8000u);
    manager->EndMicrophone(0);
    DestroyObjectChecked(Object::IDToPointer(id), true);
}

TEST_F(MicrophoneTest, AFailingStartLogsAndLeavesNoClip)
{
    recorders.Add("Headset");
    // The clip and its sound can be made, so the refusal falls on recordStart, the last step that
    // can fail, when there is the most to undo.
    recorders.FailNextStarts({FMOD_ERR_OUTPUT_INIT});
    const size_t clips = ClipCount();
    EXPECT_EQ(manager->StartMicrophone(0, true, 1, 44100), 0);
    // 60 is the number of the FMOD_ERR_OUTPUT_INIT queued above.
    EXPECT_TRUE(LoggedContaining("Starting Microphone failed. result=60 ("));
    EXPECT_EQ(ClipCount(), clips);
    EXPECT_FALSE(manager->IsMicrophoneRecording(0));
}
} // namespace audiotests
