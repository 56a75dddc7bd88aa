/*
 * Plays one scene source through FMOD: a main channel for the clip or a script filter, plus a list
 * of one-shots, feeding a dry channel group that sits inside a wet group unless effects are
 * bypassed. Play and PlayOneShot build the groups, create paused channels and send the stored
 * parameters before any sound is let out. Afterwards the audio manager's calls through the node
 * compute distance, curves, pan and Doppler once per update and send each channel what changed.
 * Parameter setters keep the value in the source besides forwarding it to live channels, so a
 * value set in silence reaches the next sound.
 */
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

TypeRecord AudioBehaviour::s_TypeRecord{};
TypeRecord AudioSource::s_TypeRecord{};

namespace
{
// Smallest gap CheckConsistency puts between the two distances, so that the linear rolloff has a
// span to divide by. Float rounding swallows it at larger values (500 + 0.000001 is still 500), so
// GetRolloffGain has to test the span as well.
constexpr float kMinDistanceGap = 0.000001f;
// Without a spatializer the dry group's gain stays 1: the kit's rolloff callback attenuates.
constexpr float kGainWithoutSpatializer = 1.0f;
constexpr int kMaxLegacyRolloffKeys = 160; // 0.1 doubled until past the largest float, and a margin

// A vector copied whole, as it was stored: reading it back member by member lets the compiler
// merge two members into one load across the writer's separate stores, which then waits for both.
static_assert(sizeof(Vector3f) == 3 * sizeof(float) && sizeof(FMOD_VECTOR) == 3 * sizeof(float));
void CopyVector(void* to, const Vector3f& from)
{
    std::memcpy(to, &from, sizeof(Vector3f));
}

// Whether a kept input is the same one, bit for bit (so a NaN matches itself and -0 is not 0).
template <typename T>
bool SameBits(const T& kept, const T& value)
{
    return std::memcmp(&kept, &value, sizeof(T)) == 0;
}

// Outside values: NaN takes the fallback, the rest the range.
float ClampOr(float value, float low, float high, float fallback)
{
    // The fallback is the caller's choice and need not be an end of the range: a NaN volume
    // becomes 1 in CheckConsistency but 0 in SetVolume. Infinities are not fallback cases, they
    // clamp to the nearer bound. The bounds must be ordered, as std::clamp requires low not above
    // high.
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// Replaces all keys with one at time 0. EvaluateCurve answers a lone key's value for any distance,
// which is how a plain number such as the spatial blend lives in a curve. The caller has to run
// RefreshCurveConstants afterwards.
void SetSingleKeyCurve(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// Consistency: an empty curve gets its default keys; a single key its value clamped.
void MakeCurveConsistent(AnimationCurve& curve, float low, float high, const Keyframe* defaults, int defaultCount)
{
    // Only a lone key has its value clamped. Curves with two or more keys pass unchanged, and
    // their results are limited where they are evaluated.
    if (curve.GetKeyCount() == 0)
        curve.Assign(defaults, defaults + defaultCount);
    else if (curve.GetKeyCount() == 1)
        curve.GetKey(0).value = ClampOr(curve.GetKey(0).value, low, high, low);
    curve.InvalidateCache();
}

// Key times are fractions of MaxDistance, not distances: full gain at the source, silence at time
// 1, which is MaxDistance itself.
const Keyframe kRolloffDefaults[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
const Keyframe kZeroDefault[] = {Keyframe(0.0f, 0.0f)};
const Keyframe kOneDefault[] = {Keyframe(0.0f, 1.0f)};

// One curve built on first use and shared by all sources. It gives a rolloff curve without keys
// the same answer that CheckConsistency would have filled in.
const AnimationCurve& DefaultRolloffCurve()
{
    static const AnimationCurve curve = []
    {
        AnimationCurve made;
        made.Assign(std::begin(kRolloffDefaults), std::end(kRolloffDefaults));
        return made;
    }();
    return curve;
}

// The cached component pointers go first, then the new filter's unit is put into the wet group.
// Before the groups exist ApplyFilters returns at once, and the filters are attached later through
// UpdateRouting.
void OnDidAddComponentMessage(Object* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->ForgetComponents();
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

// Comparing component counts, as RefreshComponents does, would miss a removal followed by an
// addition: the count is equal again while a cached pointer is stale. The message closes that gap.
void OnDidRemoveComponentMessage(Object* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->ForgetComponents();
}

// Answers false and leaves both outputs untouched without a manager, a listener or its position
// function. Callers then use distance 0 and no Doppler. Just the manager's first listener counts.
bool ListenerState(AudioManager* manager, Vector3f& position, Vector3f& velocity)
{
    AudioListNode* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    if (listener == nullptr || listener->getPositionAndVelocity == nullptr)
        return false;
    float p[3] = {};
    float v[3] = {};
    listener->getPositionAndVelocity(listener->owner, p, v);
    position = Vector3f(p[0], p[1], p[2]);
    velocity = Vector3f(v[0], v[1], v[2]);
    return true;
}

Component* FindRigidbody(const GameObject& gameObject)
{
    // Physics registers the class; without it no game object has one.
    static const TypeRecord* rigidbody = nullptr;
    // A failed lookup is not remembered as final: it is repeated on the next call, so a class
    // registered later is still found. Once found, the record is kept for every source.
    if (rigidbody == nullptr)
        rigidbody = FindTypeByName("Rigidbody");
    return rigidbody != nullptr ? gameObject.QueryComponentByType(*rigidbody) : nullptr;
}
} // namespace

// Chooses fixed updates when the object or any ancestor carries a Rigidbody. Physics moves such
// objects in the fixed step, so position differences taken per rendered frame would swing between
// zero and a whole step. Without the class, or without a Transform to start from, the answer is
// dynamic.
int GetAutomaticUpdateMode(const GameObject& gameObject)
{
    const TypeRecord* rigidbody = FindTypeByName("Rigidbody");
    if (rigidbody == nullptr)
        return kVelocityUpdateDynamic;
    auto* transform = static_cast<Transform*>(gameObject.QueryComponentByType(Transform::s_TypeRecord));
    for (Transform* t = transform; t != nullptr; t = t->GetParent())
        if (t->GetGameObjectPtr() != nullptr && t->GetGameObject().QueryComponentByType(*rigidbody) != nullptr)
            return kVelocityUpdateFixed;
    return kVelocityUpdateDynamic;
}

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_OneShots.InitializeAsListHead();
    // The node gives the manager entry points that need no knowledge of this class: it hands owner
    // back to each captureless lambda, which casts it to AudioSource. The owner must therefore be
    // this very object for as long as the node is linked.
    m_Node.owner = this;
    m_Node.update = [](void* owner) { static_cast<AudioSource*>(owner)->Update(); };
    m_Node.fixedUpdate = [](void* owner) { static_cast<AudioSource*>(owner)->FixedUpdate(); };
    m_Node.startAt = [](void* owner, uint64_t clock) { static_cast<AudioSource*>(owner)->StartAt(clock); };
    // Values go out before the pause state, so a channel let go by UpdatePauseState already has
    // its current position and volume.
    m_Node.updateChannels = [](void* owner)
    {
        auto* source = static_cast<AudioSource*>(owner);
        source->UpdateAllChannels();
        source->UpdatePauseState();
    };
    // Construction and Reset differ here. A new source starts with spatial blend 1, while Reset
    // empties the curve and CheckConsistency then fills in the zero default. The rolloff curve
    // starts without keys, a case EvaluateCurve covers.
    m_SpatialBlendCurve.Assign(std::begin(kOneDefault), std::end(kOneDefault));
    m_ReverbZoneMixCurve.Assign(std::begin(kOneDefault), std::end(kOneDefault));
    m_SpreadCurve.Assign(std::begin(kZeroDefault), std::end(kZeroDefault));
    // Needed after every change of the blend, spread or reverb curve, or EvaluateCachedCurve would
    // go on answering from the old keys.
    RefreshCurveConstants();
}

AudioSource::~AudioSource()
{
    // Leaving the manager's list comes first, so that no update can reach a source that is being
    // taken apart.
    m_Node.Unlink();
    // The channels outlive the source until the kit ends them: they forget it here.
    if (SoundChannelInstance* main = m_Channel.GetInstance())
        main->m_AudioSource = nullptr;
    m_Channel.Release();
    // The list is a ring closed by its head, so an empty list is one whose head is its own
    // successor. Taking the first element until that holds also works when nothing is listed.
    while (m_OneShots.GetNext() != &m_OneShots)
    {
        auto* shot = static_cast<OneShot*>(m_OneShots.GetNext());
        if (SoundChannelInstance* instance = shot->channel.GetInstance())
            instance->m_AudioSource = nullptr;
        shot->Unlink();
        NIMBO_DELETE(shot, kMemAudio);
    }
}

// ---- Serialization

template <typename TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    AudioBehaviour::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Remembered for CheckConsistency, which derives the spatial blend from the clip when the
        // data came from an older version.
        m_Upgraded = !transfer.IsCurrentVersion();
        // Version 1 described the rolloff by a volume range and a factor. These have no members,
        // so they are read into locals and baked into a custom curve.
        if (transfer.IsFileVersion(1))
        {
            float minVolume = 0.0f;
            float maxVolume = 1.0f;
            float rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kMetaFlagAlignBytes);
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop", kMetaFlagAlignBytes);
            // Has to follow the reading of m_Volume, because the curve is computed from it.
            ConvertLegacyRolloff(minVolume, maxVolume, rolloffFactor);
            m_RolloffMode = kRolloffCustom;
            // The cached constants need no refresh on this path: the rolloff curve has none, and
            // rescaling times leaves the value of a single key as it was.
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    // The align flag pads the stream after a run of bools, here a run of one. The order of these
    // calls and the members that carry the flag are part of the stored format, so a change to
    // either needs a new version.
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kMetaFlagAlignBytes);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects", kMetaFlagAlignBytes);
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones", kMetaFlagAlignBytes);
    transfer.Transfer(m_RolloffCurve, "rolloffCustomCurve");
    transfer.Transfer(m_SpatialBlendCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCurve, "reverbZoneMixCustomCurve");
    RefreshCurveConstants();
    // Version 2 curves have distances as key times. Dividing by the MaxDistance read above brings
    // them to the 0 to 1 range that EvaluateCurve expects. The constants refreshed just before
    // stay right, since only times and slopes change.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersion(2))
            ScaleCurveTimes(m_MaxDistance);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioSource, "AudioSource")

void AudioSource::ConvertLegacyRolloff(float minVolume, float maxVolume, float rolloffFactor)
{
    // Samples the old formula volume / (1 + (x - 1) * factor), held inside the stored range.
    // Volume 1 and factor 1 give 1 at distance 1, 0.5 at 2 and 0.1 at 10. The range is put in
    // order first, high not below low, because std::clamp depends on it.
    const float low = std::isnan(minVolume) ? 0.0f : minVolume;
    const float high = std::isnan(maxVolume) ? 1.0f : std::max(maxVolume, low);
    const auto gain = [&](float x)
    {
        // Near the source a factor above 1 brings the denominator to zero or below: factor 2 gives
        // 0 at distance 0.5 and -1 at distance 0. The plain volume stands in there, still subject
        // to the range.
        const float denominator = 1.0f + (x - 1.0f) * rolloffFactor;
        const float g = denominator > 0.0f ? m_Volume / denominator : m_Volume;
        return ClampOr(g, low, high, low);
    };
    // Version 1 data carries no MaxDistance, so this is the value the object already held.
    const float maxDistance = m_MaxDistance;
    m_RolloffCurve.RemoveKeys(0, m_RolloffCurve.GetKeyCount());
    m_RolloffCurve.AddKey(Keyframe(0.0f, gain(0.0f)));
    if (maxDistance > 0.1f)
    {
        // Bounded whatever MaxDistance is: the step doubles, so a float range ends it in ~130 keys.
        int keys = 0;
        for (float m = 0.1f; m < maxDistance && std::isfinite(m) && keys < kMaxLegacyRolloffKeys; m *= 2.0f, ++keys)
        {
            Keyframe key(m, gain(m));
            // The slopes are one-sided differences over a tenth of the distance, so the tangents
            // follow the bend of the formula on each side. At m = 0.8 the step is 0.08 and the
            // neighbours are sampled at 0.72 and 0.88.
            const float step = m / 10.0f;
            key.inSlope = (gain(m) - gain(m - step)) / step;
            key.outSlope = (gain(m + step) - gain(m)) / step;
            m_RolloffCurve.AddKey(key);
        }
    }
    // Ends the curve exactly at MaxDistance, which the doubling seldom hits: with 500 the last key
    // of the loop lies at 409.6.
    if (std::isfinite(maxDistance) && maxDistance > 0.0f)
        m_RolloffCurve.AddKey(Keyframe(maxDistance, gain(maxDistance)));
    // Up to here the rolloff keys stand at real distances. They become fractions last, so that the
    // formula above could work in distances.
    ScaleCurveTimes(maxDistance);
}

void AudioSource::ScaleCurveTimes(float maxDistance)
{
    // The negated comparison also catches NaN, which a plain test for zero or less would let
    // through. Dividing by such a value would spoil every key, so the curves are left alone.
    if (!(maxDistance > 0.0f) || !std::isfinite(maxDistance))
        return;
    for (AnimationCurve* curve : {&m_RolloffCurve, &m_SpatialBlendCurve, &m_SpreadCurve})
    {
        for (int i = 0; i < curve->GetKeyCount(); ++i)
        {
            Keyframe& key = curve->GetKey(i);
            key.time /= maxDistance;
            key.inSlope *= maxDistance;
            key.outSlope *= maxDistance;
        }
        // The keys were edited in place through references, so anything the curve cached for
        // evaluation has to be dropped by hand.
        curve->InvalidateCache();
    }
}

// Brings the stored values into range after loading or Reset. It sends nothing to live channels,
// which is the work of ApplyAllParameters.
void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = ClampOr(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Pitch = ClampOr(m_Pitch, -3.0f, 3.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = ClampOr(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    m_MinDistance = std::isnan(m_MinDistance) ? 1.0f : std::max(m_MinDistance, 0.0f);
    // MinDistance must be settled before this, as the maximum is measured against it: 10 and 5
    // turn into 10 and a value just above 10. NaN needs its own test because the comparison is
    // false for it.
    if (std::isnan(m_MaxDistance) || m_MaxDistance < m_MinDistance + kMinDistanceGap)
        m_MaxDistance = m_MinDistance + kMinDistanceGap;
    // Just NaN is replaced here. The range from -1 to 1 is enforced in ApplyAllParameters and
    // again wherever the pan is used.
    if (std::isnan(m_Pan2D))
        m_Pan2D = 0.0f;
    MakeCurveConsistent(m_RolloffCurve, 0.0f, 1.0f, kRolloffDefaults, 2);
    MakeCurveConsistent(m_SpatialBlendCurve, 0.0f, 1.0f, kZeroDefault, 1);
    MakeCurveConsistent(m_SpreadCurve, 0.0f, 1.0f, kZeroDefault, 1);
    MakeCurveConsistent(m_ReverbZoneMixCurve, 0.0f, 1.1f, kOneDefault, 1);
    // For data of an older version the clip tells 2D from 3D. A constant blend becomes 0, and the
    // reverb zone mix with it, when the clip is not marked as 3D. A blend curve with several keys
    // is taken as deliberate and kept, as is everything when no clip is set.
    if (m_Upgraded && m_SpatialBlendCurve.GetKeyCount() == 1)
    {
        AudioClip* clip = m_AudioClip;
        if (clip != nullptr && !clip->m_Legacy3D)
        {
            SetSingleKeyCurve(m_SpatialBlendCurve, 0.0f);
            SetSingleKeyCurve(m_ReverbZoneMixCurve, 0.0f);
        }
    }
    RefreshCurveConstants();
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    // The curves are emptied rather than filled. CheckConsistency below gives each empty curve its
    // default keys, so the defaults are written down in one place.
    for (AnimationCurve* curve : {&m_RolloffCurve, &m_SpatialBlendCurve, &m_SpreadCurve, &m_ReverbZoneMixCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
    m_IgnoreListenerPause = false;
    CheckConsistency();
}

// ---- Class and life cycle

void AudioSource::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void AudioSource::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &OnDidAddComponentMessage,
                                    kOnDidAddComponent.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidRemoveComponent, &OnDidRemoveComponentMessage,
                                    kOnDidRemoveComponent.parameterType);
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A load may have changed the components, so the cached pointers have to go before
    // ApplyAllParameters reaches UpdateAllChannels, which uses them.
    ForgetComponents();
    if (IsActiveAndEnabled())
        ApplyAllParameters();
    // Without this the first velocity taken from position differences would be a leap from
    // wherever the source was last. It matters for an inactive source, as an active one has just
    // stored its position through ApplyAllParameters.
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0 && GetGameObjectPtr() != nullptr)
        m_LastPosition = GetWorldPosition();
    AudioBehaviour::AwakeFromLoad(mode);
}

void AudioSource::AddToManager()
{
    // A source enabled while the application is not playing stays silent, whatever the flag says.
    if (m_PlayOnAwake && IsApplicationPlaying())
        Play(0.0);
}

// Leaving the manager gives up channels, groups and the spatializer altogether. A later Play
// builds them again in CreateChannelGroups.
void AudioSource::RemoveFromManager()
{
    ReleaseAudioResources();
}

bool AudioSource::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

// Looks the Transform up each time instead of using the cached pointer, so it also answers before
// RefreshComponents has run. Without a game object or Transform the source counts as standing at
// the origin.
Vector3f AudioSource::GetWorldPosition() const
{
    if (GetGameObjectPtr() == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    auto* transform = static_cast<Transform*>(GetGameObject().QueryComponentByType(Transform::s_TypeRecord));
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

float AudioSource::GetListenerDistance() const
{
    Vector3f listener;
    Vector3f velocity;
    // With no listener the distance is 0, which the linear rolloff, for instance, answers with
    // full gain.
    if (!ListenerState(GetAudioManager(), listener, velocity))
        return 0.0f;
    return Magnitude(GetWorldPosition() - listener);
}

namespace
{
// A channel the mixer has finished plays no more, and its setters answer the invalid handle, until
// the kit's next update delivers its end: it is skipped, as setting anything on it is no fault.
bool HasEndedInTheMixer(SoundChannelInstance& instance)
{
    FMOD::Channel* kit = instance.GetFMODChannel();
    bool playing = true;
    // An instance without a kit channel does not count as ended, so a sound that has not started
    // yet still gets its parameters.
    return kit != nullptr && (kit->isPlaying(&playing) != FMOD_OK || !playing);
}
} // namespace

// Visits the one-shots in list order and the main channel last, leaving out handles without an
// instance and channels that have ended in the mixer.
template <typename Fn>
void AudioSource::ForEachChannel(Fn&& fn)
{
    for (IntrusiveListNode* node = m_OneShots.GetNext(); node != &m_OneShots;)
    {
        // The successor is read before fn runs, so the walk survives if the current one-shot is
        // deleted meanwhile. It would not survive the deletion of that successor.
        IntrusiveListNode* next = node->GetNext();
        if (SoundChannelInstance* instance = static_cast<OneShot*>(node)->channel.GetInstance())
            if (!HasEndedInTheMixer(*instance))
                fn(*instance);
        node = next;
    }
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        if (!HasEndedInTheMixer(*instance))
            fn(*instance);
}

size_t AudioSource::GetOneShotCount() const
{
    size_t count = 0;
    for (IntrusiveListNode* node = m_OneShots.GetNext(); node != &m_OneShots; node = node->GetNext())
        ++count;
    return count;
}

bool AudioSource::IsScheduled() const
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && manager->IsScheduledSource(m_Node);
}

// The same node is linked while waiting for a start time and while playing, so being linked
// without being scheduled means it is in the playing list.
bool AudioSource::IsInPlayingList() const
{
    return m_Node.IsInList() && !IsScheduled();
}

// ---- Groups, routing and effects

void AudioSource::CreateChannelGroups()
{
    // Brings groups and spatializer to what the source's flags ask for. It can be called
    // repeatedly, since what exists is kept and just the missing parts are made. The play methods
    // call it before creating a channel, because channels are placed in the dry group.
    AudioManager* manager = GetAudioManager();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_dryGroup == nullptr)
    {
        CHECK_FMOD_RESULT(system->createChannelGroup("ASrcDryGroup", &m_dryGroup));
        // A new group has not been given a factor. -1 differs from the factor 1 used without a
        // spatializer, so the next volume pass finds a change and sends it.
        m_AudibilityFactor = -1.0f;
    }
    if (m_wetGroup == nullptr)
        CHECK_FMOD_RESULT(system->createChannelGroup("ASrcWetGroup", &m_wetGroup));
    if (!m_Spatialize)
    {
        // The data pointer came from the unit's instance and must not outlive it, so the two are
        // dropped together. Other methods take a null data pointer to mean that no spatializer is
        // at work.
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
        {
            CHECK_FMOD_RESULT(m_SpatializerDSP->release());
            m_SpatializerDSP = nullptr;
        }
    }
    else if (m_SpatializerDSP == nullptr && !manager->m_SpatializerPlugin.empty())
    {
        // Reached only when a plug-in name is set, so a failed lookup earns a warning. With no
        // name chosen the source goes on without a spatializer and says nothing.
        if (AudioPluginEffectHandle* definition = manager->FindSpatializerDefinition(manager->m_SpatializerPlugin))
        {
            NimboAudioSpatializerData* data = nullptr;
            m_SpatializerDSP = definition->CreateInstance(system, nullptr, nullptr, &data);
            if (m_SpatializerDSP != nullptr)
            {
                m_SpatializerData = data;
                // Attaches the new unit to its group right away, because UpdateRouting below
                // returns early when it finds no output group.
                ApplyFilters();
            }
            else
                ReportLogMessage("Audio source failed to initialize audio spatializer. Please check that the project "
                                 "audio settings and make sure that the selected spatializer is compatible with the "
                                 "target.",
                                 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        }
        else
            ReportLogMessage("Audio source failed to initialize audio spatializer. An audio spatializer is specified "
                             "in the audio project settings, but the associated plugin was not found or initialized "
                             "properly. Please make sure that the selected spatializer is compatible with the target.",
                             0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
    }
    // The groups get their place in the mix before the channels get their values. Both calls are
    // repeated even if nothing was created, and they skip what is already right.
    UpdateRouting();
    UpdateAllChannels();
}

AudioMixerGroup* AudioSource::GetOutputAudioMixerGroup() const
{
    return m_OutputAudioMixerGroup;
}

void AudioSource::SetOutputAudioMixerGroup(InstanceID group)
{
    m_OutputAudioMixerGroup.SetInstanceID(group);
    UpdateRouting();
}

void AudioSource::UpdateRouting()
{
    // Places the groups in the mix: the dry group sits in the wet group, or directly in the output
    // when effects are bypassed, and the wet group sits in the output. The filters hang on the wet
    // group, so sound routed past it is unfiltered. Parents are compared first, so a group already
    // in its place is not moved. Until both groups exist this does nothing, which lets the setters
    // call it at any time.
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    // The output group's channel group in its mixer's runtime; without one, one of the four.
    FMOD::ChannelGroup* output = nullptr;
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->m_AudioMixer)
            output = mixer->GetGroupChannelGroup(group->m_GroupID);
    // Without a mixer group two flags pick one of four groups: bypassing listener effects selects
    // NoFX, and ignoring the listener volume selects IgnoreVolume. With a mixer group's channel
    // group found above, neither flag has a say in the output.
    if (output == nullptr)
        output = m_BypassListenerEffects ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                                                   : manager->GetChannelGroup_NoFX_UseVolume())
                                         : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                                                   : manager->GetChannelGroup_FX_UseVolume());
    if (output == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    CHECK_FMOD_RESULT(m_dryGroup->getParentGroup(&parent));
    if (m_BypassEffects)
    {
        if (parent != output)
            CheckFMODResult(output->addGroup(m_dryGroup), __FILE__, __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else if (parent != m_wetGroup)
        CHECK_FMOD_RESULT(m_wetGroup->addGroup(m_dryGroup));
    FMOD::ChannelGroup* wetParent = nullptr;
    CHECK_FMOD_RESULT(m_wetGroup->getParentGroup(&wetParent));
    // The wet group keeps its place under the output even while it is bypassed, so turning effects
    // back on just means moving the dry group.
    if (wetParent != output)
        CheckFMODResult(output->addGroup(m_wetGroup), __FILE__, __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    // The spatializer's group depends on the bypass flag, so the units are placed anew after every
    // routing.
    ApplyFilters();
    UpdateEffectsActive(false);
}

// Goes through the components in order and passes on each filter unit found. The create flag is
// handed to FilterDSPOfComponent, and components that yield null are skipped. The answer tells
// whether fn was called at all, and PlayScriptFilter relies on it before taking the first entry.
template <typename Fn>
bool AudioSource::ForEachFilterDSP(bool create, Fn&& fn)
{
    if (GetGameObjectPtr() == nullptr)
        return false;
    bool any = false;
    const GameObject& gameObject = GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (FMOD::DSP* dsp = FilterDSPOfComponent(gameObject.GetComponentAtIndex(i), create))
        {
            any = true;
            fn(*dsp);
        }
    return any;
}

bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create)
{
    out.clear();
    return ForEachFilterDSP(create, [&](FMOD::DSP& dsp) { out.push_back(&dsp); });
}

void AudioSource::ApplyFilters()
{
    // Before the groups exist there is nothing to attach to. CreateChannelGroups comes back here
    // once they are made and routed.
    if (m_wetGroup == nullptr)
        return;
    ForEachFilterDSP(true,
                     [&](FMOD::DSP& dsp)
                     {
                         // This unit is what the main channel plays. Moving it into the group's
                         // chain would take it away from that channel.
                         if (&dsp == m_PlayingDSP)
                             return;
                         // Each unit is taken out and added again, so the chain is rebuilt in
                         // component order whatever it looked like before.
                         CHECK_FMOD_RESULT(dsp.remove());
                         CheckFMODResult(m_wetGroup->addDSP(&dsp, nullptr), __FILE__, __LINE__,
                                         "m_wetGroup->addDSP(dsp, 0)");
                     });
    if (m_SpatializerDSP != nullptr)
    {
        CHECK_FMOD_RESULT(m_SpatializerDSP->remove());
        // The dry group comes before the filters and the wet group carries them, so the group
        // decides whether the spatializer works before or after the effects. With effects bypassed
        // the channels do not pass through the wet group, which leaves the dry group as the one
        // place where the unit is heard.
        if (m_BypassEffects || !m_SpatializePostEffects)
            CheckFMODResult(m_dryGroup->addDSP(m_SpatializerDSP, nullptr), __FILE__, __LINE__,
                            "m_dryGroup->addDSP (m_SpatializerDSP, NULL)");
        else
            CheckFMODResult(m_wetGroup->addDSP(m_SpatializerDSP, nullptr), __FILE__, __LINE__,
                            "m_wetGroup->addDSP (m_SpatializerDSP, NULL)");
    }
}

void AudioSource::UpdateEffectsActive(bool force)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    // Units are idled to save mixing when the manager virtualizes effects and no channel is
    // audible. With that option off, a plain call sends nothing, while a forced one switches the
    // units on. A source without any channel counts as virtual here.
    bool active = true;
    if (force)
        active = !(manager->m_VirtualizeEffects && IsVirtual());
    else if (!manager->m_VirtualizeEffects)
        return;
    else
        active = !IsVirtual();
    if (m_SpatializerDSP != nullptr)
        CheckFMODResult(m_SpatializerDSP->setActive(active), __FILE__, __LINE__, "m_SpatializerDSP->setActive (active)");
    // Only units that already exist are touched. The bypass flag idles the filters but not the
    // spatializer, which goes on working in the dry group.
    ForEachFilterDSP(false, [&](FMOD::DSP& dsp)
                     { CHECK_FMOD_RESULT(dsp.setActive(active && !m_BypassEffects)); });
}

void AudioSource::ReleaseAudioResources()
{
    // Channels play into the groups and filter units hang on them, so both are stopped or detached
    // before anything is released.
    Stop(true);
    if (GetGameObjectPtr() != nullptr)
    {
        const GameObject& gameObject = GetGameObject();
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component& component = gameObject.GetComponentAtIndex(i);
            if (component.IsDerivedFrom(AudioFilter::s_TypeRecord))
                static_cast<AudioFilter&>(component).ReleaseDSP();
        }
    }
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
    {
        CHECK_FMOD_RESULT(m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
    }
    if (m_dryGroup != nullptr)
        CHECK_FMOD_RESULT(m_dryGroup->release());
    if (m_wetGroup != nullptr)
        CHECK_FMOD_RESULT(m_wetGroup->release());
    // Null groups are how the other methods recognize a source that is not set up: routing returns
    // early and GetOutputData answers silence.
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
}

// ---- Playback

void AudioSource::Play(double time)
{
    // Resumes the main channel if it is paused, replaces it if it is playing, and otherwise starts
    // a new one from the clip or, without a clip, from a script filter. New channels are made
    // paused, so that group, position and volume are in place before anything is heard. A failure
    // on the way leaves before the node is scheduled.
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return;
    if (!IsActiveAndEnabled())
    {
        ReportLogMessage("Can not play a disabled audio source", 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    CreateChannelGroups();
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->LoadAudioData();
    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_dryGroup);
        if (m_Channel->IsPaused())
        {
            // A paused source resumes where it stands.
            ApplyAllParameters();
            // Lifted after the parameters are sent, so values changed during the pause apply from
            // the first sample heard.
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // Restarts only the main channel: the one-shots play on.
        if (SoundChannelInstance* instance = m_Channel.GetInstance())
            instance->m_AudioSource = nullptr;
        // A copy keeps the channel reachable after the source has let go of it. Stopping comes
        // last, so whatever the stop sets off finds a source that no longer holds this channel.
        SoundChannel old = m_Channel;
        m_Channel.Release();
        // Both flags described delays set on the old channel, and the new one has none yet.
        m_HasScheduledStart = m_HasScheduledEnd = false;
        old->Stop();
    }
    if (clip == nullptr)
    {
        if (!PlayScriptFilter(*manager))
            return;
    }
    else
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (!m_Channel.IsValid())
            return;
        clip->IncrementPlayCount();
        m_Channel->m_AudioSource = this;
        // A movie's clip plays a fresh sound over its queue, and the movie learns the channel:
        // its decoder fills the queue only while that channel plays.
        if (clip->GetLegacyData() != nullptr && clip->GetLegacyData()->movie != nullptr)
        {
            MoviePlayback* movie = clip->GetLegacyData()->movie;
            // The first channel belongs to the sound that ReloadSound replaces. It is therefore
            // detached and stopped before the reload, and the channel to be heard is made after
            // it.
            m_Channel->m_AudioSource = nullptr;
            SoundChannel first = m_Channel;
            m_Channel.Release();
            first->Stop();
            clip->ReloadSound();
            m_Channel = clip->CreateChannel(m_Paused, 0);
            if (!m_Channel.IsValid())
                return;
            m_Channel->m_AudioSource = this;
            movie->SetAudioChannel(m_Channel);
        }
    }
    m_Channel->setChannelGroup(m_dryGroup);
    ApplyFilters();
    ApplyAllParameters();
    // This is the source's own flag. The channel is still held from its creation, and
    // UpdatePauseState reads the flag when it decides whether to let it go.
    m_Paused = false;
    // A script filter playing as the generator has no position to set.
    if (m_PlayingDSP == nullptr)
        m_Channel->SetPositionPCM(m_StoredPCMPosition);
    // A mixer that suspended itself while nothing played into it wakes for the new sound.
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->m_AudioMixer)
            mixer->ResumeProcessing();
    // Comes last because StartAt, called back through the node, puts the start delay on m_Channel,
    // which must exist by then.
    manager->ScheduleSource(m_Node, time);
}

bool AudioSource::PlayScriptFilter(AudioManager& manager)
{
    // Plays a script filter as a sound generator. Just the first filter of the game object is
    // considered, so a script filter that follows a built-in one in component order ends in the
    // warning below.
    dynamic_array<FMOD::DSP*> filters(kMemTempAlloc);
    if (!GetFilterDSPs(filters, true))
        return false;
    FMOD::DSP* dsp = filters[0];
    AudioCustomFilter* filter = CustomFilterOfDSP(dsp);
    if (filter == nullptr)
    {
        ReportLogMessage(Format("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                                "audiosource (%s).",
                                GetGameObject().GetName()),
                         0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return false;
    }
    if (filter->m_Listener != nullptr)
    {
        ReportLogMessage("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                         "lowpass are instantiated separately, the custom script DSP filter components may only be used "
                         "by either the AudioSource or AudioListener at a time. In this case it was attached to the "
                         "AudioListener first, so it remains connected to this.",
                         0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return false;
    }
    // Linked both ways before playing: the filter learns which source drives it, and m_PlayingDSP
    // keeps ApplyFilters from moving the unit. Stop undoes both links.
    filter->m_PlayingSource = this;
    m_PlayingDSP = dsp;
    // CreateChannelGroups ran before this and may have put the unit into the wet group's chain. It
    // has to leave that chain before it can feed a channel.
    CHECK_FMOD_RESULT(dsp->remove());
    FMOD::System* system = manager.GetFMODSystem();
    FMOD::Channel* channel = nullptr;
    const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel);
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        ReportLogMessage("Ran out of virtual channels. Sound will not be played.", 0, "", 0, kLogModeWarning,
                         GetInstanceID(), 0, 0);
        return false;
    }
    if (result != FMOD_OK)
    {
        ReportLogMessage(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)), 0, "", 0,
                         kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    // FMOD refuses 3D settings such as pan level and distances on a channel that is not in 3D
    // mode, and UpdateAllChannels sends those to this channel as to any other.
    CHECK_FMOD_RESULT(channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL));
    int rate = 0;
    CHECK_FMOD_RESULT(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Running the channel at the mixer's own rate lets the generated samples pass without
    // resampling.
    CHECK_FMOD_RESULT(channel->setFrequency(float(rate)));
    // There is no sound object behind a generator, so the instance is made with an empty sound
    // handle and given the kit channel by hand.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (!m_Channel.IsValid())
        return false;
    m_Channel->SetFMODChannel(channel);
    m_Channel->m_AudioSource = this;
    return true;
}

void AudioSource::StartAt(uint64_t dspClock)
{
    if (!m_Channel.IsValid())
        return;
    // The kit takes the 64-bit clock as two halves: 0x100000005 is sent as high 1 and low 5.
    CheckFMODResult(m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(dspClock >> 32), uint32_t(dspClock)),
                    __FILE__, __LINE__,
                    "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Nimbo_HiWord(startTime), "
                    "Nimbo_LoWord(startTime))");
    // Lets UpdatePauseState know that there is a start time to move if the listener is paused
    // before it is reached.
    m_HasScheduledStart = true;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    // Plays a clip beside the main sound on a channel of its own. A OneShot in the list holds that
    // channel until it ends or Stop(true) removes it. Unlike Play, this starts without scheduling
    // and leaves a running main sound alone.
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return;
    if (!IsActiveAndEnabled())
    {
        ReportLogMessage("Can not play a disabled audio source", 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    CreateChannelGroups();
    if (clip.GetLoadState() == 0)
        clip.LoadAudioData();
    SoundChannel channel = clip.CreateChannel(true, 0);
    if (!channel.IsValid())
        return;
    clip.IncrementPlayCount();
    OneShot* shot = NIMBO_NEW(OneShot, kMemAudio);
    shot->source = this;
    shot->channel = channel;
    // A script's scale is outside data: NaN plays silent rather than poisoning the mix.
    channel->SetOneShotVolumeScale(std::isnan(volumeScale) ? 0.0f : volumeScale, true);
    channel->SetLoop(false);
    channel->m_AudioSource = this;
    ApplyFilters();
    if (m_dryGroup != nullptr)
        channel->setChannelGroup(m_dryGroup);
    const Vector3f position = GetWorldPosition();
    const FMOD_VECTOR kitPosition{position.x, position.y, position.z};
    channel->set3DAttributes(&kitPosition, nullptr);
    // Inserting before the head appends to the ring. It has to happen before ApplyAllParameters,
    // which finds the new channel only by walking this list.
    shot->InsertBefore(m_OneShots);
    ApplyAllParameters();
    // Sends the values once more with the source's velocity taken as zero, so the shot starts
    // without a pitch shift from the source's own motion. A moving listener still counts, and the
    // next update brings the real velocity.
    UpdateChannel(*channel.GetInstance(), Vector3f(0.0f, 0.0f, 0.0f));
    manager->AddAudioSource(m_Node);
    // The pause flag covers the whole source, so a one-shot played on a paused source sets its
    // main channel going again too.
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = m_HasScheduledEnd = false;
    if (m_PlayingDSP != nullptr)
    {
        // The link is cleared only if it still names this source, so that a filter driven by
        // another source keeps its own.
        if (AudioCustomFilter* filter = CustomFilterOfDSP(m_PlayingDSP); filter != nullptr && filter->m_PlayingSource == this)
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    if (m_Channel.IsValid())
    {
        // The same order as in Play: keep a copy, cut the back pointer, let go of the handle, then
        // stop.
        SoundChannel main = m_Channel;
        m_Channel->m_AudioSource = nullptr;
        m_Channel.Release();
        main->Stop();
    }
    if (stopOneShots)
    {
        while (m_OneShots.GetNext() != &m_OneShots)
        {
            auto* shot = static_cast<OneShot*>(m_OneShots.GetNext());
            // Out of the list before the stop, so the list is consistent for anything the stop
            // calls back.
            shot->Unlink();
            if (SoundChannelInstance* instance = shot->channel.GetInstance())
            {
                instance->m_AudioSource = nullptr;
                instance->Stop();
            }
            NIMBO_DELETE(shot, kMemAudio);
        }
    }
    // Filters and the manager's updates also serve the one-shots, so they are given up when none
    // is left. After Stop(false) with a shot still sounding, both stay in place. The filter units
    // come back through ApplyFilters on the next play.
    if (m_OneShots.GetNext() == &m_OneShots)
    {
        ForEachFilterDSP(false, [](FMOD::DSP& dsp) { CHECK_FMOD_RESULT(dsp.remove()); });
        if (AudioManager* manager = GetAudioManager())
            manager->RemoveAudioSource(m_Node);
    }
}

void AudioSource::OnChannelEnded(SoundChannelInstance* channel)
{
    if (channel == nullptr)
        return;
    // Channels are told apart by instance, main channel first. An instance the source no longer
    // holds, such as one it stopped itself, matches nothing and is ignored.
    if (m_Channel.GetInstance() == channel)
    {
        m_Channel.Release();
        m_HasScheduledStart = false;
        AudioManager* manager = GetAudioManager();
        // A node left scheduled would make IsPlaying go on answering true for a sound that has
        // ended.
        if (manager != nullptr && manager->IsScheduledSource(m_Node))
            manager->UnscheduleSource(m_Node);
        return;
    }
    for (IntrusiveListNode* node = m_OneShots.GetNext(); node != &m_OneShots; node = node->GetNext())
    {
        auto* shot = static_cast<OneShot*>(node);
        if (shot->channel.GetInstance() == channel)
        {
            // The node being walked is deleted here, so the loop must not take another step.
            shot->Unlink();
            NIMBO_DELETE(shot, kMemAudio);
            return;
        }
    }
}

void AudioSource::Pause()
{
    // The flag holds for one-shots as well as the main channel, and it stays set when nothing is
    // playing.
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    // Joins the source's own pause with the listener's, either of which holds the channels. The
    // clock is noted when a listener pause begins, and at its end scheduled times move by the
    // length of the pause. A pause from tick 48000 to 144000 moves a start at 96000 to 192000.
    AudioManager* manager = GetAudioManager();
    bool paused = m_Paused;
    if (manager != nullptr && manager->IsPaused(m_IgnoreListenerPause))
    {
        // Zero means that no listener pause is noted. Further calls during the same pause keep the
        // first value, so the whole length is measured.
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
        paused = true;
    }
    else if (m_PauseStartClock != 0)
    {
        // Without a manager the two clocks are equal and nothing is shifted. The test now >
        // m_PauseStartClock also keeps the unsigned subtraction from wrapping around.
        const uint64_t now = manager != nullptr ? manager->GetDSPClock() : m_PauseStartClock;
        if (m_Channel.IsValid() && (m_HasScheduledStart || m_HasScheduledEnd) && now > m_PauseStartClock)
            ShiftScheduledDelays(now - m_PauseStartClock);
        m_PauseStartClock = 0;
    }
    ForEachChannel([&](SoundChannelInstance& instance) { instance.SetPaused(paused); });
    UpdateEffectsActive(false);
}

void AudioSource::ShiftScheduledDelays(uint64_t ticks)
{
    for (FMOD_DELAYTYPE type : {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END})
    {
        // A kind that was not scheduled is left out, since adding ticks to an unset delay would
        // turn it into a real one.
        if ((type == FMOD_DELAYTYPE_DSPCLOCK_START && !m_HasScheduledStart) ||
            (type == FMOD_DELAYTYPE_DSPCLOCK_END && !m_HasScheduledEnd))
            continue;
        unsigned high = 0;
        unsigned low = 0;
        m_Channel->getDelay(type, high, low);
        // The halves are joined before adding so that a carry reaches the high word: low
        // 0xFFFFFFFF plus 1 tick gives low 0 and high one more.
        const uint64_t shifted = ((uint64_t(high) << 32) | low) + ticks;
        m_Channel->setDelay(type, uint32_t(shifted >> 32), uint32_t(shifted));
    }
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledTime(FMOD_DELAYTYPE_DSPCLOCK_START, time, m_HasScheduledStart);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledTime(FMOD_DELAYTYPE_DSPCLOCK_END, time, m_HasScheduledEnd);
}

// The start or end at the manager's unpaused clock plus the script's seconds; a non-finite time
// changes nothing.
void AudioSource::SetScheduledTime(FMOD_DELAYTYPE type, double time, bool& scheduled)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || !m_Channel.IsValid() || !std::isfinite(time))
        return;
    int rate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The clamp keeps the conversion to an unsigned integer defined: negative times become 0 and
    // huge ones stay within 64 bits. At 48000 Hz, 1.5 seconds are 72000 ticks.
    const double ticks = std::clamp(time * rate, 0.0, 9.0e18);
    const uint64_t at = manager->GetPausedTicks() + uint64_t(ticks);
    // This is the caller's start or end flag, passed by reference. Setting it makes a later
    // listener pause move this time as well.
    scheduled = true;
    m_Channel->setDelay(type, uint32_t(at >> 32), uint32_t(at));
}

bool AudioSource::IsPlaying() const
{
    // A source waiting for its start time already counts as playing, and so does one with any
    // listed one-shot. The source's own pause turns both off.
    if (IsScheduled() && !m_Paused)
        return true;
    if (m_OneShots.GetNext() != &m_OneShots && !m_Paused)
        return true;
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return false;
    if (FMOD::Channel* kit = instance->GetFMODChannel())
    {
        bool playing = false;
        if (kit->isPlaying(&playing) == FMOD_OK)
            return playing && !instance->IsPaused();
    }
    // Reached when there is no kit channel yet or the kit refuses the handle. The instance's
    // pending state then decides.
    return instance->IsPending();
}

bool AudioSource::IsVirtual() const
{
    // Starts from true and is lowered by any channel that is not virtual, so one real channel is
    // enough for false. A source with no channels answers true, which lets UpdateEffectsActive
    // idle its units.
    bool isVirtual = true;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        isVirtual = instance->isVirtual();
    for (IntrusiveListNode* node = m_OneShots.GetNext(); node != &m_OneShots; node = node->GetNext())
        if (SoundChannelInstance* instance = static_cast<OneShot*>(node)->channel.GetInstance())
            isVirtual = isVirtual && instance->isVirtual();
    return isVirtual;
}

float AudioSource::GetTime() const
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        return float(instance->GetPositionMS()) * 0.001f;
    AudioClip* clip = m_AudioClip;
    const int frequency = clip != nullptr ? clip->GetFrequency() : 0;
    // Without a channel the answer is the position the next Play starts from: 22050 samples at
    // 44100 Hz give 0.5. Dividing as double keeps large sample counts exact until the final
    // rounding, and a frequency of 0 gives 0.
    return frequency > 0 ? float(double(m_StoredPCMPosition) / frequency) : 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
    {
        m_StoredPCMPosition = 0;
        return;
    }
    // A script's time: NaN and negatives start at the beginning, a huge one at the last sample.
    const double position = std::isnan(seconds) ? 0.0 : std::clamp(double(seconds) * clip->GetFrequency(), 0.0, 4294967295.0);
    // The clamped value fits the unsigned type, and the cast drops the fraction: 0.5 seconds at
    // 44100 Hz become sample 22050.
    SetTimeSamples(static_cast<unsigned>(position));
}

unsigned AudioSource::GetTimeSamples() const
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        return instance->GetPositionPCM();
    return m_StoredPCMPosition;
}

