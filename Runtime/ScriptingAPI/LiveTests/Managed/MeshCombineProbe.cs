// Mesh.CombineMeshes and the static-batching calls as a game and the batching code make them.
using System;
using System.Reflection;
using NimboEngine;

public static class MeshCombineProbe
{
    // Combines the two quads side by side at half size into a new mesh the filter then holds;
    // then the same records unmerged without matrices, and a destroyed target.
    public static string Run(MeshFilter filter, Mesh left, Mesh right)
    {
        var lines = new System.Collections.Generic.List<string>();
        var combine = new CombineInstance[2];
        combine[0].mesh = left;
        combine[0].transform = Matrix4x4.TRS(new Vector3(-0.5f, 0f, 0f), Quaternion.identity, new Vector3(0.5f, 0.5f, 0.5f));
        combine[1].mesh = right;
        combine[1].transform = Matrix4x4.TRS(new Vector3(0.5f, 0f, 0f), Quaternion.identity, new Vector3(0.5f, 0.5f, 0.5f));
        Mesh combined = new Mesh();
        combined.name = "Side By Side";
        combined.CombineMeshes(combine);
        filter.sharedMesh = combined;
        lines.Add(combined.vertexCount + " " + combined.subMeshCount + " " + combined.GetIndices(0).Length + " " +
                  (combine[1].mesh == right) + " " + (int)(combined.vertices[4].x * 100f));

        Mesh separate = new Mesh();
        separate.CombineMeshes(combine, false, false);
        lines.Add(separate.subMeshCount + " " + separate.GetIndices(1)[0] + " " + (int)(separate.vertices[4].x * 100f));

        Mesh gone = new Mesh();
        NimboEngine.Object.DestroyImmediate(gone);
        try { gone.CombineMeshes(combine); lines.Add("no exception"); }
        catch (Exception e) { lines.Add(e.GetType().FullName); }
        return string.Join("\n", lines.ToArray());
    }

    // The static-batching pair as the batching code calls it (its records are the engine's own
    // types): the two meshes' vertices at x = 0 and x = 2, then their sub-meshes in reverse order.
    public static Mesh StaticBatch(Mesh first, Mesh second)
    {
        Assembly engine = typeof(Mesh).Assembly;
        Type meshInstance = engine.GetType("NimboEngine.MeshSubsetCombineUtility+MeshInstance");
        Type subMeshInstance = engine.GetType("NimboEngine.MeshSubsetCombineUtility+SubMeshInstance");
        Mesh[] sources = { first, second };
        Array meshes = Array.CreateInstance(meshInstance, 2);
        Array subMeshes = Array.CreateInstance(subMeshInstance, 2);
        for (int i = 0; i < 2; ++i)
        {
            Matrix4x4 transform = Matrix4x4.TRS(new Vector3(2f * i, 0f, 0f), Quaternion.identity, new Vector3(1f, 1f, 1f));
            object mesh = Activator.CreateInstance(meshInstance);
            meshInstance.GetField("meshInstanceID").SetValue(mesh, sources[i].GetInstanceID());
            meshInstance.GetField("transform").SetValue(mesh, transform);
            meshInstance.GetField("lightmapScaleOffset").SetValue(mesh, new Vector4(1f, 1f, 0f, 0f));
            meshInstance.GetField("realtimeLightmapScaleOffset").SetValue(mesh, new Vector4(1f, 1f, 0f, 0f));
            meshes.SetValue(mesh, i);
            object subMesh = Activator.CreateInstance(subMeshInstance);
            subMeshInstance.GetField("meshInstanceID").SetValue(subMesh, sources[i].GetInstanceID());
            subMeshInstance.GetField("vertexOffset").SetValue(subMesh, i * first.vertexCount);
            subMeshInstance.GetField("transform").SetValue(subMesh, transform);
            subMeshes.SetValue(subMesh, 1 - i);
        }
        BindingFlags flags = BindingFlags.Static | BindingFlags.NonPublic;
        Type utility = typeof(StaticBatchingUtility);
        Mesh combined = (Mesh)utility.GetMethod("InternalCombineVertices", flags).Invoke(null, new object[] { meshes, "Combined Mesh" });
        utility.GetMethod("InternalCombineIndices", flags).Invoke(null, new object[] { subMeshes, combined });
        return combined;
    }

    // The indices of a batch into no mesh.
    public static string StaticBatchIntoNull()
    {
        Type subMeshInstance = typeof(Mesh).Assembly.GetType("NimboEngine.MeshSubsetCombineUtility+SubMeshInstance");
        MethodInfo combine = typeof(StaticBatchingUtility).GetMethod("InternalCombineIndices", BindingFlags.Static | BindingFlags.NonPublic);
        try
        {
            combine.Invoke(null, new object[] { Array.CreateInstance(subMeshInstance, 1), null });
            return "no exception";
        }
        catch (TargetInvocationException e) { return e.InnerException.GetType().FullName; }
    }
}
