// The engine's managed assembly "NimboEngine.dll": the helpers native code calls by name (diagnostic switches, enum descriptions, mouse events, coroutine steps).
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
    public class DiagnosticSwitch
    {
#if !ENGINE_DIAGNOSTIC_SWITCH_WITHOUT_APPEND
        static void AppendDiagnosticSwitchToList(List<DiagnosticSwitch> list, string name) {}
#endif
    }

    static class EnumInfo
    {
        static object CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags) { return null; }
    }

    public static class SendMouseEvents
    {
        static bool s_MouseUsed;
        static void SetMouseMoved() { s_MouseUsed = true; }
        static void DoSendMouseEvents(int skipRTCameras) { s_MouseUsed = false; }
    }

    // Drives coroutines and delayed member calls on the engine's behalf.
    class SetupCoroutine
    {
        static object InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            bool more = enumerator.MoveNext();
            Marshal.WriteByte(returnValueAddress, more ? (byte)1 : (byte)0);
            return more ? enumerator.Current : null;
        }
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, System.Reflection.BindingFlags.InvokeMethod |
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Public |
                System.Reflection.BindingFlags.Instance, null, behaviour, args, null, null, null);
        }
    }
}
