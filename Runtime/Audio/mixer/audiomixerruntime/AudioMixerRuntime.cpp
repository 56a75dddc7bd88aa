/*
 * Turns an AudioMixerConstant into a live FMOD graph and keeps that graph in step with the mixer's
 * snapshots. BuildDSPGraph creates the channel groups, effect units and faders, then runs a first
 * Update so the start snapshot is heard from the outset. After that, Update moves one flat array
 * of parameter values from start to target, lays script overrides on top, marks the slots that
 * differ from what was last sent, and lets ApplyValues pass those on to FMOD. The transition
 * methods only set up start, target and duration; nothing is heard from them until the next
 * Update. Fader and level states are atomics shared with the units, so the arrays holding them
 * stay in place until DestroyDSPGraph has released the units.
 */
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerRuntime.h"

#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{

// Evaluates the call once and yields its result, so it can wrap a statement without changing
// control flow. A failure is logged with the place of the call, and the code carries on.
#define MIXER_FMOD(call) PrintMixerFMODError((call), __FILE__, __LINE__)

// A count of zero gives null rather than an empty block, so loops over the array must be bounded
// by the same count. Elements are value-initialised: floats, bytes and pointers start at zero,
// which the build relies on to tell units that were not created from those that were.
template <typename T>
T* NewMixerArray(RuntimeAllocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    if (block == nullptr)
        return nullptr;
    T* items = static_cast<T*>(block);
    for (size_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// The count must be the one used at creation, because it decides how many destructors run. Null is
// accepted, so arrays that were empty or not allocated can be passed without a test.
template <typename T>
void DeleteMixerArray(RuntimeAllocator& allocator, T* items, size_t count)
{
    if (items == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        items[i].~T();
    allocator.Deallocate(items);
}

void LogMixerRuntimeError(const core::string& message)
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool SlotInRange(uint32_t slot, uint32_t count)
{
    return slot < count;
}

// Whether every slot the constant names lies inside the parameter arrays, so the update and the
// apply never index past them.
bool SlotsInRange(const AudioMixerConstant& constant, uint32_t parameterCount)
{
    // Indices with a fallback of their own are not tested here: a group's parent, a send's target
    // and an effect's previous effect are each checked where they are used. A group's volume and
    // pitch slots have no "none" value and must both be real.
    for (uint32_t i = 0; i < constant.groupCount; ++i)
        if (!SlotInRange(constant.groups[i].volumeIndex, parameterCount) ||
            !SlotInRange(constant.groups[i].pitchIndex, parameterCount))
            return false;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        // The wet level is optional, so kMixerNoIndex passes; any other value has to be a real
        // slot.
        if (effect.wetMixLevelIndex != kMixerNoIndex && !SlotInRange(effect.wetMixLevelIndex, parameterCount))
            return false;
        // The build and DecideBypass index the groups with this value without testing it again.
        if (effect.groupConstantIndex >= constant.groupCount)
            return false;
        for (uint32_t j = 0; j < effect.parameterIndices.count; ++j)
            if (!SlotInRange(effect.parameterIndices[j], parameterCount))
                return false;
    }
    for (uint32_t s = 0; s < constant.snapshotCount; ++s)
    {
        const SnapshotConstant& snapshot = constant.snapshots[s];
        for (uint32_t k = 0; k < snapshot.transitionCount; ++k)
            if (!SlotInRange(snapshot.transitionIndices[k], parameterCount))
                return false;
    }
    for (uint32_t j = 0; j < constant.numExposedParameters; ++j)
        if (!SlotInRange(constant.exposedParameterIndices[j], parameterCount))
            return false;
    return true;
}

// Type 0 counts as a plug-in although it names no definition. The build therefore reports it as an
// effect that was not found instead of asking FMOD for a unit of type 0.
bool IsPluginType(int32_t type)
{
    return type == 0 || type >= kMixerEffectFirstPlugin;
}

// The plug-in definition an effect names, or null (type 0 names none).
AudioPluginEffectHandle* FindPluginHandle(const AudioMixerConstant& constant, int32_t type, const char*& name)
{
    // The name is set on every path, so the caller can put it in an error message even when null
    // is returned.
    name = "";
    if (type < kMixerEffectFirstPlugin)
        return nullptr;
    // Plug-in types count up from kMixerEffectFirstPlugin: that value plus 2 is entry 2 of the
    // constant's plug-in names.
    name = constant.GetPluginEffectName(uint32_t(type - kMixerEffectFirstPlugin));
    size_t count = 0;
    AudioPluginEffectHandle* handles = GetAudioPluginEffectDefinitions(count);
    // Matching is by exact, case-sensitive name, and the first match wins. Entries without a
    // definition are passed over before their name is read.
    for (size_t i = 0; i < count; ++i)
        if (handles[i].definition != nullptr && std::strcmp(handles[i].definition->GetName(), name) == 0)
            return &handles[i];
    return nullptr;
}

// The callers pass addresses inside the runtime's own arrays as data and side chain, so those
// arrays must not move or be freed while the unit lives.
FMOD::DSP* MakeBuiltIn(FMOD::System* system, MixerEffectKind kind, void* effectData, float* sideChain)
{
    const AudioPluginEffectHandle handle = GetMixerEffectHandle(kind);
    return handle.CreateInstance(system, effectData, sideChain, nullptr);
}

// Two questions are joined: is the effect off, and may a unit of this type be bypassed at all.
// Among negative types only a send may be, and only at level 0; a send at level 0.5 in a group
// with bypassEffects set is off but not bypassable, so it keeps running.
bool DecideBypass(const AudioMixerConstant& constant, const EffectConstant& effect, float level)
{
    const bool off = level == 0.0f || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    const bool bypassable = effect.type >= 0 || (effect.type == kMixerEffectSend && level == 0.0f);
    return off && bypassable;
}

// Reads the state first so that an unchanged bypass costs no write. If the read fails, the unit is
// taken as not bypassed.
void SetBypassWhenDiffers(FMOD::DSP* dsp, bool bypass)
{
    bool current = false;
    MIXER_FMOD(dsp->getBypass(&current));
    if (current != bypass)
        MIXER_FMOD(dsp->setBypass(bypass));
}

// The rate is also the number of samples in one second, which is what the callers store as the
// wake counter. When the system can't be reached, 48000 stands in.
int OutputSampleRate(FMOD::DSP* head)
{
    FMOD::System* system = nullptr;
    int rate = 48000;
    if (head->getSystemObject(&system) == FMOD_OK && system != nullptr)
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

// Bit 0: the group's fader state takes its gain; bit 1: its meter state does.
uint8_t GainTargetsOf(const MixerFaderState& fader, const MixerFaderState& meter)
{
    // With the flags BuildDSPGraph sets, a group with an embedded fader gives 1 and a group
    // without one gives 2.
    const auto applies = [](const MixerFaderState& state) {
        return (state.flags.load(std::memory_order_relaxed) & kFaderApplyGain) != 0;
    };
    return uint8_t((applies(fader) ? 1u : 0u) | (applies(meter) ? 2u : 0u));
}

// current = start + t (target - start), or target where the two are equal, four at a time (the
// same float operations as one at a time).
void LinearStep(const float* start, const float* target, float* current, uint32_t count, float t)
{
    uint32_t i = 0;
    const __m128 t4 = _mm_set1_ps(t);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 a = _mm_loadu_ps(start + i);
        const __m128 b = _mm_loadu_ps(target + i);
        // The mask matters for infinities: if both ends are the same infinity, b - a is NaN and
        // the blend would be NaN too. Picking b there keeps the value. Otherwise, start -80 and
        // target 0 at t = 0.25 give -60.
        const __m128 same = _mm_cmpeq_ps(a, b);
        const __m128 moved = _mm_add_ps(a, _mm_mul_ps(t4, _mm_sub_ps(b, a)));
        _mm_storeu_ps(current + i, _mm_or_ps(_mm_and_ps(same, b), _mm_andnot_ps(same, moved)));
    }
    // Handles the last one to three values, or the whole array when it is shorter than four.
    for (; i < count; ++i)
        current[i] = start[i] == target[i] ? target[i] : start[i] + t * (target[i] - start[i]);
}

// changed[i] = 1 where current and applied differ (a NaN always differs), else 0, sixteen at a
// time; whether any did.
bool MarkChanged(const float* current, const float* applied, uint8_t* changed, uint32_t count)
{
    uint32_t i = 0;
    __m128i any = _mm_setzero_si128();
    const auto differs = [&](uint32_t at) {
        // The not-equal compare is true for unordered operands, so a NaN on either side sets all
        // bits of its lane.
        return _mm_castps_si128(_mm_cmpneq_ps(_mm_loadu_ps(current + at), _mm_loadu_ps(applied + at)));
    };
    for (; i + 16 <= count; i += 16)
    {
        // Each lane is 0 or -1, and signed saturation keeps both values as they are while
        // narrowing from 32 to 16 to 8 bits. The final AND turns -1 into 1, and the sixteen
        // results keep their order.
        const __m128i low = _mm_packs_epi32(differs(i), differs(i + 4));
        const __m128i high = _mm_packs_epi32(differs(i + 8), differs(i + 12));
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(low, high), _mm_set1_epi8(1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(changed + i), bytes);
        any = _mm_or_si128(any, bytes);
    }
    // All sixteen bytes of the accumulator equal to zero gives the mask 0xFFFF, meaning no block
    // held a difference; any other mask means at least one did.
    bool anyChanged = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
    for (; i < count; ++i)
    {
        // NaN equals nothing, so the negated equality gives 1 for it, just as the vector compare
        // does.
        const uint8_t differ = !(current[i] == applied[i]);
        changed[i] = differ;
        anyChanged = anyChanged || differ;
    }
    return anyChanged;
}
} // namespace

// Hands the result back unchanged, so callers can log and test in one expression. FMOD_OK prints
// nothing.
FMOD_RESULT PrintMixerFMODError(FMOD_RESULT result, const char* file, int line)
{
    if (result != FMOD_OK)
        PrintToConsole("FMOD error in %s line %d: code=%s (%d)\n", file, line, FMOD_ErrorString(result), int(result));
    return result;
}

// Returns null without a system, a group or a snapshot, or when a slot index lies outside the
// parameters. A unit that can't be created is not fatal: its slot stays null and later code skips
// it. The steps depend on their order, since side-chain buffers must exist before sends look for
// them and the chains must be complete before dry paths are wired around the units.
AudioMixerRuntime* AudioMixerRuntime::BuildDSPGraph(const AudioMixerConstant& constant, FMOD::System* system,
                                                    RuntimeAllocator& allocator, int startSnapshotIndex,
                                                    bool enableSuspend)
{
    if (system == nullptr || constant.groupCount == 0 || constant.snapshotCount == 0)
        return nullptr;
    // Snapshot 0 sets the number of parameters for the whole runtime; each value array below is
    // sized by it.
    const uint32_t parameterCount = constant.snapshots[0].values.count;
    if (!SlotsInRange(constant, parameterCount))
        return nullptr;
    // 1. The start snapshot inside the constant.
    startSnapshotIndex = std::clamp(startSnapshotIndex, 0, int(constant.snapshotCount) - 1);

    // 2. The record and its arrays.
    AudioMixerRuntime* runtime = NewMixerArray<AudioMixerRuntime>(allocator, 1);
    if (runtime == nullptr)
        return nullptr;
    const uint32_t G = constant.groupCount;
    const uint32_t E = constant.effectCount;
    // The constant is kept by address and read again later, for instance by TransitionToSnapshot,
    // so it has to outlive the runtime.
    runtime->constant = &constant;
    runtime->groupCount = G;
    runtime->effectCount = E;
    runtime->groups = NewMixerArray<FMOD::ChannelGroup*>(allocator, G);
    runtime->meterFaders = NewMixerArray<FMOD::DSP*>(allocator, G);
    runtime->faderStates = NewMixerArray<MixerFaderState>(allocator, G);
    runtime->meterStates = NewMixerArray<MixerFaderState>(allocator, G);
    runtime->silenced = NewMixerArray<uint8_t>(allocator, G);
    runtime->effects = NewMixerArray<MixerEffectSlot>(allocator, E);

    // 3. The mute group.
    MIXER_FMOD(system->createChannelGroup("MuteGroup", &runtime->muteGroup));
    // This group stays muted for good. It holds the master until ConnectGroupToOutput moves it,
    // and GetGroupChannelGroup hands it out in place of silenced groups.
    if (runtime->muteGroup != nullptr)
        MIXER_FMOD(runtime->muteGroup->setMute(true));

    // 4. The output format.
    int sampleRate = 48000;
    int outputChannels = 8;
    MIXER_FMOD(system->getSoftwareFormat(&sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    // Stays 0 if the query fails; the slice length is then 0 as well and no side-chain memory is
    // allocated.
    unsigned int blockLength = 0;
    MIXER_FMOD(system->getDSPBufferSize(&blockLength, nullptr));

    // 5. The groups.
    for (uint32_t i = 0; i < G; ++i)
    {
        // Group 0 is the master. Its meter state is the one Update reads for suspension, so it
        // gets the metering flag and the sample rate here.
        if (i == 0)
        {
            runtime->meterStates[0].SetSampleRate(sampleRate);
            runtime->meterStates[0].flags.fetch_or(kFaderMeter, std::memory_order_relaxed);
        }
        // At first the meter state of each group takes the gain. An embedded fader found in step 8
        // takes that role over.
        runtime->meterStates[i].flags.fetch_or(kFaderApplyGain, std::memory_order_relaxed);
        MIXER_FMOD(system->createChannelGroup(constant.GetGroupName(i), &runtime->groups[i]));
    }
    // 6. The tree, the master under the mute group until it is connected.
    if (runtime->muteGroup != nullptr && runtime->groups[0] != nullptr)
        MIXER_FMOD(runtime->muteGroup->addGroup(runtime->groups[0]));
    // All groups exist by now, so a parent may come later in the list than its child. A parent
    // index out of range puts the group under the master, and a group naming itself as parent is
    // not attached.
    for (uint32_t i = 1; i < G; ++i)
    {
        const int32_t parent = constant.groups[i].parentConstantIndex;
        FMOD::ChannelGroup* parentGroup =
            parent >= 0 && uint32_t(parent) < G ? runtime->groups[parent] : runtime->groups[0];
        if (parentGroup != nullptr && runtime->groups[i] != nullptr && parentGroup != runtime->groups[i])
            MIXER_FMOD(parentGroup->addGroup(runtime->groups[i]));
    }

    // 7. The side-chain slices, one per target, while they last.
    const size_t sliceLength = size_t(blockLength) * size_t(std::max(outputChannels, 0));
    const size_t sideChainCount = size_t(constant.numSideChainBuffers);
    // The buffer count is outside data: no more slices than there are effects to take them.
    const size_t slices = std::min(sideChainCount, size_t(E));
    // One slice holds a full mix block for all output channels: 1024 samples and 8 channels make
    // 8192 floats. A length or count of zero leaves the memory null, and then no effect gets a
    // buffer.
    if (slices * sliceLength > 0)
        runtime->sideChainMemory = NewMixerArray<float>(allocator, slices * sliceLength);
    size_t nextSlice = 0;
    // Runs over all effects before any unit is made, because a send may target an effect that
    // comes after it and needs that effect's buffer address when it is created.
    for (uint32_t e = 0; e < E; ++e)
    {
        const int32_t type = constant.effects[e].type;
        bool target = type == kMixerEffectReceive || type == kMixerEffectDuckVolume;
        if (IsPluginType(type))
        {
            const char* name = nullptr;
            AudioPluginEffectHandle* handle = FindPluginHandle(constant, type, name);
            target = handle != nullptr && handle->definition->IsSideChainTarget();
        }
        // Slices go out in effect order. With 2 slices and 3 targets, the third target keeps a
        // null buffer, and a send aimed at it is not created in step 8.
        if (target && runtime->sideChainMemory != nullptr && nextSlice < slices)
            runtime->effects[e].sideChainBuffer = runtime->sideChainMemory + sliceLength * nextSlice++;
    }

    // 8. The effects' units.
    for (uint32_t e = 0; e < E; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectSlot& slot = runtime->effects[e];
        FMOD::ChannelGroup* group = runtime->groups[effect.groupConstantIndex];
        // Tells whether creation was really attempted, so the general failure message further down
        // is not logged for an effect that was skipped or already reported as not found.
        bool tried = true;
        int failedType = 1;
        switch (effect.type)
        {
            case kMixerEffectSend:
            {
                const uint32_t target = effect.sendTargetEffectIndex;
                // A send with no target, a target out of range or a target without a buffer is
                // left out quietly; its null unit is skipped from here on.
                if (target == kMixerNoIndex || target >= E || runtime->effects[target].sideChainBuffer == nullptr)
                {
                    tried = false;
                    break;
                }
                // The send is given the very buffer its target holds, which is what links the two;
                // no copy is made.
                slot.sideChainBuffer = runtime->effects[target].sideChainBuffer;
                slot.dsp = MakeBuiltIn(system, kMixerEffectKindSend, &slot.instance, slot.sideChainBuffer);
                break;
            }
            case kMixerEffectReceive:
                slot.dsp = MakeBuiltIn(system, kMixerEffectKindReceive, &slot.instance, slot.sideChainBuffer);
                break;
            case kMixerEffectDuckVolume:
                slot.dsp = MakeBuiltIn(system, kMixerEffectKindDuckVolume, nullptr, slot.sideChainBuffer);
                break;
            case kMixerEffectEmbeddedFader:
            {
                // Unlike a send or receive, this unit is given the group's fader state, the object
                // ApplyValues later writes the target gain into.
                MixerFaderState& fader = runtime->faderStates[effect.groupConstantIndex];
                slot.dsp = MakeBuiltIn(system, kMixerEffectKindEmbeddedFader, &fader, nullptr);
                fader.SetSampleRate(sampleRate);
                fader.flags.fetch_or(kFaderApplyGain, std::memory_order_relaxed);
                // The gain moves from the meter state to the embedded fader. With both flags set
                // the volume would be applied twice: a gain of 0.5 would be heard as 0.25.
                runtime->meterStates[effect.groupConstantIndex].flags.fetch_and(~int32_t(kFaderApplyGain),
                                                                                 std::memory_order_relaxed);
                break;
            }
            default:
                if (IsPluginType(effect.type))
                {
                    failedType = 0;
                    const char* name = nullptr;
                    AudioPluginEffectHandle* handle = FindPluginHandle(constant, effect.type, name);
                    const char* notFound =
                        "Audio effect %s could not be found. Check that the project contains the correct native "
                        "audio plugin libraries and that the importer settings are set up correctly.";
                    if (handle == nullptr)
                    {
                        // The log line below already names the plug-in, so the general message is
                        // held back.
                        tried = false;
                        LogMixerRuntimeError(Format(notFound, name));
                        break;
                    }
                    slot.dsp = handle->CreateInstance(system, nullptr, slot.sideChainBuffer, nullptr);
                    if (slot.dsp == nullptr)
                        LogMixerRuntimeError(Format(notFound, handle->definition->GetName()));
                    else if (group != nullptr)
                        MIXER_FMOD(group->addDSP(slot.dsp, nullptr));
                    break;
                }
                {
                    // A negative type that no case above handles is created as kit type 1;
                    // positive types go to FMOD as they are.
                    const int kitType = effect.type < 0 ? 1 : effect.type;
                    failedType = kitType;
                    if (system->createDSPByType(FMOD_DSP_TYPE(kitType), &slot.dsp) != FMOD_OK || slot.dsp == nullptr)
                    {
                        // Clears whatever a failed call may have left behind, so that a null test
                        // is enough everywhere else.
                        slot.dsp = nullptr;
                        LogMixerRuntimeError("Could not initialise internal audio effect");
                    }
                    else if (group != nullptr)
                        MIXER_FMOD(group->addDSP(slot.dsp, nullptr));
                }
                break;
        }
        // The built-in units stay bypassed until the whole chain is built.
        if (slot.dsp != nullptr && effect.type <= kMixerEffectEmbeddedFader && effect.type >= kMixerEffectDuckVolume)
        {
            MIXER_FMOD(slot.dsp->setBypass(true));
            if (group != nullptr)
                MIXER_FMOD(group->addDSP(slot.dsp, nullptr));
        }
        // Plug-ins are reported here with type 0, after the message that carries their name; kit
        // effects are reported with the type actually asked for.
        if (tried && slot.dsp == nullptr)
            LogMixerRuntimeError(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target "
                                        "platform does not seem to support it.\n",
                                        failedType));
    }

    // 9. The meters and group faders at the ends of the chains.
    for (uint32_t i = 0; i < G; ++i)
    {
        // A group whose gain went to an embedded fader has no flag left and gets no unit here. The
        // master keeps its metering flag, so it gets one even with an embedded fader.
        const int32_t flags = runtime->meterStates[i].flags.load(std::memory_order_relaxed);
        if ((flags & (kFaderApplyGain | kFaderMeter)) == 0)
            continue;
        FMOD::DSP* meter = MakeBuiltIn(system, kMixerEffectKindVUFader, &runtime->meterStates[i], nullptr);
        runtime->meterFaders[i] = meter;
        if (meter == nullptr)
            continue;
        MIXER_FMOD(meter->setBypass(true));
        // Added after all effects of the group, which puts it at the end of the chain, where it
        // sees their combined result.
        if (runtime->groups[i] != nullptr)
            MIXER_FMOD(runtime->groups[i]->addDSP(meter, nullptr));
    }

    // 10. Levels and dry paths.
    for (uint32_t e = 0; e < E; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectSlot& slot = runtime->effects[e];
        slot.wetConnection = nullptr;
        slot.dryConnection = nullptr;
        // Without a wet level slot this value is final: 1 for a working unit, 0 for none. Where
        // there is a slot, ApplyValues replaces it once the slot counts as changed.
        slot.instance.level.store(slot.dsp != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
        // These units get no dry path and no wet connection, so ApplyValues updates their level
        // but sets no connection mix.
        if (slot.dsp == nullptr || effect.wetMixLevelIndex == kMixerNoIndex || effect.type == kMixerEffectSend ||
            effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        // Reads the unit's neighbours from the finished chain and links its input straight to its
        // output, beside the unit. The signal can then be split between the wet connection through
        // the unit and the dry one around it. Adding a unit to the chain after this point would
        // leave both connections describing the old neighbours.
        MIXER_FMOD(slot.dsp->getInput(0, &input, nullptr));
        MIXER_FMOD(slot.dsp->getOutput(0, &output, &slot.wetConnection));
        if (input != nullptr && output != nullptr)
            MIXER_FMOD(output->addInput(input, &slot.dryConnection));
    }

    // Which of each group's two states takes its gain, settled by now: the update reads these
    // bytes instead of two states' flags a group.
    runtime->gainTargets = NewMixerArray<uint8_t>(allocator, G);
    // If the allocation fails the loop does nothing, and ApplyValues works the targets out from
    // the flags instead.
    for (uint32_t i = 0; i < G && runtime->gainTargets != nullptr; ++i)
        runtime->gainTargets[i] = GainTargetsOf(runtime->faderStates[i], runtime->meterStates[i]);

    // 11. The parameter state.
    runtime->parameterCount = parameterCount;
    runtime->startValues = NewMixerArray<float>(allocator, parameterCount);
    runtime->currentValues = NewMixerArray<float>(allocator, parameterCount);
    runtime->appliedValues = NewMixerArray<float>(allocator, parameterCount);
    runtime->targetValues = NewMixerArray<float>(allocator, parameterCount);
    runtime->changed = NewMixerArray<uint8_t>(allocator, parameterCount);
    for (uint32_t i = 0; i < parameterCount; ++i)
    {
        runtime->startValues[i] = constant.snapshots[0].values[i];
        // The marker stands for "nothing sent yet", so the first Update sees each value that
        // differs from it as changed and sends it.
        runtime->appliedValues[i] = kMixerValueNotSet;
    }
    runtime->exposedCount = constant.numExposedParameters;
    runtime->exposedValues = NewMixerArray<float>(allocator, runtime->exposedCount);
    // The same marker here means that no script override is set; Update skips such entries.
    for (uint32_t j = 0; j < runtime->exposedCount; ++j)
        runtime->exposedValues[j] = kMixerValueNotSet;
    // Position 1 with duration 0 describes a finished transition, so the first Update takes the
    // start snapshot's values in one step.
    runtime->transitionPosition = 1.0f;
    runtime->transitionDuration = 0.0f;
    runtime->weightedTransition = false;
    runtime->targetSnapshot = startSnapshotIndex;

    // 12. Everything processes from here on.
    for (uint32_t e = 0; e < E; ++e)
        if (runtime->effects[e].dsp != nullptr)
            MIXER_FMOD(runtime->effects[e].dsp->setBypass(false));
    // Mirrors the bypass set in step 9. It has to come before the first Update, which makes its
    // own bypass decisions for effects.
    for (uint32_t i = 0; i < G; ++i)
        if (runtime->meterFaders[i] != nullptr)
            MIXER_FMOD(runtime->meterFaders[i]->setBypass(false));

    // 13, 14.
    if (enableSuspend)
        runtime->meterStates[0].flags.fetch_or(kFaderSuspendLevel, std::memory_order_relaxed);
    // A time step of 0 still completes the transition, because the duration is 0. The very high
    // threshold lets practically any suspend level pass, so a suspendable mixer with nothing
    // playing and a wake counter of 0 goes to sleep right away.
    Update(constant, *runtime, 0.0f, system, 10000.0f);
    return runtime;
}

// Accepts a null runtime. Units go first, then the groups they sat in, and memory last, since the
// units were given pointers into the arrays freed below.
void AudioMixerRuntime::DestroyDSPGraph(AudioMixerRuntime* runtime, const AudioMixerConstant&, FMOD::System* system,
                                        RuntimeAllocator& allocator)
{
    if (runtime == nullptr)
        return;
    for (uint32_t e = 0; e < runtime->effectCount; ++e)
        if (runtime->effects[e].dsp != nullptr)
            MIXER_FMOD(runtime->effects[e].dsp->release());
    for (uint32_t i = 0; i < runtime->groupCount; ++i)
    {
        if (runtime->meterFaders[i] != nullptr)
            MIXER_FMOD(runtime->meterFaders[i]->release());
        if (runtime->groups[i] != nullptr)
            MIXER_FMOD(runtime->groups[i]->release());
    }
    if (runtime->muteGroup != nullptr)
        MIXER_FMOD(runtime->muteGroup->release());
    // Runs after the releases and before the first array is freed, so FMOD can deal with them
    // while the memory is still there.
    if (system != nullptr)
        MIXER_FMOD(system->update());
    const uint32_t G = runtime->groupCount;
    const uint32_t P = runtime->parameterCount;
    DeleteMixerArray(allocator, runtime->groups, G);
    DeleteMixerArray(allocator, runtime->meterFaders, G);
    DeleteMixerArray(allocator, runtime->faderStates, G);
    DeleteMixerArray(allocator, runtime->meterStates, G);
    DeleteMixerArray(allocator, runtime->silenced, G);
    DeleteMixerArray(allocator, runtime->gainTargets, G);
    DeleteMixerArray(allocator, runtime->effects, runtime->effectCount);
    DeleteMixerArray(allocator, runtime->startValues, P);
    DeleteMixerArray(allocator, runtime->currentValues, P);
    DeleteMixerArray(allocator, runtime->appliedValues, P);
    DeleteMixerArray(allocator, runtime->targetValues, P);
    DeleteMixerArray(allocator, runtime->changed, P);
    DeleteMixerArray(allocator, runtime->exposedValues, runtime->exposedCount);
    // The length of this block is not stored. Floats need no destructor, so it goes back to the
    // allocator directly.
    if (runtime->sideChainMemory != nullptr)
        allocator.Deallocate(runtime->sideChainMemory);
    // The record goes last, because the calls above read their pointers and counts from it.
    DeleteMixerArray(allocator, runtime, 1);
}

// Returns null for an unknown group. For a silenced group it returns the mute group, so a sound
// routed there runs but is not heard. The choice is made at the time of the call: channels placed
// earlier are not moved when the flag changes.
FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const AudioMixerConstant& constant,
                                                            const AudioMixerRuntime& runtime,
                                                            const core::GUID& groupGUID)
{
    const int index = constant.FindGroup(groupGUID);
    if (index < 0 || uint32_t(index) >= runtime.groupCount)
        return nullptr;
    return runtime.silenced[index] != 0 ? runtime.muteGroup : runtime.groups[index];
}

void AudioMixerRuntime::SetGroupSilenced(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                         uint32_t groupIndex, bool silenced)
{
    if (groupIndex >= runtime.groupCount)
        return;
    runtime.silenced[groupIndex] = silenced ? 1 : 0;
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        FMOD::DSP* dsp = runtime.effects[e].dsp;
        // Passes over effects of other groups, negative types and slots without a unit. Only
        // plug-in units may be cast below.
        if (effect.groupConstantIndex != groupIndex || effect.type < 0 || dsp == nullptr)
            continue;
        void* user = nullptr;
        // Units made with createDSPByType are given no user data in the build, so this test also
        // keeps kit effects away from the cast.
        if (dsp->getUserData(&user) != FMOD_OK || user == nullptr)
            continue;
        NimboAudioEffectState& state = static_cast<AudioPluginEffectInstance*>(user)->state;
        // Changes one bit and keeps the others: flags of 1 become 5 when silenced and 1 again
        // afterwards.
        state.flags = silenced ? (state.flags | 4u) : (state.flags & ~4u);
    }
}

// Decides the bypass again for all units from their stored levels. ApplyValues does so only for
// effects whose wet level changed, so a change to a bypass flag alone takes effect through this
// method.
void AudioMixerRuntime::UpdateBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
        if (FMOD::DSP* dsp = runtime.effects[e].dsp)
            SetBypassWhenDiffers(dsp, DecideBypass(constant, constant.effects[e],
                                                   runtime.effects[e].instance.level.load(std::memory_order_relaxed)));
}

// Expects currentValues and the changed marks to be filled for the same step, as Update does just
// before calling. Slot indices are used without a range check, because the build has already
// refused a constant with bad ones.
void AudioMixerRuntime::ApplyValues(FMOD::System*, const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    const float* current = runtime.currentValues;
    const uint8_t* changed = runtime.changed;
    const GroupConstant* groups = constant.groups.Get();
    // The groups' gains are converted a block at a time, four at once, before any kit call: the
    // conversions then overlap instead of each waiting behind the call before it.
    constexpr uint32_t kBlock = 64;
    alignas(16) float gains[kBlock];
    for (uint32_t first = 0; first < runtime.groupCount; first += kBlock)
    {
        const uint32_t count = std::min(kBlock, runtime.groupCount - first);
        // Gathers volumes that lie scattered over the value array into one run. Unchanged ones are
        // converted too, but their results are not used.
        for (uint32_t k = 0; k < count; ++k)
            gains[k] = current[groups[first + k].volumeIndex];
        // Fills up to the next multiple of four so the conversion reads no unset floats: a count
        // of 5 fills entries 5, 6 and 7. The block size is itself a multiple of four, so this
        // can't run past the end.
        for (uint32_t k = count; k % 4 != 0; ++k)
            gains[k] = 0.0f;
        for (uint32_t k = 0; k < count; k += 4)
            _mm_store_ps(gains + k, MixerDecibelToLinear4(_mm_load_ps(gains + k)));
        for (uint32_t k = 0; k < count; ++k)
        {
            const uint32_t i = first + k;
            const GroupConstant& group = groups[i];
            FMOD::ChannelGroup* handle = runtime.groups[i];
            if (changed[group.volumeIndex] != 0)
            {
                const float linear = gains[k];
                const uint8_t targets = runtime.gainTargets != nullptr
                                            ? runtime.gainTargets[i]
                                            : GainTargetsOf(runtime.faderStates[i], runtime.meterStates[i]);
                // The order matches the bits of the target byte: index 0 is the fader state, index
                // 1 the meter state.
                MixerFaderState* states[2] = {&runtime.faderStates[i], &runtime.meterStates[i]};
                for (int which = 0; which < 2; ++which)
                    if ((targets & (1u << which)) != 0)
                    {
                        // A relaxed store is enough, as the gain is a single value and no other
                        // data has to become visible along with it. The group's own volume is not
                        // touched; it is only told the factor for its audibility.
                        states[which]->targetGain.store(linear, std::memory_order_relaxed);
                        if (handle != nullptr)
                            MIXER_FMOD(handle->setAudibilityFactor(linear));
                    }
            }
            // The result is not passed to the logger, so a refused pitch leaves no message.
            if (changed[group.pitchIndex] != 0 && handle != nullptr)
                handle->setPitch(current[group.pitchIndex]);
        }
    }
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectSlot& slot = runtime.effects[e];
        if (effect.wetMixLevelIndex == kMixerNoIndex || changed[effect.wetMixLevelIndex] == 0 || slot.dsp == nullptr)
            continue;
        const float level = MixerDecibelToLinear(current[effect.wetMixLevelIndex]);
        // Stored even for units without connections: sends and receives were given this instance
        // as their data, and UpdateBypass reads the level later.
        slot.instance.level.store(level, std::memory_order_relaxed);
        if (slot.wetConnection != nullptr)
        {
            MIXER_FMOD(slot.wetConnection->setMix(level));
            if (slot.dryConnection != nullptr)
            {
                // The dry share is scaled by the previous effect's level when that effect has a
                // dry path of its own. With level 0.75 and no such effect, wet is 0.75 and dry
                // 0.25; with a previous level of 0.5, dry becomes 0.5 * 0.25 = 0.125.
                float f = 1.0f;
                const uint32_t previous = effect.prevEffectIndex;
                if (previous != kMixerNoIndex && previous < runtime.effectCount &&
                    runtime.effects[previous].dryConnection != nullptr)
                    f = runtime.effects[previous].instance.level.load(std::memory_order_relaxed);
                MIXER_FMOD(slot.dryConnection->setMix(f * (1.0f - level)));
            }
        }
        // Uses the new level, so an effect of type 0 or above is bypassed when it reaches 0 and,
        // unless a bypass flag is set, comes back when it rises again.
        SetBypassWhenDiffers(slot.dsp, DecideBypass(constant, effect, level));
    }
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        FMOD::DSP* dsp = runtime.effects[e].dsp;
        if (dsp == nullptr)
            continue;
        // The position in the list is the unit's parameter number; the entry itself is the slot in
        // the value array.
        for (uint32_t j = 0; j < effect.parameterIndices.count; ++j)
        {
            const uint32_t slotIndex = effect.parameterIndices[j];
            if (changed[slotIndex] == 0)
                continue;
            const FMOD_RESULT result = dsp->setParameter(int(j), current[slotIndex]);
            // A value FMOD rejects as an invalid float, such as NaN, is not logged. NaN counts as
            // changed at each Update and would otherwise fill the log.
            if (result != FMOD_ERR_INVALID_FLOAT)
                MIXER_FMOD(result);
        }
    }
    // Records what was sent, for the next comparison. The test keeps memcpy from being called with
    // null arrays when there are no parameters.
    if (runtime.parameterCount > 0)
        std::memcpy(runtime.appliedValues, current, sizeof(float) * runtime.parameterCount);
}

