// The engine's managed assembly "NimboEngine.dll": the playables of the director, their handles,
// the generic mixer, script playables and the director player.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine.Experimental.Director
{
    public enum PlayState { Paused, Playing }

    // How a director player's graph advances its time.
    public enum DirectorUpdateMode { GameTime = 0, ScaledTime = 1, UnscaledTime = 2, Manual = 3 }

    // A handle of an engine playable: its node, then the node's version when the handle was made.
    // The default value was never created; the engine's null handle has version 10.
    [StructLayout(LayoutKind.Sequential)]
    public struct Playable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        // The engine hands a new playable its handle through this method.
        internal void SetHandle(int version, IntPtr node) { m_Handle = node; m_Version = version; }

        public static Playable Null { get { Playable p = new Playable(); p.m_Version = 10; return p; } }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsValidInternal(ref Playable playable);

        public static T Create<T>() where T : ScriptPlayable, new() { return (T)InternalCreate(typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object InternalCreate(Type type);

        public bool canChangeInputs { get { return INTERNAL_CALL_CanChangeInputsInternal(ref this); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CanChangeInputsInternal(ref Playable playable);
        public bool canSetWeights { get { return INTERNAL_CALL_CanSetWeightsInternal(ref this); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CanSetWeightsInternal(ref Playable playable);
        public bool canDestroy { get { return INTERNAL_CALL_CanDestroyInternal(ref this); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CanDestroyInternal(ref Playable playable);

        public PlayState state { get { return (PlayState)INTERNAL_CALL_GetPlayStateInternal(ref this); } set { INTERNAL_CALL_SetPlayStateInternal(ref this, (int)value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetPlayStateInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPlayStateInternal(ref Playable playable, int state);
        public double time { get { return INTERNAL_CALL_GetTimeInternal(ref this); } set { INTERNAL_CALL_SetTimeInternal(ref this, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetTimeInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTimeInternal(ref Playable playable, double time);
        public double duration { get { return INTERNAL_CALL_GetDurationInternal(ref this); } set { INTERNAL_CALL_SetDurationInternal(ref this, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double INTERNAL_CALL_GetDurationInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetDurationInternal(ref Playable playable, double duration);

        public int inputCount { get { return INTERNAL_CALL_GetInputCountInternal(ref this); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetInputCountInternal(ref Playable playable);
        public int outputCount { get { return INTERNAL_CALL_GetOutputCountInternal(ref this); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetOutputCountInternal(ref Playable playable);
        public Playable GetInput(int inputPort) { Playable input; INTERNAL_CALL_GetInputInternal(ref this, inputPort, out input); return input; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetInputInternal(ref Playable playable, int index, out Playable input);
        public Playable GetOutput(int outputPort) { Playable output; INTERNAL_CALL_GetOutputInternal(ref this, outputPort, out output); return output; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetOutputInternal(ref Playable playable, int index, out Playable output);
        public void SetInputWeight(int inputIndex, float weight) { INTERNAL_CALL_SetInputWeightFromIndexInternal(ref this, inputIndex, weight); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInputWeightFromIndexInternal(ref Playable playable, int index, float weight);
        public void SetInputWeight(Playable input, float weight) { INTERNAL_CALL_SetInputWeightInternal(ref this, ref input, weight); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInputWeightInternal(ref Playable playable, ref Playable input, float weight);
        public float GetInputWeight(int index) { return INTERNAL_CALL_GetInputWeightInternal(ref this, index); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_GetInputWeightInternal(ref Playable playable, int index);

        public void Destroy() { Playables.InternalDestroy(ref this); }
        public static bool Connect(Playable source, Playable target) { return Connect(source, target, -1, -1); }
        public static bool Connect(Playable source, Playable target, int sourceOutputPort, int targetInputPort) { return Playables.ConnectInternal(ref source, ref target, sourceOutputPort, targetInputPort); }
        public static void Disconnect(Playable target, int inputPort) { Playables.DisconnectInternal(ref target, inputPort); }
        public T CastTo<T>() { return (T)Playables.CastToInternal(typeof(T), m_Handle, m_Version); }
        public Type GetPlayableType() { return Playables.GetTypeOfInternal(m_Handle, m_Version); }

        public static bool operator ==(Playable x, Playable y) { return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version; }
        public static bool operator !=(Playable x, Playable y) { return !(x == y); }
        public override bool Equals(object p) { return p is Playable && this == (Playable)p; }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }
    }

    // The handle as the engine's record names it; the same layout as Playable.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    // What "PrepareFrame" and "ProcessFrame" receive; the engine writes it field by field.
    public struct FrameData
    {
        internal int m_FrameID;
        internal double m_Time;
        internal double m_PreviousTime;
        internal float m_TimeScale;

        public int frameId { get { return m_FrameID; } }
        public double time { get { return m_Time; } }
        public double previousTime { get { return m_PreviousTime; } }
        public float timeScale { get { return m_TimeScale; } }
        public float deltaTime { get { return (float)(m_Time - m_PreviousTime); } }
    }

    // The calls on playables that are not their own: destruction, connection, casts and types.
    public static class Playables
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object CastToInternal(Type castType, IntPtr node, int version);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Type GetTypeOfInternal(IntPtr node, int version);
        internal static void InternalDestroy(ref Playable playable) { INTERNAL_CALL_InternalDestroy(ref playable); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InternalDestroy(ref Playable playable);
        internal static bool ConnectInternal(ref Playable source, ref Playable target, int sourceOutputPort, int targetInputPort) { return INTERNAL_CALL_ConnectInternal(ref source, ref target, sourceOutputPort, targetInputPort); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_ConnectInternal(ref Playable source, ref Playable target, int sourceOutputPort, int targetInputPort);
        internal static void DisconnectInternal(ref Playable target, int inputPort) { INTERNAL_CALL_DisconnectInternal(ref target, inputPort); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DisconnectInternal(ref Playable target, int inputPort);
        internal static void SetPlayableDeleteOnDisconnect(ref Playable target, bool value) { INTERNAL_CALL_SetPlayableDeleteOnDisconnect(ref target, value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPlayableDeleteOnDisconnect(ref Playable target, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void BeginIgnoreAllocationTracker();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void EndIgnoreAllocationTracker();
    }

    // The base of script playables. The engine looks up "PrepareFrame", "ProcessFrame",
    // "OnSetTime", "OnSetPlayState" and "OnDestroy" by name on the derived class: the base
    // declares none, so a class without them counts as script-free.
    public class ScriptPlayable
    {
        internal Playable handle;

        internal void SetHandle(int version, IntPtr node) { handle.SetHandle(version, node); }

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(ScriptPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }
    }

    // A playable that only mixes its inputs.
    public struct GenericMixerPlayable
    {
        internal Playable handle;

        public static GenericMixerPlayable Create()
        {
            GenericMixerPlayable mixer = new GenericMixerPlayable();
            InternalCreate(out mixer.handle);
            return mixer;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalCreate(out Playable playable);

        public Playable playable { get { return handle; } }
        public static implicit operator Playable(GenericMixerPlayable b) { return b.handle; }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }
    }

    // What plays a playable graph on a game object; the animator is one.
    public class DirectorPlayer : Behaviour
    {
        public void Play(Playable pStruct) { INTERNAL_CALL_PlayStructInternal(this, ref pStruct); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_PlayStructInternal(DirectorPlayer self, ref Playable pStruct);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern double GetTime();
        // The mode crosses as its int value.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTimeUpdateMode(DirectorUpdateMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern DirectorUpdateMode GetTimeUpdateMode();
    }
}
