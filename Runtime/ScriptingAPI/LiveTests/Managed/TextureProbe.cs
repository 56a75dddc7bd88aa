// Texture, Texture2D, RenderTexture, Cubemap, volume and array calls as a script makes them: each
// scenario runs its calls in order and answers one line per observation, "label=value", with what
// a call raised written as "Class: message". The native test compares the lines and the log.
using System;
using System.Collections.Generic;
using NimboEngine;

public static class TextureProbe
{
    static List<string> s_Lines;

    static void Say(string label, object value) { s_Lines.Add(label + "=" + (value == null ? "null" : value.ToString())); }

    // Runs a call and says what it raised ("none" when it returned).
    static void Try(string label, Action call)
    {
        try { call(); Say(label, "none"); }
        catch (Exception e) { Say(label, e.GetType().FullName + ": " + e.Message); }
    }

    static Texture2D Patterned(int width, int height, bool mipmap)
    {
        Texture2D texture = new Texture2D(width, height, TextureFormat.RGBA32, mipmap);
        Color32[] colors = new Color32[width * height];
        for (int i = 0; i < colors.Length; ++i)
            colors[i] = new Color32 { r = (byte)(i * 37), g = (byte)(i * 11), b = (byte)(255 - i * 5), a = 255 };
        texture.SetPixels32(colors);
        texture.Apply(false);
        return texture;
    }

    // Thousandths: number formatting of floats needs culture data this runtime's class library
    // may lack.
    static string Milli(float value) { return ((int)Math.Round(value * 1000)).ToString(); }

