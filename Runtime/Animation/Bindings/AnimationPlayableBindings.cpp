/*
 * Creates animation playables for script and reads or changes their settings. A creating call
 * allocates the native playable and writes its handle into the managed value that script passed
 * in; later calls get that value back, check the handle and cast to the class they serve before
 * touching the playable. The two templates at the top hold these steps, so the functions below
 * them stay one-liners. The settings live in the native playable, and copies of a managed value
 * with the same handle therefore see the same state.
 */
#include "Runtime/Animation/Bindings/AnimationPlayableBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

namespace
{
// The playable of the handle, checked as every call on a handle is, and of the call's class.
template <typename T>
T& AnimationPlayableOf(const void* value)
{
    // The handle is checked before its playable is fetched, so an invalid one is refused without
    // reaching the cast.
    const PlayableHandle handle = ReadManagedPlayable(value);
    PlayableHandle::CheckValid(handle);
    // A valid handle may still belong to another class: a mixer's handle given to GetSpeed yields
    // null here and raises, and is not read as a clip playable.
    T* playable = dynamic_cast<T*>(handle.GetPlayable());
    if (playable == nullptr)
        RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return *playable;
}

// Writes the new playable's handle to out and returns the pointer only for further setup inside
// the creating call. Script keeps the handle, never the pointer.
template <typename T>
T* NewAnimationPlayable(void* out)
{
    T* playable = new T();
    WriteManagedPlayable(out, playable->GetHandle());
    return playable;
}
} // namespace

namespace AnimationMixerPlayableBindings
{
void InternalCreate(void* handle)
{
    NewAnimationPlayable<AnimationMixerPlayable>(handle);
}
} // namespace AnimationMixerPlayableBindings

namespace AnimationLayerMixerPlayableBindings
{
void InternalCreate(void* handle)
{
    NewAnimationPlayable<AnimationLayerMixerPlayable>(handle);
}
} // namespace AnimationLayerMixerPlayableBindings

namespace AnimationClipPlayableBindings
{
// The handle is written before the clip is set, so script's value already refers to the playable
// when SetClip runs.
void InternalCreate(ScriptingObjectPtr clip, void* handle)
{
    NewAnimationPlayable<AnimationClipPlayable>(handle)->SetClip(ScriptingObjectToNative<AnimationClip>(clip));
}
ScriptingObjectPtr GetAnimationClip(const void* handle)
{
    return ScriptingWrapperFor(AnimationPlayableOf<AnimationClipPlayable>(handle).GetAnimationClip());
}
float GetSpeed(const void* handle)
{
    return AnimationPlayableOf<AnimationClipPlayable>(handle).GetSpeed();
}
// The handle parameter is const because the managed value stays as it is; the change lands in the
// playable behind it.
void SetSpeed(const void* handle, float speed)
{
    AnimationPlayableOf<AnimationClipPlayable>(handle).SetSpeed(speed);
}
bool GetApplyFootIK(const void* handle)
{
    return AnimationPlayableOf<AnimationClipPlayable>(handle).GetApplyFootIK();
}
void SetApplyFootIK(const void* handle, bool apply)
{
    AnimationPlayableOf<AnimationClipPlayable>(handle).SetApplyFootIK(apply);
}
bool GetRemoveStartOffset(const void* handle)
{
    return AnimationPlayableOf<AnimationClipPlayable>(handle).GetRemoveStartOffset();
}
void SetRemoveStartOffset(const void* handle, bool remove)
{
    AnimationPlayableOf<AnimationClipPlayable>(handle).SetRemoveStartOffset(remove);
}
} // namespace AnimationClipPlayableBindings

namespace AnimationOffsetPlayableBindings
{
void InternalCreate(void* handle)
{
    NewAnimationPlayable<AnimationOffsetPlayable>(handle);
}
// Vectors and rotations cross by address: the getters write into storage the caller provides, the
// setters only read from it.
void INTERNAL_CALL_GetPosition(const void* handle, Vector3f* position)
{
    *position = AnimationPlayableOf<AnimationOffsetPlayable>(handle).GetPosition();
}
void INTERNAL_CALL_SetPosition(const void* handle, const Vector3f* position)
{
    AnimationPlayableOf<AnimationOffsetPlayable>(handle).SetPosition(*position);
}
void INTERNAL_CALL_GetRotation(const void* handle, Quaternionf* rotation)
{
    *rotation = AnimationPlayableOf<AnimationOffsetPlayable>(handle).GetRotation();
}
void INTERNAL_CALL_SetRotation(const void* handle, const Quaternionf* rotation)
{
    AnimationPlayableOf<AnimationOffsetPlayable>(handle).SetRotation(*rotation);
}
} // namespace AnimationOffsetPlayableBindings

// Joins two adjacent string literals, so the argument must be a literal too:
// "AnimationMixerPlayable" gives "NimboEngine.Experimental.Director.AnimationMixerPlayable".
#define DIRECTOR_CLASS(name) "NimboEngine.Experimental.Director." name

// InternalCreate appears once for each of the four classes; the class name in the entry and the
// namespace of the function keep them apart.
const ScriptingInternalCall kAnimationPlayableInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL(DIRECTOR_CLASS("AnimationMixerPlayable"), AnimationMixerPlayableBindings,
                            InternalCreate),
    SCRIPTING_INTERNAL_CALL(DIRECTOR_CLASS("AnimationLayerMixerPlayable"),
                            AnimationLayerMixerPlayableBindings, InternalCreate),
    SCRIPTING_INTERNAL_CALLS_FOR(DIRECTOR_CLASS("AnimationClipPlayable"), AnimationClipPlayableBindings,
                                 InternalCreate, GetAnimationClip, GetSpeed, SetSpeed, GetApplyFootIK,
                                 SetApplyFootIK, GetRemoveStartOffset, SetRemoveStartOffset),
    SCRIPTING_INTERNAL_CALLS_FOR(DIRECTOR_CLASS("AnimationOffsetPlayable"), AnimationOffsetPlayableBindings,
                                 InternalCreate, INTERNAL_CALL_GetPosition, INTERNAL_CALL_SetPosition,
                                 INTERNAL_CALL_GetRotation, INTERNAL_CALL_SetRotation),
    SCRIPTING_INTERNAL_CALLS_END,
};
#undef DIRECTOR_CLASS
