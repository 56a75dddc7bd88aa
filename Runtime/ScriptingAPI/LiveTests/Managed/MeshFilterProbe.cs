// MeshFilter.mesh and sharedMesh as a game uses them.
using System;
using NimboEngine;

public static class MeshFilterProbe
{
    // filter holds a quad; other and empty are filters of further objects, empty without a mesh.
    public static string Run(MeshFilter filter, MeshFilter other, MeshFilter empty)
    {
        var lines = new System.Collections.Generic.List<string>();
        Mesh shared = filter.sharedMesh;
        Mesh instance = filter.mesh;
        lines.Add(instance.name + " " + (instance != shared) + " " + (filter.mesh == instance) + " " +
                  (filter.sharedMesh == instance) + " " + instance.vertexCount);
        other.mesh = instance;
        lines.Add((other.sharedMesh == instance) + " " + (other.mesh != instance) + " " + other.mesh.name);
        Mesh made = empty.mesh;
        lines.Add(made.name + " " + made.vertexCount + " " + (empty.sharedMesh == made));
        MeshFilter none = lines.Count > 99 ? filter : null;
        try { none.mesh = null; lines.Add("no exception"); }
        catch (Exception e) { lines.Add(e.GetType().FullName); }
        return string.Join("\n", lines.ToArray());
    }
}
