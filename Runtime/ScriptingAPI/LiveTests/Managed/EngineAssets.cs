// Asset classes and the Resources calls, beside the engine's own classes, for the script-call
// tests. The interface lets a load by path match on what a class implements.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public interface IProbeMarker {}
    public class Texture : Object {}
    public class Texture2D : Texture {}
    public class Sprite : Object, IProbeMarker {}
    public class Font : Object {}
    public class Material : Object {}
    public class Mesh : Object {}

    public sealed class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);
    }
}
