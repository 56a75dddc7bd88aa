// Audio sources over the real kit in its non-realtime mode: scheduling on the DSP clock (seen in
// the mixed output), the play/pause/stop life cycle with one-shots, routing into the source's
// groups, the per-channel parameters (rolloff, reverb send, Doppler) and the stored form with its
// clamps and upgrades.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include "Platform/AudioKit/AudioKitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace audiosourcetests
{
using namespace audiotests;

// One second of audio is 44100 frames, so the tests turn times into frame numbers by multiplying:
// 0.25 s is frame 11025 and 0.5 s is frame 22050.
constexpr int kRate = 44100;
// The DSP clock moves in steps of this many ticks for each block mixed, so ten blocks are 5120
// ticks.
constexpr unsigned kBlock = 512;

// Gives each test a running audio manager, a game object with one source and a one-second clip.
// Nothing advances by itself: Play only schedules, manager->Update() starts what is scheduled and
// delivers ended channels, and Mix moves the DSP clock. A test that leaves out one of these steps
// sees the state before it.
class AudioSourceTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        drivers.Add("Speakers");
        AudioManager& audio = MakeManager();
        // Both values are set before AwakeFromLoad because the frame numbers and the buffer sizes
        // in Mix are computed from the same two constants.
        audio.m_SampleRate = kRate;
        audio.m_DSPBufferSize = kBlock;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        // A clock at 0 reads as "no pause recorded": every test starts a few blocks in.
        Mix(4);
        gameObject = CreateGameObject("Speaker", true, 0, "Transform", "AudioSource", nullptr);
        ASSERT_NE(gameObject, nullptr);
        source = static_cast<AudioSource*>(gameObject->QueryComponentByType(AudioSource::s_TypeRecord));
        ASSERT_NE(source, nullptr);
        // A constructed source is fully 3D, while a reset one has a spatial blend of 0. The tests
        // that compare output samples need the 2D form, where distance to a listener does not
        // change the gain.
        source->Reset();
        // A constant level makes the very first frame of the clip nonzero, so FirstSounding finds
        // the exact start. A sine would begin with a zero sample and be reported one frame late.
        clip = MakeClip(std::vector<float>(kRate, 0.25f));
        source->SetAudioClip(clip);
        // Messages logged during the setup must not count in the tests that expect an empty log.
        Logged().clear();
    }
    void TearDown() override
    {
        // The game object goes first and takes the source with it, so the clips are destroyed only
        // after their user is gone. The pointer is still null when SetUp stopped at an assertion
        // before creating the object.
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject, true);
        for (AudioClip* made : clips)
            DestroyObjectChecked(made, true);
        AudioEngineTest::TearDown();
    }

    // Makes a mono clip at kRate from the given samples. The fixture keeps it in clips and
    // destroys it in TearDown, so a test must not destroy it itself. The checks are EXPECT and not
    // ASSERT because a fatal assertion can't be used in a function that returns a value.
    AudioClip* MakeClip(const std::vector<float>& samples)
    {
        auto* made = static_cast<AudioClip*>(
            Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        EXPECT_TRUE(made->CreateUserSound("Tone", int(samples.size()), 1, kRate, false));
        EXPECT_TRUE(made->SetData(samples.data(), int(samples.size()), 0));
        clips.push_back(made);
        return made;
    }

    // Mixed stereo frames of the next blocks.
    std::vector<float> Mix(unsigned blocks)
    {
        // Each block holds 512 frames of two interleaved samples, so Mix(4) returns 4096 floats.
        // Calling it also moves the clock on, even when the result is dropped.
        std::vector<float> out(size_t(blocks) * kBlock * 2);
        EXPECT_EQ(audiokit::MixBlocks(manager->GetFMODSystem(), blocks, out.data()), FMOD_OK);
        return out;
    }

    // Returns a frame number and not an index into the interleaved samples: a first nonzero value
    // at index 1025 belongs to the pair at 1024 and gives frame 512. A buffer of silence gives -1.
    static long FirstSounding(const std::vector<float>& stereo)
    {
        for (size_t i = 0; i + 1 < stereo.size(); i += 2)
            if (stereo[i] != 0.0f || stereo[i + 1] != 0.0f)
                return long(i / 2);
        return -1;
    }

    // A null group or a failed call gives an empty name, so a comparison with an expected name
    // fails in the test's report and does not crash.
    static std::string GroupName(FMOD::ChannelGroup* group)
    {
        char name[64] = {};
        if (group == nullptr || group->getName(name, sizeof(name)) != FMOD_OK)
            return "";
        return name;
    }
    // Yields null for a null group or one without a parent, which GroupName accepts, so the two
    // calls can be nested without checks between them.
    static FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return parent;
    }

    GameObject* gameObject = nullptr;
    // A component of gameObject, destroyed along with it and not separately.
    AudioSource* source = nullptr;
    AudioClip* clip = nullptr;
    // Holds every clip from MakeClip, the fixture's own one included, so each is destroyed once.
    std::vector<AudioClip*> clips;
};

