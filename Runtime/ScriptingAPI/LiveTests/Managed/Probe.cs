// Calls the script API the way a game does and keeps what a call raised, so native tests can
// read the exception's class and message.
using System;
using NimboEngine;

public static class Probe
{
    static string s_Raised = "";

    static string Describe(Exception e) { return e.GetType().FullName + ": " + e.Message; }

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    public static NimboEngine.Object Load(string path, Type type)
    {
        try { return Resources.Load(path, type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static NimboEngine.Object[] LoadAll(string path, Type type)
    {
        try { return Resources.LoadAll(path, type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static NimboEngine.Object GetBuiltinResource(Type type, string path)
    {
        try { return Resources.GetBuiltinResource(type, path); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static NimboEngine.Object LoadAsset(AssetBundle bundle, string name, Type type)
    {
        try { return bundle.LoadAsset_Internal(name, type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static NimboEngine.Object[] LoadAssetWithSubAssets(AssetBundle bundle, string name, Type type)
    {
        try { return bundle.LoadAssetWithSubAssets_Internal(name, type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // The hash's first byte and last byte, or -1 after a raise.
    public static int HashEnds(AssetBundleManifest manifest, string name)
    {
        try
        {
            Hash128 hash = manifest.GetAssetBundleHash(name);
            return (int)(hash.m_u32_0 & 0xFF) << 8 | (int)(hash.m_u32_3 >> 24);
        }
        catch (Exception e) { s_Raised = Describe(e); return -1; }
    }

    // The answer as one text, names joined by ",".
    public static string Names(AssetBundleManifest manifest, int query, string name)
    {
        try
        {
            string[] names = query == 0 ? manifest.GetAllAssetBundles()
                           : query == 1 ? manifest.GetAllAssetBundlesWithVariant()
                           : query == 2 ? manifest.GetDirectDependencies(name)
                           : manifest.GetAllDependencies(name);
            return string.Join(",", names);
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }
    public static ComputeBuffer NewComputeBuffer(int count, int stride, int type)
    {
        try { return new ComputeBuffer(count, stride, (ComputeBufferType)type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Uploads 1 .. count and reads the buffer back into a new array.
    public static int[] FillAndReadBack(ComputeBuffer buffer, int count)
    {
        try
        {
            int[] values = new int[count];
            for (int i = 0; i < count; ++i)
                values[i] = i + 1;
            buffer.SetData(values);
            int[] back = new int[count];
            buffer.GetData(back);
            return back;
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static void SetCounterValue(ComputeBuffer buffer, int value)
    {
        try { buffer.SetCounterValue((uint)value); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void CopyCount(ComputeBuffer source, ComputeBuffer destination, int offset)
    {
        try { ComputeBuffer.CopyCount(source, destination, offset); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void SetRandomWriteTarget(int index, ComputeBuffer buffer, bool preserveCounterValue)
    {
        try { Graphics.SetRandomWriteTarget(index, buffer, preserveCounterValue); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void ReleaseComputeBuffer(ComputeBuffer buffer)
    {
        try { buffer.Release(); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static Texture2D NewTexture2D(int width, int height, int format, bool mipmap, bool linear)
    {
        try { return new Texture2D(width, height, (TextureFormat)format, mipmap, linear); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static void UpdateExternalTexture(Texture2D texture, long nativeTex)
    {
        try { texture.UpdateExternalTexture(new IntPtr(nativeTex)); }
        catch (Exception e) { s_Raised = Describe(e); }
    }
}
