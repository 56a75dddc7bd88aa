// Test scripts for the object services: they call the engine's managed API the way game code
// does and append what they see to one trace.
using System;
using System.Collections.Generic;
using System.Text;
using NimboEngine;
using Object = NimboEngine.Object;

public static class Trace
{
    static StringBuilder s_Text = new StringBuilder();
    public static void Add(string entry) { s_Text.Append(entry).Append(';'); }
    public static string Take() { string text = s_Text.ToString(); s_Text.Length = 0; return text; }
    public static int Length { get { return s_Text.Length; } }
}

public class Receiver : MonoBehaviour
{
    public int id;
    public GameObject owner;
    public bool destroyOwner;
    void Ping(object value)
    {
        Trace.Add(id + ":Ping(" + (value == null ? "null" : value.ToString()) + ")");
        if (destroyOwner)
            DestroyImmediate(owner);
    }
}
public class DerivedReceiver : Receiver {}
public class OtherReceiver : MonoBehaviour
{
    public int id;
    void Ping() { Trace.Add(id + ":OtherPing"); }
}
public class Settings : ScriptableObject
{
    public int value = 5;
    void Awake() { Trace.Add("Settings:Awake"); }
    void OnEnable() { Trace.Add("Settings:OnEnable"); }
}
namespace Game
{
    public class Spawned : ScriptableObject {}
}
public class Unnamespaced : ScriptableObject {}

// Destroys itself in Awake.
public class SelfDestroyer : MonoBehaviour
{
    void Awake() { Trace.Add("Self:Awake"); Destroy(this); }
    void OnEnable() { Trace.Add("Self:OnEnable"); }
    void Start() { Trace.Add("Self:Start"); }
    void Update() { Trace.Add("Self:Update"); }
    void OnDisable() { Trace.Add("Self:OnDisable"); }
    void OnDestroy() { Trace.Add("Self:OnDestroy"); }
}
// Destroys another object from its own OnDestroy.
public class DestroysOnDestroy : MonoBehaviour
{
    public Object victim;
    void OnDestroy() { Trace.Add("Chain:OnDestroy"); Destroy(victim); }
}

[Serializable]
public class Inner { public Object obj; }
public struct Pair { public int before; public Object obj; }
public class Node { public Object obj; public Node next; }

// References kept by a live behaviour's fields.
public class Keeper : MonoBehaviour
{
    public Object direct;
    public List<Object> list = new List<Object>();
    public Inner inner = new Inner();
}

public static class Probe
{
    public static Object s_Direct;
    public static List<Object> s_List;
    public static Object[] s_Array;
    public static Node s_Chain;
    public static Pair s_Pair;
    public static Object s_Kept;

    public static void HoldInStatics(Object direct, Object inList, Object inArray, Object nested, Object inStruct)
    {
        s_Direct = direct;
        s_List = new List<Object> { inList };
        s_Array = new Object[] { null, inArray };
        s_Chain = new Node { next = new Node { obj = nested } };
        s_Pair = new Pair { before = 1, obj = inStruct };
    }
    public static void ClearStatics() { s_Direct = null; s_List = null; s_Array = null; s_Chain = null; s_Pair = new Pair(); }
    public static void Keep(Object asset) { s_Kept = asset; }
    public static void Fill(Keeper keeper, Object direct, Object inList, Object inner)
    {
        keeper.direct = direct;
        keeper.list.Add(inList);
        keeper.inner.obj = inner;
    }
    public static void ClearKeeper(Keeper keeper) { keeper.direct = null; keeper.list.Clear(); keeper.inner.obj = null; }

    public static bool IsNull(Object o) { return !o; }
    public static string ClassOf(object o) { return o == null ? "null" : o.GetType().FullName; }
    public static Object CreateByName(string name) { return ScriptableObject.CreateInstance(name); }
    public static Object CreateByType(string name)
    {
        return ScriptableObject.CreateInstance(name == null ? null : Type.GetType(name));
    }
    public static Object NewSpawned() { return new Game.Spawned(); }
    public static Object NewUnnamespaced() { return new Unnamespaced(); }
    public static void Destroy(Object o, float delay) { Object.Destroy(o, delay); }
    public static void DestroyImmediate(Object o) { Object.DestroyImmediate(o, true); }
    public static void Unload(Object o) { Resources.UnloadAsset(o); }
    public static int FindCount(string typeName, int mode)
    {
        Type type = typeName == null ? null : Type.GetType(typeName + ", NimboEngine");
        if (type == null && typeName != null)
            type = Type.GetType(typeName);
        Object[] found = mode == 0 ? Object.FindObjectsOfTypeIncludingAssets(type)
                       : mode == 1 ? Object.FindObjectsOfType(type)
                       : Object.FindObjectsOfTypeAll(type);
        return found == null ? -1 : found.Length;
    }
    public static Object[] Find(Type type, int mode)
    {
        return mode == 0 ? Object.FindObjectsOfTypeIncludingAssets(type)
             : mode == 1 ? Object.FindObjectsOfType(type)
             : Object.FindObjectsOfTypeAll(type);
    }
    public static Type TypeOf(string name)
    {
        Type type = Type.GetType(name + ", NimboEngine");
        return type != null ? type : Type.GetType(name);
    }
    public static Component GetComponent(GameObject go, string name) { return go.GetComponent(name); }
    public static Component GetComponentOf(Component c, string name) { return c.GetComponent(name); }
    // Messages answer nothing: whether one was received shows in the trace.
    static bool Received(Action send) { int before = Trace.Length; send(); return Trace.Length > before; }
    public static bool Send(GameObject go, string name, object value) { return Received(() => go.SendMessage(name, value)); }
    public static bool SendFromComponent(Component c, string name) { return Received(() => c.SendMessage(name, "c")); }
    public static bool Broadcast(GameObject go, string name) { return Received(() => go.BroadcastMessage(name, "b")); }
    public static bool Upwards(GameObject go, string name) { return Received(() => go.SendMessageUpwards(name, "u")); }
    public static void SetOwner(Receiver receiver, GameObject owner, bool destroy)
    {
        receiver.owner = owner;
        receiver.destroyOwner = destroy;
    }
    public static void SetVictim(DestroysOnDestroy chain, Object victim) { chain.victim = victim; }
}
