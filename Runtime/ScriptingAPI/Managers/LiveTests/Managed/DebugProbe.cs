// Scripts that log, parse colours, set the cursor and read the displays as a game does. The
// static calls are made by the native test and answer what the engine gave back; floats are
// reported in thousandths (formatting a float needs a native library the data folder lacks).
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using System.Threading;
using NimboEngine;

// The scene's behaviour; the calls below need nothing of it.
public class DebugProbe : MonoBehaviour
{
}

public static class DebugCalls
{
    static Texture2D s_Context;
    static List<Texture2D> s_Cursors = new List<Texture2D>();

    static string Raised(Exception e) { return e.GetType().FullName + ": " + e.Message; }
    static int Milli(float value) { return (int)Math.Round(value * 1000.0); }

    // The object the log calls name; its instance id.
    public static int MakeContext()
    {
        s_Context = new Texture2D(2, 2);
        return s_Context.GetInstanceID();
    }

    // One message of every managed log type through Debug, then a type the table does not know
    // straight through the handler's call.
    public static void LogEveryType()
    {
        Debug.LogError("type 0", s_Context);
        Debug.LogAssertion("type 1", s_Context);
        Debug.LogWarning("type 2", s_Context);
        Debug.Log("type 3", s_Context);
        Debug.logger.Log(LogType.Exception, (object)"type 4", s_Context);
        Type handler = typeof(Debug).Assembly.GetType("NimboEngine.DebugLogHandler");
        handler.GetMethod("Internal_Log", BindingFlags.NonPublic | BindingFlags.Static)
            .Invoke(null, new object[] { (LogType)7, "type 7", s_Context });
    }

    public static void LogAnException()
    {
        try { throw new InvalidOperationException("thrown by the probe"); }
        catch (Exception e) { Debug.LogException(e, s_Context); }
    }

    // The same log calls with the context, from a thread of the script's own.
    public static void LogFromAWorker()
    {
        Texture2D context = s_Context;
        Thread worker = new Thread(() => {
            Debug.Log("from a worker", context);
            try { throw new ArgumentException("thrown on a worker"); }
            catch (Exception e) { Debug.LogException(e, context); }
        });
        worker.Start();
        worker.Join();
    }

    static int s_Heard;
    static void Hear(string condition, string stackTrace, LogType type)
    {
        if (condition == "heard once" && type == LogType.Log)
            ++s_Heard;
    }

    // How often the application's log callback heard one Debug.Log.
    public static int LogCallbackHears()
    {
        s_Heard = 0;
        Application.logMessageReceived += Hear;
        Debug.Log("heard once");
        Application.logMessageReceived -= Hear;
        Debug.Log("heard once");
        return s_Heard;
    }

    static MethodInfo s_Parse = typeof(ColorUtility).GetMethod("DoTryParseHtmlColor", BindingFlags.NonPublic | BindingFlags.Static);

    // "True|False r,g,b,a" per text, "; " between them; each output starts as 1,2,3,4.
    public static string Parse(string[] texts)
    {
        StringBuilder result = new StringBuilder();
        foreach (string text in texts)
        {
            object[] arguments = new object[] { text, new Color32(1, 2, 3, 4) };
            bool parsed = (bool)s_Parse.Invoke(null, arguments);
            Color32 color = (Color32)arguments[1];
            if (result.Length > 0)
                result.Append("; ");
            result.Append(parsed + " " + color.r + "," + color.g + "," + color.b + "," + color.a);
        }
        return result.ToString();
    }

    public static string ParseAsAScriptDoes(string text)
    {
        Color color;
        bool parsed = ColorUtility.TryParseHtmlString(text, out color);
        return parsed + " " + Milli(color.r) + "," + Milli(color.g) + "," + Milli(color.b) + "," + Milli(color.a) +
               " " + ColorUtility.ToHtmlStringRGBA(color);
    }

    // The lock states and visibility as the cursor reads them back after each set.
    public static string CursorStates()
    {
        StringBuilder result = new StringBuilder();
        foreach (CursorLockMode mode in new CursorLockMode[] { CursorLockMode.Locked, CursorLockMode.Confined, CursorLockMode.None })
        {
            Cursor.lockState = mode;
            result.Append(Cursor.lockState + " ");
        }
        Cursor.visible = false;
        result.Append("visible " + Cursor.visible);
        Cursor.visible = true;
        result.Append(" " + Cursor.visible);
        return result.ToString();
    }

