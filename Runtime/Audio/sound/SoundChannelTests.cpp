// Channels over the real kit and its call trace: what a channel buffers while its sound loads and
// the order the kit receives it in, the setters' rules once a kit channel exists, and the sound
// layer's play paths (streams played twice, failed and disposed sounds, a full voice table).
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Audio/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace soundlayertests
{
namespace
{
// A call without arguments in parentheses comes back whole, since find then yields npos and substr
// takes everything.
std::string NameOf(const std::string& call)
{
    return call.substr(0, call.find('('));
}

// Order and repeats are kept, so comparing the result with a list checks the sequence and the
// count of kit calls together.
std::vector<std::string> Names(const std::vector<std::string>& calls)
{
    std::vector<std::string> names;
    for (const std::string& call : calls)
        names.push_back(NameOf(call));
    return names;
}

// Steps the manager and the kit until the instance leaves the loading list (bounded).
void UpdateUntilLoaded(AudioManager& manager, const SoundHandle& handle)
{
    // The handle is tested first because a failed load empties it, and GetInstance must not be
    // dereferenced then. After 2000 passes the loop gives up silently, so callers have to assert
    // the state they waited for.
    for (int i = 0; i < 2000 && handle.IsValid() && GetSoundManager()->IsLoading(*handle.GetInstance()); ++i)
    {
        GetSoundManager()->Update();
        // This still runs once after the manager update that ends the loading, so a trace can hold
        // kit calls made after the channel was set up.
        manager.GetFMODSystem()->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// FMOD_NONBLOCKING lets the open return before the sound is ready, which gives the tests a period
// in which a channel has no kit channel yet.
constexpr FMOD_MODE kNonBlocking = 0x2 | 0x10 | 0x40 | 0x100 | FMOD_NONBLOCKING;
} // namespace

class SoundChannelTest : public SoundManagerTest
{
protected:
    // 22050 frames at 44100 Hz last half a second, so the start positions the tests set (441
    // frames, 10 ms) lie well inside the sound.
    StreamedResource Tone() { return WriteResource({Subsound(2, 2, 22050, 44100)}); }
};

TEST_F(SoundChannelTest, AChannelOfALoadingSoundBuffersEverythingAndTheKitReceivesItInOrderWhenItLoads)
{
    SoundHandle handle = GetSoundManager()->GetHandle(Tone(), 0, kNonBlocking, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    // Without this the test could pass its setters straight to a kit channel and prove nothing
    // about buffering.
    ASSERT_TRUE(GetSoundManager()->IsLoading(*handle.GetInstance()));
    FMOD::ChannelGroup* master = nullptr;
    // Fetched before the recorder starts, so this kit call cannot count against the empty trace
    // expected further down.
    manager->GetFMODSystem()->getMasterChannelGroup(&master);

    audiokit::CallTraceRecorder trace;
    // Created under the recorder, so the empty trace also shows that making a channel for a
    // loading sound calls nothing in the kit.
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    const FMOD_VECTOR position{1, 2, 3};
    const FMOD_VECTOR velocity{4, 5, 6};
    // Set in an order unlike the kit's, so the trace shows the buffer's own order.
    channel->SetVolume(0.5f);
    channel->set3DSpread(90.0f);
    channel->set3DPanLevel(0.5f);
    channel->set3DMinMaxDistance(2.0f, 30.0f);
    channel->set3DDopplerLevel(0.7f);
    channel->set3DConeSettings(90.0f, 180.0f, 0.2f);
    channel->set3DConeOrientation(FMOD_VECTOR{0, 0, 1});
    channel->set3DAttributes(&position, &velocity);
    channel->setPan(-0.25f);
    // The three delay types are set from the highest index to the lowest. The buffer keeps one
    // slot and one flag per type, and the kit gets them by rising index: 1 (start), 2 (end), 3
    // (pause).
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 900000);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 800000);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1);
    channel->setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES{-100, -200, 0});
    channel->setPriority(64);
    channel->setChannelGroup(master);
    // At 44100 Hz, 10 ms and 441 samples are the same place. The two units have separate dirty
    // flags, so neither replaces the other and the kit receives two setPosition calls.
    channel->SetPositionMS(10);
    channel->SetPositionPCM(441);
    channel->SetLoop(true);
    channel->setCallback(&SoundChannelInstance::FMODChannelCallback);
    channel->setMute(true);
    // The streamed front() runs only when the check fails, so it is never called on an empty list.
    // The same form is used for the log checks at the end of the tests.
    EXPECT_TRUE(trace.Calls().empty()) << trace.Calls().front();
    // With no kit channel the instance answers for itself: virtual, not playing, and the position
    // taken from the buffer.
    EXPECT_TRUE(channel->isVirtual());
    EXPECT_FALSE(channel->isPlaying());
    EXPECT_EQ(channel->GetPositionPCM(), 441u);

    UpdateUntilLoaded(*manager, handle);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    std::vector<std::string> names =
        Names(trace.CallsStartingWith({"System::playSound", "Channel::"}));
    // The kit's update that follows asks the rolloff callback, which reads the channel's owner.
    while (!names.empty() && names.back() == "Channel::getUserData")
        names.pop_back();
    // The first setCallback belongs to the channel's set-up, the second is the buffered one. The
    // buffered values run from setMute to set3DSpread. Volume and pitch are fields of the
    // instance, not of the buffer, so they follow it, and setPaused comes last, when all other
    // values are in place.
    const std::vector<std::string> expected = {
        "System::playSound", "Channel::setUserData", "Channel::setCallback", "Channel::getFrequency",
        "Channel::setMute", "Channel::setCallback", "Channel::setMode", "Channel::setPosition",
        "Channel::setPosition", "Channel::setChannelGroup", "Channel::setPriority", "Channel::setReverbProperties",
        "Channel::setDelay", "Channel::setDelay", "Channel::setDelay", "Channel::setPan",
        "Channel::set3DAttributes", "Channel::set3DConeOrientation", "Channel::set3DConeSettings",
        "Channel::set3DDopplerLevel", "Channel::set3DMinMaxDistance", "Channel::set3DPanLevel",
        "Channel::set3DSpread", "Channel::setVolume", "Channel::setFrequency", "Channel::setPaused"};
    EXPECT_EQ(names, expected);
    const std::vector<std::string> delays = trace.CallsStartingWith({"Channel::setDelay"});
    ASSERT_EQ(delays.size(), 3u);
    // Only the start of the text is compared, because a traced call also carries its result after
    // the arguments.
    EXPECT_EQ(delays[0].find("Channel::setDelay(1, 0, 1)"), 0u) << delays[0];
    EXPECT_EQ(delays[2].find("Channel::setDelay(3, 0, 900000)"), 0u) << delays[2];
    const std::vector<std::string> positions = trace.CallsStartingWith({"Channel::setPosition"});
    // The sample position goes first although the millisecond one was set first; the text of a 10
    // ms call would not contain 441.
    EXPECT_NE(positions[0].find("441"), std::string::npos) << positions[0];
    float volume = 0.0f;
    channel->GetFMODChannel()->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(SoundChannelTest, SettersOfAPlayingChannelPassClampedValuesAndAnEndedChannelEmptiesItsHandles)
{
    // Velocity alone before the kit channel: it arrives with the buffered (default) position.
    SoundHandle loading = GetSoundManager()->GetHandle(Tone(), 0, kNonBlocking, 0, nullptr);
    SoundChannel early = loading.CreateChannel(true);
    const FMOD_VECTOR velocity{7, 8, 9};
    // A null position leaves the buffered position untouched, here its zero default, while the
    // velocity is stored.
    early->set3DAttributes(nullptr, &velocity);
    UpdateUntilLoaded(*manager, loading);
    ASSERT_NE(early->GetFMODChannel(), nullptr);
    // Starting from -1 makes the zero read back below proof that the kit wrote it.
    FMOD_VECTOR kitPosition{-1, -1, -1};
    FMOD_VECTOR kitVelocity{};
    early->GetFMODChannel()->get3DAttributes(&kitPosition, &kitVelocity);
    EXPECT_EQ(kitVelocity.y, 8.0f);
    EXPECT_EQ(kitPosition.x, 0.0f);

    SoundHandle handle = GetSoundManager()->GetHandle(Tone(), 0, kSample, 0, nullptr);
    SoundChannel channel = handle.CreateChannel(true);
    // This sound is not opened with FMOD_NONBLOCKING, so the kit channel is there as soon as the
    // channel is created and no update is needed.
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    audiokit::CallTraceRecorder trace;
    struct Case
    {
        float minimum, maximum;
        const char* passed;
    };
    // The minimum is raised to 0 first, then the maximum to at least that minimum: (-1, -5)
    // becomes (0, 0), (3, 1) becomes (3, 3), and (1, 4) passes unchanged.
    for (const Case& c : {Case{-1.0f, -5.0f, "(0, 0)"}, Case{3.0f, 1.0f, "(3, 3)"}, Case{1.0f, 4.0f, "(1, 4)"}})
    {
        channel->set3DMinMaxDistance(c.minimum, c.maximum);
        const std::vector<std::string> calls = trace.CallsStartingWith({"Channel::set3DMinMaxDistance"});
        ASSERT_FALSE(calls.empty());
        EXPECT_NE(calls.back().find(c.passed), std::string::npos) << calls.back();
        // The buffer keeps the caller's raw numbers; only what goes to the kit is clamped. The
        // flag stays clear because the value has already been passed on.
        EXPECT_EQ(channel->GetBuffer().minDistance, c.minimum);
        EXPECT_EQ(channel->GetBuffer().maxDistance, c.maximum);
        EXPECT_FALSE(channel->GetBuffer().minMaxDistanceDirty);
    }
    channel->set3DPanLevel(2.0f);
    channel->set3DSpread(-10.0f);
    // A pan level of 2 is cut to 1 and a spread of -10 is raised to 0, while the buffer still
    // reads 2 below.
    EXPECT_NE(trace.CallsStartingWith({"Channel::set3DPanLevel"}).back().find("(1)"), std::string::npos);
    EXPECT_NE(trace.CallsStartingWith({"Channel::set3DSpread"}).back().find("(0)"), std::string::npos);
    EXPECT_EQ(channel->GetBuffer().panLevel, 2.0f);

    // Stopped: the kit's end callback inside System::update deletes the instance.
    SoundChannel kept = channel;
    channel->Stop();
    manager->GetFMODSystem()->update();
    EXPECT_FALSE(kept.IsValid());
    // The arrow operator gives null on an ended channel, so a holder must check IsValid before
    // calling through it.
    EXPECT_EQ(kept.operator->(), nullptr);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(SoundChannelTest, AStreamPlayedTwiceGetsASecondInstanceInItsRingAndReleasingTheFirstDisposesOnlyIt)
{
    const StreamedResource resource = Tone();
    const FMOD_MODE stream = 0x2 | 0x10 | 0x40 | FMOD_CREATESTREAM;
    SoundHandle first = GetSoundManager()->GetHandle(resource, 0, stream, kSoundOnePerPlayback, nullptr);
    ASSERT_TRUE(first.IsValid());
    SoundHandle::Instance* firstInstance = first.GetInstance();
    SoundChannel a = first.CreateChannel(true);
    // Both handles name the same instance up to the next CreateChannel. That instance is already
    // in use by the first playback, so the call moves the second handle to a new one.
    SoundHandle second = first;
    SoundChannel b = second.CreateChannel(true);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    SoundHandle::Instance* secondInstance = second.GetInstance();
    ASSERT_NE(secondInstance, firstInstance);
    EXPECT_EQ(secondInstance->m_Resource, firstInstance->m_Resource);
    // With two members the ring closes on itself: each one's next is the other.
    EXPECT_EQ(firstInstance->m_RingNext, secondInstance);
    EXPECT_EQ(secondInstance->m_RingNext, firstInstance);

    // The order matters: the kit update ends the stopped channel, the release drops the handle,
    // and the manager's update then does the disposing. One loaded sound, the second, must be
    // left.
    a->Stop();
    manager->GetFMODSystem()->update();
    first.Release();
    GetSoundManager()->Update();
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(GetSoundManager()->CountLoaded(), 1);
    EXPECT_TRUE(b.IsValid());
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(SoundChannelTest, PlayFailuresAreReportedAndAFailedLoadNeverStartsItsPendingChannels)
{
    // A bank whose file ends before its data: opening it non-blocking fails on the loading side.
    StreamedResource broken = Tone();
    // Only the recorded size shrinks; the written data stays as it was.
    broken.m_Size -= 64;
    SoundHandle failing = GetSoundManager()->GetHandle(broken, 0, kNonBlocking, 0, nullptr);
    ASSERT_TRUE(failing.IsValid());
    {
        audiokit::CallTraceRecorder trace;
        // Created unpaused, so a playSound call would show up in the trace if the failed sound
        // were ever started.
        SoundChannel pending = failing.CreateChannel(false);
        ASSERT_TRUE(pending.IsValid());
        // The update that sees it fail disposes it, and the same update's disposed walk destroys it
        // (it no longer loads) with its pending channel.
        int destroyed = 0;
        for (int i = 0; i < 2000 && failing.IsValid(); ++i)
        {
            EXPECT_NE(failing->GetLoadState(), SoundHandleShared::kLoaded);
            GetSoundManager()->Update();
            // Read after each update and summed, so the check below covers the whole wait and not
            // just its last pass.
            destroyed += GetSoundManager()->GetCounters().disposedDestroyed;
            manager->GetFMODSystem()->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(failing.IsValid());
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(pending.IsValid());
        // Creating a channel from an emptied handle is allowed and gives an invalid channel.
        EXPECT_FALSE(failing.CreateChannel(false).IsValid());
        EXPECT_TRUE(trace.CallsStartingWith({"System::playSound"}).empty());
    }

    // A disposed sound refuses to play.
    SoundHandle handle = GetSoundManager()->GetHandle(Tone(), 0, kSample, 0, nullptr);
    handle.GetInstance()->m_Disposed = true;
    Logged().clear();
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_EQ(CountLogged("Error: Trying to play disposed sound!\n"), 1);
    // Put back because the same handle is used again below.
    handle.GetInstance()->m_Disposed = false;

    // A sound-layer call off the main thread names itself.
    Logged().clear();
    // The join makes sure the message has been logged before it is counted.
    std::thread([&] { (void)handle->GetLoadState(); }).join();
    EXPECT_EQ(CountLogged("may only be called from main thread!"), 1);
    EXPECT_EQ(CountLogged("Function int SoundHandleAPI::GetLoadState() const"), 1) << Logged().front();
}

TEST_F(SoundChannelTest, AFullVoiceTableWarnsAndGivesNoChannel)
{
    DestroyManager();
    AudioManager& small = MakeManager();
    // Set between making the manager and awaking it, so the output opens with a single voice.
    small.m_VirtualVoiceCount = 1;
    small.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(GetSoundManager(), nullptr);
    SoundHandle handle = GetSoundManager()->GetHandle(Tone(), 0, kSample, 0, nullptr);
    // Started unpaused and kept, it takes the only voice, so the next request for the same sound
    // has none left.
    SoundChannel playing = handle.CreateChannel(false);
    ASSERT_TRUE(playing.IsValid());
    Logged().clear();
    SoundChannel refused = handle.CreateChannel(false);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(CountLogged("Ran out of virtual channels. Sound will not be played."), 1);
}
// A preloaded clip's sound is made on a loading thread and integrated at awake; it plays, and with
// audio disabled a clip answers its stored facts and makes no sound.
TEST_F(SoundChannelTest, APreloadedClipMakesItsSoundOnTheLoadingThreadAndPlaysIt)
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetName("Tone");
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_Length = 2.0f;
    clip->m_Resource = WriteResource({Subsound(2, 2, 88200, 44100)});
    // The join keeps the order the clip relies on: the threaded load has finished before
    // AwakeFromLoad integrates its sound.
    std::thread([clip] { clip->PostLoadThreaded(); }).join();
    clip->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_TRUE(clip->m_Sound.IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    // The stored length agrees with the data: 2.0 s at 44100 Hz is 88200 frames.
    EXPECT_EQ(clip->m_Sound->GetLengthPCM(), 88200u);
    EXPECT_EQ(clip->GetSampleCount(), 88200);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->isPlaying());
    channel->Stop();
    manager->GetFMODSystem()->update();

    manager->m_DisableAudio = true;
    // The sound lasts 2 s, so an answer of 3.5 can only come from the stored field.
    clip->m_Length = 3.5f;
    EXPECT_EQ(clip->GetLength(), 3.5f);
    EXPECT_EQ(clip->GetLoadState(), 0);
    manager->m_DisableAudio = false;
    clip->ReleaseSound();
    EXPECT_FALSE(clip->m_Sound.IsValid());
    manager->m_DisableAudio = true;
    // With audio disabled this reports success without making a sound, so a true result does not
    // mean that m_Sound is valid.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_FALSE(clip->m_Sound.IsValid());
    manager->m_DisableAudio = false;
    DestroyObjectChecked(clip, true);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}
// A clip whose loaded state changed at run time is restored when play mode ends: one that does not
// preload loses the sound it loaded, and unloading a clip disposes every sound of its resource.
TEST_F(SoundChannelTest, ClipsLoadedAtRunTimeAreUnloadedAgainWhenPlayModeEnds)
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    // Keeps AwakeFromLoad from making the sound, so the later LoadAudioData counts as a change
    // made at run time.
    clip->m_PreloadAudioData = false;
    clip->m_Resource = WriteResource({Subsound(2, 1, 4410, 44100)});
    clip->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(clip->m_Sound.IsValid());
    EXPECT_TRUE(clip->LoadAudioData());
    ASSERT_TRUE(clip->m_Sound.IsValid());
    // Membership in this list marks the clip for OnExitPlayMode, which takes it off again once
    // restored.
    EXPECT_TRUE(clip->m_ModifiedNode.IsInList());
    // A second handle shows that the sound itself is destroyed, not merely let go by the clip.
    SoundHandle kept = clip->m_Sound;
    GetSoundManager()->OnExitPlayMode();
    EXPECT_FALSE(clip->m_ModifiedNode.IsInList());
    EXPECT_FALSE(clip->m_Sound.IsValid());
    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(GetSoundManager()->CountLoaded(), 0);
    DestroyObjectChecked(clip, true);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// Closing the output releases every clip's sound before the sound layer goes.
TEST_F(SoundChannelTest, ClosingTheOutputReleasesEveryClipsSound)
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_Resource = WriteResource({Subsound(2, 1, 4410, 44100)});
    // No threaded load ran before this, so the awake makes the sound itself.
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(clip->m_Sound.IsValid());
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    // The clip and the channel handle both outlive the manager: the clip must have let go of its
    // sound, and the handle must answer invalid instead of pointing at a deleted instance.
    DestroyManager();
    EXPECT_TRUE(clip->m_Sound.IsNull());
    EXPECT_FALSE(channel.IsValid());
    // With the sound layer gone the clip still answers, with 0.
    EXPECT_EQ(clip->GetLoadState(), 0);
    DestroyObjectChecked(clip, true);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// An AAC clip's sound loops past the codec's 2112 priming frames: 2112 to frequency x length + 2112.
TEST_F(SoundChannelTest, AnAACClipsSoundLoopsPastItsPrimingFrames)
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_Length = 1.0f;
    clip->m_CompressionFormat = 7;
    // The data holds 46300 frames, enough for the loop end at 1.0 x 44100 + 2112 = 46212.
    clip->m_Resource = WriteResource({Subsound(2, 1, 46300, 44100)});
    audiokit::CallTraceRecorder trace;
    // Called directly, without an awake, so the trace covers one load and must show exactly one
    // setLoopPoints call.
    clip->LoadSoundFromResource();
    ASSERT_TRUE(clip->m_Sound.IsValid());
    const std::vector<std::string> loops = trace.CallsStartingWith({"Sound::setLoopPoints"});
    ASSERT_EQ(loops.size(), 1u);
    // The 2 after each point is the kit's PCM sample unit, and the 0 is its success result.
    EXPECT_EQ(loops[0].find("Sound::setLoopPoints(2112, 2, 46212, 2) = 0"), 0u) << loops[0];
    DestroyObjectChecked(clip, true);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}
} // namespace soundlayertests
