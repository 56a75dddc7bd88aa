// The engine's managed assembly "NimboEngine.dll": the scripts' one shared random generator.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The state's words are written by native code only.
#pragma warning disable 169, 649

namespace NimboEngine
{
    public sealed class Random
    {
        // The generator's four words, as the engine keeps them.
        [Serializable]
        [StructLayout(LayoutKind.Sequential)]
        public struct State { int s0, s1, s2, s3; }

        [Obsolete("Deprecated. Use InitState() function or Random.state property instead.")]
        public static extern int seed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitState(int seed);
        public static State state { get { State s; INTERNAL_get_state(out s); return s; } set { INTERNAL_set_state(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_state(out State value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_state(ref State value);

        // In [min, max], both ends included.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float Range(float min, float max);
        // In [min, max) (or (max, min] when max is below min); min when they are equal.
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RandomRangeInt(int min, int max);
        public static extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector3 insideUnitSphere { get { Vector3 v; INTERNAL_get_insideUnitSphere(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_insideUnitSphere(out Vector3 value);
        public static Vector2 insideUnitCircle { get { Vector2 v; GetRandomUnitCircle(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRandomUnitCircle(out Vector2 output);
        public static Vector3 onUnitSphere { get { Vector3 v; INTERNAL_get_onUnitSphere(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
        public static Quaternion rotation { get { Quaternion q; INTERNAL_get_rotation(out q); return q; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotation(out Quaternion value);
        public static Quaternion rotationUniform { get { Quaternion q; INTERNAL_get_rotationUniform(out q); return q; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotationUniform(out Quaternion value);

        public static Color ColorHSV() { return ColorHSV(0f, 1f, 0f, 1f, 0f, 1f, 1f, 1f); }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin, float valueMax, float alphaMin, float alphaMax)
        {
            float h = Mathf.Lerp(hueMin, hueMax, value), s = Mathf.Lerp(saturationMin, saturationMax, value), v = Mathf.Lerp(valueMin, valueMax, value);
            float sector = (h * 6f) % 6f;
            int i = (int)Mathf.Floor(sector);
            float f = sector - i, p = v * (1f - s), q = v * (1f - s * f), t = v * (1f - s * (1f - f));
            Color c;
            switch (i)
            {
            case 0: c = new Color(v, t, p); break;
            case 1: c = new Color(q, v, p); break;
            case 2: c = new Color(p, v, t); break;
            case 3: c = new Color(p, q, v); break;
            case 4: c = new Color(t, p, v); break;
            default: c = new Color(v, p, q); break;
            }
            c.a = Mathf.Lerp(alphaMin, alphaMax, value);
            return c;
        }
    }
}
