// The script of the batch-mode billboard run: in Start it emits three particles of different
// sizes at chosen places from a system that is not playing, reads them back and logs each one's
// position and size; it quits a few frames later.
using NimboEngine;

public class ParticleQuadProbe : MonoBehaviour
{
    public ParticleSystem sparks;
    int frames;

    void Start()
    {
        Vector3[] places = { new Vector3(-2, 1, 0), new Vector3(1.5f, 2, 3), new Vector3(0.25f, -0.5f, 6) };
        float[] sizes = { 1, 0.5f, 2 };
        for (int i = 0; i < places.Length; ++i)
        {
            ParticleSystem.EmitParams emitParams = new ParticleSystem.EmitParams();
            emitParams.position = places[i];
            emitParams.velocity = Vector3.zero;
            emitParams.startSize = sizes[i];
            emitParams.startLifetime = 5;
            sparks.Emit(emitParams, 1);
        }
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[8];
        int read = sparks.GetParticles(particles);
        for (int i = 0; i < read; ++i)
        {
            Vector3 p = particles[i].position;
            Debug.Log("quad particle " + p.x.ToString("F5") + " " + p.y.ToString("F5") + " " + p.z.ToString("F5") +
                      " size " + particles[i].startSize.ToString("F5"));
        }
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
