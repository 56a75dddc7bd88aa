// The engine's managed assembly "NimboEngine.dll": the displays the player can render to. The
// engine hands the display numbers over through RecreateDisplayList at start-up.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public class Display
    {
        internal int nativeDisplay;

        internal Display() { nativeDisplay = 0; }
        internal Display(int index) { nativeDisplay = index; }

        public static Display[] displays = new Display[] { new Display() };
        static Display s_MainDisplay = displays[0];
        public static Display main { get { return s_MainDisplay; } }

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }
        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }

        public RenderBuffer colorBuffer
        {
            get { RenderBuffer color = new RenderBuffer(), depth = new RenderBuffer(); GetRenderingBuffersImpl(nativeDisplay, out color, out depth); return color; }
        }
        public RenderBuffer depthBuffer
        {
            get { RenderBuffer color = new RenderBuffer(), depth = new RenderBuffer(); GetRenderingBuffersImpl(nativeDisplay, out color, out depth); return depth; }
        }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(nativeDisplay, width, height, refreshRate); }
        public void SetParams(int width, int height, int x, int y) { SetParamsImpl(nativeDisplay, width, height, x, y); }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        // The display under a desktop point (z) and the point relative to it (x, y).
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3(rx, ry, display);
        }

        static void RecreateDisplayList(int[] indices)
        {
            Display[] list = new Display[indices.Length];
            for (int i = 0; i < indices.Length; ++i)
                list[i] = new Display(indices[i]);
            if (list.Length == 0)
                list = new Display[] { new Display() };
            displays = list;
            s_MainDisplay = displays[0];
        }

        static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetSystemExtImpl(int index, out int width, out int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingExtImpl(int index, out int width, out int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingBuffersImpl(int index, out RenderBuffer color, out RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetRenderingResolutionImpl(int index, int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ActivateDisplayImpl(int index, int width, int height, int refreshRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetParamsImpl(int index, int width, int height, int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
    }
}
