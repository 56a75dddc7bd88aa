// The math, curve, random and layer calls from scripts: static probes the native test invokes.
// Floats come back in arrays, what a call raised as "Class: message".
using System;
using System.Collections.Generic;
using NimboEngine;
using Random = NimboEngine.Random;

public static class MathProbe
{
    public static float s_Sink;

    static string Raising(Action call)
    {
        try { call(); return "none"; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }

    static void Add(List<float> values, Quaternion q) { values.Add(q.x); values.Add(q.y); values.Add(q.z); values.Add(q.w); }
    static void Add(List<float> values, Vector3 v) { values.Add(v.x); values.Add(v.y); values.Add(v.z); }

    // FromTo of opposite axes, LookRotation up along up, of a zero forward, Slerp(q, -q, 0.5),
    // Inverse of a non-unit quaternion, the Euler round trip, AngleAxis, axis-angle back.
    public static float[] Rotations()
    {
        List<float> v = new List<float>();
        Add(v, Quaternion.FromToRotation(new Vector3(1, 0, 0), new Vector3(-1, 0, 0)));
        Add(v, Quaternion.LookRotation(Vector3.up, Vector3.up));
        Add(v, Quaternion.FromToRotation(Vector3.forward, Vector3.up));
        Add(v, Quaternion.LookRotation(Vector3.zero, Vector3.up));
        Quaternion q = Quaternion.Euler(10, 20, 30);
        Quaternion minus = new Quaternion(-q.x, -q.y, -q.z, -q.w);
        Add(v, Quaternion.Slerp(q, minus, 0.5f));
        Add(v, q);
        Add(v, Quaternion.Inverse(new Quaternion(1, 2, 3, 4)));
        Vector3 euler = new Vector3(0.3f, -1.2f, 2.5f);
        Add(v, Quaternion.Euler(euler * Mathf.Rad2Deg).eulerAngles * Mathf.Deg2Rad);
        Add(v, Quaternion.AngleAxis(90, new Vector3(0, 2, 0)));
        float angle;
        Vector3 axis;
        Quaternion.AngleAxis(60, new Vector3(0, 0, 1)).ToAngleAxis(out angle, out axis);
        v.Add(angle);
        Add(v, axis);
        return v.ToArray();
    }

    // The Euler round trip over a grid away from gimbal lock: the largest difference of an
    // angle and its read-back, in radians (the read-back is in [0, 360) degrees).
    public static float EulerRoundTripError()
    {
        float worst = 0f;
        for (float x = -1.4f; x <= 1.4f; x += 0.35f)
            for (float y = -3.0f; y <= 3.0f; y += 0.5f)
                for (float z = -3.0f; z <= 3.0f; z += 0.5f)
                {
                    Vector3 degrees = new Vector3(x, y, z) * Mathf.Rad2Deg;
                    Vector3 back = Quaternion.Euler(degrees).eulerAngles;
                    for (int i = 0; i < 3; ++i)
                        worst = Mathf.Max(worst, Mathf.Abs(Mathf.DeltaAngle(degrees[i], back[i])) * Mathf.Deg2Rad);
                }
        return worst;
    }

    // Singular and regular inverses, TRS, Perspective, Ortho, the ray from inside a box.
    public static float[] Matrices()
    {
        List<float> v = new List<float>();
        Matrix4x4 singular = Matrix4x4.identity;
        singular.m11 = 0f;
        Matrix4x4 inverse;
        v.Add(Matrix4x4.Invert(singular, out inverse) ? 1 : 0);
        for (int i = 0; i < 16; ++i) v.Add(inverse[i]);
        Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.Euler(30, 40, 50), new Vector3(2, 3, 4));
        for (int i = 0; i < 16; ++i) v.Add(trs[i]);
        Matrix4x4 product = trs * trs.inverse;
        v.Add(product.isIdentity ? 1 : 0);
        v.Add(trs.determinant);
        Matrix4x4 perspective = Matrix4x4.Perspective(60, 1.5f, 0.3f, 1000f);
        for (int i = 0; i < 16; ++i) v.Add(perspective[i]);
        Bounds box = new Bounds(Vector3.zero, new Vector3(2, 2, 2));
        float distance;
        v.Add(box.IntersectRay(new Ray(Vector3.zero, Vector3.forward), out distance) ? 1 : 0);
        v.Add(distance);
        return v.ToArray();
    }

