// SkinnedMeshRenderer as a game script uses it (floats reported as whole numbers).
using System;
using NimboEngine;

public static class SkinnedMeshRendererProbe
{
    // renderer draws a skinned mesh of two blend-shape channels; first and second are transforms
    // to use as bones, target a mesh to bake into.
    public static string Run(SkinnedMeshRenderer renderer, Transform first, Transform second, Mesh target)
    {
        var lines = new System.Collections.Generic.List<string>();
        renderer.bones = new Transform[] { first, null, second };
        Transform[] bones = renderer.bones;
        lines.Add(bones.Length + " " + (bones[0] == first) + " " + (bones[1] == null) + " " + (bones[2] == second));
        renderer.bones = new Transform[] { first, second };
        renderer.rootBone = second;
        lines.Add((renderer.rootBone == second) + " " + renderer.sharedMesh.name);
        renderer.rootBone = null;
        renderer.quality = SkinQuality.Bone2;
        renderer.updateWhenOffscreen = true;
        renderer.skinnedMotionVectors = false;
        lines.Add(renderer.quality + " " + renderer.updateWhenOffscreen + " " + renderer.skinnedMotionVectors +
                  " " + (renderer.rootBone == null));
        lines.Add((int)renderer.GetBlendShapeWeight(1) + " " + (int)renderer.GetBlendShapeWeight(7));
        renderer.SetBlendShapeWeight(1, 25.0f);
        renderer.SetBlendShapeWeight(7, 1.0f);
        lines.Add((int)renderer.GetBlendShapeWeight(0) + " " + (int)renderer.GetBlendShapeWeight(1));
        renderer.updateWhenOffscreen = false;
        renderer.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(2, 2, 2));
        Bounds local = renderer.localBounds;
        lines.Add((int)local.center.x + " " + (int)local.extents.y);
        renderer.BakeMesh(target);
        lines.Add(target.vertexCount + " " + target.boneWeights.Length);
        SkinnedMeshRenderer none = lines.Count > 99 ? renderer : null;
        try { none.BakeMesh(target); lines.Add("no exception"); }
        catch (Exception e) { lines.Add(e.GetType().FullName); }
        return string.Join("\n", lines.ToArray());
    }

    // Bones moved 3 along x from their bind poses: the baked vertices follow them. A null target
    // is refused before anything is baked.
    public static string Bake(SkinnedMeshRenderer renderer, Transform first, Transform second, Mesh target)
    {
        renderer.bones = new Transform[] { first, second };
        first.position = new Vector3(3, 0, 0);
        second.position = new Vector3(4, 0, 0);
        renderer.BakeMesh(target);
        Vector3[] baked = target.vertices;
        Vector3[] source = renderer.sharedMesh.vertices;
        string line = (baked.Length == source.Length) + "";
        foreach (int i in new int[] { 0, source.Length - 1 })
        {
            Vector3 moved = baked[i] - source[i];
            // In hundredths: float formatting needs a runtime library the tests do not ship.
            line += " " + (int)Math.Round(moved.x * 100) + "," + (int)Math.Round(moved.y * 100) + "," +
                    (int)Math.Round(moved.z * 100);
        }
        string refused;
        try { renderer.BakeMesh(null); refused = "no exception"; }
        catch (Exception e) { refused = e.GetType().FullName + ": " + e.Message; }
        return line + "\n" + refused;
    }
}
