// The engine's managed assembly "NimboEngine.dll": the sky component.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public sealed class Skybox : Behaviour
    {
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
