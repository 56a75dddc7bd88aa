// The script of the batch-mode texture runs, in its first Update. Without pixelRun it finds the
// scene's texture "Checker", logs its size, its first pixel as bytes, whether it encodes to PNG
// and whether the built-in white and black textures exist, and takes and gives back a temporary
// render texture. With pixelRun (the windowed run on OpenGL) it fills the scene's 8 x 8 texture
// "Fill" with one colour, copies it into a render texture, makes that the active target, reads
// it back into a new texture and logs the centre pixel as bytes. Then it asks the player to quit.
using NimboEngine;

public class TextureLogger : MonoBehaviour
{
    public int quitAfterUpdates;
    public int pixelRun;
    bool logged;

    static int Byte(float value) { return (int)(value * 255f + 0.5f); }

    static string Bytes(Color color)
    {
        return Byte(color.r) + " " + Byte(color.g) + " " + Byte(color.b) + " " + Byte(color.a);
    }

    static Texture2D Find(string name)
    {
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(Texture2D)))
            if (found.name == name)
                return (Texture2D)found;
        return null;
    }

    void Update()
    {
        if (logged)
            return;
        logged = true;
        if (pixelRun != 0)
            LogPixels(Find("Fill"));
        else
            LogReads(Find("Checker"));
        Application.Quit();
    }

    static void LogReads(Texture2D checker)
    {
        Debug.Log("texture " + checker.width + "x" + checker.height);
        Debug.Log("pixel " + Bytes(checker.GetPixel(0, 0)));
        Debug.Log("png " + (checker.EncodeToPNG().Length > 0));
        Debug.Log("builtin " + (Texture2D.whiteTexture != null) + " " + (Texture2D.blackTexture != null));
        RenderTexture temporary = RenderTexture.GetTemporary(64, 32, 16);
        Debug.Log("temporary " + temporary.width + "x" + temporary.height + " depth " + temporary.depth);
        RenderTexture.ReleaseTemporary(temporary);
        Debug.Log("released");
    }

    static void LogPixels(Texture2D fill)
    {
        Color[] colors = new Color[8 * 8];
        for (int i = 0; i < colors.Length; ++i)
            colors[i] = new Color(51 / 255f, 102 / 255f, 153 / 255f, 1f);
        fill.SetPixels(colors);
        fill.Apply(false);
        Debug.Log("fill native " + (fill.GetNativeTexturePtr() != System.IntPtr.Zero));

        RenderTexture target = new RenderTexture(8, 8, 0, RenderTextureFormat.ARGB32);
        target.Create();
        Graphics.CopyTexture(fill, target);
        RenderTexture.active = target;
        Texture2D read = new Texture2D(8, 8, TextureFormat.RGBA32, false);
        read.ReadPixels(new Rect { m_XMin = 0, m_YMin = 0, m_Width = 8, m_Height = 8 }, 0, 0);
        RenderTexture.active = null;
        Debug.Log("centre " + Bytes(read.GetPixel(4, 4)));
        target.Release();
    }
}
