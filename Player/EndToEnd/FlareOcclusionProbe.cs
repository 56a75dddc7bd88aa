// The flare occlusion scene's script: a fixed frame time, the first frame captured while the box
// stands between the camera and the flare, the box moved out of the way, the second frame
// captured, and the quit two frames later.
using NimboEngine;

public class FlareOcclusionProbe : MonoBehaviour
{
    public string blockerName = "Blocker";
    public int firstCapture = 15;
    public int moveFrame = 20;
    public int secondCapture = 40;
    int frames;

    void Start()
    {
        Time.captureFramerate = 30;
    }

    void Update()
    {
        ++frames;
        if (frames == firstCapture)
            Application.CaptureScreenshot("Blocked.png");
        else if (frames == moveFrame)
        {
            GameObject blocker = GameObject.Find(blockerName);
            blocker.transform.position = new Vector3(50, 0, 5);
            Debug.Log("moved " + blocker.name + " at frame " + frames);
        }
        else if (frames == secondCapture)
            Application.CaptureScreenshot("Clear.png");
        else if (frames == secondCapture + 2)
            Application.Quit();
    }
}
