// The script of "level0" in the batch-mode player, beside a humanoid Animator: each Update logs
// "frame=<n>"; each IK callback logs its layer and the left hand's position weight as the pass
// found it, then sets that weight, which the pass's solve is to clear; it quits after frame 5.
using System;
using NimboEngine;

public class AnimatorIKPlayerProbe : MonoBehaviour
{
    Animator m_Animator;
    int m_Frame;

    void Start() { m_Animator = GetComponent<Animator>(); }

    void Update()
    {
        ++m_Frame;
        Debug.Log("frame=" + m_Frame);
        if (m_Frame == 5)
            Application.Quit();
    }

    void OnAnimatorIK(int layer)
    {
        long found = (long)Math.Round(m_Animator.GetIKPositionWeight(AvatarIKGoal.LeftHand) * 1000.0);
        m_Animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1f);
        Debug.Log("ik=" + layer + " weight=" + found);
    }
}
