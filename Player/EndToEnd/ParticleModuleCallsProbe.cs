// The script of the batch-mode module-calls run: in Start it sets the start lifetime to two
// constants, six bursts and the size-over-lifetime x multiplier through the module structs, logs
// what it reads back, emits particles and logs whether any lives longer than one second.
using NimboEngine;

public class ParticleModuleCallsProbe : MonoBehaviour
{
    public ParticleSystem sparks;

    void Start()
    {
        ParticleSystem.MainModule main = sparks.main;
        main.startLifetime = new ParticleSystem.MinMaxCurve(-2, 1);
        ParticleSystem.MinMaxCurve lifetime = main.startLifetime;
        Debug.Log(lifetime.constantMin + " " + lifetime.constantMax);
        ParticleSystem.EmissionModule emission = sparks.emission;
        ParticleSystem.Burst[] bursts = new ParticleSystem.Burst[6];
        for (int i = 0; i < bursts.Length; ++i)
            bursts[i] = new ParticleSystem.Burst(i * 0.1f, (short)(i + 1));
        emission.SetBursts(bursts);
        Debug.Log("" + emission.burstCount);
        ParticleSystem.SizeOverLifetimeModule size = sparks.sizeOverLifetime;
        size.xMultiplier = 3;
        Debug.Log("" + size.xMultiplier);
        sparks.Emit(20);
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[20];
        int count = sparks.GetParticles(particles);
        float longest = 0;
        for (int i = 0; i < count; ++i)
            if (particles[i].startLifetime > longest)
                longest = particles[i].startLifetime;
        Debug.Log("emitted " + (count > 0) + " longest within 1 " + (longest <= 1));
        Application.Quit();
    }
}
