// The script of "level0" on the root of a hierarchy named after the human bones: at Start it
// describes the hierarchy as a human, builds an avatar from it, reads a pose through a pose
// handler, then takes the bone transforms away and puts them back, logging what it sees; it quits
// on its first Update.
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;

public class HumanoidBuildPlayerProbe : MonoBehaviour
{
    static void Collect(Transform transform, List<Transform> all)
    {
        all.Add(transform);
        for (int i = 0; i < transform.childCount; ++i)
            Collect(transform.GetChild(i), all);
    }

    static int Descendants(Transform transform)
    {
        List<Transform> all = new List<Transform>();
        Collect(transform, all);
        return all.Count - 1;
    }

    void Start()
    {
        List<Transform> all = new List<Transform>();
        Collect(transform, all);
        HashSet<string> names = new HashSet<string>();
        foreach (Transform t in all)
            names.Add(t.name);

        List<HumanBone> human = new List<HumanBone>();
        foreach (string bone in HumanTrait.BoneName)
        {
            if (!names.Contains(bone))
                continue;
            HumanBone mapped = new HumanBone();
            mapped.boneName = bone;
            mapped.humanName = bone;
            HumanLimit limit = new HumanLimit();
            limit.useDefaultValues = true;
            mapped.limit = limit;
            human.Add(mapped);
        }
        List<SkeletonBone> skeleton = new List<SkeletonBone>();
        foreach (Transform t in all)
        {
            SkeletonBone bone = new SkeletonBone();
            bone.name = t.name;
            bone.parentName = t == transform ? "" : t.parent.name;
            bone.position = t.localPosition;
            bone.rotation = t.localRotation;
            bone.scale = t.localScale;
            skeleton.Add(bone);
        }
        HumanDescription description = new HumanDescription();
        description.human = human.ToArray();
        description.skeleton = skeleton.ToArray();
        description.upperArmTwist = 0.5f;
        description.lowerArmTwist = 0.5f;
        description.upperLegTwist = 0.5f;
        description.lowerLegTwist = 0.5f;
        description.armStretch = 0.05f;
        description.legStretch = 0.05f;

        Avatar avatar = AvatarBuilder.BuildHumanAvatar(gameObject, description);
        Debug.Log("built bones=" + human.Count + " valid=" + avatar.isValid + " human=" + avatar.isHuman +
                  " muscles=" + HumanTrait.MuscleCount);

        HumanPoseHandler handler = new HumanPoseHandler(avatar, transform);
        HumanPose pose = new HumanPose();
        handler.GetHumanPose(ref pose);
        Debug.Log("pose muscles=" + pose.muscles.Length);
        // A pose written and read back.
        HumanPose bent = pose;
        bent.muscles = (float[])pose.muscles.Clone();
        bent.muscles[0] = 0.3f;
        bent.muscles[36] = -0.4f;
        bent.bodyPosition = pose.bodyPosition + new Vector3(0.1f, 0.2f, 0.0f);
        handler.SetHumanPose(ref bent);
        HumanPose back = new HumanPose();
        handler.GetHumanPose(ref back);
        float largest = (back.bodyPosition - bent.bodyPosition).magnitude;
        for (int i = 0; i < 92; ++i)
            largest = Math.Max(largest, Math.Abs(back.muscles[i] - bent.muscles[i]));
        Debug.Log("round trip within 1e-4 " + (largest < 1e-4f));
        MethodInfo read = typeof(HumanPoseHandler).GetMethod("INTERNAL_CALL_Internal_GetHumanPose", BindingFlags.NonPublic | BindingFlags.Static);
        try
        {
            read.Invoke(null, new object[] { handler, Vector3.zero, Quaternion.identity, new float[10] });
        }
        catch (TargetInvocationException e)
        {
            Debug.Log("short muscles: " + e.InnerException.GetType().Name + " " + e.InnerException.Message);
        }
        handler.Dispose();
        handler.Dispose();
        Debug.Log("disposed reads " + read.Invoke(null, new object[] { handler, Vector3.zero, Quaternion.identity, new float[92] }));

        // The tables as a script reads them.
        int required = 0;
        bool parentsBelow = HumanTrait.GetParentBone(0) == -1;
        for (int b = 0; b < HumanTrait.BoneCount; ++b)
        {
            if (HumanTrait.RequiredBone(b))
                ++required;
            if (b > 0)
                parentsBelow = parentsBelow && HumanTrait.GetParentBone(b) >= 0 && HumanTrait.GetParentBone(b) < b;
        }
        Debug.Log("traits bones=" + HumanTrait.BoneCount + " required=" + (required == HumanTrait.RequiredBoneCount) +
                  " parents below=" + parentsBelow + " past the last bone=" + HumanTrait.MuscleFromBone(54, 0));

        // A child is no root to build from: the avatar comes back without a constant.
        Avatar refused = AvatarBuilder.BuildHumanAvatar(transform.GetChild(0).gameObject, description);
        Debug.Log("child build valid=" + refused.isValid);
        try
        {
            AvatarBuilder.BuildHumanAvatar(null, description);
        }
        catch (NullReferenceException e)
        {
            Debug.Log("human null: " + e.Message);
        }

        Animator animator = gameObject.AddComponent<Animator>();
        animator.avatar = avatar;
        int before = Descendants(transform);
        AnimatorUtility.OptimizeTransformHierarchy(gameObject, new string[] { "Hips/Spine/Chest/Neck/Head" });
        Debug.Log("optimized children=" + transform.childCount + " head=" + (transform.Find("Head") != null));
        AnimatorUtility.DeoptimizeTransformHierarchy(gameObject);
        Debug.Log("restored descendants=" + Descendants(transform) + " of " + before);

        try
        {
            AvatarBuilder.BuildGenericAvatar(null, "");
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("generic null: " + e.Message);
        }
    }

    void Update()
    {
        Application.Quit();
    }
}
