// The script of "level0" in the batch-mode player: in its first frame it narrows the main
// camera's field of view, logs the main camera with the new value and the number of cameras, and
// quits.
using NimboEngine;

public class CameraPlayerProbe : MonoBehaviour
{
    void Update()
    {
        Camera main = Camera.main;
        if (main == null)
        {
            Debug.Log("camera: no main camera");
            Application.Quit();
            return;
        }
        main.fieldOfView = 45;
        Debug.Log("camera: main " + main.name + ", fieldOfView " + (int)Camera.main.fieldOfView);
        Debug.Log("camera: count " + Camera.allCamerasCount);
        Application.Quit();
    }
}
