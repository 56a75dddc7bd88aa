// The sky component's material and the graphics settings' built-in shader slots as a game's
// script meets them.
using System;
using System.Collections.Generic;
using NimboEngine;
using NimboEngine.Rendering;

public static class SkyboxProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName; }
        return "";
    }

    // Answers, one per line: the material read back after setting it, after setting null, and
    // what a sky whose engine object is gone raised.
    public static string Material(Skybox sky, Material material)
    {
        var lines = new List<string>();
        sky.material = material;
        lines.Add(sky.material == material ? "same" : "other");
        sky.material = null;
        lines.Add(sky.material == null ? "null" : "kept");
        var owner = new GameObject("gone");
        var gone = (Skybox)owner.AddComponent(typeof(Skybox));
        NimboEngine.Object.DestroyImmediate(owner);
        lines.Add(Raised(() => { var m = gone.material; }));
        return string.Join("\n", lines.ToArray());
    }

    // Answers, one per line: the deferred-shading mode read through kind 9 after disabling it,
    // the halo slot's shader and mode after a custom shader is set, and its shader after null.
    public static string Slots(Shader shader)
    {
        var lines = new List<string>();
        GraphicsSettings.SetShaderMode(BuiltinShaderType.DeferredShading, BuiltinShaderMode.Disabled);
        lines.Add(((int)GraphicsSettings.GetShaderMode((BuiltinShaderType)9)).ToString());
        GraphicsSettings.SetCustomShader(BuiltinShaderType.LightHalo, shader);
        lines.Add(GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == shader ? "same" : "other");
        lines.Add(((int)GraphicsSettings.GetShaderMode(BuiltinShaderType.LightHalo)).ToString());
        GraphicsSettings.SetCustomShader(BuiltinShaderType.LightHalo, null);
        lines.Add(GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == null ? "null" : "kept");
        return string.Join("\n", lines.ToArray());
    }
}
