// A game script beside a particle system that an animation drives: the legacy Animation on the
// same object plays a clip whose curve holds the emission rate; the script picks its own random
// seed at start, fixes the frame length at 0.02 s and logs the particle count in LateUpdate (after
// the frame's particle jobs) at the 50th frame, then quits.
using NimboEngine;

public class AnimatedParticles : MonoBehaviour
{
    ParticleSystem particles;
    int frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        particles = GetComponent<ParticleSystem>();
        particles.randomSeed = 7;
        Debug.Log("auto " + particles.useAutoRandomSeed + " seed " + particles.randomSeed);
    }

    void LateUpdate()
    {
        ++frames;
        if (frames == 50)
        {
            Debug.Log("animated count " + particles.particleCount);
            Application.Quit();
        }
    }
}
