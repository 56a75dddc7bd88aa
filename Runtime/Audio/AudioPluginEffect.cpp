/*
 * Turns each effect definition that a loaded plug-in lists into a reference-counted kit DSP
 * description, and makes kit units from it whose callbacks forward to the plug-in. A query reads
 * the plug-ins through the installed source and brings the audio manager's handle list in line
 * with them: new names are built, vanished ones released. CreateInstance lends a fresh state to
 * the shared description as user data for the length of createDSP, and the callbacks get it back
 * from the unit. The list holds one reference to a definition and each unit another, so a
 * definition dropped from the list lives until its last unit is released.
 */
#include "Runtime/Audio/AudioPluginEffect.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

namespace
{
// Both pointers are null until the player installs a source. A refresh then counts zero plug-ins.
NativeAudioPluginSource g_PluginSource;

// Handles are given out as raw pointers into the manager's list, and adding within this capacity
// does not move the array. A removal still moves the last handle into the gap, so look a handle up
// again after a refresh that may drop one.
constexpr size_t kHandleReserve = 1024;

// Copies a fixed field that may lack a NUL into to (size + 1 bytes), always terminated.
void CopyBounded(char* to, const char* from, size_t size)
{
    size_t length = 0;
    // The bound is tested before the character, so a full 32-byte field without a NUL stops at
    // length 32 and nothing past it is read. The terminator then goes to to[32], which is why the
    // target needs the extra byte.
    while (length < size && from[length] != '\0')
        ++length;
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// Copies a fixed field into a terminated one of capacity bytes (cut to fit).
void CopyIntoField(char* to, size_t capacity, const char* from, size_t fromSize)
{
    // One byte stays free for the terminator: a capacity of 16 takes at most 15 characters of a
    // 32-byte field. The capacity must be at least 1, as 0 - 1 would wrap.
    const size_t limit = fromSize < capacity - 1 ? fromSize : capacity - 1;
    size_t length = 0;
    while (length < limit && from[length] != '\0')
        ++length;
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// The lookup each callback starts with. A null return always comes with an error in result, either
// the kit's own or FMOD_ERR_INVALID_HANDLE for a unit without user data, so callers can return
// result as it stands.
AudioPluginEffectInstance* InstanceOf(FMOD_DSP_STATE* state, FMOD_RESULT& result)
{
    void* data = nullptr;
    result = reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&data);
    if (result != FMOD_OK)
        return nullptr;
    if (data == nullptr)
        result = FMOD_ERR_INVALID_HANDLE;
    return static_cast<AudioPluginEffectInstance*>(data);
}

// A plug-in's answer as a kit result: 0 is success, anything else the plug-in's failure.
FMOD_RESULT PluginResult(int answer)
{
    // The plug-in's own number is dropped, so that it cannot be read as an unrelated kit code.
    return answer == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

void RefreshFromHostTiming(NimboAudioEffectState& state)
{
    const HostTimingRecord& timing = GetHostTimingRecord();
    // Only the playing and paused bits are replaced. The others, such as the side-chain target bit
    // set at creation, belong to the instance and must survive each block: flags 4 with timing
    // flags 1 become 5.
    state.flags = (state.flags & ~(NIMBO_AUDIO_EFFECT_STATE_PLAYING | NIMBO_AUDIO_EFFECT_STATE_PAUSED)) |
                  (timing.flags.load(std::memory_order_relaxed) & 3u);
    // The loads are relaxed: each value is whole by itself, but together they need not stem from
    // the same moment.
    state.currdsptick = timing.dspTick.load(std::memory_order_relaxed);
    state.samplerate = timing.sampleRate.load(std::memory_order_relaxed);
    state.dspbuffersize = timing.dspBufferLength.load(std::memory_order_relaxed);
}
} // namespace

bool PluginNameEquals(const char* field, size_t size, const char* name)
{
    size_t i = 0;
    // A name shorter than the field ends the loop at its own NUL, which differs from the field's
    // character, so name is not read past its end.
    for (; i < size && field[i] != '\0'; ++i)
        if (name[i] != field[i])
            return false;
    // The field has ended here, and the name must end too: a field "Half" does not match "Half
    // Spatializer", whose character 4 is a space.
    return name[i] == '\0';
}

// Takes effect at the next query; the handles already listed are not touched here.
void SetNativeAudioPluginSource(const NativeAudioPluginSource& source)
{
    g_PluginSource = source;
}

// ---- Definitions

AudioPluginEffectDefinition* AudioPluginEffectDefinition::Build(const NimboAudioEffectDefinition& plugin)
{
    auto* made = NIMBO_NEW(AudioPluginEffectDefinition, kMemAudio);
    // A copy by value: its function pointers still lead into the plug-in's module, which must stay
    // loaded while units of this definition exist.
    made->m_Definition = plugin;
    CopyBounded(made->m_Name, plugin.name, sizeof(plugin.name));
    FMOD_DSP_DESCRIPTION& description = made->m_Description;
    CopyIntoField(description.name, sizeof(description.name), plugin.name, sizeof(plugin.name));
    // A plug-in's count is its own data: without definitions to read, there are no parameters.
    const uint32_t count = plugin.paramdefs != nullptr && plugin.numparameters <= 4096 ? plugin.numparameters : 0;
    // At most 4096, so the cast loses nothing; a plug-in claiming 4097 gets no parameters at all.
    // The destructor counts the description copies by this number, so it must not change later.
    description.numparameters = int(count);
    if (count > 0)
    {
        made->m_Parameters = static_cast<FMOD_DSP_PARAMETERDESC*>(
            NIMBO_MALLOC(kMemAudio, sizeof(FMOD_DSP_PARAMETERDESC) * count));
        made->m_ParameterDefinitions = static_cast<NimboAudioParameterDefinition*>(
            NIMBO_MALLOC(kMemAudio, sizeof(NimboAudioParameterDefinition) * count));
        made->m_Descriptions = static_cast<char**>(NIMBO_MALLOC(kMemAudio, sizeof(char*) * count));
        for (uint32_t i = 0; i < count; ++i)
        {
            const NimboAudioParameterDefinition& source = plugin.paramdefs[i];
            made->m_ParameterDefinitions[i] = source;
            FMOD_DSP_PARAMETERDESC& parameter = made->m_Parameters[i];
            // The table is raw memory, so the entry is cleared first to give the fields not set
            // below a defined value.
            parameter = FMOD_DSP_PARAMETERDESC{};
            parameter.min = source.min;
            parameter.max = source.max;
            parameter.defaultval = source.defaultval;
            CopyIntoField(parameter.name, sizeof(parameter.name), source.name, sizeof(source.name));
            CopyIntoField(parameter.label, sizeof(parameter.label), source.unit, sizeof(source.unit));
            // A missing description becomes an owned empty string, so that every entry of
            // m_Descriptions is a block the destructor can free alike.
            const char* text = source.description != nullptr ? source.description : "";
            const size_t length = std::strlen(text);
            char* copy = static_cast<char*>(NIMBO_MALLOC(kMemAudio, length + 1));
            std::memcpy(copy, text, length + 1);
            made->m_Descriptions[i] = copy;
            parameter.description = copy;
        }
        description.paramdesc = made->m_Parameters;
    }
    // All definitions share these callbacks; the unit's user data tells them which plug-in to
    // call.
    description.create = &AudioPluginEffect::CreateCallback;
    description.release = &AudioPluginEffect::ReleaseCallback;
    description.reset = &AudioPluginEffect::ResetCallback;
    description.read = &AudioPluginEffect::ProcessCallback;
    description.setposition = &AudioPluginEffect::SetPositionCallback;
    description.setparameter = &AudioPluginEffect::SetParameterCallback;
    description.getparameter = &AudioPluginEffect::GetParameterCallback;
    return made;
}

AudioPluginEffectDefinition::~AudioPluginEffectDefinition()
{
    for (int i = 0; i < m_Description.numparameters; ++i)
        NIMBO_FREE(kMemAudio, m_Descriptions[i]);
    NIMBO_FREE(kMemAudio, m_Descriptions);
    NIMBO_FREE(kMemAudio, m_Parameters);
    NIMBO_FREE(kMemAudio, m_ParameterDefinitions);
}

void AudioPluginEffectDefinition::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // With the list and one unit holding it, the first release sees 2 and the definition stays.
    // The acquire-release order makes the other owners' earlier work visible before the delete.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(this, kMemAudio);
}

// ---- The manager's list

AudioPluginEffectHandle* GetAudioPluginEffectDefinitions(size_t& count)
{
    count = 0;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->m_DisableAudio)
        return nullptr;
    dynamic_array<AudioPluginEffectHandle>& handles = manager->GetPluginEffectHandles();
    if (handles.capacity() < kHandleReserve)
        handles.reserve(kHandleReserve);
    // Mark and sweep: each handle starts unmarked, the plug-ins' lists mark those still present,
    // and the last loop drops the rest.
    for (AudioPluginEffectHandle& handle : handles)
        handle.seen = false;
    const int plugins = g_PluginSource.count != nullptr ? g_PluginSource.count() : 0;
    for (int p = 0; p < plugins; ++p)
    {
        void** definitions = nullptr;
        const int found = g_PluginSource.definitions != nullptr ? g_PluginSource.definitions(p, &definitions) : 0;
        for (int d = 0; definitions != nullptr && d < found; ++d)
        {
            const auto* definition = static_cast<const NimboAudioEffectDefinition*>(definitions[d]);
            if (definition == nullptr)
                continue;
            // A known name keeps the definition already built, and the plug-in's record is not
            // copied again.
            bool known = false;
            for (AudioPluginEffectHandle& handle : handles)
                if (PluginNameEquals(definition->name, sizeof(definition->name), handle.definition->GetName()))
                {
                    // The first plug-in's definition of a name is the one used.
                    handle.seen = true;
                    known = true;
                    break;
                }
            if (!known)
                handles.push_back(AudioPluginEffectHandle{AudioPluginEffectDefinition::Build(*definition), true});
        }
    }
    for (size_t i = 0; i < handles.size();)
    {
        if (handles[i].seen)
        {
            ++i;
            continue;
        }
        // Gives up the list's reference only; running units keep the definition alive through
        // theirs.
        handles[i].definition->Release();
        // The last handle fills the gap and i stays, so the moved one is checked next: with A
        // gone, A B C becomes C B and C is looked at in slot 0. The list's order is therefore not
        // stable.
        handles[i] = handles.back();
        handles.pop_back();
    }
    count = handles.size();
    return handles.data();
}

