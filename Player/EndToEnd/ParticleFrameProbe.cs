// The script of the batch-mode frame-update run: the frame length is fixed at 0.02 s; in
// LateUpdate (after the particle jobs of the frame) it reads the fountain's first particle on two
// frames in a row, logs the frame at which the puff first stops playing and the fountain's count
// at the 50th LateUpdate, then quits.
using NimboEngine;

public class ParticleFrameProbe : MonoBehaviour
{
    public ParticleSystem fountain;
    public ParticleSystem puff;
    int frames;
    bool puffStopped;
    ParticleSystem.Particle[] before = new ParticleSystem.Particle[64];
    ParticleSystem.Particle[] after = new ParticleSystem.Particle[64];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void LateUpdate()
    {
        ++frames;
        if (frames == 20)
            fountain.GetParticles(before);
        if (frames == 21)
        {
            fountain.GetParticles(after);
            Debug.Log("fountain moved " + (after[0].position.z > before[0].position.z) + " older " +
                      (after[0].remainingLifetime < before[0].remainingLifetime));
        }
        if (!puffStopped && !puff.isPlaying)
        {
            puffStopped = true;
            Debug.Log("puff playing False at " + frames);
        }
        if (frames == 50)
        {
            Debug.Log("fountain count " + fountain.particleCount);
            Application.Quit();
        }
    }
}
