// The script of "level0" in the batch-mode player: plays "walk" on the Animation beside it in
// Start, logs the animated child's local position at each Update, and quits at the seventh. An
// Update sees the pose of the frame before (the animation pass runs after it), and the clock
// stands still for the frame after the load: the first two positions are the clip's start, the
// next five its poses at 0.1 ... 0.5 s. The clip's event at 0.2 s calls OnStep, which logs its
// name.
using System;
using NimboEngine;

public class Probe : MonoBehaviour
{
    Animation m_Animation;
    Transform m_Child;
    int m_Updates;
    const int kLastUpdate = 7;

    void Awake() { Time.captureFramerate = 10; }

    void Start()
    {
        m_Animation = GetComponent<Animation>();
        m_Child = transform.Find("Stepper");
        m_Animation.Play("walk");
    }

    void Update()
    {
        if (++m_Updates > kLastUpdate)
            return;
        Vector3 p = m_Child.localPosition;
        Debug.Log("position " + m_Updates + " " + Micro(p.x) + " " + Micro(p.y) + " " + Micro(p.z));
        if (m_Updates == kLastUpdate)
            Application.Quit();
    }

    void OnStep() { Debug.Log("OnStep"); }

    // Millionths as an integer: the player's class library formats no floats without its native
    // part.
    static string Micro(float value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }
}
