// Renderer calls as a game makes them, each reporting what it raised.
using System;
using System.Collections.Generic;
using NimboEngine;
using NimboEngine.Rendering;

public static class RendererProbe
{
    static string Describe(Exception e) { return e.GetType().FullName + ": " + e.Message; }

    // The two refused calls, then the state the accepted ones leave, one line each.
    public static string Run(Renderer renderer)
    {
        var lines = new System.Collections.Generic.List<string>();
        try { renderer.GetPropertyBlock(null); lines.Add("no exception"); }
        catch (Exception e) { lines.Add(Describe(e)); }
        try { renderer.sharedMaterials = null; lines.Add("no exception"); }
        catch (Exception e) { lines.Add(Describe(e)); }

        renderer.receiveShadows = false;
        renderer.shadowCastingMode = NimboEngine.Rendering.ShadowCastingMode.ShadowsOnly;
        renderer.sortingOrder = 7;
        renderer.lightmapIndex = -1;
        renderer.sharedMaterials = new Material[3];
        var block = new MaterialPropertyBlock();
        renderer.GetPropertyBlock(block);
        lines.Add(renderer.receiveShadows + " " + renderer.castShadows + " " + renderer.sortingOrder + " " +
                  renderer.lightmapIndex + " " + renderer.sharedMaterials.Length + " " + (renderer.sharedMaterial == null) +
                  " " + (int)renderer.bounds.extents.x + " " + renderer.sortingLayerName);
        renderer.SetStaticBatchInfo(0, 1);
        renderer.lightmapScaleOffset = new Vector4 { x = 2, y = 2, z = 0, w = 0 };
        lines.Add(renderer.isPartOfStaticBatch + " " + (int)renderer.lightmapScaleOffset.x);
        block.Dispose();
        return string.Join("\n", lines.ToArray());
    }

    static int Hundredths(float value) { return (int)Math.Round(value * 100.0f); }

    static string Try(Action action)
    {
        try { action(); return "no exception"; }
        catch (Exception e) { return Describe(e); }
    }

    // Each index set, then read back; the last one is the realtime index.
    public static string LightmapIndices(Renderer renderer)
    {
        var read = new List<string>();
        foreach (int index in new int[] { 65535, 65536, -1, 7, -5 })
        {
            renderer.lightmapIndex = index;
            read.Add(renderer.lightmapIndex.ToString());
        }
        renderer.realtimeLightmapIndex = 70000;
        read.Add(renderer.realtimeLightmapIndex.ToString());
        return string.Join(" ", read.ToArray());
    }

    // Sorting, shadows, instanced materials and the bounds, one line each.
    public static string Settings(Renderer renderer, Material shared)
    {
        var lines = new List<string>();
        renderer.sortingOrder = 40000;
        renderer.sortingLayerID = 12345;
        lines.Add(renderer.sortingOrder + " " + renderer.sortingLayerID);
        renderer.shadowCastingMode = ShadowCastingMode.TwoSided;
        renderer.castShadows = true;
        lines.Add(renderer.shadowCastingMode + " " + renderer.castShadows);
        renderer.sharedMaterial = shared;
        Material first = renderer.material;
        Material second = renderer.material;
        lines.Add((first == second) + " " + (first != shared) + " " + (renderer.sharedMaterial == first) + " " +
                  renderer.sharedMaterials.Length);
        Bounds bounds = renderer.bounds;
        lines.Add(Hundredths(bounds.center.x) + " " + Hundredths(bounds.center.y) + " " + Hundredths(bounds.center.z) + " " +
                  Hundredths(bounds.extents.x));
        return string.Join("\n", lines.ToArray());
    }

    // A destroyed renderer: a missing argument is reported before the destroyed self.
    public static string ArgumentsBeforeSelf(Renderer destroyed)
    {
        var block = new MaterialPropertyBlock();
        string text = Try(() => destroyed.sharedMaterials = null) + "\n" + Try(() => destroyed.GetPropertyBlock(null)) +
                      "\n" + Try(() => destroyed.GetPropertyBlock(block)) + "\n" +
                      Try(() => destroyed.SetPropertyBlock(block));
        block.Dispose();
        return text;
    }

    // A block holding one float, handed to the renderer.
    public static void SetTintBlock(Renderer renderer, float tint)
    {
        var block = new MaterialPropertyBlock();
        block.SetFloat("_Tint", tint);
        renderer.SetPropertyBlock(block);
        block.Dispose();
    }

    // The renderer's custom properties read back into a fresh block, and a disposed block given.
    public static string ReadTintBlock(Renderer renderer)
    {
        var block = new MaterialPropertyBlock();
        block.SetFloat("_Other", 1.0f);
        renderer.GetPropertyBlock(block);
        string text = Hundredths(block.GetFloat("_Tint")) + " " + Hundredths(block.GetFloat("_Other")) + " " + block.isEmpty;
        var disposed = new MaterialPropertyBlock();
        disposed.Dispose();
        text += "\n" + Try(() => renderer.GetPropertyBlock(disposed));
        renderer.SetPropertyBlock(disposed);
        renderer.GetPropertyBlock(block);
        text += "\n" + block.isEmpty;
        block.Dispose();
        return text;
    }

    // The closest probes with usage Simple and the given anchor, into a list with no room yet
    // (weights in hundredths).
    public static string ClosestProbes(Renderer renderer, Transform anchor)
    {
        renderer.reflectionProbeUsage = ReflectionProbeUsage.Simple;
        renderer.probeAnchor = anchor;
        var list = new List<ReflectionProbeBlendInfo>();
        renderer.GetClosestReflectionProbes(list);
        var parts = new List<string>();
        parts.Add(list.Count.ToString());
        foreach (ReflectionProbeBlendInfo info in list)
            parts.Add((info.probe != null ? info.probe.name : "null") + ":" + Hundredths(info.weight));
        return string.Join(" ", parts.ToArray());
    }
}
