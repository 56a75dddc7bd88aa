// Clips of MPEG audio and tracker modules stored as subsounds of their resource's bank: a tracker
// clip loads blocking whatever it asks and gets one kit sound per playback when kept compressed;
// an MP3 clip decoded on load plays its tone through an audio source.
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <vector>

namespace encodedcliptests
{
using namespace soundlayertests;

// Holds at most one clip and one game object per test, so a test that stops early at a failed
// ASSERT still has them destroyed.
class EncodedClipTest : public SoundManagerTest
{
protected:
    // The order matters: the game object goes first, so its audio source is gone before the clip
    // it plays, and the base fixture is torn down last, while nothing made here is left.
    void TearDown() override
    {
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject, true);
        if (clip != nullptr)
            DestroyObjectChecked(clip, true);
        SoundManagerTest::TearDown();
    }
    // Builds a clip whose resource holds a single subsound with the given encoded bytes. Channels,
    // frequency and length are set by hand as the clip's declared values. The clip is kept in the
    // member, so TearDown owns it and a second call in one test would lose the first clip.
    AudioClip* MakeClip(int encodedType, const std::vector<unsigned char>& bytes, int channels, int frequency, float length)
    {
        clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        clip->SetName("Encoded");
        clip->m_Channels = channels;
        clip->m_Frequency = frequency;
        clip->m_Length = length;
        audiokit::SampleBankSubsound subsound;
        subsound.encodedType = encodedType;
        subsound.data = bytes;
        clip->m_Resource = WriteResource({subsound});
        return clip;
    }
    // Answers UNKNOWN for a missing instance or kit sound, so a comparison fails with a readable
    // value instead of crashing.
    static FMOD_SOUND_TYPE KitType(const SoundHandle::Instance* instance)
    {
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        if (instance != nullptr && instance->m_Sound != nullptr)
            instance->m_Sound->getFormat(&type, nullptr, nullptr, nullptr);
        return type;
    }
    // The mixer's output rate, which the tests use to turn seconds into sample counts.
    int MixRate()
    {
        int rate = 0;
        manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        return rate;
    }

    AudioClip* clip = nullptr;
    GameObject* gameObject = nullptr;
};

TEST_F(EncodedClipTest, ACompressedTrackerClipLoadsBlockingAndGetsAKitSoundPerPlayback)
{
    const audiokit::ModFixture mod;
    MakeClip(FMOD_SOUND_TYPE_MOD, audiokit::ModBytes(mod), 2, MixRate(), float(mod.Seconds()));
    // Asks for a background load of a tracker clip kept compressed. The test expects that wish to
    // be overruled: one message is logged and the load finishes inside LoadAudioData.
    clip->m_IsTrackerFormat = true;
    clip->m_LoadType = 1;
    clip->m_LoadInBackground = true;
    clip->m_PreloadAudioData = false;
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(CountLogged("At present background loading of tracked music files is not supported and will therefore "
                          "block the system."),
              1);
    // Blocking: loaded without an update.
    ASSERT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    SoundHandle::Instance* first = clip->m_Sound.GetInstance();
    EXPECT_EQ(KitType(first), FMOD_SOUND_TYPE_MOD);
    EXPECT_NE(first->m_Mode & FMOD_ACCURATETIME, 0u);
    EXPECT_NE(first->m_Mode & FMOD_CREATECOMPRESSEDSAMPLE, 0u);
    // The tolerance is one tracker tick: 2.5 / tempo seconds, or 0.02 s at a tempo of 125.
    EXPECT_NEAR(clip->GetLength(), mod.Seconds(), 2.5 / mod.tempo);

    SoundChannel a = clip->CreateChannel(false, 0);
    SoundChannel b = clip->CreateChannel(false, 0);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    SoundHandle::Instance* second = b->GetSound().GetInstance();
    ASSERT_NE(second, nullptr);
    // The first playback takes the instance made by the load; the second finds it in use and gets
    // another.
    EXPECT_EQ(a->GetSound().GetInstance(), first);
    EXPECT_NE(second, first);
    EXPECT_NE(second->m_Sound, first->m_Sound) << "a kit sound of its own";
    EXPECT_EQ(KitType(second), FMOD_SOUND_TYPE_MOD);
    // The two instances link to each other, a closed ring of exactly two.
    EXPECT_EQ(first->m_RingNext, second);
    EXPECT_EQ(second->m_RingNext, first);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying());
    a->Stop();
    b->Stop();
    manager->GetFMODSystem()->update();
    // The background-loading message is still the only one, so playing and stopping logged
    // nothing.
    EXPECT_EQ(Logged().size(), 1u) << Logged().back();
}

TEST_F(EncodedClipTest, AnMp3ClipDecodedOnLoadPlaysItsToneThroughASource)
{
    MakeClip(FMOD_SOUND_TYPE_MPEG, audiokit::Mp3Bytes(440.0, 2, 44100, 44100), 2, 44100, 1.0f);
    clip->m_LoadType = 0;
    ASSERT_TRUE(clip->LoadAudioData());
    ASSERT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(KitType(clip->m_Sound.GetInstance()), FMOD_SOUND_TYPE_MPEG);
    // One second at 44100 Hz, give or take one MPEG frame of 1152 samples, since encoded audio
    // comes in whole frames.
    EXPECT_NEAR(double(clip->GetSampleCount()), 44100.0, 1152.0);
    EXPECT_EQ(clip->GetFrequency(), 44100);

    gameObject = CreateGameObject("Speaker", true, 0, "Transform", "AudioSource", nullptr);
    ASSERT_NE(gameObject, nullptr);
    auto* source = static_cast<AudioSource*>(gameObject->QueryComponentByType(AudioSource::s_TypeRecord));
    ASSERT_NE(source, nullptr);
    source->Reset();
    source->SetAudioClip(clip);
    source->Play(0.0);
    // The manager is updated before the playing check and before any mixing, to carry the source's
    // start through.
    manager->Update();
    ASSERT_TRUE(source->IsPlaying());
    unsigned block = 0;
    manager->GetFMODSystem()->getDSPBufferSize(&block, nullptr);
    const int rate = MixRate();
    // Only whole blocks can be mixed. At 48000 Hz with blocks of 1024, 0.6 s is 28800 frames, so
    // 28 blocks or 28672 frames are rendered into 57344 interleaved floats.
    const unsigned blocks = unsigned(rate * 0.6) / block;
    std::vector<float> stereo(size_t(blocks) * block * 2);
    ASSERT_EQ(audiokit::MixBlocks(manager->GetFMODSystem(), blocks, stereo.data()), FMOD_OK);
    std::vector<float> left;
    // Skips the first tenth of a second, where the start could disturb the measurement, and takes
    // every second float, the left channel. With the same numbers it starts at float 9600.
    for (size_t i = size_t(rate / 10) * 2; i < stereo.size(); i += 2)
        left.push_back(stereo[i]);
    float peak = 0.0f;
    for (float sample : left)
        peak = std::max(peak, std::fabs(sample));
    // Rules out silence first, as a frequency found in near-silence would prove nothing.
    EXPECT_GT(peak, 0.05f);
    EXPECT_NEAR(audiokit::DominantHz(left, rate, 420.0, 460.0, 0.25), 440.0, 2.0);
    source->Stop(true);
    manager->Update();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}
} // namespace encodedcliptests
