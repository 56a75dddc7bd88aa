// The small script calls a game meets at the edges of the engine: the connection to tools and the
// undo recording (inert), the wind zone's settings, and the profiler of a player built without it.
// Floats are logged as whole thousandths: the runtime's float formatting needs a native library
// the test folder lacks.
using System;
using System.Collections.Generic;
using NimboEngine;
using NimboEngine.Diagnostics;
using NimboEngine.Profiling;

public static class PeripheralCallsProbe
{
    static string Milli(float value)
    {
        if (float.IsNaN(value))
            return "NaN";
        return ((long)Math.Round(value * 1000.0)).ToString();
    }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName; }
        return "nothing";
    }

    public static string ConnectionAndUndo()
    {
        var target = new GameObject("undo target");
        string text = "connected " + PlayerConnection.connected;
        text += "; send " + Raised(() => PlayerConnection.SendFile(null, null));
        text += " " + Raised(() => PlayerConnection.SendFile("Logs/frame.txt", new byte[] { 1, 2, 3 }));
        text += "; record " + Raised(() => RuntimeUndo.RecordObject(null, null));
        text += " " + Raised(() => RuntimeUndo.RecordObject(target, "Move"));
        text += " " + Raised(() => RuntimeUndo.RecordObjects(null, null));
        text += " " + Raised(() => RuntimeUndo.RecordObjects(new NimboEngine.Object[] { null, target }, "Move"));
        text += " " + Raised(() => RuntimeUndo.SetTransformParent(null, null, null));
        text += " " + Raised(() => RuntimeUndo.SetTransformParent(target.transform, null, "Parent"));
        text += "; connected " + PlayerConnection.connected;
        NimboEngine.Object.DestroyImmediate(target);
        return text;
    }

    public static string Wind(WindZone zone)
    {
        string defaults = (int)zone.mode + " " + Milli(zone.radius) + " " + Milli(zone.windMain) + " " +
                          Milli(zone.windTurbulence) + " " + Milli(zone.windPulseMagnitude) + " " +
                          Milli(zone.windPulseFrequency);
        zone.mode = (WindZoneMode)7;
        zone.radius = -3;
        zone.windMain = -2;
        zone.windTurbulence = -1.5f;
        zone.windPulseMagnitude = -0.25f;
        zone.windPulseFrequency = float.NaN;
        return defaults + "; " + (int)zone.mode + " " + Milli(zone.radius) + " " + Milli(zone.windMain) + " " +
               Milli(zone.windTurbulence) + " " + Milli(zone.windPulseMagnitude) + " " + Milli(zone.windPulseFrequency);
    }

    public static string DestroyedWind()
    {
        var owner = new GameObject("calm");
        var gone = (WindZone)owner.AddComponent(typeof(WindZone));
        NimboEngine.Object.DestroyImmediate(owner);
        return Raised(() => gone.windMain = 1) + " " + Raised(() => { var m = gone.mode; });
    }

    public static string ProfilerCalls()
    {
        Profiler.enabled = false;
        Profiler.enabled = true;
        Profiler.enableBinaryLog = true;
        Profiler.logFile = "profile.log";
        Profiler.maxNumberOfSamplesPerFrame = 64;
        Profiler.BeginSample("frame");
        Profiler.BeginSample("frame", null);
        Profiler.EndSample();
        Profiler.AddFramesFromFile("missing.data");
        Profiler.SetSamplersEnabled(true);
        var names = new List<string> { "kept" };
        string text = "supported " + Profiler.supported + "; enabled " + Profiler.enabled + "; binary " +
                      Profiler.enableBinaryLog + "; logFile " + (Profiler.logFile == null ? "null" : Profiler.logFile) +
                      "; samples " + Profiler.maxNumberOfSamplesPerFrame + "; heap " + Profiler.usedHeapSize + " " +
                      Profiler.GetMonoHeapSize() + " " + Profiler.GetMonoUsedSize() + " " +
                      Profiler.GetRuntimeMemorySize(null) + "; sampler " + (Profiler.GetSampler("frame") == null ? "null" : "some") +
                      " " + Profiler.GetSamplerNames(names) + " " + names.Count;
        text += "; temp " + Profiler.SetTempAllocatorRequestedSize(1048575) + " " + Profiler.SetTempAllocatorRequestedSize(1048576) +
                " " + Profiler.GetTempAllocatorSize();
        uint allocated = Profiler.GetTotalAllocatedMemory();
        uint reserved = Profiler.GetTotalReservedMemory();
        uint unused = Profiler.GetTotalUnusedReservedMemory();
        text += "; totals " + (allocated > 0) + " " + (reserved >= allocated) + " " + (unused <= reserved);
        return text;
    }
}
