// The engine's managed assembly "NimboEngine.dll": the mesh filter and the mesh renderer.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    // Names the mesh of a game object. `mesh` is this filter's own instance, copied from the
    // shared mesh the first time it is read; `sharedMesh` is the asset itself.
    public sealed class MeshFilter : Component
    {
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Draws the mesh of the game object's MeshFilter.
    public class MeshRenderer : Renderer
    {
        // A mesh whose vertex streams are bound after the mesh's own.
        public extern Mesh additionalVertexStreams { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
