/*
 * Implements the built-in effect filters, components that own an FMOD DSP unit and upload their
 * fields to it as parameters. Static row tables describe the fields, and shared helpers use them
 * to transfer, clamp, reset and upload. A macro generates those methods for four filters, while
 * the low-pass filter writes its own because its cutoff is a curve. Units are made on demand by
 * CreateDSP, and leaving the manager bypasses a unit without releasing it. ApplyParameters does
 * nothing without a unit, so fields can be loaded or set before one exists and are uploaded by
 * AddToManager.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

TypeRecord AudioFilter::s_TypeRecord{};
TypeRecord AudioChorusFilter::s_TypeRecord{};
TypeRecord AudioDistortionFilter::s_TypeRecord{};
TypeRecord AudioEchoFilter::s_TypeRecord{};
TypeRecord AudioHighPassFilter::s_TypeRecord{};
TypeRecord AudioLowPassFilter::s_TypeRecord{};

// The filters' tables, in serialized order: field, default, range, kit parameter.
const AudioFieldRow<AudioChorusFilter> AudioChorusFilter::kFields[7] = {
    FloatRow("m_DryMix", &AudioChorusFilter::m_DryMix, 0.5f, 0.0f, 1.0f, FMOD_DSP_CHORUS_DRYMIX),
    FloatRow("m_WetMix1", &AudioChorusFilter::m_WetMix1, 0.5f, 0.0f, 1.0f, FMOD_DSP_CHORUS_WETMIX1),
    FloatRow("m_WetMix2", &AudioChorusFilter::m_WetMix2, 0.5f, 0.0f, 1.0f, FMOD_DSP_CHORUS_WETMIX2),
    FloatRow("m_WetMix3", &AudioChorusFilter::m_WetMix3, 0.5f, 0.0f, 1.0f, FMOD_DSP_CHORUS_WETMIX3),
    FloatRow("m_Delay", &AudioChorusFilter::m_Delay, 40.0f, 0.1f, 100.0f, FMOD_DSP_CHORUS_DELAY),
    FloatRow("m_Rate", &AudioChorusFilter::m_Rate, 0.8f, 0.0f, 20.0f, FMOD_DSP_CHORUS_RATE),
    FloatRow("m_Depth", &AudioChorusFilter::m_Depth, 0.03f, 0.0f, 1.0f, FMOD_DSP_CHORUS_DEPTH),
    // Parameter 7 (feedback) is never written.
};
const AudioFieldRow<AudioDistortionFilter> AudioDistortionFilter::kFields[1] = {
    FloatRow("m_DistortionLevel", &AudioDistortionFilter::m_DistortionLevel, 0.5f, 0.0f, 1.0f,
             FMOD_DSP_DISTORTION_LEVEL),
};
// The delay is an unsigned field, hence its different row type, though its default and range are
// given as floats like the others.
const AudioFieldRow<AudioEchoFilter> AudioEchoFilter::kFields[4] = {
    UnsignedRow("m_Delay", &AudioEchoFilter::m_Delay, 500.0f, 10.0f, 5000.0f, FMOD_DSP_ECHO_DELAY),
    FloatRow("m_DecayRatio", &AudioEchoFilter::m_DecayRatio, 0.5f, 0.0f, 1.0f, FMOD_DSP_ECHO_DECAYRATIO),
    FloatRow("m_WetMix", &AudioEchoFilter::m_WetMix, 1.0f, 0.0f, 1.0f, FMOD_DSP_ECHO_WETMIX),
    FloatRow("m_DryMix", &AudioEchoFilter::m_DryMix, 1.0f, 0.0f, 1.0f, FMOD_DSP_ECHO_DRYMIX),
};
// The resonance default of 1 is also the lower end of its range.
const AudioFieldRow<AudioHighPassFilter> AudioHighPassFilter::kFields[2] = {
    FloatRow("m_CutoffFrequency", &AudioHighPassFilter::m_CutoffFrequency, 5000.0f, 10.0f, 22000.0f,
             FMOD_DSP_HIGHPASS_CUTOFF),
    FloatRow("m_HighpassResonanceQ", &AudioHighPassFilter::m_HighpassResonanceQ, 1.0f, 1.0f, 10.0f,
             FMOD_DSP_HIGHPASS_RESONANCE),
};
// Only the resonance is a table row. The cutoff comes from the custom curve and reaches the unit
// through SetDSPCutoff, so ApplyParameters leaves it alone.
const AudioFieldRow<AudioLowPassFilter> AudioLowPassFilter::kFields[1] = {
    FloatRow("m_LowpassResonanceQ", &AudioLowPassFilter::m_LowpassResonanceQ, 1.0f, 1.0f, 10.0f,
             FMOD_DSP_LOWPASS_RESONANCE),
};

namespace
{
// Also guards against a missing manager or FMOD system, so callers may use both without further
// checks once this is false.
bool AudioIsOff()
{
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr;
}

// Replaces the whole curve with one key at time 0. The cache is dropped last, when the keys are
// final, because it was built from the old ones.
void SetSingleKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// The span takes its length from the array type, so the helpers follow a table that gains or loses
// rows.
template <typename Filter>
std::span<const AudioFieldRow<Filter>> Rows()
{
    return std::span<const AudioFieldRow<Filter>>(Filter::kFields);
}
} // namespace

// ---- AudioFilter

AudioFilter::AudioFilter(MemoryLabel label, ObjectCreationMode mode, int dspType)
    : Behaviour(label, mode), m_DSPType(dspType)
{
}

AudioFilter::~AudioFilter() = default;

// Can be called repeatedly: an existing unit is kept, and a filter with kNoDSP or with audio off
// stays without one.
void AudioFilter::CreateDSP()
{
    if (m_DSP != nullptr || m_DSPType == kNoDSP || AudioIsOff())
        return;
    // Created into a local, so a failure leaves m_DSP null and a later GetDSP tries again.
    FMOD::DSP* dsp = nullptr;
    if (GetAudioManager()->GetFMODSystem()->createDSPByType(FMOD_DSP_TYPE(m_DSPType), &dsp) != FMOD_OK)
        return;
    m_DSP = dsp;
    // A unit made while the component is disabled must not be heard yet; AddToManager lifts the
    // bypass.
    m_DSP->setBypass(!GetEnabled());
}

// Can still return null, when audio is off or the creation failed.
FMOD::DSP* AudioFilter::GetDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        m_DSP->release();
    // Back to null, so that CreateDSP can make a new unit later.
    m_DSP = nullptr;
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Loading may have changed the fields of a filter that already has a unit, so they are
    // uploaded again.
    ApplyParameters();
}

void AudioFilter::AddToManager()
{
    if (AudioIsOff())
        return;
    CreateDSP();
    // Uploaded before the bypass is lifted, so a new unit does not process audio with its own
    // initial settings.
    ApplyParameters();
    // Tested again because CreateDSP may have failed.
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    // The unit is kept, so adding the filter again reuses it.
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

// Gives null for a component that is not a built-in filter. Without create it reports only a unit
// that already exists.
FMOD::DSP* AudioFilter::DSPOfComponent(Component& component, bool create)
{
    if (!component.IsDerivedFrom(s_TypeRecord))
        return nullptr;
    auto& filter = static_cast<AudioFilter&>(component);
    return create ? filter.GetDSP() : filter.GetExistingDSP();
}

// ---- The five filters

#define AUDIO_FILTER_TABLE_DRIVEN(Class)                                                                     \
    template <typename TransferFunction>                                                                     \
    void Class::Transfer(TransferFunction& transfer)                                                         \
    {                                                                                                        \
        AudioFilter::Transfer(transfer);                                                                     \
        audiofields::Transfer(*this, Rows<Class>(), transfer);                                               \
    }                                                                                                        \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Class, #Class)                                                        \
    void Class::CheckConsistency()                                                                           \
    {                                                                                                        \
        AudioFilter::CheckConsistency();                                                                     \
        audiofields::Clamp(*this, Rows<Class>());                                                            \
    }                                                                                                        \
    void Class::Reset()                                                                                      \
    {                                                                                                        \
        AudioFilter::Reset();                                                                                \
        audiofields::Reset(*this, Rows<Class>());                                                            \
    }                                                                                                        \
    void Class::ApplyParameters()                                                                            \
    {                                                                                                        \
        if (m_DSP != nullptr)                                                                                \
            audiofields::Apply(*this, Rows<Class>(), *m_DSP);                                                \
    }

AudioChorusFilter::AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, FMOD_DSP_TYPE_CHORUS)
{
    // A new component starts with the table's defaults, here a delay of 40 and a rate of 0.8.
    audiofields::Reset(*this, Rows<AudioChorusFilter>());
}
// The generated Transfer, CheckConsistency and Reset run AudioFilter's step first and the table's
// after it. Transfer has to keep that order, because it decides where the fields lie in the
// serialized data.
AUDIO_FILTER_TABLE_DRIVEN(AudioChorusFilter)

AudioDistortionFilter::AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, FMOD_DSP_TYPE_DISTORTION)
{
    audiofields::Reset(*this, Rows<AudioDistortionFilter>());
}
AUDIO_FILTER_TABLE_DRIVEN(AudioDistortionFilter)

AudioEchoFilter::AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, FMOD_DSP_TYPE_ECHO)
{
    audiofields::Reset(*this, Rows<AudioEchoFilter>());
}
AUDIO_FILTER_TABLE_DRIVEN(AudioEchoFilter)

void AudioEchoFilter::SetDelay(float milliseconds)
{
    // The field is whole milliseconds: a script's value is truncated, and one the field cannot
    // hold (NaN, negative, past its range) stops at its ends.
    if (!(milliseconds > 0.0f))
        m_Delay = 0;
    else
        m_Delay = milliseconds >= 4294967040.0f ? 4294967040u : unsigned(milliseconds);
    // Sends the new delay to an existing unit at once. 250.9 is stored as 250, and -3 or NaN as 0.
    // The upper limit, 4294967040, is the largest float below 2^32, so the conversion to unsigned
    // cannot overflow.
    ApplyParameters();
}

AudioHighPassFilter::AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, FMOD_DSP_TYPE_HIGHPASS)
{
    audiofields::Reset(*this, Rows<AudioHighPassFilter>());
}
AUDIO_FILTER_TABLE_DRIVEN(AudioHighPassFilter)

#undef AUDIO_FILTER_TABLE_DRIVEN

// ---- AudioLowPassFilter

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, FMOD_DSP_TYPE_LOWPASS)
{
    // The cutoff starts as a constant curve, so there is a first key to read from the beginning.
    SetSingleKey(m_LowpassLevelCustomCurve, kDefaultCutoffValue);
}

template <typename TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    // Data of version 2 or older holds key times as distances; from version 3 on they are
    // fractions of the maximum distance.
    transfer.SetVersion(3);
    // Only the SafeReadTransfer instantiation compiles the version test. It merely sets a flag,
    // because the conversion needs the audio source's maximum distance, which AwakeFromLoad looks
    // up.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(2))
            m_NeedsNormalization = true; // older data keeps its curve in distance units
    audiofields::Transfer(*this, Rows<AudioLowPassFilter>(), transfer);
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioLowPassFilter, "AudioLowPassFilter")

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AudioFilter::AwakeFromLoad(mode);
    // Leaving early here or below keeps the flag set, so a later AwakeFromLoad can still convert
    // the curve.
    if (!m_NeedsNormalization || GetGameObjectPtr() == nullptr)
        return;
    auto* source = static_cast<AudioSource*>(GetGameObject().QueryComponentByType(AudioSource::s_TypeRecord));
    if (source == nullptr)
        return;
    const float maxDistance = source->GetMaxDistance();
    // The negated comparison also rejects NaN. Dividing by zero or infinity would ruin the key
    // times.
    if (!(maxDistance > 0.0f) || !std::isfinite(maxDistance))
        return;
    for (int i = 0; i < m_LowpassLevelCustomCurve.GetKeyCount(); ++i)
    {
        // Slopes are value per time, so they grow by the factor the times shrink by and the shape
        // is kept. With a maximum distance of 500, a key at 250 with slope -0.002 moves to 0.5
        // with slope -1.
        Keyframe& key = m_LowpassLevelCustomCurve.GetKey(i);
        key.time /= maxDistance;
        key.inSlope *= maxDistance;
        key.outSlope *= maxDistance;
    }
    // Values cached from the old times no longer fit the keys.
    m_LowpassLevelCustomCurve.InvalidateCache();
    // Once: a second load of the same object must not divide again.
    m_NeedsNormalization = false;
}

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    audiofields::Clamp(*this, Rows<AudioLowPassFilter>());
    // An empty curve would have no cutoff to give, so it gets the default key.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_LowpassLevelCustomCurve, kDefaultCutoffValue);
}

void AudioLowPassFilter::Reset()
{
    AudioFilter::Reset();
    // The curve made below is not in distance units, so a pending conversion must not touch it.
    m_NeedsNormalization = false;
    m_LowpassResonanceQ = 1.0f;
    // Emptying the curve makes CheckConsistency put the single default key back.
    m_LowpassLevelCustomCurve.RemoveKeys(0, m_LowpassLevelCustomCurve.GetKeyCount());
    CheckConsistency();
}

void AudioLowPassFilter::ApplyParameters()
{
    if (m_DSP != nullptr)
        audiofields::Apply(*this, Rows<AudioLowPassFilter>(), *m_DSP);
}

// Reads only the first key and maps its value from 0 to 1 linearly onto 10 to 22000 Hz: 0.5 gives
// 0.5 * 21990 + 10 = 11005 Hz. Values outside that range stop at its ends.
float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float v = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value
                                                                 : kDefaultCutoffValue;
    if (v < 0.0f)
        return 10.0f;
    if (v > 1.0f)
        return 22000.0f;
    // NaN keys (a file's) read as the default.
    return std::isnan(v) ? kDefaultCutoffValue * 21990.0f + 10.0f : v * 21990.0f + 10.0f;
}

// The inverse of GetCutoffFrequency: 11005 Hz becomes 10995 / 21990 = 0.5. The whole curve is
// replaced by this one key, so a custom curve set earlier is lost.
void AudioLowPassFilter::SetCutoffFrequency(float hertz)
{
    const float value = (hertz - 10.0f) / 21990.0f;
    // NaN is handled separately because clamp would let it through; 5 Hz ends as 0 and 30000 Hz as
    // 1.
    SetSingleKey(m_LowpassLevelCustomCurve, std::isnan(value) ? kDefaultCutoffValue : std::clamp(value, 0.0f, 1.0f));
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    const AnimationCurve& stored = m_LowpassLevelCustomCurve;
    // The comparison is with the rescaled keys. A curve ending at time 4 differs from its own
    // stored copy, which ends at 1, and is taken again with the same result.
    bool same = stored.GetKeyCount() == curve.GetKeyCount() && stored.GetPreInfinity() == curve.GetPreInfinity() &&
                stored.GetPostInfinity() == curve.GetPostInfinity() &&
                stored.GetRotationOrder() == curve.GetRotationOrder();
    // Equal key counts make the index valid in both curves, and the loop ends at the first
    // difference. The bytes are compared, so identical NaN keys match while 0.0 and -0.0 do not.
    for (int i = 0; same && i < curve.GetKeyCount(); ++i)
        same = std::memcmp(&stored.GetKey(i), &curve.GetKey(i), sizeof(Keyframe)) == 0;
    if (same)
        return;
    m_LowpassLevelCustomCurve = curve;
    // Key times 0, 2 and 4 become 0, 0.5 and 1. An empty curve gives 0 here and so skips the
    // division.
    const int count = m_LowpassLevelCustomCurve.GetKeyCount();
    const float last = count > 0 ? m_LowpassLevelCustomCurve.GetKey(count - 1).time : 0.0f;
    // Times in [0, 1] of the curve's own length; a curve that ends at 0 (or not at a number)
    // keeps its times.
    if (last != 0.0f && std::isfinite(last))
        for (int i = 0; i < count; ++i)
            m_LowpassLevelCustomCurve.GetKey(i).time /= last;
    // Needed after the times have changed, as in AwakeFromLoad.
    m_LowpassLevelCustomCurve.InvalidateCache();
}

// Writes hertz straight to the unit and leaves the stored curve unchanged, so GetCutoffFrequency
// does not reflect this value. Without a unit the call has no effect.
void AudioLowPassFilter::SetDSPCutoff(float hertz)
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(FMOD_DSP_LOWPASS_CUTOFF, hertz);
}
