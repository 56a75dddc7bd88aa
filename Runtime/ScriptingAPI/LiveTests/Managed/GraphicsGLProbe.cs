// The Graphics and GL calls as a game's script meets them: what each answers or raises, one
// finding a line, for the native side to compare with what the device and the log hold.
using System;
using System.Collections.Generic;
using NimboEngine;

public static class GraphicsGLProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "ok";
    }

    static Matrix4x4 Translation(float x, float y, float z)
    {
        Matrix4x4 m = Matrix4x4.identity;
        m.m03 = x;
        m.m13 = y;
        m.m23 = z;
        return m;
    }

    public static string BeginModes()
    {
        var lines = new List<string>();
        foreach (int mode in new int[] { 1, 4, 5, 7, 2 })
            lines.Add(mode + " " + Raised(() => { GL.Begin(mode); GL.Vertex3(0, 0, 0); GL.End(); }));
        return string.Join("\n", lines.ToArray());
    }

    // Sixteen saves of view (x = i), world (y = i) and projection (z = i), i = 1..16, then
    // sixteen restores: the model-view's translation after each, "x,y".
    public static string MatrixStacks()
    {
        for (int i = 1; i <= 16; ++i)
        {
            GL.modelview = Translation(i, 0, 0);
            GL.MultMatrix(Translation(0, i, 0));
            GL.LoadProjectionMatrix(Translation(0, 0, i));
            GL.PushMatrix();
        }
        var lines = new List<string>();
        for (int i = 0; i < 16; ++i)
        {
            GL.PopMatrix();
            Matrix4x4 mv = GL.modelview;
            lines.Add((int)mv.m03 + "," + (int)mv.m13);
        }
        return string.Join(" ", lines.ToArray());
    }

    // Whether the GPU form of a projection equals it, for both target kinds, and the model-view
    // round trip.
    public static string Projections()
    {
        Matrix4x4 p = Matrix4x4.Perspective(60, 1.5f, 0.3f, 100);
        Matrix4x4 intoTexture = GL.GetGPUProjectionMatrix(p, true);
        Matrix4x4 intoScreen = GL.GetGPUProjectionMatrix(p, false);
        Matrix4x4 m = Translation(1, 2, 3);
        GL.modelview = m;
        return (intoTexture == p) + " " + (intoScreen == p) + " " + (GL.modelview == m);
    }

    // The camera form (nothing without a camera rendering), then the rectangle form.
    public static void PixelMatrix(int withRectangle)
    {
        if (withRectangle != 0)
            GL.LoadPixelMatrix(0, 100, 0, 50);
        else
            GL.LoadPixelMatrix();
    }

    // Ortho loaded, a quad, state invalidated, another quad: the matrices survive.
    public static void InvalidateBetweenDraws()
    {
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        GL.Vertex3(0, 0, 0); GL.Vertex3(1, 0, 0); GL.Vertex3(1, 1, 0); GL.Vertex3(0, 1, 0);
        GL.End();
        GL.InvalidateState();
        GL.Begin(GL.QUADS);
        GL.Vertex3(0, 0, 0); GL.Vertex3(1, 0, 0); GL.Vertex3(1, 1, 0); GL.Vertex3(0, 1, 0);
        GL.End();
    }

    public static void Instanced(Mesh mesh, Material material)
    {
        var matrices = new Matrix4x4[1024];
        for (int i = 0; i < matrices.Length; ++i)
            matrices[i] = Translation(i, 0, 0);
        Graphics.DrawMeshInstanced(mesh, 0, material, matrices);
    }

    public static string DrawsWithoutPass(Mesh mesh)
    {
        var lines = new List<string>();
        lines.Add(Raised(() => Graphics.DrawMeshNow(mesh, Vector3.zero, Quaternion.identity)));
        lines.Add(Raised(() => Graphics.DrawMeshNow(mesh, Matrix4x4.identity)));
        lines.Add(Raised(() => Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null)));
        lines.Add(Raised(() => Graphics.DrawProcedural(MeshTopology.Triangles, 3, 2)));
        return string.Join("\n", lines.ToArray());
    }

    // Nine screen buffers, none, a texture's colour with the screen's depth and the reverse, and
    // the random-write index at and below the device's count.
    public static string Targets(int randomWriteTargets)
    {
        var lines = new List<string>();
        RenderBuffer screenColor = Graphics.activeColorBuffer;
        RenderBuffer screenDepth = Graphics.activeDepthBuffer;
        var nine = new RenderBuffer[9];
        for (int i = 0; i < nine.Length; ++i)
            nine[i] = screenColor;
        lines.Add(Raised(() => Graphics.SetRenderTarget(nine, screenDepth)));
        lines.Add(Raised(() => Graphics.SetRenderTarget(new RenderBuffer[0], screenDepth)));
        var rt = new RenderTexture(4, 4, 16);
        rt.Create();
        lines.Add(Raised(() => Graphics.SetRenderTarget(screenColor, rt.depthBuffer)));
        lines.Add(Raised(() => Graphics.SetRenderTarget(rt.colorBuffer, screenDepth)));
        lines.Add(Raised(() => Graphics.SetRenderTarget(new RenderBuffer[] { rt.colorBuffer, screenColor }, rt.depthBuffer)));
        lines.Add(Raised(() => Graphics.SetRandomWriteTarget(randomWriteTargets, rt)));
        lines.Add(Raised(() => Graphics.SetRandomWriteTarget(randomWriteTargets - 1, rt)));
        lines.Add(Raised(() => Graphics.SetRandomWriteTarget(-1, rt)));
        Graphics.SetRenderTarget(null);
        NimboEngine.Object.DestroyImmediate(rt);
        return string.Join("\n", lines.ToArray());
    }

    public static void Copies(Texture texture)
    {
        Graphics.CopyTexture(texture, texture);
        Graphics.CopyTexture(null, texture);
    }

    public static Matrix4x4[] Matrices(int count) { return new Matrix4x4[count]; }

    // A null texture, a pass the material lacks, then a drawn rectangle.
    public static void DrawTextures(Texture texture, Material passless)
    {
        Graphics.DrawTexture(new Rect(1, 2, 3, 4), null);
        Graphics.DrawTexture(new Rect(1, 2, 3, 4), texture, passless, 0);
        Graphics.DrawTexture(new Rect(5, 6, 7, 8), texture, new Rect(0, 0, 0.5f, 1), 1, 2, 3, 4, new Color32(10, 20, 30, 40));
    }
}
