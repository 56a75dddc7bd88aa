// Scripts for the behaviour lifecycle over real frames: every message a script gets is appended
// to one trace, tagged with the script's "id" field as the scene stores it.
using System;
using NimboEngine;

public static class Trace
{
    static string s_Log = "";
    public static void Add(int id, string message) { s_Log += id + ":" + message + ";"; }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
}

public class Lifecycle : MonoBehaviour
{
    public int id;
    public Lifecycle() { Trace.Add(id, "ctor"); }
    void __internalAwake() { Trace.Add(id, "__internalAwake"); }
    void Awake() { Trace.Add(id, "Awake"); }
    void OnEnable() { Trace.Add(id, "OnEnable"); }
    void Main() { Trace.Add(id, "Main"); }
    void Start() { Trace.Add(id, "Start"); }
    void FixedUpdate() { Trace.Add(id, "FixedUpdate"); }
    void Update() { Trace.Add(id, "Update"); }
    void LateUpdate() { Trace.Add(id, "LateUpdate"); }
    void OnDisable() { Trace.Add(id, "OnDisable"); }
    void OnDisableINTERNAL() { Trace.Add(id, "OnDisableINTERNAL"); }
    void OnDestroy() { Trace.Add(id, "OnDestroy"); }
}

// Stored with its execution order set, so it updates before scripts of order 0.
public class Early : MonoBehaviour
{
    public int id;
    void Update() { Trace.Add(id, "Update"); }
}

public class ThrowingAwake : MonoBehaviour
{
    public int id;
    void Awake() { Trace.Add(id, "Awake"); throw new InvalidOperationException("awake failed"); }
    void OnEnable() { Trace.Add(id, "OnEnable"); }
    void Start() { Trace.Add(id, "Start"); }
    void Update() { Trace.Add(id, "Update"); }
}

// Not in the scene: one test adds it for the frames it runs.
public class ThrowingUpdate : MonoBehaviour
{
    void Update() { throw new InvalidOperationException("update failed"); }
}

public class NoStart : MonoBehaviour
{
    public int id;
    void Awake() { Trace.Add(id, "Awake"); }
    void Update() { Trace.Add(id, "Update"); }
}

public class Settings : ScriptableObject
{
    public int id;
    void Awake() { Trace.Add(id, "Awake"); }
    void OnEnable() { Trace.Add(id, "OnEnable"); }
}

public abstract class AbstractScript : MonoBehaviour { void Update() { Trace.Add(0, "abstract"); } }

public class WithGUI : MonoBehaviour { void OnGUI() {} }

// Targets of the invocation conveniences.
public class Conversions : MonoBehaviour
{
    public int id;
    public float lastFloat;
    public int lastInt;
    public int invoked;
    void TakeFloat(float value) { lastFloat = value; }
    void TakeInt(int value) { lastInt = value; }
    void TakeVector(Vector3 value) { Trace.Add(id, "TakeVector"); }
    void Ping() { invoked++; Trace.Add(id, "Ping"); }
    void Pong() { Trace.Add(id, "Pong"); }
    // The managed Invoke family as a script calls it.
    public string InvokeFromScript()
    {
        string result = "";
        foreach (float rate in new float[] { -1f, 0.000001f })
        {
            try { InvokeRepeating("Ping", 0f, rate); result += "queued;"; }
            catch (Exception e) { result += e.GetType().Name + ":" + e.Message + ";"; }
        }
        Invoke("Ping", 0f);
        Invoke("Pong", 0f);
        CancelInvoke("Pong");
        result += IsInvoking("Ping") + "," + IsInvoking("Pong") + "," + IsInvoking() + ";";
        useGUILayout = false;
        result += useGUILayout;
        return result;
    }
}

public class Messages : MonoBehaviour
{
    public int id;
    void OnCollisionEnter(Collision collision) { Trace.Add(id, "OnCollisionEnter"); }
    void OnCollisionEnter2D(Collision2D collision) { Trace.Add(id, "OnCollisionEnter2D"); }
    void OnWillRenderObject() { Trace.Add(id, "OnWillRenderObject"); }
    void OnAnimatorMove() { Trace.Add(id, "OnAnimatorMove"); }
    void OnAnimatorIK(int layer) { Trace.Add(id, "OnAnimatorIK" + layer); }
    void OnControllerColliderHit(Conversions other) { Trace.Add(id, "OnControllerColliderHit"); }
    void OnDestroy() { Trace.Add(id, "OnDestroy"); }
}
