// The baked light probes and the probe group as a game's script meets them.
using System;
using NimboEngine;
using NimboEngine.Rendering;

public static class LightProbesProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "";
    }

    // count, cellCount, positions length, bakedProbes length, the first probe's red constant term.
    public static float[] Reads(LightProbes probes)
    {
        var baked = probes.bakedProbes;
        return new float[] { probes.count, probes.cellCount, probes.positions.Length, baked.Length,
                             baked.Length > 0 ? baked[0][0, 0] : -1, probes.positions.Length > 1 ? probes.positions[1].x : -1 };
    }

    // One short is refused; the right count replaces the probes (red constant term 7 on probe 0).
    public static string SetBaked(LightProbes probes, int shortBy)
    {
        var baked = new SphericalHarmonicsL2[probes.count - shortBy];
        if (baked.Length > 0)
            baked[0][0, 0] = 7;
        return Raised(() => probes.bakedProbes = baked);
    }

    public static string SetBakedNull(LightProbes probes)
    {
        return Raised(() => probes.bakedProbes = null);
    }

    public static string NullSelf()
    {
        LightProbes none = null;
        return Raised(() => { var n = none.count; });
    }

    public static int GroupPositionCount(LightProbeGroup group)
    {
        group.probePositions = new Vector3[] { new Vector3(1, 2, 3) };
        return group.probePositions.Length;
    }
}
