// The engine's managed assembly "NimboEngine.dll": the start-up splash screen.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine.Rendering
{
    public static class SplashScreen
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Draw();
        public static extern bool isFinished
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
