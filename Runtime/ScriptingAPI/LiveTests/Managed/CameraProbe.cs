// A camera's settings, lists, rendering calls, command buffers and picking as a game's script
// calls them; each method answers one line per step.
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;
using NimboEngine.Rendering;

public static class CameraProbe
{
    static string Raised(Action call)
    {
        try { call(); }
        catch (TargetInvocationException e) { return e.InnerException.GetType().FullName + ": " + e.InnerException.Message; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "none";
    }

    // To three decimals, trailing zeros dropped; made from integers, which the runtime formats
    // without the native number helpers.
    static string Text(float value)
    {
        long thousandths = (long)Math.Round(value * 1000.0);
        string text = (thousandths < 0 ? "-" : "") + (Math.Abs(thousandths) / 1000).ToString();
        long fraction = Math.Abs(thousandths) % 1000;
        return fraction == 0 ? text : text + "." + fraction.ToString().PadLeft(3, '0').TrimEnd('0');
    }

    static string Join(List<string> lines) { return string.Join("\n", lines.ToArray()); }

    // A camera whose engine object is gone.
    static Camera Gone()
    {
        var owner = new GameObject("gone");
        var camera = (Camera)owner.AddComponent(typeof(Camera));
        NimboEngine.Object.DestroyImmediate(owner);
        return camera;
    }

    static CommandBuffer[] s_Kept = new CommandBuffer[3];
    public static CommandBuffer Kept(int index) { return s_Kept[index]; }

    // Refused cull distances copy nothing; the getter hands out a fresh copy; motion vectors bring
    // the depth bit; the field of view resets to its default.
    public static string Settings(Camera camera)
    {
        var lines = new List<string>();
        var distances = new float[32];
        for (int i = 0; i < distances.Length; ++i) distances[i] = 7;
        camera.layerCullDistances = distances;
        var ones = new float[31];
        for (int i = 0; i < ones.Length; ++i) ones[i] = 1;
        lines.Add(Raised(() => { camera.layerCullDistances = ones; }));
        lines.Add(Raised(() => { camera.layerCullDistances = null; }));
        float[] first = camera.layerCullDistances;
        float[] second = camera.layerCullDistances;
        first[0] = 99;
        lines.Add(first.Length + " " + Text(second[0]) + " " + Text(camera.layerCullDistances[0]) + " " + ReferenceEquals(first, second));
        camera.depthTextureMode = DepthTextureMode.MotionVectors;
        lines.Add(((int)camera.depthTextureMode).ToString());
        camera.fieldOfView = 30;
        camera.ResetFieldOfView();
        lines.Add(Text(camera.fieldOfView));
        return Join(lines);
    }

    // The viewport rect after a pixel rect was set.
    public static string PixelRect(Camera camera)
    {
        camera.rect = new Rect(0.25f, 0.25f, 0.5f, 0.5f);
        camera.pixelRect = new Rect(10, 10, 20, 20);
        Rect rect = camera.rect;
        return Text(rect.x) + " " + Text(rect.y) + " " + Text(rect.width) + " " + Text(rect.height);
    }

    // Element 12 (view) or 0 (projection) of an eye's matrix: set, after the reset, and from the
    // pair of both eyes after the reset.
    public static string StereoMatrices(Camera camera)
    {
        var lines = new List<string>();
        Matrix4x4 view = Matrix4x4.identity;
        view.m03 = 3;
        camera.SetStereoViewMatrix(Camera.StereoscopicEye.Left, view);
        lines.Add(Text(camera.GetStereoViewMatrix(Camera.StereoscopicEye.Left).m03));
        camera.ResetStereoViewMatrices();
        lines.Add(Text(camera.GetStereoViewMatrix(Camera.StereoscopicEye.Left).m03) + " " + Text(camera.GetStereoViewMatrices()[0].m03));
        Matrix4x4 projection = Matrix4x4.identity;
        projection.m00 = 4;
        camera.SetStereoProjectionMatrix(Camera.StereoscopicEye.Right, projection);
        lines.Add(Text(camera.GetStereoProjectionMatrix(Camera.StereoscopicEye.Right).m00));
        camera.ResetStereoProjectionMatrices();
        lines.Add(Text(camera.GetStereoProjectionMatrix(Camera.StereoscopicEye.Right).m00) + " " + Text(camera.GetStereoProjectionMatrices()[1].m00));
        return Join(lines);
    }

    static string Names(Camera[] cameras)
    {
        var names = new List<string>();
        foreach (Camera camera in cameras) names.Add(camera == null ? "null" : camera.name);
        return string.Join(",", names.ToArray());
    }

    // GetAllCameras into an array of the exact size, a longer one and a shorter one; then main.
    public static string Lists()
    {
        var lines = new List<string>();
        int count = Camera.allCamerasCount;
        var exact = new Camera[count];
        lines.Add(count + " " + Camera.GetAllCameras(exact) + " " + Names(exact));
        var longer = new Camera[count + 2];
        for (int i = 0; i < longer.Length; ++i) longer[i] = exact[0];
        lines.Add(Camera.GetAllCameras(longer) + " " + Names(longer));
        lines.Add(Names(Camera.allCameras));
        lines.Add(Raised(() => Camera.GetAllCameras(new Camera[count - 1])));
        lines.Add(Raised(() => Camera.GetAllCameras(null)));
        return Join(lines);
    }

    // A short array, refused again and again, as a script retrying every frame would.
    public static string ShortArrayRepeated(int times)
    {
        int refused = 0;
        for (int i = 0; i < times; ++i)
        {
            try { Camera.GetAllCameras(new Camera[0]); }
            catch (ArgumentException) { ++refused; }
        }
        return refused.ToString();
    }

    public static string MainCamera()
    {
        Camera main = Camera.main;
        return main == null ? "null" : main.name;
    }

    // Refused target buffers, cube renders and copies, a current camera cleared, and the frustum
    // corners at z = 10 with how far each lies off the ray through its viewport corner.
    public static string Rendering(Camera camera)
    {
        Camera gone = Gone();
        var lines = new List<string>();
        var screen = new RenderBuffer();
        lines.Add(Raised(() => camera.SetTargetBuffers(new RenderBuffer[9], screen)));
        lines.Add(Raised(() => camera.SetTargetBuffers(new RenderBuffer[0], screen)));
        bool cube = true, cubeRT = true, goneCube = true;
        lines.Add(Raised(() => { cube = camera.RenderToCubemap((Cubemap)null); cubeRT = camera.RenderToCubemap((RenderTexture)null, 1); goneCube = gone.RenderToCubemap((RenderTexture)null); }) + " " + cube + " " + cubeRT + " " + goneCube);
        lines.Add(Raised(() => camera.CopyFrom(null)));
        lines.Add(Raised(() => gone.CopyFrom(null)));
        lines.Add(Raised(() => gone.CopyFrom(camera)));
        Camera.SetupCurrent(camera);
        lines.Add(Camera.current == camera ? "current" : "not current");
        lines.Add(Raised(() => Camera.SetupCurrent(null)) + " " + (Camera.current == null ? "none" : "still current"));

        var corners = new Vector3[4];
        var viewport = new Rect(0.25f, 0.0f, 0.5f, 1.0f);
        camera.CalculateFrustumCorners(viewport, 10, Camera.MonoOrStereoscopicEye.Mono, corners);
        float[] xs = { viewport.x, viewport.x, viewport.x + viewport.width, viewport.x + viewport.width };
        float[] ys = { viewport.y, viewport.y + viewport.height, viewport.y + viewport.height, viewport.y };
        for (int i = 0; i < 4; ++i)
        {
            // The camera looks down world +z from the origin, so camera and world axes agree.
            Vector3 along = camera.ViewportPointToRay(new Vector3(xs[i], ys[i], 0)).direction;
            float off = 1 - Vector3.Dot(corners[i].normalized, along.normalized);
            lines.Add(Text(corners[i].z) + " " + (Math.Abs(off) < 1e-5f ? "on ray" : "off ray " + Text(off)));
        }
        lines.Add(Raised(() => camera.CalculateFrustumCorners(viewport, 10, Camera.MonoOrStereoscopicEye.Mono, new Vector3[3])));
        return Join(lines);
    }

    // Buffer checks before self, a buffer added twice and removed at once, fresh wrappers from
    // GetCommandBuffers, and an event outside CameraEvent. The buffer and two listed wrappers are
    // kept for the native side to read their references.
    public static string CommandBuffers(Camera camera)
    {
        Camera gone = Gone();
        CommandBuffer[] kept = s_Kept;
        var lines = new List<string>();
        lines.Add(Raised(() => gone.AddCommandBuffer(CameraEvent.AfterSkybox, null)));
        lines.Add(Raised(() => camera.RemoveCommandBuffer(CameraEvent.AfterSkybox, null)));
        var buffer = new CommandBuffer();
        lines.Add(Raised(() => gone.AddCommandBuffer(CameraEvent.AfterSkybox, buffer)));
        camera.AddCommandBuffer(CameraEvent.AfterSkybox, buffer);
        camera.AddCommandBuffer(CameraEvent.AfterSkybox, buffer);
        camera.AddCommandBuffer(CameraEvent.BeforeGBuffer, buffer);
        lines.Add(camera.commandBufferCount.ToString());
        CommandBuffer[] listed = camera.GetCommandBuffers(CameraEvent.AfterSkybox);
        lines.Add(listed.Length + " " + ReferenceEquals(listed[0], buffer) + " " + ReferenceEquals(listed[0], listed[1]));
        kept[0] = buffer;
        kept[1] = listed[0];
        kept[2] = listed[1];
        lines.Add(Raised(() => camera.AddCommandBuffer((CameraEvent)23, buffer)));
        lines.Add(Raised(() => camera.GetCommandBuffers((CameraEvent)(-1))));
        lines.Add(Raised(() => camera.RemoveCommandBuffers((CameraEvent)int.MaxValue)));
        return Join(lines);
    }

    public static string RemoveBuffer(Camera camera, CommandBuffer buffer)
    {
        camera.RemoveCommandBuffer(CameraEvent.AfterSkybox, buffer);
        string counts = camera.GetCommandBuffers(CameraEvent.AfterSkybox).Length + " " + camera.commandBufferCount;
        camera.RemoveAllCommandBuffers();
        return counts + " " + camera.commandBufferCount;
    }

    static GameObject Pick(Camera camera, Ray ray, float distance, bool flat)
    {
        const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static;
        if (flat)
            return (GameObject)typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry2D", flags)
                .Invoke(null, new object[] { camera, ray, distance, -1 });
        return (GameObject)typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry", flags)
            .Invoke(null, new object[] { camera, ray, distance, -1, 1 });
    }

    // The picked game object's name (or null) for a zero distance, a zero direction, a proper
    // ray in 3D and in 2D, and a proper ray from a camera whose engine object is gone.
    public static string Picks(Camera camera)
    {
        Camera gone = Gone();
        var lines = new List<string>();
        var ray = new Ray(Vector3.zero, new Vector3(0, 0, 5));
        var still = new Ray(Vector3.zero, Vector3.zero);
        foreach (GameObject picked in new[] { Pick(camera, ray, 0, false), Pick(gone, still, 10, false),
                                              Pick(camera, ray, 10, false), Pick(camera, ray, 10, true) })
            lines.Add(picked == null ? "null" : picked.name);
        lines.Add(Raised(() => Pick(gone, ray, 10, false)));
        return Join(lines);
    }
}
