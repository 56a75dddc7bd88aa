// The script of the batch-mode clock run: at Awake it fixes each frame's length with a capture
// frame rate of 50; each Update moves its transform along x by Time.deltaTime and logs the frame
// count, the time and the position, and it asks the player to quit at update number
// quitAfterUpdates.
using NimboEngine;

public class TimeMover : MonoBehaviour
{
    public int quitAfterUpdates;
    int updates;
    Transform moved;

    void Awake()
    {
        Time.captureFramerate = 50;
        moved = GetComponent(typeof(Transform)) as Transform;
    }

    void Update()
    {
        moved.Translate(Time.deltaTime, 0, 0, Space.World);
        ++updates;
        Debug.Log("frame " + Time.frameCount + " time " + Fixed(Time.time) + " x " + Fixed(moved.position.x));
        if (updates == quitAfterUpdates)
            Application.Quit();
    }

    // Four decimals by hand: formatting a float needs a native library the data folder lacks.
    static string Fixed(float value)
    {
        int tenThousandths = (int)System.Math.Round(value * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return (tenThousandths / 10000) + "." + fraction;
    }
}
