/*
 * Drives FMOD reverb in two forms: a filter that writes its fields to an SFX reverb DSP, and a
 * zone that owns an FMOD 3D reverb at its game object's position. Construction, reset, clamping
 * and serialization go through one field table per class, so a row is where a field's default and
 * range are set. A table preset wins over edited fields: the filter copies it in before a send,
 * while the zone sends the preset record itself. A zone's reverb is made or reused in
 * AddToManager, moved by Update, switched off in RemoveFromManager and freed in ReleaseReverb.
 */
#include "Runtime/Audio/AudioReverb.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cfloat>

TypeRecord AudioReverbFilter::s_TypeRecord{};
TypeRecord AudioReverbZone::s_TypeRecord{};

// Instance, Environment, EnvDiffusion, Room, RoomHF, RoomLF, DecayTime, DecayHFRatio, DecayLFRatio,
// Reflections, ReflectionsDelay, Reverb, ReverbDelay, ModulationTime, ModulationDepth, HFReference,
// LFReference, Diffusion, Density, Flags.
const FMOD_REVERB_PROPERTIES kReverbPresets[kReverbPresetCount] = {
    {0, -1, 1.0f, -10000, -10000, 0, 1.0f, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0x33f},
    {0, 0, 1.0f, -1000, -100, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 1, 1.0f, -1000, -6000, 0, 0.17f, 0.1f, 1.0f, -1204, 0.001f, 207, 0.002f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 2, 1.0f, -1000, -454, 0, 0.4f, 0.83f, 1.0f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 3, 1.0f, -1000, -1200, 0, 1.49f, 0.54f, 1.0f, -370, 0.007f, 1030, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 60.0f, 0x3f},
    {0, 4, 1.0f, -1000, -6000, 0, 0.5f, 0.1f, 1.0f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 5, 1.0f, -1000, -300, 0, 2.31f, 0.64f, 1.0f, -711, 0.012f, 83, 0.017f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 6, 1.0f, -1000, -476, 0, 4.32f, 0.59f, 1.0f, -789, 0.02f, -289, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 7, 1.0f, -1000, -500, 0, 3.92f, 0.7f, 1.0f, -1230, 0.02f, -2, 0.029f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 8, 1.0f, -1000, 0, 0, 2.91f, 1.3f, 1.0f, -602, 0.015f, -302, 0.022f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f},
    {0, 9, 1.0f, -1000, -698, 0, 7.24f, 0.33f, 1.0f, -1166, 0.02f, 16, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 10, 1.0f, -1000, -1000, 0, 10.05f, 0.23f, 1.0f, -602, 0.02f, 198, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 11, 1.0f, -1000, -4000, 0, 0.3f, 0.1f, 1.0f, -1831, 0.002f, -1630, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 12, 1.0f, -1000, -300, 0, 1.49f, 0.59f, 1.0f, -1219, 0.007f, 441, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 13, 1.0f, -1000, -237, 0, 2.7f, 0.79f, 1.0f, -1214, 0.013f, 395, 0.02f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 14, 0.3f, -1000, -270, 0, 1.49f, 0.86f, 1.0f, -1204, 0.007f, -4, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 15, 0.3f, -1000, -3300, 0, 1.49f, 0.54f, 1.0f, -2560, 0.162f, -229, 0.088f, 0.25f, 0.0f, 5000.0f, 250.0f, 79.0f, 100.0f, 0x3f},
    {0, 16, 0.5f, -1000, -800, 0, 1.49f, 0.67f, 1.0f, -2273, 0.007f, -1691, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 50.0f, 100.0f, 0x3f},
    {0, 17, 0.27f, -1000, -2500, 0, 1.49f, 0.21f, 1.0f, -2780, 0.3f, -1434, 0.1f, 0.25f, 0.0f, 5000.0f, 250.0f, 27.0f, 100.0f, 0x1f},
    {0, 18, 1.0f, -1000, -1000, 0, 1.49f, 0.83f, 1.0f, -10000, 0.061f, 500, 0.025f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 19, 0.21f, -1000, -2000, 0, 1.49f, 0.5f, 1.0f, -2466, 0.179f, -1926, 0.1f, 0.25f, 0.0f, 5000.0f, 250.0f, 21.0f, 100.0f, 0x3f},
    {0, 20, 1.0f, -1000, 0, 0, 1.65f, 1.5f, 1.0f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f},
    {0, 21, 0.8f, -1000, -1000, 0, 2.81f, 0.14f, 1.0f, 429, 0.014f, 1023, 0.021f, 0.25f, 0.0f, 5000.0f, 250.0f, 80.0f, 60.0f, 0x3f},
    {0, 22, 1.0f, -1000, -4000, 0, 1.49f, 0.1f, 1.0f, -449, 0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},
    {0, 23, 0.5f, -1000, 0, 0, 8.39f, 1.39f, 1.0f, -115, 0.002f, 985, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f},
    {0, 24, 0.6f, -1000, -400, 0, 17.23f, 0.56f, 1.0f, -1713, 0.02f, -613, 0.03f, 0.25f, 0.31f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f},
    {0, 25, 0.5f, -1000, -151, 0, 7.56f, 0.91f, 1.0f, -626, 0.02f, 774, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f},
};

