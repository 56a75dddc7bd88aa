// Asset classes, bundles, the manifest and the Resources calls, beside the engine's own classes, for the script-call
// tests. The interface lets a load by path match on what a class implements.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public interface IProbeMarker {}
    public class Sprite : Object, IProbeMarker {}
    public class Font : Object {}

    public struct Hash128
    {
        public uint m_u32_0, m_u32_1, m_u32_2, m_u32_3;
    }

    public class AssetBundle : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object LoadAsset_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
    }

    public class AssetBundleManifest : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetAssetBundleHash(AssetBundleManifest self, string assetBundleName, out Hash128 value);
        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 value;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundlesWithVariant();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetDirectDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllDependencies(string assetBundleName);
    }

    public sealed partial class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);
    }
}
