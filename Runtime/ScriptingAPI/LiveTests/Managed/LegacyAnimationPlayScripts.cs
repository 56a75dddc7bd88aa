// The legacy animation's scripting road: Start plays "walk", each Update up to the seventh logs the
// animated child's position and the state's time, and the seventh runs the script-facing checks
// of Animation and AnimationState, logging "check <name> ok" or "check <name> FAILED <detail>",
// then quits. (An Update sees the pose of the frame before: the first two see the clip's start,
// since the clock stands still for the frame after the load, so the seventh sees 0.5 s.)
using System;
using System.Collections.Generic;
using NimboEngine;

public class Probe : MonoBehaviour
{
    Animation m_Animation;
    Transform m_Child;
    int m_Updates;
    const int kLastUpdate = 7;

    void Awake() { Time.captureFramerate = 10; }

    void Start()
    {
        m_Animation = GetComponent<Animation>();
        m_Child = transform.Find("Stepper");
        m_Animation.Play("walk");
    }

    void Update()
    {
        if (++m_Updates > kLastUpdate)
            return;
        Vector3 p = m_Child.localPosition;
        Debug.Log("position " + m_Updates + " " + Micro(p.x) + " " + Micro(p.y) + " " + Micro(p.z) + " " + Micro(m_Animation["walk"].time));
        if (m_Updates == kLastUpdate)
        {
            RunChecks();
            Application.Quit();
        }
    }

    void OnStep() { Debug.Log("OnStep"); }

    // Millionths as an integer: the runtime's float formatting needs a native library the player
    // does not ship.
    static string Micro(float value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }

    static void Check(string name, bool ok, string detail)
    {
        Debug.Log("check " + name + (ok ? " ok" : " FAILED " + detail));
    }

    static string Raised(Action action)
    {
        try { action(); return "nothing"; }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    void RunChecks()
    {
        Animation a = m_Animation;
        AnimationState walk = a.GetState("walk");
        Check("same-wrapper", walk != null && ReferenceEquals(walk, a.GetState("walk")), "");
        Check("missing-state", a.GetState("nothing") == null, "");

        string below = Raised(() => a.GetStateAtIndex(-1));
        Check("index-below", below == "NimboEngine.NimboException:Animation State out of bounds!", below);
        string past = Raised(() => a.GetStateAtIndex(a.GetStateCount()));
        Check("index-past", past == "NimboEngine.NimboException:Animation State out of bounds!", past);

        List<string> listed = new List<string>();
        foreach (AnimationState state in a)
            listed.Add(state.name);
        bool inOrder = listed.Count == a.GetStateCount();
        for (int i = 0; inOrder && i < listed.Count; ++i)
            inOrder = listed[i] == a.GetStateAtIndex(i).name;
        Check("enumerates-in-order", inOrder && listed.Count == 2, string.Join(",", listed.ToArray()));

        Check("play-missing", a.Play("missing"), "");
        Check("crossfadequeued-missing", a.CrossFadeQueued("missing") == null, "");
        AnimationState clone = a.PlayQueued("walk");
        Check("queued-clone", clone != null && clone.name == "walk - Queued Clone", clone == null ? "null" : clone.name);

        string addNull = Raised(() => a.AddClip(null, "x"));
        Check("addclip-null", addNull == "System.NullReferenceException:", addNull);
        string removeNull = Raised(() => a.RemoveClip((AnimationClip)null));
        Check("removeclip-null", removeNull == "System.NullReferenceException:", removeNull);
        string mixNull = Raised(() => walk.AddMixingTransform(null));
        Check("mixing-null", mixNull == "System.NullReferenceException:", mixNull);

        a.cullingType = AnimationCullingType.BasedOnRenderers;
        a.animateOnlyIfVisible = false;
        Check("visible-false", a.cullingType == AnimationCullingType.AlwaysAnimate, a.cullingType.ToString());
        a.cullingType = AnimationCullingType.BasedOnUserBounds;
        Check("culling-3", (int)a.cullingType == 1, ((int)a.cullingType).ToString());
        a.cullingType = AnimationCullingType.AlwaysAnimate;
        Bounds stored = new Bounds();
        stored.m_Center = new Vector3(1, 2, 3);
        stored.m_Extents = new Vector3(4, 4, 4);
        a.localBounds = stored;
        Bounds bounds = a.localBounds;
        Check("local-bounds", bounds.m_Center == Vector3.zero && bounds.m_Extents == Vector3.zero, "");

        walk.time = 0.25f;
        Check("normalized-time", Mathf.Abs(walk.normalizedTime - 0.25f / walk.length) < 1e-6f,
              Micro(walk.normalizedTime) + " " + Micro(walk.length));
        AnimationState first = a.GetStateAtIndex(0);
        string firstName = first.name;
        first.name = "z";
        Check("rename-keeps-order", ReferenceEquals(a.GetStateAtIndex(0), first) && first.name == "z", "");
        first.name = firstName;

        a.Blend("idle", 1.0f, 1.0f);
        AnimationState idle = a.GetState("idle");
        idle.weight = 0.3f;
        Check("weight-direct", idle.weight == 0.3f, Micro(idle.weight));

        // Removing the clip deletes its state: the old wrapper has lost its record.
        a.RemoveClip("idle");
        string gone = Raised(() => { float t = idle.time; });
        Check("removed-state", gone == "System.NullReferenceException:GetRef", gone);
        Check("clip-count", a.GetClipCount() == 1, a.GetClipCount().ToString());

        // A new override controller has no controller and no clips; nesting one in another is
        // refused with the logged error, keeping nothing.
        AnimatorOverrideController outer = new AnimatorOverrideController();
        outer.name = "Outer";
        AnimatorOverrideController inner = new AnimatorOverrideController();
        inner.name = "Inner";
        Check("override-empty", outer.runtimeAnimatorController == null && outer["walk"] == null, "");
        outer.runtimeAnimatorController = inner;
        Check("override-nesting", outer.runtimeAnimatorController == null, "");
    }
}
