// Transform and Time called from scripts: static probes the native test invokes, and a scene
// behaviour that moves its transform by the frame's delta through real frames. Floats come back
// in arrays, what a call raised as "Class: message".
using System;
using System.Collections.Generic;
using NimboEngine;

public static class TransformProbe
{
    static string s_Raised = "";

    static void Keep(Exception e) { s_Raised = e.GetType().FullName + ": " + e.Message; }

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

    static Transform Made(string name)
    {
        return new GameObject(name).GetComponent(typeof(Transform)) as Transform;
    }

    static Transform Under(string name, Transform parent)
    {
        Transform t = Made(name);
        t.SetParent(parent, false);
        return t;
    }

    static string Raising(Action call)
    {
        try { call(); return "none"; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }

    // The children of parent as indices into known, in child order, through the enumerator.
    static string Order(Transform parent, Transform[] known)
    {
        string order = "";
        foreach (Transform child in parent)
            order += Array.IndexOf(known, child);
        return order;
    }

    // Out-of-range children, sibling moves and the root's sibling index, as one line.
    public static string Siblings()
    {
        Transform parent = Made("Parent");
        Transform[] c = { Under("c0", parent), Under("c1", parent), Under("c2", parent) };
        string line = "count " + parent.childCount + " " + Order(parent, c);
        line += "; child(count) " + Raising(() => parent.GetChild(parent.childCount));
        line += "; child(-1) " + Raising(() => parent.GetChild(-1));
        c[0].SetSiblingIndex(-1);
        line += "; index(-1) " + Order(parent, c) + " at " + c[0].GetSiblingIndex();
        c[1].SetAsLastSibling();
        line += "; last " + Order(parent, c);
        c[1].SetAsFirstSibling();
        line += "; first " + Order(parent, c);
        parent.SetSiblingIndex(-1);
        parent.SetAsLastSibling();
        line += "; root " + parent.GetSiblingIndex() + " " + (parent.parent == null) + " " + Order(parent, c);
        return line;
    }

    // Three children under a moved, turned and scaled parent: their world positions before and
    // after DetachChildren, then the parent's child count and whether each became a root.
    public static float[] DetachChildren()
    {
        Transform parent = Made("Holder");
        parent.position = V(5, 0, 0);
        parent.localEulerAngles = V(0, 90, 0);
        parent.localScale = V(2, 2, 2);
        Transform[] children = { Under("d0", parent), Under("d1", parent), Under("d2", parent) };
        List<float> values = new List<float>();
        for (int i = 0; i < children.Length; ++i)
            children[i].localPosition = V(i + 1, i * 2, -i);
        foreach (Transform child in children)
        {
            Vector3 p = child.position;
            values.Add(p.x); values.Add(p.y); values.Add(p.z);
        }
        parent.DetachChildren();
        foreach (Transform child in children)
        {
            Vector3 p = child.position;
            values.Add(p.x); values.Add(p.y); values.Add(p.z);
        }
        values.Add(parent.childCount);
        foreach (Transform child in children)
            values.Add(child.parent == null && child.root == child ? 1 : 0);
        return values.ToArray();
    }

    // A hierarchy of five transforms asked for capacity 0: the count, then the capacity after.
    public static int[] CapacityBelowCount()
    {
        Transform root = Made("Block");
        Transform a = Under("a", root);
        Under("b", a);
        Under("c", root);
        Under("d", root);
        int count = root.hierarchyCount;
        a.hierarchyCapacity = 0;
        return new int[] { count, root.hierarchyCapacity };
    }

    // Rotation before and after looking at the own position, then the forward axis after
    // looking straight up with the world's up, and the unit direction it should have.
    public static float[] LookAt()
    {
        Transform t = Made("Looker");
        t.position = V(1, 2, 3);
        t.localEulerAngles = V(10, 20, 30);
        Quaternion before = t.rotation;
        t.LookAt(V(1, 2, 3));
        Quaternion same = t.rotation;
        t.LookAt(V(1, 9, 3), V(0, 1, 0));
        Vector3 up = t.forward;
        t.LookAt(V(1, -4, 3), V(0, 2, 0));
        Vector3 down = t.forward;
        // Looking at another transform.
        Transform target = Made("Target");
        target.position = V(1, 2, 10);
        t.LookAt(target);
        Vector3 toTarget = t.forward;
        return new float[] { before.x, before.y, before.z, before.w, same.x, same.y, same.z, same.w,
                             up.x, up.y, up.z, down.x, down.y, down.z, toTarget.x, toTarget.y, toTarget.z };
    }

    // Find and IsChildOf, as one line.
    public static string FindAndIsChildOf()
    {
        Transform self = Made("Self");
        Transform firstA = Under("a", self);
        Under("x", firstA);
        Transform secondA = Under("a", self);
        Transform b = Under("b", secondA);
        string line = "empty " + (self.Find("") == self);
        line += "; a/b " + (self.Find("a/b") == b);
        line += "; .. " + (b.Find("..") == secondA) + " " + (self.Find("..") == null);
        line += "; missing " + (self.Find("a/c") == null);
        line += "; self " + self.IsChildOf(self) + " " + b.IsChildOf(self) + " " + self.IsChildOf(b);
        line += "; null " + Raising(() => b.IsChildOf(null));
        GameObject gone = new GameObject("Gone");
        Transform destroyed = gone.GetComponent(typeof(Transform)) as Transform;
        NimboEngine.Object.DestroyImmediate(gone);
        line += "; destroyed self " + Raising(() => destroyed.IsChildOf(null));
        line += "; destroyed self, live parent " + Raising(() => destroyed.IsChildOf(self));
        return line;
    }

    // Position under a parent at (10, 0, 0), local Euler angles, and points there and back.
    public static float[] RoundTrips()
    {
        Transform parent = Made("Origin");
        parent.position = V(10, 0, 0);
        Transform child = Under("Moved", parent);
        child.position = V(1, 2, 3);
        Vector3 position = child.position;
        Vector3 local = child.localPosition;
        child.localEulerAngles = V(0, 90, 0);
        Vector3 euler = child.localEulerAngles;
        parent.localEulerAngles = V(30, 45, 60);
        parent.localScale = V(1, 2, 3);
        Vector3 p = V(4, -5, 6);
        Vector3 there = child.InverseTransformPoint(child.TransformPoint(p));
        Vector3 back = child.TransformPoint(child.InverseTransformPoint(p));
        return new float[] { position.x, position.y, position.z, local.x, local.y, local.z,
                             euler.x, euler.y, euler.z, there.x, there.y, there.z, back.x, back.y, back.z };
    }

    // Translate, Rotate and RotateAround from a known pose: each result's position and axes.
    public static float[] Moves()
    {
        Transform t = Made("Mover");
        List<float> values = new List<float>();
        Action<Vector3> add = v => { values.Add(v.x); values.Add(v.y); values.Add(v.z); };
        t.localEulerAngles = V(0, 90, 0);
        t.Translate(V(0, 0, 2));
        add(t.position);
        t.Translate(0, 0, 2, Space.World);
        add(t.position);
        t.position = V(0, 0, 0);
        t.localEulerAngles = V(0, 0, 0);
        t.Rotate(0, 90, 0);
        t.Rotate(90, 0, 0, Space.Self);
        add(t.forward); add(t.up);
        t.localEulerAngles = V(0, 0, 0);
        t.Rotate(V(0, 90, 0), Space.World);
        t.Rotate(V(90, 0, 0), Space.World);
        add(t.forward); add(t.up);
        t.localEulerAngles = V(0, 0, 0);
        t.position = V(2, 0, 0);
        t.RotateAround(V(0, 0, 0), V(0, 1, 0), 90);
        add(t.position); add(t.right);
        return values.ToArray();
    }

    // Time's settable values, each set and read back, the order of the checks kept.
    public static float[] TimeSetters()
    {
        List<float> values = new List<float>();
        Time.fixedDeltaTime = 0;
        values.Add(Time.fixedDeltaTime);
        Time.fixedDeltaTime = 50;
        values.Add(Time.fixedDeltaTime);
        Time.fixedDeltaTime = 0.02f;
        Time.maximumDeltaTime = 0.3333f;
        Time.fixedDeltaTime = 0.5f;
        values.Add(Time.maximumDeltaTime);
        Time.fixedDeltaTime = 0.02f;
        Time.maximumDeltaTime = 0.001f;
        values.Add(Time.maximumDeltaTime);
        Time.maximumParticleDeltaTime = 0.001f;
        values.Add(Time.maximumParticleDeltaTime);
        Time.maximumDeltaTime = 0.3333f;
        Time.maximumParticleDeltaTime = 0.03f;
        return values.ToArray();
    }

    public static float SetTimeScale(float scale)
    {
        Time.timeScale = scale;
        return Time.timeScale;
    }

    public static int SetCaptureFramerate(int rate)
    {
        Time.captureFramerate = rate;
        return Time.captureFramerate;
    }

    // The clocks as a script reads them now.
    public static float[] Clocks()
    {
        return new float[] { Time.time, Time.deltaTime, Time.fixedTime, Time.fixedDeltaTime, Time.frameCount,
                             Time.unscaledTime, Time.unscaledDeltaTime, Time.timeSinceLevelLoad,
                             Time.smoothDeltaTime, Time.renderedFrameCount, Time.timeScale };
    }
}

// On the scene's root: each FixedUpdate checks the active clock against the fixed one; each
// Update moves the transform along x by the frame's delta and records the clocks.
public class FrameMover : MonoBehaviour
{
    static List<float> s_Frames = new List<float>();
    static int s_FixedSteps;
    static int s_FixedMismatches;
    Transform m_Transform;

