// The engine's managed assembly "NimboEngine.dll": meshes.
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
    public class Mesh : Object
    {
        // Channel numbers and component formats of the native vertex data.
        const int kVertex = 0, kNormal = 1, kColor = 2, kTexCoord0 = 3, kTangent = 7;
        const int kFloat = 0, kColorBytes = 2;

        public Mesh() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Mesh mono);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear(bool keepVertexLayout);
        public void Clear() { Clear(true); }

        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int subMeshCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3[] vertices
        {
            get { return (Vector3[])GetAllocArrayFromChannelImpl(kVertex, kFloat, 3); }
            set { SetArrayForChannelImpl(kVertex, kFloat, 3, value, SafeLength(value)); }
        }
        public Vector3[] normals
        {
            get { return (Vector3[])GetAllocArrayFromChannelImpl(kNormal, kFloat, 3); }
            set { SetArrayForChannelImpl(kNormal, kFloat, 3, value, SafeLength(value)); }
        }
        public Vector4[] tangents
        {
            get { return (Vector4[])GetAllocArrayFromChannelImpl(kTangent, kFloat, 4); }
            set { SetArrayForChannelImpl(kTangent, kFloat, 4, value, SafeLength(value)); }
        }
        public Vector2[] uv
        {
            get { return (Vector2[])GetAllocArrayFromChannelImpl(kTexCoord0, kFloat, 2); }
            set { SetArrayForChannelImpl(kTexCoord0, kFloat, 2, value, SafeLength(value)); }
        }
        public Vector2[] uv2
        {
            get { return (Vector2[])GetAllocArrayFromChannelImpl(kTexCoord0 + 1, kFloat, 2); }
            set { SetArrayForChannelImpl(kTexCoord0 + 1, kFloat, 2, value, SafeLength(value)); }
        }
        public Color[] colors
        {
            get { return (Color[])GetAllocArrayFromChannelImpl(kColor, kFloat, 4); }
            set { SetArrayForChannelImpl(kColor, kFloat, 4, value, SafeLength(value)); }
        }
        public Color32[] colors32
        {
            get { return (Color32[])GetAllocArrayFromChannelImpl(kColor, kColorBytes, 4); }
            set { SetArrayForChannelImpl(kColor, kColorBytes, 4, value, SafeLength(value)); }
        }

        // Texture set 0 to 3 from a list; other sets change nothing, as on the native side.
        public void SetUVs(int channel, List<Vector2> uvs) { SetUVsImpl(channel, 2, uvs); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUVsImpl(channel, 3, uvs); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUVsImpl(channel, 4, uvs); }
        void SetUVsImpl<T>(int channel, int dim, List<T> uvs)
        {
            if (channel < 0 || channel > 3)
                return;
            SetArrayForChannelImpl(kTexCoord0 + channel, kFloat, dim, ExtractArrayFromList(uvs), uvs != null ? uvs.Count : 0);
        }

        // The non-allocating readers: the list is emptied, grown when short and filled in place.
        public void GetUVs(int channel, List<Vector2> uvs) { GetUVsImpl(channel, 2, uvs); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetUVsImpl(channel, 3, uvs); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetUVsImpl(channel, 4, uvs); }
        void GetUVsImpl<T>(int channel, int dim, List<T> uvs)
        {
            if (uvs == null)
                throw new ArgumentNullException("uvs");
            uvs.Clear();
            if (channel < 0 || channel > 3 || !HasChannel(kTexCoord0 + channel))
                return;
            int count = vertexCount;
            if (uvs.Capacity < count)
                uvs.Capacity = count;
            ResizeList(uvs, count);
            GetArrayFromChannelImpl(kTexCoord0 + channel, kFloat, dim, ExtractArrayFromList(uvs));
        }

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
            set { INTERNAL_set_bounds(ref value); }
        }
        public extern Matrix4x4[] bindposes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern BoneWeight[] boneWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public int[] triangles
        {
            get { return GetTrianglesImpl(-1); }
            set { SetTrianglesImpl(-1, value, SafeLength(value), true); }
        }
        public int[] GetTriangles(int submesh) { return GetTrianglesImpl(submesh); }
        public void SetTriangles(int[] triangles, int submesh) { SetTrianglesImpl(submesh, triangles, SafeLength(triangles), true); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            SetTrianglesImpl(submesh, triangles, SafeLength(triangles), calculateBounds);
        }
        public int[] GetIndices(int submesh) { return GetIndicesImpl(submesh); }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh)
        {
            SetIndicesImpl(submesh, (int)topology, indices, SafeLength(indices), true);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateNormals();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UploadMeshData(bool markNoLogerReadable);

        static int SafeLength(Array values) { return values != null ? values.Length : 0; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool HasChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetArrayForChannelImpl(int channel, int format, int dim, Array values, int arraySize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetAllocArrayFromChannelImpl(int channel, int format, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetArrayFromChannelImpl(int channel, int format, int dim, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResizeList(object list, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Array ExtractArrayFromList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_bounds(ref Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int[] GetTrianglesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int[] GetIndicesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTrianglesImpl(int submesh, int[] triangles, int arraySize, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIndicesImpl(int submesh, int topology, int[] indices, int arraySize, bool calculateBounds);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        public int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    }
}
