// Scripts that read input and the screen as a game does. InputProbe, on the scene's root, writes
// what Update saw each frame into a trace the native test takes; the static calls are made by the
// test between frames and answer what the engine said or raised ("Type: message"). Floats are
// reported in thousandths: formatting a float needs a native library the data folder lacks.
using System;
using System.Reflection;
using System.Text;
using NimboEngine;

public class InputProbe : MonoBehaviour
{
    static StringBuilder s_Trace = new StringBuilder();
    static bool s_ResetNextUpdate;
    static string s_Button = "";

    public static string Take()
    {
        string text = s_Trace.ToString();
        s_Trace.Length = 0;
        return text;
    }

    // Update also writes what the virtual button of that name shows ("" for none).
    public static void TraceButton(string name) { s_Button = name; }

    // The next Update resets the axes after it has looked at the keys.
    public static void ResetInNextUpdate() { s_ResetNextUpdate = true; }

    void Update()
    {
        s_Trace.Append("a " + Input.GetKey(KeyCode.A) + " " + Input.GetKeyDown("a") + " " + Input.GetKeyUp(KeyCode.A) +
                       ", any " + Input.anyKey + " " + Input.anyKeyDown + ";");
        if (s_Button.Length > 0)
            s_Trace.Append(s_Button + " " + Input.GetButton(s_Button) + " " + Input.GetButtonDown(s_Button) + " " + Input.GetButtonUp(s_Button) + ";");
        if (s_ResetNextUpdate)
        {
            s_ResetNextUpdate = false;
            Input.ResetInputAxes();
            s_Trace.Append("reset, any " + Input.anyKey + ";");
        }
    }
}

// Counts the dimension changes its rect transform sends.
public class DimensionsProbe : MonoBehaviour
{
    public static int changes;
    void OnRectTransformDimensionsChange() { ++changes; }
}

public static class InputCalls
{
    // Light.pixelLightCount before and after writing value: the current quality level's count.
    public static string PixelLights(int value)
    {
        int before = Light.pixelLightCount;
        Light.pixelLightCount = value;
        return before + " " + Light.pixelLightCount;
    }

    static string Raised(Exception e) { return e.GetType().FullName + ": " + e.Message; }
    static int Milli(float value) { return (int)Math.Round(value * 1000.0); }

    public static string KeyByCode(int code)
    {
        try { return Input.GetKey((KeyCode)code) + " " + Input.GetKeyDown((KeyCode)code) + " " + Input.GetKeyUp((KeyCode)code); }
        catch (Exception e) { return Raised(e); }
    }
    public static string KeyByName(string name)
    {
        try { return Input.GetKey(name).ToString(); }
        catch (Exception e) { return Raised(e); }
    }
    public static string KeyDownByName(string name)
    {
        try { return Input.GetKeyDown(name).ToString(); }
        catch (Exception e) { return Raised(e); }
    }
    public static string KeyUpByName(string name)
    {
        try { return Input.GetKeyUp(name).ToString(); }
        catch (Exception e) { return Raised(e); }
    }
    public static string MouseButton(int button)
    {
        try { return Input.GetMouseButton(button) + " " + Input.GetMouseButtonDown(button) + " " + Input.GetMouseButtonUp(button); }
        catch (Exception e) { return Raised(e); }
    }
    // Every key name of the table, each asked by name, pressed and released: the codes whose
    // name is unknown to the engine, and the KeyCode values, as "unknown:...;codes:...".
    public static string KeyTable(string[] names)
    {
        StringBuilder text = new StringBuilder("unknown:");
        foreach (string name in names)
        {
            try { Input.GetKey(name); Input.GetKeyDown(name); Input.GetKeyUp(name); }
            catch (Exception) { text.Append(name + ","); }
        }
        text.Append(";codes:");
        foreach (int code in Enum.GetValues(typeof(KeyCode)))
            text.Append(code + ",");
        return text.ToString();
    }
    public static int AxisMilli(string name) { return Milli(Input.GetAxis(name)); }
    public static int AxisRawMilli(string name) { return Milli(Input.GetAxisRaw(name)); }
    public static string Button(string name) { return Input.GetButton(name) + " " + Input.GetButtonDown(name) + " " + Input.GetButtonUp(name); }
    public static string JoystickNames() { return "[" + string.Join("|", Input.GetJoystickNames()) + "]"; }