void AudioSource::SetTimeSamples(unsigned samples)
{
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM(samples);
    // Kept even while a channel takes the new position, because Play starts from this value the
    // next time.
    m_StoredPCMPosition = samples;
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Setting the clip that is already set lets it play on. Another clip stops everything,
    // one-shots included, while the stored start position is kept. Comparing ids also treats null
    // as a value like any other.
    if (m_AudioClip.GetInstanceID() == GetInstanceIDSafe(clip))
        return;
    Stop(true);
    m_AudioClip = PPtr<AudioClip>(clip);
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (m_IgnoreListenerVolume == ignore)
        return;
    m_IgnoreListenerVolume = ignore;
    UpdateRouting();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (m_IgnoreListenerPause == ignore)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    UpdateRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    UpdateRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    // Routing does not depend on this flag. ComputeChannelValues reads it, so the reverb level
    // follows with the next channel update.
    m_BypassReverbZones = bypass;
    UpdateRouting();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = m_Spatialize != spatialize;
    m_Spatialize = spatialize;
    // Compared with the unit that exists, not with the previous flag, so asking again with the
    // same value makes another attempt if no unit could be created before.
    if (spatialize != (m_SpatializerDSP != nullptr))
    {
        CreateChannelGroups();
        Refresh3D();
    }
    else if (changed)
        Refresh3D();
}

