// The engine's managed assembly "NimboEngine.dll": the value types with exactly the memory layout of the engine's own.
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
    // Records with exactly the memory layout of the engine's own.
    [StructLayout(LayoutKind.Sequential)] public struct Rect { public float m_XMin, m_YMin, m_Width, m_Height; }

}
