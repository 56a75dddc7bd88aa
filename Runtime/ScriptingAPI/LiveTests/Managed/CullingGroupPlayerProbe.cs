// The culling groups a game's script keeps in "level0": one for each of the two cameras and one
// for none, over the same two spheres (one in front of each camera), recording every event they
// receive; the edge cases of the calls; and groups left to the finalizer.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using NimboEngine;

public class CullingGroupPlayerProbe : MonoBehaviour
{
    static CullingGroup s_Front, s_Back, s_None;
    static List<string> s_Events = new List<string>();

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
        return "";
    }

    static Camera CameraAtDepth(float depth)
    {
        foreach (Camera camera in Camera.allCameras)
            if (camera.depth == depth)
                return camera;
        return null;
    }

    static CullingGroup MakeGroup(string name, Camera target)
    {
        CullingGroup group = new CullingGroup();
        group.targetCamera = target;
        group.SetBoundingSpheres(new BoundingSphere[] {
            new BoundingSphere(new Vector3(0, 0, 10), 1), new BoundingSphere(new Vector3(0, 0, -10), 1) });
        group.SetBoundingDistances(new float[] { 5, 20 });
        group.SetDistanceReferencePoint(Vector3.zero);
        group.onStateChanged = delegate(CullingGroupEvent e) {
            s_Events.Add(name + " " + e.index + " visible " + e.isVisible + " was " + e.wasVisible +
                         " distance " + e.currentDistance + " from " + e.previousDistance);
        };
        return group;
    }

    // Front targets the camera at depth 0 (looking along +z), back the one at depth 1.
    public static bool MakeGroups()
    {
        Camera front = CameraAtDepth(0), back = CameraAtDepth(1);
        if (front == null || back == null)
            return false;
        s_Front = MakeGroup("front", front);
        s_Back = MakeGroup("back", back);
        s_None = MakeGroup("none", null);
        return s_Front.targetCamera == front && s_None.targetCamera == null;
    }

    public static CullingGroup Group(int which) { return which == 0 ? s_Front : which == 1 ? s_Back : s_None; }

    public static string[] TakeEvents()
    {
        string[] events = s_Events.ToArray();
        s_Events.Clear();
        return events;
    }

    public static void DisposeGroups()
    {
        s_Front.Dispose();
        s_Back.Dispose();
        s_None.Dispose();
    }

    // A group whose bands are measured from a transform: its step reads the sphere's band after a
    // frame, then moves the transform on, and at last destroys it (the stored point takes over).
    static CullingGroup s_Measured;
    static GameObject s_Reference;

    public static int ReferenceStep(int step)
    {
        if (step == 0)
        {
            s_Measured = new CullingGroup();
            s_Measured.targetCamera = CameraAtDepth(0);
            s_Measured.SetBoundingSpheres(new BoundingSphere[] { new BoundingSphere(new Vector3(0, 0, 10), 1) });
            s_Measured.SetBoundingDistances(new float[] { 5, 50 });
            s_Measured.SetDistanceReferencePoint(new Vector3(0, 0, 200));
            s_Reference = new GameObject("reference");
            s_Reference.transform.position = new Vector3(0, 0, 10);
            s_Measured.SetDistanceReferencePoint(s_Reference.transform);
            return 0;
        }
        int band = s_Measured.GetDistance(0);
        if (step == 1)
            s_Reference.transform.position = new Vector3(0, 0, 40);
        else if (step == 2)
            NimboEngine.Object.DestroyImmediate(s_Reference, false);
        else
            s_Measured.Dispose();
        return band;
    }

    // Disabling takes the group out of the culls, enabling puts it back.
    public static string EnabledRoundTrip()
    {
        CullingGroup group = new CullingGroup();
        string states = group.enabled.ToString();
        group.enabled = false;
        states += " " + group.enabled;
        group.enabled = true;
        states += " " + group.enabled;
        group.Dispose();
        return states;
    }

    // What the index checks raise, then what a disposed group raises.
    public static string[] Exceptions()
    {
        CullingGroup group = new CullingGroup();
        group.SetBoundingSpheres(new BoundingSphere[2]);
        List<string> raised = new List<string>();
        raised.Add(Raised(() => group.IsVisible(-1)));
        raised.Add(Raised(() => group.IsVisible(2)));
        raised.Add(Raised(() => group.GetDistance(-1)));
        raised.Add(Raised(() => group.QueryIndices(true, new int[2], -1)));
        raised.Add(Raised(() => group.IsVisible(1)));
        raised.Add(group.QueryIndices(false, new int[2], 0).ToString());
        group.Dispose();
        raised.Add(Raised(() => group.IsVisible(0)));
        raised.Add(Raised(() => group.QueryIndices(true, null, -1)));
        raised.Add(Raised(() => group.Dispose()));
        return raised.ToArray();
    }

    // A group over the two spheres with the distances (5, 20), then the calls that log and change
    // nothing: a count above the array's length, 128 distances, descending distances. The first
    // two are the index checks against the kept count of 2.
    static CullingGroup s_Refusing;

    public static string[] Refusals()
    {
        s_Refusing = new CullingGroup();
        s_Refusing.targetCamera = CameraAtDepth(0);
        BoundingSphere[] spheres = new BoundingSphere[] {
            new BoundingSphere(new Vector3(0, 0, 10), 1), new BoundingSphere(new Vector3(0, 0, -10), 1) };
        s_Refusing.SetBoundingSpheres(spheres);
        s_Refusing.SetBoundingDistances(new float[] { 5, 20 });
        s_Refusing.SetBoundingSphereCount(spheres.Length + 1);
        float[] many = new float[128];
        for (int i = 0; i < many.Length; ++i)
            many[i] = i;
        s_Refusing.SetBoundingDistances(many);
        s_Refusing.SetBoundingDistances(new float[] { 10, 5 });
        return new string[] { Raised(() => s_Refusing.IsVisible(2)), Raised(() => s_Refusing.GetDistance(1)) };
    }

    // After a frame: the bands, what the target camera last reported, the visible spheres a query
    // finds now, then the group is disposed.
    public static string RefusalsAfterFrame()
    {
        string seen = s_Refusing.GetDistance(0) + " " + s_Refusing.GetDistance(1) + " " + s_Refusing.IsVisible(0) + " " +
                      s_Refusing.IsVisible(1) + " " + s_Refusing.QueryIndices(true, null, 0);
        s_Refusing.Dispose();
        s_Refusing = null;
        return seen;
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static string DisposeGroupTwice()
    {
        CullingGroup group = new CullingGroup();
        group.SetBoundingSpheres(new BoundingSphere[4]);
        group.Dispose();
        return Raised(() => group.Dispose());
    }

    // Disposing twice raises nothing, and the collector finalizes the disposed group silently.
    public static string DisposeTwiceThenCollect()
    {
        string raised = DisposeGroupTwice();
        for (int i = 0; i < 3; ++i)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        return raised;
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static void MakeForgottenGroups(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            CullingGroup group = new CullingGroup();
            group.SetBoundingSpheres(new BoundingSphere[4]);
        }
    }

    // Groups nobody disposes, left to the collector and its finalizer thread.
    public static void ForgetGroups(int count)
    {
        MakeForgottenGroups(count);
        for (int i = 0; i < 3; ++i)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