    // A cursor of each of count new textures, then of the first again (hotspot moved).
    public static void SetCursors(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The cursor's size: the hotspot the cache compares is the one scaled to the cursor.
            Texture2D texture = new Texture2D(32, 32);
            s_Cursors.Add(texture);
            Cursor.SetCursor(texture, new Vector2(1f, 2f), CursorMode.Auto);
        }
    }

    public static void SetCursorAgain(int index, float hotspotX) { Cursor.SetCursor(s_Cursors[index], new Vector2(hotspotX, 2f), CursorMode.Auto); }

    public static void DefaultCursor() { Cursor.SetCursor(null, Vector2.zero, CursorMode.Auto); }

    static object[] CallDisplay(string name, object[] arguments)
    {
        typeof(Display).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        return arguments;
    }

    // The displays as scripts see them, and what the size and buffer calls leave of outputs the
    // caller set beforehand for a display that does not exist and for the buffers.
    public static string Displays()
    {
        StringBuilder result = new StringBuilder();
        result.Append("count " + Display.displays.Length);
        result.Append(" main " + Display.main.renderingWidth + "x" + Display.main.renderingHeight);
        result.Append(" system " + Display.main.systemWidth + "x" + Display.main.systemHeight);
        object[] rendering = CallDisplay("GetRenderingExtImpl", new object[] { 9, -5, -6 });
        object[] system = CallDisplay("GetSystemExtImpl", new object[] { -1, -5, -6 });
        result.Append(" beyond " + rendering[1] + "," + rendering[2] + " " + system[1] + "," + system[2]);
        object color = new RenderBuffer();
        FieldInfo id = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
        id.SetValue(color, 77);
        object depth = new RenderBuffer();
        id.SetValue(depth, 78);
        object[] buffers = CallDisplay("GetRenderingBuffersImpl", new object[] { 0, color, depth });
        result.Append(" buffers " + id.GetValue(buffers[1]) + "," + id.GetValue(buffers[2]));
        Display.main.SetRenderingResolution(10, 10);
        result.Append(" after " + Display.main.renderingWidth + "x" + Display.main.renderingHeight);
        Vector3 at = Display.RelativeMouseAt(new Vector3(30f, 40f, 0f));
        result.Append(" mouse " + (int)at.x + "," + (int)at.y + " on " + (int)at.z);
        Vector3 outside = Display.RelativeMouseAt(new Vector3(-3000f, 40f, 0f));
        result.Append(" outside " + (int)outside.x + "," + (int)outside.y + " on " + (int)outside.z);
        return result.ToString();
    }

    public static string CrashReports()
    {
        try
        {
            CrashReport[] reports = CrashReport.reports;
            CrashReport.RemoveAll();
            return "reports " + reports.Length + ", last " + (CrashReport.lastReport == null ? "none" : "some");
        }
        catch (Exception e) { return Raised(e); }
    }

    // Every gizmo call, then the colour and matrix as they read.
    public static string Gizmo()
    {
        try
        {
            Gizmos.color = new Color(0f, 0.5f, 0f, 0.25f);
            Matrix4x4 scaled = Matrix4x4.identity;
            scaled.m00 = 3f;
            Gizmos.matrix = scaled;
            Vector3 p = new Vector3(1f, 2f, 3f);
            Gizmos.DrawLine(p, p);
            Gizmos.DrawRay(p, p);
            Gizmos.DrawWireSphere(p, 1f);
            Gizmos.DrawSphere(p, 1f);
            Gizmos.DrawWireCube(p, p);
            Gizmos.DrawCube(p, p);
            Gizmos.DrawMesh(null, p, Quaternion.identity, p, 0);
            Gizmos.DrawWireMesh(null, p, Quaternion.identity, p, 0);
            Gizmos.DrawIcon(p, "icon");
            Gizmos.DrawGUITexture(new Rect(), null);
            Gizmos.DrawFrustum(p, 60f, 10f, 1f, 1.5f);
            Color c = Gizmos.color;
            return "color " + Milli(c.r) + "," + Milli(c.g) + "," + Milli(c.b) + "," + Milli(c.a) + " identity " +
                   (Gizmos.matrix == Matrix4x4.identity);
        }
        catch (Exception e) { return Raised(e); }
    }

    // The debugging calls that do nothing, the build flag and the console as scripts see them.
    public static string Misc()
    {
        try
        {
            Debug.DrawLine(Vector3.zero, Vector3.one, Color.red, 1f, false);
            Debug.DrawRay(Vector3.zero, Vector3.one);
            Debug.Break();
            Debug.DebugBreak();
            List<DiagnosticSwitch> switches = new List<DiagnosticSwitch>();
            typeof(Debug).GetMethod("GetDiagnosticSwitches", BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, new object[] { switches });
            typeof(Debug).GetMethod("SetDiagnosticSwitch", BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, new object[] { "name", 1, true });
            bool before = Debug.developerConsoleVisible;
            Debug.developerConsoleVisible = true;
            bool after = Debug.developerConsoleVisible;
            Debug.ClearDeveloperConsole();
            return "switches " + switches.Count + ", console " + before + " " + after + ", debug build " + Debug.isDebugBuild;
        }
        catch (Exception e) { return Raised(e); }
    }
}
