// The engine's managed assembly "NimboEngine.dll": cubemaps, volume and array textures.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    // The textures of several images: their constructors and Apply.
    public sealed class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, size, (int)format, mipmap);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Cubemap mono, int size, int format, bool mipmap);
    }

    public sealed class CubemapArray : Texture
    {
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap)
            : this(faceSize, cubemapCount, format, mipmap, false) {}
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, faceSize, cubemapCount, (int)format, mipmap, linear);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(CubemapArray mono, int faceSize, int cubemapCount, int format, bool mipmap,
                                           bool linear);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    }

    public sealed class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap)
            : this(width, height, depth, format, mipmap, false) {}
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, depth, (int)format, mipmap, linear);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2DArray mono, int width, int height, int depth, int format,
                                           bool mipmap, bool linear);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    }

    public sealed class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, (int)format, mipmap);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture3D mono, int width, int height, int depth, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    }
}
