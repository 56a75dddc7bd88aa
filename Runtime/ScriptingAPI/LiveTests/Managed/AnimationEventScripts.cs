// Receivers of animation events: one method per parameter kind, each writing what it got to a
// trace the test reads.
using System;
using System.Collections;
using System.Text;
using NimboEngine;
using Object = NimboEngine.Object;

public static class EventTrace
{
    static StringBuilder s_Text = new StringBuilder();
    public static void Add(string entry) { s_Text.Append(entry).Append(';'); }
    public static string Take() { string text = s_Text.ToString(); s_Text.Length = 0; return text; }
}

public enum Mood { Calm = 0, Angry = 7 }

public class Receiver : MonoBehaviour
{
    void Nothing() { EventTrace.Add("nothing"); }
    void TakesFloat(float value) { EventTrace.Add("float tenths " + (int)(value * 10)); }
    void TakesInt(int value) { EventTrace.Add("int " + value); }
    void TakesString(string value) { EventTrace.Add("string " + value); }
    void TakesEnum(Mood value) { EventTrace.Add("enum " + value); }
    void TakesEvent(AnimationEvent e)
    {
        EventTrace.Add("event " + e.functionName + " " + e.intParameter + " " + e.stringParameter + " source " +
                       (e.isFiredByLegacy ? 1 : e.isFiredByAnimator ? 2 : 0));
    }
    void TakesObject(Object value) { EventTrace.Add("object " + (value == null ? "null" : value.name)); }
    void TakesBehaviour(Receiver value) { EventTrace.Add("receiver " + (value == null ? "null" : value.name)); }
    void TakesVector(Vector3 value) { EventTrace.Add("vector"); }
    void TakesTwo(int a, int b) { EventTrace.Add("two"); }
    void Throws() { EventTrace.Add("throws"); throw new InvalidOperationException("from the event"); }
    void DestroysOther() { EventTrace.Add("destroys"); Object.DestroyImmediate(GetComponent<Other>()); }
    IEnumerator Runs()
    {
        EventTrace.Add("runs 0");
        yield return null;
        EventTrace.Add("runs 1");
    }
}

public class Other : MonoBehaviour
{
    void Throws() { EventTrace.Add("other throws"); }
}

public static class EventFactory
{
    public static AnimationEvent Make(float time, string name, string text, Object reference, float f, int i, int options)
    {
        AnimationEvent e = new AnimationEvent();
        e.time = time;
        e.functionName = name;
        e.stringParameter = text;
        e.objectReferenceParameter = reference;
        e.floatParameter = f;
        e.intParameter = i;
        e.messageOptions = (SendMessageOptions)options;
        return e;
    }
}

// In the builder's first scene: the clip's events name its OnStep.
public class EventProbe : MonoBehaviour
{
    void OnStep(int step) { Debug.Log("step " + step); }
}
