// The script of the batch-mode module-struct run: in Start it hands the module structs values a
// careless script might (a burst array shorter than the size it names, six bursts, a negative
// duration and particle limit, an unknown simulation space), sets object references, and uses
// module structs it made itself; it logs what each call gave back.
using System;
using NimboEngine;

public class ParticleModuleStructsProbe : MonoBehaviour
{
    public ParticleSystem sparks;

    void Start()
    {
        ParticleSystem.EmissionModule emission = sparks.emission;
        ParticleSystem.Burst[] three = new ParticleSystem.Burst[3];
        for (int i = 0; i < three.Length; ++i)
            three[i] = new ParticleSystem.Burst(i * 0.5f, (short)(10 + i), (short)(20 + i));
        emission.SetBursts(three, 5);
        ParticleSystem.Burst[] read = new ParticleSystem.Burst[4];
        int got = emission.GetBursts(read);
        Debug.Log("short array " + emission.burstCount + " " + got + " " + read[2].time + " " + read[2].minCount + " " + read[2].maxCount);
        ParticleSystem.Burst[] six = new ParticleSystem.Burst[6];
        for (int i = 0; i < six.Length; ++i)
            six[i] = new ParticleSystem.Burst(i, (short)(i + 1));
        emission.SetBursts(six);
        Debug.Log("six stored " + emission.burstCount + " into two " + emission.GetBursts(new ParticleSystem.Burst[2]));

        ParticleSystem.MainModule main = sparks.main;
        main.duration = -1;
        main.maxParticles = -5;
        main.simulationSpace = ParticleSystemSimulationSpace.World;
        main.simulationSpace = (ParticleSystemSimulationSpace)9;
        main.loop = false;
        Debug.Log("main " + main.duration + " " + main.maxParticles + " " + main.simulationSpace + " " + main.loop);
        main.customSimulationSpace = transform;
        Mesh mesh = new Mesh();
        ParticleSystem.ShapeModule shape = sparks.shape;
        shape.mesh = mesh;
        Debug.Log("references " + (main.customSimulationSpace == transform) + " " + (shape.mesh == mesh) + " " + (shape.meshRenderer == null));

        ParticleSystem.EmissionModule ownEmission = new ParticleSystem.EmissionModule();
        try { ownEmission.enabled = true; Debug.Log("own setter ran"); }
        catch (NullReferenceException e) { Debug.Log("own setter " + e.Message); }
        try { ParticleSystem.MinMaxCurve rate = ownEmission.rateOverTime; Debug.Log("own curve getter ran " + rate.mode); }
        catch (NullReferenceException e) { Debug.Log("own curve getter " + e.Message); }
        ownEmission.SetBursts(six);
        ParticleSystem.ShapeModule ownShape = new ParticleSystem.ShapeModule();
        Debug.Log("own reads " + ownEmission.enabled + " " + ownEmission.rateOverTimeMultiplier + " " + ownEmission.burstCount + " " +
                  ownEmission.GetBursts(read) + " " + ownShape.box + " " + (ownShape.mesh == null));
        Application.Quit();
    }
}
