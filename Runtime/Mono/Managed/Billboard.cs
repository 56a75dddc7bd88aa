using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    // The data of a billboard: size, the 2D shape, the atlas rectangles of its images and its material.
    public sealed class BillboardAsset : Object
    {
        public BillboardAsset() { Internal_Create(this); }

        public extern float width { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int imageCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int indexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetImageTexCoords();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ushort[] GetIndices();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetImageTexCoords(Vector4[] imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVertices(Vector2[] vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(ushort[] indices);
        public void GetImageTexCoords(List<Vector4> imageTexCoords) { GetImageTexCoordsInternal(imageTexCoords); }
        public void GetVertices(List<Vector2> vertices) { GetVerticesInternal(vertices); }
        public void GetIndices(List<ushort> indices) { GetIndicesInternal(indices); }
        public void SetImageTexCoords(List<Vector4> imageTexCoords) { SetImageTexCoordsInternalList(imageTexCoords); }
        public void SetVertices(List<Vector2> vertices) { SetVerticesInternalList(vertices); }
        public void SetIndices(List<ushort> indices) { SetIndicesInternalList(indices); }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void MakeMaterialProperties(MaterialPropertyBlock properties, Camera camera);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetImageTexCoordsInternal(object imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetIndicesInternal(object indices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetImageTexCoordsInternalList(object imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVerticesInternalList(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIndicesInternalList(object indices);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(BillboardAsset self);
    }

    // Places one billboard asset at its transform.
    public sealed class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
