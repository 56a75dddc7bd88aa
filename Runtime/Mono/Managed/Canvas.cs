// The engine's managed assembly "NimboEngine.dll": the canvas UI components and the event the
// canvas pass raises once a frame, before the canvases are brought up to date.
namespace NimboEngine
{
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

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
    }
}
