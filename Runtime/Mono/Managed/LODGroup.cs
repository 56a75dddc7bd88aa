// The engine's managed assembly "NimboEngine.dll": levels of detail.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    // How a group blends between its levels.
    public enum LODFadeMode { None = 0, CrossFade = 1, SpeedTree = 2 }

    // One level: the screen-relative height below which it gives way to the next level, the share
    // of its range over which it cross-fades, and the renderers it shows.
    public struct LOD
    {
        public float screenRelativeTransitionHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            this.fadeTransitionWidth = 0.0f;
            this.renderers = renderers;
        }
    }

    // Groups renderers into levels of detail that cameras switch between by screen size.
    public class LODGroup : Component
    {
        public Vector3 localReferencePoint { get { Vector3 v; INTERNAL_get_localReferencePoint(out v); return v; } set { INTERNAL_set_localReferencePoint(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localReferencePoint(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localReferencePoint(ref Vector3 value);
        public extern float size { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int lodCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern LODFadeMode fadeMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool animateCrossFading { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Seconds an animated cross-fade takes, for every group.
        public static extern float crossFadeAnimationDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateBounds();
        // index < 0 returns to automatic selection.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ForceLOD(int index);

        public LOD[] GetLODs()
        {
            int count = lodCount;
            LOD[] lods = new LOD[count];
            for (int i = 0; i < count; ++i)
            {
                lods[i].screenRelativeTransitionHeight = Internal_GetLODHeight(i);
                lods[i].fadeTransitionWidth = Internal_GetLODFadeWidth(i);
                lods[i].renderers = Internal_GetLODRenderers(i);
            }
            return lods;
        }

        // The levels go to the engine flattened: heights, widths, renderer counts and the
        // renderers' instance ids level after level (0 for a null entry).
        public void SetLODs(LOD[] lods)
        {
            if (lods == null)
                throw new ArgumentNullException("lods");
            float[] heights = new float[lods.Length];
            float[] widths = new float[lods.Length];
            int[] counts = new int[lods.Length];
            int total = 0;
            for (int i = 0; i < lods.Length; ++i)
                total += lods[i].renderers != null ? lods[i].renderers.Length : 0;
            int[] ids = new int[total];
            int next = 0;
            for (int i = 0; i < lods.Length; ++i)
            {
                heights[i] = lods[i].screenRelativeTransitionHeight;
                widths[i] = lods[i].fadeTransitionWidth;
                Renderer[] renderers = lods[i].renderers;
                counts[i] = renderers != null ? renderers.Length : 0;
                for (int r = 0; r < counts[i]; ++r)
                    ids[next++] = renderers[r] != null ? renderers[r].GetInstanceID() : 0;
            }
            Internal_SetLODs(heights, widths, counts, ids);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetLODs(float[] heights, float[] widths, int[] rendererCounts, int[] rendererIDs);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float Internal_GetLODHeight(int level);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float Internal_GetLODFadeWidth(int level);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Renderer[] Internal_GetLODRenderers(int level);
    }
}