// The pointers lead into the manager's list, and a later refresh may put another definition behind
// them. Entries already in out are kept.
void GetAudioSpatializerDefinitions(dynamic_array<AudioPluginEffectHandle*>& out)
{
    size_t count = 0;
    AudioPluginEffectHandle* handles = GetAudioPluginEffectDefinitions(count);
    for (size_t i = 0; i < count; ++i)
        if (handles[i].definition->IsSpatializer())
            out.push_back(&handles[i]);
}

AudioPluginEffectHandle* AudioManager::FindSpatializerDefinition(const core::string& name)
{
    dynamic_array<AudioPluginEffectHandle*> spatializers(kMemTempAlloc);
    GetAudioSpatializerDefinitions(spatializers);
    for (AudioPluginEffectHandle* handle : spatializers)
        if (std::strcmp(handle->definition->GetName(), name.c_str()) == 0)
            return handle;
    return nullptr;
}

// ---- Instances

FMOD::DSP* AudioPluginEffectHandle::CreateInstance(FMOD::System* system, void* hostData, float* sideChainBuffer,
                                                   NimboAudioSpatializerData** spatializerData) const
{
    // Cleared before any check, so each failure leaves the caller with null.
    if (spatializerData != nullptr)
        *spatializerData = nullptr;
    if (system == nullptr || definition == nullptr)
        return nullptr;
    auto* instance = static_cast<AudioPluginEffectInstance*>(NIMBO_MALLOC(kMemAudio, sizeof(AudioPluginEffectInstance)));
    // Clearing also makes spatializerdata null, which the failure path and the release callback
    // rely on to tell whether there is a block to free.
    std::memset(instance, 0, sizeof(*instance));
    instance->state.structsize = NIMBO_AUDIO_EFFECT_STATE_SIZE_MARK;
    instance->state.hostdata = hostData;
    instance->state.sidechainbuffer = sideChainBuffer;
    instance->state.hosttiming = &GetHostTimingRecord();
    instance->state.hostapiversion = NIMBO_AUDIO_HOST_API_VERSION;
    if (definition->IsSideChainTarget())
        instance->state.flags |= NIMBO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET;
    instance->definition = definition;
    // The unit's own reference, taken before createDSP because the create callback already reads
    // the definition. ReleaseCallback or the failure path below gives it back.
    definition->AddReference();
    FMOD_DSP_DESCRIPTION& description = definition->GetDescription();
    description.userdata = instance;
    // The description's user data is the state of the instance being made: the kit hands it to
    // the unit, where every callback finds it.
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT result = system->createDSP(&description, &dsp);
    // The description is shared by every unit of the definition, so the pointer to this one's
    // state must not stay in it.
    description.userdata = nullptr;
    if (result != FMOD_OK || dsp == nullptr)
    {
        // The release callback does not run for a unit that was never made.
        if (instance->state.spatializerdata != nullptr)
            NIMBO_FREE(kMemAudio, instance->state.spatializerdata);
        definition->Release();
        NIMBO_FREE(kMemAudio, instance);
        return nullptr;
    }
    // The block remains the instance's and is freed with it, so the caller must drop this pointer
    // when the unit is released.
    if (spatializerData != nullptr)
        *spatializerData = instance->state.spatializerdata;
    return dsp;
}

