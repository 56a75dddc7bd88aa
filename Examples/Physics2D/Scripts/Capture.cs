// Runs the physics for two seconds at a fixed frame rate, logs the pendulum's distance from its
// anchor, captures the last frame and quits.
using NimboEngine;

public class Capture : MonoBehaviour
{
    int frames;

    void Start() { Time.captureFramerate = 30; }

    void Update()
    {
        ++frames;
        if (frames == 60)
        {
            float distance = Vector3.Distance(GameObject.Find("Pendulum").transform.position,
                                              GameObject.Find("Anchor").transform.position);
            Debug.Log("Pendulum at " + Mathf.RoundToInt(distance * 10.0f) + " tenths from its anchor");
            Application.CaptureScreenshot("Frame.png");
        }
        else if (frames == 62)
            Application.Quit();
    }
}
