// The engine's managed assembly "NimboEngine.dll": components and behaviours.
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
    public class Component : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SendMessage(string methodName, object value);
        public bool SendMessage(string methodName) { return SendMessage(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool BroadcastMessage(string methodName, object value);
        public bool BroadcastMessage(string methodName) { return BroadcastMessage(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SendMessageUpwards(string methodName, object value);
        public bool SendMessageUpwards(string methodName) { return SendMessageUpwards(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Component GetComponentFastPath(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetComponentsForListInternal(Type searchType, object resultList);
        public Component GetComponent(Type type) { return GetComponentFastPath(type); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsForListInternal(type, results); }
    }

    public class Behaviour : Component {}
}
