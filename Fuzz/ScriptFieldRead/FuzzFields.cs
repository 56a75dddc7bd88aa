// The fixed script class the script field readers fill from fuzzed bytes: one field of every
// kind they move, nested classes and structs single and in arrays and lists included, and a
// variant whose fields are stored as other types, so tolerant reads convert and skip.
#pragma warning disable 0649
using System;
using System.Collections.Generic;
using NimboEngine;

public enum FuzzByteKind : byte { A = 1, B = 2 }
public enum FuzzIntKind { A = 1, B = 0x10000 }

[Serializable]
public class FuzzInner : ISerializationCallbackReceiver
{
    public int value;
    public string name;
    public float[] samples;
    [NonSerialized] public int after;
    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() { after++; }
}

[Serializable]
public struct FuzzPoint
{
    public int x;
    public short y;
    public byte z;
}

public class FuzzFields : MonoBehaviour, ISerializationCallbackReceiver
{
    public bool flag = true;
    public char letter = 'q';
    public sbyte tiny = -3;
    public byte small = 200;
    public short half = -300;
    public ushort unsignedHalf = 60000;
    public int number = 123456;
    public uint unsignedNumber = 4000000000;
    public long wide = -5000000000;
    public ulong unsignedWide = 9000000000000000000;
    public float single = 1.5f;
    public double real = -2.25;
    public string text = "fuzz";
    public string nothing;
    public FuzzByteKind kind = FuzzByteKind.B;
    public FuzzIntKind intKind = FuzzIntKind.B;
    public bool[] flags = { true, false };
    public char[] letters = { 'a', 'b', 'c' };
    public byte[] bytes = { 1, 2, 3, 4, 5 };
    public short[] shorts = { -1, 2 };
    public int[] numbers = { 1, 2, 3 };
    public long[] wides = { 1L << 40 };
    public float[] singles = { 0.5f, 0.25f };
    public double[] reals = { 3.0 };
    public string[] words = { "a", null, "longer word" };
    public List<int> intList = new List<int> { 7, 8 };
    public List<string> nameList = new List<string> { "x" };
    public FuzzInner inner = new FuzzInner { value = 4, name = "in", samples = new float[] { 1f } };
    public FuzzPoint point = new FuzzPoint { x = 5, y = 6, z = 7 };
    public FuzzInner[] inners = { new FuzzInner { value = 1 }, null };
    public List<FuzzPoint> points = new List<FuzzPoint> { new FuzzPoint { x = 1, y = 2, z = 3 } };
    public Vector3 position = new Vector3 { x = 1, y = 2, z = 3 };
    public Matrix4x4 matrix;
    public Bounds bounds;
    public Color32 tint = new Color32 { r = 1, g = 2, b = 3, a = 4 };
    public LayerMask mask;
    public Vector2[] path = { new Vector2 { x = 1, y = 2 } };
    public Bounds[] boxes = { new Bounds() };
    public Color32[] tints = { new Color32() };
    public List<Color> colors = new List<Color> { new Color() };
    public Transform target;
    public FuzzFields other;
    public Transform[] targets = { null };
    public List<GameObject> objects = new List<GameObject>();
    public GUIStyle style = new GUIStyle();
    public RectOffset offset;
    public Gradient gradient = new Gradient();
    public AnimationCurve curve = new AnimationCurve();
    public GUIStyle[] styles = { new GUIStyle(), null };
    public List<AnimationCurve> curves = new List<AnimationCurve> { new AnimationCurve() };
    public Gradient[] gradients;
    public RectOffset[] offsets = { null };
    [NonSerialized] public int after;
    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() { after++; }
}

// The same field names stored as other types and shapes.
public class FuzzFieldsVariant : MonoBehaviour
{
    public int flag = 1;
    public short number = 12;
    public float real = 0.5f;
    public int text = 3;
    public string[] numbers = { "1" };
    public int[] words = { 2 };
    public FuzzPoint inner;
    public FuzzInner point = new FuzzInner();
    public FuzzPoint[] inners = { new FuzzPoint() };
    public List<FuzzInner> points = new List<FuzzInner> { new FuzzInner() };
    public double single = 4.0;
    public long half = 9;
    public FuzzPoint position;
    public Vector4 bounds;
    public int tint = 5;
    public Camera path;
    public Vector3[] targets = { new Vector3() };
    public Color32[] boxes = { new Color32() };
    public Matrix4x4 target;
    public RectOffset style;
    public GUIStyle gradient;
    public int curve = 7;
    public Gradient[] styles;
    public RectOffset[] curves = { null };
}
