// The scripts of "level0" in the batch-mode player: the probe beside the Animator logs the frame
// number each Update (before the Animator evaluates that frame) and the animation event it
// receives; the behaviour of the controller's "Idle" state logs its enter message; the probe
// quits after frame 12.
using NimboEngine;

public class BehaviourPlayerProbe : MonoBehaviour
{
    public static int Frame;

    // A fixed step of 1/10 s.
    void Awake() { Time.captureFramerate = 10; }

    void Update()
    {
        ++Frame;
        Debug.Log("frame=" + Frame);
        if (Frame == 12)
            Application.Quit();
    }

    void OnHalf(float value) { Debug.Log("event=" + (int)(value * 100.0f + 0.5f) + " frame=" + Frame); }
}

public class EnterLogger : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("enter=" + (stateInfo.IsName("Idle") ? "Idle" : "other") + " layer=" + layerIndex +
                  " frame=" + BehaviourProbeFrame());
    }

    static int BehaviourProbeFrame() { return BehaviourPlayerProbe.Frame; }
}
