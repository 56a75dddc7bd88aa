// The script of the batch-mode 2D physics run, on a box that falls onto a static box: at Awake it
// fixes each frame's length with a capture frame rate of 50 (one fixed step a frame); each
// FixedUpdate logs its transform's y and its Rigidbody2D's velocity, and after 3 s of game time
// it asks the player to quit.
using NimboEngine;

public class FallingBodyProbe : MonoBehaviour
{
    Rigidbody2D body;
    Transform moved;
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
        body = GetComponent(typeof(Rigidbody2D)) as Rigidbody2D;
        moved = GetComponent(typeof(Transform)) as Transform;
    }

    void FixedUpdate()
    {
        Vector2 velocity = body.velocity;
        Debug.Log("fall y " + Fixed(moved.position.y) + " velocity " + Fixed(velocity.x) + " " + Fixed(velocity.y) +
                  " sleeping " + body.IsSleeping());
        if (Time.fixedTime >= 3.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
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
