// The text draw run's script, on the camera: it captures frame 3 and quits two frames later.
using NimboEngine;

public class TextDrawProbe : MonoBehaviour
{
    public string capture = "Frame3.png";
    int frames;

    void Update()
    {
        ++frames;
        if (frames == 3)
            Application.CaptureScreenshot(capture);
        else if (frames == 5)
            Application.Quit();
    }
}
