#pragma once
// The records a native audio plug-in shares with the player: what its
// "NimboGetAudioEffectDefinitions" export hands out (effect and parameter definitions), the effect
// state the player passes to every callback, and the spatializer data block. A plug-in includes
// this header alone (C or C++).
//
// This player loads 64-bit Linux plug-ins, so the records are laid out for 64-bit pointers: the
// same fields in the same order, each at its natural alignment. The offsets below are checked by
// the static_asserts at the end. The 32-bit layout of the original interface, for reference:
//
//   record              field                               32-bit   64-bit
//   effect definition   parameter count                     20       20
//                       flags                               24       24
//                       name (char[32])                     32       32
//                       create, release, reset, process     64..76   64..88
//                       set position                        80       96
//                       parameter definitions               84       104
//                       set / get float parameter           88, 92   112, 120
//                       get float buffer                    96       128
//                       size                                104      136
//   parameter def.      name, unit (char[16] each)          0, 16    0, 16
//                       description (char*)                 32       32
//                       min, max, default, scale, exponent  36..52   40..56
//                       size                                56       64
//   effect state        structure size, sample rate         0, 4     0, 4
//                       current, previous DSP tick          8, 16    8, 16
//                       side-chain buffer                   24       24
//                       host data                           28       32
//                       flags                               32       40
//                       host timing record                  36       48
//                       spatializer data                    40       56
//                       DSP buffer size                     44       64
//                       host API version                    48       68
//                       size seen by the plug-in            52       72
//   spatializer data    listener, source matrix             0, 64    0, 64
//                       spatial blend, (unused), spread     128..136 128..136
//                       stereo pan                          140      140
//                       distance attenuation callback       144      144
//                       size                                148      152
//
// The structure size field of the effect state keeps the interface's value 80, which plug-ins
// compare against; it is a version mark, not this layout's size.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NIMBO_AUDIO_HOST_API_VERSION 0x10300
#define NIMBO_AUDIO_EFFECT_STATE_SIZE_MARK 80

// Definition flags.
#define NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET 1u
#define NIMBO_AUDIO_EFFECT_FLAG_SPATIALIZER 2u
// Effect state flags: bits 0 and 1 from the host timing record (playing, paused).
#define NIMBO_AUDIO_EFFECT_STATE_PLAYING 1u
#define NIMBO_AUDIO_EFFECT_STATE_PAUSED 2u
#define NIMBO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET 8u

typedef struct NimboAudioEffectState NimboAudioEffectState;

typedef int (*NimboAudioEffect_CreateCallback)(NimboAudioEffectState* state);
typedef int (*NimboAudioEffect_ReleaseCallback)(NimboAudioEffectState* state);
typedef int (*NimboAudioEffect_ResetCallback)(NimboAudioEffectState* state);
typedef int (*NimboAudioEffect_ProcessCallback)(NimboAudioEffectState* state, float* inbuffer, float* outbuffer,
                                                  uint32_t length, int inchannels, int outchannels);
typedef int (*NimboAudioEffect_SetPositionCallback)(NimboAudioEffectState* state, uint32_t position);
typedef int (*NimboAudioEffect_SetFloatParameterCallback)(NimboAudioEffectState* state, int index, float value);
typedef int (*NimboAudioEffect_GetFloatParameterCallback)(NimboAudioEffectState* state, int index, float* value,
                                                            char* valuestr);
typedef int (*NimboAudioEffect_GetFloatBufferCallback)(NimboAudioEffectState* state, const char* name,
                                                        float* buffer, int numsamples);
typedef int (*NimboAudioEffect_DistanceAttenuationCallback)(NimboAudioEffectState* state, float distance,
                                                              float hostGain, float* result);

typedef struct NimboAudioParameterDefinition
{
    char name[16]; // may fill all 16 bytes without a terminating NUL
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
} NimboAudioParameterDefinition;

