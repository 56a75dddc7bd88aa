// The demo scene's cube: a fixed frame time, a steady turn about the world's Y axis, one captured
// frame and the quit two frames later. The builder writes every field from the scene's values.
using NimboEngine;

public class DemoSpinner : MonoBehaviour
{
    public string screenshotPath = "DemoFrame.png";
    public int captureFrame = 30;
    public int captureFramerate = 30;
    public float degreesPerSecond = 45.0f;
    int frames;

    void Start()
    {
        Time.captureFramerate = captureFramerate;
        // The processor count is the job system's size: one worker fewer than it.
        Debug.Log("Demo scene loaded on " + SystemInfo.processorCount + " processors: capturing frame " + captureFrame +
                  " into " + screenshotPath);
    }

    void Update()
    {
        ++frames;
        transform.Rotate(0.0f, degreesPerSecond * Time.deltaTime, 0.0f, Space.World);
        if (frames == captureFrame)
            Application.CaptureScreenshot(screenshotPath);
        else if (frames == captureFrame + 2)
            Application.Quit();
    }
}
