// The mesh calls a game makes beside the arrays: lists, topology, access refusals and the
// device buffers of native plug-ins.
using System;
using System.Collections.Generic;
using NimboEngine;

public static class MeshScriptCallsProbe
{
    static Vector3 V(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "";
    }

    // A 100-vertex strip of points edited through lists. Answers, in order: the count and last
    // x read into a list of capacity 2, the normals list count after a wrong count was refused,
    // the Color32 list's count and the last colour's r and b, the triangles set from a list, the
    // topology of sub-mesh 1 (lines) and of sub-mesh -1 and 2, and the count of the list read
    // from a channel the mesh lacks.
    public static float[] Lists(Mesh mesh)
    {
        var results = new List<float>();
        var points = new List<Vector3>();
        for (int i = 0; i < 100; ++i)
            points.Add(V(i, 0, 0));
        mesh.SetVertices(points);
        var read = new List<Vector3>(2);
        mesh.GetVertices(read);
        results.Add(read.Count); results.Add(read[99].x);

        mesh.SetNormals(new List<Vector3> { V(0, 0, 1) });
        var normals = new List<Vector3> { V(9, 9, 9) };
        mesh.GetNormals(normals);
        results.Add(normals.Count);

        var colors = new List<Color32>();
        for (int i = 0; i < 100; ++i)
            colors.Add(new Color32 { r = (byte)i, g = 0, b = 200, a = 255 });
        mesh.SetColors(colors);
        var colorsBack = new List<Color32>();
        mesh.GetColors(colorsBack);
        results.Add(colorsBack.Count); results.Add(colorsBack[99].r); results.Add(colorsBack[99].b);

        mesh.subMeshCount = 2;
        mesh.SetTriangles(new List<int> { 0, 1, 2, 2, 1, 3 }, 0);
        mesh.SetIndices(new int[] { 4, 5 }, MeshTopology.Lines, 1);
        foreach (int i in mesh.GetTriangles(0)) results.Add(i);
        results.Add((int)mesh.GetTopology(1));
        results.Add((int)mesh.GetTopology(-1));
        results.Add((int)mesh.GetTopology(2));

        var tangents = new List<Vector4> { new Vector4() };
        mesh.GetTangents(tangents);
        results.Add(tangents.Count);
        mesh.Optimize();
        mesh.MarkDynamic();
        return results.ToArray();
    }

