// The engine's managed assembly "NimboEngine.dll": downloads.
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
    // m_Ptr holds the download behind it.
    [StructLayout(LayoutKind.Sequential)] public class WWW { internal IntPtr m_Ptr; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        public uint m_u32_0, m_u32_1, m_u32_2, m_u32_3;
    }
}
