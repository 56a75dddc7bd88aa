// The engine's managed assembly "NimboEngine.dll": the connection to tools outside the player and
// the undo recording they use; inert in the player.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine.Diagnostics
{
    public static class PlayerConnection
    {
        public static extern bool connected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SendFile(string remoteFilePath, byte[] data);
    }
}

namespace NimboEngine
{
    public static class RuntimeUndo
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTransformParent(Transform transform, Transform newParent, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RecordObject(Object objectToUndo, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RecordObjects(Object[] objectsToUndo, string name);
    }
}
