// The engine's managed assembly "NimboEngine.dll": realtime global illumination and its
// debugging aid.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public sealed class DynamicGI
    {
        public static extern float indirectScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float updateThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool synchronousMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);

        public static void UpdateMaterials(Renderer renderer) { UpdateMaterialsForRenderer(renderer); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void UpdateMaterialsForRenderer(Renderer renderer);

        public static void UpdateMaterials(Terrain terrain) { UpdateMaterials(terrain, new Rect(0, 0, 1, 1)); }
        // uvBounds: the part of the terrain, in 0..1 of its size; false when nothing was queued.
        public static bool UpdateMaterials(Terrain terrain, Rect uvBounds) { return INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_UpdateMaterialsForTerrain(Terrain terrain, ref Rect uvBounds);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UpdateEnvironment();
    }

    // The terrain component, named by the GI calls; its own calls come with the terrain.
    public sealed class Terrain : Behaviour
    {
    }
}

namespace NimboEngineInternal
{
    public sealed class GIDebugVisualisation
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetRuntimeInputTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopCycleMode();
        public static extern bool cycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool pauseCycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int texType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipSystems(int skip);
    }
}
