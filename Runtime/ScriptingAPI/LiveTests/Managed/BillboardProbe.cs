// BillboardAsset and BillboardRenderer as a game uses them: a new asset's size and arrays, the
// null arrays its setters refuse, and a renderer given the asset.
using System;
using NimboEngine;

public static class BillboardProbe
{
    public static string Run(BillboardRenderer renderer)
    {
        var lines = new System.Collections.Generic.List<string>();
        var asset = new BillboardAsset();
        asset.width = 2;
        asset.height = 3;
        asset.bottom = 1;
        asset.SetImageTexCoords(new Vector4[] { new Vector4(0, 0, 1, 1), new Vector4(0, 0, -1, -1) });
        asset.SetVertices(new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1) });
        asset.SetIndices(new ushort[] { 0, 1, 2 });
        // Numbers as whole ones: the runtime here formats no floating-point text.
        lines.Add((int)asset.width + " " + (int)asset.height + " " + (int)asset.bottom + " " + asset.imageCount + " " +
                  asset.vertexCount + " " + asset.indexCount + " " + (int)asset.GetImageTexCoords()[1].w + " " +
                  asset.GetIndices()[2] + " " + (int)asset.GetVertices()[2].y);
        try { asset.SetImageTexCoords((Vector4[])null); lines.Add("set"); }
        catch (ArgumentNullException e) { lines.Add(e.ParamName); }
        try { asset.SetVertices((Vector2[])null); lines.Add("set"); }
        catch (ArgumentNullException e) { lines.Add(e.ParamName); }
        try { asset.SetIndices((ushort[])null); lines.Add("set"); }
        catch (ArgumentNullException e) { lines.Add(e.ParamName); }
        try { asset.SetVertices((System.Collections.Generic.List<Vector2>)null); lines.Add("set"); }
        catch (ArgumentNullException e) { lines.Add(e.ParamName); }
        lines.Add(asset.vertexCount + " " + (asset.material == null));
        var list = new System.Collections.Generic.List<Vector4>();
        asset.GetImageTexCoords(list);
        list.RemoveAt(0);
        asset.SetImageTexCoords(list);
        var indices = new System.Collections.Generic.List<ushort>();
        asset.GetIndices(indices);
        lines.Add(list.Count + " " + asset.imageCount + " " + (int)asset.GetImageTexCoords()[0].z + " " + indices.Count);
        renderer.billboard = asset;
        lines.Add((renderer.billboard == asset).ToString());
        return string.Join("\n", lines.ToArray());
    }

    public static void SetWidth(BillboardAsset asset, float width) { asset.width = width; }

    // The block MakeMaterialProperties fills for the camera (the call is the engine's own, so it is
    // reached by reflection); null with the exception's text in LastRaised when it raised. A disposed
    // block has no properties to fill.
    static string s_Raised = "";
    public static string LastRaised() { return s_Raised; }
    public static MaterialPropertyBlock MaterialProperties(BillboardAsset asset, Camera camera, bool disposedBlock)
    {
        s_Raised = "";
        var block = new MaterialPropertyBlock();
        if (disposedBlock)
            block.Dispose();
        var make = typeof(BillboardAsset).GetMethod("MakeMaterialProperties",
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
        try { make.Invoke(asset, new object[] { block, camera }); return block; }
        catch (System.Reflection.TargetInvocationException e)
        {
            s_Raised = e.InnerException.GetType().FullName + ": " + e.InnerException.Message;
            return null;
        }
    }
}
