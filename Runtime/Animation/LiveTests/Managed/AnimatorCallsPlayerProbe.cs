// The script of "level0" in the batch-mode player: in its first Update it makes the Animator
// calls a game makes on the Animator beside it (which has no controller), logs their answers
// and quits.
using System;
using NimboEngine;

public class AnimatorCallsPlayerProbe : MonoBehaviour
{
    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        Animator animator = GetComponent<Animator>();
        animator.SetFloat("Speed", 2);
        Debug.Log("animator GetFloat " + Micro(animator.GetFloat("Speed")));
        animator.Play("Idle");
        Debug.Log("animator fullPathHash " + animator.GetCurrentAnimatorStateInfo(0).fullPathHash);
        Debug.Log("animator StringToHash " + (uint)Animator.StringToHash("Speed"));
        Debug.Log("animator GetBoneTransform " + (animator.GetBoneTransform(HumanBodyBones.Hips) == null ? "null" : "found"));
        Application.Quit();
    }

    // Millionths as an integer: the player's class library formats no floats without its native
    // part.
    static string Micro(double value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }
}
