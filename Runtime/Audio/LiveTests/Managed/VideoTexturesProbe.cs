// The movie and webcam texture script calls as a game maker's scripts use them: each case runs one
// use and answers what it read back, or the exception it raised as "Type: message".
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;

public static class VideoTexturesProbe
{
    static WebCamTexture s_Camera;

    public static string Run(string what)
    {
        try
        {
            return Case(what);
        }
        catch (Exception e)
        {
            return e.GetType().FullName + ": " + e.Message;
        }
    }

    static string Length<T>(T[] array) { return array == null ? "null" : array.Length.ToString(); }

    static string Case(string what)
    {
        switch (what)
        {
        // Every internal call of the two texture classes, as "Class::method".
        case "declared":
        {
            List<string> names = new List<string>();
            foreach (Type type in new Type[] { typeof(WebCamTexture), typeof(MovieTexture) })
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(type.FullName + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }
        // The devices, then a texture on the first one, started: its name and size.
        case "start":
        {
            WebCamDevice[] devices = WebCamTexture.devices;
            s_Camera = new WebCamTexture();
            s_Camera.Play();
            string listed = "";
            foreach (WebCamDevice device in devices)
                listed += device.name + "," + device.isFrontFacing + ",";
            return devices.Length + "," + listed + s_Camera.deviceName + "," +
                   s_Camera.isPlaying + "," + s_Camera.width + "x" + s_Camera.height;
        }
        case "pixels32Null": return Length(s_Camera.GetPixels32());
        case "pixels32Same":
        {
            Color32[] mine = new Color32[640 * 480];
            return (s_Camera.GetPixels32(mine) == mine).ToString();
        }
        case "pixels32Wrong": return Length(s_Camera.GetPixels32(new Color32[10]));
        case "pixelsHuge": return Length(s_Camera.GetPixels(0, 0, 65536, 65536));
        case "pixelsWide": return Length(s_Camera.GetPixels(0, 0, 40000, 40000));
        case "pixelsBlock": return Length(s_Camera.GetPixels(1, 2, 3, 4)) + "," + Length(s_Camera.GetPixels(0, 0, -3, 4));
        case "requests":
        {
            s_Camera.requestedWidth = 320;
            s_Camera.requestedHeight = 240;
            s_Camera.requestedFPS = 15.5f;
            s_Camera.deviceName = "Elsewhere";
            string read = s_Camera.requestedWidth + "x" + s_Camera.requestedHeight + "@" + s_Camera.requestedFPS + "," + s_Camera.deviceName + "," +
                   s_Camera.videoRotationAngle + "," + s_Camera.videoVerticallyMirrored;
            s_Camera.deviceName = "Desk Cam";
            return read;
        }
        // Played again after a Stop: the requests apply now.
        case "replay":
        {
            s_Camera.Play();
            string read = s_Camera.isPlaying + "," + s_Camera.width + "x" + s_Camera.height;
            s_Camera.Stop();
            return read;
        }
        // Stopped: a pixel reads zero and the blocks come back zeroed.
        case "stopped":
        {
            s_Camera.Stop();
            Color pixel = s_Camera.GetPixel(0, 0);
            return s_Camera.isPlaying + "," + pixel.r + "," + Length(s_Camera.GetPixels(0, 0, 2, 2));
        }
        case "destroyedCamera":
        {
            WebCamTexture gone = new WebCamTexture("Nowhere");
            NimboEngine.Object.DestroyImmediate(gone);
            return gone.isPlaying.ToString();
        }
        }
        return "unknown case " + what;
    }

    // A movie the engine made, as a script sees it before it plays and while it plays.
    public static string Movie(MovieTexture movie)
    {
        try
        {
            string before = movie.duration + "," + movie.isPlaying + "," + movie.loop;
            movie.loop = true;
            movie.Play();
            string playing = movie.isPlaying + "," + movie.loop + "," + (movie.audioClip == null);
            movie.Pause();
            string paused = movie.isPlaying.ToString();
            movie.Stop();
            NimboEngine.Object.DestroyImmediate(movie);
            string gone;
            try
            {
                gone = movie.duration.ToString();
            }
            catch (Exception e)
            {
                gone = e.GetType().FullName;
            }
            return before + "|" + playing + "|" + paused + "|" + gone;
        }
        catch (Exception e)
        {
            return e.GetType().FullName + ": " + e.Message;
        }
    }
}
