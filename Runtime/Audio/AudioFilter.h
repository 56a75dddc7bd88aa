#pragma once
// The built-in effect filters: Behaviours that each own one kit unit of a built-in effect type
// and hold its parameters. They never place their unit: a source on the same game object puts
// the units of every filter component into its wet group, a listener into the manager's
// "FX_IgnoreVol" group, in component order; whichever applies its filters last holds them. A
// disabled filter's unit is bypassed where it sits. Every filter's stored fields come from one
// table (AudioFilterFields): its transfer, defaults, consistency ranges and the kit parameter
// each is written to. Kit results are not checked: a unit that could not be made is null and
// every later call skips it. Main thread only.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Objects/Behaviour.h"

#include <cmath>
#include <cstddef>
#include <span>

class Component;
class GameObject;

// One stored number of a component: its field (float, int or unsigned int: one member pointer
// is set), serialized name, default, consistency range and the kit parameter it is written to.
template <typename Owner>
struct AudioFieldRow
{
    const char* name;
    float Owner::*asFloat;
    int Owner::*asInt;
    unsigned Owner::*asUnsigned;
    float defaultValue;
    float low;
    float high;
    bool clamped;  // false: the consistency check leaves it as it is
    int parameter; // -1: not written to the unit

    float Get(const Owner& owner) const
    {
        return asFloat ? owner.*asFloat : asInt ? float(owner.*asInt) : float(owner.*asUnsigned);
    }
    void Set(Owner& owner, float value) const
    {
        if (asFloat)
            owner.*asFloat = value;
        else if (asInt)
            owner.*asInt = int(value);
        else
            owner.*asUnsigned = unsigned(value);
    }
};

template <typename Owner>
constexpr AudioFieldRow<Owner> FloatRow(const char* name, float Owner::*field, float defaultValue, float low,
                                        float high, int parameter, bool clamped = true)
{
    return {name, field, nullptr, nullptr, defaultValue, low, high, clamped, parameter};
}
template <typename Owner>
constexpr AudioFieldRow<Owner> IntRow(const char* name, int Owner::*field, float defaultValue, float low, float high,
                                      int parameter = -1)
{
    return {name, nullptr, field, nullptr, defaultValue, low, high, true, parameter};
}
template <typename Owner>
constexpr AudioFieldRow<Owner> UnsignedRow(const char* name, unsigned Owner::*field, float defaultValue, float low,
                                           float high, int parameter)
{
    return {name, nullptr, nullptr, field, defaultValue, low, high, true, parameter};
}

// What a table drives.
namespace audiofields
{
template <typename Owner, typename TransferFunction>
void Transfer(Owner& owner, std::span<const AudioFieldRow<Owner>> rows, TransferFunction& transfer)
{
    for (const AudioFieldRow<Owner>& row : rows)
    {
        if (row.asFloat)
            transfer.Transfer(owner.*row.asFloat, row.name);
        else if (row.asInt)
            transfer.Transfer(owner.*row.asInt, row.name);
        else
            transfer.Transfer(owner.*row.asUnsigned, row.name);
    }
}
template <typename Owner>
void Reset(Owner& owner, std::span<const AudioFieldRow<Owner>> rows)
{
    for (const AudioFieldRow<Owner>& row : rows)
        row.Set(owner, row.defaultValue);
}
// Each clamped field into its range; a NaN (a file's or a script's) takes the default, so the
// kit never sees one from a checked field.
template <typename Owner>
void Clamp(Owner& owner, std::span<const AudioFieldRow<Owner>> rows)
{
    for (const AudioFieldRow<Owner>& row : rows)
    {
        if (!row.clamped)
            continue;
        if (row.asFloat)
        {
            float& value = owner.*row.asFloat;
            value = std::isnan(value) ? row.defaultValue : std::fmin(std::fmax(value, row.low), row.high);
        }
        else if (row.asInt)
        {
            int& value = owner.*row.asInt;
            value = value < int(row.low) ? int(row.low) : value > int(row.high) ? int(row.high) : value;
        }
        else
        {
            unsigned& value = owner.*row.asUnsigned;
            value = value < unsigned(row.low) ? unsigned(row.low) : value > unsigned(row.high) ? unsigned(row.high) : value;
        }
    }
}
template <typename Owner>
void Apply(const Owner& owner, std::span<const AudioFieldRow<Owner>> rows, FMOD::DSP& dsp)
{
    for (const AudioFieldRow<Owner>& row : rows)
        if (row.parameter >= 0)
            dsp.setParameter(row.parameter, row.Get(owner));
}
} // namespace audiofields