    // Vector slerp, orthonormalize, rotate-towards, quaternion lerp, transpose and ortho.
    public static float[] Vectors()
    {
        List<float> v = new List<float>();
        Add(v, Vector3.Slerp(new Vector3(1, 0, 0), new Vector3(0, 2, 0), 0.5f));
        Add(v, Vector3.Slerp(new Vector3(1, 0, 0), new Vector3(0, 2, 0), 7f));
        Vector3 normal = new Vector3(0, 0, 3), tangent = new Vector3(1, 0, 1), binormal = new Vector3(5, 5, 5);
        Vector3.OrthoNormalize(ref normal, ref tangent, ref binormal);
        Add(v, normal);
        Add(v, tangent);
        Add(v, binormal);
        Vector3 n2 = new Vector3(0, 2, 0), t2 = new Vector3(0, 5, 0);
        Vector3.OrthoNormalize(ref n2, ref t2);
        Add(v, t2);
        Add(v, Vector3.RotateTowards(new Vector3(2, 0, 0), new Vector3(0, 4, 0), Mathf.PI / 4, 1f));
        Add(v, Quaternion.Lerp(Quaternion.identity, new Quaternion(0, 0, -0.6f, -0.8f), 0.5f));
        Matrix4x4 m = Matrix4x4.identity;
        m.m03 = 5f;
        v.Add(Matrix4x4.Transpose(m).m30);
        Matrix4x4 ortho = Matrix4x4.Ortho(-2, 4, -1, 3, 0.5f, 20);
        for (int i = 0; i < 16; ++i) v.Add(ortho[i]);
        Matrix4x4 notIdentity = Matrix4x4.identity;
        notIdentity.m12 = 0.0001f;
        v.Add(notIdentity.isIdentity ? 1 : 0);
        notIdentity.m12 = float.NaN;
        v.Add(notIdentity.isIdentity ? 1 : 0);
        return v.ToArray();
    }

    public static int[] Scalars()
    {
        return new int[] { Mathf.ClosestPowerOfTwo(6), Mathf.ClosestPowerOfTwo(5), Mathf.ClosestPowerOfTwo(0),
                           Mathf.IsPowerOfTwo(0) ? 1 : 0, Mathf.IsPowerOfTwo(6) ? 1 : 0, Mathf.NextPowerOfTwo(1025),
                           Mathf.FloatToHalf(65520f), Mathf.FloatToHalf(1.5f) };
    }

    public static float[] ScalarFloats()
    {
        return new float[] { Mathf.HalfToFloat(Mathf.FloatToHalf(1.5f)), Mathf.GammaToLinearSpace(1f), Mathf.GammaToLinearSpace(2f),
                             Mathf.LinearToGammaSpace(1f), Mathf.PerlinNoise(-1.5f, 2.5f), Mathf.PerlinNoise(1.5f, 2.5f),
                             Mathf.PerlinNoise(3f, 7f) };
    }

    public static string Layers()
    {
        string line = "8 " + LayerMask.LayerToName(8) + "; River " + LayerMask.NameToLayer("River") +
                      "; Water " + LayerMask.NameToLayer("Water") +
                      "; unknown " + LayerMask.NameToLayer("No Such Layer") + "; 0 " + LayerMask.LayerToName(0);
        line += "; 32 [" + LayerMask.LayerToName(32) + "]; -1 [" + LayerMask.LayerToName(-1) + "]";
        return line;
    }

