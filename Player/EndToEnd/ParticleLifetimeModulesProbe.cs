// The script of the batch-mode run of the lifetime and speed modules: in Start it sets a reversed
// colour-by-speed range, noise damping, two force constants and their multiplier through the
// module structs and logs what it reads back, tries a module struct it made itself, then sets a
// red colour over lifetime and logs the current colour of a particle emitted afterwards.
using NimboEngine;

public class ParticleLifetimeModulesProbe : MonoBehaviour
{
    public ParticleSystem sparks;

    void Start()
    {
        ParticleSystem.ColorBySpeedModule bySpeed = sparks.colorBySpeed;
        bySpeed.range = new Vector2(5, 1);
        Debug.Log("range " + bySpeed.range.x + " " + bySpeed.range.y);

        ParticleSystem.NoiseModule noise = sparks.noise;
        noise.damping = false;
        bool before = noise.damping;
        noise.damping = true;
        Debug.Log("damping " + before + " " + noise.damping);

        ParticleSystem.ForceOverLifetimeModule force = sparks.forceOverLifetime;
        force.x = new ParticleSystem.MinMaxCurve(-2, 4);
        force.xMultiplier = 2;
        ParticleSystem.MinMaxCurve x = force.x;
        Debug.Log("force " + x.constantMin + " " + x.constantMax);

        ParticleSystem.NoiseModule own = new ParticleSystem.NoiseModule();
        Debug.Log("own reads " + own.frequency + " " + own.damping + " " + own.enabled);
        try
        {
            own.frequency = 2;
            Debug.Log("own written");
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("own refused: " + e.Message);
        }

        ParticleSystem.ColorOverLifetimeModule colour = sparks.colorOverLifetime;
        colour.enabled = true;
        colour.color = new ParticleSystem.MinMaxGradient(new Color(1, 0, 0, 1));
        sparks.Emit(1);
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[1];
        if (sparks.GetParticles(particles) == 1)
        {
            Color32 c = particles[0].GetCurrentColor(sparks);
            Debug.Log("colour " + c.r + " " + c.g + " " + c.b);
        }
        Application.Quit();
    }
}
