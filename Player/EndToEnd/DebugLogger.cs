// The script of the batch-mode log run: in its first Update it logs one message of each severity
// through Debug, hearing their types through the application's log callback, parses an HTML
// colour, logs what it heard and the colour in bytes, and makes a culling group of four spheres
// on its camera; in the second it logs what the group holds (batch mode culls no camera: nothing
// visible, no event), disposes it, lets the collector run its finalizers and asks the player to
// quit.
using System;
using System.Collections.Generic;
using NimboEngine;

public class DebugLogger : MonoBehaviour
{
    public int quitAfterUpdates;
    List<LogType> heard = new List<LogType>();

    void Hear(string condition, string stackTrace, LogType type)
    {
        if (condition.StartsWith("severity "))
            heard.Add(type);
    }

    static int Byte(float value) { return (int)(value * 255f + 0.5f); }

    int updates;
    CullingGroup group;
    int events;

    void Update()
    {
        if (++updates == 2)
        {
            DisposeGroupAndQuit();
            return;
        }
        if (updates > 2)
            return;
        Application.logMessageReceived += Hear;
        Debug.Log("severity log");
        Debug.LogWarning("severity warning");
        Debug.LogError("severity error");
        Application.logMessageReceived -= Hear;
        Debug.Log("heard " + string.Join(" ", heard.ConvertAll(t => t.ToString()).ToArray()));
        Color color;
        bool parsed = ColorUtility.TryParseHtmlString("#00FF0080", out color);
        Debug.Log("colour " + parsed + " " + Byte(color.r) + " " + Byte(color.g) + " " + Byte(color.b) + " " + Byte(color.a) +
                  " " + ColorUtility.ToHtmlStringRGBA(color));

        // In front of the camera at 5 and 20, behind it, and far to its side.
        group = new CullingGroup();
        group.targetCamera = GetComponent<Camera>();
        group.SetBoundingSpheres(new BoundingSphere[] {
            new BoundingSphere(new Vector3(0, 0, 5), 1), new BoundingSphere(new Vector3(0, 0, -5), 1),
            new BoundingSphere(new Vector3(100, 0, 5), 1), new BoundingSphere(new Vector3(0, 0, 20), 1) });
        group.onStateChanged = delegate(CullingGroupEvent sphere) { ++events; };
    }

    void DisposeGroupAndQuit()
    {
        string visible = "";
        for (int i = 0; i < 4; ++i)
            visible += group.IsVisible(i) ? "1" : "0";
        Debug.Log("culling group on camera " + (group.targetCamera == GetComponent<Camera>()) + " spheres " +
                  group.QueryIndices(0, null, 0) + " visible " + visible + " events " + events);
        group.Dispose();
        group = null;
        // A group left undisposed would be reported by its finalizer here.
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Application.Quit();
    }
}
