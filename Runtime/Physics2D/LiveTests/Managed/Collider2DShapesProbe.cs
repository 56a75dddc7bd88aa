// The edge, polygon and capsule collider calls from scripts. Values come back as floats; what a
// call raised as its exception's class name and message, one line each.
using System;
using System.Collections.Generic;
using NimboEngine;
using Object = NimboEngine.Object;

public static class Collider2DShapesProbe
{
    static void Add(List<float> v, Vector2[] points)
    {
        v.Add(points.Length);
        foreach (Vector2 p in points) { v.Add(p.x); v.Add(p.y); }
    }

    public static float[] Values()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("edge");
        EdgeCollider2D edge = go.AddComponent<EdgeCollider2D>();
        v.Add(edge.pointCount); v.Add(edge.edgeCount); Add(v, edge.points);
        edge.points = new Vector2[] { new Vector2(5, 5) };
        v.Add(edge.pointCount);
        edge.points = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(2, 1) };
        v.Add(edge.pointCount); v.Add(edge.edgeCount); v.Add(edge.shapeCount);
        edge.Reset();
        Add(v, edge.points);

        GameObject other = new GameObject("polygon");
        PolygonCollider2D polygon = other.AddComponent<PolygonCollider2D>();
        v.Add(polygon.pathCount); v.Add(polygon.GetTotalPointCount()); v.Add(polygon.shapeCount);
        polygon.pathCount = 2;
        polygon.SetPath(1, new Vector2[] { new Vector2(-0.1f, -0.1f), new Vector2(0.1f, -0.1f), new Vector2(0, 0.1f) });
        v.Add(polygon.pathCount); Add(v, polygon.GetPath(1));
        v.Add(polygon.OverlapPoint(new Vector2(0, -0.05f)) ? 1 : 0); v.Add(polygon.OverlapPoint(new Vector2(0, 0.5f)) ? 1 : 0);
        polygon.points = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0) };
        v.Add(polygon.shapeCount); Add(v, polygon.points);
        polygon.CreatePrimitive(2);
        polygon.CreatePrimitive(4, new Vector2(2, 0));
        v.Add(polygon.GetTotalPointCount());
        polygon.CreatePrimitive(4, new Vector2(2, 1), new Vector2(1, 0));
        v.Add(polygon.pathCount); Add(v, polygon.points); v.Add(polygon.shapeCount);

        GameObject third = new GameObject("capsule");
        CapsuleCollider2D capsule = third.AddComponent<CapsuleCollider2D>();
        v.Add(capsule.size.x); v.Add(capsule.size.y); v.Add((float)capsule.direction);
        capsule.size = new Vector2(2, 1);
        capsule.direction = CapsuleDirection2D.Horizontal;
        v.Add((float)capsule.direction); v.Add(capsule.bounds.extents.x); v.Add(capsule.bounds.extents.y);
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(other);
        Object.DestroyImmediate(third);
        return v.ToArray();
    }

    static string Raised(Action call)
    {
        try { call(); return "none"; }
        catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
    }

    public static string Exceptions()
    {
        List<string> lines = new List<string>();
        GameObject go = new GameObject("polygon");
        PolygonCollider2D polygon = go.AddComponent<PolygonCollider2D>();
        lines.Add(Raised(() => polygon.GetPath(-1)));
        lines.Add(Raised(() => polygon.GetPath(polygon.pathCount)));
        lines.Add(Raised(() => polygon.SetPath(-2, new Vector2[0])));
        lines.Add(Raised(() => polygon.SetPath(0, new Vector2[0])));
        Object.DestroyImmediate(polygon);
        lines.Add(Raised(() => { int n = polygon.pathCount; }));
        Object.DestroyImmediate(go);
        return string.Join("\n", lines.ToArray());
    }
}
