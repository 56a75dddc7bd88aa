// Test scripts with fields of the native-backed engine classes, single and in arrays and lists.
using System.Collections.Generic;
using NimboEngine;

public class NativeBacked : MonoBehaviour
{
    public GUIStyle style;
    public RectOffset offset;
    public Gradient gradient;
    public AnimationCurve curve;
}

// NativeBacked's fields without the style.
public class NativeBackedWithoutStyle : MonoBehaviour
{
    public RectOffset offset;
    public Gradient gradient;
    public AnimationCurve curve;
}

public class NativeBackedArrays : MonoBehaviour
{
    public GUIStyle[] styles;
    public Gradient[] gradients;
    public AnimationCurve[] curves;
    public List<RectOffset> offsets;
}
