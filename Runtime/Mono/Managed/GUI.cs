// The engine's managed assembly "NimboEngine.dll": the immediate-mode GUI's event, control ids,
// clip stack and content. An Event holds its native event record in its first field, made by
// Init and freed by the finalizer; its type reads through the GUI's filtering for its display.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Fields the engine reads from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        Ignore = 11,
        Used = 12,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
        static Event s_MasterEvent;

        public Event() { Init(0); }
        public Event(int displayIndex) { Init(displayIndex); }
        ~Event() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();

        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void Use() { Internal_Use(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Use();

        static Event s_Current;
        // The event the running OnGUI handles.
        public static Event current { get { return s_Current; } }

        public extern int displayIndex { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNativeEvent(IntPtr ptr);

        // Called by the engine before it copies an event into the display's current record: the
        // display reads the master event's record from then on.
        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event(displayIndex);
            s_MasterEvent.displayIndex = displayIndex;
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }
    }

    public sealed class GUIUtility
    {
        // A control id no other control gets, outside any control list.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();

        // The engine's calls around every OnGUI; no skin or layout state is kept here yet.
        static void BeginGUI(int skinMode, int instanceID, int useGUILayout) {}
        static void EndGUI(int layoutType) {}
        // Whether the exception ends the pass normally (none does yet); the engine logs it when not.
        static bool EndGUIFromException(Exception exception) { return false; }
    }

    public sealed class GUI
    {
        public delegate void WindowFunction(int id);

        static GUIStyle s_Label;
        static GUIStyle s_Button;
        static GUIStyle label { get { return s_Label != null ? s_Label : (s_Label = new GUIStyle()); } }
        static GUIStyle button { get { return s_Button != null ? s_Button : (s_Button = new GUIStyle()); } }

        // The depth of the calling OnGUI: lower is in front.
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text), label); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, style); }
        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text), button); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, style); }

        // A movable window: its function runs when the window list gives it the event; the answer
        // is the window's rectangle, moved by dragging.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            Rect value;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, new GUIContent(text), label, null, true, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, object skin, bool forceRectOnLayout, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, GUIStyle style);

        // The window list runs a window's function through this.
        static void CallWindowDelegate(WindowFunction func, int id, object skin, int forceRect, float width, float height, GUIStyle style)
        {
            if (func != null)
                func(id);
        }
    }

    // The displays a behaviour's OnGUI runs on, as a bit mask.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;
        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1) { displayMask = (1 << displayIndex) | (1 << displayIndex1); }

        // The mask of the attribute on the class's method, -1 without one.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            System.Reflection.MethodInfo method = klass.GetMethod(methodName,
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic);
            if (method == null)
                return -1;
            object[] attributes = method.GetCustomAttributes(typeof(GUITargetAttribute), true);
            return attributes.Length > 0 ? ((GUITargetAttribute)attributes[0]).displayMask : -1;
        }
    }

    public sealed class GUIClip
    {
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Pop();
    }

    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(string text, Texture image, string tooltip) { m_Text = text; m_Image = image; m_Tooltip = tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }
    }
}
