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
            get { return GetChannel<Vector3>(kVertex, kFloat, 3); }
            set { SetChannel(kVertex, kFloat, 3, value, SafeLength(value)); }
        }
        public Vector3[] normals
        {
            get { return GetChannel<Vector3>(kNormal, kFloat, 3); }
            set { SetChannel(kNormal, kFloat, 3, value, SafeLength(value)); }
        }
        public Vector4[] tangents
        {
            get { return GetChannel<Vector4>(kTangent, kFloat, 4); }
            set { SetChannel(kTangent, kFloat, 4, value, SafeLength(value)); }
        }
        public Vector2[] uv
        {
            get { return GetChannel<Vector2>(kTexCoord0, kFloat, 2); }
            set { SetChannel(kTexCoord0, kFloat, 2, value, SafeLength(value)); }
        }
        public Vector2[] uv2
        {
            get { return GetChannel<Vector2>(kTexCoord0 + 1, kFloat, 2); }
            set { SetChannel(kTexCoord0 + 1, kFloat, 2, value, SafeLength(value)); }
        }
        public Vector2[] uv3
        {
            get { return GetChannel<Vector2>(kTexCoord0 + 2, kFloat, 2); }
            set { SetChannel(kTexCoord0 + 2, kFloat, 2, value, SafeLength(value)); }
        }
        public Vector2[] uv4
        {
            get { return GetChannel<Vector2>(kTexCoord0 + 3, kFloat, 2); }
            set { SetChannel(kTexCoord0 + 3, kFloat, 2, value, SafeLength(value)); }
        }
        public Color[] colors
        {
            get { return GetChannel<Color>(kColor, kFloat, 4); }
            set { SetChannel(kColor, kFloat, 4, value, SafeLength(value)); }
        }
        public Color32[] colors32
        {
            get { return GetChannel<Color32>(kColor, kColorBytes, 4); }
            set { SetChannel(kColor, kColorBytes, 4, value, SafeLength(value)); }
        }

        // Texture set 0 to 3 from a list; other sets change nothing, as on the native side.
        public void SetUVs(int channel, List<Vector2> uvs) { SetUVsImpl(channel, 2, uvs); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUVsImpl(channel, 3, uvs); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUVsImpl(channel, 4, uvs); }
        void SetUVsImpl<T>(int channel, int dim, List<T> uvs)
        {
            if (channel < 0 || channel > 3)
                return;
            SetListForChannel(kTexCoord0 + channel, kFloat, dim, uvs);
        }

        // The non-allocating readers: the list is emptied, grown when short and filled in place.
        public void GetUVs(int channel, List<Vector2> uvs) { GetUVsImpl(channel, 2, uvs); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetUVsImpl(channel, 3, uvs); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetUVsImpl(channel, 4, uvs); }
        void GetUVsImpl<T>(int channel, int dim, List<T> uvs)
        {
            if (uvs == null)
                throw new ArgumentNullException("uvs");
            if (channel < 0 || channel > 3)
            {
                uvs.Clear();
                return;
            }
            GetListForChannel(uvs, "uvs", kTexCoord0 + channel, kFloat, dim);
        }

        // The other channels from and into lists, in the same way.
        public void SetVertices(List<Vector3> inVertices) { SetListForChannel(kVertex, kFloat, 3, inVertices); }
        public void GetVertices(List<Vector3> vertices) { GetListForChannel(vertices, "vertices", kVertex, kFloat, 3); }
        public void SetNormals(List<Vector3> inNormals) { SetListForChannel(kNormal, kFloat, 3, inNormals); }
        public void GetNormals(List<Vector3> normals) { GetListForChannel(normals, "normals", kNormal, kFloat, 3); }
        public void SetTangents(List<Vector4> inTangents) { SetListForChannel(kTangent, kFloat, 4, inTangents); }
        public void GetTangents(List<Vector4> tangents) { GetListForChannel(tangents, "tangents", kTangent, kFloat, 4); }
        public void SetColors(List<Color> inColors) { SetListForChannel(kColor, kFloat, 4, inColors); }
        public void GetColors(List<Color> colors) { GetListForChannel(colors, "colors", kColor, kFloat, 4); }
        public void SetColors(List<Color32> inColors) { SetListForChannel(kColor, kColorBytes, 4, inColors); }
        public void GetColors(List<Color32> colors) { GetListForChannel(colors, "colors", kColor, kColorBytes, 4); }

        // Channel access refused on a mesh without CPU data is reported here, once per call.
        T[] GetChannel<T>(int channel, int format, int dim)
        {
            if (canAccess)
                return (T[])GetAllocArrayFromChannelImpl(channel, format, dim);
            PrintErrorCantAccessMesh(channel);
            return new T[0];
        }
        void SetChannel(int channel, int format, int dim, Array values, int count)
        {
            if (canAccess)
                SetArrayForChannelImpl(channel, format, dim, values, count);
            else
                PrintErrorCantAccessMesh(channel);
        }
        void SetListForChannel<T>(int channel, int format, int dim, List<T> values)
        {
            SetChannel(channel, format, dim, values != null ? ExtractArrayFromList(values) : null, values != null ? values.Count : 0);
        }
        // The list is emptied, grown when short and filled in place.
        void GetListForChannel<T>(List<T> buffer, string name, int channel, int format, int dim)
        {
            if (buffer == null)
                throw new ArgumentNullException(name);
            buffer.Clear();
            if (!canAccess)
            {
                PrintErrorCantAccessMesh(channel);
                return;
            }
            if (!HasChannel(channel))
                return;
            int count = vertexCount;
            if (buffer.Capacity < count)
                buffer.Capacity = count;
            ResizeList(buffer, count);
            GetArrayFromChannelImpl(channel, format, dim, ExtractArrayFromList(buffer));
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

        // Blend shapes: named channels of frames, each frame the deltas of every vertex at a full
        // weight. Bad indices and arrays not of the vertex count raise ArgumentException.
        public extern int blendShapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeIndex(string blendShapeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices,
                                                      Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices,
                                              Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearBlendShapes();

        public int[] triangles
        {
            get
            {
                if (canAccess)
                    return GetTrianglesImpl(-1);
                PrintErrorCantAccessMeshForIndices();
                return new int[0];
            }
            set { SetTriangles(value, -1); }
        }
        public int[] GetTriangles(int submesh)
        {
            return CanReadIndices(submesh, true) ? GetTrianglesImpl(submesh) : new int[0];
        }
        public void SetTriangles(int[] triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            if (canAccess)
                SetTrianglesImpl(submesh, triangles, SafeLength(triangles), calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }
        public void SetTriangles(List<int> triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds)
        {
            if (canAccess)
                SetTrianglesImpl(submesh, triangles != null ? (int[])ExtractArrayFromList(triangles) : null,
                                 triangles != null ? triangles.Count : 0, calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }
        public int[] GetIndices(int submesh)
        {
            return CanReadIndices(submesh, false) ? GetIndicesImpl(submesh) : new int[0];
        }
        // Reports a refused read of one sub-mesh's triangles or indices.
        bool CanReadIndices(int submesh, bool triangles)
        {
            if (!canAccess)
                PrintErrorCantAccessMeshForIndices();
            else if (submesh < 0 || submesh >= subMeshCount)
            {
                if (triangles)
                    PrintErrorBadSubmeshIndexTriangles();
                else
                    PrintErrorBadSubmeshIndexIndices();
            }
            else
                return true;
            return false;
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh)
        {
            if (canAccess)
                SetIndicesImpl(submesh, (int)topology, indices, SafeLength(indices), true);
            else
                PrintErrorCantAccessMeshForIndices();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateNormals();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UploadMeshData(bool markNoLogerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MarkDynamic();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Optimize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MeshTopology GetTopology(int submesh);

        // The device buffers, for native plug-ins.
        public extern int vertexBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public IntPtr GetNativeVertexBufferPtr(int bufferIndex)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeVertexBufferPtr(this, bufferIndex, out value);
            return value;
        }
        public IntPtr GetNativeIndexBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeIndexBufferPtr(this, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeVertexBufferPtr(Mesh self, int bufferIndex, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeIndexBufferPtr(Mesh self, out IntPtr value);

        // Builds this mesh from the instances' meshes, through their transforms unless told not to.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true); }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }

        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorCantAccessMesh(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorCantAccessMeshForIndices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorBadSubmeshIndexTriangles();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorBadSubmeshIndexIndices();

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
