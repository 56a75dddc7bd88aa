// A light's settings, refusals, shared data, queries and command buffers as a game's script
// meets them.
using System;
using System.Collections.Generic;
using NimboEngine;
using NimboEngine.Rendering;

public static class LightProbe
{
    // A light whose engine object is gone: its calls reach the natives, which find no light.
    static Light Destroyed()
    {
        var owner = new GameObject("gone");
        var light = (Light)owner.AddComponent(typeof(Light));
        NimboEngine.Object.DestroyImmediate(owner);
        return light;
    }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "";
    }

    // The setters' clamps. Answers, in order: intensity after 12 and -1, range after -5 and NaN,
    // spot angle after 200 and 0, shadow strength after 1.5 and 0.5.
    public static float[] Clamps(Light light)
    {
        var results = new List<float>();
        light.intensity = 12; results.Add(light.intensity);
        light.intensity = -1; results.Add(light.intensity);
        light.range = -5; results.Add(light.range);
        light.range = float.NaN; results.Add(light.range);
        light.spotAngle = 200; results.Add(light.spotAngle);
        light.spotAngle = 0; results.Add(light.spotAngle);
        light.shadowStrength = 1.5f; results.Add(light.shadowStrength);
        light.shadowStrength = 0.5f; results.Add(light.shadowStrength);
        return results.ToArray();
    }

    // Values no light takes. Answers, one per line: what each refused setter raised, the accepted
    // shadow resolution read back, and whether a non-square cookie stayed on a spot light.
    public static string Refusals(Light light)
    {
        var lines = new List<string>();
        lines.Add(Raised(() => light.shadowResolution = (LightShadowResolution)4));
        light.shadowResolution = LightShadowResolution.FromQualitySettings;
        lines.Add(((int)light.shadowResolution).ToString());
        lines.Add(Raised(() => light.renderMode = (LightRenderMode)3));
        lines.Add(Raised(() => light.shadows = (LightShadows)3));
        lines.Add(Raised(() => light.shadows = (LightShadows)(-1)));
        Light gone = Destroyed();
        lines.Add(Raised(() => gone.shadows = (LightShadows)7));
        lines.Add(Raised(() => gone.shadows = LightShadows.Hard));
        light.type = LightType.Spot;
        light.cookie = new Texture2D(64, 32);
        lines.Add(light.cookie == null ? "dropped" : "kept");
        return string.Join("\n", lines.ToArray());
    }

    // Sets the first light's colour and answers the second's after it, then the baked flags.
    public static float[] SharedDataAndBaking(Light first, Light second)
    {
        Color before = second.color;
        first.color = Color.green;
        Color after = second.color;
        first.alreadyLightmapped = true;
        return new float[] { before.r, after.r, after.g, first.color.g, first.bakedIndex, first.isBaked ? 1 : 0,
                             first.alreadyLightmapped ? 1 : 0 };
    }

    // The active point lights seen on layer 33.
    public static string PointLightsOnLayer33()
    {
        var names = new List<string>();
        foreach (Light light in Light.GetLights(LightType.Point, 33))
            names.Add(light.name);
        return string.Join(",", names.ToArray());
    }

    // The light's command buffers. Answers, one per line: the count after the same buffer went
    // twice into one event and once into another, the event's list length and whether both
    // elements are that buffer, the count after one removal, what a null buffer, an unknown
    // event and a released buffer raised, and the count after removing all.
    public static string CommandBuffers(Light light)
    {
        var lines = new List<string>();
        var buffer = new CommandBuffer();
        buffer.name = "shadow tweaks";
        light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
        light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
        light.AddCommandBuffer(LightEvent.BeforeScreenspaceMask, buffer);
        lines.Add(light.commandBufferCount.ToString());
        CommandBuffer[] listed = light.GetCommandBuffers(LightEvent.AfterShadowMap);
        lines.Add(listed.Length + " " + listed[0].name + " " + listed[1].name);
        light.RemoveCommandBuffer(LightEvent.AfterShadowMap, buffer);
        lines.Add(light.commandBufferCount.ToString());
        lines.Add(Raised(() => light.AddCommandBuffer(LightEvent.AfterShadowMap, null)));
        Light gone = Destroyed();
        lines.Add(Raised(() => gone.RemoveCommandBuffer(LightEvent.AfterShadowMap, null)));
        lines.Add(Raised(() => gone.RemoveCommandBuffer(LightEvent.AfterShadowMap, buffer)));
        lines.Add(Raised(() => light.AddCommandBuffer((LightEvent)4, buffer)));
        lines.Add(Raised(() => light.RemoveCommandBuffers((LightEvent)(-1))));
        lines.Add(Raised(() => light.GetCommandBuffers((LightEvent)9)));
        light.AddCommandBuffer(LightEvent.BeforeShadowMap, new CommandBuffer());
        light.RemoveCommandBuffers(LightEvent.BeforeShadowMap);
        lines.Add(light.commandBufferCount.ToString());
        var released = new CommandBuffer();
        released.Release();
        lines.Add(Raised(() => light.AddCommandBuffer(LightEvent.AfterShadowMap, released)));
        light.RemoveAllCommandBuffers();
        lines.Add(light.commandBufferCount.ToString());
        return string.Join("\n", lines.ToArray());
    }
}
