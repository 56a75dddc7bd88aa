// A camera's script renders as a game's script calls them.
using System;
using System.Collections.Generic;
using NimboEngine;

public static class CameraRenderProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName; }
        return "";
    }

    static string Current(Camera camera)
    {
        Camera current = Camera.current;
        return current == null ? "none" : current == camera ? "camera" : "other";
    }

    static string RaisedMessage(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "";
    }

    // Answers, one per line: what the blits raised without a material (plain and multi-tap) and
    // without offsets.
    public static string BlitRefusals(Material material)
    {
        var lines = new List<string>();
        lines.Add(RaisedMessage(() => Graphics.Blit(null, (RenderTexture)null, (Material)null)));
        lines.Add(RaisedMessage(() => Graphics.BlitMultiTap(null, null, null, new Vector2[1])));
        lines.Add(RaisedMessage(() => Graphics.BlitMultiTap(null, null, material, (Vector2[])null)));
        return string.Join("\n", lines.ToArray());
    }

    // Answers, one per line: the current camera after Render, after RenderWithShader and after
    // RenderDontRestore, then what a camera whose engine object is gone raised, what null cubemaps
    // raised, and what target buffer counts of 9, 0 and 2 (screen buffers) raised.
    public static string Renders(Camera camera, Shader shader)
    {
        var lines = new List<string>();
        camera.Render();
        lines.Add(Current(camera));
        camera.RenderWithShader(shader, "RenderType");
        lines.Add(Current(camera));
        camera.RenderDontRestore();
        lines.Add(Current(camera));
        var owner = new GameObject("gone");
        var gone = (Camera)owner.AddComponent(typeof(Camera));
        NimboEngine.Object.DestroyImmediate(owner);
        lines.Add(Raised(() => gone.Render()));
        lines.Add(Raised(() => camera.RenderToCubemap((Cubemap)null)));
        lines.Add(Raised(() => camera.RenderToCubemap((RenderTexture)null, 1)));
        RenderBuffer screen = new RenderBuffer();
        lines.Add(Raised(() => camera.SetTargetBuffers(new RenderBuffer[9], screen)));
        lines.Add(Raised(() => camera.SetTargetBuffers(new RenderBuffer[0], screen)));
        lines.Add(Raised(() => camera.SetTargetBuffers(new RenderBuffer[2], screen)));
        return string.Join("\n", lines.ToArray());
    }
}