void AudioSource::SetSpatializePostEffects(bool post)
{
    const bool changed = m_SpatializePostEffects != post;
    m_SpatializePostEffects = post;
    if (m_SpatializerDSP != nullptr)
    {
        // The flag decides which group holds the unit, so the unit has to move at once.
        ApplyFilters();
        Refresh3D();
    }
    else if (changed)
        Refresh3D();
}

void AudioSource::Refresh3D()
{
    // Writing the cone orientation back makes the kit recompute the channels' 3D state.
    ForEachChannel([](SoundChannelInstance& instance) { instance.set3DConeOrientation(instance.get3DConeOrientation()); });
}

bool AudioSource::GetOutputData(float* samples, int numSamples, int channelOffset)
{
    if (samples == nullptr || numSamples <= 0)
        return false;
    if (m_dryGroup == nullptr)
    {
        // Before the groups are made the source counts as silent: the caller gets zeros and true,
        // not whatever its buffer held.
        std::fill(samples, samples + numSamples, 0.0f);
        return true;
    }
    return CheckFMODResult(m_dryGroup->getWaveData(samples, numSamples, channelOffset), __FILE__, __LINE__,
                           "m_dryGroup->getWaveData (samples, numSamples, channelOffset)") == FMOD_OK;
}

bool AudioSource::GetSpectrumData(float* samples, int numSamples, int channelOffset, int windowType)
{
    if (samples == nullptr || numSamples <= 0)
        return false;
    if (m_dryGroup == nullptr)
    {
        std::fill(samples, samples + numSamples, 0.0f);
        return true;
    }
    // A script's window number outside the kit's list goes through as the one the kit refuses
    // (never cast to the enumeration unchecked).
    const FMOD_DSP_FFT_WINDOW window = windowType >= FMOD_DSP_FFT_WINDOW_RECT && windowType < FMOD_DSP_FFT_WINDOW_MAX
                                           ? static_cast<FMOD_DSP_FFT_WINDOW>(windowType)
                                           : FMOD_DSP_FFT_WINDOW_MAX;
    return CheckFMODResult(m_dryGroup->getSpectrum(samples, numSamples, channelOffset, window), __FILE__, __LINE__,
                           "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)") == FMOD_OK;
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value) const
{
    if (value == nullptr)
        return false;
    *value = 0.0f;
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == FMOD_OK;
}

