// The engine's managed assembly "NimboEngine.dll": the playables of the director.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine.Experimental.Director
{
    public struct Playable { internal IntPtr m_Handle; internal int m_Version; }
    public class ScriptPlayable {}
    public class GenericMixerPlayable {}
}
