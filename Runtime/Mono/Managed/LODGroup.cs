// The engine's managed assembly "NimboEngine.dll": levels of detail.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    public struct LOD { public float screenRelativeTransitionHeight; public float fadeTransitionWidth; }
}
