#include "Runtime/Director/Bindings/DirectorBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

namespace
{
constexpr uint32_t kPlayableInputsLocked = 1;
constexpr uint32_t kPlayableWeightsLocked = 2;
constexpr uint32_t kPlayableUndestroyable = 4;

// The playable of the handle a call is made on; raises for an invalid one.
Playable& CheckedPlayable(const void* value)
{
    const PlayableHandle handle = ReadManagedPlayable(value);
    PlayableHandle::CheckValid(handle);
    Playable* playable = handle.GetPlayable();
    if (playable == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    return *playable;
}

void WritePortHandle(void* out, Playable* playable)
{
    WriteManagedPlayable(out, playable != nullptr ? playable->GetHandle() : PlayableHandle::Null());
}
} // namespace

namespace DirectorPlayerBindings
{
void INTERNAL_CALL_PlayStructInternal(ScriptingObjectPtr self, const void* playable)
{
    const PlayableHandle handle = ReadManagedPlayable(playable);
    if (!handle.IsValid())
        RaiseInvalidOperationException("the Playable you are attempting to play is invalid");
    ScriptingSelf<DirectorPlayer>(self).Play(handle.node, handle.version, nullptr);
}
void Stop(ScriptingObjectPtr self)
{
    ScriptingSelf<DirectorPlayer>(self).Stop();
}
void SetTime(ScriptingObjectPtr self, double time)
{
    ScriptingSelf<DirectorPlayer>(self).SetTime(time);
}
double GetTime(ScriptingObjectPtr self)
{
    return ScriptingSelf<DirectorPlayer>(self).GetTime();
}
void SetTimeUpdateMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<DirectorPlayer>(self).SetTimeUpdateMode(mode);
}
int32_t GetTimeUpdateMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<DirectorPlayer>(self).GetTimeUpdateMode();
}
} // namespace DirectorPlayerBindings

namespace PlayableBindings
{
bool INTERNAL_CALL_IsValidInternal(const void* playable)
{
    return ReadManagedPlayable(playable).IsValid();
}
ScriptingObjectPtr InternalCreate(ScriptingTypePtr type)
{
    RaiseNullReferenceIfNull(type);
    ScriptingClassHandle klass = ScriptingTypeToClass(type);
    ScriptingObjectPtr instance = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    Playable* playable = new Playable(instance, kPlayableKindGeneric);
    SetPlayableHandle(instance, playable->GetHandle());
    return instance;
}
bool INTERNAL_CALL_CanChangeInputsInternal(const void* playable)
{
    return (CheckedPlayable(playable).GetCapabilityFlags() & kPlayableInputsLocked) == 0;
}
bool INTERNAL_CALL_CanSetWeightsInternal(const void* playable)
{
    return (CheckedPlayable(playable).GetCapabilityFlags() & kPlayableWeightsLocked) == 0;
}
bool INTERNAL_CALL_CanDestroyInternal(const void* playable)
{
    return (CheckedPlayable(playable).GetCapabilityFlags() & kPlayableUndestroyable) == 0;
}
int32_t INTERNAL_CALL_GetPlayStateInternal(const void* playable)
{
    return CheckedPlayable(playable).GetPlayState();
}
void INTERNAL_CALL_SetPlayStateInternal(const void* playable, int32_t state)
{
    CheckedPlayable(playable).SetPlayState(state);
}
double INTERNAL_CALL_GetTimeInternal(const void* playable)
{
    return CheckedPlayable(playable).GetTime();
}
void INTERNAL_CALL_SetTimeInternal(const void* playable, double time)
{
    CheckedPlayable(playable).SetTime(time);
}
double INTERNAL_CALL_GetDurationInternal(const void* playable)
{
    return CheckedPlayable(playable).GetDuration();
}
void INTERNAL_CALL_SetDurationInternal(const void* playable, double duration)
{
    CheckedPlayable(playable).SetDuration(duration);
}
int32_t INTERNAL_CALL_GetInputCountInternal(const void* playable)
{
    return CheckedPlayable(playable).GetInputCount();
}
int32_t INTERNAL_CALL_GetOutputCountInternal(const void* playable)
{
    return CheckedPlayable(playable).GetOutputCount();
}
void INTERNAL_CALL_GetInputInternal(const void* playable, int32_t index, void* input)
{
    WritePortHandle(input, CheckedPlayable(playable).GetInput(index));
}
void INTERNAL_CALL_GetOutputInternal(const void* playable, int32_t index, void* output)
{
    WritePortHandle(output, CheckedPlayable(playable).GetOutput(index));
}
void INTERNAL_CALL_SetInputWeightFromIndexInternal(const void* playable, int32_t index, float weight)
{
    Playable& target = CheckedPlayable(playable);
    if ((target.GetCapabilityFlags() & kPlayableWeightsLocked) != 0)
    {
        ErrorString("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    target.SetInputWeight(index, weight);
}
void INTERNAL_CALL_SetInputWeightInternal(const void* playable, const void* input, float weight)
{
    Playable& target = CheckedPlayable(playable);
    const PlayableHandle inputHandle = ReadManagedPlayable(input);
    PlayableHandle::CheckArgumentValid(inputHandle, false);
    const int index = target.IndexOfInput(inputHandle.GetPlayable());
    if (index >= 0)
        target.SetInputWeight(index, weight);
}
float INTERNAL_CALL_GetInputWeightInternal(const void* playable, int32_t index)
{
    Playable& target = CheckedPlayable(playable);
    return index >= 0 && index < target.GetInputCount() ? target.GetInputWeight(index) : 0.0f;
}
} // namespace PlayableBindings

namespace GenericMixerPlayableBindings
{
void InternalCreate(void* out)
{
    Playable* playable = new Playable(kPlayableKindGeneric);
    WriteManagedPlayable(out, playable->GetHandle());
}
} // namespace GenericMixerPlayableBindings

namespace PlayablesBindings
{
ScriptingObjectPtr CastToInternal(ScriptingTypePtr castType, void* node, int32_t version)
{
    PlayableHandleNode* handleNode = static_cast<PlayableHandleNode*>(node);
    RaiseNullReferenceIfNull(handleNode);
    if (handleNode->version != version)
        return nullptr;
    RaiseNullReferenceIfNull(handleNode->playable);
    ScriptingObjectPtr cast = handleNode->playable->CastTo(ScriptingTypeToClass(castType));
    if (cast == nullptr)
        RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return cast;
}
ScriptingObjectPtr GetTypeOfInternal(void* node, int32_t version)
{
    PlayableHandleNode* handleNode = static_cast<PlayableHandleNode*>(node);
    RaiseNullReferenceIfNull(handleNode);
    if (handleNode->version != version)
        return nullptr;
    RaiseNullReferenceIfNull(handleNode->playable);
    ScriptingClassHandle klass = handleNode->playable->GetScriptClass();
    return klass != nullptr ? reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)) : nullptr;
}
void INTERNAL_CALL_InternalDestroy(const void* playable)
{
    const PlayableHandle handle = ReadManagedPlayable(playable);
    PlayableHandle::CheckValid(handle);
    if (handle.node->version != handle.version)
        return;
    RaiseNullReferenceIfNull(handle.node->playable);
    if ((handle.node->playable->GetCapabilityFlags() & kPlayableUndestroyable) != 0)
    {
        ErrorString("Cannot destroy playables where canDestroy is false.");
        return;
    }
    GetDirectorManager().DestroyPlayable(handle.node->playable);
}
bool INTERNAL_CALL_ConnectInternal(const void* source, const void* target, int32_t sourceOutputPort,
                                   int32_t targetInputPort)
{
    Playable& to = CheckedPlayable(target);
    const PlayableHandle from = ReadManagedPlayable(source);
    if (!PlayableHandle::CheckArgumentValid(from, true))
        return false;
    if ((to.GetCapabilityFlags() & kPlayableInputsLocked) != 0)
    {
        ErrorString("Cannot change inputs on playables where canChangeInputs is false.");
        return false;
    }
    return Playable::ConnectPlayables(from.GetPlayable(), &to, sourceOutputPort, targetInputPort);
}
void INTERNAL_CALL_DisconnectInternal(const void* target, int32_t inputPort)
{
    Playable& from = CheckedPlayable(target);
    if ((from.GetCapabilityFlags() & kPlayableInputsLocked) != 0)
    {
        ErrorString("Cannot change inputs on playables where canChangeInputs is false.");
        return;
    }
    Playable::Disconnect(&from, inputPort);
}
void INTERNAL_CALL_SetPlayableDeleteOnDisconnect(const void* playable, bool value)
{
    // Raises nothing; a stale handle's node may already serve another playable, so only a current
    // handle changes the flag.
    if (Playable* target = ReadManagedPlayable(playable).GetPlayable())
        target->SetDestroyOnDisconnect(value);
}
void BeginIgnoreAllocationTracker() {}
void EndIgnoreAllocationTracker() {}
} // namespace PlayablesBindings