// A channel group has one parent, so adding the master to the target also takes it out of the mute
// group. Until this call the mixer runs silently.
void AudioMixerRuntime::ConnectGroupToOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* target)
{
    if (target == nullptr || runtime.groups[0] == nullptr)
        return;
    MIXER_FMOD(target->addGroup(runtime.groups[0]));
}

// Laws 0 to 5 shape the path from a to b. With a = -80, b = 0 and t = 0.25: law 0 gives -60, law 1
// gives -67.5, law 2 gives -75 and law 3 gives -40. An unknown law gives 0 unless both ends are
// equal.
float AudioMixerRuntime::Interpolate(uint32_t law, float a, float b, float t)
{
    // Equal ends return at once for all laws, which also avoids NaN from subtracting two equal
    // infinities.
    if (a == b)
        return b;
    switch (law)
    {
        case 0:
            return a + t * (b - a);
        case 1:
        {
            // The cubic is meant for 0 to 1 and turns back outside it, so t is clamped for this
            // law.
            const float c = std::clamp(t, 0.0f, 1.0f);
            return a + (3.0f * c * c - 2.0f * c * c * c) * (b - a);
        }
        case 2:
            return a + t * t * (b - a);
        case 3:
            return a + std::sqrt(t) * (b - a);
        case 4:
            // Jumps to the target as soon as the transition has moved at all.
            return t > 1e-9f ? b : a;
        case 5:
            // Holds the start value for the whole transition and jumps at its end.
            return t >= 1.0f ? b : a;
        default:
            return 0.0f;
    }
}

