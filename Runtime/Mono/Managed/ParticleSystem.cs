// The engine's managed assembly "NimboEngine.dll": particle systems, so far their play state,
// the main settings scripts read most, and playing, stopping and pausing one system.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }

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

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startLifetime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int maxParticles { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Color startColor { get { Color c; INTERNAL_get_startColor(out c); return c; } }

        public void Play() { Internal_Play(); }
        public void Stop() { Stop(ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(ParticleSystemStopBehavior stopBehavior) { Internal_Stop((int)stopBehavior); }
        public void Pause() { Internal_Pause(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Play();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Stop(int stopBehavior);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Pause();
    }
}
