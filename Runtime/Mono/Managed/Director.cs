// The engine's managed assembly "NimboEngine.dll": the playables of the director.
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
    public struct Playable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        // The engine hands a new playable its handle through this method.
        internal void SetHandle(int version, IntPtr node) { m_Handle = node; m_Version = version; }
    }

    public enum PlayState { Paused, Playing }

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

    // The base of script playables. The engine looks up "PrepareFrame", "ProcessFrame",
    // "OnSetTime", "OnSetPlayState" and "OnDestroy" by name on the derived class: the base
    // declares none, so a class without them counts as script-free.
    public class ScriptPlayable
    {
        internal Playable handle;

        internal void SetHandle(int version, IntPtr node) { handle.SetHandle(version, node); }
    }
    public class GenericMixerPlayable {}
}
