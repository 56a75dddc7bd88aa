// A game script that reads its camera's velocity, as a motion-blur effect does: each frame it
// moves the camera by a fixed step and, after each render, logs the camera's velocity beside the
// step the camera made since the last render and the frame's length; after five renders it quits.
using NimboEngine;

public class CameraVelocityProbe : MonoBehaviour
{
    Camera seen;
    Vector3 lastRendered;
    int renders;

    void Awake()
    {
        Time.captureFramerate = 50;
        seen = GetComponent<Camera>();
        lastRendered = transform.position;
    }

    void Update()
    {
        transform.position += new Vector3(0.03f, 0.01f, -0.02f);
    }

    void OnPostRender()
    {
        Vector3 step = transform.position - lastRendered;
        lastRendered = transform.position;
        ++renders;
        Debug.Log("camera velocity " + seen.velocity.ToString("F4") + " step " + step.ToString("F4") + " frame " +
                  Time.deltaTime.ToString("F4"));
        if (renders == 5)
            Application.Quit();
    }
}
