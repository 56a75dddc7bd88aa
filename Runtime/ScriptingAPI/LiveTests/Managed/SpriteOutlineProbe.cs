// Sprite.Create with the tight mesh shape, as a game makes a sprite that hugs its texture's alpha.
using NimboEngine;

public static class SpriteOutlineProbe
{
    public static Sprite CreateTight(Texture2D texture, int size)
    {
        return Sprite.Create(texture, new Rect(0, 0, size, size), new Vector2(0.5f, 0.5f), 100.0f, 0,
                             SpriteMeshType.Tight);
    }

    // The mesh as the script sees it.
    public static string Describe(Sprite sprite)
    {
        return sprite.vertices.Length + " " + sprite.triangles.Length;
    }
}