// The order decides who wins: the snapshot's default law first, then its per-parameter laws, then
// script overrides, and only then the comparison with the applied values. The result stays in
// currentValues, from where a new transition takes its start, overrides included.
void AudioMixerRuntime::Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
                               FMOD::System*, float suspendThreshold)
{
    // 1. The position, NaN steps and durations finishing the transition.
    float t = runtime.transitionPosition;
    // Position is a fraction of the duration: at 0.5, a step of 0.1 s in a 2 s transition leads to
    // 0.55. A duration of zero, below zero or NaN fails the test and ends the transition.
    if (runtime.transitionDuration > 0.0f)
        t += deltaTime / runtime.transitionDuration;
    else
        t = 1.0f;
    // Written as a negated comparison so that NaN, which is not below 1, also ends at 1.
    if (!(t < 1.0f))
        t = 1.0f;
    runtime.transitionPosition = t;

    // 2. The current values.
    const uint32_t P = runtime.parameterCount;
    float* current = runtime.currentValues;
    const float* start = runtime.startValues;
    // A weighted blend has its targets worked out in advance in targetValues and moves linearly. A
    // single snapshot is read straight from the constant and may use other laws.
    if (runtime.weightedTransition)
        LinearStep(start, runtime.targetValues, current, P, t);
    else
    {
        const SnapshotConstant& snapshot = constant.snapshots[runtime.targetSnapshot];
        const float* values = snapshot.values.begin();
        if (snapshot.defaultTransitionType == 0)
            LinearStep(start, values, current, P, t);
        else
            for (uint32_t i = 0; i < P; ++i)
                current[i] = Interpolate(snapshot.defaultTransitionType, start[i], values[i], t);
        // Overwrites what the default law gave for the listed parameters, so it must follow it.
        for (uint32_t k = 0; k < snapshot.transitionCount; ++k)
        {
            const uint32_t i = snapshot.transitionIndices[k];
            current[i] = Interpolate(snapshot.transitionTypes[k], start[i], values[i], t);
        }
    }

    // 3. Script overrides.
    for (uint32_t j = 0; j < runtime.exposedCount; ++j)
        if (runtime.exposedValues[j] != kMixerValueNotSet)
            current[constant.exposedParameterIndices[j]] = runtime.exposedValues[j];

    // 4. What changed (NaN always differs).
    const bool any = MarkChanged(current, runtime.appliedValues, runtime.changed, P);
    // 5. Nothing changed applies nothing.
    if (any)
        ApplyValues(nullptr, constant, runtime);

    // 6. Suspension.
    FMOD::ChannelGroup* master = runtime.groups[0];
    if (master == nullptr)
        return;
    MixerFaderState& meter = runtime.meterStates[0];
    // A mixer built without suspension never deactivates its head, and its wake counter is read
    // only by suspension: the walk over its channel groups would decide nothing.
    if ((meter.flags.load(std::memory_order_relaxed) & kFaderSuspendLevel) == 0)
        return;
    if (IsAnyChannelPlaying(master))
    {
        FMOD::DSP* head = nullptr;
        if (master->getDSPHead(&head) == FMOD_OK && head != nullptr)
        {
            bool active = false;
            head->getActive(&active);
            // The counter is refilled only if the head was already running. A sleeping head is
            // switched on first with its counter untouched; the next Update finds it active and
            // stores one second's worth of samples.
            if (active)
                meter.wakeCounter.store(OutputSampleRate(head), std::memory_order_relaxed);
            MIXER_FMOD(head->setActive(true));
        }
    }
    else if ((meter.flags.load(std::memory_order_relaxed) & kFaderSuspendLevel) != 0 &&
             meter.suspendLevel.load(std::memory_order_relaxed) < suspendThreshold &&
             meter.wakeCounter.load(std::memory_order_relaxed) == 0)
    {
        // Sleep needs no playing channel, a level below the threshold and a counter of exactly 0.
        // Storing -1 marks the mixer as asleep and fails that last test, so the head is not
        // switched off again at each Update.
        meter.wakeCounter.store(-1, std::memory_order_relaxed);
        FMOD::DSP* head = nullptr;
        if (master->getDSPHead(&head) == FMOD_OK && head != nullptr)
            MIXER_FMOD(head->setActive(false));
    }
}

