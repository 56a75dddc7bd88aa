// Clips made at run time over the real kit: a download's clip through the module as the download
// code asks for it (its type refusals, its sound once the download is done, heard through the
// kit's wave-file capture), a script's clip with its user sound, and the calls a clip without an
// extension record refuses.
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundTestSupport.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace soundlayertests
{
namespace
{
// A download as the clip reads it: its bytes, done or still arriving; counts its destruction.
class FakeDownload : public AudioStreamSource
{
public:
    FakeDownload(std::vector<unsigned char> bytes, bool done, int* destroyed)
        : m_Bytes(std::move(bytes)), m_Done(done), m_Destroyed(destroyed)
    {
    }
    // The counter belongs to the test and is written on destruction, so it must outlive the
    // download.
    ~FakeDownload() override { ++*m_Destroyed; }
    bool IsDone() const override { return m_Done; }
    // Locking can be empty because the bytes are set in the constructor and never change
    // afterwards.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    size_t GetExpectedLength() const override { return m_Bytes.size(); }
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    // The partial size equals the expected length even while the download is not done, so IsDone
    // alone tells the two states apart.
    size_t GetPartialSize() const override { return m_Bytes.size(); }
    void Finish() { m_Done = true; }

private:
    std::vector<unsigned char> m_Bytes;
    bool m_Done;
    int* m_Destroyed;
};

// Builds a mono 16-bit wave at 44100 Hz holding a 440 Hz sine with a peak of 0.5. The frame count
// sets the length: 22050 frames last half a second.
std::vector<unsigned char> ToneWave(int frames)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(float(0.5 * std::sin(6.283185307179586 * 440.0 * i / 44100.0)));
    return audiokit::WaveBytes(samples, 1, 44100, 16, false);
}
} // namespace

class AudioClipStreamTest : public SoundManagerTest
{
};

