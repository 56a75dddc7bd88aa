// Probes of the clip, playable and director calls: each runs calls the way a script makes them and
// answers what they returned or raised, as text the native test compares.
using System;
using System.Reflection;
using NimboEngine;
using NimboEngine.Experimental.Director;

// A script class no script asset of the data folder describes.
public class UnlistedScript : MonoBehaviour {}

public static class Raised
{
    // Thousandths as an integer: the runtime's float formatting needs a native library the player
    // does not ship.
    public static string M(double value) { return ((long)Math.Round(value * 1000.0)).ToString(); }

    public static string Of(Action action)
    {
        try { action(); return "none"; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }
}

public static class ClipProbe
{
    static AnimationEvent Event(float time, string function, int value)
    {
        AnimationEvent e = new AnimationEvent();
        e.time = time;
        e.functionName = function;
        e.intParameter = value;
        e.stringParameter = "s" + value;
        e.floatParameter = value * 0.5f;
        return e;
    }

    // An internal property of the engine assembly, read as a script cannot.
    static object Hidden(object target, string property)
    {
        return target.GetType().GetProperty(property, BindingFlags.Instance | BindingFlags.NonPublic).GetValue(target, null);
    }

    public static AnimationClip NewClip() { return new AnimationClip(); }

    public static string Range(AnimationClip clip)
    {
        return Raised.M(clip.length) + " " + Raised.M((float)Hidden(clip, "startTime")) + " " + Raised.M((float)Hidden(clip, "stopTime"));
    }

    // Three events, then a replacement with a null third element, then the events read back.
    public static string EventEdits(AnimationClip clip)
    {
        clip.events = new AnimationEvent[] { Event(0.5f, "B", 2), Event(0.1f, "A", 1) };
        clip.AddEvent(Event(0.3f, "C", 3));
        string nullElement = Raised.Of(() => clip.events = new AnimationEvent[] { Event(0.2f, "X", 9), Event(0.4f, "Y", 9), null });
        string nullEvent = Raised.Of(() => clip.AddEvent(null));
        string text = nullElement + "|" + nullEvent + "|";
        foreach (AnimationEvent e in clip.events)
            text += Raised.M(e.time) + " " + e.functionName + " " + e.intParameter + " " + e.stringParameter + " " + Raised.M(e.floatParameter) + ";";
        clip.events = null;
        return text + "|" + clip.events.Length;
    }

    public static string CurveEdits(AnimationClip clip, AnimationClip destroyed)
    {
        clip.legacy = true;
        string nullType = Raised.Of(() => clip.SetCurve("", null, "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 4f)));
        clip.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 4f));
        clip.SetCurve("Child", typeof(Light), "m_Intensity", AnimationCurve.Linear(0f, 1f, 1f, 2f));
        string unlisted = Raised.Of(() => destroyed.SetCurve("", typeof(UnlistedScript), "speed", AnimationCurve.Linear(0f, 1f, 1f, 2f)));
        string destroyedSelf = Raised.Of(() => destroyed.SetCurve("", typeof(Transform), "localPosition.x", null));
        return nullType + "|" + unlisted + "|" + destroyedSelf + "|" + Raised.M(clip.length);
    }

    public static void RemoveLightCurve(AnimationClip clip) { clip.SetCurve("Child", typeof(Light), "m_Intensity", null); }

    public static string Sample(AnimationClip clip)
    {
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 4f));
        GameObject target = new GameObject("Sampled");
        clip.SampleAnimation(target, 1.0f);
        string text = Raised.M(target.transform.localPosition.x);
        clip.wrapMode = WrapMode.Loop;
        clip.SampleAnimation(target, 2.5f);
        text += " " + Raised.M(target.transform.localPosition.x) + " " + clip.wrapMode;
        text += "|" + Raised.Of(() => clip.SampleAnimation(null, 0f));
        return text;
    }

    public static string Settings(AnimationClip clip)
    {
        clip.frameRate = 24f;
        clip.frameRate = 0f;
        clip.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(2f, 2f, 2f));
        Bounds b = clip.localBounds;
        return Raised.M(clip.frameRate) + " " + Raised.M(b.center.x) + "," + Raised.M(b.center.y) + "," + Raised.M(b.center.z) + " " + Raised.M(b.extents.x) + " "
            + clip.legacy + " " + clip.humanMotion;
    }
}