typedef struct NimboAudioEffectDefinition
{
    uint32_t structsize;
    uint32_t paramstructsize;
    uint32_t apiversion;
    uint32_t pluginversion;
    uint32_t channels;
    uint32_t numparameters;
    uint32_t flags;
    uint32_t reserved0;
    char name[32]; // may fill all 32 bytes without a terminating NUL
    NimboAudioEffect_CreateCallback create;
    NimboAudioEffect_ReleaseCallback release;
    NimboAudioEffect_ResetCallback reset;
    NimboAudioEffect_ProcessCallback process;
    NimboAudioEffect_SetPositionCallback setposition;
    NimboAudioParameterDefinition* paramdefs;
    NimboAudioEffect_SetFloatParameterCallback setfloatparameter;
    NimboAudioEffect_GetFloatParameterCallback getfloatparameter;
    NimboAudioEffect_GetFloatBufferCallback getfloatbuffer; // the host never calls it
} NimboAudioEffectDefinition;

typedef struct NimboAudioSpatializerData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reserved;
    float spread; // degrees
    float stereopan;
    NimboAudioEffect_DistanceAttenuationCallback distanceattenuationcallback; // set by the plug-in
} NimboAudioSpatializerData;

struct NimboAudioEffectState
{
    uint32_t structsize; // NIMBO_AUDIO_EFFECT_STATE_SIZE_MARK
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* hostdata;
    uint32_t flags;
    uint32_t reserved;
    void* hosttiming; // the host's timing record (read only)
    NimboAudioSpatializerData* spatializerdata;
    uint32_t dspbuffersize;
    uint32_t hostapiversion;
};

// The export: fills *definitions with the plug-in's array of definition pointers, answers their
// count.
typedef int (*NimboGetAudioEffectDefinitionsFunc)(NimboAudioEffectDefinition*** definitions);

#ifdef __cplusplus
} // extern "C"

static_assert(offsetof(NimboAudioEffectDefinition, numparameters) == 20);
static_assert(offsetof(NimboAudioEffectDefinition, flags) == 24);
static_assert(offsetof(NimboAudioEffectDefinition, name) == 32);
static_assert(offsetof(NimboAudioEffectDefinition, create) == 64);
static_assert(offsetof(NimboAudioEffectDefinition, release) == 72);
static_assert(offsetof(NimboAudioEffectDefinition, reset) == 80);
static_assert(offsetof(NimboAudioEffectDefinition, process) == 88);
static_assert(offsetof(NimboAudioEffectDefinition, setposition) == 96);
static_assert(offsetof(NimboAudioEffectDefinition, paramdefs) == 104);
static_assert(offsetof(NimboAudioEffectDefinition, setfloatparameter) == 112);
static_assert(offsetof(NimboAudioEffectDefinition, getfloatparameter) == 120);
static_assert(offsetof(NimboAudioEffectDefinition, getfloatbuffer) == 128);
static_assert(sizeof(NimboAudioEffectDefinition) == 136);
static_assert(offsetof(NimboAudioParameterDefinition, description) == 32);
static_assert(offsetof(NimboAudioParameterDefinition, min) == 40);
static_assert(offsetof(NimboAudioParameterDefinition, displayexponent) == 56);
static_assert(sizeof(NimboAudioParameterDefinition) == 64);
static_assert(offsetof(NimboAudioEffectState, sidechainbuffer) == 24);
static_assert(offsetof(NimboAudioEffectState, hostdata) == 32);
static_assert(offsetof(NimboAudioEffectState, flags) == 40);
static_assert(offsetof(NimboAudioEffectState, hosttiming) == 48);
static_assert(offsetof(NimboAudioEffectState, spatializerdata) == 56);
static_assert(offsetof(NimboAudioEffectState, dspbuffersize) == 64);
static_assert(offsetof(NimboAudioEffectState, hostapiversion) == 68);
static_assert(sizeof(NimboAudioEffectState) == 72);
static_assert(offsetof(NimboAudioSpatializerData, spatialblend) == 128);
static_assert(offsetof(NimboAudioSpatializerData, spread) == 136);
static_assert(offsetof(NimboAudioSpatializerData, stereopan) == 140);
static_assert(offsetof(NimboAudioSpatializerData, distanceattenuationcallback) == 144);
static_assert(sizeof(NimboAudioSpatializerData) == 152);
#endif
