// Script classes whose fields the serialization programs move, compiled against the engine
// assembly.
#pragma warning disable 0649, 0169, 0414
using System;
using System.Collections.Generic;
using NimboEngine;

public enum ByteKind : byte { A = 1, B = 200 }
public enum LongKind : long { A = 1 }

public class Primitives : MonoBehaviour
{
    public bool flag = true;
    public char letter = 'Z';
    public int number = 7;
    public byte small = 9;
    public double real = 2.5;
    public string text = "hello";
    public string nothing;
    public int[] numbers = { 1, 2, 3 };
    public byte[] bytes = { 1, 2, 3, 4, 5 };
    public short[] shorts = { -1 };
    public string[] words = { "a", null };
    public ByteKind kind = ByteKind.B;
}

public class Selection : MonoBehaviour
{
    public int visible;
    [SerializeField] private int marked;
    private int hidden;
    public static int shared;
    public readonly int fixedValue = 1;
    [NonSerialized] public int skipped;
    public Dictionary<int, int> table;
    public Action callback;
    public Selection self;
    public LongKind wide;
    int Use() { return marked + hidden; }
}

[SerializePrivateVariables]
public class PrivateFields : MonoBehaviour
{
    private int kept;
    int Use() { return kept; }
}

public class BaseScript : MonoBehaviour, ISerializationCallbackReceiver
{
    public int first;
    [NonSerialized] public int before;
    [NonSerialized] public int after;
    [NonSerialized] public int firstSeen = -1;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; firstSeen = first; }
}

public class DerivedScript : BaseScript
{
    public int second;
}

// Data of another version of a script: "number" as a short, most fields gone.
public class Sparse : MonoBehaviour
{
    public short number;
    public double real;
}

public class Lists : MonoBehaviour
{
    public List<int> ints;
    public List<string> names = new List<string> { "x", "yz" };
    public int Count() { return ints == null ? -1 : ints.Count; }
}

[Serializable]
public class Inner : ISerializationCallbackReceiver
{
    public int value = 4;
    [NonSerialized] public int after;
    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() { after++; }
}

[Serializable]
public struct Point
{
    public int x;
    public short y;
}

public class Nested : MonoBehaviour
{
    public Inner inner;
    public Point point;
    public int last = 9;
}

namespace Deep
{
    [Serializable] public class Level8 { public int[] values; public Level8 self2; public int plain; }
    [Serializable] public class Level7 { public Level8 next; }
    [Serializable] public class Level6 { public Level7 next; }
    [Serializable] public class Level5 { public Level6 next; }
    [Serializable] public class Level4 { public Level5 next; }
    [Serializable] public class Level3 { public Level4 next; }
    [Serializable] public class Level2 { public Level3 next; }
    [Serializable] public class Level1 { public Level2 next; }
    public class Chain : MonoBehaviour { public Level1 next; }
}

public class NestedArrays : MonoBehaviour
{
    public Inner[] inners;
    public List<Point> points;
}
