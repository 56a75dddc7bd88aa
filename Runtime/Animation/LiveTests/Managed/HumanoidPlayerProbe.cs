// The script of "level0" on the root of a humanoid whose Animator plays a muscle clip: every frame
// lasts 1/30 s; each LateUpdate, after the frame's evaluation, logs the state's normalized time and
// the hips' and hands' world positions; it quits after frame 30.
using NimboEngine;

public class HumanoidPlayerProbe : MonoBehaviour
{
    Animator m_Animator;
    int m_Frame;

    void Awake()
    {
        Time.captureFramerate = 30;
    }

    void Start()
    {
        m_Animator = GetComponent<Animator>();
        Debug.Log("humanoid " + m_Animator.isHuman + " hips " + m_Animator.GetBoneTransform(HumanBodyBones.Hips).name);
        AnimationClip[] clips = m_Animator.runtimeAnimatorController.animationClips;
        Debug.Log("controller clips " + clips.Length + " " + clips[0].name);
    }

    static string Of(Vector3 v)
    {
        return v.x.ToString("R") + "," + v.y.ToString("R") + "," + v.z.ToString("R");
    }

    void LateUpdate()
    {
        ++m_Frame;
        AnimatorStateInfo state = m_Animator.GetCurrentAnimatorStateInfo(0);
        Debug.Log("pose " + m_Frame + " " + state.normalizedTime.ToString("R") + " " +
                  Of(m_Animator.GetBoneTransform(HumanBodyBones.Hips).position) + " " +
                  Of(m_Animator.GetBoneTransform(HumanBodyBones.LeftHand).position) + " " +
                  Of(m_Animator.GetBoneTransform(HumanBodyBones.RightHand).position));
        if (m_Frame == 30)
            Application.Quit();
    }
}
