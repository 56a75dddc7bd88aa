// The mixer classes' internal calls: one table per managed class, registered by the audio
// module after its own table. Each call reads its native object through the wrapper it is given
// (a null or gone one raises System.NullReferenceException); script strings arrive as UTF-8 and
// script arrays are read only within their lengths.
#include "Runtime/Audio/modules/Audio/AudioMixerBindings.h"

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

namespace
{
// A null script string becomes an empty one, so the calls below need no null check of their own.
// The result is a temporary: callers use its c_str() inside the same full expression, which is as
// long as the pointer stays valid.
core::string ScriptText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}
} // namespace

namespace AudioMixerBindings
{
ScriptingObjectPtr get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    // The stored reference is cast to a pointer first, because the wrapper lookup works on the
    // object and not on the reference.
    return ScriptingWrapperFor(static_cast<AudioMixerGroup*>(ScriptingSelf<AudioMixer>(self).m_OutputGroup));
}
// The mixer is resolved before the group, so a gone mixer raises whatever the group is. The group
// has no check here: a null result goes on to SetOutputGroup as it is.
void set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    AudioMixer& mixer = ScriptingSelf<AudioMixer>(self);
    mixer.SetOutputGroup(ScriptingObjectToNative<AudioMixerGroup>(group));
}
// Works in two stages: the mixer fills a temporary list of instance IDs, then a managed array of
// that length gets the wrapper for each ID in the same order. No match asks for an array of length
// zero, so scripts can tell it from the null of a failed allocation.
ScriptingArrayPtr FindMatchingGroups(ScriptingObjectPtr self, ScriptingStringPtr pathPart)
{
    AudioMixer& mixer = ScriptingSelf<AudioMixer>(self);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    mixer.FindMatchingGroups(ScriptText(pathPart).c_str(), ids);
    ScriptingArrayPtr array = ScriptingArrayNew(FindEngineClassByName("AudioMixerGroup"), sizeof(void*), ids.size());
    // Must come before the loop, which would otherwise store into a null array.
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < ids.size(); ++i)
        ScriptingArraySetRef(array, i, ScriptingWrapperForInstanceID(ids[i]));
    return array;
}
ScriptingObjectPtr FindSnapshot(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AudioMixer& mixer = ScriptingSelf<AudioMixer>(self);
    return ScriptingWrapperFor(static_cast<AudioMixerSnapshot*>(mixer.FindSnapshot(ScriptText(name).c_str())));
}
// Everything is checked before the mixer is called, so a bad argument starts no transition.
// Snapshots are checked in order, then the two lengths are compared; with both a foreign snapshot
// and a wrong weight count, the snapshot is what gets reported. The lines after each raise rely on
// it not returning.
void TransitionToSnapshots(ScriptingObjectPtr self, ScriptingArrayPtr snapshots, ScriptingArrayPtr weights, float time)
{
    AudioMixer& mixer = ScriptingSelf<AudioMixer>(self);
    // A null array counts as length zero here and for the weights. Two null arrays therefore match
    // and reach the mixer with a count of 0, while two snapshots with null weights fail as 2
    // against 0.
    const size_t count = snapshots != nullptr ? ScriptingArrayLength(snapshots) : 0;
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // The slots start uninitialised; the loop below writes each one or raises before the list is
    // used.
    ids.resize_uninitialized(count);
    for (size_t k = 0; k < count; ++k)
    {
        AudioMixerSnapshot* snapshot = ScriptingObjectToNative<AudioMixerSnapshot>(ScriptingArrayGetRef(snapshots, k));
        if (snapshot == nullptr)
            RaiseArgumentException("null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'",
                                   mixer.GetName());
        // Instance IDs are compared, so ownership is tested without resolving the snapshot's mixer
        // reference to an object.
        if (snapshot->m_AudioMixer.GetInstanceID() != mixer.GetInstanceID())
            RaiseArgumentException(
                "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                snapshot->GetName(), mixer.GetName());
        ids[k] = snapshot->GetInstanceID();
    }
    const size_t weightCount = weights != nullptr ? ScriptingArrayLength(weights) : 0;
    if (weightCount != count)
        RaiseArgumentException("Number of items in name and weight lists don't match!");
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(count);
    // The equal lengths checked above keep k inside the weights array as well.
    for (size_t k = 0; k < count; ++k)
        values[k] = *static_cast<const float*>(ScriptingArrayElementAddress(weights, k, sizeof(float)));
    mixer.TransitionToSnapshots(ids.data(), values.data(), uint32_t(count), time);
}
int get_updateMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioMixer>(self).m_UpdateMode;
}
void set_updateMode(ScriptingObjectPtr self, int mode)
{
    // The number is stored as given, and get_updateMode hands the same one back.
    ScriptingSelf<AudioMixer>(self).m_UpdateMode = mode;
}
bool SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    return ScriptingSelf<AudioMixer>(self).SetFloat(ScriptText(name).c_str(), value);
}
bool ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ScriptingSelf<AudioMixer>(self).ClearFloat(ScriptText(name).c_str());
}
// The mixer writes into a local first, so the script's variable keeps its old content when the
// name is not found. A null value pointer still gets the true or false answer.
bool GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    AudioMixer& mixer = ScriptingSelf<AudioMixer>(self);
    float read = 0.0f;
    if (!mixer.GetFloat(ScriptText(name).c_str(), read))
        return false;
    if (value != nullptr)
        *value = read;
    return true;
}
} // namespace AudioMixerBindings

