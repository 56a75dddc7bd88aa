// Calls the script API the way a game does and keeps what a call raised, so native tests can
// read the exception's class and message.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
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

    public static ResourceRequest LoadAsync(string path, Type type) { return Resources.LoadAsync(path, type); }
    public static string RequestPath(ResourceRequest request)
    {
        FieldInfo path = typeof(ResourceRequest).GetField("m_Path", BindingFlags.NonPublic | BindingFlags.Instance);
        return (string)path.GetValue(request);
    }
    public static NimboEngine.Object RequestAsset(ResourceRequest request) { return request.asset; }
    public static AsyncOperation UnloadUnusedAssets() { return Resources.UnloadUnusedAssets(); }
    // Every unreachable object finalized.
    public static void CollectGarbage()
    {
        for (int i = 0; i < 2; ++i)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
    public static void UnloadAsset(NimboEngine.Object asset)
    {
        try { Resources.UnloadAsset(asset); }
        catch (Exception e) { s_Raised = Describe(e); }
    }
    public static string TextOf(TextAsset asset) { return asset.text; }
    public static byte[] BytesOf(TextAsset asset) { return asset.bytes; }
    // How many of each call's results are the given object: all objects, then the visible ones.
    public static string Found(NimboEngine.Object target)
    {
        int all = 0, visible = 0;
        foreach (NimboEngine.Object o in Resources.FindObjectsOfTypeAll(typeof(TextAsset)))
            if (o == target) ++all;
        foreach (NimboEngine.Object o in NimboEngine.Object.FindObjectsOfType(typeof(TextAsset)))
            if (o == target) ++visible;
        return all + " " + visible;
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

    // Kernel index and thread-group sizes, as numbers (formatting would need culture support).
    public static int[] ComputeKernel(ComputeShader shader, string name)
    {
        try
        {
            int kernel = shader.FindKernel(name);
            uint x, y, z;
            shader.GetKernelThreadGroupSizes(kernel, out x, out y, out z);
            return new int[] { kernel, (int)x, (int)y, (int)z };
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // The sizes a bad kernel index leaves in the out values.
    public static int[] ComputeBadGroupSizes(ComputeShader shader, int kernel)
    {
        uint x = 9, y = 9, z = 9;
        try { shader.GetKernelThreadGroupSizes(kernel, out x, out y, out z); }
        catch (Exception e) { s_Raised = Describe(e); }
        return new int[] { (int)x, (int)y, (int)z };
    }

    public static void ComputeDispatch(ComputeShader shader, string kernelName, ComputeBuffer buffer, float scale)
    {
        try
        {
            int kernel = shader.FindKernel(kernelName);
            shader.SetFloat("scale", scale);
            shader.SetFloats("weights", 1.0f, 2.0f, 3.0f, 4.0f);
            shader.SetBuffer(kernel, "result", buffer);
            shader.Dispatch(kernel, 4, 1, 1);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static int[] ComputeBufferShape(ComputeBuffer buffer)
    {
        try { return new int[] { buffer.count, buffer.stride }; }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static void DrawProceduralIndirect(ComputeBuffer buffer)
    {
        try { Graphics.DrawProceduralIndirect(MeshTopology.Triangles, buffer, 0); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void ClearDepthOnly()
    {
        try { GL.Clear(true, false, new Color { r = 0, g = 1, b = 0, a = 1 }, 0.5f); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // Load actions with bits above the low byte, which the call drops.
    public static void SetFullSetup(RenderBuffer color, RenderBuffer depth)
    {
        try { Graphics.SetRenderTarget(new[] { color }, depth, new[] { 0x102 }, new[] { 0x301 }, 2, 1); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void SetScreenTargetWithTextureDepth(RenderBuffer screenColor, RenderBuffer depth)
    {
        try { Graphics.SetRenderTarget(screenColor, depth); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // The buffer's native pointer as a number (0 when the call raised).
    public static long NativeBufferPointer(ComputeBuffer buffer)
    {
        try { return buffer.GetNativeBufferPtr().ToInt64(); }
        catch (Exception e) { s_Raised = Describe(e); return 0; }
    }

    public static void ComputeDispatchIndirect(ComputeShader shader, ComputeBuffer arguments)
    {
        try { shader.DispatchIndirect(0, arguments, 4); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void ReleaseComputeBuffer(ComputeBuffer buffer)
    {
        try { buffer.Release(); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // Shader values go back to native code as one flat float array (formatting numbers here
    // would start the runtime's culture support, which the test folder lacks): null for no array.
    static void Add(List<float> to, float[] values) { if (values != null) to.AddRange(values); }
    static void Add(List<float> to, Vector4 v) { to.Add(v.x); to.Add(v.y); to.Add(v.z); to.Add(v.w); }
    // The diagonal and the translation of a matrix.
    static void Add(List<float> to, Matrix4x4 m) { to.AddRange(new[] { m.m00, m.m11, m.m22, m.m33, m.m03, m.m13, m.m23 }); }
    static int Version(object list)
    {
        return (int)list.GetType().GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
    }
    // Count, capacity and version change of a list after a fill.
    static void AddShape<T>(List<float> to, List<T> list, int versionBefore)
    {
        to.Add(list.Count);
        to.Add(list.Capacity);
        to.Add(Version(list) - versionBefore);
    }

    // Float, int, vector, color, matrix, and 1 when the texture is null.
    public static float[] ShaderGlobalReads(int floatId, int vectorId, int matrixId, int textureId)
    {
        try
        {
            var result = new List<float>();
            result.Add(Shader.GetGlobalFloat(floatId));
            result.Add(Shader.GetGlobalInt(floatId));
            Add(result, Shader.GetGlobalVector(vectorId));
            Color color = Shader.GetGlobalColor(vectorId);
            result.AddRange(new[] { color.r, color.g, color.b, color.a });
            Add(result, Shader.GetGlobalMatrix(matrixId));
            result.Add(Shader.GetGlobalTexture(textureId) == null ? 1 : 0);
            return result.ToArray();
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Writes 1.5, (1, 2, 3, 4) and a matrix whose elements are 0 .. 15 in memory order.
    public static void ShaderGlobalWrites(int floatId, int vectorId, int matrixId)
    {
        try
        {
            Shader.SetGlobalFloat(floatId, 1.5f);
            Shader.SetGlobalVector(vectorId, new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            var matrix = new Matrix4x4 { m10 = 1, m20 = 2, m30 = 3, m01 = 4, m11 = 5, m21 = 6, m31 = 7, m02 = 8,
                                         m12 = 9, m22 = 10, m32 = 11, m03 = 12, m13 = 13, m23 = 14, m33 = 15 };
            Shader.SetGlobalMatrix(matrixId, matrix);
            Shader.SetGlobalTexture(floatId, null);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // Whether the keyword is on before, after enabling and after disabling it (1 for on).
    public static float[] ShaderKeyword(string keyword)
    {
        try
        {
            bool before = Shader.IsKeywordEnabled(keyword);
            Shader.EnableKeyword(keyword);
            bool on = Shader.IsKeywordEnabled(keyword);
            Shader.DisableKeyword(keyword);
            bool after = Shader.IsKeywordEnabled(keyword);
            return new float[] { before ? 1 : 0, on ? 1 : 0, after ? 1 : 0 };
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Sets 1 .. count as an array (or a list, whose capacity exceeds its count).
    public static void SetGlobalFloats(int id, int count, bool asList)
    {
        try
        {
            var values = new List<float>(count + 3);
            for (int i = 0; i < count; ++i)
                values.Add(i + 1);
            if (asList)
                Shader.SetGlobalFloatArray(id, values);
            else
                Shader.SetGlobalFloatArray(id, values.ToArray());
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static float[] GetGlobalFloats(int id)
    {
        try { return Shader.GetGlobalFloatArray(id); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Fills a list of capacity 8 holding one element: its shape, then its values.
    public static float[] FillGlobalFloatList(int id)
    {
        try
        {
            var list = new List<float>(8);
            list.Add(9);
            int version = Version(list);
            Shader.GetGlobalFloatArray(id, list);
            var result = new List<float>();
            AddShape(result, list, version);
            result.AddRange(list);
            return result.ToArray();
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Sets two vectors, then reads them as an array and into a list of capacity 1 (shape, values).
    public static float[] GlobalVectorRoundTrip(int id)
    {
        try
        {
            Shader.SetGlobalVectorArray(id, new[] { new Vector4 { x = 0.5f, y = 0.25f, z = 1, w = 2 },
                                                    new Vector4 { x = 3, y = 4, z = 5, w = 6 } });
            var result = new List<float>();
            foreach (Vector4 v in Shader.GetGlobalVectorArray(id))
                Add(result, v);
            var list = new List<Vector4>(1);
            int version = Version(list);
            Shader.GetGlobalVectorArray(id, list);
            AddShape(result, list, version);
            foreach (Vector4 v in list)
                Add(result, v);
            return result.ToArray();
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Sets two matrices from a list, reads them as an array, then the shape of an empty list filled.
    public static float[] GlobalMatrixRoundTrip(int id)
    {
        try
        {
            var values = new List<Matrix4x4>();
            for (int i = 1; i <= 2; ++i)
                values.Add(new Matrix4x4 { m00 = i, m11 = i, m22 = i, m33 = 1, m03 = 10 * i, m13 = 20 * i, m23 = 30 * i });
            Shader.SetGlobalMatrixArray(id, values);
            var result = new List<float>();
            foreach (Matrix4x4 m in Shader.GetGlobalMatrixArray(id))
                Add(result, m);
            var list = new List<Matrix4x4>();
            int version = Version(list);
            Shader.GetGlobalMatrixArray(id, list);
            AddShape(result, list, version);
            return result.ToArray();
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // A block's float array, a list filled from it (shape), its vector and matrix arrays and the
    // count of a float read of the vector's name (-1 for null); then a read after Dispose, whose
    // raise is kept.
    public static float[] PropertyBlockRoundTrip(int floatId, int vectorId, int matrixId)
    {
        var block = new MaterialPropertyBlock();
        var result = new List<float>();
        try
        {
            block.SetFloatArray(floatId, new List<float> { 1, 2, 3 });
            block.SetVectorArray(vectorId, new[] { new Vector4 { x = 1, y = 2, z = 3, w = 4 } });
            block.SetMatrixArray(matrixId, new[] { new Matrix4x4 { m00 = 2, m11 = 2, m22 = 2, m33 = 1 } });
            Add(result, block.GetFloatArray(floatId));
            var list = new List<float>();
            int version = Version(list);
            block.GetFloatArray(floatId, list);
            AddShape(result, list, version);
            foreach (Vector4 v in block.GetVectorArray(vectorId))
                Add(result, v);
            foreach (Matrix4x4 m in block.GetMatrixArray(matrixId))
                Add(result, m);
            result.Add(block.GetFloatArray(vectorId) == null ? -1 : 0);
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
        block.Dispose();
        try { block.GetFloatArray(floatId); }
        catch (Exception e) { s_Raised = Describe(e); }
        block.Dispose();
        return result.ToArray();
    }
    public static Texture2D NewTexture2D(int width, int height, int format, bool mipmap, bool linear)
    {
        try { return new Texture2D(width, height, (TextureFormat)format, mipmap, linear); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // A new atlas holding the four textures, or null when packing failed.
    public static Rect[] PackTextures(Texture2D a, Texture2D b, Texture2D c, Texture2D d, int padding, int maximumAtlasSize)
    {
        try
        {
            s_Atlas = new Texture2D(4, 4);
            return s_Atlas.PackTextures(new Texture2D[] { a, b, c, d }, padding, maximumAtlasSize);
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }
    static Texture2D s_Atlas;
    public static Texture2D TakeAtlas() { Texture2D atlas = s_Atlas; s_Atlas = null; return atlas; }

    public static void UpdateExternalTexture(Texture2D texture, long nativeTex)
    {
        try { texture.UpdateExternalTexture(new IntPtr(nativeTex)); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // "null" when no shader has the name; else whether it runs here, then the global LOD before
    // and after setting it to lod, which also becomes the shader's own limit.
    public static string ShaderFind(string name, int lod)
    {
        try
        {
            Shader shader = Shader.Find(name);
            if ((object)shader == null)
                return "null";
            shader.maximumLOD = lod;
            int before = Shader.globalMaximumLOD;
            Shader.globalMaximumLOD = lod;
            return (shader.isSupported ? "supported " : "unsupported ") + before + " " + Shader.globalMaximumLOD;
        }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }

    // A variant collection edited and warmed up over the named shader: each step's answer in order.
    public static string VariantCollectionSteps(string shaderName)
    {
        try
        {
            Shader shader = Shader.Find(shaderName);
            var collection = new ShaderVariantCollection();
            var parts = new System.Collections.Generic.List<string>();
            parts.Add(collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "LIVE_A", " LIVE_B\t")).ToString());
            parts.Add(collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "LIVE_B", "LIVE_A")).ToString());
            parts.Add(collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "LIVE_A", "", "LIVE_B")).ToString());
            parts.Add(collection.Add(new ShaderVariantCollection.ShaderVariant(shader, (PassType)13)).ToString());
            parts.Add(collection.Add(new ShaderVariantCollection.ShaderVariant(null, PassType.Normal)).ToString());
            parts.Add(collection.shaderCount + "/" + collection.variantCount + "/" + collection.isWarmedUp);
            collection.WarmUp();
            parts.Add(collection.isWarmedUp.ToString());
            parts.Add(collection.Remove(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "LIVE_A", "LIVE_B")).ToString());
            parts.Add(collection.shaderCount + "/" + collection.variantCount + "/" + collection.isWarmedUp);
            collection.Clear();
            parts.Add(collection.shaderCount.ToString());
            Shader.WarmupAllShaders();
            return string.Join(" ", parts.ToArray());
        }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }

    public static bool ShaderIsSupported(Shader shader)
    {
        try { return shader.isSupported; }
        catch (Exception e) { s_Raised = Describe(e); return false; }
    }

    // kind 0 Cubemap (a), 1 CubemapArray (a, b), 2 Texture2DArray (a, b, c), 3 Texture3D (a, b, c).
    public static Texture NewMultiImageTexture(int kind, int a, int b, int c, int format, bool mipmap)
    {
        try
        {
            TextureFormat f = (TextureFormat)format;
            if (kind == 0) return new Cubemap(a, f, mipmap);
            if (kind == 1) return new CubemapArray(a, b, f, mipmap);
            if (kind == 2) return new Texture2DArray(a, b, c, f, mipmap);
            return new Texture3D(a, b, c, f, mipmap);
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static void ApplyMultiImageTexture(Texture texture, bool updateMipmaps, bool makeNoLongerReadable)
    {
        try
        {
            if (texture is CubemapArray) ((CubemapArray)texture).Apply(updateMipmaps, makeNoLongerReadable);
            else if (texture is Texture2DArray) ((Texture2DArray)texture).Apply(updateMipmaps, makeNoLongerReadable);
            else ((Texture3D)texture).Apply(updateMipmaps, makeNoLongerReadable);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // Pixel calls with colours flattened to r, g, b, a components, so native tests can pass and
    // read plain arrays.
    public static byte[] EncodeTexture(Texture2D texture, bool png, int quality)
    {
        try { return png ? texture.EncodeToPNG() : texture.EncodeToJPG(quality); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static bool LoadImage(Texture2D texture, byte[] data, bool markNonReadable)
    {
        try { return texture.LoadImage(data, markNonReadable); }
        catch (Exception e) { s_Raised = Describe(e); return false; }
    }

    static Color32[] ToColor32(byte[] rgba)
    {
        Color32[] colors = new Color32[rgba.Length / 4];
        for (int i = 0; i < colors.Length; ++i)
            colors[i] = new Color32 { r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3] };
        return colors;
    }

    // Block x, y, width, height, or the whole level when width is -1.
    public static void SetPixels32(Texture2D texture, byte[] rgba, int x, int y, int width, int height, int mip)
    {
        try
        {
            if (width < 0) texture.SetPixels32(ToColor32(rgba), mip);
            else texture.SetPixels32(x, y, width, height, ToColor32(rgba), mip);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static byte[] GetPixels32(Texture2D texture, int mip)
    {
        try
        {
            Color32[] colors = texture.GetPixels32(mip);
            byte[] rgba = new byte[colors.Length * 4];
            for (int i = 0; i < colors.Length; ++i)
            {
                rgba[4 * i] = colors[i].r; rgba[4 * i + 1] = colors[i].g;
                rgba[4 * i + 2] = colors[i].b; rgba[4 * i + 3] = colors[i].a;
            }
            return rgba;
        }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    static float[] Flatten(Color[] colors)
    {
        float[] rgba = new float[colors.Length * 4];
        for (int i = 0; i < colors.Length; ++i)
        {
            rgba[4 * i] = colors[i].r; rgba[4 * i + 1] = colors[i].g;
            rgba[4 * i + 2] = colors[i].b; rgba[4 * i + 3] = colors[i].a;
        }
        return rgba;
    }

    public static void SetPixel(Texture2D texture, int x, int y, float r, float g, float b, float a)
    {
        try { texture.SetPixel(x, y, new Color { r = r, g = g, b = b, a = a }); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static float[] GetPixel(Texture2D texture, int x, int y)
    {
        try { return Flatten(new Color[] { texture.GetPixel(x, y) }); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // The whole level when width is -1, else the block.
    public static void SetPixels(Texture2D texture, float[] rgba, int x, int y, int width, int height, int mip)
    {
        try
        {
            Color[] colors = new Color[rgba.Length / 4];
            for (int i = 0; i < colors.Length; ++i)
                colors[i] = new Color { r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3] };
            if (width < 0) texture.SetPixels(colors, mip);
            else texture.SetPixels(x, y, width, height, colors, mip);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static float[] GetPixels(Texture2D texture, int x, int y, int width, int height, int mip)
    {
        try { return Flatten(width < 0 ? texture.GetPixels(mip) : texture.GetPixels(x, y, width, height, mip)); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static void Compress(Texture2D texture, bool highQuality)
    {
        try { texture.Compress(highQuality); }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static float[] GetPixelBilinear(Texture2D texture, float u, float v)
    {
        try { return Flatten(new Color[] { texture.GetPixelBilinear(u, v) }); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // The array form, or the pointer form over the pinned array.
    public static void LoadRawTextureData(Texture2D texture, byte[] data, bool pointer)
    {
        try
        {
            if (!pointer)
            {
                texture.LoadRawTextureData(data);
                return;
            }
            GCHandle pinned = GCHandle.Alloc(data, GCHandleType.Pinned);
            try { texture.LoadRawTextureData(pinned.AddrOfPinnedObject(), data.Length); }
            finally { pinned.Free(); }
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static void ReadPixels(Texture2D texture, float x, float y, float width, float height, int destX, int destY)
    {
        try
        {
            Rect source = new Rect { m_XMin = x, m_YMin = y, m_Width = width, m_Height = height };
            texture.ReadPixels(source, destX, destY, false);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // kind 0 whole, 1 element, 2 region; a holds source element, mip, x, y, width, height, then
    // destination element, mip, x, y.
    public static void CopyTexture(int kind, Texture src, Texture dst, int[] a)
    {
        try
        {
            if (kind == 0) Graphics.CopyTexture(src, dst);
            else if (kind == 1) Graphics.CopyTexture(src, a[0], a[1], dst, a[6], a[7]);
            else Graphics.CopyTexture(src, a[0], a[1], a[2], a[3], a[4], a[5], dst, a[6], a[7], a[8], a[9]);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    public static SparseTexture NewSparseTexture(int width, int height, int format, int mipCount)
    {
        try { return new SparseTexture(width, height, (TextureFormat)format, mipCount); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    // Tile width, tile height, 1 when created.
    public static string SparseState(SparseTexture texture)
    {
        try { return texture.tileWidth + " " + texture.tileHeight + " " + (texture.isCreated ? 1 : 0); }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }

    // kind 0 UpdateTile (data as r, g, b, a), 1 UpdateTileRaw, 2 UnloadTile.
    public static void SparseTile(SparseTexture texture, int kind, int tileX, int tileY, int mip, byte[] data)
    {
        try
        {
            if (kind == 0) texture.UpdateTile(tileX, tileY, mip, ToColor32(data));
            else if (kind == 1) texture.UpdateTileRaw(tileX, tileY, mip, data);
            else texture.UnloadTile(tileX, tileY, mip);
        }
        catch (Exception e) { s_Raised = Describe(e); }
    }

    // A material made from the named shader: the colour, the main texture's scale and offset, a
    // keyword and a float array as the script reads them back, joined by spaces (values in
    // hundredths, so no number formatting is needed).
    public static Gradient NewGradient() { return new Gradient(); }

    // The colour at 'time' in thousandths, as "r g b a".
    public static string GradientEvaluate(Gradient gradient, float time)
    {
        try
        {
            Color c = gradient.Evaluate(time);
            var parts = new List<string>();
            foreach (float value in new[] { c.r, c.g, c.b, c.a })
                parts.Add(((int)Math.Round(value * 1000)).ToString());
            return string.Join(" ", parts.ToArray());
        }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }

    // Ids of null, a short ASCII name, a 300-unit name with one wide character at 200 and its
    // ASCII prefix of 200; then GetGlobalInt after 2.9 and -2.9, and the vector id -1 written.
    public static string PropertyIdsAndGlobals(int floatID)
    {
        string wide = new string('p', 200) + "\u00e9" + new string('q', 99);
        var parts = new List<string>();
        parts.Add(Shader.PropertyToID(null).ToString());
        parts.Add(Shader.PropertyToID("_TwelveChars").ToString());
        parts.Add(Shader.PropertyToID(wide).ToString());
        parts.Add(Shader.PropertyToID(wide.Substring(0, 200)).ToString());
        Shader.SetGlobalFloat(floatID, 2.9f);
        parts.Add(Shader.GetGlobalInt(floatID).ToString());
        Shader.SetGlobalFloat(floatID, -2.9f);
        parts.Add(Shader.GetGlobalInt(floatID).ToString());
        Shader.SetGlobalVector(-1, new Vector4(1, 2, 3, 4));
        parts.Add(((int)Shader.GetGlobalVector(-1).w).ToString());
        return string.Join(" ", parts.ToArray());
    }
    public static void WarmupAll() { Shader.WarmupAllShaders(); }
    // A legacy built-in name finds the shader under its current name.
    public static string ShaderFindLegacy(string legacyName)
    {
        Shader shader = Shader.Find(legacyName);
        return shader == null ? "null" : shader.name + " " + shader.renderQueue + " " + shader.maximumLOD;
    }
    // The pass calls of a material of the shader: count, the pass-count pass, a found and a
    // wrongly cased name, and the queue reset to the shader's.
    public static string MaterialPasses(string shaderName)
    {
        try
        {
            var material = new Material(Shader.Find(shaderName));
            var parts = new List<string>();
            int count = material.passCount;
            string name = material.GetPassName(0);
            parts.Add(count.ToString());
            parts.Add(material.SetPass(count).ToString());
            parts.Add(material.SetPass(0).ToString());
            parts.Add(material.FindPass(name).ToString());
            // The same letters in the other case, without the culture tables.
            var swapped = new System.Text.StringBuilder();
            foreach (char ch in name)
                swapped.Append(ch >= 'A' && ch <= 'Z' ? (char)(ch + 32) : ch >= 'a' && ch <= 'z' ? (char)(ch - 32) : ch);
            parts.Add(material.FindPass(swapped.ToString()).ToString());
            material.renderQueue = 3100;
            parts.Add(material.renderQueue.ToString());
            material.renderQueue = -1;
            parts.Add((material.renderQueue == material.shader.renderQueue).ToString());
            return string.Join(" ", parts.ToArray());
        }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }
    // Lerp with t 1.5 and 1, copying from null, creation from text, and keywords of a copy.
    public static string MaterialCopies(string shaderName)
    {
        try
        {
            Shader shader = Shader.Find(shaderName);
            var a = new Material(shader);
            var b = new Material(shader);
            a.SetFloat("_Level", 2);
            b.SetFloat("_Level", 6);
            a.SetColor("_Color", new Color(0, 0, 0, 0));
            b.SetColor("_Color", new Color(1, 0.5f, 0.25f, 1));
            var over = new Material(shader);
            var one = new Material(shader);
            over.Lerp(a, b, 1.5f);
            one.Lerp(a, b, 1);
            var parts = new List<string>();
            parts.Add((int)over.GetFloat("_Level") + "/" + (int)one.GetFloat("_Level"));
            parts.Add((over.GetColor("_Color").g == one.GetColor("_Color").g).ToString());
            a.CopyPropertiesFromMaterial(null);
            var text = new Material("Shader \"Live/Text\" { SubShader { Pass { } } }");
            parts.Add(text.shader != null ? text.shader.name : "null");
            var copy = new Material(a);
            copy.EnableKeyword("LIVE_COPY_ONLY");
            parts.Add(a.IsKeywordEnabled("LIVE_COPY_ONLY") + "/" + copy.IsKeywordEnabled("LIVE_COPY_ONLY"));
            return string.Join(" ", parts.ToArray());
        }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }
    public static string MaterialRoundTrip(string shaderName, int arrayID)
    {
        try
        {
            var material = new Material(Shader.Find(shaderName));
            material.SetColor("_Color", new Color { r = 0.5f, g = 0.25f, b = 1, a = 1 });
            material.SetTextureScale("_MainTex", new Vector2 { x = 2, y = 3 });
            material.SetTextureOffset("_MainTex", new Vector2 { x = 0.5f, y = 0.25f });
            material.EnableKeyword("LIVE_ON");
            material.SetFloatArray(arrayID, new float[] { 1, 2, 3 });
            var list = new List<float>();
            material.GetFloatArray(arrayID, list);
            Color c = material.GetColor("_Color");
            Vector2 scale = material.GetTextureScale("_MainTex");
            Vector2 offset = material.GetTextureOffset("_MainTex");
            var parts = new List<string>();
            foreach (float value in new[] { c.r, c.g, c.b, c.a, scale.x, scale.y, offset.x, offset.y })
                parts.Add(((int)(value * 100)).ToString());
            parts.Add(material.IsKeywordEnabled("LIVE_ON") ? "on" : "off");
            parts.Add(string.Join(",", material.shaderKeywords));
            parts.Add(material.GetFloatArray(arrayID).Length + "/" + list.Count);
            parts.Add(material.shader == Shader.Find(shaderName) ? "same" : "other");
            return string.Join(" ", parts.ToArray());
        }
        catch (Exception e) { s_Raised = Describe(e); return ""; }
    }
    // Records into a command buffer and lists, one entry per step joined by "|", the size after
    // it or what it raised (type and message; the parameter name for a null argument).
    public static string CommandBufferRecording(int nameID)
    {
        var steps = new List<string>();
        var cb = new NimboEngine.Rendering.CommandBuffer();
        var identity = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
        var actions = new List<Action>
        {
            () => cb.SetGlobalFloat(nameID, 1),
            () => cb.DrawProcedural(identity, null, 0, MeshTopology.Triangles, 3),
            () => cb.DrawMesh(null, identity, null),
            () => cb.DrawRenderer(null, null),
            () => cb.DrawProceduralIndirect(identity, null, 0, MeshTopology.Triangles, null),
            () => cb.SetGlobalFloatArray(nameID, (float[])null),
            () => cb.SetGlobalVectorArray(nameID, new Vector4[0]),
            () => cb.SetGlobalMatrixArray(nameID, new List<Matrix4x4>()),
            () => cb.SetGlobalFloatArray(nameID, new float[] { 1, 2, 3 }),
            () => cb.SetRenderTarget(new NimboEngine.Rendering.RenderTargetIdentifier[9], NimboEngine.Rendering.BuiltinRenderTextureType.CameraTarget),
            () => cb.ClearRenderTarget(true, true, new Color { r = 1, a = 1 }),
            () => { cb.name = "Probe commands"; },
            () => cb.Clear(),
            () => cb.Release(),
            () => cb.SetGlobalFloat(nameID, 1),
        };
        steps.Add(cb.sizeInBytes + " " + cb.name);
        foreach (Action action in actions)
        {
            try { action(); steps.Add(cb.sizeInBytes.ToString() + (cb.sizeInBytes == 0 ? " " + cb.name : "")); }
            catch (ArgumentNullException e) { steps.Add(e.GetType().FullName + " " + e.ParamName); }
            catch (Exception e) { steps.Add(e.GetType().FullName + " " + e.Message); }
        }
        return string.Join("|", steps.ToArray());
    }
    // Records what the native side reads back: eight colour targets, three temporaries with
    // depth bits 24, 16 and 0 and a depth-only clear.
    public static NimboEngine.Rendering.CommandBuffer CommandBufferRecords()
    {
        var cb = new NimboEngine.Rendering.CommandBuffer();
        cb.SetRenderTarget(new NimboEngine.Rendering.RenderTargetIdentifier[8], NimboEngine.Rendering.BuiltinRenderTextureType.CameraTarget);
        cb.GetTemporaryRT(1, 16, 16, 24);
        cb.GetTemporaryRT(2, 16, 16, 16);
        cb.GetTemporaryRT(3, 16, 16, 0);
        cb.ClearRenderTarget(true, false, new Color());
        return cb;
    }
    // The argument checks on a released buffer come before its own: one entry per step.
    public static string CommandBufferReleasedChecks(int nameID)
    {
        var steps = new List<string>();
        var cb = new NimboEngine.Rendering.CommandBuffer();
        cb.Release();
        var identity = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
        var actions = new List<Action>
        {
            () => cb.SetGlobalFloatArray(nameID, new float[0]),
            () => cb.SetGlobalMatrixArray(nameID, (Matrix4x4[])null),
            () => cb.DrawMesh(null, identity, null),
            () => cb.DrawRenderer(null, null),
            () => cb.SetRenderTarget(new NimboEngine.Rendering.RenderTargetIdentifier[9], NimboEngine.Rendering.BuiltinRenderTextureType.CameraTarget),
            () => cb.SetRenderTarget(new NimboEngine.Rendering.RenderTargetIdentifier[1], NimboEngine.Rendering.BuiltinRenderTextureType.CameraTarget),
            () => cb.Release(),
            () => cb.GetTemporaryRT(1, 16, 16, 24),
        };
        foreach (Action action in actions)
        {
            try { action(); steps.Add("ok"); }
            catch (ArgumentNullException e) { steps.Add(e.GetType().FullName + " " + e.ParamName); }
            catch (Exception e) { steps.Add(e.GetType().FullName + " " + e.Message); }
        }
        return string.Join("|", steps.ToArray());
    }
    // Type 8 names no built-in shader and reads type 0's setting.
    public static string GraphicsSettingsModeOfType8()
    {
        NimboEngine.Rendering.GraphicsSettings.SetShaderMode(NimboEngine.Rendering.BuiltinShaderType.DeferredShading, NimboEngine.Rendering.BuiltinShaderMode.UseCustom);
        return ((int)NimboEngine.Rendering.GraphicsSettings.GetShaderMode((NimboEngine.Rendering.BuiltinShaderType)8)).ToString();
    }
    // Mesh draws into a new buffer: the size after each, or what it raised.
    public static string CommandBufferMeshDraws(Mesh mesh)
    {
        var steps = new List<string>();
        var cb = new NimboEngine.Rendering.CommandBuffer();
        var matrices = new Matrix4x4[2];
        var actions = new List<Action>
        {
            () => cb.DrawMesh(mesh, matrices[0], null, 0, 0, new MaterialPropertyBlock()),
            () => cb.DrawMeshInstanced(mesh, 0, null, 0, matrices, 3),
            () => cb.DrawMeshInstanced(mesh, 0, null, 0, matrices),
        };
        foreach (Action action in actions)
        {
            try { action(); steps.Add(cb.sizeInBytes.ToString()); }
            catch (Exception e) { steps.Add(e.GetType().FullName + (e is NullReferenceException ? " " + e.Message : "")); }
        }
        cb.Dispose();
        return string.Join("|", steps.ToArray());
    }
    // One draw through each DrawMesh overload, each at its own m03 (1 to 4); the buffer is the caller's.
    public static NimboEngine.Rendering.CommandBuffer CommandBufferDrawMeshOverloads(Mesh mesh, Material material)
    {
        var cb = new NimboEngine.Rendering.CommandBuffer();
        Matrix4x4 matrix = Matrix4x4.identity;
        matrix.m03 = 1; cb.DrawMesh(mesh, matrix, material);
        matrix.m03 = 2; cb.DrawMesh(mesh, matrix, material, 3);
        matrix.m03 = 3; cb.DrawMesh(mesh, matrix, material, 3, 2);
        matrix.m03 = 4; cb.DrawMesh(mesh, matrix, null, 1, 0, new MaterialPropertyBlock());
        return cb;
    }
    // What a draw of the mesh raised, or "ok".
    public static string CommandBufferDrawMeshRaised(Mesh mesh)
    {
        var cb = new NimboEngine.Rendering.CommandBuffer();
        try { cb.DrawMesh(mesh, Matrix4x4.identity, null); return "ok"; }
        catch (Exception e) { return e.GetType().FullName + " " + e.Message; }
        finally { cb.Dispose(); }
    }
    // Runs a buffer at once: a global float, a target of a render-loop type no camera has, then
    // a null buffer and a released one; one entry per step, "ran" or what it raised.
    public static string CommandBufferExecution(int nameID)
    {
        var steps = new List<string>();
        var cb = new NimboEngine.Rendering.CommandBuffer();
        cb.name = "Live execution";
        cb.SetGlobalFloat(nameID, 5);
        cb.SetRenderTarget(NimboEngine.Rendering.BuiltinRenderTextureType.Depth);
        var actions = new List<Action>
        {
            () => Graphics.ExecuteCommandBuffer(cb),
            () => Graphics.ExecuteCommandBuffer(null),
            () => { cb.Release(); Graphics.ExecuteCommandBuffer(cb); },
        };
        foreach (Action action in actions)
        {
            try { action(); steps.Add("ran"); }
            catch (ArgumentNullException e) { steps.Add(e.GetType().FullName + " " + e.ParamName); }
            catch (Exception e) { steps.Add(e.GetType().FullName + " " + e.Message); }
        }
        return string.Join("|", steps.ToArray());
    }
}
