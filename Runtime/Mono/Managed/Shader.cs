// The engine's managed assembly "NimboEngine.dll": shaders and the global shader properties.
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
    // The shader asset, found by name, and the global shader properties and keywords, which every
    // draw reads.
    public sealed class Shader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PropertyToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader Find(string name);
        public extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Shader FindBuiltin(string name);
        public extern int maximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern int disableBatching { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int globalMaximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsKeywordEnabled(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetGlobalFloat(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetGlobalInt(int nameID);
        public static Vector4 GetGlobalVector(int nameID) { Vector4 value; INTERNAL_CALL_GetGlobalVector(nameID, out value); return value; }
        public static Color GetGlobalColor(int nameID) { Color value; INTERNAL_CALL_GetGlobalColor(nameID, out value); return value; }
        public static Matrix4x4 GetGlobalMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetGlobalMatrix(nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Texture GetGlobalTexture(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalVector(int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalColor(int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalMatrix(int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalFloat(int nameID, float value);
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(nameID, ref value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTexture(int nameID, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);
        public static void SetGlobalFloat(string propertyName, float value) { SetGlobalFloat(PropertyToID(propertyName), value); }
        public static void SetGlobalVector(string propertyName, Vector4 value) { SetGlobalVector(PropertyToID(propertyName), value); }
        public static void SetGlobalColor(string propertyName, Color value) { SetGlobalVector(PropertyToID(propertyName), new Vector4(value.r, value.g, value.b, value.a)); }
        public static void SetGlobalColor(int nameID, Color value) { SetGlobalVector(nameID, new Vector4(value.r, value.g, value.b, value.a)); }
        public static void SetGlobalMatrix(string propertyName, Matrix4x4 value) { SetGlobalMatrix(PropertyToID(propertyName), value); }
        public static void SetGlobalTexture(string propertyName, Texture texture) { SetGlobalTexture(PropertyToID(propertyName), texture); }
        public static void SetGlobalBuffer(string propertyName, ComputeBuffer buffer) { SetGlobalBuffer(PropertyToID(propertyName), buffer); }
        public static float GetGlobalFloat(string propertyName) { return GetGlobalFloat(PropertyToID(propertyName)); }
        public static int GetGlobalInt(string propertyName) { return GetGlobalInt(PropertyToID(propertyName)); }
        public static Vector4 GetGlobalVector(string propertyName) { return GetGlobalVector(PropertyToID(propertyName)); }
        public static Color GetGlobalColor(string propertyName) { return GetGlobalColor(PropertyToID(propertyName)); }
        public static Matrix4x4 GetGlobalMatrix(string propertyName) { return GetGlobalMatrix(PropertyToID(propertyName)); }
        public static Texture GetGlobalTexture(string propertyName) { return GetGlobalTexture(PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalVector(int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(int nameID, ref Matrix4x4 value);

        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayImpl(nameID, values); }
        public static void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayImplList(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayImpl(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayImplList(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayImpl(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayImplList(nameID, values); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { GetGlobalFloatArrayImplList(ListOrThrow(values), nameID); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { GetGlobalVectorArrayImplList(ListOrThrow(values), nameID); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(ListOrThrow(values), nameID); }

        internal static object ListOrThrow(object values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            return values;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayImpl(int nameID, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float[] GetGlobalFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector4[] GetGlobalVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Matrix4x4[] GetGlobalMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalFloatArrayImplList(object values, int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalVectorArrayImplList(object values, int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalMatrixArrayImplList(object values, int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WarmupAllShaders();
    }
}
