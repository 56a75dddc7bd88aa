// The engine's managed assembly "NimboEngine.dll": the canvas UI components and the event the
// canvas pass raises once a frame, before the canvases are brought up to date.
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetDefaultCanvasMaterial();

        // Called by the canvas pass.
        static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }

    public sealed class CanvasGroup : Behaviour
    {
    }

    public sealed class CanvasRenderer : Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaterial(Material material, int index);
        public extern int materialCount { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetColor(Color color) { INTERNAL_CALL_SetColor(this, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(CanvasRenderer self, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
    }
}
