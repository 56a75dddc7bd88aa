// The script side of the command-buffer recording benchmark: one buffer and one mesh made once,
// the engine's material, then DrawMesh recorded into the emptied buffer in a managed loop.
using NimboEngine;
using NimboEngine.Rendering;

public static class CommandBufferBench
{
    static CommandBuffer s_Buffer;
    static Mesh s_Mesh;
    static Material s_Material;

    public static Mesh PrepareMesh()
    {
        s_Buffer = new CommandBuffer();
        s_Mesh = new Mesh();
        return s_Mesh;
    }

    // The material the engine made for the draws.
    public static void UseMaterial(Material material) { s_Material = material; }

    // Records count draws of the mesh, each at its own position; answers the recorded size.
    public static int RecordDrawMeshes(int count)
    {
        CommandBuffer buffer = s_Buffer;
        Mesh mesh = s_Mesh;
        Material material = s_Material;
        buffer.Clear();
        Matrix4x4 matrix = Matrix4x4.identity;
        for (int i = 0; i < count; ++i)
        {
            matrix.m03 = i;
            buffer.DrawMesh(mesh, matrix, material, 0, -1);
        }
        return buffer.sizeInBytes;
    }

    // The floor of the script side: as many calls of the buffer's cheapest internal call.
    public static int ReadSizes(int count)
    {
        CommandBuffer buffer = s_Buffer;
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += buffer.sizeInBytes;
        return sum;
    }
}
