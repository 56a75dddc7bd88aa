// The script of the batch-mode emission run: in Start it emits six particles at (1, 2, 3) with a
// start lifetime of 5 from a system that is not playing, then three more into a system that
// holds at most seven, reads the particles back and logs what it sees; it quits a few frames
// later.
using NimboEngine;

public class ParticleEmitProbe : MonoBehaviour
{
    public ParticleSystem sparks;
    int frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        ParticleSystem.EmitParams emitParams = new ParticleSystem.EmitParams();
        emitParams.position = new Vector3(1, 2, 3);
        emitParams.startLifetime = 5;
        sparks.Emit(emitParams, 6);
        Debug.Log("count " + sparks.particleCount);
        sparks.Emit(emitParams, 3);
        Debug.Log("count " + sparks.particleCount);

        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[10];
        int read = sparks.GetParticles(particles);
        Vector3 first = particles[0].position;
        Debug.Log("read " + read + " first " + Fixed(first.x) + " " + Fixed(first.y) + " " + Fixed(first.z) +
                  " remaining " + Fixed(particles[0].remainingLifetime));
        Debug.Log("playing " + sparks.isPlaying + " emitting " + sparks.isEmitting);
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }

    // Four decimals by hand: formatting a float needs a native library the data folder lacks.
    static string Fixed(float value)
    {
        string sign = value < 0 ? "-" : "";
        int tenThousandths = (int)System.Math.Round(System.Math.Abs(value) * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (tenThousandths / 10000) + "." + fraction;
    }
}
