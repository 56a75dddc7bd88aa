// The legacy GUI element calls as a game makes them, each answer or what it raised as text.
using System;
using NimboEngine;

public static class GUIElementProbe
{
    // Whole numbers: the values here are whole, and the class library formats no floats without its native part.
    static string Of(Rect r) { return (int)r.x + "," + (int)r.y + "," + (int)r.width + "," + (int)r.height; }
    static string Of(Color c) { return (int)(c.r * 1000) + "," + (int)(c.g * 1000) + "," + (int)(c.b * 1000) + "," + (int)(c.a * 1000); }
    static string Of(RectOffset o) { return o.left + "," + o.right + "," + o.top + "," + o.bottom; }

    public static GUIElement HitAt(GUILayer layer, float x, float y) { return layer.HitTest(new Vector3(x, y, 123)); }

    // A null camera stands for the whole screen.
    public static string ElementCalls(GUIElement element, Camera camera, float x, float y)
    {
        if (camera == null)
            return element.HitTest(new Vector3(x, y, 0)) + " " + Of(element.GetScreenRect());
        return element.HitTest(new Vector3(x, y, 0), camera) + " " + Of(element.GetScreenRect(camera));
    }

    public static string TextureCalls(GUITexture element, Texture texture)
    {
        var lines = new System.Collections.Generic.List<string>();
        lines.Add(Of(element.color) + " " + Of(element.pixelInset) + " " + Of(element.border) + " " + (element.texture == null));
        element.color = new Color(1, 0.25f, 0, 2);
        element.pixelInset = new Rect(-32, -16, 64, 32);
        element.texture = texture;
        var border = element.border;
        border.left = 7;
        lines.Add(Of(element.border) + " " + (element.border != element.border));
        element.border = new RectOffset(1, 2, 3, 4);
        lines.Add(Of(element.color) + " " + Of(element.pixelInset) + " " + Of(element.border) + " " + (element.texture == texture));
        try { element.border = null; lines.Add("set"); } catch (Exception e) { lines.Add(e.GetType().FullName + ": " + e.Message); }
        element.texture = null;
        lines.Add((element.texture == null).ToString());
        return string.Join("\n", lines.ToArray());
    }

    // Every element call on a null self.
    public static string NullSelf()
    {
        var lines = new System.Collections.Generic.List<string>();
        GUIElement element = null;
        GUITexture texture = null;
        GUILayer layer = null;
        try { element.HitTest(Vector3.zero); lines.Add("hit"); } catch (Exception e) { lines.Add(e.GetType().FullName); }
        try { element.GetScreenRect(); lines.Add("rect"); } catch (Exception e) { lines.Add(e.GetType().FullName); }
        try { texture.border = new RectOffset(); lines.Add("border"); } catch (Exception e) { lines.Add(e.GetType().FullName); }
        try { var c = texture.color; lines.Add("color " + c); } catch (Exception e) { lines.Add(e.GetType().FullName); }
        try { layer.HitTest(Vector3.zero); lines.Add("layer"); } catch (Exception e) { lines.Add(e.GetType().FullName); }
        return string.Join("\n", lines.ToArray());
    }
}
