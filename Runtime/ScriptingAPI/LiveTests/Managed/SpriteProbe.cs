// Sprite.Create, the sprite getters, OverrideGeometry and the sprite renderer's properties as a
// game uses them.
using System;
using NimboEngine;

public static class SpriteProbe
{
    // texture is 64 x 64; packed is a tight-packed sprite; renderer has no sprite yet.
    public static string Run(Texture2D texture, Sprite packed, SpriteRenderer renderer)
    {
        var lines = new System.Collections.Generic.List<string>();
        Vector2 centre = new Vector2(0.5f, 0.5f);
        try { Sprite.Create(texture, new Rect(40, 0, 30, 10), centre); lines.Add("created"); }
        catch (ArgumentException e) { lines.Add(e.Message); }
        try { Sprite.Create(texture, new Rect(0, 0, 10, 10), centre, 0.0f); lines.Add("created"); }
        catch (ArgumentException e) { lines.Add(e.Message); }
        lines.Add((Sprite.Create(null, new Rect(0, 0, 10, 10), centre) == null).ToString());

        Sprite small = Sprite.Create(texture, new Rect(0, 0, 31, 40), centre, 100.0f, 0, SpriteMeshType.Tight);
        // Numbers as whole ones: the runtime here formats no floating-point text.
        lines.Add(small.vertices.Length + " " + small.triangles.Length + " " + (int)small.rect.width + " " +
                  (int)small.pixelsPerUnit + " " + small.packed + " " + (int)small.pivot.y + " " + (small.texture == texture));
        small.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(31, 0), new Vector2(0, 40) },
                               new ushort[] { 0, 1, 2 });
        lines.Add(small.vertices.Length + " " + small.triangles.Length + " " + (int)(small.uv[1].x * 10000));

        Sprite full = Sprite.Create(texture, new Rect(0, 0, 16, 16), centre, 100.0f, 0, SpriteMeshType.FullRect);
        full.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1) },
                              new ushort[] { 0, 1, 2 });
        lines.Add(full.vertices.Length.ToString());

        try { Rect r = packed.textureRect; lines.Add("rect " + (int)r.width); }
        catch (Exception e) { lines.Add(e.GetType().Name + ": " + e.Message); }
        lines.Add(packed.packingMode.ToString());

        renderer.sprite = small;
        renderer.color = new Color(1.0f, 0.5f, 0.25f, 1.0f);
        renderer.flipX = true;
        lines.Add((renderer.sprite == small) + " " + renderer.flipX + " " + renderer.flipY + " " + (renderer.color.g == 0.5f));
        return string.Join("\n", lines.ToArray());
    }

    // texture is 64 x 64. The rectangle and geometry edges, an unpacked sprite's packing calls and
    // the sorting-layer lookups, one line each.
    public static string Edges(Texture2D texture)
    {
        var lines = new System.Collections.Generic.List<string>();
        Vector2 centre = new Vector2(0.5f, 0.5f);
        foreach (var rect in new Rect[] { new Rect(32, 0, 32, 64), new Rect(33, 0, 32, 64), new Rect(0, 1, 64, 64) })
        {
            try { Sprite.Create(texture, rect, centre); lines.Add("created"); }
            catch (ArgumentException e) { lines.Add(e.Message); }
        }
        Sprite sprite = Sprite.Create(texture, new Rect(0, 0, 20, 10), centre, 100.0f, 0, SpriteMeshType.Tight);
        try { lines.Add(sprite.packingMode.ToString()); }
        catch (Exception e) { lines.Add(e.GetType().Name + ": " + e.Message); }
        lines.Add("textureRect " + (int)sprite.textureRect.width + " " + (int)sprite.textureRect.height);

        ushort[] triangle = { 0, 1, 2 };
        sprite.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(20, 0), new Vector2(0, 10) }, triangle);
        lines.Add("edge " + sprite.vertices.Length + " " + (int)(sprite.vertices[1].x * 100));
        sprite.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(20.01f, 0), new Vector2(0, 10) }, triangle);
        sprite.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1) },
                                new ushort[] { 0, 1, 2, 0, 1 });
        lines.Add("kept " + sprite.vertices.Length + " " + (int)(sprite.vertices[1].x * 100));

        lines.Add(SortingLayer.IDToName(0) + " " + SortingLayer.IDToName(424242) + " " + SortingLayer.IsValid(0) + " " +
                  SortingLayer.IsValid(424242) + " " + SortingLayer.NameToID("") + " " + SortingLayer.NameToID("Default") + " " +
                  SortingLayer.GetLayerValueFromName("Default") + " " + SortingLayer.GetLayerValueFromID(0));
        SortingLayer[] layers = SortingLayer.layers;
        lines.Add(layers.Length + " " + layers[0].id + " " + layers[0].name + " " + layers[0].value);
        return string.Join("\n", lines.ToArray());
    }
}
