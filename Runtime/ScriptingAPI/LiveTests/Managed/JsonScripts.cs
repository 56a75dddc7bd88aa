// Test classes for JsonUtility: one of every field kind, the member rules, callbacks, nesting and
// references, and a probe that calls JsonUtility as a script does and keeps what it raised.
using System;
using System.Collections.Generic;
using NimboEngine;

public enum LongKind : long { One = 1 }
public enum ByteKind : byte { A = 1, B = 9 }

public static class CallLog
{
    static List<string> s_Entries = new List<string>();
    public static void Add(string entry) { s_Entries.Add(entry); }
    public static string Take()
    {
        string taken = string.Join(",", s_Entries.ToArray());
        s_Entries.Clear();
        return taken;
    }
}

[Serializable]
public class Inner : ISerializationCallbackReceiver
{
    public int value = 7;
    public void OnBeforeSerialize() { CallLog.Add("Inner.Before"); }
    public void OnAfterDeserialize() { CallLog.Add("Inner.After"); }
}

[Serializable] public struct Point { public int x; public int y; }

public class Members
{
    public int a = 5;
    private int b = 6;
    [SerializeField] private int c = 7;
    public int B { get { return b; } }
    public int C { get { return c; } }
}
public class BaseMembers { public int baseValue = 1; }
public class DerivedMembers : BaseMembers { public int own = 2; }
public class NoMembers { private int hidden = 3; public int Hidden { get { return hidden; } } }
public class WithLongEnum { public LongKind skipped = LongKind.One; public int kept = 3; }
public abstract class AbstractMembers { public int a; }
public class ThrowingConstructor
{
    public int a = 1;
    public ThrowingConstructor() { throw new InvalidOperationException("constructor failed"); }
}
[Serializable]
public class ThrowingNested
{
    public int a = 1;
    public ThrowingNested() { throw new InvalidOperationException("nested constructor failed"); }
}
public class HoldsThrowingNested { public ThrowingNested nested; }

public class Outer : ISerializationCallbackReceiver
{
    public Inner inner;
    public int x = 1;
    public void OnBeforeSerialize() { CallLog.Add("Outer.Before"); }
    public void OnAfterDeserialize() { CallLog.Add("Outer.After"); }
}
public class DerivedOuter : Outer { public int y = 2; }

public class Holder : ScriptableObject { public int a = 4; }
public class OtherHolder : ScriptableObject { public int b = 8; }
public class Refs
{
    public Holder holder;
    public OtherHolder other;
    public NimboEngine.Object any;
    public Holder[] holders;
    public GUIStyle style;
}

public class Fields
{
    public bool flag = true;
    public char letter = 'q';
    public sbyte s8 = -3;
    public byte u8 = 200;
    public short s16 = -300;
    public ushort u16 = 60000;
    public int i32 = -70000;
    public uint u32 = 4000000000;
    public long i64 = -5000000000;
    public ulong u64 = 10000000000;
    public float f = 1.5f;
    public double d = 2.25;
    public string text = "hi";
    public string nothing;
    public ByteKind kind = ByteKind.B;
    public Vector3 v3 = new Vector3 { x = 1, y = 2, z = 3 };
    public Vector2 v2 = new Vector2 { x = 4, y = 5 };
    public Vector4 v4 = new Vector4 { x = 1, y = 0, z = 0, w = 2 };
    public Quaternion q = new Quaternion { x = 0, y = 0, z = 0, w = 1 };
    public Rect rect = new Rect { m_XMin = 1, m_YMin = 2, m_Width = 3, m_Height = 4 };
    public Matrix4x4 matrix = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m03 = 7 };
    public Bounds bounds = new Bounds { m_Center = new Vector3 { x = 1 }, m_Extents = new Vector3 { y = 2 } };
    public Color color = new Color { r = 1, g = 0.5f, b = 0.25f, a = 1 };
    public Color32 c32 = new Color32 { r = 1, g = 2, b = 3, a = 4 };
    public LayerMask mask = new LayerMask { m_Mask = 5 };
    public AnimationCurve curve;
    public Gradient gradient = new Gradient();
    public RectOffset offset;
    public GUIStyle style = new GUIStyle();
    public int[] numbers = { 1, 2 };
    public List<int> list;
    public List<int> filledList = new List<int> { 9, 8, 7 };
    public string[] texts = { "a", null, "c" };
    public Vector3[] points = { new Vector3 { x = 1 } };
    public ByteKind[] kinds = { ByteKind.A, ByteKind.B };
    public bool[] flags = { true, false };
    public Inner nested;
    public Inner[] inners = { new Inner(), null };
    public List<Inner> innerList;
    public Point point = new Point { x = 3, y = 4 };
    public Point[] pointArray = { new Point { x = 1, y = 2 } };
    public Holder holder;
    public Holder[] holders;
    public GUIStyle[] styles = { new GUIStyle() };
    public RectOffset[] offsets;
    public List<Gradient> gradients;
    public AnimationCurve[] curves;
    public Dictionary<int, int> table = new Dictionary<int, int>();
}

public static class JsonProbe
{
    static string s_Raised = "";

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    static void Keep(Exception e)
    {
        ArgumentNullException missing = e as ArgumentNullException;
        s_Raised = e.GetType().FullName + ": " + (missing != null ? missing.ParamName : e.Message);
    }

    public static string ToJson(object value, bool pretty)
    {
        try { return JsonUtility.ToJson(value, pretty); }
        catch (Exception e) { Keep(e); return null; }
    }

    public static object FromJson(string json, Type type)
    {
        try { return JsonUtility.FromJson(json, type); }
        catch (Exception e) { Keep(e); return null; }
    }

    public static void FromJsonOverwrite(string json, object target)
    {
        try { JsonUtility.FromJsonOverwrite(json, target); }
        catch (Exception e) { Keep(e); }
    }

    public static object Boxed() { return 42; }
    public static object IntArray() { return new int[] { 1, 2, 3 }; }
    public static object NewTexture() { return new Texture2D(2, 2); }
    public static object NewHolder() { return ScriptableObject.CreateInstance<Holder>(); }
    public static void Destroy(NimboEngine.Object target) { NimboEngine.Object.DestroyImmediate(target); }
    public static Type TypeNamed(string name) { return Type.GetType(name); }
}
