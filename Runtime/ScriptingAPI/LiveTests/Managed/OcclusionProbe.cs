// The occlusion components as a game's script meets them: an area's centre and size, a portal's
// open flag, and what a component whose engine object is gone raises.
using System;
using System.Collections.Generic;
using NimboEngine;

public static class OcclusionProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + "|" + e.Message; }
        return "";
    }

    // Hundredths as integers: the runtime here formats no floats.
    static string Text(Vector3 v)
    {
        return ((int)Math.Round(v.x * 100)) + "," + ((int)Math.Round(v.y * 100)) + "," + ((int)Math.Round(v.z * 100));
    }

    // Answers, one per line: the centre and size read back (stored as given, negative too), then
    // what reading and setting each on an area whose engine object is gone raised.
    public static string Area(OcclusionArea area)
    {
        var lines = new List<string>();
        area.center = new Vector3(1.5f, -2f, 3f);
        area.size = new Vector3(-4f, 0f, 5.25f);
        lines.Add(Text(area.center));
        lines.Add(Text(area.size));
        var owner = new GameObject("gone");
        var gone = (OcclusionArea)owner.AddComponent(typeof(OcclusionArea));
        NimboEngine.Object.DestroyImmediate(owner);
        lines.Add(Raised(() => { var c = gone.center; }));
        lines.Add(Raised(() => { gone.size = Vector3.one; }));
        return string.Join("\n", lines.ToArray());
    }

    // The flag read back after setting it.
    public static string SetOpen(OcclusionPortal portal, bool open)
    {
        portal.open = open;
        return portal.open ? "open" : "closed";
    }

    // What reading and setting the flag on a portal whose engine object is gone raised.
    public static string GonePortal()
    {
        var owner = new GameObject("gone");
        var gone = (OcclusionPortal)owner.AddComponent(typeof(OcclusionPortal));
        NimboEngine.Object.DestroyImmediate(owner);
        return Raised(() => { var o = gone.open; }) + "\n" + Raised(() => { gone.open = true; });
    }
}