// ---- Callbacks

FMOD_RESULT AudioPluginEffect::CreateCallback(FMOD_DSP_STATE* state)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    RefreshFromHostTiming(instance->state);
    // With both ticks equal, a first block mixed before the clock moves shows a difference of 0,
    // not its length, and so counts as skipped.
    instance->state.prevdsptick = instance->state.currdsptick;
    if (instance->definition->IsSpatializer())
    {
        // Made before the plug-in's create is called, so that it finds the block in its state.
        auto* data = static_cast<NimboAudioSpatializerData*>(NIMBO_MALLOC(kMemAudio, sizeof(NimboAudioSpatializerData)));
        std::memset(data, 0, sizeof(*data));
        // In a 4x4 matrix stored as 16 floats, the steps of 5 hit the diagonal 0, 5, 10 and 15,
        // making both matrices identity.
        for (int i = 0; i < 4; ++i)
            data->listenermatrix[i * 5] = data->sourcematrix[i * 5] = 1.0f;
        instance->state.spatializerdata = data;
    }
    state->plugindata = instance;
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    return plugin.create != nullptr ? PluginResult(plugin.create(&instance->state)) : FMOD_OK;
}

FMOD_RESULT AudioPluginEffect::ReleaseCallback(FMOD_DSP_STATE* state)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    // Detached first: a callback arriving after this gets FMOD_ERR_INVALID_HANDLE instead of a
    // state about to be freed.
    reinterpret_cast<FMOD::DSP*>(state->instance)->setUserData(nullptr);
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    // The plug-in is told while its state, data block and definition are still whole. Its answer
    // is only kept for the return; a refusal does not stop the freeing below.
    const FMOD_RESULT answer = plugin.release != nullptr ? PluginResult(plugin.release(&instance->state)) : FMOD_OK;
    if (instance->state.spatializerdata != nullptr)
        NIMBO_FREE(kMemAudio, instance->state.spatializerdata);
    // This may delete the definition, and plugin refers into it, so nothing may use plugin from
    // here on.
    instance->definition->Release();
    NIMBO_FREE(kMemAudio, instance);
    state->plugindata = nullptr;
    return answer;
}

