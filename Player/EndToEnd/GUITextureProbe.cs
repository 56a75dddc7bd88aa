// The textured GUI element run's script, on the camera: it gives the element "Square" a 4 x 4
// opaque red texture, captures frame 3 and quits two frames later.
using NimboEngine;

public class GUITextureProbe : MonoBehaviour
{
    public string capture = "Frame3.png";
    int frames;

    void Start()
    {
        Texture2D red = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                red.SetPixel(x, y, new Color(1, 0, 0, 1));
        red.Apply();
        GUITexture square = (GUITexture)GameObject.Find("Square").GetComponent(typeof(GUITexture));
        square.texture = red;
    }

    void Update()
    {
        ++frames;
        if (frames == 3)
            Application.CaptureScreenshot(capture);
        else if (frames == 5)
            Application.Quit();
    }
}