// Serialized order. "m_RoomRolloff" defaults to 10 against its own range, so the first
// consistency check makes it 0; it is never sent. "m_ReflectionsDelay" is not clamped.
const AudioFieldRow<AudioReverbFilter> AudioReverbFilter::kFields[16] = {
    FloatRow("m_DryLevel", &AudioReverbFilter::m_DryLevel, 0.0f, -10000.0f, 0.0f, FMOD_DSP_SFXREVERB_DRYLEVEL),
    FloatRow("m_Room", &AudioReverbFilter::m_Room, 0.0f, -10000.0f, 0.0f, FMOD_DSP_SFXREVERB_ROOM),
    FloatRow("m_RoomHF", &AudioReverbFilter::m_RoomHF, 0.0f, -10000.0f, 0.0f, FMOD_DSP_SFXREVERB_ROOMHF),
    FloatRow("m_RoomRolloff", &AudioReverbFilter::m_RoomRolloff, 10.0f, -10000.0f, 0.0f, -1),
    FloatRow("m_DecayTime", &AudioReverbFilter::m_DecayTime, 1.0f, 0.1f, 20.0f, FMOD_DSP_SFXREVERB_DECAYTIME),
    FloatRow("m_DecayHFRatio", &AudioReverbFilter::m_DecayHFRatio, 0.5f, 0.1f, 2.0f, FMOD_DSP_SFXREVERB_DECAYHFRATIO),
    FloatRow("m_ReflectionsLevel", &AudioReverbFilter::m_ReflectionsLevel, -10000.0f, -10000.0f, 1000.0f,
             FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL),
    FloatRow("m_ReverbLevel", &AudioReverbFilter::m_ReverbLevel, 0.0f, -10000.0f, 2000.0f, FMOD_DSP_SFXREVERB_REVERBLEVEL),
    FloatRow("m_ReverbDelay", &AudioReverbFilter::m_ReverbDelay, 0.04f, 0.0f, 0.1f, FMOD_DSP_SFXREVERB_REVERBDELAY),
    FloatRow("m_Diffusion", &AudioReverbFilter::m_Diffusion, 100.0f, 0.0f, 100.0f, FMOD_DSP_SFXREVERB_DIFFUSION),
    FloatRow("m_Density", &AudioReverbFilter::m_Density, 100.0f, 0.0f, 100.0f, FMOD_DSP_SFXREVERB_DENSITY),
    FloatRow("m_HFReference", &AudioReverbFilter::m_HFReference, 5000.0f, 20.0f, 20000.0f, FMOD_DSP_SFXREVERB_HFREFERENCE),
    FloatRow("m_RoomLF", &AudioReverbFilter::m_RoomLF, 0.0f, -10000.0f, 0.0f, FMOD_DSP_SFXREVERB_ROOMLF),
    FloatRow("m_LFReference", &AudioReverbFilter::m_LFReference, 250.0f, 20.0f, 10000.0f, FMOD_DSP_SFXREVERB_LFREFERENCE),
    FloatRow("m_ReflectionsDelay", &AudioReverbFilter::m_ReflectionsDelay, 0.0f, 0.0f, 0.0f,
             FMOD_DSP_SFXREVERB_REFLECTIONSDELAY, false),
    {"m_ReverbPreset", nullptr, &AudioReverbFilter::m_ReverbPreset, nullptr, float(kReverbPresetUser), 0.0f, 0.0f, false, -1},
};

