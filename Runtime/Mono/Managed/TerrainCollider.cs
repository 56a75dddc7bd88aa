// The engine's managed assembly "NimboEngine.dll": the terrain collider and the terrain data it
// is made from.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public sealed class TerrainData : Object
    {
    }

    public sealed class TerrainCollider : Collider
    {
        public extern TerrainData terrainData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
