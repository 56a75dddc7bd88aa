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

    // A triangle's bounds, bind poses, bone weights and texture coordinates through lists. Answers,
    // in order: the bounds read back (centre, extents), the bind poses' count and first m03, the
    // bone weights' count and the last one's weight 0 and bone index 3, the number of weights
    // left after a wrong count, the uv list's count and its values, and the count after a
    // list reader on a set with no data.
    public static float[] SkinBoundsAndUVLists(Mesh mesh)
    {
        var results = new System.Collections.Generic.List<float>();
        mesh.Clear(false);
        mesh.vertices = new Vector3[] { V(0, 0, 0), V(2, 0, 0), V(0, 2, 0) };
        mesh.bounds = new Bounds { m_Center = V(1, 2, 3), m_Extents = V(4, 5, 6) };
        Bounds b = mesh.bounds;
        results.Add(b.m_Center.x); results.Add(b.m_Center.y); results.Add(b.m_Center.z);
        results.Add(b.m_Extents.x); results.Add(b.m_Extents.y); results.Add(b.m_Extents.z);

        mesh.bindposes = new Matrix4x4[] { new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m03 = 7 },
                                           new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 } };
        Matrix4x4[] poses = mesh.bindposes;
        results.Add(poses.Length); results.Add(poses[0].m03);

        var weights = new BoneWeight[3];
        for (int i = 0; i < 3; ++i) { weights[i].m_Weight0 = 0.25f * (i + 1); weights[i].m_BoneIndex3 = 10 + i; }
        mesh.boneWeights = weights;
        BoneWeight[] back = mesh.boneWeights;
        results.Add(back.Length); results.Add(back[2].m_Weight0); results.Add(back[2].m_BoneIndex3);
        mesh.boneWeights = new BoneWeight[2];
        results.Add(mesh.boneWeights.Length);

        var uvs = new System.Collections.Generic.List<Vector3> { V(1, 2, 3), V(4, 5, 6), V(7, 8, 9) };
        mesh.SetUVs(1, uvs);
        var read = new System.Collections.Generic.List<Vector3> { V(0, 0, 0) };
        mesh.GetUVs(1, read);
        results.Add(read.Count);
        foreach (Vector3 t in read) { results.Add(t.x); results.Add(t.y); results.Add(t.z); }
        mesh.GetUVs(2, read);
        results.Add(read.Count);
        return results.ToArray();
    }

    // The list and array natives called past their bounds, as a careless caller would: answers the
    // list's count after asking for more than its backing array holds, and the first element of
    // an array too short for the vertices after a channel read into it.
    public static float[] ListAndArrayBounds(Mesh mesh)
    {
        var flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static |
                    System.Reflection.BindingFlags.Instance;
        var resize = typeof(Mesh).GetMethod("ResizeList", flags);
        var list = new System.Collections.Generic.List<Vector3>(2);
        list.Add(V(5, 0, 0));
        resize.Invoke(null, new object[] { list, 1000 });
        float nullRaised = 0;
        try { resize.Invoke(null, new object[] { null, 3 }); }
        catch (System.Reflection.TargetInvocationException e) { nullRaised = e.InnerException is ArgumentNullException ? 1 : 0; }
        var shortArray = new Vector3[] { V(-1, -1, -1) };
        typeof(Mesh).GetMethod("GetArrayFromChannelImpl", flags).Invoke(mesh, new object[] { 0, 0, 3, shortArray });
        return new float[] { list.Count, list.Capacity, list[0].x, list[999].x, nullRaised, shortArray[0].x };
    }

    // The blend shapes of a mesh loaded from a builder-written folder. Answers, in order: the
    // channel count, channel 1's name index round trip and frame count, the frame's weight, and
    // the position and normal deltas of channel 1's first frame (x, y, z per vertex, positions
    // then normals).
    public static float[] ReadBlendShapes(Mesh mesh)
    {
        var results = new System.Collections.Generic.List<float>();
        results.Add(mesh.blendShapeCount);
        results.Add(mesh.GetBlendShapeIndex(mesh.GetBlendShapeName(1)));
        results.Add(mesh.GetBlendShapeFrameCount(1));
        results.Add(mesh.GetBlendShapeFrameWeight(1, 0));
        var dv = new Vector3[mesh.vertexCount];
        var dn = new Vector3[mesh.vertexCount];
        mesh.GetBlendShapeFrameVertices(1, 0, dv, dn, null);
        foreach (Vector3 v in dv) { results.Add(v.x); results.Add(v.y); results.Add(v.z); }
        foreach (Vector3 v in dn) { results.Add(v.x); results.Add(v.y); results.Add(v.z); }
        return results.ToArray();
    }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "";
    }

    // Frames added and read back wrongly, as a careless script would: the exception of each call,
    // in order, then the channel count left, the index of a name in the wrong case, and the count
    // after clearing, one per line.
    public static string BlendShapeRefusals(Mesh mesh)
    {
        int n = mesh.vertexCount;
        var deltas = new Vector3[n];
        deltas[0] = V(0, 1, 0);
        var results = new System.Collections.Generic.List<string>();
        mesh.AddBlendShapeFrame("A", 50, deltas, null, null);
        mesh.AddBlendShapeFrame("B", 100, deltas, new Vector3[n], null);
        results.Add(Raised(() => mesh.AddBlendShapeFrame("A", 100, deltas, null, null)));
        results.Add(Raised(() => mesh.AddBlendShapeFrame("B", 100, deltas, null, null)));
        results.Add(Raised(() => mesh.AddBlendShapeFrame("C", 1, new Vector3[n + 1], null, null)));
        results.Add(Raised(() => mesh.AddBlendShapeFrame("C", 1, deltas, new Vector3[0], null)));
        results.Add(Raised(() => mesh.GetBlendShapeName(2)));
        results.Add(Raised(() => mesh.GetBlendShapeFrameWeight(0, 1)));
        results.Add(Raised(() => mesh.GetBlendShapeFrameVertices(0, 0, new Vector3[n], null, new Vector3[1])));
        results.Add(mesh.blendShapeCount.ToString());
        results.Add(mesh.GetBlendShapeIndex("a").ToString());
        mesh.ClearBlendShapes();
        results.Add(mesh.blendShapeCount.ToString());
        return string.Join("\n", results.ToArray());
    }

    public static void SetSubMeshCount(Mesh mesh, int count) { mesh.subMeshCount = count; }
    public static void RecalculateBounds(Mesh mesh) { mesh.RecalculateBounds(); }
}
