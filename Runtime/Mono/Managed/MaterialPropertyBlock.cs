// The engine's managed assembly "NimboEngine.dll": material property blocks.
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
    // Shader values a script hands to a draw without touching the material; m_Ptr holds the
    // native sheet until Dispose releases it. Only the array values are carried so far.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MaterialPropertyBlock : IDisposable
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        public void Dispose() { DestroyBlock(); }

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[] GetFloatArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetVectorArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4[] GetMatrixArray(int nameID);
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, Shader.ListOrThrow(values)); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, Shader.ListOrThrow(values)); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, Shader.ListOrThrow(values)); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DestroyBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
    }
}