    public static string Touch(int index)
    {
        try { Touch t = Input.GetTouch(index); return "finger " + t.fingerId + " phase " + (int)t.phase + " taps " + t.tapCount; }
        catch (Exception e) { return Raised(e); }
    }
    public static string AccelerationEvent(int index)
    {
        try { Input.GetAccelerationEvent(index); return "no raise"; }
        catch (Exception e) { return Raised(e); }
    }
    public static string Sensors()
    {
        Quaternion q = Input.gyro.attitude;
        Vector3 rate = Input.gyro.rotationRate;
        Vector3 a = Input.acceleration;
        LocationInfo first = Input.location.lastData;
        LocationInfo second = Input.location.lastData;
        return "attitude " + Milli(q.x) + " " + Milli(q.y) + " " + Milli(q.z) + " " + Milli(q.w) +
               ", rate " + Milli(rate.x) + " " + Milli(rate.y) + " " + Milli(rate.z) +
               ", acceleration " + Milli(a.x) + " " + Milli(a.y) + " " + Milli(a.z) + " events " + Input.accelerationEventCount +
               ", location " + (first.timestamp == 0.0 && first.latitude == 0f && second.verticalAccuracy == 0f) +
               " status " + Input.location.status + " enabled by user " + Input.location.isEnabledByUser +
               ", compass " + Milli(Input.compass.trueHeading) + " " + Input.compass.timestamp.Equals(0.0) + " " + Input.compass.enabled +
               ", gyro " + Input.gyro.enabled + " " + Input.isGyroAvailable;
    }
    public static string MouseAndText()
    {
        Vector3 p = Input.mousePosition;
        Vector2 scroll = Input.mouseScrollDelta;
        Input.compositionCursorPos = new Vector2 { x = 3, y = 4 };
        Vector2 cursor = Input.compositionCursorPos;
        Input.imeCompositionMode = (IMECompositionMode)7;
        return "mouse " + Milli(p.x) + " " + Milli(p.y) + " " + Milli(p.z) + " scroll " + Milli(scroll.x) + " " + Milli(scroll.y) +
               ", typed [" + Input.inputString + "], composition [" + Input.compositionString + "] cursor " + Milli(cursor.x) + " " + Milli(cursor.y) +
               " mode " + (int)Input.imeCompositionMode + ", present " + Input.mousePresent + ", touches " + Input.touchCount;
    }

    // The screen.
    public static string ScreenSettings()
    {
        Screen.sleepTimeout = 30;
        int thirty = Screen.sleepTimeout;
        Screen.sleepTimeout = SleepTimeout.NeverSleep;
        int never = Screen.sleepTimeout;
        Screen.autorotateToPortrait = true;
        Screen.autorotateToPortraitUpsideDown = true;
        Screen.autorotateToLandscapeLeft = true;
        Screen.autorotateToLandscapeRight = true;
        Screen.autorotateToPortrait = false;
        Screen.orientation = ScreenOrientation.LandscapeRight;
        return "sleep " + thirty + " " + never + ", rotate " + Screen.autorotateToPortrait + " " + Screen.autorotateToPortraitUpsideDown + " " +
               Screen.autorotateToLandscapeLeft + " " + Screen.autorotateToLandscapeRight + ", orientation " + (int)Screen.orientation;
    }
    public static string ScreenSize()
    {
        Resolution current = Screen.currentResolution;
        return Screen.width + "x" + Screen.height + " full " + Screen.fullScreen + ", current " + current.width + "x" + current.height + "@" + current.refreshRate;
    }
    public static void RequestTwoResolutions()
    {
        Screen.SetResolution(800, 600, false, 50);
        Screen.SetResolution(1024, 700, true, 60);
    }
    public static void SetFullScreen(bool value) { Screen.fullScreen = value; }
    public static string Resolutions()
    {
        StringBuilder text = new StringBuilder();
        foreach (Resolution r in Screen.resolutions)
            text.Append(r.width + "x" + r.height + "@" + r.refreshRate + ";");
        return text.ToString();
    }
    public static int DpiMilli() { return Milli(Screen.dpi); }

    // Rect transforms: a new object given one, and a probe of its dimension changes.
    static RectTransform s_Rect;
    static int Bits(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0); }
    static float FromBits(int bits) { return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0); }
    static string RectText(Rect r) { return Milli(r.m_XMin) + " " + Milli(r.m_YMin) + " " + Milli(r.m_Width) + " " + Milli(r.m_Height); }

    public static string MakeRect()
    {
        GameObject ui = new GameObject("ui");
        s_Rect = ui.AddComponent(typeof(RectTransform)) as RectTransform;
        ui.AddComponent(typeof(DimensionsProbe));
        if (s_Rect == null)
            return "no rect transform";
        s_Rect.sizeDelta = new Vector2 { x = 100, y = 50 };
        s_Rect.pivot = new Vector2 { x = 0.25f, y = 0.5f };
        DimensionsProbe.changes = 0;
        return "rect " + RectText(s_Rect.rect) + " tracker " +
               typeof(DrivenRectTransformTracker).GetMethod("CanRecordModifications", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
    }
    // Moves the pivot's x by units in the last place; answers whether it was stored, the changes
    // sent and the rectangle.
    public static string NudgePivot(int units)
    {
        DimensionsProbe.changes = 0;
        Vector2 pivot = s_Rect.pivot;
        float moved = FromBits(Bits(pivot.x) + units);
        s_Rect.pivot = new Vector2 { x = moved, y = pivot.y };
        return "stored " + (Bits(s_Rect.pivot.x) == Bits(moved)) + " changes " + DimensionsProbe.changes + " rect " + RectText(s_Rect.rect);
    }
    public static string AnchorToNegativeZero()
    {
        s_Rect.anchorMin = new Vector2 { x = 0f, y = 0f };
        DimensionsProbe.changes = 0;
        s_Rect.anchorMin = new Vector2 { x = FromBits(unchecked((int)0x80000000)), y = 0f };
        return "stored negative " + (Bits(s_Rect.anchorMin.x) != 0) + " changes " + DimensionsProbe.changes;
    }
}
