// The lightmap settings as a game's script meets them: the lightmap records in and out, and the
// lightmaps mode with its refusal of a value above 2.
using System;
using System.Collections.Generic;
using NimboEngine;

public static class LightmapSettingsProbe
{
    // Answers, one per line: the count read back, whether the first record's two textures and
    // the second's missing one came back, the mode after setting 0, what setting 3 raised and
    // the mode after it.
    public static string Lightmaps(Texture2D color, Texture2D dir)
    {
        var lines = new List<string>();
        var first = new LightmapData();
        first.lightmapColor = color;
        first.lightmapDir = dir;
        LightmapSettings.lightmaps = new LightmapData[] { first, new LightmapData() };
        LightmapData[] back = LightmapSettings.lightmaps;
        lines.Add(back.Length.ToString());
        lines.Add(back[0].lightmapColor == color ? "same" : "other");
        lines.Add(back[0].lightmapDir == dir ? "same" : "other");
        lines.Add(back[1].lightmapColor == null ? "null" : "kept");
        LightmapSettings.lightmapsMode = LightmapsMode.NonDirectional;
        lines.Add(((int)LightmapSettings.lightmapsMode).ToString());
        try
        {
            LightmapSettings.lightmapsMode = (LightmapsMode)3;
            lines.Add("nothing raised");
        }
        catch (Exception e)
        {
            lines.Add(e.GetType().FullName + ": " + e.Message);
        }
        lines.Add(((int)LightmapSettings.lightmapsMode).ToString());
        return string.Join("\n", lines.ToArray());
    }

    // An array with a null element assigned again and again; the count of refusals.
    public static string NullElementRepeated(Texture2D color, int times)
    {
        var first = new LightmapData();
        first.lightmapColor = color;
        // Large enough that a block left behind at each refusal could not hide in a scratch stack.
        var records = new LightmapData[4096];
        records[0] = first;
        for (int i = 1; i + 1 < records.Length; ++i)
            records[i] = new LightmapData();
        int refused = 0;
        for (int i = 0; i < times; ++i)
        {
            try { LightmapSettings.lightmaps = records; }
            catch (NullReferenceException) { ++refused; }
        }
        return refused.ToString();
    }

    // What an array whose element 1 is null raised, then the count read back, whether the
    // records read back are new objects holding the stored texture, and modes 0, 1, 2 read back.
    public static string NullElement(Texture2D color)
    {
        var lines = new List<string>();
        var first = new LightmapData();
        first.lightmapColor = color;
        try
        {
            LightmapSettings.lightmaps = new LightmapData[] { first, null, new LightmapData() };
            lines.Add("nothing raised");
        }
        catch (Exception e)
        {
            lines.Add(e.GetType().FullName + ": " + e.Message);
        }
        LightmapData[] back = LightmapSettings.lightmaps;
        LightmapData[] again = LightmapSettings.lightmaps;
        lines.Add(back.Length.ToString());
        lines.Add(back[0].lightmapColor == color ? "same" : "other");
        lines.Add(object.ReferenceEquals(back[0], again[0]) ? "shared" : "new");
        string modes = "";
        for (int mode = 0; mode <= 2; ++mode)
        {
            LightmapSettings.lightmapsMode = (LightmapsMode)mode;
            modes += ((int)LightmapSettings.lightmapsMode).ToString();
        }
        lines.Add(modes);
        return string.Join("\n", lines.ToArray());
    }
}
