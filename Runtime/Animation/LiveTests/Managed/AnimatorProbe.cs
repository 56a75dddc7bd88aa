// The script of "level0" in the batch-mode player: each Update logs the local x of the child
// "Bone1" that the Animator beside it animates; at frame 3 it sets "Speed" to 1, which sends the
// controller from "Idle" to "Move"; it logs "state=Move" once the current state is "Move", and
// quits after frame 30.
using System;
using NimboEngine;

public class AnimatorProbe : MonoBehaviour
{
    Animator m_Animator;
    Transform m_Bone;
    int m_Frame;
    bool m_SawMove;

    // A fixed step of 1/30 s: the 27 frames after the transition stay inside the clip's second.
    void Awake() { Time.captureFramerate = 30; }

    void Start()
    {
        m_Animator = GetComponent<Animator>();
        m_Bone = transform.Find("Bone1");
    }

    void Update()
    {
        ++m_Frame;
        Debug.Log("x=" + ProbeDecimals.Fixed(m_Bone.localPosition.x, 2));
        if (m_Frame == 3)
            m_Animator.SetFloat("Speed", 1);
        if (!m_SawMove && m_Animator.GetCurrentAnimatorStateInfo(0).IsName("Move"))
        {
            m_SawMove = true;
            Debug.Log("state=Move");
        }
        if (m_Frame == 30)
            Application.Quit();
    }
}