namespace AudioMixerSnapshotBindings
{
ScriptingObjectPtr get_audioMixer(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(static_cast<AudioMixer*>(ScriptingSelf<AudioMixerSnapshot>(self).m_AudioMixer));
}
// A snapshot whose mixer reference resolves to nothing makes this a silent no-op; only a null or
// gone snapshot raises.
void TransitionTo(ScriptingObjectPtr self, float time)
{
    AudioMixerSnapshot& snapshot = ScriptingSelf<AudioMixerSnapshot>(self);
    if (AudioMixer* mixer = snapshot.m_AudioMixer)
        mixer->TransitionToSnapshot(snapshot, time);
}
} // namespace AudioMixerSnapshotBindings

namespace AudioMixerGroupBindings
{
ScriptingObjectPtr get_audioMixer(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(static_cast<AudioMixer*>(ScriptingSelf<AudioMixerGroup>(self).m_AudioMixer));
}
} // namespace AudioMixerGroupBindings

namespace
{
// Each table closes with the END entry, which has to stay last. The separate namespaces let the
// snapshot and group tables both bind a function called get_audioMixer.
const ScriptingInternalCall kAudioMixerInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Audio.AudioMixer", AudioMixerBindings, get_outputAudioMixerGroup,
                                 set_outputAudioMixerGroup, FindMatchingGroups, FindSnapshot, TransitionToSnapshots,
                                 get_updateMode, set_updateMode, SetFloat, ClearFloat, GetFloat),
    SCRIPTING_INTERNAL_CALLS_END,
};
const ScriptingInternalCall kAudioMixerSnapshotInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Audio.AudioMixerSnapshot", AudioMixerSnapshotBindings, get_audioMixer,
                                 TransitionTo),
    SCRIPTING_INTERNAL_CALLS_END,
};
const ScriptingInternalCall kAudioMixerGroupInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Audio.AudioMixerGroup", AudioMixerGroupBindings, get_audioMixer),
    SCRIPTING_INTERNAL_CALLS_END,
};
} // namespace

void RegisterAudioMixerInternalCalls()
{
    ScriptingRegisterInternalCalls(kAudioMixerInternalCalls);
    ScriptingRegisterInternalCalls(kAudioMixerSnapshotInternalCalls);
    ScriptingRegisterInternalCalls(kAudioMixerGroupInternalCalls);
}
