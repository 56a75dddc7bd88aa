// LODGroup's script calls as a game makes them, with the refusals it must see.
using System;
using NimboEngine;

public static class LODGroupProbe
{
    // Thousandths as an integer: float formatting needs a native library the test runtime lacks.
    static string F(float value) { return ((int)Math.Round(value * 1000.0f)).ToString(); }

    static LOD[] Heights(params float[] heights)
    {
        LOD[] lods = new LOD[heights.Length];
        for (int i = 0; i < heights.Length; ++i)
            lods[i] = new LOD(heights[i], new Renderer[0]);
        return lods;
    }

    // group and other are groups on objects of their own; a and b renderers one unit either side
    // of the origin.
    public static string Run(LODGroup group, LODGroup other, Renderer a, Renderer b)
    {
        var lines = new System.Collections.Generic.List<string>();
        group.SetLODs(Heights(0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f));
        lines.Add("clamped " + group.lodCount);
        group.SetLODs(Heights(0.5f, 0.5f));
        lines.Add("equal " + group.lodCount);
        group.SetLODs(Heights(1.5f, 1.2f));
        lines.Add("above one " + group.lodCount);

        LOD[] levels = new LOD[2];
        levels[0] = new LOD(0.6f, new Renderer[] { a });
        levels[1] = new LOD(-0.5f, new Renderer[] { b, null });
        levels[1].screenRelativeTransitionHeight = 0.3f;
        levels[0].fadeTransitionWidth = 2.0f;
        group.SetLODs(levels);
        LOD[] back = group.GetLODs();
        lines.Add(back.Length + " " + F(back[0].screenRelativeTransitionHeight) + " " + F(back[0].fadeTransitionWidth) + " " +
                  back[0].renderers[0].name + " " + F(back[1].screenRelativeTransitionHeight) + " " +
                  back[1].renderers.Length + " " + back[1].renderers[0].name + " " + (back[1].renderers[1] == null));
        Vector3 point = group.localReferencePoint;
        lines.Add("bounds " + F(group.size) + " " + F(point.x) + " " + F(point.y) + " " + F(point.z));
        group.size = 2.5f;
        group.localReferencePoint = new Vector3(1, 2, 3);
        lines.Add("set " + F(group.size) + " " + F(group.localReferencePoint.y));

        LOD[] shared = new LOD[1];
        shared[0] = new LOD(0.5f, new Renderer[] { a });
        other.SetLODs(shared);
        group.ForceLOD(2);
        group.ForceLOD(1);
        group.ForceLOD(-1);

        group.fadeMode = LODFadeMode.CrossFade;
        group.animateCrossFading = true;
        group.enabled = false;
        lines.Add(group.fadeMode + " " + group.animateCrossFading + " " + group.enabled);
        group.enabled = true;

        try { LODGroup.crossFadeAnimationDuration = 0.0f; lines.Add("no exception"); }
        catch (Exception e) { lines.Add(e.GetType().FullName + ": " + e.Message); }
        LODGroup.crossFadeAnimationDuration = 0.25f;
        lines.Add("duration " + F(LODGroup.crossFadeAnimationDuration));
        other.SetLODs(Heights(1.5f, 0.5f));
        LOD[] clamped = other.GetLODs();
        lines.Add("clamped heights " + F(clamped[0].screenRelativeTransitionHeight) + " " + F(clamped[1].screenRelativeTransitionHeight) +
                  " " + clamped[1].renderers.Length);
        other.SetLODs(null);
        lines.Add("null " + other.lodCount + " " + other.GetLODs().Length);
        LODGroup none = lines.Count > 99 ? group : null;
        try { float s = none.size; lines.Add("no exception " + F(s)); }
        catch (Exception e) { lines.Add(e.GetType().FullName); }
        return string.Join("\n", lines.ToArray());
    }
}
