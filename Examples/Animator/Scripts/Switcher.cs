// Lets the Animator hold the body in "Idle" (on the left) for a few frames, then sets the bool
// parameter "Moving" that takes it to "Move" (on the right), captures a frame there and quits.
using NimboEngine;

public class Switcher : MonoBehaviour
{
    public Transform body;
    Animator animator;
    int frames;

    string State()
    {
        AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
        return state.IsName("Idle") ? "Idle" : state.IsName("Move") ? "Move" : "another state";
    }

    void Start()
    {
        animator = GetComponent<Animator>();
        Time.captureFramerate = 30;
    }

    void Update()
    {
        ++frames;
        if (frames == 3)
        {
            Debug.Log("Frame 3: " + State() + ", body at x " + Mathf.RoundToInt(body.localPosition.x * 10.0f) + " tenths");
            animator.SetBool("Moving", true);
        }
        else if (frames == 6)
            Debug.Log("Frame 6: " + State() + ", body at x " + Mathf.RoundToInt(body.localPosition.x * 10.0f) + " tenths");
        else if (frames == 7)
            Application.CaptureScreenshot("Frame.png");
        else if (frames == 9)
            Application.Quit();
    }
}