FMOD_RESULT AudioPluginEffect::ResetCallback(FMOD_DSP_STATE* state)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    // As in the other callbacks, one the plug-in leaves out counts as success.
    return plugin.reset != nullptr ? PluginResult(plugin.reset(&instance->state)) : FMOD_OK;
}

FMOD_RESULT AudioPluginEffect::ProcessCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                               int inChannels, int outChannels)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    NimboAudioEffectState& effect = instance->state;
    RefreshFromHostTiming(effect);
    const bool sideChain =
        effect.sidechainbuffer != nullptr && (effect.flags & NIMBO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET) != 0;
    // A negative channel count is taken as 0, since the cast would turn it into a huge size. A
    // block of 256 frames on 2 channels is 2048 bytes.
    const size_t sideChainBytes = size_t(length) * size_t(inChannels > 0 ? inChannels : 0) * sizeof(float);
    // After a skipped block the side-chain holds stale samples: cleared before, else after use.
    const bool skipped = effect.currdsptick - effect.prevdsptick != length;
    // With blocks of 256, ticks 1024 then 1280 differ by 256 and are consecutive, while 1024 then
    // 1536 means one was missed. Either way the buffer is cleared once per processed block.
    if (sideChain && skipped)
        std::memset(effect.sidechainbuffer, 0, sideChainBytes);
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    // Without a process callback the input is copied through unchanged.
    if (plugin.process != nullptr)
        result = PluginResult(plugin.process(&effect, in, out, length, inChannels, outChannels));
    else
        std::memcpy(out, in, size_t(length) * size_t(outChannels > 0 ? outChannels : 0) * sizeof(float));
    if (sideChain && !skipped)
        std::memset(effect.sidechainbuffer, 0, sideChainBytes);
    // Stored even if the plug-in failed, so a failure does not make the next block count as
    // skipped.
    effect.prevdsptick = effect.currdsptick;
    return result;
}

