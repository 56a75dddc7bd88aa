// The light probe proxy volume's calls as a game's script meets them: setters stored without
// clamping, the custom box, the world bounds, and a destroyed volume's null reference.
using System;
using NimboEngine;

public static class LightProbeProxyVolumeProbe
{
    public static string Settings(LightProbeProxyVolume volume)
    {
        volume.gridResolutionX = 64;
        volume.probeDensity = 3.0f;
        volume.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting;
        volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
        volume.sizeCustom = new Vector3(2, 4, 6);
        volume.originCustom = new Vector3(1, 0, 0);
        volume.Update();
        Bounds world = volume.boundsGlobal;
        // Whole numbers only: the runtime's float formatting needs a native library the test folder lacks.
        return volume.gridResolutionX + "\n" + (int)volume.probeDensity + "\n" + (int)volume.refreshMode + "\n" +
               (int)volume.boundingBoxMode + "\n" + (int)volume.sizeCustom.z + "\n" + (int)volume.originCustom.x + "\n" +
               (int)world.center.x + "\n" + (LightProbeProxyVolume.isFeatureSupported ? 1 : 0);
    }

    public static string Destroyed()
    {
        var owner = new GameObject("gone");
        var gone = (LightProbeProxyVolume)owner.AddComponent(typeof(LightProbeProxyVolume));
        NimboEngine.Object.DestroyImmediate(owner);
        try { gone.probeDensity = 1; }
        catch (Exception e) { return e.GetType().FullName; }
        return "";
    }
}