    void Start() { m_Transform = GetComponent(typeof(Transform)) as Transform; }

    void FixedUpdate()
    {
        ++s_FixedSteps;
        if (Time.time != Time.fixedTime || Time.deltaTime != Time.fixedDeltaTime)
            ++s_FixedMismatches;
    }

    void Update()
    {
        float realBefore = Time.realtimeSinceStartup;
        m_Transform.Translate(Time.deltaTime, 0, 0, Space.World);
        float realAfter = Time.realtimeSinceStartup;
        s_Frames.Add(Time.frameCount);
        s_Frames.Add(Time.time);
        s_Frames.Add(Time.deltaTime);
        s_Frames.Add(m_Transform.position.x);
        s_Frames.Add(realBefore);
        s_Frames.Add(realAfter);
    }

    // Six values per Update since the last take: frame count, time, delta, position x and the
    // real time before and after the move.
    public static float[] TakeFrames()
    {
        float[] frames = s_Frames.ToArray();
        s_Frames.Clear();
        return frames;
    }

    // Fixed steps and those whose clocks differed, since the last take.
    public static int[] TakeFixedSteps()
    {
        int[] steps = { s_FixedSteps, s_FixedMismatches };
        s_FixedSteps = 0;
        s_FixedMismatches = 0;
        return steps;
    }
}
