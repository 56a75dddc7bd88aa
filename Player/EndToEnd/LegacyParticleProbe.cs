// The script of the legacy particle run: it logs its emitter's particle count on the second and
// third frames, then hands the emitter 20000 particles of its own and logs the count again; then it clears
// them, emits one particle of its own, reads it back, runs one emitter step by hand, and quits.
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
        Debug.Log("cleared " + emitter.particleCount + " read " + emitter.particles.Length);
        emitter.Emit(new Vector3(1, 2, 3), Vector3.zero, 0.5f, 4, new Color(2, 0.5f, -1, 1), 90, 45);
        Particle one = emitter.particles[0];
        Debug.Log("emitted rotation " + one.rotation.ToString("F1") + " spin " + one.angularVelocity.ToString("F1") +
                  " color " + one.color.r.ToString("F2") + " " + one.color.g.ToString("F2") + " " +
                  one.color.b.ToString("F2") + " energy " + one.energy.ToString("F1") + " at " + one.position.y.ToString("F1"));
        emitter.ClearParticles();
        emitter.Simulate(0);
        Debug.Log("simulated " + emitter.particleCount);
        Application.Quit();
    }
}
