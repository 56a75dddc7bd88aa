// The batch-mode canvas run's script, on the camera: it counts the canvas pass's
// Canvas.willRenderCanvases over frames 1 to 5 (each frame fixed by a capture frame rate of 50),
// then logs the screen, the overlay canvas's rectangle and the camera canvas's scale and distance
// from the camera, and asks the player to quit.
using NimboEngine;

public class CanvasProbe : MonoBehaviour
{
    int updates;
    int willRender;

    void Awake()
    {
        Time.captureFramerate = 50;
        Canvas.willRenderCanvases += Counted;
    }

    void Counted()
    {
        ++willRender;
    }

    void Update()
    {
        ++updates;
        if (updates != 6)
            return;
        Canvas.willRenderCanvases -= Counted;
        Debug.Log("screen " + Screen.width + " " + Screen.height);
        RectTransform overlay = GameObject.Find("Overlay").GetComponent(typeof(RectTransform)) as RectTransform;
        Vector2 size = overlay.sizeDelta;
        Vector2 anchored = overlay.anchoredPosition;
        Vector3 position = overlay.position;
        Debug.Log("overlay size " + Fixed(size.x) + " " + Fixed(size.y) + " anchored " + Fixed(anchored.x) + " " +
                  Fixed(anchored.y) + " position " + Fixed(position.x) + " " + Fixed(position.y) + " " +
                  Fixed(position.z) + " scale " + Fixed(overlay.lossyScale.x));
        Transform placed = GameObject.Find("CameraCanvas").transform;
        Vector3 offset = placed.position - transform.position;
        float distance = (float)System.Math.Sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        Debug.Log("camera canvas scale " + Fixed(placed.lossyScale.x) + " distance " + Fixed(distance));
        Debug.Log("will render " + willRender);
        Application.Quit();
    }

    // Four decimals by hand: formatting a float needs a native library the data folder lacks.
    static string Fixed(float value)
    {
        string sign = value < 0 ? "-" : "";
        int tenThousandths = (int)System.Math.Round(System.Math.Abs(value) * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (tenThousandths / 10000) + "." + fraction;
    }
}
