// Line and trail renderer calls as a game makes them, each reporting what it raised.
using System;
using NimboEngine;

public static class LineRendererProbe
{
    static string Describe(Exception e) { return e.GetType().FullName + ": " + e.Message; }
    // Hundredths as integers: this runtime formats integers without its native helpers.
    static string F(float f) { return ((int)Math.Round(f * 100)).ToString(); }
    static string Of(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    // The refused calls one line each, then what the accepted ones leave.
    public static string Run(LineRenderer line, TrailRenderer trail)
    {
        var lines = new System.Collections.Generic.List<string>();
        line.numPositions = -2;
        lines.Add("count " + line.numPositions);
        line.numPositions = 5;
        line.SetPositions(new Vector3[] { new Vector3(1, 2, 3), new Vector3(4, 5, 6) });
        line.SetPosition(5, new Vector3(9, 9, 9));
        lines.Add("at 1 " + Of(line.GetPosition(1)) + " at 4 " + Of(line.GetPosition(4)));
        lines.Add("outside " + Of(line.GetPosition(7)));
        lines.Add("copied " + line.GetPositions(new Vector3[3]));
        try { line.SetPositions(null); lines.Add("no exception"); }
        catch (Exception e) { lines.Add(Describe(e)); }
        try { line.widthCurve = null; lines.Add("no exception"); }
        catch (Exception e) { lines.Add(Describe(e)); }
        try { line.colorGradient = null; lines.Add("no exception"); }
        catch (Exception e) { lines.Add(Describe(e)); }
        try { trail.widthCurve = null; lines.Add("no exception"); }
        catch (Exception e) { lines.Add(Describe(e)); }

        line.endWidth = 0.5f;
        line.widthMultiplier = 0;
        line.startWidth = 2;
        line.endColor = new Color(1, 0, 0, 1);
        var curve = line.widthCurve;
        var gradient = line.colorGradient;
        lines.Add(F(line.startWidth) + " " + F(line.endWidth) + " " + curve.length + " " + gradient.colorKeys.Length + " " +
                  F(line.endColor.r) + " " + line.useWorldSpace);
        line.widthCurve = new AnimationCurve(new Keyframe(0, 3), new Keyframe(1, 1));
        lines.Add(F(line.startWidth) + " " + F(line.endWidth));
        trail.time = 2;
        trail.minVertexDistance = 0.5f;
        trail.autodestruct = true;
        trail.startWidth = 0.25f;
        trail.Clear();
        lines.Add(F(trail.time) + " " + F(trail.minVertexDistance) + " " + trail.autodestruct + " " + F(trail.startWidth));
        return string.Join("\n", lines.ToArray());
    }

    // The widths one key gives under a multiplier, a longer array than the line, and the
    // integer parameters of both classes.
    public static string Shape(LineRenderer line, TrailRenderer trail)
    {
        var lines = new System.Collections.Generic.List<string>();
        line.numPositions = 4;
        line.widthCurve = new AnimationCurve(new Keyframe(0, 1));
        line.widthMultiplier = 2;
        lines.Add(F(line.startWidth) + " " + F(line.endWidth));
        line.endWidth = 4;
        lines.Add(F(line.endWidth) + " " + line.widthCurve.length);
        var ten = new Vector3[10];
        for (int i = 0; i < ten.Length; ++i)
            ten[i] = new Vector3(i, 0, 0);
        line.SetPositions(ten);
        lines.Add(line.numPositions + " " + Of(line.GetPosition(3)));
        line.numCornerVertices = 3;
        line.numCapVertices = 2;
        line.textureMode = LineTextureMode.Tile;
        trail.numCornerVertices = 5;
        trail.numCapVertices = 6;
        trail.textureMode = LineTextureMode.Tile;
        lines.Add(line.numCornerVertices + " " + line.numCapVertices + " " + (int)line.textureMode + " " +
                  trail.numCornerVertices + " " + trail.numCapVertices + " " + (int)trail.textureMode);
        return string.Join("\n", lines.ToArray());
    }
}