// ---- Parameters

void AudioSource::ApplyAllParameters()
{
    // Runs the stored values back through their own setters, so clamping and forwarding are
    // written once. It serves new channels as well as values changed by loading.
    UpdateRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // Minimum before maximum: SetMaxDistance raises its value to the minimum, so the pair that is
    // sent last is in order.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = ClampOr(m_Pan2D, -1.0f, 1.0f, 0.0f);
    UpdateAllChannels();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    // The flag can differ from the unit after loading, when SetSpatialize was not involved.
    // CreateChannelGroups does not call back into this method, so there is no recursion.
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
        CreateChannelGroups();
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampOr(volume, 0.0f, 1.0f, 0.0f);
    float gain = kGainWithoutSpatializer;
    float v = m_Volume;
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        // The spatializer's attenuation, weighed by the blend: on the volume when the spatializer
        // runs before the effects, else on its own input.
        gain = (GetAttenuation() - 1.0f) * m_SpatializerData->spatialblend + 1.0f;
        // Attenuation 0.25 and blend 0.5 give gain 0.625. Ahead of the effects, a volume of 0.8
        // goes to the channels as 0.5 and the unit's input stays at 1. Behind them, the channels
        // keep 0.8 and the input takes the 0.625, so that the filters work on the unattenuated
        // sound.
        if (!m_SpatializePostEffects || m_BypassEffects)
        {
            v *= gain;
            gain = 1.0f;
        }
        SetSpatializerGain(gain);
    }
    // In the post-effects case the channel volume does not contain the attenuation, so the group
    // is told of it as its audibility factor. It is sent only when it differs from the last one.
    if (m_dryGroup != nullptr && gain != m_AudibilityFactor)
    {
        CheckFMODResult(m_dryGroup->setAudibilityFactor(gain), __FILE__, __LINE__,
                        "m_dryGroup->setAudibilityFactor (audibilityFactor)");
        m_AudibilityFactor = gain;
    }
    ForEachChannel(
        [&](SoundChannelInstance& instance)
        {
            // A channel whose parameters have not reached the kit is sent the volume even if its
            // stored number already agrees.
            if (instance.m_Volume != v || !instance.m_SourceParametersSent)
                instance.SetVolume(v);
        });
}

