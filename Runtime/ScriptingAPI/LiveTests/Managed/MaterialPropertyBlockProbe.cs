// MaterialPropertyBlock as a game script uses it, one line per step (floats as whole numbers of
// hundredths).
using System;
using System.Collections.Generic;
using NimboEngine;

public static class MaterialPropertyBlockProbe
{
    static string Describe(Exception e) { return e.GetType().FullName + ": " + e.Message; }

    static string Try(Action action)
    {
        try { action(); return "no exception"; }
        catch (Exception e) { return Describe(e); }
    }

    static int Hundredths(float value) { return (int)Math.Round(value * 100.0f); }

    static bool IsIdentity(Matrix4x4 m)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                if (m[row, column] != (row == column ? 1.0f : 0.0f))
                    return false;
        return true;
    }

    static float[] Filled(int count, float start)
    {
        var values = new float[count];
        for (int i = 0; i < count; ++i)
            values[i] = start + i;
        return values;
    }

    public static string Run()
    {
        var lines = new List<string>();
        Texture texture = new Texture2D(2, 2);
        var block = new MaterialPropertyBlock();
        int unset = Shader.PropertyToID("_NeverSet");

        // Unset reads, and an empty array that adds nothing.
        block.SetFloatArray("_Empty", new float[0]);
        lines.Add(block.isEmpty + " " + Hundredths(block.GetFloat(unset)) + " " + IsIdentity(block.GetMatrix(unset)) + " " +
                  (block.GetVector(unset) == Vector4.zero) + " " + (block.GetTexture(unset) == null) + " " +
                  (block.GetFloatArray("_Empty") == null));

        // Single values round-trip by id and by name.
        block.SetFloat("_Level", 2.5f);
        block.SetVector("_Offset", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
        block.SetColor("_Tint", new Color(0.25f, 0.5f, 0.75f, 1.0f));
        Matrix4x4 scale = Matrix4x4.identity;
        scale[0, 0] = 3.0f;
        block.SetMatrix("_Scale", scale);
        block.SetTexture("_MainTex", texture);
        block.SetBuffer("_Data", null);
        Vector4 offset = block.GetVector("_Offset");
        Vector4 tint = block.GetVector("_Tint");
        lines.Add(block.isEmpty + " " + Hundredths(block.GetFloat("_Level")) + " " + Hundredths(offset.x) + "," +
                  Hundredths(offset.y) + "," + Hundredths(offset.z) + "," + Hundredths(offset.w) + " " +
                  Hundredths(tint.x) + "," + Hundredths(tint.y) + " " + Hundredths(block.GetMatrix("_Scale")[0, 0]) + " " +
                  (block.GetTexture("_MainTex") == texture));

        // A new array is capped at 1023 elements; a longer one later writes only that many.
        block.SetFloatArray("_Big", Filled(1500, 0));
        block.SetFloatArray("_Big", Filled(1100, 5000));
        float[] big = block.GetFloatArray("_Big");
        lines.Add(big.Length + " " + (int)big[0] + " " + (int)big[1022]);

        // A shorter array overwrites only its own elements.
        block.SetFloatArray("_Ten", Filled(10, 1));
        block.SetFloatArray("_Ten", new List<float>(Filled(4, 100)));
        var ten = new List<float>();
        block.GetFloatArray("_Ten", ten);
        lines.Add(ten.Count + " " + (int)ten[0] + " " + (int)ten[3] + " " + (int)ten[4] + " " + (int)ten[9]);

        block.Clear();
        lines.Add(block.isEmpty + " " + Hundredths(block.GetFloat("_Level")));

        // A disposed block: the texture is tested first, everything else raises "GetRef".
        block.Dispose();
        lines.Add(Try(() => block.SetTexture("_MainTex", null)));
        lines.Add(Try(() => block.SetFloat("_Level", 1.0f)));
        lines.Add(Try(() => block.GetMatrix("_Scale")));
        lines.Add(Try(() => { bool empty = block.isEmpty; }));
        // Released while the device that gave it its id is current.
        NimboEngine.Object.DestroyImmediate(texture);
        return string.Join("\n", lines.ToArray());
    }
}
