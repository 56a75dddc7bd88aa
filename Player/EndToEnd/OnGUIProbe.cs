// The OnGUI run's script, on three objects: "Back" asks for depth 1 and "Front" for depth -1 in
// their layout pass, "NoLayout" turns GUI layout off. Each counts the Layout and Repaint events
// its OnGUI sees and draws a label and a button, "Front" also a window with a label whose function
// counts its own events and, in the repaint, a red texture through Graphics.DrawTexture; the layout
// behaviours' repaints of frame 3 are
// written down in the order they came, and each probe logs its counts when the player quits after
// frame 5.
using NimboEngine;

public class OnGUIProbe : MonoBehaviour
{
    public string role = "Back";
    static string s_Order = "";
    int layouts;
    int repaints;

    Texture2D red;

    void Awake()
    {
        if (role == "NoLayout")
            useGUILayout = false;
        red = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                red.SetPixel(x, y, new Color(1, 0, 0, 1));
        red.Apply();
    }

    void Update()
    {
        if (role != "Back")
            return;
        if (Time.frameCount == 3)
            Application.CaptureScreenshot("Frame3.png");
        else if (Time.frameCount == 4)
            Debug.Log("repaint order" + s_Order);
        else if (Time.frameCount == 5)
            Application.Quit();
    }

    void OnGUI()
    {
        EventType type = Event.current.type;
        if (type == EventType.Layout)
        {
            ++layouts;
            if (role == "Back")
                GUI.depth = 1;
            else if (role == "Front")
                GUI.depth = -1;
        }
        else if (type == EventType.Repaint)
        {
            ++repaints;
            if (Time.frameCount == 3 && useGUILayout)
                s_Order += " " + role;
        }
        GUI.Label(new Rect(10, 10, 200, 20), role);
        if (GUI.Button(new Rect(10, 40, 100, 30), "Press " + role))
            Debug.Log(role + " pressed");
        if (role == "Front")
        {
            window = GUI.Window(1, window, DrawWindow, "");
            if (type == EventType.Repaint)
                Graphics.DrawTexture(new Rect(20, 140, 40, 40), red);
        }
    }

    Rect window = new Rect(220, 40, 90, 60);
    static int s_WindowLayouts;
    static int s_WindowRepaints;

    // Its label lands inside the window, whose corner is the label's origin.
    void DrawWindow(int id)
    {
        EventType type = Event.current.type;
        if (type == EventType.Layout)
            ++s_WindowLayouts;
        else if (type == EventType.Repaint)
            ++s_WindowRepaints;
        GUI.Label(new Rect(5, 5, 80, 20), "Window");
    }

    void OnApplicationQuit()
    {
        Debug.Log(role + " layout " + layouts + " repaint " + repaints);
        if (role == "Front")
            Debug.Log("window 1 layout " + s_WindowLayouts + " repaint " + s_WindowRepaints);
    }
}
