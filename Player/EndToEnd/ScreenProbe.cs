// The batch-mode screen run's script: logs the screen's size at its first update, captures the
// second frame into ScreenProbe.png and asks the player to quit two frames later.
using NimboEngine;

public class ScreenProbe : MonoBehaviour
{
    int updates;

    void Update()
    {
        ++updates;
        if (updates == 1)
            Debug.Log("screen " + Screen.width + " x " + Screen.height);
        else if (updates == 2)
            Application.CaptureScreenshot("ScreenProbe.png");
        else if (updates == 4)
            Application.Quit();
    }
}
