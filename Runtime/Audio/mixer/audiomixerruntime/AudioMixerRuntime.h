#pragma once
// The playing form of a mixer: one kit channel group per mixing group arranged as the group
// tree, the units of its effects in their groups' chains, a fader and meter per group, the
// side-chain buffers that join Sends to their targets, and the parameter state advanced once a
// frame (snapshot transitions, script overrides, suspension of an idle mixer).
//
// Every block of a runtime, its arrays included, comes from the mixer's constant allocator. The
// constant it is built from has passed the load checks; the build still refuses slots outside
// the parameter arrays, so no index read from a file reaches past an array. Main thread; the
// effects' process callbacks read the fader states, effect levels and side-chain memory on the
// kit's mixer thread (relaxed atomics, MixerEffects.h).
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/audiomixerruntime/MixerEffects.h"
#include "Runtime/Serialization/RuntimeAllocator.h"

#include <cstdint>
#include <limits>

// An exposed value no script set, and an applied value never applied.
inline constexpr float kMixerValueNotSet = -std::numeric_limits<float>::infinity();

// One effect of the constant in the graph. The instance (a Send's level) is the effect data the
// built-in units are given, so it comes first.
struct MixerEffectSlot
{
    MixerEffectInstance instance;
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    float* sideChainBuffer = nullptr;
};

struct AudioMixerRuntime
{
    uint32_t groupCount = 0;
    uint32_t effectCount = 0;
    FMOD::ChannelGroup** groups = nullptr;
    FMOD::DSP** meterFaders = nullptr;
    MixerFaderState* faderStates = nullptr;
    MixerFaderState* meterStates = nullptr;
    MixerEffectSlot* effects = nullptr;
    uint32_t parameterCount = 0;
    float* startValues = nullptr;
    float* currentValues = nullptr;
    float* appliedValues = nullptr;
    float* targetValues = nullptr;
    uint8_t* changed = nullptr;
    uint32_t exposedCount = 0;
    float* exposedValues = nullptr; // negative infinity: not set
    float transitionPosition = 1.0f;
    float transitionDuration = 0.0f;
    bool weightedTransition = false;
    int targetSnapshot = 0;
    uint8_t* silenced = nullptr;
    // Per group, which states take its gain (bit 0 the fader's, bit 1 the meter's): their flags'
    // kFaderApplyGain, which only the build sets.
    uint8_t* gainTargets = nullptr;
    FMOD::ChannelGroup* muteGroup = nullptr;
    float* sideChainMemory = nullptr;
    const AudioMixerConstant* constant = nullptr;

    // Null (and nothing made) when the constant has no group or no snapshot, or a slot it names
    // lies outside the parameter arrays.
    static AudioMixerRuntime* BuildDSPGraph(const AudioMixerConstant& constant, FMOD::System* system,
                                            RuntimeAllocator& allocator, int startSnapshotIndex, bool enableSuspend);
    static void DestroyDSPGraph(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, FMOD::System* system,
                                RuntimeAllocator& allocator);
    // Null for a GUID that is not a group of the constant; "MuteGroup" for a silenced group.
    static FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant,
                                                    const AudioMixerRuntime& runtime, const core::GUID& groupGUID);
    static void SetGroupSilenced(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t groupIndex,
                                 bool silenced);
    static void UpdateBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    static void ApplyValues(FMOD::System* system, const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    static void ConnectGroupToOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* target);
    static void Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
                       FMOD::System* system, float suspendThreshold);
    static void TransitionToSnapshot(AudioMixerRuntime& runtime, int index, float time);
    // Weights are clamped to 0 below; snapshot indices outside the constant are skipped.
    static void TransitionToWeightedSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                              const int* indices, const float* weights, uint32_t count, float time);
    static float Interpolate(uint32_t law, float a, float b, float t);
    static bool IsAnyChannelPlaying(FMOD::ChannelGroup* group);
    static void Resume(AudioMixerRuntime& runtime);
};

// Prints a failing kit call as "FMOD error in <file> line <line>: code=<text> (<code>)"; answers
// the result.
FMOD_RESULT PrintMixerFMODError(FMOD_RESULT result, const char* file, int line);