FMOD_RESULT AudioPluginEffect::SetPositionCallback(FMOD_DSP_STATE* state, unsigned int position)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    return plugin.setposition != nullptr ? PluginResult(plugin.setposition(&instance->state, position)) : FMOD_OK;
}

FMOD_RESULT AudioPluginEffect::SetParameterCallback(FMOD_DSP_STATE* state, int index, float value)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    // Index and value go on as they come; the plug-in refuses one by a non-zero answer, which the
    // kit sees as FMOD_ERR_UNSUPPORTED.
    return plugin.setfloatparameter != nullptr ? PluginResult(plugin.setfloatparameter(&instance->state, index, value))
                                               : FMOD_OK;
}

FMOD_RESULT AudioPluginEffect::GetParameterCallback(FMOD_DSP_STATE* state, int index, float* value, char* valueText)
{
    FMOD_RESULT result = FMOD_OK;
    AudioPluginEffectInstance* instance = InstanceOf(state, result);
    if (instance == nullptr)
        return result;
    const NimboAudioEffectDefinition& plugin = instance->definition->GetDefinition();
    // Without the plug-in's callback this succeeds and leaves value and valueText untouched.
    return plugin.getfloatparameter != nullptr
               ? PluginResult(plugin.getfloatparameter(&instance->state, index, value, valueText))
               : FMOD_OK;
}