// Serialized order; the defaults are preset 1's. The maximum distance's rule (at least the
// minimum) depends on another field and is applied after the table's.
const AudioFieldRow<AudioReverbZone> AudioReverbZone::kFields[17] = {
    FloatRow("m_MinDistance", &AudioReverbZone::m_MinDistance, 10.0f, 0.0f, FLT_MAX, -1),
    FloatRow("m_MaxDistance", &AudioReverbZone::m_MaxDistance, 15.0f, 0.0f, FLT_MAX, -1),
    {"m_ReverbPreset", nullptr, &AudioReverbZone::m_ReverbPreset, nullptr, 1.0f, 0.0f, 0.0f, false, -1},
    IntRow("m_Room", &AudioReverbZone::m_Room, -1000.0f, -10000.0f, 0.0f),
    IntRow("m_RoomHF", &AudioReverbZone::m_RoomHF, -100.0f, -10000.0f, 0.0f),
    FloatRow("m_DecayTime", &AudioReverbZone::m_DecayTime, 1.49f, 0.1f, 20.0f, -1),
    FloatRow("m_DecayHFRatio", &AudioReverbZone::m_DecayHFRatio, 0.83f, 0.1f, 2.0f, -1),
    IntRow("m_Reflections", &AudioReverbZone::m_Reflections, -2602.0f, -10000.0f, 1000.0f),
    FloatRow("m_ReflectionsDelay", &AudioReverbZone::m_ReflectionsDelay, 0.007f, 0.0f, 0.3f, -1),
    IntRow("m_Reverb", &AudioReverbZone::m_Reverb, 200.0f, -10000.0f, 2000.0f),
    FloatRow("m_ReverbDelay", &AudioReverbZone::m_ReverbDelay, 0.011f, 0.0f, 0.1f, -1),
    FloatRow("m_HFReference", &AudioReverbZone::m_HFReference, 5000.0f, 1000.0f, 20000.0f, -1),
    FloatRow("m_RoomRolloffFactor", &AudioReverbZone::m_RoomRolloffFactor, 0.0f, 0.0f, 10.0f, -1),
    FloatRow("m_Diffusion", &AudioReverbZone::m_Diffusion, 100.0f, 0.0f, 100.0f, -1),
    FloatRow("m_Density", &AudioReverbZone::m_Density, 100.0f, 0.0f, 100.0f, -1),
    FloatRow("m_LFReference", &AudioReverbZone::m_LFReference, 250.0f, 20.0f, 1000.0f, -1),
    IntRow("m_RoomLF", &AudioReverbZone::m_RoomLF, 0.0f, -10000.0f, 0.0f),
};

namespace
{
// Gives the audiofields helpers a class's table as a span. The length comes from the array's
// declared size, 16 rows for the filter and 17 for the zone, so adding a row needs no second count
// here.
template <typename Owner>
std::span<const AudioFieldRow<Owner>> RowsOf()
{
    return std::span<const AudioFieldRow<Owner>>(Owner::kFields);
}

// True when there is no manager, audio is disabled, or no FMOD system exists. The null test comes
// first because the other two read through the pointer. Init relies on a false answer to
// dereference both the manager and its system without further checks.
bool ReverbAudioIsOff()
{
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr;
}
} // namespace

// ---- AudioReverbFilter

AudioReverbFilter::AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, FMOD_DSP_TYPE_SFXREVERB)
{
    // The fields have no initializers in the class, so this is what gives them defined values. The
    // default preset is 27, the user's own, so CopyPreset leaves these defaults alone until
    // another preset is chosen or loaded.
    audiofields::Reset(*this, RowsOf<AudioReverbFilter>());
}

template <typename TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    // The base class's fields go first and the table's rows follow in table order. Moving this
    // call or reordering rows changes the order of the serialized data.
    AudioFilter::Transfer(transfer);
    audiofields::Transfer(*this, RowsOf<AudioReverbFilter>(), transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioReverbFilter, "AudioReverbFilter")

void AudioReverbFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // Pulls each clamped row into its range: a loaded m_DecayTime of 25 becomes 20. The preset row
    // is marked as not clamped, so an out-of-table number survives and is handled by
    // IsReverbPresetIndex.
    audiofields::Clamp(*this, RowsOf<AudioReverbFilter>());
}

void AudioReverbFilter::Reset()
{
    AudioFilter::Reset();
    // Puts the preset back to 27 along with the values, so the defaults are not replaced by a
    // table preset at the next ApplyParameters.
    audiofields::Reset(*this, RowsOf<AudioReverbFilter>());
}

