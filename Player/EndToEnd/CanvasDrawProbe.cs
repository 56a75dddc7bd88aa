// The canvas draw run's script, on the camera: it gives the overlay canvas's children "Red" and
// "Green" a white quad each (Red over screen pixels 0 to 200, Green over 100 to 300, counted from
// the bottom left), the default canvas material, a white texture and their colours; it captures
// frame 3, makes Red transparent in frame 4, captures frame 6 and quits two frames later.
using NimboEngine;

public class CanvasDrawProbe : MonoBehaviour
{
    public string firstCapture = "Frame3.png";
    public string secondCapture = "Frame6.png";
    int frames;
    CanvasRenderer red;

    void Start()
    {
        Texture2D white = new Texture2D(2, 2, TextureFormat.RGBA32, false);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                white.SetPixel(x, y, new Color(1, 1, 1, 1));
        white.Apply();
        red = Give("Red", 0, 200, new Color(1, 0, 0, 1), white);
        Give("Green", 100, 300, new Color(0, 1, 0, 1), white);
    }

    // The quad is made in the renderer's own space, so that it lands on the given screen pixels.
    CanvasRenderer Give(string name, float from, float to, Color color, Texture2D texture)
    {
        GameObject holder = GameObject.Find(name);
        CanvasRenderer renderer = (CanvasRenderer)holder.GetComponent(typeof(CanvasRenderer));
        Vector3 at = holder.transform.position;
        Mesh quad = new Mesh();
        quad.vertices = new Vector3[] {
            new Vector3(from - at.x, from - at.y, 0), new Vector3(to - at.x, from - at.y, 0),
            new Vector3(to - at.x, to - at.y, 0), new Vector3(from - at.x, to - at.y, 0) };
        quad.colors = new Color[] { Color.white, Color.white, Color.white, Color.white };
        quad.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
        quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        renderer.SetMesh(quad);
        renderer.materialCount = 1;
        renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        renderer.SetTexture(texture);
        renderer.SetColor(color);
        return renderer;
    }

    void Update()
    {
        ++frames;
        if (frames == 3)
            Application.CaptureScreenshot(firstCapture);
        else if (frames == 4)
            red.SetColor(new Color(1, 0, 0, 0));
        else if (frames == 6)
            Application.CaptureScreenshot(secondCapture);
        else if (frames == 8)
            Application.Quit();
    }
}
