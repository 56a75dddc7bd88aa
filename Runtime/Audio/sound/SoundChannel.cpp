/*
 * Plays one sound on one kit channel and lets callers change its settings before that channel
 * exists. SoundChannel is a counted handle to a small shared block that points at the
 * SoundChannelInstance, and the block's pointer is cleared when the instance dies. Until
 * SetFMODChannel supplies a channel, setters store their values in the parameter buffer and mark
 * them dirty; it then applies them, and later calls go straight through. When the kit reports the
 * end of playback, the static callback finds the instance through the channel's user data and
 * deletes it. Setters and queries assert the main thread.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/CRC32.h"

#include <algorithm>

// The text serves as the type's identity: it is hashed into the tag, so any change to it changes
// the tag as well.
const char* SoundChannelTypeText()
{
    return "static const char* SoundUserDataGeneric::GetTypeName() [with T = SoundChannelInstance]";
}

// Hashed once, on the first call. The constructor and the callback both get the tag here, so they
// always compare the same value.
uint32_t SoundChannelUserDataTag()
{
    static const uint32_t tag = ComputeCRC32OfString(SoundChannelTypeText());
    return tag;
}

// ---- SoundChannel ----

SoundChannel::SoundChannel(SoundChannelInstance* instance)
{
    // A null instance, or one without a shared block, gives an empty handle. The relaxed increment
    // is enough because the instance's own count keeps the block alive meanwhile.
    if (instance != nullptr && instance->m_Shared != nullptr)
    {
        m_Shared = instance->m_Shared;
        m_Shared->count.fetch_add(1, std::memory_order_relaxed);
    }
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->count.fetch_add(1, std::memory_order_relaxed);
}

// The new block is counted before the old one is released. In a self-assignment both are the same
// block, and releasing first could delete it while it is still needed.
SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    Shared* old = m_Shared;
    m_Shared = other.m_Shared;
    if (m_Shared != nullptr)
        m_Shared->count.fetch_add(1, std::memory_order_relaxed);
    if (old != nullptr)
        ReleaseShared(old);
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Shared != nullptr)
        ReleaseShared(m_Shared);
}

void SoundChannel::ReleaseShared(Shared* shared)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
    // acquire and release order makes the other holders' writes visible before the block is
    // deleted. Only the block goes here, not the instance.
    if (shared->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(shared, kMemAudio);
}

SoundChannelInstance* SoundChannel::operator->() const
{
    SOUND_ASSERT_MAIN_THREAD();
    return GetInstance();
}

// The new instance has no kit channel yet, so whatever is set on it is buffered. The handle counts
// the shared block and does not own the instance: dropping all handles leaves the instance alive.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SOUND_ASSERT_MAIN_THREAD();
    SoundChannelInstance* instance = NIMBO_NEW(SoundChannelInstance, kMemAudio, sound, paused);
    return SoundChannel(instance);
}

// ---- SoundChannelInstance ----

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused) : m_Sound(sound), m_Paused(paused)
{
    // Filled in here because the channel is later given the address of this member. The callback
    // checks the tag before it trusts the owner pointer.
    m_UserData.tag = SoundChannelUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeText = SoundChannelTypeText();
    // Each list node carries a pointer back to its instance, so code walking a list can get from
    // node to channel.
    for (Node* node : {&m_ChannelNode, &m_PendingNode, &m_ManagerNode})
        node->owner = this;
    m_Shared = NIMBO_NEW(SoundChannel::Shared, kMemAudio);
    m_Shared->instance = this;
    // Without a manager the instance simply stays off the channel list.
    if (SoundManager* manager = GetSoundManager())
        m_ManagerNode.InsertBefore(manager->GetChannelList());
}

SoundChannelInstance::~SoundChannelInstance()
{
    m_AudioSource = nullptr; // the source's end notice lands with the source
    // The nodes are members, so an instance left linked would leave the lists pointing into freed
    // memory.
    m_ChannelNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    if (m_Shared != nullptr)
    {
        // Cleared before the instance's own count is dropped: handles that outlive the instance
        // keep the block and must find null in it. If no handle is left, the release deletes the
        // block.
        m_Shared->instance = nullptr;
        SoundChannel::ReleaseShared(m_Shared);
        m_Shared = nullptr;
    }
    m_Sound.Release();
}

// Binds the kit channel, or with null just detaches it. The user data is set before the callback,
// so that a callback can find its instance. The base frequency is read before the buffered values
// are applied, because the pitch update multiplies by it.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    CHECK_FMOD_RESULT(channel->setUserData(&m_UserData));
    CHECK_FMOD_RESULT(channel->setCallback(&SoundChannelInstance::FMODChannelCallback));
    CHECK_FMOD_RESULT(channel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// Brings a channel in line with everything stored. Volume, pitch and pause have no dirty flags and
// are sent each time. Pause goes last, so a channel handed over paused starts to sound only once
// its other settings are in place.
void SoundChannelInstance::ApplyBufferedParameters()
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    // The owner source re-evaluates its active effects here once sources land.
}

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    // One summary flag saves testing all the others when nothing was buffered.
    if (!dirty)
        return;
    dirty = false;
    // Reads and clears a flag in one step, so each buffered value is sent once.
    auto take = [](bool& flag) {
        const bool was = flag;
        flag = false;
        return was;
    };
    if (take(muteDirty))
        CHECK_FMOD_RESULT(channel->setMute(mute));
    if (take(callbackDirty))
        CHECK_FMOD_RESULT(channel->setCallback(callback));
    if (take(loopDirty))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (take(positionPCMDirty))
        CHECK_FMOD_RESULT(channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM));
    if (take(positionMSDirty))
        CHECK_FMOD_RESULT(channel->setPosition(positionMS, FMOD_TIMEUNIT_MS));
    if (take(channelGroupDirty))
        CHECK_FMOD_RESULT(channel->setChannelGroup(channelGroup));
    if (take(priorityDirty))
        CHECK_FMOD_RESULT(channel->setPriority(priority));
    if (take(reverbDirty))
        CHECK_FMOD_RESULT(channel->setReverbProperties(&reverb));
    for (FMOD_DELAYTYPE type : {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END,
                                FMOD_DELAYTYPE_DSPCLOCK_PAUSE})
        if (take(delayDirty[type]))
            CHECK_FMOD_RESULT(channel->setDelay(type, delayHigh[type], delayLow[type]));
    if (take(panDirty))
        CHECK_FMOD_RESULT(channel->setPan(pan));
    // Position and velocity share one kit call, made if either is dirty. Both flags have to be
    // taken: a plain take(positionDirty) || take(velocityDirty) would stop at a dirty position and
    // leave the velocity flag set.
    const bool attributes = take(positionDirty);
    if (take(velocityDirty) || attributes)
        CHECK_FMOD_RESULT(channel->set3DAttributes(&position, &velocity));
    if (take(coneOrientationDirty))
        CHECK_FMOD_RESULT(channel->set3DConeOrientation(&coneOrientation));
    if (take(coneSettingsDirty))
        CHECK_FMOD_RESULT(channel->set3DConeSettings(insideConeAngle, outsideConeAngle, outsideVolume));
    if (take(dopplerLevelDirty))
        CHECK_FMOD_RESULT(channel->set3DDopplerLevel(dopplerLevel));
    if (take(minMaxDistanceDirty))
        CHECK_FMOD_RESULT(channel->set3DMinMaxDistance(minDistance, maxDistance));
    if (take(panLevelDirty))
        CHECK_FMOD_RESULT(channel->set3DPanLevel(panLevel));
    if (take(spreadDirty))
        CHECK_FMOD_RESULT(channel->set3DSpread(spread));
}

namespace
{
// The setters' one rule: store; without a kit channel mark dirty, with one clear the flag and pass
// the value at once (the pass is reported by the caller's call text).
template <typename Pass>
FMOD_RESULT Buffered(FMOD::Channel* channel, SoundChannelInstance::ParameterBuffer& buffer, bool& flag, Pass pass)
{
    // Callers store the value before coming here, since Apply later reads it from the buffer.
    if (channel == nullptr)
    {
        flag = true;
        buffer.dirty = true;
        return FMOD_OK;
    }
    // Drops a mark left from before the channel came, as the new value replaces it. The summary
    // flag stays as it is, because other values may still be waiting.
    flag = false;
    return pass(channel);
}
} // namespace

// A null pointer means leave that part alone, so position and velocity can be set by separate
// calls.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    SOUND_ASSERT_MAIN_THREAD();
    if (position != nullptr)
        m_Buffer.position = *position;
    if (velocity != nullptr)
        m_Buffer.velocity = *velocity;
    if (m_FMODChannel == nullptr)
    {
        // Or-ing keeps earlier marks: a call with only a position followed by one with only a
        // velocity leaves both dirty.
        m_Buffer.positionDirty |= position != nullptr;
        m_Buffer.velocityDirty |= velocity != nullptr;
        m_Buffer.dirty |= position != nullptr || velocity != nullptr;
        return FMOD_OK;
    }
    m_Buffer.positionDirty = false;
    m_Buffer.velocityDirty = false;
    // The caller's own pointers are passed on, so a null one tells the kit to skip that part.
    return CHECK_FMOD_RESULT(m_FMODChannel->set3DAttributes(position, velocity));
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(const FMOD_VECTOR& orientation)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.coneOrientation = orientation;
    // The kit is given the address of the stored copy, so nothing depends on how long the caller's
    // vector lives.
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.coneOrientationDirty, [this](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->set3DConeOrientation(&m_Buffer.coneOrientation));
    });
}

FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.insideConeAngle = insideAngle;
    m_Buffer.outsideConeAngle = outsideAngle;
    m_Buffer.outsideVolume = outsideVolume;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.coneSettingsDirty, [&](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->set3DConeSettings(insideAngle, outsideAngle, outsideVolume));
    });
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.dopplerLevel = level;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.dopplerLevelDirty, [&](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->set3DDopplerLevel(level));
    });
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minimum, float maximum)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.minDistance = minimum;
    m_Buffer.maxDistance = maximum;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.minMaxDistanceDirty, [&](FMOD::Channel* channel) {
        // The kit gets a range that starts at zero or above and does not run backwards: -1 and 0.5
        // become 0 and 0.5, and 5 and 2 become 5 and 5.
        const float low = minimum > 0.0f ? minimum : 0.0f;
        const float high = maximum > low ? maximum : low;
        return CHECK_FMOD_RESULT(channel->set3DMinMaxDistance(low, high));
    });
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.panLevel = level;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.panLevelDirty, [&](FMOD::Channel* channel) {
        // The level passed lies between 0 and 1, so 1.5 is sent as 1.
        return CHECK_FMOD_RESULT(channel->set3DPanLevel(std::clamp(level, 0.0f, 1.0f)));
    });
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.spread = angle;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.spreadDirty, [&](FMOD::Channel* channel) {
        // Degrees, held to one full turn: 450 is sent as 360.
        return CHECK_FMOD_RESULT(channel->set3DSpread(std::clamp(angle, 0.0f, 360.0f)));
    });
}

// A kit channel has one callback, so a function set here takes the place of FMODChannelCallback,
// whose end handling deletes the instance.
FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.callback = callback;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.callbackDirty, [&](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->setCallback(callback));
    });
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.channelGroup = group;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.channelGroupDirty, [&](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->setChannelGroup(group));
    });
}

// Each delay type has its own value pair and its own dirty flag, so a start and an end can both
// wait for the channel. The pair is one 64-bit clock value in two halves: high 1 with low 0 means
// 4294967296.
FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, unsigned high, unsigned low)
{
    SOUND_ASSERT_MAIN_THREAD();
    // The type is used as an array index below, so a bad one is refused before anything is stored.
    if (type < 0 || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayHigh[type] = high;
    m_Buffer.delayLow[type] = low;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.delayDirty[type], [&](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->setDelay(type, high, low));
    });
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.mute = mute;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.muteDirty,
                    [&](FMOD::Channel* channel) { return CHECK_FMOD_RESULT(channel->setMute(mute)); });
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.pan = pan;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.panDirty,
                    [&](FMOD::Channel* channel) { return CHECK_FMOD_RESULT(channel->setPan(pan)); });
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.priority = priority;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.priorityDirty,
                    [&](FMOD::Channel* channel) { return CHECK_FMOD_RESULT(channel->setPriority(priority)); });
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES& properties)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.reverb = properties;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.reverbDirty, [this](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->setReverbProperties(&m_Buffer.reverb));
    });
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.loop = loop;
    return Buffered(m_FMODChannel, m_Buffer, m_Buffer.loopDirty, [&](FMOD::Channel* channel) {
        return CHECK_FMOD_RESULT(channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
    });
}

namespace
{
// A stream that is not ready yet refuses a position: it stays dirty for the per-frame retry.
FMOD_RESULT PassPosition(FMOD::Channel* channel, SoundChannelInstance::ParameterBuffer& buffer, bool& flag,
                         unsigned value, FMOD_TIMEUNIT unit)
{
    const FMOD_RESULT result = channel->setPosition(value, unit);
    // Not ready is expected from a stream still opening, so it is returned without being reported.
    // Any other result clears the mark and goes through the usual check, so a real failure is
    // reported once and not retried.
    if (result == FMOD_ERR_NOTREADY)
    {
        flag = true;
        buffer.dirty = true;
        return result;
    }
    flag = false;
    return CheckFMODResult(result, __FILE__, __LINE__, "result");
}
} // namespace

// Sample and millisecond positions are buffered separately and do not cancel each other. If both
// wait for the channel, Apply sends the samples first and the milliseconds after, so the
// milliseconds win.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned samples)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.positionPCM = samples;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.positionPCMDirty = true;
        m_Buffer.dirty = true;
        return FMOD_OK;
    }
    return PassPosition(m_FMODChannel, m_Buffer, m_Buffer.positionPCMDirty, samples, FMOD_TIMEUNIT_PCM);
}

FMOD_RESULT SoundChannelInstance::SetPositionMS(unsigned milliseconds)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Buffer.positionMS = milliseconds;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.positionMSDirty = true;
        m_Buffer.dirty = true;
        return FMOD_OK;
    }
    return PassPosition(m_FMODChannel, m_Buffer, m_Buffer.positionMSDirty, milliseconds, FMOD_TIMEUNIT_MS);
}

// Answers from the buffer and never asks the kit, so it returns what was last set, with or without
// a channel. A type out of range gives zeros.
void SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned& high, unsigned& low) const
{
    SOUND_ASSERT_MAIN_THREAD();
    high = low = 0;
    if (type < 0 || type >= FMOD_DELAYTYPE_MAX)
        return;
    high = m_Buffer.delayHigh[type];
    low = m_Buffer.delayLow[type];
}

// Without a kit channel the answer is false, even for an instance that is still waiting to start.
bool SoundChannelInstance::isPlaying() const
{
    SOUND_ASSERT_MAIN_THREAD();
    bool playing = false;
    if (m_FMODChannel != nullptr)
        CHECK_FMOD_RESULT(m_FMODChannel->isPlaying(&playing));
    return playing;
}

// No kit channel counts as virtual, since nothing is being mixed for it.
bool SoundChannelInstance::isVirtual() const
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_FMODChannel == nullptr)
        return true;
    bool isVirtual = false;
    CHECK_FMOD_RESULT(m_FMODChannel->isVirtual(&isVirtual));
    return isVirtual;
}

unsigned SoundChannelInstance::GetPositionPCM() const
{
    SOUND_ASSERT_MAIN_THREAD();
    // Starts from the last requested position, which is the answer while there is no channel; the
    // kit's value replaces it once there is one.
    unsigned position = m_Buffer.positionPCM;
    if (m_FMODChannel != nullptr)
        CHECK_FMOD_RESULT(m_FMODChannel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    return position;
}

unsigned SoundChannelInstance::GetPositionMS() const
{
    SOUND_ASSERT_MAIN_THREAD();
    unsigned position = m_Buffer.positionMS;
    if (m_FMODChannel != nullptr)
        CHECK_FMOD_RESULT(m_FMODChannel->getPosition(&position, FMOD_TIMEUNIT_MS));
    return position;
}

FMOD_VECTOR SoundChannelInstance::get3DConeOrientation() const
{
    SOUND_ASSERT_MAIN_THREAD();
    FMOD_VECTOR orientation = m_Buffer.coneOrientation;
    if (m_FMODChannel != nullptr)
        CHECK_FMOD_RESULT(m_FMODChannel->get3DConeOrientation(&orientation));
    return orientation;
}

FMOD_REVERB_CHANNELPROPERTIES SoundChannelInstance::getReverbProperties() const
{
    SOUND_ASSERT_MAIN_THREAD();
    FMOD_REVERB_CHANNELPROPERTIES properties = m_Buffer.reverb;
    if (m_FMODChannel != nullptr)
        CHECK_FMOD_RESULT(m_FMODChannel->getReverbProperties(&properties));
    return properties;
}

// Stored even without a channel; UpdateVolume then does nothing, and the value is sent when
// SetFMODChannel applies the settings.
void SoundChannelInstance::SetVolume(float volume)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Volume = volume;
    UpdateVolume();
}

void SoundChannelInstance::SetOneShotVolumeScale(float scale, bool oneShot)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_OneShotVolumeScale = scale;
    // Bit 0 says whether the scale counts; the other bits are kept.
    m_Flags = oneShot ? (m_Flags | 1u) : (m_Flags & ~1u);
    UpdateVolume();
}

void SoundChannelInstance::SetPitch(float pitch)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Pitch = pitch;
    UpdatePitch();
}

void SoundChannelInstance::SetDopplerPitch(float pitch)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_DopplerPitch = pitch;
    UpdatePitch();
}

void SoundChannelInstance::SetPaused(bool paused)
{
    SOUND_ASSERT_MAIN_THREAD();
    m_Paused = paused;
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    // The scale applies only to one-shots: a volume of 0.8 with scale 0.5 gives 0.4 with bit 0 set
    // and stays 0.8 without it.
    const float scale = (m_Flags & 1u) != 0 ? m_OneShotVolumeScale : 1.0f;
    CHECK_FMOD_RESULT(m_FMODChannel->setVolume(m_Volume * scale));
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    // The kit takes a frequency, not a ratio. A pitch of 1.5 with a doppler pitch of 1 on a 44100
    // Hz channel gives 66150 Hz.
    CHECK_FMOD_RESULT(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    CHECK_FMOD_RESULT(m_FMODChannel->setPaused(m_Paused));
}

void SoundChannelInstance::Stop()
{
    SOUND_ASSERT_MAIN_THREAD();
    // A playback still waiting for its sound may have no kit channel to stop, so the request is
    // recorded in a flag that outlasts this call.
    if (m_PendingNode.IsInList())
    {
        m_AudioSource = nullptr; // told of the end once sources land
        m_StoppedWhilePending = true;
    }
    // Has to stay the last statement: the end callback can run from inside the stop and deletes
    // this instance, after which no member may be touched.
    if (m_FMODChannel != nullptr)
        CHECK_FMOD_RESULT(m_FMODChannel->stop());
}

// The retry for positions a stream refused earlier. A mark is cleared only on success, and
// failures are not reported, since not ready is normal until the stream has opened.
void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr)
        return;
    if (m_Buffer.positionPCMDirty && m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.positionPCMDirty = false;
    if (m_Buffer.positionMSDirty && m_FMODChannel->setPosition(m_Buffer.positionMS, FMOD_TIMEUNIT_MS) == FMOD_OK)
        m_Buffer.positionMSDirty = false;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* kitChannel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                      void*, void*)
{
    FMOD::Channel* channel = reinterpret_cast<FMOD::Channel*>(kitChannel);
    void* data = nullptr;
    CHECK_FMOD_RESULT(channel->getUserData(&data));
    const SoundUserDataGeneric* userData = static_cast<const SoundUserDataGeneric*>(data);
    // Channels without user data, or with another type's tag, are ignored. The cast of the owner
    // pointer below is valid only after this check.
    if (userData == nullptr || userData->tag != SoundChannelUserDataTag() || userData->owner == nullptr)
        return FMOD_OK;
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->owner);
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK; // a virtual-voice change: the owner source re-evaluates its effects once it lands
    // The user data points into the instance that is about to be deleted, so the channel must
    // forget it first. A later callback on the same channel then stops at the null check.
    CHECK_FMOD_RESULT(channel->setUserData(nullptr));
    instance->m_FMODChannel = nullptr;
    // A resource stream's clip lets go of its handle so that the next playback opens a new stream.
    SoundHandle::Instance* sound = instance->m_Sound.GetInstance();
    // Applies only to a streamed sound that is read from a resource and has an owning clip. It has
    // to come before the delete, because the handle passed to the clip is a member of the
    // instance.
    if (sound != nullptr && (sound->m_Mode & FMOD_CREATESTREAM) != 0 && sound->m_Resource.m_Size > 0 &&
        sound->m_Owner != nullptr)
        sound->m_Owner->ReleaseStreamInstance(instance->m_Sound);
    // The destructor unlinks the instance and clears the shared pointer, so handles still held
    // elsewhere find no instance.
    NIMBO_DELETE(instance, kMemAudio);
    return FMOD_OK;
}
