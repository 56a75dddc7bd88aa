// The engine's managed assembly "NimboEngine.dll": the legacy screen-space GUI elements and the
// camera's GUI layer that finds them.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public class GUIElement : Behaviour
    {
        public bool HitTest(Vector3 screenPosition) { return HitTest(screenPosition, null); }
        public bool HitTest(Vector3 screenPosition, Camera camera)
        {
            Vector2 point = new Vector2(screenPosition.x, screenPosition.y);
            return INTERNAL_CALL_HitTest(this, ref point, camera);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector2 screenPosition, Camera camera);

        public Rect GetScreenRect() { return GetScreenRect(null); }
        public Rect GetScreenRect(Camera camera) { Rect r; INTERNAL_CALL_GetScreenRect(this, camera, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    public sealed class GUITexture : GUIElement
    {
        public Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_color(ref Color value);

        public extern Texture texture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Rect pixelInset { get { Rect r; INTERNAL_get_pixelInset(out r); return r; } set { INTERNAL_set_pixelInset(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pixelInset(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pixelInset(ref Rect value);

        public extern RectOffset border { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }
}
