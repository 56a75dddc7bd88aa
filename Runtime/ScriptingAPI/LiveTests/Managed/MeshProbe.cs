// Meshes edited as a game edits them: built from arrays, read back, split into sub-meshes.
using System;
using NimboEngine;

public static class MeshProbe
{
    static Vector3 V(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }

    // A quad from vertices, uv and triangles; then two sub-meshes of one triangle each. Answers,
    // in order: vertex count, the vertices and uv read back, the triangles, the sub-mesh count and
    // each sub-mesh's triangles.
    public static float[] BuildQuad()
    {
        var results = new System.Collections.Generic.List<float>();
        var mesh = new Mesh();
        mesh.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0) };
        mesh.uv = new Vector2[] { new Vector2 { x = 0, y = 0 }, new Vector2 { x = 1, y = 0 },
                                  new Vector2 { x = 1, y = 1 }, new Vector2 { x = 0, y = 1 } };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        results.Add(mesh.vertexCount);
        foreach (Vector3 v in mesh.vertices) { results.Add(v.x); results.Add(v.y); results.Add(v.z); }
        foreach (Vector2 t in mesh.uv) { results.Add(t.x); results.Add(t.y); }
        foreach (int i in mesh.triangles) results.Add(i);
        mesh.subMeshCount = 2;
        mesh.SetTriangles(new int[] { 0, 1, 2 }, 0);
        mesh.SetTriangles(new int[] { 0, 2, 3 }, 1);
        results.Add(mesh.subMeshCount);
        for (int s = 0; s < mesh.subMeshCount; ++s)
            foreach (int i in mesh.GetTriangles(s)) results.Add(i);
        return results.ToArray();
    }

    public static void SetSubMeshCount(Mesh mesh, int count) { mesh.subMeshCount = count; }
    public static void RecalculateBounds(Mesh mesh) { mesh.RecalculateBounds(); }
}
