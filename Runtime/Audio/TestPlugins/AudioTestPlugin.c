/* A native audio plug-in as a game ships one, for the audio tests: which one is picked by
 * PLUGIN_KIND_*. Each exports "NimboGetAudioEffectDefinitions" and a few test controls. */
#include "Runtime/Audio/AudioPluginInterface.h"

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* What the tests read back: the last state the plug-in saw and what its callbacks did. */
typedef struct TestPluginRecord
{
    int creates;
    int releases;
    int processes;
    int failNextProcess; /* answer 1 from the next process */
    uint32_t structsize;
    uint32_t hostapiversion;
    uint32_t flags;
    int sideChainZeroAtProcess; /* the side-chain buffer's first sample was 0 when process ran */
    NimboAudioSpatializerData* spatializerdata;
    float lastParameter;
} TestPluginRecord;

static TestPluginRecord s_Record;
static int s_DefinitionCount = -1; /* -1: all of them */

#if defined(PLUGIN_KIND_SPATIALIZER)
/* The spatializer's own distance law: a quarter, whatever the distance. */
static int Attenuate(NimboAudioEffectState* state, float distance, float hostGain, float* result)
{
    (void)state;
    (void)distance;
    (void)hostGain;
    *result = 0.25f;
    return 0;
}
#endif

static int Create(NimboAudioEffectState* state)
{
#if defined(PLUGIN_KIND_SPATIALIZER)
    if (state->spatializerdata != NULL)
        state->spatializerdata->distanceattenuationcallback = &Attenuate;
#endif
    ++s_Record.creates;
    s_Record.structsize = state->structsize;
    s_Record.hostapiversion = state->hostapiversion;
    s_Record.flags = state->flags;
    s_Record.spatializerdata = state->spatializerdata;
    return 0;
}

static int Release(NimboAudioEffectState* state)
{
    (void)state;
    ++s_Record.releases;
    return 0;
}

static int Process(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int inchannels, int outchannels)
{
    ++s_Record.processes;
    if (s_Record.failNextProcess)
    {
        s_Record.failNextProcess = 0;
        return 1;
    }
    if (state->sidechainbuffer != NULL)
        s_Record.sideChainZeroAtProcess = state->sidechainbuffer[0] == 0.0f;
#if defined(PLUGIN_KIND_SPATIALIZER)
    const float gain = 0.5f;
#elif defined(PLUGIN_KIND_SAMENAME)
    const float gain = 0.0f;
#else
    const float gain = 1.0f;
#endif
    const uint32_t samples = length * (uint32_t)(inchannels < outchannels ? inchannels : outchannels);
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = in[i] * gain;
    return 0;
}

static int SetFloat(NimboAudioEffectState* state, int index, float value)
{
    (void)state;
    if (index != 0 || value > 10.0f) /* a plug-in's own refusal */
        return 1;
    s_Record.lastParameter = value;
    return 0;
}

static NimboAudioParameterDefinition s_Parameters[1] = {
    {"Gain", "dB", "The level", -80.0f, 20.0f, 0.0f, 1.0f, 1.0f},
};

static NimboAudioEffectDefinition s_Main;
static NimboAudioEffectDefinition s_Unterminated;
static NimboAudioEffectDefinition* s_Definitions[2];

static void Fill(NimboAudioEffectDefinition* definition, const char* name, uint32_t flags)
{
    memset(definition, 0, sizeof(*definition));
    definition->structsize = sizeof(*definition);
    definition->paramstructsize = sizeof(NimboAudioParameterDefinition);
    definition->apiversion = NIMBO_AUDIO_HOST_API_VERSION;
    definition->numparameters = 1;
    definition->flags = flags;
    strncpy(definition->name, name, sizeof(definition->name));
    definition->create = &Create;
    definition->release = &Release;
    definition->process = &Process;
    definition->paramdefs = s_Parameters;
    definition->setfloatparameter = &SetFloat;
    /* reset, set position and get parameter are left out: missing callbacks count as success */
}

EXPORT int NimboGetAudioEffectDefinitions(NimboAudioEffectDefinition*** definitions)
{
    int count = 1;
#if defined(PLUGIN_KIND_SPATIALIZER)
    Fill(&s_Main, "Half Spatializer", NIMBO_AUDIO_EFFECT_FLAG_SPATIALIZER);
#elif defined(PLUGIN_KIND_SIDECHAIN)
    Fill(&s_Main, "Side Chain Target", NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET);
#else
    Fill(&s_Main, "Pass Through", 0);
#endif
#if defined(PLUGIN_KIND_PASSTHROUGH)
    /* A name that fills all 32 bytes, no NUL after it. */
    Fill(&s_Unterminated, "", 0);
    memcpy(s_Unterminated.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
    count = 2;
#endif
    s_Definitions[0] = &s_Main;
    s_Definitions[1] = &s_Unterminated;
    *definitions = s_Definitions;
    return s_DefinitionCount >= 0 && s_DefinitionCount < count ? s_DefinitionCount : count;
}

EXPORT TestPluginRecord* TestPluginRecordOf(void)
{
    return &s_Record;
}

EXPORT void TestPluginSetDefinitionCount(int count)
{
    s_DefinitionCount = count;
}
