// Renderer calls as a game makes them, each reporting what it raised.
using System;
using NimboEngine;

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
}