    // The vertex and index limits. Answers, in order: the vertex count after 65535 and then
    // 65536 vertices, whether the normals exist after a matching array and after an empty one,
    // the vertex count after a too short array, the sub-mesh count and its triangles after
    // setting triangles of sub-mesh -1 on three sub-meshes, the index count of a points sub-mesh
    // of 5 indices, then the index counts of sub-mesh 0 after 5 triangle indices and after a
    // negative index were refused, and uv4's length.
    public static float[] Limits(Mesh mesh)
    {
        var results = new List<float>();
        mesh.vertices = new Vector3[65535];
        results.Add(mesh.vertexCount);
        mesh.vertices = new Vector3[65536];
        results.Add(mesh.vertexCount);

        var quad = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0) };
        mesh.Clear();
        mesh.vertices = quad;
        mesh.normals = new Vector3[] { V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1) };
        var normals = new List<Vector3>();
        mesh.GetNormals(normals);
        results.Add(normals.Count);
        mesh.normals = new Vector3[0];
        mesh.GetNormals(normals);
        results.Add(normals.Count);

        mesh.subMeshCount = 3;
        mesh.SetTriangles(new int[] { 0, 1, 3 }, 2);
        mesh.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0) };
        results.Add(mesh.vertexCount);

        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        results.Add(mesh.subMeshCount);
        foreach (int i in mesh.GetTriangles(0)) results.Add(i);

        mesh.subMeshCount = 2;
        mesh.SetIndices(new int[] { 0, 1, 2, 3, 0 }, MeshTopology.Points, 1);
        results.Add(mesh.GetIndices(1).Length);
        mesh.SetIndices(new int[] { 0, 1, 2, 3, 0 }, MeshTopology.Triangles, 0);
        results.Add(mesh.GetIndices(0).Length);
        mesh.SetTriangles(new int[] { 0, 1, -1 }, 0);
        results.Add(mesh.GetIndices(0).Length);
        mesh.uv4 = new Vector2[4];
        results.Add(mesh.uv4.Length);
        return results.ToArray();
    }

    // Frames of one blend shape by weight. Answers, one per line: what a frame of an equal weight
    // raised, the shape and frame counts and whether the second frame has weight 1 after a
    // heavier frame, what reading shape 9 raised, and what a too long delta array raised.
    public static string BlendShapeFrames(Mesh mesh)
    {
        int n = mesh.vertexCount;
        var deltas = new Vector3[n];
        var lines = new List<string>();
        mesh.AddBlendShapeFrame("Smile", 0.5f, deltas, null, null);
        lines.Add(Raised(() => mesh.AddBlendShapeFrame("Smile", 0.5f, deltas, null, null)));
        mesh.AddBlendShapeFrame("Smile", 1f, deltas, null, null);
        lines.Add(mesh.blendShapeCount + " " + mesh.GetBlendShapeFrameCount(0) + " " + (mesh.GetBlendShapeFrameWeight(0, 1) == 1f));
        lines.Add(Raised(() => mesh.GetBlendShapeFrameVertices(9, 0, new Vector3[n], null, null)));
        lines.Add(Raised(() => mesh.AddBlendShapeFrame("Frown", 1f, new Vector3[n + 1], null, null)));
        return string.Join("\n", lines.ToArray());
    }

    static Mesh Quad()
    {
        var quad = new Mesh();
        quad.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0) };
        quad.uv = new Vector2[4];
        quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        return quad;
    }

    // Two quads combined, the second moved 10 along x. Answers, in order: the vertex count, the
    // sub-mesh count, the triangle count and the last triangle, the bounds' max x and the uv
    // count after merging; the sub-mesh count and second sub-mesh's first index without merging;
    // the max x without the matrices; then the vertex count after a null instance was skipped,
    // and after the target itself was given as an input.
    public static float[] Combine()
    {
        var results = new List<float>();
        Mesh first = Quad(), second = Quad(), target = new Mesh();
        Matrix4x4 moved = Matrix4x4.identity;
        moved.m03 = 10;
        var instances = new CombineInstance[2];
        instances[0].mesh = first;
        instances[0].transform = Matrix4x4.identity;
        instances[1].mesh = second;
        instances[1].transform = moved;
        target.CombineMeshes(instances);
        int[] triangles = target.triangles;
        results.Add(target.vertexCount); results.Add(target.subMeshCount); results.Add(triangles.Length);
        results.Add(triangles[9]); results.Add(triangles[10]); results.Add(triangles[11]);
        results.Add(target.bounds.max.x); results.Add(target.uv.Length);
        target.CombineMeshes(instances, false);
        results.Add(target.subMeshCount); results.Add(target.GetTriangles(1)[0]);
        target.CombineMeshes(instances, true, false);
        results.Add(target.bounds.max.x);
        instances[1].mesh = null;
        target.CombineMeshes(instances);
        results.Add(target.vertexCount);
        instances[1].mesh = target;
        target.CombineMeshes(instances);
        results.Add(target.vertexCount);
        return results.ToArray();
    }

    // Every channel and index access of a mesh without CPU data, as a script that does not check
    // isReadable makes them. Answers the lengths of what came back, in order.
    public static float[] RefusedAccesses(Mesh mesh)
    {
        var results = new List<float>();
        results.Add(mesh.vertices.Length);
        var normals = new List<Vector3> { V(1, 1, 1) };
        mesh.GetNormals(normals);
        results.Add(normals.Count);
        mesh.uv = new Vector2[mesh.vertexCount];
        results.Add(mesh.triangles.Length);
        results.Add(mesh.GetIndices(0).Length);
        mesh.MarkDynamic();
        return results.ToArray();
    }

    // Sub-mesh indices out of range on a readable mesh: both readers answer empty arrays.
    public static float[] BadSubMeshReads(Mesh mesh)
    {
        return new float[] { mesh.GetTriangles(5).Length, mesh.GetIndices(-1).Length };
    }

    // A destroyed mesh: a negative sub-mesh count is refused before the mesh is looked at, any
    // other count raises. Answers what each raised, one per line.
    public static string DestroyedSubMeshCount()
    {
        var mesh = new Mesh();
        NimboEngine.Object.DestroyImmediate(mesh);
        return Raised(() => mesh.subMeshCount = -1) + "\n" + Raised(() => mesh.subMeshCount = 1);
    }

    // The device buffers. Answers, one per line: the vertex buffer count, the handle of buffer 0
    // and of the index buffer, then what asking for buffer index count, -1, and a null mesh's
    // buffers raised.
    public static string Buffers(Mesh mesh)
    {
        var flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static;
        var nullVertexBuffer = typeof(Mesh).GetMethod("INTERNAL_CALL_GetNativeVertexBufferPtr", flags);
        int count = mesh.vertexBufferCount;
        var lines = new List<string>();
        lines.Add(count.ToString());
        lines.Add(mesh.GetNativeVertexBufferPtr(0).ToInt64().ToString());
        lines.Add(mesh.GetNativeIndexBufferPtr().ToInt64().ToString());
        lines.Add(Raised(() => mesh.GetNativeVertexBufferPtr(count)));
        lines.Add(Raised(() => mesh.GetNativeVertexBufferPtr(-1)));
        lines.Add(Raised(() => {
            try { nullVertexBuffer.Invoke(null, new object[] { null, 0, IntPtr.Zero }); }
            catch (System.Reflection.TargetInvocationException e) { throw e.InnerException; }
        }));
        return string.Join("\n", lines.ToArray());
    }
}
