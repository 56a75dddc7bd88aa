// The script of "level0" on the root of a hierarchy named after the human bones: at Start it
// describes the hierarchy as a human, builds an avatar from it, reads a pose through a pose
// handler, then takes the bone transforms away and puts them back, logging what it sees; it quits
// on its first Update.
using System.Collections.Generic;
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
        handler.Dispose();
        handler.Dispose();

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
