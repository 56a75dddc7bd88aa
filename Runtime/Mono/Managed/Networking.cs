// The engine's managed assembly "NimboEngine.dll": the legacy networking records.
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
    public class BitStream { internal IntPtr m_Ptr; }
    public class HostData {}
    public struct NetworkPlayer { internal int index; }
    public struct NetworkViewID { internal int a, b, c; }
    public struct NetworkMessageInfo { internal double m_TimeStamp; internal NetworkPlayer m_Sender; internal NetworkViewID m_ViewID; }
}
