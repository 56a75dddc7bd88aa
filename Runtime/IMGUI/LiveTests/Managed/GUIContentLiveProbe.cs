// The contents a script hands the GUI: text with a non-ASCII letter and a tooltip, one with a
// live texture, one whose texture was destroyed, and one left with null strings.
using NimboEngine;

public class GUIContentIdle : MonoBehaviour {}

public static class GUIContentLiveProbe
{
    static Texture2D s_Texture;

    public static GUIContent Plain() { return new GUIContent("h\u00e9llo", null, "tip"); }

    public static GUIContent WithTexture()
    {
        s_Texture = new Texture2D(2, 2);
        return new GUIContent("picture", s_Texture, "");
    }

    public static int TextureID() { return s_Texture.GetInstanceID(); }

    public static GUIContent WithDestroyedTexture()
    {
        Texture2D texture = new Texture2D(2, 2);
        Object.DestroyImmediate(texture);
        return new GUIContent("gone", texture, "");
    }

    public static GUIContent NullStrings() { return new GUIContent(null, null, null); }
}

// Values a script may hand the GUI calls that could reach past a table or poison the clip stack.
public static class GUIScriptValuesProbe
{
    public static string EventTypes()
    {
        Event far = new Event(99);
        far.type = EventType.KeyDown;
        far.type = (EventType)1000;
        int kept = (int)far.type;
        far.type = (EventType)(-5);
        return kept + " " + (int)far.type;
    }

    public static void PushNaN()
    {
        GUIClip.Push(new Rect(float.NaN, 10, float.PositiveInfinity, 20), new Vector2(float.NaN, 0), Vector2.zero, false);
    }

    public static void Pop() { GUIClip.Pop(); }

    public static string PermanentIds()
    {
        return GUIUtility.GetPermanentControlID() + " " + GUIUtility.GetPermanentControlID();
    }
}

// Two behaviours in the GUI list, in this order: the first pushes a clip rectangle and throws in
// the key-down pass; both write the event types they see.
public class GUIThrowProbe : MonoBehaviour
{
    public static string trace = "";

    void OnGUI()
    {
        EventType type = Event.current.type;
        trace += "T" + (int)type + " ";
        if (type == EventType.KeyDown)
        {
            GUIClip.Push(new Rect(0, 0, 10, 10), Vector2.zero, Vector2.zero, false);
            throw new System.InvalidOperationException("thrown from OnGUI");
        }
    }
}

public class GUICountProbe : MonoBehaviour
{
    void OnGUI() { GUIThrowProbe.trace += "C" + (int)Event.current.type + " "; }
}

public static class GUIManagerLiveProbe
{
    public static int MakeBehaviours()
    {
        GameObject holder = new GameObject("GUI behaviours");
        holder.AddComponent(typeof(GUIThrowProbe));
        holder.AddComponent(typeof(GUICountProbe));
        return holder.GetInstanceID();
    }

    public static string TakeTrace()
    {
        string trace = GUIThrowProbe.trace;
        GUIThrowProbe.trace = "";
        return trace;
    }

    public static GUI.WindowFunction Window()
    {
        return id => { GUIThrowProbe.trace += "W" + id + " "; };
    }
}
