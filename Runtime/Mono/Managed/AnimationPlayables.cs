// The engine's managed assembly "NimboEngine.dll": the animation playables of the director (clip,
// mixer, layer mixer, offset and controller playables) and the script-made custom animation
// playable. Each value type begins with its Playable, which the engine writes.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 169, 414, 649

namespace NimboEngine.Experimental.Director
{
    public struct AnimationPlayable
    {
        internal Playable handle;

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(AnimationPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }
    }

    public struct AnimationClipPlayable
    {
        internal Playable handle;

        public static AnimationClipPlayable Create(AnimationClip clip)
        {
            AnimationClipPlayable created = new AnimationClipPlayable();
            InternalCreate(clip, out created.handle);
            return created;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalCreate(AnimationClip clip, out Playable handle);

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(AnimationClipPlayable b) { return b.handle; }
        public static implicit operator AnimationPlayable(AnimationClipPlayable b) { AnimationPlayable a = new AnimationPlayable(); a.handle = b.handle; return a; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        public AnimationClip clip { get { return GetAnimationClip(ref handle); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimationClip GetAnimationClip(ref Playable handle);
        public float speed { get { return GetSpeed(ref handle); } set { SetSpeed(ref handle, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSpeed(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSpeed(ref Playable handle, float value);
        public bool applyFootIK { get { return GetApplyFootIK(ref handle); } set { SetApplyFootIK(ref handle, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetApplyFootIK(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetApplyFootIK(ref Playable handle, bool value);
        internal bool removeStartOffset { get { return GetRemoveStartOffset(ref handle); } set { SetRemoveStartOffset(ref handle, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRemoveStartOffset(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemoveStartOffset(ref Playable handle, bool value);
    }

    public struct AnimationMixerPlayable
    {
        internal Playable handle;

        public static AnimationMixerPlayable Create()
        {
            AnimationMixerPlayable created = new AnimationMixerPlayable();
            InternalCreate(out created.handle);
            return created;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalCreate(out Playable handle);

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(AnimationMixerPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }
    }

    public struct AnimationLayerMixerPlayable
    {
        internal Playable handle;

        public static AnimationLayerMixerPlayable Create()
        {
            AnimationLayerMixerPlayable created = new AnimationLayerMixerPlayable();
            InternalCreate(out created.handle);
            return created;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalCreate(out Playable handle);

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(AnimationLayerMixerPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }
    }

    // Moves the root motion of its input by a fixed position and rotation.
    public struct AnimationOffsetPlayable
    {
        internal Playable handle;

        public static AnimationOffsetPlayable Create()
        {
            AnimationOffsetPlayable created = new AnimationOffsetPlayable();
            InternalCreate(out created.handle);
            return created;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalCreate(out Playable handle);

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(AnimationOffsetPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        public Vector3 position { get { Vector3 value; INTERNAL_CALL_GetPosition(ref handle, out value); return value; } set { INTERNAL_CALL_SetPosition(ref handle, ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPosition(ref Playable handle, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPosition(ref Playable handle, ref Vector3 value);
        // Read back normalized; stored as set.
        public Quaternion rotation { get { Quaternion value; INTERNAL_CALL_GetRotation(ref handle, out value); return value; } set { INTERNAL_CALL_SetRotation(ref handle, ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRotation(ref Playable handle, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRotation(ref Playable handle, ref Quaternion value);
    }

    // Runs an animator controller inside a playable graph, driven like an Animator.
    public struct AnimatorControllerPlayable
    {
        internal Playable handle;

        public static AnimatorControllerPlayable Create(RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable created = new AnimatorControllerPlayable();
            InternalCreate(controller, out created.handle);
            return created;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalCreate(RuntimeAnimatorController controller, out Playable handle);

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(AnimatorControllerPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        public RuntimeAnimatorController animatorController { get { return GetAnimatorControllerInternal(ref handle); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RuntimeAnimatorController GetAnimatorControllerInternal(ref Playable handle);

        public int layerCount { get { return GetLayerCountInternal(ref handle); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLayerCountInternal(ref Playable handle);
        public string GetLayerName(int layerIndex) { return GetLayerNameInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetLayerNameInternal(ref Playable handle, int layerIndex);
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref handle, layerName); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLayerIndexInternal(ref Playable handle, string layerName);
        public float GetLayerWeight(int layerIndex) { return GetLayerWeightInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLayerWeightInternal(ref Playable handle, int layerIndex);
        public void SetLayerWeight(int layerIndex, float weight) { SetLayerWeightInternal(ref handle, layerIndex, weight); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLayerWeightInternal(ref Playable handle, int layerIndex, float weight);

        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { return GetCurrentAnimatorStateInfoInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorStateInfo GetCurrentAnimatorStateInfoInternal(ref Playable handle, int layerIndex);
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { return GetNextAnimatorStateInfoInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorStateInfo GetNextAnimatorStateInfoInternal(ref Playable handle, int layerIndex);
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { return GetAnimatorTransitionInfoInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorTransitionInfo GetAnimatorTransitionInfoInternal(ref Playable handle, int layerIndex);
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return GetCurrentAnimatorClipInfoInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorClipInfo[] GetCurrentAnimatorClipInfoInternal(ref Playable handle, int layerIndex);
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return GetNextAnimatorClipInfoInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorClipInfo[] GetNextAnimatorClipInfoInternal(ref Playable handle, int layerIndex);
        public void GetCurrentAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { GetAnimatorClipInfoInternal(ref handle, layerIndex, true, clips); }
        public void GetNextAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { GetAnimatorClipInfoInternal(ref handle, layerIndex, false, clips); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAnimatorClipInfoInternal(ref Playable handle, int layerIndex, bool isCurrent, object clips);
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(ref handle, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(ref handle, layerIndex, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAnimatorClipInfoCountInternal(ref Playable handle, int layerIndex, bool current);
        internal string ResolveHash(int hash) { return ResolveHashInternal(ref handle, hash); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ResolveHashInternal(ref Playable handle, int hash);
        public bool IsInTransition(int layerIndex) { return IsInTransitionInternal(ref handle, layerIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsInTransitionInternal(ref Playable handle, int layerIndex);

        public int parameterCount { get { return GetParameterCountInternal(ref handle); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParameterCountInternal(ref Playable handle);
        public AnimatorControllerParameter[] parameters { get { return GetParametersArrayInternal(ref handle); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorControllerParameter[] GetParametersArrayInternal(ref Playable handle);
        public AnimatorControllerParameter GetParameter(int index)
        {
            AnimatorControllerParameter[] all = parameters;
            if (index < 0 || index >= all.Length)
                throw new IndexOutOfRangeException("index");
            return all[index];
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int StringToHash(string name);

        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0f) { CrossFadeInFixedTimeInternal(ref handle, StringToHash(stateName), transitionDuration, layer, fixedTime); }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0f) { CrossFadeInFixedTimeInternal(ref handle, stateNameHash, transitionDuration, layer, fixedTime); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CrossFadeInFixedTimeInternal(ref Playable handle, int stateNameHash, float transitionDuration, int layer, float fixedTime);
        public void CrossFade(string stateName, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity) { CrossFadeInternal(ref handle, StringToHash(stateName), transitionDuration, layer, normalizedTime); }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity) { CrossFadeInternal(ref handle, stateNameHash, transitionDuration, layer, normalizedTime); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CrossFadeInternal(ref Playable handle, int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity) { PlayInFixedTimeInternal(ref handle, StringToHash(stateName), layer, fixedTime); }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity) { PlayInFixedTimeInternal(ref handle, stateNameHash, layer, fixedTime); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayInFixedTimeInternal(ref Playable handle, int stateNameHash, int layer, float fixedTime);
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity) { PlayInternal(ref handle, StringToHash(stateName), layer, normalizedTime); }
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity) { PlayInternal(ref handle, stateNameHash, layer, normalizedTime); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayInternal(ref Playable handle, int stateNameHash, int layer, float normalizedTime);
        public bool HasState(int layerIndex, int stateID) { return HasStateInternal(ref handle, layerIndex, stateID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool HasStateInternal(ref Playable handle, int layerIndex, int stateID);

        public float GetFloat(string name) { return GetFloatString(ref handle, name); }
        public float GetFloat(int id) { return GetFloatID(ref handle, id); }
        public void SetFloat(string name, float value) { SetFloatString(ref handle, name, value); }
        public void SetFloat(int id, float value) { SetFloatID(ref handle, id, value); }
        public bool GetBool(string name) { return GetBoolString(ref handle, name); }
        public bool GetBool(int id) { return GetBoolID(ref handle, id); }
        public void SetBool(string name, bool value) { SetBoolString(ref handle, name, value); }
        public void SetBool(int id, bool value) { SetBoolID(ref handle, id, value); }
        public int GetInteger(string name) { return GetIntegerString(ref handle, name); }
        public int GetInteger(int id) { return GetIntegerID(ref handle, id); }
        public void SetInteger(string name, int value) { SetIntegerString(ref handle, name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(ref handle, id, value); }
        public void SetTrigger(string name) { SetTriggerString(ref handle, name); }
        public void SetTrigger(int id) { SetTriggerID(ref handle, id); }
        public void ResetTrigger(string name) { ResetTriggerString(ref handle, name); }
        public void ResetTrigger(int id) { ResetTriggerID(ref handle, id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(ref handle, name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(ref handle, id); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloatString(ref Playable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloatID(ref Playable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloatString(ref Playable handle, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloatID(ref Playable handle, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBoolString(ref Playable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBoolID(ref Playable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBoolString(ref Playable handle, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBoolID(ref Playable handle, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetIntegerString(ref Playable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetIntegerID(ref Playable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntegerString(ref Playable handle, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntegerID(ref Playable handle, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerString(ref Playable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerID(ref Playable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResetTriggerString(ref Playable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResetTriggerID(ref Playable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsParameterControlledByCurveString(ref Playable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsParameterControlledByCurveID(ref Playable handle, int id);
    }

    // The base of animation playables written in script; the engine hands it its handle.
#if !ENGINE_WITHOUT_CUSTOM_ANIMATION_PLAYABLE
    public class CustomAnimationPlayable
    {
        internal AnimationPlayable handle;

        internal void SetHandle(int version, IntPtr node) { handle.handle.SetHandle(version, node); }

        public Playable playable { get { return handle.handle; } }
        public static implicit operator Playable(CustomAnimationPlayable b) { return b.handle.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }
    }
#endif
}
