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

// The engine assembly's declared internal calls of the GUI classes, and the script-visible
// answers of the calls a case names: "ok:" and the values, or the exception's type and message.
public static class GUITablesLiveProbe
{
    static readonly System.Type[] Classes = {
        typeof(Event), typeof(GUI), typeof(GUILayoutUtility), typeof(GUISettings), typeof(GUIStyleState),
        typeof(GUIStyle), typeof(GUIUtility), typeof(GUIClip) };

    public static string[] Declared()
    {
        System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
        const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic
            | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.DeclaredOnly;
        foreach (System.Type type in Classes)
            foreach (System.Reflection.MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                    names.Add(type.FullName + "::" + method.Name);
        return names.ToArray();
    }

    public static string Run(string name)
    {
        try
        {
            return "ok:" + Case(name);
        }
        catch (System.Reflection.TargetInvocationException e)
        {
            return e.InnerException.GetType().FullName + ":" + e.InnerException.Message;
        }
        catch (System.Exception e)
        {
            return e.GetType().FullName + ":" + e.Message;
        }
    }

    // Calls the style's private clean-up as its finalizer would.
    static void CleanUp(object target)
    {
        target.GetType().GetMethod("Cleanup", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
            .Invoke(target, null);
    }

    // The engine's internal members, as the engine's own code calls them.
    static object Call(System.Type type, string method, object target, params object[] arguments)
    {
        const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic
            | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static;
        return type.GetMethod(method, all).Invoke(target, arguments);
    }

    static string Case(string name)
    {
        switch (name)
        {
            case "hover state":
            {
                GUIStyle style = new GUIStyle();
                GUIStyleState state = new GUIStyleState();
                state.textColor = new Color(0.25f, 0.5f, 0.75f, 1);
                style.hover = state;
                GUIStyleState hover = style.hover;
                hover.textColor = new Color(1, 0, 0, 0.5f);
                Color normal = style.normal.textColor;
                return style.hover.textColor.r + " " + style.hover.textColor.a + " normal " + normal.r + " " + normal.a;
            }
            case "state after clean-up":
            {
                GUIStyle style = new GUIStyle();
                style.onFocused.textColor = new Color(0.5f, 0.25f, 0, 1);
                GUIStyleState kept = style.onFocused;
                RectOffset padding = style.padding;
                padding.left = 7;
                CleanUp(style);
                // The record outlives its style while these hold it.
                return kept.textColor.r + " " + kept.textColor.g + " " + padding.left;
            }
            case "state index":
                return typeof(GUIStyle).GetMethod("GetStyleState", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
                    .Invoke(new GUIStyle(), new object[] { 8 }).ToString();
            case "offset index":
                return typeof(GUIStyle).GetMethod("GetRectOffset", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
                    .Invoke(new GUIStyle(), new object[] { -1 }).ToString();
            case "cleaned style":
            {
                GUIStyle style = new GUIStyle();
                CleanUp(style);
                return style.name;
            }
            case "null state":
                new GUIStyle().normal = null;
                return "assigned";
            case "copy":
            {
                GUIStyle style = new GUIStyle();
                style.name = "first";
                style.border.right = 3;
                GUIStyle copy = new GUIStyle(style);
                style.name = "changed";
                return copy.name + " " + copy.border.right + " " + style.name;
            }
            case "background":
            {
                GUIStyleState state = new GUIStyleState();
                bool none = state.background == null;
                Texture2D texture = new Texture2D(2, 2);
                state.background = texture;
                return none + " " + (state.background == texture) + " " + ((Texture2D)Call(typeof(GUIStyleState), "GetBackgroundInternalFromDeserialization", state) == texture);
            }
            case "default font":
                Call(typeof(GUIStyle), "SetDefaultFont", null, new object[] { null });
                return "cleared";
            case "copy buffer":
                GUIUtility.systemCopyBuffer = "h\u00e9llo";
                return GUIUtility.systemCopyBuffer;
            case "tooltip":
                return "[" + GUI.tooltip + "]";
            case "matrix":
                return GUIClip.matrix.m00 + " " + GUIClip.matrix.m11;
            case "skin":
                return (Call(typeof(GUIUtility), "Internal_GetBuiltinSkin", null, 1) == null) + "";
            case "event copy":
            {
                Event first = new Event();
                first.commandName = "copy";
                first.keyCode = KeyCode.B;
                Event copy = new Event(first);
                first.commandName = "changed";
                return copy.commandName + " " + (copy.keyCode == KeyCode.B);
            }
        }
        return "no case " + name;
    }
}