// Overwrites the fields from the chosen preset's record. Preset 5, for example, gives m_RoomHF
// -6000 and m_DecayTime 0.5. Fields not assigned here, such as m_DryLevel and m_RoomRolloff, keep
// their own values under any preset.
void AudioReverbFilter::CopyPreset()
{
    // A stored preset outside the table (a file's negative number) is the user's own values.
    if (!IsReverbPresetIndex(m_ReverbPreset))
        return;
    const FMOD_REVERB_PROPERTIES& p = kReverbPresets[m_ReverbPreset];
    // The record holds the levels as integers while the filter keeps them as floats for its DSP
    // parameters, hence the casts here and below.
    m_Room = float(p.Room);
    m_RoomHF = float(p.RoomHF);
    m_RoomLF = float(p.RoomLF);
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_ReflectionsLevel = float(p.Reflections);
    m_ReverbLevel = float(p.Reverb);
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
}

// Works without a DSP too: the fields take the preset's values at once, and ApplyParameters then
// sends them only if the DSP exists. Choosing 27 keeps the previous preset's numbers as the
// starting point for the user's own.
void AudioReverbFilter::SetReverbPreset(int preset)
{
    m_ReverbPreset = preset;
    CopyPreset();
    ApplyParameters();
}

void AudioReverbFilter::ApplyParameters()
{
    // Copying before sending means that a field edited while a table preset is selected is set
    // back here and does not reach the DSP. To make such edits count, the preset must be 27 first.
    CopyPreset();
    if (m_DSP != nullptr)
        audiofields::Apply(*this, RowsOf<AudioReverbFilter>(), *m_DSP);
}

// ---- AudioReverbZone

AudioReverbZone::AudioReverbZone(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Sets the fields before anything can read them. The default preset is 1 and the other
    // defaults repeat its record, so fields and preset agree from the start.
    audiofields::Reset(*this, RowsOf<AudioReverbZone>());
    m_Node.owner = this;
    // The list node holds only an untyped owner, so the callback casts back to the type stored in
    // the line above. The two must stay the same type, or the cast yields a wrong pointer.
    m_Node.update = [](void* owner) { static_cast<AudioReverbZone*>(owner)->Update(); };
}

AudioReverbZone::~AudioReverbZone()
{
    // Takes the node out of its list so that the list is not left pointing into a destroyed zone.
    // The FMOD reverb is not freed here; that is done by ReleaseReverb, which CleanupOnMainThread
    // calls.
    m_Node.Unlink();
}

template <typename TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    audiofields::Transfer(*this, RowsOf<AudioReverbZone>(), transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioReverbZone, "AudioReverbZone")

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    audiofields::Clamp(*this, RowsOf<AudioReverbZone>());
    // Runs after the clamp so that it compares values already in range. The minimum wins: a
    // minimum of 20 with a maximum of 15 gives 20 and 20.
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
}

void AudioReverbZone::Reset()
{
    Behaviour::Reset();
    // Changes the fields only. A live reverb gets the restored distances at the next Update, but
    // the restored properties only at the next UpdateReverb.
    audiofields::Reset(*this, RowsOf<AudioReverbZone>());
}

// Keeps the visible fields in step with the preset. For a user preset, the record is built from
// these same fields, so the assignments write back what was already there.
void AudioReverbZone::CopyPresetIntoFields(int preset)
{
    const FMOD_REVERB_PROPERTIES p = GetReverbProperties(preset);
    m_Room = p.Room;
    m_RoomHF = p.RoomHF;
    m_RoomLF = p.RoomLF;
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_Reflections = p.Reflections;
    m_ReflectionsDelay = p.ReflectionsDelay;
    m_Reverb = p.Reverb;
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
    // The property record has no rolloff value to copy, so this is set to 0 whichever preset is
    // given, the user's included.
    m_RoomRolloffFactor = 0.0f;
}

// Answers the record to send to FMOD. A table preset is returned whole, including values the zone
// has no field for, such as preset 15's EnvDiffusion of 0.3. Any other number builds the record
// from the zone's fields.
FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties(int preset) const
{
    if (IsReverbPresetIndex(preset))
        return kReverbPresets[preset];
    // Members without a zone field get fixed values below, the same ones that row 0 of the preset
    // table holds.
    FMOD_REVERB_PROPERTIES p = {};
    p.Instance = 0;
    p.Environment = -1;
    p.EnvDiffusion = 1.0f;
    p.Room = m_Room;
    p.RoomHF = m_RoomHF;
    p.RoomLF = m_RoomLF;
    p.DecayTime = m_DecayTime;
    p.DecayHFRatio = m_DecayHFRatio;
    p.DecayLFRatio = 1.0f;
    p.Reflections = m_Reflections;
    p.ReflectionsDelay = m_ReflectionsDelay;
    p.Reverb = m_Reverb;
    p.ReverbDelay = m_ReverbDelay;
    p.ModulationTime = 0.25f;
    p.ModulationDepth = 0.0f;
    p.HFReference = m_HFReference;
    p.LFReference = m_LFReference;
    p.Diffusion = m_Diffusion;
    p.Density = m_Density;
    p.Flags = 0x33f;
    return p;
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    // Setting the current preset again does nothing, so fields edited since it was chosen are
    // kept.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    // Going from preset 1 to 27 leaves preset 1's values in the fields, which then become the
    // user's own to edit.
    CopyPresetIntoFields(preset);
}

