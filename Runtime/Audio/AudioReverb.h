#pragma once
// Reverberation: the reverb filter (an AudioFilter on the kit's SFX reverb unit, placed by a
// source or listener like the other filters) and the reverb zone (a Behaviour owning a kit 3D
// reverb at its game object's position, whose active zones the kit blends around the listener;
// sources send to them at their reverb zone mix). Both describe a reverb by one property set and
// share the 27 presets; a preset of 27 or more (or below 0) is the user's own values. Kit results
// are ignored but for createReverb's, whose failure leaves the zone without a reverb. Main thread
// only.
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"

inline constexpr int kReverbPresetCount = 27;
inline constexpr int kReverbPresetUser = 27;
// The 27 preset records, index 0 to 26.
extern const FMOD_REVERB_PROPERTIES kReverbPresets[kReverbPresetCount];
inline bool IsReverbPresetIndex(int preset)
{
    return preset >= 0 && preset < kReverbPresetCount;
}

class AudioReverbFilter : public AudioFilter
{
public:
    AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void CheckConsistency() override;
    void Reset() override;
    // Copies a non-User preset into the fields again, then writes parameters 0 to 13.
    void ApplyParameters() override;
    void SetReverbPreset(int preset);
    int GetReverbPreset() const { return m_ReverbPreset; }

    float m_DryLevel, m_Room, m_RoomHF, m_RoomRolloff, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel,
        m_ReflectionsDelay, m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF,
        m_LFReference;
    int m_ReverbPreset;
    static const AudioFieldRow<AudioReverbFilter> kFields[16];
    static TypeRecord s_TypeRecord;

private:
    void CopyPreset();
};

class AudioReverbZone : public Behaviour
{
public:
    AudioReverbZone(MemoryLabel label, ObjectCreationMode mode);
    ~AudioReverbZone() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupOnMainThread() override { ReleaseReverb(); }
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Makes the kit reverb when missing, activates it and sends the zone (also after an output
    // change, from the manager).
    void Init();
    void UpdateReverb();
    void ReleaseReverb();
    // Stores the preset and copies its properties into the fields; the kit reverb is not
    // touched (UpdateReverb sends it).
    void SetReverbPreset(int preset);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    FMOD_REVERB_PROPERTIES GetReverbProperties(int preset) const;
    FMOD::Reverb* GetFMODReverb() const { return m_FMODReverb; }
    // The manager released the reverb with the system: the zone stays listed for the reload.
    void ForgetFMODReverb() { m_FMODReverb = nullptr; }
    bool IsRegistered() const { return m_Node.IsInList(); }

    float m_MinDistance, m_MaxDistance;
    int m_ReverbPreset;
    int m_Room, m_RoomHF, m_RoomLF;
    float m_DecayTime, m_DecayHFRatio;
    int m_Reflections;
    float m_ReflectionsDelay;
    int m_Reverb;
    float m_ReverbDelay, m_HFReference, m_LFReference, m_RoomRolloffFactor, m_Diffusion, m_Density;
    static const AudioFieldRow<AudioReverbZone> kFields[17];
    static TypeRecord s_TypeRecord;

private:
    void CopyPresetIntoFields(int preset);

    AudioListNode m_Node;
    FMOD::Reverb* m_FMODReverb = nullptr;
};
