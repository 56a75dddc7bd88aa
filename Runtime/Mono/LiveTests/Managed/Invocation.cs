// Script classes the invocation and wrapper tests call, compiled against the engine assembly.
using System;
using System.Runtime.CompilerServices;
using NimboEngine;

public enum Mode { First, Second, Third }

public struct Pair
{
    public int a;
    public int b;
    public int Sum() { return a + b; }
}

public class Holder
{
    public int before;
    public Pair pair;
}

public class Receiver
{
    public static string last = "";

    public static int One(Receiver r) { last = "One"; return 1; }
    public static int TakeInt(int v) { return v; }
    public static bool TakeBool(bool v) { return v; }
    public static float TakeFloat(float v) { return v * 2; }
    public static int TakeEnum(Mode m) { return (int)m; }
    public static long TakeInt64(long v) { return v; }
    public static long TakePointer(IntPtr p) { return p.ToInt64(); }
    public static string TakeString(string s) { return s; }
    public static bool IsNull(object o) { return o == null; }
    public static int SumPair(Pair p) { return p.a + p.b; }
    public static int Length(int[] values) { return values.Length; }
    public static void Fill(out string text) { text = "filled"; }
    public static int Throws() { throw new InvalidOperationException("thrown on purpose"); }
    public static bool ThrowsBool() { throw new InvalidOperationException("thrown too"); }
    public static int ThrowsForType(Type t) { throw new InvalidOperationException("no order for " + t.Name); }
    public int Instance() { return 3; }
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void CaptureFrames();
    [MethodImpl(MethodImplOptions.NoInlining)] public static void CallCapture() { CaptureFrames(); }
    public static int Static() { return 4; }
}

public class Derived : Receiver {}
public class Unrelated {}

// A script class named like an engine class.
public class Transform : MonoBehaviour {}
public class Script : MonoBehaviour {}
public class Asset : ScriptableObject {}
public class Plain {}

public class Root
{
    public virtual int Depth() { return 0; }
}
public class Base<T> : Root {}
public class Leaf : Base<int>
{
    public override int Depth() { return 2; }
}

public class Throwing
{
    public static int constructed;
    public Throwing() { ++constructed; throw new InvalidOperationException("constructor"); }
}

[DefaultExecutionOrder(5)]
public class Ordered : MonoBehaviour {}
public class BrokenOrder : MonoBehaviour {}
