// The small script calls a game meets at the edges of the engine: the connection to tools and the
// undo recording (inert), the wind zone's settings, and the profiler of a player built without it.
// Floats are logged as whole thousandths: the runtime's float formatting needs a native library
// the test folder lacks.
using System;
using System.Collections.Generic;
using NimboEngine;
using NimboEngine.Diagnostics;
using NimboEngine.Profiling;
using NimboEngineInternal;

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

    public static string GISettings()
    {
        DynamicGI.indirectScale = 7;
        string text = "scale " + Milli(DynamicGI.indirectScale);
        DynamicGI.indirectScale = -1;
        text += " " + Milli(DynamicGI.indirectScale);
        DynamicGI.indirectScale = float.NaN;
        text += " " + Milli(DynamicGI.indirectScale);
        DynamicGI.indirectScale = 2.5f;
        text += " " + Milli(DynamicGI.indirectScale);
        DynamicGI.updateThreshold = -3;
        return text + "; threshold " + Milli(DynamicGI.updateThreshold);
    }

    public static string GIWithoutRuntime()
    {
        string text = "renderer " + Raised(() => DynamicGI.UpdateMaterials((Renderer)null));
        text += "; terrain " + DynamicGI.UpdateMaterials((Terrain)null, new Rect(0, 0, 1, 1));
        text += "; emissive " + Raised(() => DynamicGI.SetEmissive(null, new Color(1, 0, 0, 1)));
        text += "; environment " + Raised(() => DynamicGI.UpdateEnvironment());
        DynamicGI.synchronousMode = true;
        text += "; sync " + DynamicGI.synchronousMode;
        GIDebugVisualisation.PlayCycleMode();
        GIDebugVisualisation.PauseCycleMode();
        GIDebugVisualisation.texType = 3;
        GIDebugVisualisation.CycleSkipInstances(1);
        GIDebugVisualisation.CycleSkipSystems(1);
        GIDebugVisualisation.ResetRuntimeInputTextures();
        GIDebugVisualisation.StopCycleMode();
        return text + "; debug " + GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.pauseCycleMode + " " +
               GIDebugVisualisation.texType;
    }

    public static string GIWithRuntime(Renderer renderer)
    {
        string text = "null renderer " + Raised(() => DynamicGI.UpdateMaterials((Renderer)null));
        text += "; null terrain " + Raised(() => DynamicGI.UpdateMaterials((Terrain)null, new Rect(0, 0, 1, 1)));
        DynamicGI.UpdateMaterials(renderer);
        DynamicGI.SetEmissive(null, new Color(1, 0, 0, 1));
        DynamicGI.SetEmissive(renderer, new Color(0, 0.5f, 0, 1));
        DynamicGI.synchronousMode = true;
        text += "; sync " + DynamicGI.synchronousMode;
        DynamicGI.UpdateEnvironment();
        GIDebugVisualisation.ResetRuntimeInputTextures();
        return text;
    }

    public static string GIDebugPlayAndSkipBack()
    {
        GIDebugVisualisation.PlayCycleMode();
        string text = GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.pauseCycleMode;
        GIDebugVisualisation.PauseCycleMode();
        text += " " + GIDebugVisualisation.pauseCycleMode;
        GIDebugVisualisation.CycleSkipInstances(-1);
        GIDebugVisualisation.texType = 3;
        return text + " " + GIDebugVisualisation.texType;
    }

    public static string GIDebugStop()
    {
        GIDebugVisualisation.StopCycleMode();
        return GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.pauseCycleMode;
    }

    static string Join(string[] texts) { return texts == null ? "null" : string.Join(",", texts); }

    public static string ProceduralQueries(ProceduralMaterial material)
    {
        ProceduralPropertyDescription[] inputs = material.GetProceduralPropertyDescriptions();
        string text = "inputs " + inputs.Length;
        foreach (ProceduralPropertyDescription input in inputs)
            text += " [" + input.name + "|" + input.label + "|" + input.group + "|" + input.type + "|" + input.hasRange + "|" +
                    Milli(input.minimum) + "|" + Milli(input.maximum) + "|" + Milli(input.step) + "|" + Join(input.enumOptions) + "|" +
                    Join(input.componentLabels) + "]";
        text += "; has " + material.HasProceduralProperty("Rough") + " " + material.HasProceduralProperty("Missing") + " " +
                material.IsProceduralPropertyVisible("Rough");
        material.SetProceduralFloat("Rough", 3);
        material.SetProceduralBoolean("Wet", true);
        material.SetProceduralColor("Tint", new Color(1, 0.5f, 0.25f, 1));
        material.SetProceduralVector("Offset", new Vector4(2, 3, 0, 0));
        material.SetProceduralEnum("Pattern", 1);
        material.SetProceduralTexture("Source", null);
        Color tint = material.GetProceduralColor("Tint");
        Vector4 offset = material.GetProceduralVector("Offset");
        text += "; values " + Milli(material.GetProceduralFloat("Rough")) + " " + material.GetProceduralBoolean("Wet") + " " +
                Milli(tint.g) + " " + Milli(offset.y) + " " + material.GetProceduralEnum("Pattern") + " " +
                (material.GetProceduralTexture("Source") == null ? "null" : "texture");
        material.CacheProceduralProperty("Rough", true);
        text += "; cached " + material.IsProceduralPropertyCached("Rough") + " " + material.IsProceduralPropertyCached("Wet");
        material.cacheSize = 9;
        text += "; cache " + material.cacheSize;
        material.isLoadTimeGenerated = false;
        text += "; load " + material.isLoadTimeGenerated + " " + (int)material.loadingBehavior;
        material.isLoadTimeGenerated = true;
        text += " " + material.isLoadTimeGenerated + " " + (int)material.loadingBehavior;
        material.isReadable = true;
        material.animationUpdateRate = 42;
        material.preset = "<preset/>";
        material.RebuildTextures();
        material.RebuildTexturesImmediately();
        material.ClearCache();
        text += "; readable " + material.isReadable + " rate " + material.animationUpdateRate + " preset " + material.preset +
                " processing " + material.isProcessing + " cachedData " + material.isCachedDataAvailable + " supported " +
                ProceduralMaterial.isSupported;
        Texture[] generated = material.GetGeneratedTextures();
        ProceduralTexture output = material.GetGeneratedTexture("Bricks_Diffuse");
        text += "; outputs " + generated.Length + " " + (generated[0] == output) + " " + (generated[1] == null) + " " +
                (material.GetGeneratedTexture("Missing") == null) + " " + output.GetProceduralOutputType() + " " + output.hasAlpha +
                " " + (int)output.format + " pixels " + output.GetPixels32(0, 0, 8, 8).Length;
        return text;
    }

    public static string ProceduralFrozen(ProceduralMaterial material)
    {
        material.FreezeAndReleaseSourceData();
        var refused = new List<string>();
        Action<Action> attempt = call =>
        {
            try { call(); refused.Add("nothing"); }
            catch (Exception e) { refused.Add(e.GetType().FullName + ": " + e.Message); }
        };
        attempt(() => material.SetProceduralBoolean("Wet", false));
        attempt(() => material.SetProceduralFloat("Rough", 0));
        attempt(() => material.SetProceduralVector("Offset", new Vector4(0, 0, 0, 0)));
        attempt(() => material.SetProceduralColor("Tint", new Color(0, 0, 0, 0)));
        attempt(() => material.SetProceduralEnum("Pattern", 0));
        attempt(() => material.SetProceduralTexture("Source", null));
        attempt(() => material.CacheProceduralProperty("Rough", false));
        attempt(() => material.ClearCache());
        attempt(() => material.cacheSize = 1);
        attempt(() => material.animationUpdateRate = 1);
        attempt(() => material.RebuildTextures());
        attempt(() => material.RebuildTexturesImmediately());
        attempt(() => material.isLoadTimeGenerated = false);
        attempt(() => material.preset = "");
        attempt(() => material.isReadable = false);
        string getters = "frozen " + material.isFrozen + " " + Milli(material.GetProceduralFloat("Rough")) + " " +
                         material.cacheSize + " " + material.isReadable + " " + material.preset + " " +
                         material.GetProceduralPropertyDescriptions().Length;
        return string.Join("\n", refused.ToArray()) + "\n" + getters;
    }

    public static string ProceduralSystem()
    {
        ProceduralMaterial.substanceProcessorUsage = ProceduralProcessorUsage.Half;
        string text = "usage " + (int)ProceduralMaterial.substanceProcessorUsage;
        ProceduralMaterial.substanceProcessorUsage = ProceduralProcessorUsage.One;
        ProceduralMaterial.StopRebuilds();
        return text + " " + (int)ProceduralMaterial.substanceProcessorUsage;
    }
}
