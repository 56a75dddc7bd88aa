// The engine's managed assembly "NimboEngine.dll": layer masks and the tag manager's layer names.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace NimboEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        public int m_Mask;

        public int value { get { return m_Mask; } set { m_Mask = value; } }
        public static implicit operator int(LayerMask mask) { return mask.m_Mask; }
        public static implicit operator LayerMask(int intVal) { LayerMask mask; mask.m_Mask = intVal; return mask; }

        // Empty for an unnamed layer; outside 0-31 the error "Layer index out of bounds" is logged.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LayerToName(int layer);
        // -1 for a name no layer has.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NameToLayer(string layerName);
        // The mask of the named layers; unknown names add nothing.
        public static int GetMask(params string[] layerNames)
        {
            if (layerNames == null) throw new ArgumentNullException("layerNames");
            int mask = 0;
            foreach (string name in layerNames)
            {
                int layer = NameToLayer(name);
                if (layer != -1) mask |= 1 << layer;
            }
            return mask;
        }
    }
}