void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    // Clamps all the table's fields, not just this one, and may raise the maximum: with 10 and 15
    // stored, setting 20 here leaves both at 20.
    CheckConsistency();
    if (m_FMODReverb != nullptr)
        UpdateReverb();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    // A maximum below the minimum is lifted to it: with a minimum of 10, setting 5 stores 10.
    CheckConsistency();
    if (m_FMODReverb != nullptr)
        UpdateReverb();
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Loaded values may differ from the table's record for the loaded preset; this makes the
    // fields show what will be sent. It comes before UpdateReverb, which is needed only if a
    // reverb already exists.
    CopyPresetIntoFields(m_ReverbPreset);
    if (m_FMODReverb != nullptr)
        UpdateReverb();
}

namespace
{
// World position of the zone's transform in FMOD's vector type. A zone without a game object, or
// whose object has no Transform, is placed at the origin instead of failing.
FMOD_VECTOR ZonePosition(const AudioReverbZone& zone)
{
    if (zone.GetGameObjectPtr() == nullptr)
        return FMOD_VECTOR{0.0f, 0.0f, 0.0f};
    auto* transform = static_cast<Transform*>(zone.GetGameObject().QueryComponentByType(Transform::s_TypeRecord));
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    return FMOD_VECTOR{position.x, position.y, position.z};
}
} // namespace

// Sends everything: position, distances and properties. It does nothing before Init has made a
// reverb. Code that changes the preset or a property field must call it for the change to be
// heard.
void AudioReverbZone::UpdateReverb()
{
    if (m_FMODReverb == nullptr)
        return;
    const FMOD_VECTOR position = ZonePosition(*this);
    m_FMODReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperties(m_ReverbPreset);
    m_FMODReverb->setProperties(&properties);
}

// Reached through the list node. It sends position and distances, so a moving game object carries
// its reverb along, but leaves the properties to UpdateReverb.
void AudioReverbZone::Update()
{
    if (ReverbAudioIsOff() || m_FMODReverb == nullptr)
        return;
    const FMOD_VECTOR position = ZonePosition(*this);
    m_FMODReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::Init()
{
    if (ReverbAudioIsOff())
        return;
    AudioManager& manager = *GetAudioManager();
    // An existing reverb is reused, so calling Init again, as when a disabled zone is enabled,
    // only reactivates and resends it.
    if (m_FMODReverb == nullptr)
    {
        const FMOD_RESULT result = manager.GetFMODSystem()->createReverb(&m_FMODReverb);
        if (result != FMOD_OK)
        {
            // Null is how the other methods recognize a zone without a reverb, so a failed
            // creation must leave exactly that. A later Init can then try again.
            m_FMODReverb = nullptr;
            ReportLogMessage(FMOD_ErrorString(result), 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
            return;
        }
    }
    m_FMODReverb->setActive(true);
    manager.RerouteSFXReverb();
    // Has to follow creation, since it returns at once on a null reverb.
    UpdateReverb();
    manager.GetFMODSystem()->update();
}

void AudioReverbZone::AddToManager()
{
    Init();
    // The zone is listed even if Init could not make a reverb. Update then returns early until a
    // later Init succeeds.
    if (AudioManager* manager = GetAudioManager())
        manager->AddReverbZone(m_Node);
}

void AudioReverbZone::RemoveFromManager()
{
    // Switches the reverb off but keeps it, so AddToManager can bring it back without creating
    // another.
    if (m_FMODReverb != nullptr)
        m_FMODReverb->setActive(false);
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveReverbZone(m_Node);
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_FMODReverb != nullptr)
        m_FMODReverb->release();
    // Cleared right after the release, so a second call does not release again and later updates
    // do not use the freed object.
    m_FMODReverb = nullptr;
    // Covers a zone that is cleaned up while still listed; after RemoveFromManager the node is
    // normally out already and this is skipped.
    if (m_Node.IsInList())
        if (AudioManager* manager = GetAudioManager())
            manager->RemoveReverbZone(m_Node);
}
