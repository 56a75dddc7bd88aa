// The script of the legacy particle run: it logs its emitter's particle count on the second and
// third frames, then hands the emitter 20000 particles of its own, logs the count again and quits.
using NimboEngine;

public class LegacyParticleProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        ++frames;
        ParticleEmitter emitter = GetComponent<ParticleEmitter>();
        if (frames == 2 || frames == 3)
            Debug.Log("burst " + particleEmitter.particleCount);
        if (frames != 4)
            return;
        Particle[] mine = new Particle[20000];
        for (int i = 0; i < mine.Length; ++i)
        {
            mine[i].position = new Vector3(i * 0.001f, 0, 0);
            mine[i].energy = 2;
            mine[i].size = 0.1f;
            mine[i].color = Color.white;
        }
        emitter.particles = mine;
        Debug.Log("assigned " + emitter.particleCount);
        Particle[] back = emitter.particles;
        Debug.Log("read back " + back.Length + " start energy " + back[0].startEnergy.ToString("F1"));
        emitter.particles = null;
        Debug.Log("cleared " + emitter.particleCount);
        Application.Quit();
    }
}
