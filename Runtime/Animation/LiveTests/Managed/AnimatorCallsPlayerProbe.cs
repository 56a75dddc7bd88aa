// The script of "level0" in the batch-mode player: in its first Update it makes the Animator
// calls a game makes on the Animator beside it (which has no controller) and on the Animator of
// "Root 1" (which has the builder's controller), logs their answers and asks "Root 1" to play
// "Move"; in its second Update it logs the state that Animator is in, and quits.
using System;
using NimboEngine;

public class AnimatorCallsPlayerProbe : MonoBehaviour
{
    int m_Frame;

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 1)
        {
            Animator animator = GetComponent<Animator>();
            animator.SetFloat("Speed", 2);
            Debug.Log("animator GetFloat " + Micro(animator.GetFloat("Speed")));
            animator.Play("Idle");
            Debug.Log("animator fullPathHash " + animator.GetCurrentAnimatorStateInfo(0).fullPathHash);
            Debug.Log("animator StringToHash " + (uint)Animator.StringToHash("Speed"));
            Debug.Log("animator GetBoneTransform " + (animator.GetBoneTransform(HumanBodyBones.Hips) == null ? "null" : "found"));
            Controlled(GameObject.Find("Root 1").GetComponent<Animator>());
        }
        else if (m_Frame == 2)
        {
            AnimatorStateInfo state = GameObject.Find("Root 1").GetComponent<Animator>().GetCurrentAnimatorStateInfo(0);
            Debug.Log("animator controlled state " + (state.shortNameHash == Animator.StringToHash("Move") ? "Move" : "other"));
            Application.Quit();
        }
    }

    static void Controlled(Animator a)
    {
        a.SetFloat("Speed", 0.25f);
        Debug.Log("animator controlled GetFloat " + Micro(a.GetFloat("Speed")));
        // 0.25 goes toward 1 by 0.1 / (0.1 + 0.1) of the way.
        a.SetFloat(Animator.StringToHash("Speed"), 1f, 0.1f, 0.1f);
        Debug.Log("animator controlled damped " + Micro(a.GetFloat("Speed")));
        // Failed calls (a missing name, a trigger read as an integer) stay silent.
        a.SetFloat("Missing", 1f);
        a.SetTrigger("Jump");
        string trigger = a.GetBool("Jump") + " " + a.GetInteger("Jump");
        a.ResetTrigger("Jump");
        Debug.Log("animator controlled trigger " + trigger + " " + a.GetBool("Jump"));
        Debug.Log("animator controlled layers " + a.layerCount + " " + a.GetLayerName(0) + " " + a.GetLayerIndex("Base Layer")
            + " " + Micro(a.GetLayerWeight(0)) + " " + a.IsParameterControlledByCurve("Speed") + " " + a.parameterCount);
        string stats = (string)typeof(Animator).GetMethod("GetStats",
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).Invoke(a, null);
        Debug.Log("animator controlled stats " + stats.Replace("\n", "|"));
        a.SetFloat("Speed", 0f);
        a.Play("Move");
    }

    // Millionths as an integer: the player's class library formats no floats without its native
    // part.
    static string Micro(double value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }
}
