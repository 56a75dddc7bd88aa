// The projector's clamps, the reflection probe's checked setters and render requests, and the
// spherical-harmonics arithmetic as a game's script meets them.
using System;
using NimboEngine;
using NimboEngine.Rendering;

public static class ProjectorProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName; }
        return "";
    }

    // Read back after each setter: near 0 and far 0.005 on a perspective projector, then near and
    // far 5 on an orthographic one, then a field of view and an orthographic size of 0.
    public static float[] Clamps(Projector projector)
    {
        projector.orthographic = false;
        projector.farClipPlane = 100;
        projector.nearClipPlane = 0;
        float near = projector.nearClipPlane;
        projector.farClipPlane = 0.005f;
        float far = projector.farClipPlane;
        projector.orthographic = true;
        projector.nearClipPlane = 5;
        projector.farClipPlane = 5;
        float orthographicFar = projector.farClipPlane;
        projector.fieldOfView = 0;
        projector.orthographicSize = -0f;
        projector.ignoreLayers = -3;
        return new float[] { near, far, orthographicFar, projector.fieldOfView, projector.orthographicSize, projector.ignoreLayers };
    }

    // What a projector whose engine object is gone raises.
    public static string Destroyed()
    {
        var owner = new GameObject("gone");
        var gone = (Projector)owner.AddComponent(typeof(Projector));
        NimboEngine.Object.DestroyImmediate(owner);
        return Raised(() => { var n = gone.nearClipPlane; });
    }

    // Answers, one per line: importance after -1, mode and texture after mode 7, and a disabled
    // probe's render request: whether it reads finished at once.
    public static string Probe(ReflectionProbe probe)
    {
        var lines = new System.Collections.Generic.List<string>();
        probe.importance = -1;
        lines.Add(probe.importance.ToString());
        probe.importance = 2;
        lines.Add(probe.importance.ToString());
        probe.mode = (ReflectionProbeMode)7;
        lines.Add(((int)probe.mode).ToString());
        lines.Add(probe.texture == null ? "null" : "texture");
        probe.mode = ReflectionProbeMode.Realtime;
        probe.enabled = false;
        int id = probe.RenderProbe();
        lines.Add(probe.IsFinishedRendering(id) ? "finished" : "pending");
        lines.Add(ReflectionProbe.BlendCubemap(null, null, 0.5f, null) ? "blended" : "refused");
        return string.Join("\n", lines.ToArray());
    }

    static float[] Coefficients(SphericalHarmonicsL2 sh)
    {
        var all = new float[27];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 9; ++i)
                all[c * 9 + i] = sh[c, i];
        return all;
    }

    // 81 floats: ambient (1, 2, 3, 4) added to zero; a directional light added to that; the set
    // after Clear.
    public static float[] Harmonics(Vector3 direction, Color color)
    {
        var sh = new SphericalHarmonicsL2();
        sh.AddAmbientLight(new Color(1, 2, 3, 4));
        var results = new System.Collections.Generic.List<float>(Coefficients(sh));
        sh.AddDirectionalLight(direction, color, 1);
        results.AddRange(Coefficients(sh));
        sh.Clear();
        results.AddRange(Coefficients(sh));
        return results.ToArray();
    }

    public static string BadIndex()
    {
        var sh = new SphericalHarmonicsL2();
        return Raised(() => { var v = sh[3, 0]; });
    }
}
