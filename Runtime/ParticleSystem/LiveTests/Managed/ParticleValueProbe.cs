// Script values of the particle curves and gradients, as a game's script builds them: the
// structs below have the fields of the particle scripting layer's MinMaxCurve and MinMaxGradient
// in their order; the internal calls hand them by reference to the engine's script assignment
// (Set...) and read-back (Get...) of one native curve and one native gradient the test holds.
// Results come back as float arrays.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using NimboEngine;

public class ParticleValueIdle : MonoBehaviour {}

[StructLayout(LayoutKind.Sequential)]
public struct ProbeMinMaxCurve
{
    public int mode;
    public float curveMultiplier;
    public AnimationCurve curveMin;
    public AnimationCurve curveMax;
    public float constantMin;
    public float constantMax;
}

[StructLayout(LayoutKind.Sequential)]
public struct ProbeMinMaxGradient
{
    public int mode;
    public Gradient gradientMin;
    public Gradient gradientMax;
    public Color colorMin;
    public Color colorMax;
}

public static class ParticleValueProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCurve(ref ProbeMinMaxCurve curve);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurve(out ProbeMinMaxCurve curve);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGradient(ref ProbeMinMaxGradient gradient);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGradient(out ProbeMinMaxGradient gradient);

    static float Flag(bool value) { return value ? 1f : 0f; }

    // Two constants in, and what reading them back gives.
    public static float[] TwoConstants(float min, float max)
    {
        ProbeMinMaxCurve curve = new ProbeMinMaxCurve();
        curve.mode = 3;
        curve.constantMin = min;
        curve.constantMax = max;
        SetCurve(ref curve);
        ProbeMinMaxCurve back;
        GetCurve(out back);
        return new float[] { back.mode, back.constantMin, back.constantMax, Flag(back.curveMin == null && back.curveMax == null) };
    }

    // A curve and a multiplier in; back, a new curve object with the same keys.
    public static float[] OneCurve()
    {
        ProbeMinMaxCurve curve = new ProbeMinMaxCurve();
        curve.mode = 1;
        curve.curveMultiplier = 2f;
        curve.curveMax = AnimationCurve.Linear(0f, 0f, 1f, 4f);
        SetCurve(ref curve);
        curve.curveMax.AddKey(0.5f, 100f); // the engine kept a copy
        ProbeMinMaxCurve back;
        GetCurve(out back);
        return new float[] { back.mode, back.curveMultiplier, back.curveMax.length, back.curveMax.Evaluate(0.25f),
                             Flag(!ReferenceEquals(back.curveMax, curve.curveMax)), Flag(back.curveMin == null) };
    }

    // Two curves, one missing: the missing one becomes the single key (0, 1).
    public static float[] TwoCurvesOneMissing()
    {
        ProbeMinMaxCurve curve = new ProbeMinMaxCurve();
        curve.mode = 2;
        curve.curveMultiplier = 3f;
        curve.curveMax = new AnimationCurve(new Keyframe(0f, 2f), new Keyframe(1f, 2f));
        SetCurve(ref curve);
        ProbeMinMaxCurve back;
        GetCurve(out back);
        return new float[] { back.mode, back.curveMultiplier, back.curveMin.length, back.curveMin[0].value,
                             back.curveMax.length, back.curveMax.Evaluate(0.5f) };
    }

    // Mode 0 sets the max colour only, whatever else the struct holds.
    public static void ColorOnly()
    {
        ProbeMinMaxGradient gradient = new ProbeMinMaxGradient();
        gradient.mode = 0;
        gradient.colorMin = new Color(0f, 0f, 1f, 1f);
        gradient.colorMax = new Color(1f, 0.5f, 0f, 1f);
        gradient.gradientMin = new Gradient();
        gradient.gradientMax = new Gradient();
        SetGradient(ref gradient);
    }

    // A gradient in; back, a new gradient object evaluating as the given one, and the colours.
    public static float[] OneGradient()
    {
        Gradient given = new Gradient();
        given.SetKeys(new GradientColorKey[] { new GradientColorKey { color = new Color(0f, 0f, 0f, 1f), time = 0f },
                                                new GradientColorKey { color = new Color(1f, 1f, 1f, 1f), time = 1f } },
                      new GradientAlphaKey[] { new GradientAlphaKey { alpha = 1f, time = 0f }, new GradientAlphaKey { alpha = 1f, time = 1f } });
        ProbeMinMaxGradient gradient = new ProbeMinMaxGradient();
        gradient.mode = 1;
        gradient.gradientMax = given;
        SetGradient(ref gradient);
        ProbeMinMaxGradient back;
        GetGradient(out back);
        Color middle = back.gradientMax.Evaluate(0.5f);
        return new float[] { back.mode, middle.r, middle.a, Flag(!ReferenceEquals(back.gradientMax, given)), Flag(back.gradientMin == null) };
    }

    // Two gradients, both missing: defaults (opaque white) come back as two new objects.
    public static float[] TwoGradientsMissing()
    {
        ProbeMinMaxGradient gradient = new ProbeMinMaxGradient();
        gradient.mode = 3;
        SetGradient(ref gradient);
        ProbeMinMaxGradient back;
        GetGradient(out back);
        Color min = back.gradientMin.Evaluate(0.3f);
        Color max = back.gradientMax.Evaluate(0.7f);
        return new float[] { back.mode, min.r, min.g, max.b, max.a, Flag(!ReferenceEquals(back.gradientMin, back.gradientMax)) };
    }

    // Two colours back as floats.
    public static float[] TwoColors()
    {
        ProbeMinMaxGradient gradient = new ProbeMinMaxGradient();
        gradient.mode = 2;
        gradient.colorMin = new Color(0.2f, 1.5f, -1f, 1f);
        gradient.colorMax = new Color(1f, 0f, 0.5f, 0f);
        SetGradient(ref gradient);
        ProbeMinMaxGradient back;
        GetGradient(out back);
        return new float[] { back.mode, back.colorMin.r, back.colorMin.g, back.colorMin.b, back.colorMax.b, back.colorMax.a };
    }
}