#define DIRECTOR_NAMESPACE "NimboEngine.Experimental.Director."

DEFINE_SCRIPTING_INTERNAL_CALLS(
    Director,
    SCRIPTING_INTERNAL_CALLS_FOR(DIRECTOR_NAMESPACE "DirectorPlayer", DirectorPlayerBindings,
                                 INTERNAL_CALL_PlayStructInternal, Stop, SetTime, GetTime, SetTimeUpdateMode,
                                 GetTimeUpdateMode),
    SCRIPTING_INTERNAL_CALLS_FOR(DIRECTOR_NAMESPACE "Playable", PlayableBindings,
                                 INTERNAL_CALL_IsValidInternal, InternalCreate,
                                 INTERNAL_CALL_CanChangeInputsInternal, INTERNAL_CALL_CanSetWeightsInternal,
                                 INTERNAL_CALL_CanDestroyInternal, INTERNAL_CALL_GetPlayStateInternal,
                                 INTERNAL_CALL_SetPlayStateInternal, INTERNAL_CALL_GetTimeInternal,
                                 INTERNAL_CALL_SetTimeInternal, INTERNAL_CALL_GetDurationInternal,
                                 INTERNAL_CALL_SetDurationInternal, INTERNAL_CALL_GetInputCountInternal,
                                 INTERNAL_CALL_GetOutputCountInternal, INTERNAL_CALL_GetInputInternal,
                                 INTERNAL_CALL_GetOutputInternal,
                                 INTERNAL_CALL_SetInputWeightFromIndexInternal,
                                 INTERNAL_CALL_SetInputWeightInternal, INTERNAL_CALL_GetInputWeightInternal),
    SCRIPTING_INTERNAL_CALL(DIRECTOR_NAMESPACE "GenericMixerPlayable", GenericMixerPlayableBindings,
                            InternalCreate),
    SCRIPTING_INTERNAL_CALLS_FOR(DIRECTOR_NAMESPACE "Playables", PlayablesBindings, CastToInternal,
                                 GetTypeOfInternal, INTERNAL_CALL_InternalDestroy,
                                 INTERNAL_CALL_ConnectInternal, INTERNAL_CALL_DisconnectInternal,
                                 INTERNAL_CALL_SetPlayableDeleteOnDisconnect, BeginIgnoreAllocationTracker,
                                 EndIgnoreAllocationTracker))

#undef DIRECTOR_NAMESPACE