void AudioSource::SetPitch(float pitch)
{
    // Unlike the other setters, this one refuses infinity and NaN with a warning and keeps the old
    // pitch, instead of replacing them with a limit or a fallback.
    if (std::isinf(pitch))
    {
        ReportLogMessage("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 0, "", 0,
                         kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    if (std::isnan(pitch))
    {
        ReportLogMessage("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", 0, "", 0,
                         kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    if (AudioClip* clip = m_AudioClip)
    {
        // Playing backwards is refused only if both numbers are non-zero. Either one being 0 is
        // enough for a negative pitch to be accepted.
        if (pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
        {
            ReportLogMessage("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                             "supported for AudioClips which are stored in an uncompressed format or will be "
                             "decompressed at load time.",
                             0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
            return;
        }
        // A movie's queue is filled forwards by its decoder, so a negative pitch becomes 0 here,
        // without a warning.
        if (clip->GetLegacyData() != nullptr && clip->GetLegacyData()->movie != nullptr)
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = std::clamp(pitch, -3.0f, 3.0f);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.SetPitch(m_Pitch); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
    // One-shots are kept from looping whatever the source's setting, since a looping one would not
    // end and so would not leave the list. The walk is written out because the main channel gets a
    // different value.
    for (IntrusiveListNode* node = m_OneShots.GetNext(); node != &m_OneShots; node = node->GetNext())
        if (SoundChannelInstance* instance = static_cast<OneShot*>(node)->channel.GetInstance())
            instance->SetLoop(false);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([&](SoundChannelInstance& instance) { instance.setMute(mute); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.setPriority(m_Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampOr(level, 0.0f, 5.0f, 0.0f);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::isnan(distance) ? 0.0f : std::max(distance, 0.0f);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // Held at or above the minimum, with NaN becoming the minimum itself. The two may be equal,
    // and the linear rolloff then answers 1.
    m_MaxDistance = std::isnan(distance) ? m_MinDistance : std::max(distance, m_MinDistance);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetPanStereo(float pan)
{
    m_Pan2D = ClampOr(pan, -1.0f, 1.0f, 0.0f);
    UpdateAllChannels();
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKeyCurve(m_SpatialBlendCurve, ClampOr(blend, 0.0f, 1.0f, 0.0f));
    // Nothing is sent from here. The refreshed constant is what the next channel update reads.
    RefreshCurveConstants();
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKeyCurve(m_ReverbZoneMixCurve, ClampOr(mix, 0.0f, 1.1f, 0.0f));
    RefreshCurveConstants();
}

void AudioSource::SetSpread(float degrees)
{
    // The curve holds the angle as a fraction of a full circle: 90 degrees are stored as 0.25, and
    // ComputeChannelValues multiplies by 360 again.
    SetSingleKeyCurve(m_SpreadCurve, ClampOr(degrees, 0.0f, 360.0f, 0.0f) / 360.0f);
    RefreshCurveConstants();
}

const AnimationCurve& AudioSource::GetCustomCurve(CurveKind kind) const
{
    switch (kind)
    {
    case kCurveSpatialBlend:
        return m_SpatialBlendCurve;
    case kCurveSpread:
        return m_SpreadCurve;
    case kCurveReverbZoneMix:
        return m_ReverbZoneMixCurve;
    // An unknown kind falls through to the rolloff curve, so the returned reference refers to a
    // member in every case.
    case kCurveRolloff:
    default:
        return m_RolloffCurve;
    }
}

void AudioSource::SetCustomCurve(CurveKind kind, const AnimationCurve& curve)
{
    // The cast undoes nothing but the const of the shared lookup. This method is not const, so the
    // member may be changed.
    AnimationCurve& stored = const_cast<AnimationCurve&>(GetCustomCurve(kind));
    // The counts are compared first because std::equal gets only the start of the second range and
    // would otherwise read past its end.
    const bool same = stored.GetKeyCount() == curve.GetKeyCount() &&
                      stored.GetPreInfinityInternal() == curve.GetPreInfinityInternal() &&
                      stored.GetPostInfinityInternal() == curve.GetPostInfinityInternal() &&
                      stored.GetRotationOrder() == curve.GetRotationOrder() &&
                      std::equal(stored.GetKeys().begin(), stored.GetKeys().end(), curve.GetKeys().begin(),
                                 [](const Keyframe& a, const Keyframe& b)
                                 {
                                     return a.time == b.time && a.value == b.value && a.inSlope == b.inSlope &&
                                            a.outSlope == b.outSlope;
                                 });
    if (same)
        return;
    stored = curve;
    const int count = stored.GetKeyCount();
    // The last key's time is the divisor, so the curve spans MaxDistance whatever unit its times
    // came in: keys at 0, 5 and 20 become 0, 0.25 and 1.
    const float last = count > 0 ? stored.GetKey(count - 1).time : 0.0f;
    // A script's curve: only a positive, finite last time normalizes it.
    if (last > 0.0f && std::isfinite(last))
        for (int i = 0; i < count; ++i)
            stored.GetKey(i).time /= last;
    stored.InvalidateCache();
    RefreshCurveConstants();
    // The other curves are read at the next update and sent then. The rolloff is asked for by the
    // kit through RolloffCallback, so the kit has to be made to compute again.
    if (kind == kCurveRolloff)
        Refresh3D();
}

// Takes a real distance and looks the curve up at its fraction of MaxDistance: 125 with a maximum
// of 500 reads it at 0.25. The result is not clamped, which is left to the callers.
float AudioSource::EvaluateCurve(const AnimationCurve& curve, float distance) const
{
    const int count = curve.GetKeyCount();
    if (count == 0)
    {
        // A curve read without keys answers its consistency default.
        if (&curve == &m_RolloffCurve)
            return m_MaxDistance > 0.0f ? DefaultRolloffCurve().Evaluate(distance / m_MaxDistance) : 1.0f;
        // The curves are told apart by address, so this has to be called with the members
        // themselves. A copy without keys would get 0.
        return &curve == &m_ReverbZoneMixCurve ? 1.0f : 0.0f;
    }
    // A lone key, or a MaxDistance of 0, leaves nothing to divide by or look up, and the first
    // key's value answers for every distance.
    if (count != 1 && m_MaxDistance > 0.0f)
        return curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKey(0).value;
}

void AudioSource::RefreshCurveConstants()
{
    // What EvaluateCurve answers for any distance and any MaxDistance: no key gives the curve's
    // default, one key its value.
    const auto constantOf = [this](const AnimationCurve& curve)
    {
        CurveConstant cached;
        cached.constant = curve.GetKeyCount() <= 1;
        if (cached.constant)
            cached.value = EvaluateCurve(curve, 0.0f);
        return cached;
    };
    // The rolloff curve has no such constant, as GetRolloffGain evaluates it directly.
    m_SpatialBlendConstant = constantOf(m_SpatialBlendCurve);
    m_SpreadConstant = constantOf(m_SpreadCurve);
    m_ReverbZoneMixConstant = constantOf(m_ReverbZoneMixCurve);
}

float AudioSource::EvaluateCachedCurve(const CurveConstant& cached, const AnimationCurve& curve, float distance) const
{
    return cached.constant ? cached.value : EvaluateCurve(curve, distance);
}

int AudioSource::ReverbRoom(float mix) const
{
    // Saves the logarithm while the mix stands still. The flag is needed because the remembered
    // mix means nothing before the first call. A NaN does not equal itself, so it is computed each
    // time and ends as -10000.
    if (m_LastRoomKnown && mix == m_LastReverbMix)
        return m_LastRoom;
    // FMOD's room level is in hundredths of a decibel, where -10000 is silence and 0 is full
    // level. Up to 1 the mix is an amplitude: 0.5 gives -602. From 1 to 1.1 it becomes a linear
    // boost: 1.05 gives about 500, and anything above 1.1 is held at 1000.
    int room = -10000;
    if (mix > 1.1f)
        room = 1000;
    else if (mix > 1.0f)
        room = int((mix - 1.0f) * 10000.0f);
    else if (mix > 0.0f)
        room = int(2000.0f * std::log10(mix));
    m_LastReverbMix = mix;
    m_LastRoom = room;
    m_LastRoomKnown = true;
    return room;
}

float AudioSource::GetRolloffGain(float distance) const
{
    const float minimum = m_MinDistance;
    const float maximum = m_MaxDistance;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        AudioManager* manager = GetAudioManager();
        const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
        float x = distance;
        // The scale stretches just the part beyond the minimum distance, so the gain is still 1 at
        // the minimum. With minimum 1, distance 11 and scale 2, x is 21 and the gain 1/21 instead
        // of 1/11.
        if (distance > minimum && scale != 1.0f)
            x = (distance - minimum) * scale + minimum;
        // The floor under x prevents a division by zero when the source sits on the listener.
        // Closer than the minimum the quotient exceeds 1, and the clamp at the end brings it back.
        gain = minimum / std::max(x, 0.000001f);
        break;
    }
    case kRolloffLinear:
        // Minimum 10, maximum 110 and distance 60 give 0.5. Beyond the maximum the result is
        // negative and the final clamp makes it 0. An empty span answers full gain instead of
        // dividing by zero.
        gain = maximum - minimum <= 0.0f ? 1.0f : (maximum - distance) / (maximum - minimum);
        break;
    case kRolloffCustom:
        gain = maximum <= 0.0f ? 1.0f : EvaluateCurve(m_RolloffCurve, distance);
        break;
    default:
        break;
    }
    return ClampOr(gain, 0.0f, 1.0f, 0.0f);
}

float AudioSource::GetAttenuation() const
{
    // The rolloff gain, unless the spatializer's own callback replaces it. RolloffCallback uses
    // this for sources without a spatializer, SetVolume for those with one. The callback needs the
    // effect state kept as the unit's user data, and if that cannot be had the rolloff stands.
    const float distance = GetListenerDistance();
    const float gain = GetRolloffGain(distance);
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr ||
        m_SpatializerData->distanceattenuationcallback == nullptr)
        return gain;
    void* state = nullptr;
    if (m_SpatializerDSP->getUserData(&state) != FMOD_OK || state == nullptr)
        return gain;
    // Preset to the rolloff, so a plug-in that reports success without writing an answer leaves it
    // unchanged.
    float answer = gain;
    // A plug-in's answer is its own: a failure, or a value that is not a gain, keeps the rolloff.
    if (m_SpatializerData->distanceattenuationcallback(static_cast<NimboAudioEffectState*>(state), distance, gain,
                                                       &answer) != 0 ||
        !std::isfinite(answer))
        return gain;
    return answer;
}

void AudioSource::SetSpatializerGain(float gain)
{
    // The gain goes on the connection into the unit, behind the channels' own volume. The unit
    // must exist, which SetVolume checks before calling. A negative or non-finite gain is sent as
    // 0.
    FMOD::DSPConnection* connection = nullptr;
    CheckFMODResult(m_SpatializerDSP->getInput(0, nullptr, &connection), __FILE__, __LINE__,
                    "m_SpatializerDSP->getInput (0, NULL, &dspCon)");
    if (connection != nullptr)
        CheckFMODResult(connection->setMix(std::isfinite(gain) && gain >= 0.0f ? gain : 0.0f), __FILE__, __LINE__,
                        "dspCon->setMix (gain)");
}

namespace
{
// The data block is read by the plug-in on the mixer thread while the host writes it here: each
// float is stored whole, as an atomic.
void StoreShared(float& field, float value)
{
    // Relaxed order is enough for single values, but nothing ties the fields together: a reader
    // can meet some from this update and some from the one before. The same goes for the elements
    // of a matrix.
    std::atomic_ref<float>(field).store(value, std::memory_order_relaxed);
}

void StoreSharedMatrix(float (&to)[16], const float* from)
{
    for (int i = 0; i < 16; ++i)
        StoreShared(to[i], from[i]);
}
} // namespace

void AudioSource::ApplySpatializerValues(float distance)
{
    if (m_SpatializerData == nullptr)
        return;
    // Has to run before SetVolume, which reads the blend back from this block to weigh the
    // attenuation. UpdateAllChannels and UpdateChannel keep that order.
    StoreShared(m_SpatializerData->spatialblend,
                ClampOr(EvaluateCachedCurve(m_SpatialBlendConstant, m_SpatialBlendCurve, distance), 0.0f, 1.0f, 0.0f));
    StoreShared(m_SpatializerData->spread,
                ClampOr(EvaluateCachedCurve(m_SpreadConstant, m_SpreadCurve, distance), 0.0f, 1.0f, 0.0f) * 360.0f);
    StoreShared(m_SpatializerData->stereopan, ClampOr(m_Pan2D, -1.0f, 1.0f, 0.0f));
}

void AudioSource::UpdateSpatializerData()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr || GetGameObjectPtr() == nullptr)
        return;
    auto* transform = static_cast<Transform*>(GetGameObject().QueryComponentByType(Transform::s_TypeRecord));
    if (transform == nullptr)
        return;
    const Matrix4x4f source = transform->GetLocalToWorldMatrix();
    StoreSharedMatrix(m_SpatializerData->sourcematrix, source.GetPtr());
    AudioManager* manager = GetAudioManager();
    AudioListNode* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    // The listener's side is a world-to-local matrix, so a plug-in can carry the source's world
    // position into listener space with one multiplication.
    if (listener != nullptr)
        StoreSharedMatrix(m_SpatializerData->listenermatrix,
                          static_cast<AudioListener*>(listener->owner)->GetWorldToLocalMatrix().GetPtr());
    else
        StoreSharedMatrix(m_SpatializerData->listenermatrix, source.GetPtr());
}

int AudioSource::ResolveVelocityUpdateMode()
{
    // Automatic is settled the first time it is asked for with a game object present, and the
    // result is stored in its place. Later calls do not walk the parents again.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = GetAutomaticUpdateMode(GetGameObject());
    return m_VelocityUpdateMode;
}

void AudioSource::Update()
{
    // Of this method and FixedUpdate one does the work for a given source. If both did, the second
    // would find m_LastPosition already moved and would compute a velocity of zero.
    if (ResolveVelocityUpdateMode() == kVelocityUpdateDynamic && IsActiveAndEnabled())
        UpdateAllChannels();
}

void AudioSource::FixedUpdate()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateFixed && IsActiveAndEnabled())
        UpdateAllChannels();
}

void AudioSource::UpdateAllChannels()
{
    // One pass over the source: position and velocity, the values shared by all channels, low-pass
    // cutoff, spatializer values, the channels themselves, the spatializer matrices and last the
    // volume.
    if (GetGameObjectPtr() == nullptr)
        return;
    // The transform and the main channel are read below: asked for now, their cache misses overlap
    // with the game object's instead of following it.
    __builtin_prefetch(m_Transform);
    __builtin_prefetch(m_Channel.GetInstance());
    // One velocity for every channel of this update.
    if (m_ComponentsOwner != GetGameObjectPtr() || m_ComponentsCount != GetGameObject().GetComponentCount())
        RefreshComponents();
    const Vector3f position = m_Transform != nullptr ? m_Transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    Component* rigidbody = m_Rigidbody;
    // A Rigidbody on the same object reports its own velocity. Otherwise it is estimated from the
    // way moved since the last pass: 0.1 units in 0.02 seconds make 5 units per second. With
    // neither physics nor a time manager it stays zero.
    IPhysics* physics = rigidbody != nullptr ? GetPhysicsModule() : nullptr;
    if (physics != nullptr)
        physics->GetVelocity(velocity, *rigidbody);
    else if (const TimeManager* time = GetTimeManager())
        velocity = (position - m_LastPosition) * time->GetInvDeltaTime();
    const ChannelValues values = ComputeChannelValues(position, velocity);
    UpdateLowPassFromDistance(values.distance);
    ApplySpatializerValues(values.distance);
    // The volume pass sends nothing while every channel holds the stored volume and the dry group
    // its factor: then it is skipped (it would only walk the channels again).
    bool volumeChanges = ClampOr(m_Volume, 0.0f, 1.0f, 0.0f) != m_Volume ||
                         (m_dryGroup != nullptr && m_AudibilityFactor != kGainWithoutSpatializer);
    ForEachChannel(
        [&](SoundChannelInstance& instance)
        {
            SendChannelValues(instance, values);
            volumeChanges = volumeChanges || instance.m_Volume != m_Volume || !instance.m_SourceParametersSent;
        });
    UpdateSpatializerData();
    // A spatializer's gain follows the distance: the volume pass runs whenever there is one.
    if (volumeChanges || m_SpatializerData != nullptr)
        SetVolume(m_Volume);
    // Stored at the end, because the velocity above needs the position of the previous pass.
    m_LastPosition = position;
}

void AudioSource::RefreshComponents()
{
    const GameObject& gameObject = GetGameObject();
    // The pointers are good for one game object with one number of components. While both match,
    // the three lookups are saved. A change that leaves the count equal is caught by the component
    // messages instead.
    if (m_ComponentsOwner == &gameObject && m_ComponentsCount == gameObject.GetComponentCount())
        return;
    m_Transform = static_cast<Transform*>(gameObject.QueryComponentByType(Transform::s_TypeRecord));
    m_Rigidbody = FindRigidbody(gameObject);
    m_LowPassFilter =
        static_cast<AudioLowPassFilter*>(gameObject.QueryComponentByType(AudioLowPassFilter::s_TypeRecord));
    m_ComponentsOwner = &gameObject;
    m_ComponentsCount = gameObject.GetComponentCount();
}

void AudioSource::UpdateChannel(SoundChannelInstance& channel, const Vector3f& velocity)
{
    // The single-channel form of UpdateAllChannels, used for a new one-shot. The caller supplies
    // the velocity, and m_LastPosition is left alone so that the next regular pass measures the
    // full movement.
    const ChannelValues values = ComputeChannelValues(GetWorldPosition(), velocity);
    UpdateLowPassFromDistance(values.distance);
    ApplySpatializerValues(values.distance);
    SendChannelValues(channel, values);
    UpdateSpatializerData();
    SetVolume(m_Volume);
}

void AudioSource::UpdateLowPassFromDistance(float distance)
{
    if (GetGameObjectPtr() == nullptr)
        return;
    if (m_ComponentsOwner != GetGameObjectPtr() ||
        (GetGameObjectPtr() != nullptr && m_ComponentsCount != GetGameObject().GetComponentCount()))
        RefreshComponents();
    AudioLowPassFilter* filter = m_LowPassFilter;
    // The unit is not created for this. A filter without one gets its cutoff in a later update,
    // once it has been attached.
    if (filter == nullptr || filter->GetExistingDSP() == nullptr)
        return;
    // The curve holds a fraction of the cutoff range, turned into hertz at the end: 0 gives 10,
    // 0.5 gives 11005 and 1 gives 22000. One key, or a MaxDistance of 0, answers the first key's
    // value. A curve without keys leaves the default.
    const AnimationCurve& curve = filter->GetCutoffCurve();
    float c = AudioLowPassFilter::kDefaultCutoffValue;
    if (curve.GetKeyCount() == 1 || (curve.GetKeyCount() > 1 && !(m_MaxDistance > 0.0f)))
        c = curve.GetKey(0).value;
    else if (curve.GetKeyCount() > 1)
        c = curve.Evaluate(distance / m_MaxDistance);
    // The filter's fields stay as they are: only its unit's cutoff follows the distance.
    filter->SetDSPCutoff(ClampOr(c, 0.0f, 1.0f, AudioLowPassFilter::kDefaultCutoffValue) * 21990.0f + 10.0f);
}

// What every channel of the source gets in one update: the values depend on the source and the
// listener only, so they are computed once.
AudioSource::ChannelValues AudioSource::ComputeChannelValues(const Vector3f& position, const Vector3f& velocity) const
{
    ChannelValues values;
    CopyVector(&values.position, position);
    CopyVector(&values.velocity, velocity);
    Vector3f listener;
    Vector3f listenerVelocity;
    AudioManager* manager = GetAudioManager();
    const bool hasListener = ListenerState(manager, listener, listenerVelocity);
    float distance = 0.0f;
    float doppler = 1.0f;
    if (hasListener)
    {
        const float dopplerFactor = manager != nullptr ? manager->m_DopplerFactor : 0.0f;
        // Remembers distance and Doppler with the inputs they came from, so a source and listener
        // that stand still cost a comparison instead of a square root and divisions. The method is
        // const, and this memory does not change what it answers.
        MotionInputs& last = m_LastMotion;
        if (!m_LastMotionKnown || !SameBits(last.position, position) || !SameBits(last.velocity, velocity) ||
            !SameBits(last.listener, listener) || !SameBits(last.listenerVelocity, listenerVelocity) ||
            !SameBits(last.dopplerFactor, dopplerFactor) || !SameBits(last.dopplerLevel, m_DopplerLevel))
        {
            const Vector3f dp = position - listener;
            const Vector3f dv = velocity - listenerVelocity;
            m_LastDistance = Magnitude(dp);
            // The relative speed along the line from listener to source, positive while they move
            // apart. At distance 0 there is no direction, so it is 0.
            const float v = m_LastDistance > 0.0f ? Dot(dv, dp) / m_LastDistance : 0.0f;
            // 340 is the speed of sound in units per second. With both factors at 1, closing in at
            // 34 gives 1.1 and moving away at 34 gives 0.9. The floor keeps the pitch above zero
            // when the two part at the speed of sound or faster.
            m_LastDoppler = std::max((340.0f - v * dopplerFactor * m_DopplerLevel) / 340.0f, 0.000001f);
            last = MotionInputs{position, velocity, listener, listenerVelocity, dopplerFactor, m_DopplerLevel};
            m_LastMotionKnown = true;
        }
        distance = m_LastDistance;
        doppler = m_LastDoppler;
    }
    values.distance = distance;
    const float blend =
        ClampOr(EvaluateCachedCurve(m_SpatialBlendConstant, m_SpatialBlendCurve, distance), 0.0f, 1.0f, 0.0f);
    // The spread curve holds spread / 360: scaled to degrees once.
    values.spread =
        ClampOr(EvaluateCachedCurve(m_SpreadConstant, m_SpreadCurve, distance), 0.0f, 1.0f, 0.0f) * 360.0f;
    values.spatializer = m_SpatializerDSP != nullptr;
    // The spatializer places the sound itself, so the kit is told to treat it as 2D and centred.
    // Otherwise it would be panned twice.
    values.panLevel = values.spatializer ? 0.0f : blend;
    values.pan = values.spatializer ? 0.0f : ClampOr(m_Pan2D, -1.0f, 1.0f, 0.0f);
    // The lowest room level, which sends nothing to the reverb. It stands when a spatializer is at
    // work or the source bypasses reverb zones.
    values.room = -10000;
    if (m_SpatializerData == nullptr && !m_BypassReverbZones)
        values.room = ReverbRoom(EvaluateCachedCurve(m_ReverbZoneMixConstant, m_ReverbZoneMixCurve, distance));
    values.doppler = 1.0f;
    if (manager != nullptr && hasListener && m_DopplerLevel > 0.0f && blend > 0.0f)
    {
        // The shift is weighed by the blend: a Doppler pitch of 1.1 at blend 0.5 becomes 1.05. A
        // fully 2D sound, or one without a listener, keeps 1.
        values.doppler = 1.0f - blend + doppler * blend;
        if (!std::isfinite(values.doppler))
            values.doppler = 1.0f;
    }
    return values;
}

void AudioSource::SendChannelValues(SoundChannelInstance& channel, const ChannelValues& values)
{
    // An ended channel has let go of its kit channel already (the end callback clears it), so a
    // stale handle never reaches the kit here. Once a kit channel holds what the buffer says,
    // only changes are sent.
    const bool known = channel.m_SourceParametersSent && channel.GetFMODChannel() != nullptr;
    const SoundChannelInstance::ParameterBuffer& sent = channel.GetBuffer();
    const auto same = [](const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    if (!known || !same(sent.position, values.position) || !same(sent.velocity, values.velocity))
        channel.set3DAttributes(&values.position, &values.velocity);
    if (!known || sent.panLevel != values.panLevel)
        CheckFMODResult(channel.set3DPanLevel(values.panLevel), __FILE__, __LINE__,
                        values.spatializer ? "channel->set3DPanLevel(0.0f)" : "channel->set3DPanLevel(spatialBlendLevel)");
    if (!known || sent.spread != values.spread)
        CheckFMODResult(channel.set3DSpread(values.spread), __FILE__, __LINE__, "channel->set3DSpread(spread * 360.0f)");
    if (!known || sent.pan != values.pan)
        CheckFMODResult(channel.setPan(values.pan), __FILE__, __LINE__,
                        values.spatializer ? "channel->setPan(0.0f)" : "channel->setPan(stereoPan)");
    if (!known || sent.reverb.Room != values.room)
    {
        // The kit keeps the other properties as they were.
        FMOD_REVERB_CHANNELPROPERTIES properties = known ? sent.reverb : channel.getReverbProperties();
        properties.Room = values.room;
        CheckFMODResult(channel.setReverbProperties(properties), __FILE__, __LINE__, "channel->setReverbProperties(&props)");
    }
    if (!known || channel.m_DopplerPitch != values.doppler)
        channel.SetDopplerPitch(values.doppler);
    // Without a kit channel the values have not reached the kit, so the mark is left unset and
    // everything is sent again once there is one.
    if (channel.GetFMODChannel() != nullptr)
        channel.m_SourceParametersSent = true;
}
