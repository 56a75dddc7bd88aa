// The engine's managed assembly "NimboEngine.dll": particle systems, their play state, the
// older flat settings (start values, duration, speed, spaces, seed), playing, stopping, pausing,
// clearing and advancing a system and its child systems, emitting particles with chosen values,
// reading and writing the live particles and their custom data, a particle's current size and
// colour.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace NimboEngine
{
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }
    public enum ParticleSystemSimulationSpace { Local = 0, World = 1, Custom = 2 }
    public enum ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 }

    public sealed class ParticleSystem : Component
    {
        // The main module's settings, reached through the system it came from.
        public struct MainModule
        {
            ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { set { SetEnabled(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
        }

        public MainModule main { get { return new MainModule(this); } }

        // One particle as the engine stores it (120 bytes; angles in radians inside, degrees in
        // the properties).
        [StructLayout(LayoutKind.Sequential)]
        public struct Particle
        {
            Vector3 m_Position;
            Vector3 m_Velocity;
            Vector3 m_AnimatedVelocity;
            Vector3 m_InitialVelocity;
            Vector3 m_AxisOfRotation;
            Vector3 m_Rotation;
            Vector3 m_AngularVelocity;
            Vector3 m_StartSize;
            Color32 m_StartColor;
            uint m_RandomSeed;
            float m_Lifetime;
            float m_StartLifetime;
            float m_EmitAccumulator0;
            float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 animatedVelocity { get { return m_AnimatedVelocity; } }
            public Vector3 totalVelocity { get { return m_Velocity + m_AnimatedVelocity; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public float rotation { get { return m_Rotation.z * Mathf.Rad2Deg; } set { m_Rotation = new Vector3(0, 0, value * Mathf.Deg2Rad); } }
            public Vector3 rotation3D { get { return m_Rotation * Mathf.Rad2Deg; } set { m_Rotation = value * Mathf.Deg2Rad; } }
            public float angularVelocity { get { return m_AngularVelocity.z * Mathf.Rad2Deg; } set { m_AngularVelocity = new Vector3(0, 0, value * Mathf.Deg2Rad); } }
            public Vector3 angularVelocity3D { get { return m_AngularVelocity * Mathf.Rad2Deg; } set { m_AngularVelocity = value * Mathf.Deg2Rad; } }

            // The size and colour the system renders this particle with now: the start values
            // through its size and colour modules.
            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system) { Vector3 size; INTERNAL_CALL_GetCurrentSize3D(system, ref this, out size); return size; }
            public Color32 GetCurrentColor(ParticleSystem system) { Color32 color; INTERNAL_CALL_GetCurrentColor(system, ref this, out color); return color; }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCurrentSize3D(ParticleSystem system, ref Particle particle, out Vector3 size);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle, out Color32 color);
        }

        // The values an emission takes from the script; the others come from the system's settings.
        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            internal Particle m_Particle;
            internal bool m_PositionSet;
            internal bool m_VelocitySet;
            internal bool m_AxisOfRotationSet;
            internal bool m_RotationSet;
            internal bool m_AngularVelocitySet;
            internal bool m_StartSizeSet;
            internal bool m_StartColorSet;
            internal bool m_RandomSeedSet;
            internal bool m_StartLifetimeSet;
            internal bool m_ApplyShapeToPosition;

            public Particle particle { get { return m_Particle; } set { m_Particle = value; m_PositionSet = m_VelocitySet = m_AxisOfRotationSet = m_RotationSet = m_AngularVelocitySet = m_StartSizeSet = m_StartColorSet = m_RandomSeedSet = m_StartLifetimeSet = true; } }
            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public float startLifetime { get { return m_Particle.startLifetime; } set { m_Particle.startLifetime = value; m_StartLifetimeSet = true; } }
            public float startSize { get { return m_Particle.startSize; } set { m_Particle.startSize = value; m_StartSizeSet = true; } }
            public Vector3 startSize3D { get { return m_Particle.startSize3D; } set { m_Particle.startSize3D = value; m_StartSizeSet = true; } }
            public Vector3 axisOfRotation { get { return m_Particle.axisOfRotation; } set { m_Particle.axisOfRotation = value; m_AxisOfRotationSet = true; } }
            public float rotation { get { return m_Particle.rotation; } set { m_Particle.rotation = value; m_RotationSet = true; } }
            public Vector3 rotation3D { get { return m_Particle.rotation3D; } set { m_Particle.rotation3D = value; m_RotationSet = true; } }
            public float angularVelocity { get { return m_Particle.angularVelocity; } set { m_Particle.angularVelocity = value; m_AngularVelocitySet = true; } }
            public Vector3 angularVelocity3D { get { return m_Particle.angularVelocity3D; } set { m_Particle.angularVelocity3D = value; m_AngularVelocitySet = true; } }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
        }

        public extern float startDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isEmitting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The setter reaches the connected chain of systems above and below this one.
        public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float playbackSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color startColor { get { Color c; INTERNAL_get_startColor(out c); return c; } set { INTERNAL_set_startColor(ref value); } }
        public extern float startRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 startRotation3D { get { Vector3 r; INTERNAL_get_startRotation3D(out r); return r; } set { INTERNAL_set_startRotation3D(ref value); } }
        public extern float startLifetime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float gravityModifier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maxParticles { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemSimulationSpace simulationSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemScalingMode scalingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern uint randomSeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useAutoRandomSeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The with-children forms visit this system, then every system below it, depth first in
        // child order; the native calls each serve one system.
        delegate bool SystemCall(ParticleSystem system);
        bool ForSelfAndChildren(bool withChildren, SystemCall call)
        {
            bool any = call(this);
            if (withChildren)
                any |= ForChildren(transform, call);
            return any;
        }
        static bool ForChildren(Transform parent, SystemCall call)
        {
            bool any = false;
            int n = parent.childCount;
            for (int i = 0; i < n; ++i)
            {
                Transform child = parent.GetChild(i);
                ParticleSystem system = child.GetComponent<ParticleSystem>();
                if (system != null)
                    any |= call(system);
                any |= ForChildren(child, call);
            }
            return any;
        }

        public void Play() { Play(true); }
        public void Play(bool withChildren) { ForSelfAndChildren(withChildren, s => s.Internal_Play()); }
        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(ParticleSystemStopBehavior stopBehavior) { Stop(true, stopBehavior); }
        public void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior) { ForSelfAndChildren(withChildren, s => s.Internal_Stop((int)stopBehavior)); }
        public void Pause() { Pause(true); }
        public void Pause(bool withChildren) { ForSelfAndChildren(withChildren, s => s.Internal_Pause()); }
        public void Clear() { Clear(true); }
        public void Clear(bool withChildren) { ForSelfAndChildren(withChildren, s => s.Internal_Clear()); }
        public bool IsAlive() { return IsAlive(true); }
        public bool IsAlive(bool withChildren) { return ForSelfAndChildren(withChildren, s => s.Internal_IsAlive()); }
        // One particle with all its values; nothing when its remaining lifetime is not above 0.
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }
        public void Emit(int count) { INTERNAL_CALL_Emit(count); }

        public void Simulate(float t) { Simulate(t, true, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }
        // With children, every system below this one (depth first, in child order) is advanced too.
        public void Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep)
        {
            Internal_Simulate(t, restart, fixedTimeStep);
            if (withChildren)
                SimulateChildren(transform, t, restart, fixedTimeStep);
        }
        static void SimulateChildren(Transform parent, float t, bool restart, bool fixedTimeStep)
        {
            int n = parent.childCount;
            for (int i = 0; i < n; ++i)
            {
                Transform child = parent.GetChild(i);
                ParticleSystem system = child.GetComponent<ParticleSystem>();
                if (system != null)
                    system.Internal_Simulate(t, restart, fixedTimeStep);
                SimulateChildren(child, t, restart, fixedTimeStep);
            }
        }

        public void SetParticles(Particle[] particles) { SetParticles(particles, -1); }
        // Replaces the live particles with the first size records (−1: all of them).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParticles(Particle[] particles, int size);
        public void SetCustomParticleData(List<Vector4> customData, int streamIndex) { SetCustomParticleDataInternal(customData, streamIndex); }
        public int GetCustomParticleData(List<Vector4> customData, int streamIndex) { return GetCustomParticleDataInternal(customData, streamIndex); }
        // Copies the live particles into the array, as many as fit; returns how many.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetParticles(Particle[] particles);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_startColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startRotation3D(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_startRotation3D(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_IsAlive();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_EmitOld(ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Play();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Stop(int stopBehavior);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Emit(ref EmitParams emitParams, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Simulate(float t, bool restart, bool fixedTimeStep);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Emit(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCustomParticleDataInternal(List<Vector4> customData, int streamIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCustomParticleDataInternal(List<Vector4> customData, int streamIndex);
    }
}
