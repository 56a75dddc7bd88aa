// The script of "level0" in the batch-mode player, beside a humanoid Animator: each Update logs
// "frame=<n>"; each IK callback logs its layer and the left hand's position weight as the pass
// found it, then sets that weight, which the pass's solve is to clear; it quits after frame 5.
using System;
using System.Reflection;
using NimboEngine;

public class AnimatorIKPlayerProbe : MonoBehaviour
{
    Animator m_Animator;
    int m_Frame;

    static long Milli(float value) { return (long)Math.Round(value * 1000.0); }

    // At Start it also logs what the avatar and the human trait tables answer: the public calls,
    // and the internal ones through reflection, as the editor-side tools reach them.
    void Start()
    {
        m_Animator = GetComponent<Animator>();
        Avatar avatar = m_Animator.avatar;
        Debug.Log("avatar valid=" + avatar.isValid + " human=" + avatar.isHuman);
        Debug.Log("traits muscles=" + HumanTrait.MuscleCount + " bones=" + HumanTrait.BoneCount + " required=" +
                  HumanTrait.RequiredBoneCount + " names=" + HumanTrait.MuscleName.Length + "/" +
                  HumanTrait.BoneName.Length + " bone0=" + HumanTrait.BoneName[0] + " muscle0=" +
                  HumanTrait.MuscleName[0] + " parent1=" + HumanTrait.GetParentBone(1) + " muscle(1,0)=" +
                  HumanTrait.MuscleFromBone(1, 0) + " bone(0)=" + HumanTrait.BoneFromMuscle(0) + " required0=" +
                  HumanTrait.RequiredBone(0) + " min0=" + Milli(HumanTrait.GetMuscleDefaultMin(0)) + " max0=" +
                  Milli(HumanTrait.GetMuscleDefaultMax(0)));
        const BindingFlags instance = BindingFlags.NonPublic | BindingFlags.Instance;
        object[] bone = new object[] { 1 };
        float length = (float)typeof(Avatar).GetMethod("GetAxisLength", instance).Invoke(avatar, bone);
        Vector3 sign = (Vector3)typeof(Avatar).GetMethod("GetLimitSign", instance).Invoke(avatar, bone);
        Quaternion pre = (Quaternion)typeof(Avatar).GetMethod("GetPreRotation", instance).Invoke(avatar, bone);
        bool collider = (bool)typeof(HumanTrait).GetMethod("HasCollider", BindingFlags.NonPublic | BindingFlags.Static)
                            .Invoke(null, new object[] { avatar, 1 });
        Debug.Log("axes length=" + Milli(length) + " sign=" + Milli(sign.x) + "," + Milli(sign.y) + "," + Milli(sign.z) +
                  " pre=" + Milli(pre.x) + "," + Milli(pre.y) + "," + Milli(pre.z) + "," + Milli(pre.w) +
                  " collider=" + collider);
    }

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
