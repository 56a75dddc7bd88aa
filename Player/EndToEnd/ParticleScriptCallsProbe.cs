// The script of the batch-mode script-calls run: in Start it emits ten particles into a stopped
// system, writes three of them back with a remaining lifetime past their start lifetime, clears
// the system with a stop, sets its start colour through the older property and quits.
using NimboEngine;

public class ParticleScriptCallsProbe : MonoBehaviour
{
    public ParticleSystem sparks;

    void Start()
    {
        sparks.Emit(10);
        Debug.Log(sparks.particleCount + " " + sparks.isPlaying);
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[3];
        sparks.GetParticles(particles);
        for (int i = 0; i < particles.Length; ++i)
            particles[i].remainingLifetime = 9;
        sparks.SetParticles(particles, particles.Length);
        Debug.Log(sparks.particleCount + " " + particles[0].remainingLifetime);
        sparks.Stop(ParticleSystemStopBehavior.StopEmittingAndClear);
        Debug.Log("" + sparks.particleCount);
        sparks.startColor = new Color(2, -1, 0.5f, 1);
        Color colour = sparks.startColor;
        Debug.Log("colour " + Mathf.RoundToInt(colour.r * 255) + " " + Mathf.RoundToInt(colour.g * 255) + " " +
                  Mathf.RoundToInt(colour.b * 255) + " alive " + sparks.IsAlive());
        Application.Quit();
    }
}
