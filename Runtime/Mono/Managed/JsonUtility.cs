// The engine's managed assembly "NimboEngine.dll": JSON serialization of script objects.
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
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    public static class JsonUtility
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ToJson(object obj, bool prettyPrint);
        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern object FromJson(string json, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
