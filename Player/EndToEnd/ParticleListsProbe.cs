// The script of the batch-mode particle-lists run: in Start it writes particle arrays of chosen
// sizes into a system that holds at most 100 (a size of -1, one past the array, 0, a null array),
// one past its start lifetime and one already dead, reads them back, and passes custom-data lists
// a null list and a stream out of range would break; it logs what it sees and quits.
using System;
using System.Collections.Generic;
using NimboEngine;

public class ParticleListsProbe : MonoBehaviour
{
    public ParticleSystem sparks;

    ParticleSystem.Particle[] Records(int n)
    {
        ParticleSystem.Particle[] records = new ParticleSystem.Particle[n];
        for (int i = 0; i < n; ++i)
        {
            records[i].startLifetime = 4;
            records[i].remainingLifetime = 2;
            records[i].startSize = 1;
        }
        return records;
    }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
        return "nothing";
    }

    void Start()
    {
        List<Vector4> data = new List<Vector4>();
        Debug.Log("empty custom " + sparks.GetCustomParticleData(data, 0) + " " + data.Count);
        sparks.SetParticles(Records(500), -1);
        Debug.Log("whole " + sparks.particleCount + " max " + sparks.maxParticles);
        sparks.SetParticles(Records(6), 9);
        Debug.Log("past the length " + sparks.particleCount);
        sparks.SetParticles(Records(6), 0);
        Debug.Log("none " + sparks.particleCount);
        sparks.SetParticles(Records(4), -1);
        sparks.SetParticles(null, 3);
        Debug.Log("null " + sparks.particleCount);

        ParticleSystem.Particle[] lives = Records(3);
        lives[0].remainingLifetime = 10;
        lives[1].remainingLifetime = -1;
        sparks.SetParticles(lives, -1);
        ParticleSystem.Particle[] back = new ParticleSystem.Particle[1];
        Debug.Log("lives " + sparks.particleCount + " clamped " + lives[0].remainingLifetime + " read " +
                  sparks.GetParticles(back) + " " + back[0].remainingLifetime + " " + back[0].startLifetime);
        Debug.Log("custom " + sparks.GetCustomParticleData(data, 1) + " " + data.Count + " " + data[0]);
        Debug.Log("null list " + Raised(() => sparks.SetCustomParticleData(null, 2)));
        Debug.Log("stream " + Raised(() => sparks.GetCustomParticleData(data, 2)));
        Application.Quit();
    }
}