// Check 1: where each Play time starts on the DSP clock, seen as the first sounding frame.
TEST_F(AudioSourceTest, PlayTimesStartOnTheDSPClockAsTheOutputShows)
{
    struct Case
    {
        const char* what;
        double time;
        double expectedSeconds; // after the clock at the update; < 0: absolute from the pause-free origin
    };
    const Case cases[] = {{"now", 0.0, 0.0}, {"deprecated one-second delay", -1.0, 1.0}, {"half a second", -0.5, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The recorder is made before Play so that it sees the kit calls of both Play and the
        // following update. It lives for one pass of the loop, so calls of an earlier case are not
        // counted.
        audiokit::CallTraceRecorder trace;
        source->Play(c.time);
        // No update has run yet, so the channel has not been started. A scheduled source already
        // answers true here.
        EXPECT_TRUE(source->IsPlaying()) << "scheduled and not paused";
        const uint64_t clock = manager->GetDSPClock();
        manager->Update();
        EXPECT_TRUE(source->IsInPlayingList());
        const std::vector<std::string> delays = trace.CallsStartingWith({"Channel::setDelay"});
        // A start at time 0 takes effect in the update itself and needs no delay on the channel. A
        // delayed start sets it exactly once.
        if (c.time == 0.0)
            EXPECT_TRUE(delays.empty()) << delays.front();
        else
            EXPECT_EQ(delays.size(), 1u);
        // The buffer reaches four blocks past the block of the expected start. For half a second,
        // 22050 / 512 gives 43, and 47 blocks are 24064 frames, which contain frame 22050.
        const std::vector<float> out = Mix(unsigned((c.expectedSeconds * kRate) / kBlock) + 4);
        // The channel starts at the clock read in the update plus the delay, sample exact.
        EXPECT_EQ(FirstSounding(out), long(c.expectedSeconds * kRate)) << clock;
        // The case is stopped and two blocks are mixed away, because a leftover sound at the head
        // of the next buffer would be taken for the next case's start.
        source->Stop(true);
        manager->Update();
        Mix(2);
    }
}

TEST_F(AudioSourceTest, AnAbsoluteStartCountsPausedTicksAndAPauseBeforeTheStartDelaysItByItsLength)
{
    // Pause-free DSP time 3.0 lies 3 s past the paused ticks.
    manager->SetApplicationPause(true);
    // These ten blocks pass while the application is paused, so they add 5120 ticks to the clock
    // that do not count as playing time.
    Mix(10);
    manager->SetApplicationPause(false);
    const uint64_t pausedTicks = manager->GetPausedTicks();
    ASSERT_EQ(pausedTicks, 10u * kBlock);
    {
        audiokit::CallTraceRecorder trace;
        // A positive time is a point on the clock and not a delay. The pause-free clock is 5120
        // ticks behind the kit's clock here, so the start must be 3 x 44100 + 5120 = 137420.
        source->Play(3.0);
        manager->Update();
        const uint64_t start = 3u * kRate + pausedTicks;
        const std::vector<std::string> delays = trace.CallsStartingWith({"Channel::setDelay"});
        ASSERT_EQ(delays.size(), 1u);
        // The delay is looked up as decimal text in the recorded call. The kit takes the 64-bit
        // clock as two 32-bit halves, and a start of 137420 fits in the low one, which the cast
        // selects.
        EXPECT_NE(delays[0].find(std::to_string(unsigned(start))), std::string::npos) << delays[0];
        source->Stop(true);
        manager->Update();
    }
    // A start half a second away, then a pause of 20 blocks before it fires: it sounds 20 blocks later.
    source->Play(-0.5);
    manager->Update();
    // Eight blocks are 4096 frames, well short of the start at 22050, so the pause that follows
    // falls while the channel is still waiting.
    std::vector<float> all = Mix(8);
    manager->SetApplicationPause(true);
    const std::vector<float> paused = Mix(20);
    EXPECT_EQ(FirstSounding(paused), -1);
    manager->SetApplicationPause(false);
    const std::vector<float> after = Mix(unsigned(kRate / 2 / kBlock) + 4);
    // The three buffers are joined in the order they were mixed, so the frame number counts from
    // the update that scheduled the start. It is 22050 + 20 x 512 = 32290, which lies 17954 frames
    // into the last buffer.
    all.insert(all.end(), paused.begin(), paused.end());
    all.insert(all.end(), after.begin(), after.end());
    EXPECT_EQ(FirstSounding(all), long(kRate / 2) + 20 * long(kBlock));
}

// Check 2: resume in place, restart keeping one-shots, stop keeping the playing-list membership.
TEST_F(AudioSourceTest, PlayResumesAPausedSourceRestartsAPlayingOneAndStopKeepsOneShotsAndPosition)
{
    source->Play(0.0);
    manager->Update();
    Mix(2);
    // Kept to tell a resumed channel from a new one. After the restart below it is only compared
    // and no longer dereferenced, since the old instance may be gone by then.
    SoundChannelInstance* first = source->GetMainChannel().GetInstance();
    ASSERT_NE(first, nullptr);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    {
        audiokit::CallTraceRecorder trace;
        // Play on a paused source with a live channel unpauses that channel at once. No manager
        // update is needed, and the checks below run without one.
        source->Play(0.0);
        EXPECT_EQ(source->GetMainChannel().GetInstance(), first) << "no new channel";
        EXPECT_FALSE(source->IsScheduled()) << "no reschedule";
        EXPECT_TRUE(trace.CallsStartingWith({"System::playSound"}).empty());
        EXPECT_FALSE(first->IsPaused());
    }
    // The count follows playbacks started: 1 for the first Play, still 1 after the resume, 2 with
    // the one-shot and 3 after the restart.
    EXPECT_EQ(clip->GetPlayCount(), 1u) << "a resumed playback is not a new one";
    source->PlayOneShot(*clip, 0.5f);
    EXPECT_EQ(source->GetOneShotCount(), 1u);
    EXPECT_EQ(clip->GetPlayCount(), 2u);
    // The source is no longer paused, so the same call now means a restart. It replaces the main
    // channel and leaves the one-shots alone.
    source->Play(0.0);
    manager->Update();
    EXPECT_NE(source->GetMainChannel().GetInstance(), first) << "the main channel restarts";
    EXPECT_EQ(source->GetOneShotCount(), 1u) << "the one-shot plays on";
    EXPECT_EQ(clip->GetPlayCount(), 3u);
    // False ends the main channel only. IsPlaying and the playing list cover the one-shots too, so
    // both still answer true until Stop(true) ends them.
    source->Stop(false);
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_EQ(source->GetOneShotCount(), 1u);
    EXPECT_TRUE(source->IsInPlayingList()) << "a one-shot still plays";
    EXPECT_TRUE(source->IsPlaying());
    source->Stop(true);
    EXPECT_EQ(source->GetOneShotCount(), 0u);
    EXPECT_FALSE(source->IsInPlayingList());

    // A stored time starts the clip there; Stop keeps it.
    source->SetTime(0.25f);
    // There is no channel at this point, so the position is answered from the stored value: 0.25 x
    // 44100 = 11025.
    EXPECT_EQ(source->GetTimeSamples(), 11025u);
    source->Play(0.0);
    manager->Update();
    EXPECT_EQ(source->GetMainChannel()->GetBuffer().positionPCM, 11025u);
    Mix(1);
    // Only a lower bound is checked, because the position may have moved on by the block just
    // mixed.
    EXPECT_GE(source->GetTimeSamples(), 11025u);
    source->Stop(true);
    // Playback went past this point, yet the stored position is still the one SetTime gave. The
    // next Play would therefore start at 0.25 s again.
    EXPECT_EQ(source->GetTimeSamples(), 11025u);
    EXPECT_NEAR(source->GetTime(), 0.25f, 1e-6f);
    manager->Update();
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// Check 3: the group each routing puts the channels under.
TEST_F(AudioSourceTest, RoutingPutsTheDryGroupUnderTheWetGroupUnderTheFlagsOutputGroup)
{
    struct Case
    {
        const char* what;
        bool bypassEffects;
        bool bypassListenerEffects;
        bool ignoreListenerVolume;
        // The parent of the dry group shows whether the filter effects are in the path. With
        // effects bypassed it hangs directly under the output group, while the wet group keeps its
        // own place there.
        const char* dryParent;
        const char* wetParent;
    };
    const Case cases[] = {
        {"default", false, false, false, "ASrcWetGroup", "FX_UseVol"},
        {"ignore listener volume", false, false, true, "ASrcWetGroup", "FX_IgnoreVol"},
        {"bypass listener effects", false, true, false, "ASrcWetGroup", "NoFX_UseVol"},
        {"bypass listener effects, ignore volume", false, true, true, "ASrcWetGroup", "NoFX_IgnoreVol"},
        {"bypass effects", true, false, false, "FX_UseVol", "FX_UseVol"},
    };
    // The groups and the kit channel must exist before their parents can be asked for, so the
    // source is started first and rerouted while it plays.
    source->Play(0.0);
    manager->Update();
    FMOD::ChannelGroup* kitGroup = nullptr;
    ASSERT_NE(source->GetMainChannel()->GetFMODChannel(), nullptr);
    source->GetMainChannel()->GetFMODChannel()->getChannelGroup(&kitGroup);
    EXPECT_EQ(GroupName(kitGroup), "ASrcDryGroup");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All three flags are set for each case, so nothing carries over from the one before. No
        // update runs before the checks: the setters must move the groups themselves.
        source->SetIgnoreListenerVolume(c.ignoreListenerVolume);
        source->SetBypassListenerEffects(c.bypassListenerEffects);
        source->SetBypassEffects(c.bypassEffects);
        EXPECT_EQ(GroupName(source->GetDryGroup()), "ASrcDryGroup");
        EXPECT_EQ(GroupName(ParentOf(source->GetDryGroup())), c.dryParent);
        EXPECT_EQ(GroupName(ParentOf(source->GetWetGroup())), c.wetParent);
    }
}

// A one-shot the mixer finished before the kit's next update (which delivers its end) is left
// alone by what sets every channel: a new one-shot, mute and pause report no error, and the update
// then lets the finished one go.
TEST_F(AudioSourceTest, AOneShotTheMixerFinishedIsSkippedUntilTheUpdateEndsIt)
{
    // 256 frames are half a block, so the blip ends inside the first block mixed after its start.
    AudioClip* blip = MakeClip(std::vector<float>(kBlock / 2, 0.25f));
    source->PlayOneShot(*blip, 1.0f);
    manager->Update();
    // The mixer has now run past the end of the blip, but no update has followed, so the source
    // still holds a channel whose sound is over.
    Mix(2);
    ASSERT_EQ(source->GetOneShotCount(), 1u) << "its end is not delivered yet";
    source->PlayOneShot(*blip, 1.0f);
    // Muting goes through every channel of the source, the finished one included. An error from
    // the kit for that channel would appear in the log checked below.
    source->SetMute(true);
    source->SetMute(false);
    source->Pause();
    EXPECT_TRUE(Logged().empty()) << Logged().front();
    // The count drops from 2 to 1. The second one-shot was paused before any mixing, so it can't
    // have ended too.
    manager->Update();
    EXPECT_EQ(source->GetOneShotCount(), 1u) << "the finished one is gone, the new one waits paused";
}

// Check 4: what plays nothing, what warns, and the queries without channels.
TEST_F(AudioSourceTest, NoClipPlaysNothingSilentlyADisabledSourceWarnsAndQueriesWithoutChannels)
{
    // A source without any channel counts as virtual, though it is not playing.
    EXPECT_TRUE(source->IsVirtual());
    EXPECT_FALSE(source->IsPlaying());
    source->SetAudioClip(nullptr);
    source->Play(0.0);
    manager->Update();
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(Logged().empty()) << Logged().front();

    source->SetAudioClip(clip);
    source->SetEnabled(false);
    source->Play(0.0);
    source->PlayOneShot(*clip, 1.0f);
    // Play and PlayOneShot each log the warning once, hence two.
    EXPECT_EQ(CountLogged("Can not play a disabled audio source"), 2);
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    source->SetEnabled(true);
    source->Play(0.0);
    // No update has run since Play, so the source is scheduled and has not started.
    EXPECT_TRUE(source->IsScheduled());
    EXPECT_TRUE(source->IsPlaying());
    source->Pause();
    EXPECT_FALSE(source->IsPlaying()) << "scheduled but paused";
}

// Check 5: rolloff gains and reverb sends, one table each.
TEST_F(AudioSourceTest, RolloffModesAndReverbZoneMixGiveTheirGainsAndRoomLevels)
{
    struct Rolloff
    {
        const char* what;
        int mode;
        float minDistance;
        float maxDistance;
        float distance;
        float gain;
    };
    // The middle key sits exactly at 0.5, which is where distance 5 falls with a MaxDistance of
    // 10. The expected gain is that key's value and does not depend on how the curve interpolates.
    AnimationCurve custom;
    custom.AddKey(Keyframe(0.0f, 1.0f));
    custom.AddKey(Keyframe(0.5f, 0.25f));
    custom.AddKey(Keyframe(1.0f, 0.0f));
    // The logarithmic gain is MinDistance over distance, 1 / 2 = 0.5, and stays at 1 inside
    // MinDistance. The linear one falls evenly from MinDistance to MaxDistance. With both
    // distances equal that span is zero, and a point inside it must still give 1.
    const Rolloff rolloffs[] = {
        {"logarithmic inside MinDistance", kRolloffLogarithmic, 1.0f, 500.0f, 0.5f, 1.0f},
        {"logarithmic at twice MinDistance", kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 0.5f},
        {"linear with MinDistance = MaxDistance", kRolloffLinear, 1.0f, 1.0f, 0.5f, 1.0f},
        {"linear halfway", kRolloffLinear, 0.0f, 10.0f, 5.0f, 0.5f},
        {"custom at d / max", kRolloffCustom, 1.0f, 10.0f, 5.0f, 0.25f},
    };
    source->SetCustomCurve(AudioSource::kCurveRolloff, custom);
    for (const Rolloff& c : rolloffs)
    {
        SCOPED_TRACE(c.what);
        source->SetRolloffMode(c.mode);
        // The minimum is set first because SetMaxDistance keeps the maximum from going below the
        // current minimum. In the other order a maximum could be clamped against the previous
        // case's minimum.
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        EXPECT_NEAR(source->GetRolloffGain(c.distance), c.gain, 1e-5f);
    }

    struct Reverb
    {
        float mix;
        bool bypass;
        int room;
    };
    // Each case changes the level: an unchanged one is not sent again.
    const Reverb reverbs[] = {{1.0625f, false, 625}, {1.0f, true, -10000}, {0.5f, false, -602}, {0.0f, false, -10000}};
    source->Play(0.0);
    manager->Update();
    for (const Reverb& c : reverbs)
    {
        SCOPED_TRACE(c.mix);
        source->SetReverbZoneMix(c.mix);
        source->SetBypassReverbZones(c.bypass);
        // The recorder starts after the setters, so the one call counted was made by
        // UpdateAllChannels.
        audiokit::CallTraceRecorder trace;
        source->UpdateAllChannels();
        EXPECT_EQ(trace.CallsStartingWith({"Channel::setReverbProperties"}).size(), 1u);
        EXPECT_EQ(source->GetMainChannel()->getReverbProperties().Room, c.room);
    }
}

// Check 6: Doppler against a fixed test listener; all channels of one update alike.
TEST_F(AudioSourceTest, DopplerPitchFollowsTheApproachSpeedAndTheSpatialBlend)
{
    // A minimal listener whose position and velocity the test sets directly, so that the expected
    // pitch can be worked out by hand.
    struct Listener
    {
        AudioListNode node;
        float position[3] = {0.0f, 0.0f, 0.0f};
        float velocity[3] = {0.0f, 0.0f, 0.0f};
    } listener;
    listener.node.owner = &listener;
    // The lambda captures nothing and so converts to a plain function pointer. It reaches the
    // object through the owner pointer set above, which must stay valid while the node is
    // registered.
    listener.node.getPositionAndVelocity = [](void* owner, float p[3], float v[3])
    {
        auto* self = static_cast<Listener*>(owner);
        std::memcpy(p, self->position, sizeof(self->position));
        std::memcpy(v, self->velocity, sizeof(self->velocity));
    };
    manager->AddAudioListener(listener.node);
    // The source stands at x = 10; the listener closes in at 34 units/s.
    auto* transform = static_cast<Transform*>(gameObject->QueryComponentByType(Transform::s_TypeRecord));
    transform->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // The listener stands at the origin and moves towards the source on the positive x axis. With
    // sound at 340 units/s, 34 / 340 raises the pitch by a tenth.
    listener.velocity[0] = 34.0f;
    source->Play(0.0);
    source->PlayOneShot(*clip, 1.0f);
    manager->Update();
    struct Case
    {
        float blend;
        float factor;
    };
    float x = 10.0f;
    // The blend scales the shift and not the whole pitch: 1 + 0.5 x 0.1 = 1.05, and a 2D source
    // keeps 1.
    for (const Case& c : {Case{1.0f, 1.1f}, Case{0.0f, 1.0f}, Case{0.5f, 1.05f}})
    {
        SCOPED_TRACE(c.blend);
        source->SetSpatialBlend(c.blend);
        // A moved source sends its 3D attributes again.
        x += 0.5f;
        transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
        audiokit::CallTraceRecorder trace;
        source->UpdateAllChannels();
        EXPECT_NEAR(source->GetMainChannel()->m_DopplerPitch, c.factor, 1e-5f);
        float frequency = 0.0f;
        source->GetMainChannel()->GetFMODChannel()->getFrequency(&frequency);
        // The factor must also reach the kit: 1.1 x 44100 = 48510 Hz.
        EXPECT_NEAR(frequency, c.factor * kRate, 0.05f);
        const std::vector<std::string> attributes = trace.CallsStartingWith({"Channel::set3DAttributes"});
        ASSERT_EQ(attributes.size(), 2u) << "the one-shot and the main channel";
        // Cuts the call's text at the first comma, which drops the channel handle. What remains is
        // the position and velocity, which must be the same for both channels.
        const auto argumentsOf = [](const std::string& call) { return call.substr(call.find(", ")); };
        EXPECT_EQ(argumentsOf(attributes[0]), argumentsOf(attributes[1]));
    }
    // The source stands still from here: only the listener's speed and the Doppler level change.
    source->SetSpatialBlend(1.0f);
    // The source keeps its last Doppler result together with the inputs it came from. Here the
    // listener's velocity is the only input that changes, so a stale result would show: the
    // factors must be 1, 1.1 and 0.9.
    for (const float speed : {0.0f, 34.0f, -34.0f})
    {
        listener.velocity[0] = speed;
        source->UpdateAllChannels();
        EXPECT_NEAR(source->GetMainChannel()->m_DopplerPitch, 1.0f + speed / 340.0f, 1e-5f) << speed;
    }
    // The last speed of the loop, -34, still holds. Half the level halves the shift: 1 - 0.1 x 0.5
    // = 0.95.
    source->SetDopplerLevel(0.5f);
    source->UpdateAllChannels();
    EXPECT_NEAR(source->GetMainChannel()->m_DopplerPitch, 0.95f, 1e-5f);
    // The node is a local of this test and must be unregistered before it goes out of scope, or
    // the manager would keep a pointer to it.
    manager->RemoveAudioListener(listener.node);
}

// The source keeps its Transform and Rigidbody between updates: a Rigidbody added or destroyed
// later, and a Transform replaced, must be seen by the next update (kit tests have no time
// manager, so without a Rigidbody the velocity is zero).
TEST_F(AudioSourceTest, ARigidbodyOrTransformChangedLaterIsSeenByTheNextUpdate)
{
    // Reports one fixed velocity for whatever body it is asked about. A sent velocity of (1, 2, 3)
    // therefore proves that the source found a Rigidbody, and zero that it did not.
    struct Physics final : NullPhysicsModule
    {
        Vector3f GetVelocity(Vector3f& out, Component&) override { return out = Vector3f(1.0f, 2.0f, 3.0f); }
    } physics;
    SetPhysicsModule(&physics);
    source->Play(0.0);
    manager->Update();
    // Runs one update and reads back what it put in the main channel's buffer, so each check below
    // sees the components as they are at that moment.
    const auto sentVelocity = [&]
    {
        source->UpdateAllChannels();
        const FMOD_VECTOR v = source->GetMainChannel()->GetBuffer().velocity;
        return Vector3f(v.x, v.y, v.z);
    };
    EXPECT_EQ(sentVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    // The source has already looked for a Rigidbody and found none. It must not go on trusting
    // that answer once the component has been added.
    Component* rigidbody = AddComponentByName(*gameObject, "Rigidbody", nullptr);
    ASSERT_NE(rigidbody, nullptr);
    EXPECT_EQ(sentVelocity(), Vector3f(1.0f, 2.0f, 3.0f));
    DestroyObjectChecked(rigidbody, false);
    // The kept pointer now refers to a destroyed component, so the update has to drop it before
    // asking physics for a velocity.
    EXPECT_EQ(sentVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    // The module is a local object and is unset before it goes out of scope. The rest of the test
    // needs no physics.
    SetPhysicsModule(nullptr);
    // A RectTransform takes the Transform's place: the old one is destroyed.
    auto* replaced = static_cast<Transform*>(AddComponentByName(*gameObject, "RectTransform", nullptr));
    ASSERT_NE(replaced, nullptr);
    // The replacement leaves the number of components as it was, so the count alone could not
    // reveal it. The lookup by the Transform type must already return the new one.
    ASSERT_EQ(gameObject->QueryComponentByType(Transform::s_TypeRecord), replaced);
    replaced->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    source->UpdateAllChannels();
    const FMOD_VECTOR p = source->GetMainChannel()->GetBuffer().position;
    EXPECT_EQ(Vector3f(p.x, p.y, p.z), Vector3f(4.0f, 5.0f, 6.0f));
}

// Check 7: the stored form, the setters' clamps and the upgrades.
TEST_F(AudioSourceTest, SettersClampAndRefuseWhatTheyMustAndCurvesNormalize)
{
    // A source of its own, because the fixture's has already been reset and no longer shows the
    // constructed values.
    auto* fresh = static_cast<AudioSource*>(
        Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    EXPECT_EQ(fresh->EvaluateCurve(fresh->GetCustomCurve(AudioSource::kCurveSpatialBlend), 0.0f), 1.0f)
        << "constructed: 3D";
    fresh->Reset();
    EXPECT_EQ(fresh->EvaluateCurve(fresh->GetCustomCurve(AudioSource::kCurveSpatialBlend), 0.0f), 0.0f)
        << "reset: 2D";
    EXPECT_EQ(fresh->GetCustomCurve(AudioSource::kCurveRolloff).GetKeyCount(), 2);
    DestroyObjectChecked(fresh, true);

    struct Clamp
    {
        // Each row pairs a setter with the getter that reads its field back. The lambdas capture
        // nothing, so they fit in plain function pointers, and integer properties are converted to
        // float to share the table.
        const char* what;
        void (*set)(AudioSource&, float);
        float (*get)(const AudioSource&);
        float value;
        float stored;
    };
    // Spread is given in degrees but stored as a fraction of a full turn in a curve with one key:
    // 540 / 360 is 1.5 and is clamped to 1. Its getter therefore reads the value of key 0.
    const Clamp clamps[] = {
        {"pitch high", [](AudioSource& s, float v) { s.SetPitch(v); }, [](const AudioSource& s) { return s.GetPitch(); }, 7.0f, 3.0f},
        {"pitch low", [](AudioSource& s, float v) { s.SetPitch(v); }, [](const AudioSource& s) { return s.GetPitch(); }, -9.0f, -3.0f},
        {"priority", [](AudioSource& s, float v) { s.SetPriority(int(v)); }, [](const AudioSource& s) { return float(s.GetPriority()); }, 999.0f, 256.0f},
        {"priority low", [](AudioSource& s, float v) { s.SetPriority(int(v)); }, [](const AudioSource& s) { return float(s.GetPriority()); }, -4.0f, 0.0f},
        {"doppler", [](AudioSource& s, float v) { s.SetDopplerLevel(v); }, [](const AudioSource& s) { return s.GetDopplerLevel(); }, 6.0f, 5.0f},
        {"volume", [](AudioSource& s, float v) { s.SetVolume(v); }, [](const AudioSource& s) { return s.GetVolume(); }, 2.0f, 1.0f},
        {"pan", [](AudioSource& s, float v) { s.SetPanStereo(v); }, [](const AudioSource& s) { return s.GetPanStereo(); }, -3.0f, -1.0f},
        {"spread 540", [](AudioSource& s, float v) { s.SetSpread(v); },
         [](const AudioSource& s) { return s.GetCustomCurve(AudioSource::kCurveSpread).GetKey(0).value; }, 540.0f, 1.0f},
    };
    for (const Clamp& c : clamps)
    {
        SCOPED_TRACE(c.what);
        c.set(*source, c.value);
        EXPECT_EQ(c.get(*source), c.stored);
    }
    source->SetPitch(1.0f);
    // NaN compares false with every limit, so clamping can't be relied on to catch it. The setter
    // refuses it with a message and the pitch stays at 1.
    source->SetPitch(std::nanf(""));
    EXPECT_EQ(CountLogged("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"), 1);
    EXPECT_EQ(source->GetPitch(), 1.0f);
    source->SetPitch(-1.0f);
    EXPECT_EQ(source->GetPitch(), -1.0f) << "an uncompressed clip plays backwards";
    source->SetPitch(1.0f);
    // These two fields are all that changes on the clip, and with them the same negative pitch is
    // refused and the old value kept. They are put back afterwards because the fixture's source
    // goes on using the clip.
    clip->m_CompressionFormat = 1;
    clip->m_LoadType = 2;
    source->SetPitch(-1.0f);
    EXPECT_EQ(CountLogged("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"), 1);
    EXPECT_EQ(source->GetPitch(), 1.0f);
    clip->m_CompressionFormat = 0;
    clip->m_LoadType = 0;

    source->SetMinDistance(5.0f);
    // The maximum is raised to the minimum, 5, and the minimum is not lowered to fit it.
    source->SetMaxDistance(2.0f);
    EXPECT_EQ(source->GetMaxDistance(), 5.0f);

    AnimationCurve longCurve;
    longCurve.AddKey(Keyframe(0.0f, 1.0f));
    longCurve.AddKey(Keyframe(1.0f, 0.5f));
    longCurve.AddKey(Keyframe(2.0f, 0.0f));
    // Curves are read at distance / MaxDistance, so their keys must lie between 0 and 1. The last
    // key here is at 2, so the times are divided by 2: 1 becomes 0.5 and 2 becomes 1.
    source->SetCustomCurve(AudioSource::kCurveRolloff, longCurve);
    const AnimationCurve& stored = source->GetCustomCurve(AudioSource::kCurveRolloff);
    ASSERT_EQ(stored.GetKeyCount(), 3);
    EXPECT_EQ(stored.GetKey(1).time, 0.5f);
    EXPECT_EQ(stored.GetKey(2).time, 1.0f);
}
} // namespace audiosourcetests

namespace audiosourcetests
{
// A source as the first version stored it: gains in place of the rolloff curve.
struct VersionOneSourceRecord
{
    float maxVolume = 1.0f;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A version below the current 4 is what makes the reader treat the data as old and convert
        // it.
        transfer.SetVersion(1);
        PPtr<AudioClip> clip;
        // These are locals and not members because the record is only written. The names, types
        // and order of the calls below are what define the stored layout.
        bool playOnAwake = false;
        float volume = 1.0f, pitch = 1.0f, minVolume = 0.0f, rolloff = 1.0f;
        bool loop = true;
        transfer.Transfer(clip, "m_audioClip");
        // The align flag pads the single byte of the bool, so that the floats after it start on an
        // aligned offset.
        transfer.Transfer(playOnAwake, "m_PlayOnAwake", kMetaFlagAlignBytes);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloff, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop", kMetaFlagAlignBytes);
    }
};

TEST_F(AudioSourceTest, VersionOneDataBecomesACustomRolloffCurveAndTheCurrentFormRoundTrips)
{
    VersionOneSourceRecord record;
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &record, sizeof(record));
    // The root carries the class name of the real source, so the tree reads as that of a stored
    // AudioSource. The same Transfer function produces both this tree and the bytes below, which
    // keeps the two in step.
    TransferObjectRoot(generate, record, "AudioSource");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetupWrite(writer);
        record.Transfer(transfer);
        transfer.CompleteWriting();
    }
    auto* read = static_cast<AudioSource*>(
        Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    {
        MemoryCacheReader source(bytes);
        // This reader finds fields through the stored type tree and not by position, which it must
        // do here because the old layout lacks fields the current class has and orders them
        // differently. The reader named source hides the fixture's member only inside this block.
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
        read->VirtualTransfer(transfer);
    }
    read->CheckConsistency();
    EXPECT_TRUE(read->WasUpgraded());
    EXPECT_EQ(read->GetRolloffMode(), kRolloffCustom);
    // A new source does not loop, so true can only have come from the stored record.
    EXPECT_TRUE(read->GetLoop());
    const AnimationCurve& curve = read->GetCustomCurve(AudioSource::kCurveRolloff);
    ASSERT_GE(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_EQ(curve.GetKey(curve.GetKeyCount() - 1).time, 1.0f) << "times over MaxDistance";
    // Gain 1 / x at distance x: 0.002 at MaxDistance 500.
    EXPECT_NEAR(curve.GetKey(curve.GetKeyCount() - 1).value, 1.0f / 500.0f, 1e-6f);

    // The current form written and read back keeps every field.
    source->SetVolume(0.5f);
    // The values written differ from the defaults of the fields, so finding them again in the
    // other source proves that they were stored and read.
    source->SetPanStereo(-0.5f);
    source->SetPriority(12);
    source->SetSpread(90.0f);
    // The lambda is called on the spot, which lets the finished bytes be constant and ends the
    // writer before they are read.
    const dynamic_array<uint8_t> current = [&] {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        // The reader below uses the same flag. It works by position without a type tree, so both
        // sides must leave out the same data or the fields after it would be read from the wrong
        // offset.
        StreamWriteTransfer transfer(kSkipOwnerReferences);
        transfer.SetupWrite(sink);
        source->VirtualTransfer(transfer);
        transfer.CompleteWriting();
        return memory;
    }();
    {
        MemoryCacheReader back(current);
        StreamReadTransfer transfer(kSkipOwnerReferences);
        transfer.SetupRead(back, 0, current.size());
        // Reads into the source that was upgraded above, so the values of the old record have to
        // be replaced.
        read->VirtualTransfer(transfer);
        transfer.EndRead();
    }
    EXPECT_EQ(read->GetVolume(), 0.5f);
    EXPECT_EQ(read->GetPanStereo(), -0.5f);
    EXPECT_EQ(read->GetPriority(), 12);
    EXPECT_EQ(read->GetAudioClip(), clip);
    // 90 of 360 degrees.
    EXPECT_EQ(read->GetCustomCurve(AudioSource::kCurveSpread).GetKey(0).value, 0.25f);
    DestroyObjectChecked(read, true);
}
} // namespace audiosourcetests

namespace audiosourcetests
{
TEST_F(AudioSourceTest, TheStoredFieldsComeInTheirOrderAndACurveWithoutKeysAnswersItsDefault)
{
    auto* fresh = static_cast<AudioSource*>(
        Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, fresh, sizeof(AudioSource));
    fresh->VirtualTransfer(generate);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
    std::vector<std::string> names;
    // Visits the direct children of the root only, so the inner fields of a curve or a pointer do
    // not appear in the list.
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "OutputAudioMixerGroup", "m_audioClip", "m_PlayOnAwake", "m_Volume", "m_Pitch", "Loop", "Mute", "Spatialize",
        "SpatializePostEffects", "Priority", "DopplerLevel", "MinDistance", "MaxDistance", "Pan2D", "rolloffMode",
        "BypassEffects", "BypassListenerEffects", "BypassReverbZones", "rolloffCustomCurve", "panLevelCustomCurve",
        "spreadCustomCurve", "reverbZoneMixCustomCurve"};
    ASSERT_GE(names.size(), expected.size());
    // The fields of the base classes come first, so only the tail is compared. The size check
    // above keeps the iterator from moving back past the start of the list.
    EXPECT_EQ(std::vector<std::string>(names.end() - long(expected.size()), names.end()), expected);
    // Constructed, the rolloff curve has no keys: its reader answers the default curve's value.
    ASSERT_EQ(fresh->GetCustomCurve(AudioSource::kCurveRolloff).GetKeyCount(), 0);
    fresh->SetRolloffMode(kRolloffCustom);
    // The default rolloff falls from 1 at the source to 0 at MaxDistance, which is 500 on a
    // constructed source. These two distances are its ends.
    EXPECT_EQ(fresh->GetRolloffGain(0.0f), 1.0f);
    EXPECT_EQ(fresh->GetRolloffGain(500.0f), 0.0f);
    DestroyObjectChecked(fresh, true);
}

// What scripts read of a source's output: the dry group's last samples and their spectrum, zeros
// before it has groups; a count, channel or window the kit cannot take is refused with the kit's
// error. No spatializer plug-in exists, so its parameters answer false.
TEST_F(AudioSourceTest, OutputAndSpectrumReadTheDryGroupAndSpatializerFloatsNeedAPlugIn)
{
    // Both buffers start at 1, so the zeros counted below must have been written by the calls.
    std::vector<float> wave(1024, 1.0f), spectrum(1024, 1.0f);
    EXPECT_TRUE(source->GetOutputData(wave.data(), 1024, 0));
    EXPECT_TRUE(source->GetSpectrumData(spectrum.data(), 1024, 0, FMOD_DSP_FFT_WINDOW_HANNING));
    EXPECT_EQ(std::count(wave.begin(), wave.end(), 0.0f), 1024);
    EXPECT_EQ(std::count(spectrum.begin(), spectrum.end(), 0.0f), 1024);

    // Bin 40 of 2048 points at 44100 Hz, at half scale.
    const double hz = 40.0 * kRate / 2048.0;
    // The tone lies exactly on a bin, 40 x 44100 / 2048 = 861.3 Hz, so its peak stays in bin 40
    // whichever window is applied. The 1024 spectrum values come from a transform of 2048 points.
    std::vector<float> tone(kRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2.0 * 3.14159265358979323846 * hz * double(i) / kRate));
    source->SetAudioClip(MakeClip(tone));
    source->Play(0.0);
    manager->Update();
    ASSERT_TRUE(source->GetOutputData(wave.data(), 1024, 0)); // the group's history starts here
    const std::vector<float> out = Mix(8);
    ASSERT_TRUE(source->GetOutputData(wave.data(), 1024, 0));
    // The 2D source at unity gains: the dry group holds what the output's left channel got.
    const size_t frames = out.size() / 2;
    // The read returns the newest 1024 frames. Eight blocks are 4096 frames, so wave[0] is
    // compared with frame 3072, at index 6144 of the interleaved output.
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(wave[i], out[2 * (frames - 1024 + i)], 1e-6f) << i;
    // Two silent buffers would pass the comparison above, so the tone must also be seen to be
    // there.
    EXPECT_GT(*std::max_element(wave.begin(), wave.end()), 0.1f);
    for (int window = FMOD_DSP_FFT_WINDOW_RECT; window < FMOD_DSP_FFT_WINDOW_MAX; ++window)
    {
        ASSERT_TRUE(source->GetSpectrumData(spectrum.data(), 1024, 1, window)) << window;
        // The difference of the two iterators is the number of the strongest bin.
        EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 40) << window;
    }
    EXPECT_TRUE(Logged().empty()) << Logged().front();

    struct Refused
    {
        const char* what;
        int count;
        int channel;
        int window;
    };
    // Each row changes a single argument of a call that would be accepted, so the refusal can be
    // put down to that argument.
    const Refused refused[] = {{"not a power of two", 1000, 0, 0},  {"below 64", 32, 0, 0},
                               {"above 8192", 16384, 0, 0},         {"no third channel", 1024, 2, 0},
                               {"negative channel", 1024, -1, 0},   {"window past the list", 1024, 0, 6},
                               {"negative window", 1024, 0, -1}};
    // Sized for the largest count in the table, so the call stays within the buffer whatever it
    // writes. The value 7 makes a write visible.
    std::vector<float> large(16384, 7.0f);
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.what);
        Logged().clear();
        EXPECT_FALSE(source->GetSpectrumData(large.data(), r.count, r.channel, r.window));
        EXPECT_EQ(CountLogged("Error executing m_dryGroup->getSpectrum"), 1);
        EXPECT_EQ(large[0], 7.0f) << "a refused read writes nothing";
    }
    Logged().clear();
    // Channel 2 would be a third one, and the output is stereo.
    EXPECT_FALSE(source->GetOutputData(large.data(), 1024, 2));
    EXPECT_EQ(CountLogged("Error executing m_dryGroup->getWaveData"), 1);
    EXPECT_FALSE(source->GetOutputData(large.data(), 0, 0));
    EXPECT_FALSE(source->GetSpectrumData(nullptr, 1024, 0, 0));

    Logged().clear();
    // Starts at 5 to show that the getter sets the value to 0 even though it answers false.
    float value = 5.0f;
    source->SetSpatialize(true);
    EXPECT_FALSE(source->SetSpatializerFloat(0, 1.0f));
    EXPECT_FALSE(source->GetSpatializerFloat(0, &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// A configuration change closes and reopens the kit: sources let go of their groups first and
// play again on new ones.
TEST_F(AudioSourceTest, AReloadedOutputReleasesTheSourcesGroupsAndTheyPlayAgain)
{
    source->Play(0.0);
    manager->Update();
    EXPECT_NE(source->GetDryGroup(), nullptr);
    manager->ReloadFMOD();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // The groups belong to the system that was closed, so the source must hold no pointer to them
    // by the time the new one is open.
    EXPECT_EQ(source->GetDryGroup(), nullptr);
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    Mix(2);
    // A script's clip has no stored data to reload from: the source gets a new one.
    source->SetAudioClip(MakeClip(std::vector<float>(kRate, 0.25f)));
    source->Play(0.0);
    manager->Update();
    EXPECT_NE(source->GetDryGroup(), nullptr);
    // It is enough that something sounds on the new system. The exact start frame is checked in
    // the tests of the Play times.
    EXPECT_GE(FirstSounding(Mix(4)), 0);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}
} // namespace audiosourcetests