    static bool SameBytes(byte[] a, byte[] b)
    {
        if (a == null || b == null || a.Length != b.Length) return false;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    public static string Run(string scenario)
    {
        s_Lines = new List<string>();
        try
        {
            typeof(TextureProbe).GetMethod(scenario, System.Reflection.BindingFlags.Static |
                                                     System.Reflection.BindingFlags.NonPublic).Invoke(null, null);
        }
        catch (System.Reflection.TargetInvocationException e)
        {
            Say("unexpected", e.InnerException.GetType().FullName + ": " + e.InnerException.Message);
        }
        return string.Join("\n", s_Lines.ToArray());
    }

    static void Creation()
    {
        Try("invalid format", () => new Texture2D(4, 4, (TextureFormat)999, false));
        Texture2D texture = Patterned(4, 4, false);
        texture.name = "locked";
        texture.Apply(false, true);
        Try("GetPixel", () => texture.GetPixel(0, 0));
        Try("SetPixels32", () => texture.SetPixels32(new Color32[16]));
        Try("GetPixels", () => texture.GetPixels());
        Try("EncodeToPNG", () => texture.EncodeToPNG());
        Try("Apply", () => texture.Apply());
        Say("raw length", texture.GetRawTextureData().Length);
        Texture2D destroyed = new Texture2D(4, 4);
        NimboEngine.Object.DestroyImmediate(destroyed);
        Try("PackTextures into a destroyed atlas", () => destroyed.PackTextures(new Texture2D[] { texture }, 0));
        NimboEngine.Object.DestroyImmediate(texture);
    }

    static void Base()
    {
        Texture2D texture = new Texture2D(16, 8, TextureFormat.RGBA32, true);
        Say("size", texture.width + "x" + texture.height);
        Say("dimension", texture.dimension);
        Say("format", texture.format);
        Say("mipmapCount", texture.mipmapCount);
        texture.filterMode = FilterMode.Point;
        texture.anisoLevel = 5;
        texture.wrapMode = TextureWrapMode.Clamp;
        texture.mipMapBias = 0.5f;
        Say("sampler", texture.filterMode + " " + texture.anisoLevel + " " + texture.wrapMode + " " + Milli(texture.mipMapBias));
        Vector2 texel = texture.texelSize;
        Say("texelSize", Milli(texel.x) + " " + Milli(texel.y));
        Say("native", texture.GetNativeTexturePtr() == IntPtr.Zero ? "0" : "set");
        Say("nativeID", texture.GetNativeTextureID());
        Say("Resize", texture.Resize(4, 2));
        Say("resized", texture.width + "x" + texture.height + " " + texture.mipmapCount);
        Say("raw length", texture.GetRawTextureData().Length);
        Say("Resize format", texture.Resize(2, 2, TextureFormat.Alpha8, false));
        Say("resized format", texture.format + " " + texture.GetRawTextureData().Length);
        Texture nothing = null;
        Try("null width", () => Say("width", Texture2DWidth(nothing)));
        NimboEngine.Object.DestroyImmediate(texture);
    }

    static int Texture2DWidth(Texture texture) { return texture.width; }

    static void Pixels()
    {
        Texture2D texture = Patterned(4, 4, true);
        Try("SetPixels32 at mip count", () => texture.SetPixels32(new Color32[1], 3));
        Try("SetPixels32 short block", () => texture.SetPixels32(0, 0, 2, 2, new Color32[3], 0));
        Try("SetPixels32 empty block", () => texture.SetPixels32(1, 1, 0, 0, null, 0));
        Say("GetPixels 65536", texture.GetPixels(0, 0, 65536, 65536, 0));
        Say("GetPixels 65536x32768", texture.GetPixels(0, 0, 65536, 32768, 0));
        Say("GetPixels -65536x65536", texture.GetPixels(0, 0, -65536, 65536, 0));
        Say("GetPixels -3x4", texture.GetPixels(0, 0, -3, 4, 0).Length);
        Say("GetPixels32 past mips", texture.GetPixels32(3));
        Say("GetPixels level 1", texture.GetPixels(1).Length);
        Try("LoadRawTextureData null", () => texture.LoadRawTextureData((byte[])null));

        Texture2D dxt = new Texture2D(16, 16, TextureFormat.DXT5, true);
        Say("DXT5 mip 3", dxt.GetPixels32(3).Length);
        NimboEngine.Object.DestroyImmediate(dxt);

        Texture2D plain = Patterned(4, 4, false);
        Try("LoadRawTextureData short", () => plain.LoadRawTextureData(new byte[10]));
        Texture2D picture = Patterned(16, 16, false);
        byte[] jpg100 = picture.EncodeToJPG(100), jpg0 = picture.EncodeToJPG(0);
        Say("jpg 150 is 100", SameBytes(picture.EncodeToJPG(150), jpg100));
        Say("jpg -5 is 0", SameBytes(picture.EncodeToJPG(-5), jpg0));
        Say("jpg 0 is not 100", !SameBytes(jpg0, jpg100));
        NimboEngine.Object.DestroyImmediate(texture);
        NimboEngine.Object.DestroyImmediate(plain);
        NimboEngine.Object.DestroyImmediate(picture);
    }

    static void RenderTextures()
    {
        RenderTexture rt = new RenderTexture(256, 128, 0);
        foreach (int bits in new int[] { 8, 16, 17, 24, 32, 0, -3 })
        {
            rt.depth = bits;
            Say("depth " + bits, rt.depth);
        }
        Say("pow2 256x128", rt.isPowerOfTwo);
        rt.width = 100;
        Say("pow2 100x128", rt.isPowerOfTwo);
        rt.isPowerOfTwo = true;
        Say("pow2 after set", rt.isPowerOfTwo);
        rt.antiAliasing = 3;
        Say("antiAliasing after 3", rt.antiAliasing);
        rt.antiAliasing = 4;
        Say("antiAliasing after 4", rt.antiAliasing);

        RenderTexture volume = new RenderTexture(32, 32, 0);
        volume.isVolume = true;
        volume.volumeDepth = 4;
        Say("volume", volume.dimension + " " + volume.isVolume + " " + volume.volumeDepth);
        volume.isCubemap = false;
        Say("volume as cube false", volume.dimension + " " + volume.isVolume);

        RenderTexture fresh = new RenderTexture(64, 64, 24);
        Say("created before", fresh.IsCreated());
        RenderBuffer color = fresh.colorBuffer;
        Say("created by colorBuffer", fresh.IsCreated());
        Say("stencil", RenderTexture.SupportsStencil(fresh) + " " + RenderTexture.SupportsStencil(rt));
        Say("enabled", fresh.enabled);

        Say("temporary aa 3", RenderTexture.GetTemporary(64, 64, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 3));
        RenderTexture temp = RenderTexture.GetTemporary(64, 32, 16);
        Say("temporary", temp == null ? "null" : temp.width + "x" + temp.height + " " + temp.depth + " " + temp.IsCreated());
        RenderTexture.ReleaseTemporary(temp);
        RenderTexture.ReleaseTemporary(rt);
        RenderTexture.ReleaseTemporary(null);

        RenderTexture.active = fresh;
        Say("active", RenderTexture.active == fresh);
        fresh.Release();
        Say("active after release", RenderTexture.active == null);
        Say("created after release", fresh.IsCreated());
        NimboEngine.Object.DestroyImmediate(rt);
        NimboEngine.Object.DestroyImmediate(volume);
        NimboEngine.Object.DestroyImmediate(fresh);
    }

    static void Cubes()
    {
        Cubemap cube = new Cubemap(64, TextureFormat.RGBA32, true);
        Say("cube", cube.mipmapCount + " " + cube.format + " " + cube.dimension);
        Say("cube mip 6", cube.GetPixels(CubemapFace.NegativeY, 6).Length);
        Say("cube mip 7", cube.GetPixels(CubemapFace.NegativeY, 7).Length);
        Color before = cube.GetPixel(CubemapFace.NegativeZ, 3, 5);
        cube.SetPixel(CubemapFace.PositiveZ, 3, 5, new Color(1, 0, 0, 1));
        Color red = cube.GetPixel(CubemapFace.PositiveZ, 3, 5);
        Color other = cube.GetPixel(CubemapFace.NegativeZ, 3, 5);
        Say("cube pixel", Milli(red.r) + " " + Milli(red.g) + " " + (Milli(other.r) == Milli(before.r) ? "other face kept" : "other face changed"));
        Color[] face = new Color[32 * 32];
        for (int i = 0; i < face.Length; ++i) face[i] = new Color(0, 1, 0, 1);
        cube.SetPixels(face, CubemapFace.PositiveX, 1);
        Say("cube level 1", Milli(cube.GetPixels(CubemapFace.PositiveX, 1)[100].g));
        cube.SmoothEdges(2);
        cube.Apply(false, true);
        Try("cube GetPixel after Apply", () => cube.GetPixel(CubemapFace.PositiveX, 0, 0));
        Try("cube GetPixels after Apply", () => cube.GetPixels(CubemapFace.PositiveX));
        Try("cube SetPixels after Apply", () => cube.SetPixels(face, CubemapFace.PositiveX));

        Texture3D volume = new Texture3D(8, 4, 2, TextureFormat.RGBA32, true);
        Say("volume", volume.depth + " " + volume.format + " " + volume.dimension);
        Say("volume mip 2", volume.GetPixels(2).Length + " " + volume.GetPixels32(2).Length);
        Color32[] voxels = new Color32[8 * 4 * 2];
        voxels[9] = new Color32 { r = 9, g = 8, b = 7, a = 6 };
        volume.SetPixels32(voxels);
        Say("volume voxel", volume.GetPixels32(0)[9].r);

        Texture2DArray slices = new Texture2DArray(4, 4, 3, TextureFormat.RGBA32, false);
        Say("array", slices.depth + " " + slices.format + " " + slices.dimension);
        Color32[] slice = new Color32[16];
        slice[5] = new Color32 { r = 50, g = 60, b = 70, a = 80 };
        slices.SetPixels32(slice, 2);
        Say("array slice 2", slices.GetPixels32(2)[5].g + " " + slices.GetPixels(2, 0).Length);

        CubemapArray cubes = new CubemapArray(8, 2, TextureFormat.RGBA32, false);
        Say("cube array", cubes.cubemapCount + " " + cubes.format + " " + cubes.dimension);
        Color[] side = new Color[64];
        side[63] = new Color(0, 0, 1, 1);
        cubes.SetPixels(side, CubemapFace.NegativeZ, 1);
        Say("cube array face", Milli(cubes.GetPixels(CubemapFace.NegativeZ, 1)[63].b) + " " + cubes.GetPixels32(CubemapFace.PositiveX, 0).Length);
        cubes.Apply(false, true);
        Try("cube array after Apply", () => cubes.GetPixels32(CubemapFace.PositiveX, 0));

        Try("array bad format", () => new Texture2DArray(4, 4, 2, (TextureFormat)999, false));
        Try("cube array bad format", () => new CubemapArray(8, 1, (TextureFormat)999, false));
        Try("sparse bad format", () => new SparseTexture(256, 256, (TextureFormat)999, 1));
        NimboEngine.Object.DestroyImmediate(cube);
        NimboEngine.Object.DestroyImmediate(volume);
        NimboEngine.Object.DestroyImmediate(slices);
        NimboEngine.Object.DestroyImmediate(cubes);
    }

    // A null Color32[] reaches the engine as no data rather than raising.
    public static string UpdateTileWithNull(SparseTexture texture)
    {
        s_Lines = new List<string>();
        Try("UpdateTile null", () => texture.UpdateTile(0, 0, 0, null));
        Try("UpdateTileRaw null", () => texture.UpdateTileRaw(0, 0, 0, null));
        return string.Join("\n", s_Lines.ToArray());
    }
}