// Each case leads to a different refusal. Creation must answer null, log its message once and
// still destroy the reader it was given.
TEST_F(AudioClipStreamTest, ADownloadOfAnUnstreamableTypeIsRefusedAndItsSourceDestroyed)
{
    struct Case
    {
        const char* url;
        int type;
        bool stream;
        const char* message;
    };
    // Type 0 leaves the decision to the URL's extension. "Song.MP3" is lowercased first, which is
    // why the message says 'mp3'; "aiff" maps to no known type; "xm" is a known type and is
    // refused because this case asks for streaming.
    const Case cases[] = {
        {"http://host/music/Song.MP3", 0, false, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/sound.aiff", 0, false,
         "Unable to determine the audio type from the URL (http://host/sound.aiff) . Please specify the type."},
        {"http://host/tune.xm", 0, true,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        Logged().clear();
        int destroyed = 0;
        // The reader is handed over even when creation fails, so the test must not delete it. A
        // count of 0 below would mean a leak, 2 a double destruction.
        Object* clip = GetAudioModule()->CreateAudioClipFromStream(
            NIMBO_NEW(FakeDownload, kMemAudio, ToneWave(100), true, &destroyed), c.url, c.stream, false, c.type);
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(CountLogged(c.message), 1) << (Logged().empty() ? "" : Logged().front());
    }
}

// Follows one download from unfinished to audible: no sound at first, then a sound with the wave's
// own format, then a playback whose output is read back from the capture file.
TEST_F(AudioClipStreamTest, ADownloadedClipGetsItsSoundOnceTheDownloadIsDoneAndIsHeard)
{
    // Heard through the kit's wave-file capture: the output is opened again with it set.
    const std::string capture = folder + "/capture.wav";
    DestroyManager();
    setenv("NIMBO_AUDIO_CAPTURE", capture.c_str(), 1);
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    // The variable is needed only while the manager opens its output; removing it at once keeps
    // managers made later in the process from inheriting the capture path.
    unsetenv("NIMBO_AUDIO_CAPTURE");
    ASSERT_NE(GetSoundManager(), nullptr);

    int destroyed = 0;
    // The clip owns the download once it is created. This raw pointer is kept only to call Finish,
    // and it dangles after the clip is destroyed.
    auto* download = NIMBO_NEW(FakeDownload, kMemAudio, ToneWave(22050), false, &destroyed);
    // With type 0 the URL must resolve to WAV although ".ogg" appears inside its query.
    auto* clip = static_cast<AudioClip*>(
        GetAudioModule()->CreateAudioClipFromStream(download, "http://host/tone.wav?x=1.ogg/a.wav", false, false, 0));
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->audioType, kAudioTypeWAV);
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetLegacyData()->streamState, 3);
    download->Finish();
    // Finish only sets a flag, so it is this call that notices the download is done and creates
    // the sound. It has to come before the checks of state, length and format.
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetLegacyData()->streamState, 0);
    EXPECT_EQ(clip->GetSampleCount(), 22050);
    // 22050 frames / 44100 Hz = 0.5 seconds.
    EXPECT_NEAR(clip->GetLength(), 0.5f, 0.002f);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetFrequency(), 44100);

    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    audiokit::MixBlocks(manager->GetFMODSystem(), 8, nullptr);
    // The playback is ended and the system updated before the clip goes, so that no channel is
    // still playing a sound whose owner is destroyed.
    channel->Stop();
    manager->GetFMODSystem()->update();
    DestroyObjectChecked(clip, true);
    EXPECT_EQ(destroyed, 1);
    // The capture is read only after the manager is gone, when the output has stopped writing to
    // it.
    DestroyManager();
    const audiokit::WaveFile wave = audiokit::WaveFile::Read(capture);
    ASSERT_TRUE(wave.ok);
    float loudest = 0.0f;
    for (float sample : wave.samples)
        loudest = std::max(loudest, std::fabs(sample));
    // The tone peaks at 0.5 and silence would give 0, so 0.2 proves the tone was heard while
    // leaving room for a level change in the mix.
    EXPECT_GT(loudest, 0.2f);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(AudioClipStreamTest, AScriptClipHasAUserSoundItsDataCanBeEditedAndAStoredClipRefusesQueueCalls)
{
    // A clip produced this way has no extension record until CreateUserSound makes one, so the
    // queue calls just below are refused.
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Logged().clear();
    clip->ClearQueue();
    EXPECT_FALSE(clip->QueueAudioData("abcd", 4));
    EXPECT_EQ(CountLogged("Trying to call void AudioClip::ClearQueue() on non-legacy AudioClip!"), 1);
    // The shorter text matches both refusals, one from ClearQueue and one from QueueAudioData,
    // hence 2.
    EXPECT_EQ(CountLogged("on non-legacy AudioClip!"), 2);

    Logged().clear();
    ASSERT_TRUE(clip->CreateUserSound("Made", 1000, 2, 22050, false));
    EXPECT_STREQ(clip->GetName(), "Made");
    ASSERT_TRUE(clip->m_Sound.IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(clip->GetSampleCount(), 1000);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    // 100 frames of 2 channels need 200 floats. With offset 10 they cover frames 10 to 109 of the
    // 1000.
    std::vector<float> written(200, 0.25f);
    EXPECT_TRUE(clip->SetData(written.data(), 100, 10));
    // Filled with a value that was never written, so samples GetData leaves untouched would show
    // up in the comparison.
    std::vector<float> read(200, -1.0f);
    EXPECT_TRUE(clip->GetData(read.data(), 100, 10));
    EXPECT_EQ(read, written);
    // The same call that was refused above now succeeds, because the clip has its extension
    // record.
    EXPECT_TRUE(clip->QueueAudioData("abcd", 4));
    char out[4] = {};
    EXPECT_TRUE(clip->GetQueuedAudioData(out, 4));
    EXPECT_EQ(std::string(out, 4), "abcd");
    DestroyObjectChecked(clip, true);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}
// The user sound's three callbacks as the kit calls them: their own failure codes for user data
// that is not a clip's sound record, the non-legacy error for a clip without an extension record,
// and the movie read waiting (54) until the queue holds the block.
TEST_F(AudioClipStreamTest, TheSoundCallbacksRefuseForeignUserDataAndTheMovieReadWaitsForItsQueue)
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // This clip never gets an extension record; it later stands in as the owner of the other
    // clip's sound record.
    auto* plain = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ASSERT_TRUE(clip->CreateUserSound("Made", 1000, 1, 22050, true));
    SoundHandle::Instance* instance = clip->m_Sound.GetInstance();
    ASSERT_NE(instance, nullptr);
    // The instance may hold its kit sound in either field, so the second is used when the first is
    // null.
    FMOD::Sound* kitSound = instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB;
    ASSERT_NE(kitSound, nullptr);
    auto* sound = reinterpret_cast<FMOD_SOUND*>(kitSound);
    void* record = nullptr;
    // The loop below overwrites the user data, so the real record is saved here and put back
    // afterwards.
    ASSERT_EQ(kitSound->getUserData(&record), FMOD_OK);
    ASSERT_NE(record, nullptr);

    char block[8] = {};
    int foreign = 7;
    for (void* userData : {static_cast<void*>(nullptr), static_cast<void*>(&foreign)})
    {
        ASSERT_EQ(kitSound->setUserData(userData), FMOD_OK);
        // The three codes differ, so a result shows which callback refused.
        EXPECT_EQ(int(AudioClip::ScriptPCMReadCallback(sound, block, sizeof(block))), 22);
        EXPECT_EQ(int(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 10, FMOD_TIMEUNIT_PCM)), 20);
        EXPECT_EQ(int(AudioClip::moviepcmread(sound, block, sizeof(block))), 23);
    }
    ASSERT_EQ(kitSound->setUserData(record), FMOD_OK);

    // The record owned by a clip without an extension record.
    Logged().clear();
    // The callbacks find their clip through the record's owner. Swapping the owner leaves the user
    // data valid but leads to a clip without an extension record, which is a different refusal
    // from the one above.
    instance->m_Owner = plain;
    AudioClip::ScriptPCMReadCallback(sound, block, sizeof(block));
    AudioClip::ScriptPCMSetPositionCallback(sound, 0, 10, FMOD_TIMEUNIT_PCM);
    AudioClip::moviepcmread(sound, block, sizeof(block));
    // Each message carries the full signature of its callback, so a count of 1 per signature shows
    // that each reported once under its own name.
    for (const char* signature : {"FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)",
                                  "FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned int, "
                                  "FMOD_TIMEUNIT)",
                                  "FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)"})
        EXPECT_EQ(CountLogged((std::string("Trying to call ") + signature + " on non-legacy AudioClip!").c_str()), 1)
            << signature;
    // The true owner must be back before the callbacks are expected to work and before the clips
    // are destroyed.
    instance->m_Owner = clip;

    // Without a runtime the script read answers silence; the movie read waits for whole blocks.
    std::memset(block, 0x7f, sizeof(block));
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, block, sizeof(block)), FMOD_OK);
    // The block was filled with 0x7f, so zeros prove that the callback wrote silence over all 8
    // bytes.
    EXPECT_EQ(std::string(block, sizeof(block)), std::string(sizeof(block), '\0'));
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 10, FMOD_TIMEUNIT_PCM), FMOD_OK);
    clip->ClearQueue();
    EXPECT_EQ(AudioClip::moviepcmread(sound, block, sizeof(block)), FMOD_ERR_NOTREADY);
    ASSERT_TRUE(clip->QueueAudioData("abcd", 4));
    // Only 4 of the 8 bytes asked for are queued. The refused read must leave them in place: the
    // later read returns "abcdefgh", starting with these same bytes.
    EXPECT_EQ(AudioClip::moviepcmread(sound, block, sizeof(block)), FMOD_ERR_NOTREADY);
    ASSERT_TRUE(clip->QueueAudioData("efgh", 4));
    EXPECT_EQ(AudioClip::moviepcmread(sound, block, sizeof(block)), FMOD_OK);
    EXPECT_EQ(std::string(block, sizeof(block)), "abcdefgh");
    DestroyObjectChecked(clip, true);
    DestroyObjectChecked(plain, true);
}
} // namespace soundlayertests
