// Scripts for coroutines over real frames: every step and every per-frame message is appended to
// one trace, tagged with the script's stored "id" field ("U", "L" and "F" for Update, LateUpdate
// and FixedUpdate).
using System;
#pragma warning disable 162
using System.Collections;
using NimboEngine;

public static class Trace
{
    static string s_Log = "";
    public static void Add(int id, string message) { s_Log += id + ":" + message + ";"; }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
}

public class Stepper : MonoBehaviour
{
    public int id;
    Coroutine awaited;
    public Coroutine kept;

    void FixedUpdate() { Trace.Add(id, "F"); }
    void Update() { Trace.Add(id, "U"); }
    void LateUpdate() { Trace.Add(id, "L"); }

    IEnumerator Never() { Trace.Add(id, "never"); yield break; }
    IEnumerator YieldNull() { Trace.Add(id, "null0"); yield return null; Trace.Add(id, "null1"); }
    IEnumerator Fixed() { Trace.Add(id, "fixed0"); yield return new WaitForFixedUpdate(); Trace.Add(id, "fixed1"); }
    IEnumerator EndOfFrame() { Trace.Add(id, "eof0"); yield return new WaitForEndOfFrame(); Trace.Add(id, "eof1"); }
    IEnumerator Seconds() { Trace.Add(id, "sec0"); yield return new WaitForSeconds(0.5f); Trace.Add(id, "sec1"); }
    IEnumerator Named() { Trace.Add(id, "named0"); yield return null; yield return null; Trace.Add(id, "named1"); }
    IEnumerator Inner() { Trace.Add(id, "inner0"); yield return null; yield return null; Trace.Add(id, "inner1"); }
    IEnumerator Outer(string tag) { Trace.Add(id, tag + "0"); yield return awaited; Trace.Add(id, tag + "1"); }
    IEnumerator Throwing() { throw new InvalidOperationException("nested failed"); yield break; }
    IEnumerator OuterOfThrowing() { Trace.Add(id, "outer0"); yield return Throwing(); Trace.Add(id, "outer1"); }
    int Plain() { Trace.Add(id, "plain"); return 1; }

    IEnumerator Routine(string name)
    {
        switch (name)
        {
            case "Never": return Never();
            case "YieldNull": return YieldNull();
            case "Fixed": return Fixed();
            case "EndOfFrame": return EndOfFrame();
            case "Seconds": return Seconds();
            case "Named": return Named();
            default: return OuterOfThrowing();
        }
    }

    // "Coroutine" or "null", as the managed call answered.
    public string Begin(string name) { return StartCoroutine(Routine(name)) == null ? "null" : "Coroutine"; }
    public string BeginByName(string name) { return StartCoroutine(name) == null ? "null" : "Coroutine"; }
    public void StopByName(string name) { StopCoroutine(name); }
    public void BeginWaiting()
    {
        awaited = StartCoroutine(Inner());
        StartCoroutine(Outer("a"));
        StartCoroutine(Outer("b"));
    }
    public void BeginKept() { kept = StartCoroutine(YieldNull()); }
    IEnumerator Await(AsyncOperation operation, string tag) { Trace.Add(id, tag + "0"); yield return operation; Trace.Add(id, tag + "1"); }
    public void StopAll() { StopAllCoroutines(); }
    IEnumerator Download(WWW www, string tag) { Trace.Add(id, tag + "0"); yield return www; Trace.Add(id, tag + "1"); }
    public void BeginDownload(WWW www, string tag) { StartCoroutine(Download(www, tag)); }
    // One coroutine per tag, each yielding the same operation.
    public void BeginAwaiting(AsyncOperation operation, string tags)
    {
        foreach (char tag in tags)
            StartCoroutine(Await(operation, tag.ToString()));
    }
}

public class EnumeratorMessages : MonoBehaviour
{
    public int id;
    void Update() { Trace.Add(id, "U"); }
    IEnumerator Start() { Trace.Add(id, "start0"); yield return null; Trace.Add(id, "start1"); }
    IEnumerator OnCollisionEnter(Collision collision) { Trace.Add(id, "hit0"); yield return null; Trace.Add(id, "hit1"); }
}

// The messages the camera, the render manager, the GUI module and the audio module send.
public class ModuleHooks : MonoBehaviour
{
    public int id;
    void OnRenderObject() { Trace.Add(id, "OnRenderObject"); }
    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Trace.Add(id, "OnRenderImage"); }
    void OnGUI() { Trace.Add(id, "OnGUI"); }
    void OnAudioFilterRead(float[] data, int channels) {}
}

// The loaded cameras as the managed side sees them: the count, the array's length and the first
// camera's depth and field of view, read through the camera's own properties.
public static class CameraProbe
{
    public static string Describe()
    {
        Camera[] cameras = Camera.allCameras;
        string text = Camera.allCamerasCount + ":" + cameras.Length;
        if (cameras.Length > 0)
            text += ":" + (int)cameras[0].depth + ":" + (int)cameras[0].fieldOfView;
        return text;
    }
}