    // Keys and evaluation as numbers.
    public static float[] Curves()
    {
        List<float> v = new List<float>();
        AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1));
        v.Add(curve.Evaluate(0.5f));
        v.Add(curve.AddKey(0.5f, 2f));
        v.Add(curve[1].inTangent);
        v.Add(curve[1].outTangent);
        v.Add(curve.AddKey(new Keyframe(0.5f, 7f)));
        v.Add(curve.length);
        v.Add(curve[1].value);
        v.Add(curve.Evaluate(-5f));
        v.Add(curve.Evaluate(5f));
        AnimationCurve stepped = new AnimationCurve(new Keyframe(0, 3, 0, float.PositiveInfinity), new Keyframe(1, 9));
        v.Add(stepped.Evaluate(0.25f));
        v.Add(stepped.Evaluate(0.99f));
        v.Add(stepped.Evaluate(1f));
        AnimationCurve fresh = new AnimationCurve();
        v.Add((int)fresh.preWrapMode);
        v.Add((int)fresh.postWrapMode);
        fresh.preWrapMode = WrapMode.Once;
        fresh.postWrapMode = WrapMode.Loop;
        v.Add((int)fresh.preWrapMode);
        v.Add((int)fresh.postWrapMode);
        fresh.preWrapMode = WrapMode.PingPong;
        fresh.postWrapMode = WrapMode.Default;
        v.Add((int)fresh.preWrapMode);
        v.Add((int)fresh.postWrapMode);
        AnimationCurve sorted = new AnimationCurve(new Keyframe(2, 20), new Keyframe(float.NaN, 5), new Keyframe(0, 0),
                                                   new Keyframe(1, float.PositiveInfinity), new Keyframe(float.NegativeInfinity, 1));
        Keyframe[] keys = sorted.keys;
        v.Add(keys.Length);
        v.Add(keys[0].time);
        v.Add(keys[1].time);
        v.Add(sorted.Evaluate(1f));
        sorted.keys = null;
        v.Add(sorted.length);
        v.Add(sorted.keys.Length);
        v.Add(sorted.Evaluate(3f));
        v.Add(AnimationCurve.EaseInOut(0, 0, 1, 1).Evaluate(0.25f));
        // A looping curve repeats its span after the end.
        AnimationCurve loop = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1));
        loop.postWrapMode = WrapMode.Loop;
        v.Add(loop.Evaluate(2.5f));
        return v.ToArray();
    }

    // MoveKey near a neighbour and onto a neighbour, then RemoveKey.
    public static float[] CurveMoves()
    {
        List<float> v = new List<float>();
        AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1), new Keyframe(2, 4));
        v.Add(curve.MoveKey(1, new Keyframe(0.000005f, 5f)));
        v.Add(curve[1].time);
        v.Add(curve[1].value);
        v.Add(curve.MoveKey(1, new Keyframe(2f, 6f)));
        v.Add(curve.length);
        v.Add(curve[1].time);
        v.Add(curve[1].value);
        curve.RemoveKey(0);
        v.Add(curve.length);
        v.Add(curve[0].time);
        return v.ToArray();
    }

    // The index checks, then a disposed curve (Cleanup run twice).
    public static string CurveChecks()
    {
        AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1), new Keyframe(2, 4));
        string line = "get(-1) " + Raising(() => { Keyframe k = curve[-1]; });
        line += "; get(3) " + Raising(() => { Keyframe k = curve[3]; });
        line += "; move(3) " + Raising(() => curve.MoveKey(3, new Keyframe()));
        line += "; remove(3) " + Raising(() => curve.RemoveKey(3));
        line += "; smooth(-1) " + Raising(() => curve.SmoothTangents(-1, 0));
        line += "; smooth(2) " + Raising(() => curve.SmoothTangents(2, 0));

        AnimationCurve gone = new AnimationCurve(new Keyframe(0, 0));
        System.Reflection.MethodInfo cleanup = typeof(AnimationCurve).GetMethod("Cleanup", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
        cleanup.Invoke(gone, null);
        cleanup.Invoke(gone, null);
        line += "; disposed remove(-1) " + Raising(() => gone.RemoveKey(-1));
        line += "; move(-1) " + Raising(() => gone.MoveKey(-1, new Keyframe()));
        line += "; remove(0) " + Raising(() => gone.RemoveKey(0));
        line += "; evaluate " + Raising(() => gone.Evaluate(0));
        line += "; length " + Raising(() => { int n = gone.length; });
        line += "; keys " + Raising(() => gone.keys = new Keyframe[0]);
        line += "; add " + Raising(() => gone.AddKey(1, 1));
        line += "; wrap " + Raising(() => { WrapMode m = gone.preWrapMode; });
        return line;
    }

    public static int[] RandomTable()
    {
        List<int> v = new List<int>();
        Random.InitState(0);
        Random.State s = Random.state;
        int[] words = StateWords(s);
        v.AddRange(words);
        Random.InitState(1234);
#pragma warning disable 618
        v.Add(Random.seed);
        s_Sink = Random.value;
        v.Add(Random.seed);
#pragma warning restore 618
        Random.State before = Random.state;
        v.Add(Random.Range(5, 5));
        v.Add(SameState(before, Random.state) ? 1 : 0);
        int zeroOne = 0;
        for (int i = 0; i < 100; ++i) zeroOne |= Random.Range(0, 1);
        v.Add(zeroOne);
        int outside = 0;
        for (int i = 0; i < 200; ++i)
        {
            int r = Random.Range(3, -2);
            if (r <= -2 || r > 3) ++outside;
        }
        v.Add(outside);
        Random.state = before;
        v.Add(SameState(before, Random.state) ? 1 : 0);
        int negativeW = 0;
        for (int i = 0; i < 200; ++i)
        {
            if (Random.rotation.w < 0) ++negativeW;
            if (Random.rotationUniform.w < 0) ++negativeW;
        }
        v.Add(negativeW);
        Random.state = new Random.State();
        int nonZero = 0;
        for (int i = 0; i < 10; ++i) if (Random.value != 0f || Random.Range(0, 1000) != 0) ++nonZero;
        v.Add(nonZero);
        return v.ToArray();
    }

    // Draws after seeding 42: value, Range(0, 10), Range(-100, 100), and the geometric draws.
    public static float[] RandomDraws()
    {
        List<float> v = new List<float>();
        Random.InitState(42);
        v.Add(Random.value);
        v.Add(Random.Range(0f, 10f));
        v.Add(Random.Range(-100, 100));
        v.Add(Random.Range(int.MinValue, int.MaxValue));
        Vector2 circle = Random.insideUnitCircle;
        v.Add(circle.x); v.Add(circle.y);
        Add(v, Random.onUnitSphere);
        Add(v, Random.insideUnitSphere);
        Add(v, Random.rotation);
        Add(v, Random.rotationUniform);
        return v.ToArray();
    }

    static int[] StateWords(Random.State s)
    {
        System.Reflection.FieldInfo[] fields = typeof(Random.State).GetFields(System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
        object boxed = s;
        int[] words = new int[fields.Length];
        for (int i = 0; i < fields.Length; ++i) words[i] = (int)fields[i].GetValue(boxed);
        return words;
    }

    static bool SameState(Random.State a, Random.State b)
    {
        int[] x = StateWords(a), y = StateWords(b);
        for (int i = 0; i < 4; ++i) if (x[i] != y[i]) return false;
        return true;
    }

    // World Euler angles and the axis setters of a child under a turned parent.
    public static float[] TransformAxes()
    {
        List<float> v = new List<float>();
        Transform parent = new GameObject("Turned").GetComponent(typeof(Transform)) as Transform;
        parent.localEulerAngles = new Vector3(0, 90, 0);
        Transform child = new GameObject("Child").GetComponent(typeof(Transform)) as Transform;
        child.SetParent(parent, false);
        child.eulerAngles = new Vector3(10, 20, 30);
        Add(v, child.eulerAngles);
        Add(v, child.localEulerAngles);
        child.right = new Vector3(0, 0, 2);
        Add(v, child.right);
        child.up = new Vector3(1, 1, 0);
        Add(v, child.up);
        child.forward = new Vector3(0, -3, 0);
        Add(v, child.forward);
        child.forward = new Vector3(1, 0, 1);
        Add(v, child.forward);
        Add(v, child.up);
        return v.ToArray();
    }
}

// The scene's one behaviour: nothing to do.
public class MathIdle : MonoBehaviour
{
}
