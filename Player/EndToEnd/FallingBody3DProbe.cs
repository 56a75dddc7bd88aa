// The script of the batch-mode 3D physics run, on a body that falls and on one a constant force
// holds up: at Awake it fixes each frame's length with a capture frame rate of 50 (one fixed step
// a frame); each FixedUpdate logs its object's name and its transform's y, and after 1 s of game
// time it asks the player to quit.
using NimboEngine;

public class FallingBody3DProbe : MonoBehaviour
{
    Transform moved;
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
        moved = GetComponent(typeof(Transform)) as Transform;
    }

    void FixedUpdate()
    {
        Debug.Log("height " + gameObject.name + " " + Fixed(moved.position.y));
        if (Time.fixedTime >= 1.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }

    // Five decimals by hand: formatting a float needs a native library the data folder lacks.
    static string Fixed(float value)
    {
        string sign = value < 0 ? "-" : "";
        long units = (long)System.Math.Round(System.Math.Abs(value) * 100000.0);
        string fraction = (units % 100000).ToString();
        while (fraction.Length < 5)
            fraction = "0" + fraction;
        return sign + (units / 100000) + "." + fraction;
    }
}
