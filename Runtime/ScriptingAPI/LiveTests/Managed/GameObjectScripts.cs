// Test scripts for the GameObject, Component, Behaviour and Object calls: static probes that call
// the engine's managed API as game code does and keep what a call raised ("Class: message").
using System;
using System.Collections.Generic;
using System.Text;
using System.Threading;
using NimboEngine;
using Object = NimboEngine.Object;

public static class Trace
{
    static StringBuilder s_Text = new StringBuilder();
    public static void Add(string entry) { s_Text.Append(entry).Append(';'); }
    public static string Take() { string text = s_Text.ToString(); s_Text.Length = 0; return text; }
}

// On the builder's child: what the scene looks like from its Start.
public class Watcher : MonoBehaviour
{
    void Start()
    {
        GameObject tagged = GameObject.FindGameObjectWithTag("Enemy");
        Trace.Add("tagged " + (tagged != null ? tagged.name : "none"));
        Trace.Add("parent compares " + transform.parent.gameObject.CompareTag("Enemy"));
        Trace.Add("own tag " + tag);
    }
    void Ping() { Trace.Add(name + ":Ping"); }
}
public class Plain : MonoBehaviour {}
namespace Ns
{
    public class Data : ScriptableObject { public int value = 3; }
}

public static class Probe
{
    static string s_Raised = "";
    public static string TakeRaised() { string raised = s_Raised; s_Raised = ""; return raised; }
    static void Keep(Exception e) { s_Raised = e.GetType().FullName + ": " + e.Message; }
    static T Try<T>(Func<T> call) { try { return call(); } catch (Exception e) { Keep(e); return default(T); } }
    static void Try(Action call) { try { call(); } catch (Exception e) { Keep(e); } }

    // Making game objects.
    public static GameObject Primitive(int type) { return GameObject.CreatePrimitive((PrimitiveType)type); }
    public static GameObject NewNamed(string name) { return new GameObject(name); }
    public static string Described(GameObject go)
    {
        return go.name + "|" + (go.transform != null) + "|" + (go.GetComponent<Transform>() == go.transform) + "|" +
               (go.transform.gameObject == go);
    }

    // Tags.
    public static bool CompareTag(GameObject go, string tag) { return Try(() => go.CompareTag(tag)); }
    public static bool ComponentCompareTag(Component c, string tag) { return Try(() => c.CompareTag(tag)); }
    public static void SetTag(GameObject go, string tag) { Try(() => { go.tag = tag; }); }
    public static string GetTag(GameObject go) { return Try(() => go.tag); }
    public static GameObject FirstWithTag(string tag) { return Try(() => GameObject.FindGameObjectWithTag(tag)); }
    public static string AllWithTag(string tag)
    {
        GameObject[] found = Try(() => GameObject.FindGameObjectsWithTag(tag));
        if (found == null)
            return "null";
        StringBuilder text = new StringBuilder(found.GetType().FullName);
        foreach (GameObject go in found)
            text.Append(' ').Append(go.name);
        return text.ToString();
    }
    public static GameObject Find(string path) { return GameObject.Find(path); }

    // Components and behaviours.
    public static Component AddByName(GameObject go, string name) { return Try(() => go.AddComponent(name)); }
    public static Component AddType(GameObject go, string typeName)
    {
        return Try(() => go.AddComponent(Type.GetType(typeName + ", NimboEngine")));
    }
    public static Transform FastTransform(GameObject go) { return Try(() => go.GetComponent<Transform>()); }
    public static Watcher FastWatcher(Component c) { return Try(() => c.GetComponent<Watcher>()); }
    public static Transform TransformOf(Component c) { return Try(() => c.transform); }
    public static GameObject GameObjectOf(Component c) { return Try(() => c.gameObject); }
    public static string Activity(GameObject go) { return go.activeSelf + " " + go.activeInHierarchy; }
    public static void SetActive(GameObject go, bool value) { go.SetActive(value); }
    public static string BehaviourState(Behaviour b) { return b.enabled + " " + b.isActiveAndEnabled; }
    public static void Enable(Behaviour b, bool value) { b.enabled = value; }
    public static int SetLayer(GameObject go, int layer) { go.layer = layer; return go.layer; }
    public static bool SetStatic(GameObject go) { go.isStatic = true; return go.isStatic; }
    public static int SceneHandle(GameObject go)
    {
        object scene = go.scene;
        return (int)scene.GetType().GetField("m_Handle", System.Reflection.BindingFlags.NonPublic |
                                              System.Reflection.BindingFlags.Instance).GetValue(scene);
    }
    public static void Send(GameObject go, string name) { go.SendMessage(name, null, SendMessageOptions.RequireReceiver); }

    // Object calls.
    public static void Destroy(Object o, float t) { Try(() => Object.Destroy(o, t)); }
    public static void DestroyImmediate(Object o) { Try(() => Object.DestroyImmediate(o)); }
    public static int Found(string typeName)
    {
        Object[] found = Object.FindObjectsOfType(Type.GetType(typeName + ", NimboEngine"));
        return found == null ? -1 : found.Length;
    }
    public static bool FindStrings() { return Object.FindObjectsOfType(typeof(string)) == null; }
    public static Object CloneUnder(Object data, Transform parent) { return Try(() => Object.Instantiate(data, parent, true)); }
    public static GameObject Clone(GameObject data) { return Object.Instantiate(data); }
    public static string Text(Object o) { return Try(() => o.ToString()); }
    public static int HideFlagsAfter(Object o, int value) { o.hideFlags = (HideFlags)value; return (int)o.hideFlags; }
    public static bool Exists(int id) { return Object.DoesObjectWithInstanceIDExist(id); }
    public static void Rename(Object o, string name) { Try(() => { o.name = name; }); }
    public static bool IsNull(Object o) { return o == null; }
    public static void KeepAcrossLoads(Object o) { Try(() => Object.DontDestroyOnLoad(o)); }

    // The guard is internal to the engine assembly; its exception comes back unwrapped.
    static void Guard()
    {
        try
        {
            typeof(Object).GetMethod("EnsureRunningOnMainThread", System.Reflection.BindingFlags.NonPublic |
                                     System.Reflection.BindingFlags.Static).Invoke(null, null);
        }
        catch (System.Reflection.TargetInvocationException e) { throw e.InnerException; }
    }
    public static string MainThreadGuard()
    {
        Try(() => Guard());
        string onMain = TakeRaised();
        string offMain = "";
        Thread thread = new Thread(() => {
            try { Guard(); offMain = "nothing"; }
            catch (Exception e) { offMain = e.GetType().FullName + ": " + e.Message; }
        });
        thread.Start();
        thread.Join();
        return "main [" + onMain + "] other [" + offMain + "]";
    }

    // Read at the offset the engine reports, from the native object.
    public static int InstanceID(Object o) { return o.GetInstanceID(); }

    public static Ns.Data NewData() { return new Ns.Data(); }
    public static int DataValue(Ns.Data data) { return data.value; }
    public static ScriptableObject CreateByName(string name) { return ScriptableObject.CreateInstance(name); }
}
