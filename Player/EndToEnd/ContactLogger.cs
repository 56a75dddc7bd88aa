// The script of the batch-mode 2D contact run, on a box and a circle that fall onto a static
// ground box (the circle through a trigger box on its way): each 2D collision and trigger message
// is logged with the other side's name, the point count for collisions, and the rigidbody's
// position and awake state at that moment. At Awake it fixes each frame's length with a capture
// frame rate of 50 (one fixed step a frame); after 3 s of game time it logs its final state and
// asks the player to quit.
using NimboEngine;

public class ContactLogger : MonoBehaviour
{
    Rigidbody2D body;
    bool done;

    void Awake()
    {
        Time.captureFramerate = 50;
        body = GetComponent(typeof(Rigidbody2D)) as Rigidbody2D;
    }

    void FixedUpdate()
    {
        if (Time.fixedTime >= 3.0f && !done)
        {
            done = true;
            Log("final");
            Application.Quit();
        }
    }

    void OnCollisionEnter2D(Collision2D collision) { Log("OnCollisionEnter2D " + collision.collider.name + " " + collision.contacts.Length); }
    void OnCollisionStay2D(Collision2D collision) { Log("OnCollisionStay2D " + collision.collider.name + " " + collision.contacts.Length); }
    void OnCollisionExit2D(Collision2D collision) { Log("OnCollisionExit2D " + collision.collider.name); }
    void OnTriggerEnter2D(Collider2D other) { Log("OnTriggerEnter2D " + other.name); }
    void OnTriggerStay2D(Collider2D other) { Log("OnTriggerStay2D " + other.name); }
    void OnTriggerExit2D(Collider2D other) { Log("OnTriggerExit2D " + other.name); }

    void Log(string text)
    {
        Vector2 position = body.position;
        Debug.Log("contact " + name + ": " + text + " at " + Fixed(position.x) + " " + Fixed(position.y) + " awake " + body.IsAwake());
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
