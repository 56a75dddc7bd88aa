#pragma once
// Native audio plug-in effects: each effect definition a loaded plug-in hands out becomes a
// reference-counted host definition holding a kit DSP description whose callbacks forward to the
// plug-in; the audio manager keeps a handle per known definition, refreshed from the plug-ins on
// every query; an instance is a kit unit with the effect state the plug-in sees (and, for a
// spatializer, its data block). The refresh, create and release run on the main thread (create
// and release inside System::createDSP and DSP::release); process runs on the mixer thread.
// Plug-in names are fixed fields that may lack a NUL: they are copied and compared bounded.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <atomic>
#include <cstddef>

class AudioPluginEffectDefinition
{
public:
    // A definition built from the plug-in's record (copied), with one reference.
    static AudioPluginEffectDefinition* Build(const NimboAudioEffectDefinition& definition);
    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    const char* GetName() const { return m_Name; }
    const NimboAudioEffectDefinition& GetDefinition() const { return m_Definition; }
    bool IsSpatializer() const { return (m_Definition.flags & NIMBO_AUDIO_EFFECT_FLAG_SPATIALIZER) != 0; }
    bool IsSideChainTarget() const { return (m_Definition.flags & NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET) != 0; }
    FMOD_DSP_DESCRIPTION& GetDescription() { return m_Description; }
    int GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

    // Made by Build and freed by the last Release only.
    AudioPluginEffectDefinition() = default;
    ~AudioPluginEffectDefinition();

private:
    FMOD_DSP_DESCRIPTION m_Description = {};
    NimboAudioEffectDefinition m_Definition = {};
    char m_Name[33] = {};
    FMOD_DSP_PARAMETERDESC* m_Parameters = nullptr;
    NimboAudioParameterDefinition* m_ParameterDefinitions = nullptr;
    char** m_Descriptions = nullptr; // the copies FMOD's descriptors point to
    std::atomic<int> m_References{1};
    friend struct AudioPluginEffect;
};

// What the host keeps per instance: the state the plug-in sees first, then the host's fields.
struct AudioPluginEffectInstance
{
    NimboAudioEffectState state;
    AudioPluginEffectDefinition* definition;
};

struct AudioPluginEffectHandle
{
    AudioPluginEffectDefinition* definition = nullptr;
    bool seen = false;

    // A kit unit running the definition, or null (nothing made, nothing kept). The spatializer
    // data block of a spatializer instance comes back through spatializerData.
    FMOD::DSP* CreateInstance(FMOD::System* system, void* hostData, float* sideChainBuffer,
                              NimboAudioSpatializerData** spatializerData) const;
};

// The kit callbacks of every instance.
struct AudioPluginEffect
{
    static FMOD_RESULT CreateCallback(FMOD_DSP_STATE* state);
    static FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* state);
    static FMOD_RESULT ResetCallback(FMOD_DSP_STATE* state);
    static FMOD_RESULT ProcessCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                       int outChannels);
    static FMOD_RESULT SetPositionCallback(FMOD_DSP_STATE* state, unsigned int position);
    static FMOD_RESULT SetParameterCallback(FMOD_DSP_STATE* state, int index, float value);
    static FMOD_RESULT GetParameterCallback(FMOD_DSP_STATE* state, int index, float* value, char* valueText);
};

// The loaded plug-ins, as the player's plug-in layer lists them: how many, and plug-in i's
// definitions (their count, the array into *definitions). The player installs it; without it no
// plug-in is known.
struct NativeAudioPluginSource
{
    int (*count)() = nullptr;
    int (*definitions)(int index, void*** definitions) = nullptr;
};
void SetNativeAudioPluginSource(const NativeAudioPluginSource& source);

// Refreshes the audio manager's handles from the plug-ins and answers them (count through the
// argument); empty (null, 0) when audio is disabled.
AudioPluginEffectHandle* GetAudioPluginEffectDefinitions(size_t& count);
// Appends the handles of spatializer definitions to out (refreshing first).
void GetAudioSpatializerDefinitions(dynamic_array<AudioPluginEffectHandle*>& out);
// Whether a fixed name field (size bytes, maybe without a NUL) holds exactly name.
bool PluginNameEquals(const char* field, size_t size, const char* name);
