// Rectangle offsets as a game uses them, each call reporting what it raised.
using System;
using NimboEngine;

public static class RectOffsetProbe
{
    static string Of(Rect r) { return (int)r.x + "," + (int)r.y + "," + (int)r.width + "," + (int)r.height; }

    public static string Run()
    {
        var offset = new RectOffset(1, 2, 3, 4);
        var rect = new Rect(10, 10, 100, 50);
        string text = Of(offset.Add(rect)) + " " + Of(offset.Remove(rect)) + " " + offset.horizontal + " " + offset.vertical;
        offset.right = -5;
        offset.bottom = 0;
        return text + "\n" + offset.left + " " + offset.right + " " + offset.top + " " + offset.bottom + " " +
               offset.horizontal + " " + offset.vertical;
    }

    public static RectOffset Make() { return new RectOffset(1, 2, 3, 4); }

    // Every call on an offset whose record is gone.
    public static string Read(RectOffset offset)
    {
        var lines = new System.Collections.Generic.List<string>();
        try { lines.Add("left " + offset.left); } catch (Exception e) { lines.Add(e.GetType().FullName + ": " + e.Message); }
        try { offset.Add(new Rect(0, 0, 1, 1)); lines.Add("added"); } catch (Exception e) { lines.Add(e.GetType().FullName + ": " + e.Message); }
        return string.Join("\n", lines.ToArray());
    }
}
