// The script of the batch-mode simulation run: in Start it fast-forwards a system that is not
// playing by one second from a restart, emits five particles into it, then asks for a span too
// long to replay in floats; it logs the count and play state after each and quits a few frames
// later. Its positions move on with a second simulated without restart.
using NimboEngine;

public class ParticleSimulateProbe : MonoBehaviour
{
    public ParticleSystem sparks;
    int frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        sparks.Simulate(1, true, true);
        Debug.Log("count " + sparks.particleCount + " paused " + sparks.isPaused);
        sparks.Emit(5);
        Debug.Log("count " + sparks.particleCount);

        ParticleSystem.Particle[] before = new ParticleSystem.Particle[40];
        sparks.GetParticles(before);
        sparks.Simulate(0.5f, true, false);
        ParticleSystem.Particle[] after = new ParticleSystem.Particle[40];
        sparks.GetParticles(after);
        Debug.Log("moved " + (after[0].position.z > before[0].position.z) + " older " +
                  (after[0].remainingLifetime < before[0].remainingLifetime));

        after[0].position = new Vector3(0, 7, 0);
        after[0].remainingLifetime = 99;
        sparks.SetParticles(after, 2);
        ParticleSystem.Particle[] written = new ParticleSystem.Particle[40];
        int n = sparks.GetParticles(written);
        Debug.Log("written " + n + " y " + (int)written[0].position.y + " clamped " +
                  (written[0].remainingLifetime == written[0].startLifetime));

        sparks.Simulate(1000000, true, true);
        Debug.Log("stopped " + sparks.isStopped + " count " + sparks.particleCount);
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