// An index out of range is ignored and leaves the running transition as it is.
void AudioMixerRuntime::TransitionToSnapshot(AudioMixerRuntime& runtime, int index, float time)
{
    if (index < 0 || uint32_t(index) >= runtime.constant->snapshotCount)
        return;
    // A new target, or leaving a weighted blend, starts again from the current values, so an
    // interrupted transition continues without a jump.
    if (index != runtime.targetSnapshot || runtime.weightedTransition)
    {
        if (runtime.parameterCount > 0)
            std::memcpy(runtime.startValues, runtime.currentValues, sizeof(float) * runtime.parameterCount);
        runtime.transitionPosition = 0.0f;
        runtime.weightedTransition = false;
        runtime.targetSnapshot = index;
    }
    // Also set when the target stays the same. The position is then kept and only the speed
    // changes: at 0.5 with a new time of 4 s, the rest takes 2 s. A time of 0 finishes at the next
    // Update.
    runtime.transitionDuration = time;
}

// Blends several snapshots into one set of targets. Both input arrays must hold count entries;
// they are read only during the call.
void AudioMixerRuntime::TransitionToWeightedSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                                      const int* indices, const float* weights, uint32_t count,
                                                      float time)
{
    const uint32_t P = runtime.parameterCount;
    for (uint32_t i = 0; i < P; ++i)
        runtime.targetValues[i] = 0.0f;
    // Script weights: NaN and negative count as 0, infinity as the largest float; the sum is
    // taken in double so it cannot overflow.
    const auto clamped = [](float w) { return w > 0.0f ? std::min(w, std::numeric_limits<float>::max()) : 0.0f; };
    double sum = 0.0;
    for (uint32_t k = 0; k < count; ++k)
        sum += clamped(weights[k]);
    // Without a positive weight the inverse is 0, which avoids a division by zero and turns each
    // weight into 0.
    const double inverse = sum > 0.0 ? 1.0 / sum : 0.0;
    for (uint32_t k = 0; k < count; ++k)
    {
        if (indices[k] < 0 || uint32_t(indices[k]) >= constant.snapshotCount)
            continue;
        // Scales the weights to shares of their sum: 1 and 3 become 0.25 and 0.75, so values of
        // -80 and 0 blend to -20.
        const float weight = float(clamped(weights[k]) * inverse);
        const float* values = constant.snapshots[indices[k]].values.begin();
        for (uint32_t i = 0; i < P; ++i)
            runtime.targetValues[i] += values[i] * weight;
    }
    // Starts from what is in effect now, even in the middle of another transition.
    if (P > 0)
        std::memcpy(runtime.startValues, runtime.currentValues, sizeof(float) * P);
    runtime.transitionPosition = 0.0f;
    runtime.weightedTransition = true;
    runtime.transitionDuration = time;
}