class AudioFilter : public Behaviour
{
public:
    // kNoDSP: the filter makes no unit.
    static constexpr int kNoDSP = 0x10000;

    AudioFilter(MemoryLabel label, ObjectCreationMode mode, int dspType = kNoDSP);
    ~AudioFilter() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override { ReleaseDSP(); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The unit, made when there is none (null when audio is off or the kit refused it).
    FMOD::DSP* GetDSP();
    FMOD::DSP* GetExistingDSP() const { return m_DSP; }
    // Writes the parameters to the unit when it exists. Script setters store a value unclamped
    // and call this.
    virtual void ApplyParameters() = 0;
    void ReleaseDSP();
    int GetDSPType() const { return m_DSPType; }

    // The unit of a game object's component when it is a filter (made on demand when create is
    // set), else null: what sources and listeners collect.
    static FMOD::DSP* DSPOfComponent(Component& component, bool create);

    static TypeRecord s_TypeRecord;

protected:
    void CreateDSP();

    FMOD::DSP* m_DSP = nullptr;

private:
    int m_DSPType;
};

class AudioChorusFilter : public AudioFilter
{
public:
    AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void CheckConsistency() override;
    void Reset() override;
    void ApplyParameters() override;

    float m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth;
    static const AudioFieldRow<AudioChorusFilter> kFields[7];
    static TypeRecord s_TypeRecord;
};

class AudioDistortionFilter : public AudioFilter
{
public:
    AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void CheckConsistency() override;
    void Reset() override;
    void ApplyParameters() override;

    float m_DistortionLevel;
    static const AudioFieldRow<AudioDistortionFilter> kFields[1];
    static TypeRecord s_TypeRecord;
};

class AudioEchoFilter : public AudioFilter
{
public:
    AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void CheckConsistency() override;
    void Reset() override;
    void ApplyParameters() override;
    // A script's delay: whole milliseconds (truncated; negative and NaN give 0), not clamped
    // until the next consistency check.
    void SetDelay(float milliseconds);

    unsigned m_Delay;
    float m_DecayRatio, m_DryMix, m_WetMix;
    static const AudioFieldRow<AudioEchoFilter> kFields[4];
    static TypeRecord s_TypeRecord;
};

class AudioHighPassFilter : public AudioFilter
{
public:
    AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void CheckConsistency() override;
    void Reset() override;
    void ApplyParameters() override;

    float m_CutoffFrequency, m_HighpassResonanceQ;
    static const AudioFieldRow<AudioHighPassFilter> kFields[2];
    static TypeRecord s_TypeRecord;
};

class AudioLowPassFilter : public AudioFilter
{
public:
    // The curve's value v stands for v x 21990 + 10 Hz; the default key is 5000 / 22000.
    static constexpr float kDefaultCutoffValue = 0.22727273f;

    AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Only the resonance: the cutoff comes from a source or listener on the game object.
    void ApplyParameters() override;

    float GetCutoffFrequency() const;
    void SetCutoffFrequency(float hertz);
    AnimationCurve GetCustomCutoffCurve() const { return m_LowpassLevelCustomCurve; }
    void SetCustomCutoffCurve(const AnimationCurve& curve);
    const AnimationCurve& GetCutoffCurve() const { return m_LowpassLevelCustomCurve; }
    void SetDSPCutoff(float hertz);
    bool CurveInDistanceUnits() const { return m_NeedsNormalization; }

    AnimationCurve m_LowpassLevelCustomCurve;
    float m_LowpassResonanceQ = 1.0f;
    static const AudioFieldRow<AudioLowPassFilter> kFields[1];
    static TypeRecord s_TypeRecord;

private:
    bool m_NeedsNormalization = false;
};
