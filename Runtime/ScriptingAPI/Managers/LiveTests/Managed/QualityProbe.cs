// The quality and render settings as a game's script meets them: level changes by index and by
// step, the clamps of the current level's fields, the queued frames and the render settings'
// fields with their deferred clamps.
using System;
using System.Collections.Generic;
using NimboEngine;
using NimboEngine.Rendering;

public static class QualityProbe
{
    // Floats in thousandths: the class library's float formatting needs a native library the
    // player does not ship.
    static string F(float value)
    {
        return ((int)Math.Round(value * 1000f)).ToString();
    }

    public static string Names()
    {
        return string.Join(",", QualitySettings.names);
    }

    // The level after SetQualityLevel(index, apply), after IncreaseLevel and after DecreaseLevel.
    public static string Level(int index, bool apply)
    {
        QualitySettings.SetQualityLevel(index, apply);
        int set = QualitySettings.GetQualityLevel();
        QualitySettings.IncreaseLevel(apply);
        int up = QualitySettings.currentLevel;
        QualitySettings.DecreaseLevel(apply);
        return set + " " + up + " " + QualitySettings.GetQualityLevel();
    }

    public static void Select(int index, bool apply)
    {
        QualitySettings.SetQualityLevel(index, apply);
    }

    public static void SetAntiAliasing(int value)
    {
        QualitySettings.antiAliasing = value;
    }

    // Sets one field of the current level by name and answers what it reads back.
    public static string Field(string name, float value)
    {
        int i = (int)value;
        switch (name)
        {
            case "shadowCascades": QualitySettings.shadowCascades = i; return QualitySettings.shadowCascades.ToString();
            case "asyncUploadBufferSize": QualitySettings.asyncUploadBufferSize = i; return QualitySettings.asyncUploadBufferSize.ToString();
            case "asyncUploadTimeSlice": QualitySettings.asyncUploadTimeSlice = i; return QualitySettings.asyncUploadTimeSlice.ToString();
            case "shadowProjection": QualitySettings.shadowProjection = (ShadowProjection)i; return ((int)QualitySettings.shadowProjection).ToString();
            case "shadows": QualitySettings.shadows = (ShadowQuality)i; return ((int)QualitySettings.shadows).ToString();
            case "shadowResolution": QualitySettings.shadowResolution = (ShadowResolution)i; return ((int)QualitySettings.shadowResolution).ToString();
            case "shadowDistance": QualitySettings.shadowDistance = value; return F(QualitySettings.shadowDistance);
            case "shadowCascade2Split": QualitySettings.shadowCascade2Split = value; return F(QualitySettings.shadowCascade2Split);
            case "shadowCascade4Split":
                QualitySettings.shadowCascade4Split = new Vector3(value, -value, 0.5f);
                Vector3 split = QualitySettings.shadowCascade4Split;
                return F(split.x) + " " + F(split.y) + " " + F(split.z);
            case "pixelLightCount": QualitySettings.pixelLightCount = i; return QualitySettings.pixelLightCount.ToString();
            case "softParticles": QualitySettings.softParticles = i != 0; return QualitySettings.softParticles.ToString();
            case "lodBias": QualitySettings.lodBias = value; return F(QualitySettings.lodBias);
            case "maxQueuedFrames": QualitySettings.maxQueuedFrames = i; return QualitySettings.maxQueuedFrames.ToString();
            case "colorSpace": return (int)QualitySettings.desiredColorSpace + " " + (int)QualitySettings.activeColorSpace;
        }
        return "unknown " + name;
    }

    // Reflection bounces 9, then fog density 3 read before and after the consistency check that
    // the default reflection resolution's setter runs.
    public static string RenderClamps()
    {
        RenderSettings.reflectionBounces = 9;
        var lines = new List<string>();
        lines.Add(RenderSettings.reflectionBounces.ToString());
        RenderSettings.fogDensity = 3f;
        lines.Add(F(RenderSettings.fogDensity));
        RenderSettings.defaultReflectionResolution = 1;
        lines.Add(F(RenderSettings.fogDensity));
        lines.Add(RenderSettings.defaultReflectionResolution.ToString());
        return string.Join(" ", lines.ToArray());
    }

    // Sets an ambient probe whose every coefficient is value.
    public static void AmbientProbe(float value)
    {
        RenderSettings.ambientMode = AmbientMode.Custom;
        var probe = new SphericalHarmonicsL2();
        for (int rgb = 0; rgb < 3; ++rgb)
            for (int c = 0; c < 9; ++c)
                probe[rgb, c] = value;
        RenderSettings.ambientProbe = probe;
    }
}

// The behaviour the folder's scene holds, so the assembly is the game's.
public class QualityProbeBehaviour : MonoBehaviour
{
}