// Stops at the first playing channel found in the group or anywhere below it. The group must not
// be null. A query that fails counts as having no channels or children.
bool AudioMixerRuntime::IsAnyChannelPlaying(FMOD::ChannelGroup* group)
{
    // Iterative: the kit's tree cannot loop, but its depth comes from a file.
    FMOD::ChannelGroup* pending[64];
    int top = 0;
    pending[top++] = group;
    while (top > 0)
    {
        FMOD::ChannelGroup* current = pending[--top];
        int channels = 0;
        if (current->getNumChannels(&channels) != FMOD_OK)
            channels = 0;
        for (int i = 0; i < channels; ++i)
        {
            FMOD::Channel* channel = nullptr;
            bool playing = false;
            if (current->getChannel(i, &channel) == FMOD_OK && channel != nullptr &&
                channel->isPlaying(&playing) == FMOD_OK && playing)
                return true;
        }
        int groups = 0;
        if (current->getNumGroups(&groups) != FMOD_OK)
            groups = 0;
        for (int i = 0; i < groups; ++i)
        {
            FMOD::ChannelGroup* child = nullptr;
            if (current->getGroup(i, &child) != FMOD_OK || child == nullptr)
                continue;
            // A full stack hands the child to a nested call with a stack of its own, so wide or
            // deep trees are still searched completely.
            if (top < 64)
                pending[top++] = child;
            else if (IsAnyChannelPlaying(child))
                return true;
        }
    }
    return false;
}

// Wakes the master without looking for playing channels or the suspend flag. Does nothing when
// there is no master group or its head can't be fetched.
void AudioMixerRuntime::Resume(AudioMixerRuntime& runtime)
{
    FMOD::ChannelGroup* master = runtime.groups[0];
    FMOD::DSP* head = nullptr;
    if (master == nullptr || master->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return;
    bool active = false;
    head->getActive(&active);
    // Follows the same rule as Update: the counter is refilled only for a head that was already
    // active, while a sleeping head is just switched on.
    if (active)
        runtime.meterStates[0].wakeCounter.store(OutputSampleRate(head), std::memory_order_relaxed);
    MIXER_FMOD(head->setActive(true));
}
