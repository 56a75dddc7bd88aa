// The GUI calls run's script: each OnGUI takes a passive control id and a toggle's id, draws the
// toggle with its id, and in frame 3's repaint writes down what the GUI calls answer: whether the
// ids matched the layout pass's, the event's filtered and raw types, a point unclipped through a
// pushed clip, the hot control and colour round trips. Outside OnGUI it round-trips a made
// event's fields, counts the input queue and round-trips the copy buffer through the system
// clipboard, and quits after frame 5. A second window at (10, 10, 200, 100) draws a style whose
// normal state's background is a white texture made here, so its background covers it.
using NimboEngine;

public class GUICallsProbe : MonoBehaviour
{
    static readonly int s_ToggleHint = "probe toggle".GetHashCode();
    int layoutId;
    int layoutToggleId;
    int sameIds;
    int repaints;
    bool on = true;

    void Update()
    {
        if (Time.frameCount == 2)
        {
            Event made = new Event();
            Debug.Log("fresh command [" + made.commandName + "]");
            made.commandName = "h\u00e9llo";
            made.type = EventType.KeyDown;
            made.mousePosition = new Vector2(3, 4);
            made.keyCode = KeyCode.A;
            made.character = 'a';
            made.modifiers = 3;
            Debug.Log("command " + made.commandName + " raw " + (int)made.rawType + " mouse " + made.mousePosition.x + " " + made.mousePosition.y
                + " key " + (made.keyCode == KeyCode.A) + " char " + made.character + " shift " + made.shift + " alt " + made.alt);
            made.commandName = "";
            Debug.Log("cleared command [" + made.commandName + "]");
            made.Use();
            Debug.Log("used raw " + (int)made.rawType);
            Debug.Log("queue " + Event.GetEventCount() + " flash " + new GUISettings().cursorFlashSpeed.ToString("F4"));
            GUIStyle style = new GUIStyle();
            Debug.Log("style name [" + style.name + "]");
            style.name = "probe";
            style.fontSize = 12;
            style.fontSize = -5;
            style.wordWrap = true;
            style.alignment = TextAnchor.MiddleCenter;
            style.contentOffset = new Vector2(2, 3);
            Debug.Log("style " + style.name + " size " + style.fontSize + " wrap " + style.wordWrap + " align " + style.alignment
                + " offset " + style.contentOffset.x + " " + style.contentOffset.y + " stretch " + style.stretchWidth);
            GUIUtility.systemCopyBuffer = "hello";
            Debug.Log("copy " + GUIUtility.systemCopyBuffer);
        }
        else if (Time.frameCount == 3)
            Application.CaptureScreenshot("Frame3.png");
        else if (Time.frameCount == 5)
            Application.Quit();
    }

    void OnGUI()
    {
        EventType type = Event.current.type;
        int id = GUIUtility.GetControlID(FocusType.Passive);
        Rect toggleRect = new Rect(10, 130, 150, 20);
        int toggleId = GUIUtility.GetControlID(s_ToggleHint, FocusType.Native, toggleRect);
        on = GUI.DoToggle(toggleRect, toggleId, on, new GUIContent("Toggle on"), new GUIStyle());
        window = GUI.Window(7, window, DrawWindow, "");
        // The built-in skin's label and button.
        GUI.Label(new Rect(10, 160, 100, 15), "label");
        GUI.Button(new Rect(10, 180, 100, 15), "button");
        Rect framed = GUI.Window(8, new Rect(10, 10, 200, 100), DrawFramed, new GUIContent(""), FramedStyle());
        if (type == EventType.Layout)
        {
            layoutId = id;
            layoutToggleId = toggleId;
            return;
        }
        if (type != EventType.Repaint)
            return;
        ++repaints;
        if (id == layoutId && toggleId == layoutToggleId && id != toggleId && id != 0)
            ++sameIds;
        if (Time.frameCount != 3)
            return;
        Debug.Log("window " + window.x + " " + window.y + " " + window.width + " " + window.height);
        Debug.Log("window " + framed.x + " " + framed.y + " " + framed.width + " " + framed.height);
        Debug.Log("types " + (int)type + " " + (int)Event.current.rawType);
        int permanent = GUIUtility.GetPermanentControlID();
        Debug.Log("permanent distinct " + (permanent != id && permanent != toggleId));
        Vector2 size = new GUIStyle().CalcSize(new GUIContent("Hello"));
        Vector2 wider = new GUIStyle().CalcSize(new GUIContent("Hello Hello"));
        Debug.Log("label size " + size.x + " " + size.y);
        // The built-in skin's styles are the default ones: its label measures as a new style does.
        GUISkin skin = GUI.skin;
        Vector2 skinned = skin != null && skin.label != null ? skin.label.CalcSize(new GUIContent("Hello")) : Vector2.zero;
        Debug.Log("skin " + (skin != null) + " " + (skin != null ? skin.name : "") + " label same " + (skinned.x == size.x && skinned.y == size.y));
        Debug.Log("measured " + (size.x > 0 && size.y > 0 && wider.x > size.x && wider.y == size.y));
        GUIClip.Push(new Rect(50, 60, 100, 80), Vector2.zero, Vector2.zero, false);
        Vector2 unclipped = GUIClip.Unclip(new Vector2(5, 7));
        Vector2 clipped = GUIClip.Clip(new Vector2(55, 67));
        Rect top = GUIClip.GetTopRect();
        Debug.Log("unclip " + unclipped.x + " " + unclipped.y + " clip " + clipped.x + " " + clipped.y + " top " + top.width + " " + top.height
            + " enabled " + GUIClip.enabled);
        GUIClip.Pop();
        GUIUtility.hotControl = toggleId;
        bool holds = GUIUtility.hotControl == toggleId;
        GUIUtility.hotControl = 0;
        Debug.Log("hot " + holds + " " + GUIUtility.hotControl);
        // A key event reads as Ignore while the GUI is disabled; its stored type stays.
        Event key = new Event(0);
        key.type = EventType.KeyDown;
        GUI.enabled = false;
        EventType disabledType = key.type;
        GUI.enabled = true;
        Debug.Log("disabled key " + (int)disabledType + " raw " + (int)key.rawType + " enabled " + (int)key.type);
        Color before = GUI.color;
        GUI.color = new Color(0.25f, 0.5f, 0.75f, 1);
        Color during = GUI.color;
        GUI.color = before;
        Debug.Log("color " + during.r + " " + during.g + " " + during.b + " enabled " + GUI.enabled + " pages " + GUI.usePageScrollbars);
    }

    Rect window = new Rect(170, 150, 120, 40);
    GUIStyle framedStyle;

    GUIStyle FramedStyle()
    {
        if (framedStyle != null)
            return framedStyle;
        Texture2D white = new Texture2D(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                white.SetPixel(x, y, Color.white);
        white.Apply();
        framedStyle = new GUIStyle();
        framedStyle.normal.background = white;
        return framedStyle;
    }

    void DrawFramed(int id) {}
    static int s_WindowCalls;

    // Its title bar drags it; the window list runs it in each layout and repaint.
    void DrawWindow(int id)
    {
        ++s_WindowCalls;
        GUI.DragWindow(new Rect(0, 0, 120, 20));
    }

    void OnApplicationQuit()
    {
        Debug.Log("ids same " + sameIds + " of " + repaints + " on " + on + " window calls " + s_WindowCalls);
    }
}
