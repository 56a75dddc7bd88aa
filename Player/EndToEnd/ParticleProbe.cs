// The script of the batch-mode particle run: it fixes each frame's length with a capture frame
// rate of 50, reads in Start the play state and main settings of the two systems its fields name,
// stops and clears "Sparks" and reads its state again, and quits a few frames later.
using NimboEngine;

public class ParticleProbe : MonoBehaviour
{
    public ParticleSystem sparks;
    public ParticleSystem idle;
    int frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        Color color = sparks.startColor;
        Debug.Log("sparks playing " + sparks.isPlaying + " stopped " + sparks.isStopped + " duration " +
                  Fixed(sparks.duration) + " lifetime " + Fixed(sparks.startLifetime) + " max " + sparks.maxParticles +
                  " color " + Fixed(color.r) + " " + Fixed(color.g) + " " + Fixed(color.b) + " " + Fixed(color.a));
        Debug.Log("idle playing " + idle.isPlaying + " stopped " + idle.isStopped + " count " + idle.particleCount);
        // Its particles may already live (the frame update runs them): clear them with the stop.
        sparks.Stop(ParticleSystemStopBehavior.StopEmittingAndClear);
        Debug.Log("sparks stopped " + sparks.isStopped);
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
