// The contents a script hands the GUI: text with a non-ASCII letter and a tooltip, one with a
// live texture, one whose texture was destroyed, and one left with null strings.
using NimboEngine;

public class GUIContentIdle : MonoBehaviour {}

public static class GUIContentLiveProbe
{
    static Texture2D s_Texture;

    public static GUIContent Plain() { return new GUIContent("h\u00e9llo", null, "tip"); }

    public static GUIContent WithTexture()
    {
        s_Texture = new Texture2D(2, 2);
        return new GUIContent("picture", s_Texture, "");
    }

    public static int TextureID() { return s_Texture.GetInstanceID(); }

    public static GUIContent WithDestroyedTexture()
    {
        Texture2D texture = new Texture2D(2, 2);
        Object.DestroyImmediate(texture);
        return new GUIContent("gone", texture, "");
    }

    public static GUIContent NullStrings() { return new GUIContent(null, null, null); }
}
