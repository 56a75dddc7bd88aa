// The script of the batch-mode constant-force run, on a dynamic box with a ConstantForce2D: one
// fixed step a frame (capture frame rate 50); in its first Update it logs the stored force and
// torque, sets the relative force to (0, 1) and starts the body afresh (at rest, unturned); after
// 50 fixed steps more it logs the body's velocity and angular velocity and quits.
using NimboEngine;

public class ConstantForce2DPlayerProbe : MonoBehaviour
{
    Rigidbody2D body;
    ConstantForce2D push;
    bool started;
    int steps;

    void Awake()
    {
        Time.captureFramerate = 50;
        body = GetComponent(typeof(Rigidbody2D)) as Rigidbody2D;
        push = GetComponent(typeof(ConstantForce2D)) as ConstantForce2D;
    }

    void Update()
    {
        if (started)
            return;
        started = true;
        Vector2 force = push.force;
        Debug.Log("constant force " + Fixed(force.x) + " " + Fixed(force.y) + " torque " + Fixed(push.torque));
        push.relativeForce = new Vector2(0.0f, 1.0f);
        body.velocity = new Vector2(0.0f, 0.0f);
        body.angularVelocity = 0.0f;
        body.rotation = 0.0f;
    }

    void FixedUpdate()
    {
        if (!started)
            return;
        // The constant force has pushed already in this step; the world has not stepped yet.
        if (steps == 50)
        {
            Vector2 velocity = body.velocity;
            Debug.Log("after 50 steps velocity " + Fixed(velocity.x) + " " + Fixed(velocity.y) + " angular " +
                      Fixed(body.angularVelocity));
            Application.Quit();
        }
        ++steps;
    }

    // Four decimals by integer arithmetic, whatever the class library can format.
    static string Fixed(float value)
    {
        string sign = value < 0 ? "-" : "";
        long tenThousandths = (long)System.Math.Round(System.Math.Abs(value) * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (tenThousandths / 10000) + "." + fraction;
    }
}
