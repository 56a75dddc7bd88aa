// Probes of the Animator's root motion, IK, look-at, target matching and bone calls: each makes
// the calls the way a script does and answers what they returned or raised, as text the native
// test compares.
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;

public static class AnimatorIKProbe
{
    // Thousandths as an integer: the runtime's float formatting needs a native library the player
    // does not ship.
    static string M(float value) { return ((long)Math.Round(value * 1000.0)).ToString(); }
    static string V(Vector3 v) { return M(v.x) + "," + M(v.y) + "," + M(v.z); }
    static string Q(Quaternion q) { return M(q.x) + "," + M(q.y) + "," + M(q.z) + "," + M(q.w); }
    static string T(Transform t) { return t == null ? "null" : t.name; }

    static string Raised(Action action)
    {
        try { action(); return "none"; }
        catch (Exception e)
        {
            if (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().FullName + ": " + e.Message;
        }
    }

    // The engine assembly's internal members, reached as the engine's own scripts would.
    static object Hidden(Animator a, string name, params object[] args)
    {
        const BindingFlags flags = BindingFlags.Instance | BindingFlags.NonPublic;
        PropertyInfo property = typeof(Animator).GetProperty(name, flags);
        if (property != null)
            return property.GetValue(a, null);
        return typeof(Animator).GetMethod(name, flags).Invoke(a, args);
    }

    // Every setter, then every getter: what a generic or unbound Animator answers.
    public static string Neutral(Animator a)
    {
        a.SetIKPosition(AvatarIKGoal.LeftHand, new Vector3(1, 2, 3));
        a.SetIKRotation(AvatarIKGoal.LeftHand, new Quaternion(0, 1, 0, 0));
        a.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1f);
        a.SetIKRotationWeight(AvatarIKGoal.LeftHand, 1f);
        a.SetIKHintPosition(AvatarIKHint.LeftElbow, new Vector3(1, 2, 3));
        a.SetIKHintPositionWeight(AvatarIKHint.LeftElbow, 1f);
        a.SetLookAtPosition(new Vector3(1, 2, 3));
        a.SetLookAtWeight(0.5f, 1f, 1f, 1f, 0.5f);
        a.bodyPosition = new Vector3(1, 2, 3);
        a.bodyRotation = new Quaternion(0, 1, 0, 0);
        a.SetBoneLocalRotation(HumanBodyBones.Hips, new Quaternion(0, 1, 0, 0));
        a.rootPosition = new Vector3(1, 2, 3);
        a.rootRotation = new Quaternion(0, 1, 0, 0);
        a.SetTarget(AvatarTarget.LeftHand, 0.5f);
        a.MatchTarget(new Vector3(1, 2, 3), Quaternion.identity, AvatarTarget.Root, new MatchTargetWeightMask(Vector3.one, 1f), 0f, 1f);
        a.stabilizeFeet = true;
        a.feetPivotActive = 0.25f;
        a.layersAffectMassCenter = true;
        a.ApplyBuiltinRootMotion();
        return V(a.deltaPosition) + " " + Q(a.deltaRotation) + " " + V(a.velocity) + " " + V(a.angularVelocity) + "|" +
               V(a.rootPosition) + " " + Q(a.rootRotation) + " " + M(a.gravityWeight) + "|" +
               V(a.bodyPosition) + " " + Q(a.bodyRotation) + "|" +
               V(a.GetIKPosition(AvatarIKGoal.LeftHand)) + " " + Q(a.GetIKRotation(AvatarIKGoal.LeftHand)) + " " +
               M(a.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + " " + M(a.GetIKRotationWeight(AvatarIKGoal.LeftHand)) + " " +
               V(a.GetIKHintPosition(AvatarIKHint.LeftElbow)) + " " + M(a.GetIKHintPositionWeight(AvatarIKHint.LeftElbow)) + "|" +
               a.isMatchingTarget + " " + V(a.targetPosition) + " " + Q(a.targetRotation) + "|" +
               T(a.GetBoneTransform(HumanBodyBones.Hips)) + " " + Hidden(a, "IsBoneTransform", a.transform) + " " +
               Hidden(a, "IsBoneTransform", new object[] { null }) + "|" +
               a.stabilizeFeet + " " + M(a.feetPivotActive) + " " + a.layersAffectMassCenter + " " + M(a.pivotWeight) + " " +
               V(a.pivotPosition) + " " + M(a.leftFeetBottomHeight) + " " + M(a.rightFeetBottomHeight) + "|" +
               Hidden(a, "isRootPositionOrRotationControlledByCurves") + " " + Hidden(a, "CheckIfInIKPassInternal");
    }

    // Goals, hints, body and look-at set outside the pass (the calls do not refuse it) and read back.
    public static string Goals(Animator a)
    {
        string text = "";
        for (int goal = 0; goal < 5; ++goal)
        {
            AvatarIKGoal g = (AvatarIKGoal)goal;
            a.SetIKPosition(g, new Vector3(goal, 2, 3));
            a.SetIKRotation(g, new Quaternion(0, 0.6f, 0, 0.8f));
            a.SetIKPositionWeight(g, 1.5f + goal);
            a.SetIKRotationWeight(g, -0.25f);
            a.SetIKHintPosition((AvatarIKHint)goal, new Vector3(4, goal, 6));
            a.SetIKHintPositionWeight((AvatarIKHint)goal, 0.75f);
            text += V(a.GetIKPosition(g)) + " " + Q(a.GetIKRotation(g)) + " " + M(a.GetIKPositionWeight(g)) + " " +
                    M(a.GetIKRotationWeight(g)) + " " + V(a.GetIKHintPosition((AvatarIKHint)goal)) + " " +
                    M(a.GetIKHintPositionWeight((AvatarIKHint)goal)) + ";";
        }
        a.bodyPosition = new Vector3(7, 8, 9);
        a.bodyRotation = new Quaternion(0, 0, 0.6f, 0.8f);
        a.SetLookAtPosition(new Vector3(1, 2, 3));
        a.SetLookAtWeight(0.5f, 1f, 1f, 1f, 0.5f);
        a.SetBoneLocalRotation(HumanBodyBones.Spine, new Quaternion(0.6f, 0, 0, 0.8f));
        a.SetBoneLocalRotation((HumanBodyBones)54, new Quaternion(0.6f, 0, 0, 0.8f));
        a.SetBoneLocalRotation((HumanBodyBones)(-1), new Quaternion(0.6f, 0, 0, 0.8f));
        return text + "|" + V(a.bodyPosition) + " " + Q(a.bodyRotation);
    }

    // The avatar root set and read back; the step's results stay as the last step left them.
    public static string Root(Animator a)
    {
        a.rootPosition = new Vector3(1, 2, 3);
        a.rootRotation = new Quaternion(0, 0.6f, 0, 0.8f);
        return V(a.rootPosition) + " " + Q(a.rootRotation) + " " + V(a.deltaPosition) + " " + M(a.gravityWeight);
    }

    public static void Feet(Animator a)
    {
        a.stabilizeFeet = true;
        a.feetPivotActive = 0.25f;
        a.layersAffectMassCenter = true;
    }

    public static string FeetRead(Animator a)
    {
        return a.stabilizeFeet + " " + M(a.feetPivotActive) + " " + a.layersAffectMassCenter + " " + M(a.pivotWeight);
    }

    public static void SetTarget(Animator a, int target, float time) { a.SetTarget((AvatarTarget)target, time); }
    public static string TargetRotation(Animator a) { return Q(a.targetRotation); }

    public static void Match(Animator a, int target, float x, float y, float z, float rotationWeight, float start, float end)
    {
        a.MatchTarget(new Vector3(1, 2, 3), new Quaternion(0, 0, 0, 0), (AvatarTarget)target,
                      new MatchTargetWeightMask(new Vector3(x, y, z), rotationWeight), start, end);
    }

    public static void Interrupt(Animator a, bool complete) { a.InterruptMatchTarget(complete); }
    public static bool Matching(Animator a) { return a.isMatchingTarget; }

    // The bone of each id: its transform's name, or null.
    public static string Bones(Animator a)
    {
        int[] ids = { 0, 1, 7, 24, 39, 53, 54, 55, -1, 1000, int.MinValue, int.MaxValue };
        string text = "";
        foreach (int id in ids)
            text += T(a.GetBoneTransform((HumanBodyBones)id)) + " ";
        Transform spine = a.GetBoneTransform(HumanBodyBones.Spine);
        return text + "|" + (spine != null && (bool)Hidden(a, "IsBoneTransform", spine)) + " " + T((Transform)Hidden(a, "avatarRoot"));
    }

    // Every call of the file on a destroyed Animator, with what it raised; the distinct answers.
    public static string DestroyedSelf(Animator a)
    {
        Vector3 v = Vector3.one;
        Quaternion q = Quaternion.identity;
        Action[] calls = {
            () => v = a.deltaPosition, () => q = a.deltaRotation, () => v = a.velocity, () => v = a.angularVelocity,
            () => v = a.rootPosition, () => a.rootPosition = v, () => q = a.rootRotation, () => a.rootRotation = q,
            () => v.x = a.applyRootMotion ? 1 : 0, () => a.applyRootMotion = true,
            () => v.x = a.linearVelocityBlending ? 1 : 0, () => a.linearVelocityBlending = true,
            () => Hidden(a, "isRootPositionOrRotationControlledByCurves"), () => a.ApplyBuiltinRootMotion(),
            () => v.x = a.gravityWeight, () => v = a.bodyPosition, () => a.bodyPosition = v, () => q = a.bodyRotation,
            () => a.bodyRotation = q, () => v = a.GetIKPosition(AvatarIKGoal.LeftFoot), () => a.SetIKPosition(AvatarIKGoal.LeftFoot, v),
            () => q = a.GetIKRotation(AvatarIKGoal.LeftFoot), () => a.SetIKRotation(AvatarIKGoal.LeftFoot, q),
            () => v.x = a.GetIKPositionWeight(AvatarIKGoal.LeftFoot), () => a.SetIKPositionWeight(AvatarIKGoal.LeftFoot, 1),
            () => v.x = a.GetIKRotationWeight(AvatarIKGoal.LeftFoot), () => a.SetIKRotationWeight(AvatarIKGoal.LeftFoot, 1),
            () => v = a.GetIKHintPosition(AvatarIKHint.LeftKnee), () => a.SetIKHintPosition(AvatarIKHint.LeftKnee, v),
            () => v.x = a.GetIKHintPositionWeight(AvatarIKHint.LeftKnee), () => a.SetIKHintPositionWeight(AvatarIKHint.LeftKnee, 1),
            () => a.SetLookAtPosition(v), () => a.SetLookAtWeight(1), () => a.SetBoneLocalRotation(HumanBodyBones.Hips, q),
            () => Hidden(a, "CheckIfInIKPassInternal"),
            () => a.MatchTarget(v, q, AvatarTarget.Root, new MatchTargetWeightMask(v, 1), 0, 1), () => a.InterruptMatchTarget(),
            () => v.x = a.isMatchingTarget ? 1 : 0, () => a.SetTarget(AvatarTarget.Root, 1), () => v = a.targetPosition,
            () => q = a.targetRotation, () => Hidden(a, "avatarRoot"), () => a.GetBoneTransform((HumanBodyBones)54),
            () => Hidden(a, "IsBoneTransform", new object[] { null }), () => v.x = a.stabilizeFeet ? 1 : 0, () => a.stabilizeFeet = true,
            () => v.x = a.feetPivotActive, () => a.feetPivotActive = 1, () => v.x = a.layersAffectMassCenter ? 1 : 0,
            () => a.layersAffectMassCenter = true, () => v.x = a.pivotWeight, () => v = a.pivotPosition,
            () => v.x = a.leftFeetBottomHeight, () => v.x = a.rightFeetBottomHeight,
        };
        List<string> answers = new List<string>();
        foreach (Action call in calls)
        {
            string answer = Raised(call);
            if (!answers.Contains(answer))
                answers.Add(answer);
        }
        return calls.Length + " " + string.Join("|", answers.ToArray());
    }

    public static int WeightMaskSize() { return System.Runtime.InteropServices.Marshal.SizeOf(typeof(MatchTargetWeightMask)); }
}

// A script with an IK callback: it notes each pass (layer, in-pass flag, the left hand's position
// weight as the pass found it and after setting it, the rotation read back), and destroys the
// victim it was given in its first pass.
public class IKTracer : MonoBehaviour
{
    public static string Trace = "";
    public static Component Victim;

    static string M(float value) { return ((long)Math.Round(value * 1000.0)).ToString(); }

    void OnAnimatorIK(int layer)
    {
        Animator a = GetComponent<Animator>();
        bool inPass = (bool)typeof(Animator).GetMethod("CheckIfInIKPassInternal", BindingFlags.Instance | BindingFlags.NonPublic)
                          .Invoke(a, null);
        string found = M(a.GetIKPositionWeight(AvatarIKGoal.LeftHand));
        a.SetIKPositionWeight(AvatarIKGoal.LeftHand, 0.75f);
        a.SetIKRotation(AvatarIKGoal.LeftHand, new Quaternion(0, 0.6f, 0, 0.8f));
        Quaternion q = a.GetIKRotation(AvatarIKGoal.LeftHand);
        Trace += layer + " " + inPass + " " + found + " " + M(a.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + " " +
                 M(q.x) + "," + M(q.y) + "," + M(q.z) + "," + M(q.w);
        if (Victim != null)
        {
            DestroyImmediate(Victim);
            Trace += Victim == null ? " destroyed" : " kept";
            Victim = null;
        }
        Trace += ";";
    }
}

public static class IKTracerProbe
{
    public static void Attach(Animator a, Component victim)
    {
        a.gameObject.AddComponent<IKTracer>();
        IKTracer.Trace = "";
        IKTracer.Victim = victim;
    }

    public static string Take()
    {
        string trace = IKTracer.Trace;
        IKTracer.Trace = "";
        return trace;
    }

    public static void LookAtWeight(Animator a, float weight, float body, float head, float eyes, float clamp)
    {
        a.SetLookAtWeight(weight, body, head, eyes, clamp);
    }
}

// A human description as a script fills one, boxed for the native side, and the layout the
// runtime gives its records.
public static class HumanDescriptionProbe
{
    // humans or skeletons below 0: that array left null. Bone i's names and values follow from i.
    public static object Description(int humans, int skeletons)
    {
        HumanDescription d = new HumanDescription();
        if (humans >= 0)
        {
            d.human = new HumanBone[humans];
            for (int i = 0; i < humans; ++i)
            {
                d.human[i].boneName = "bone" + i;
                d.human[i].humanName = i == 3 ? null : "human" + i;
                HumanLimit limit = new HumanLimit();
                limit.min = new Vector3(-i, -2 * i, -3 * i);
                limit.max = new Vector3(i, 2 * i, 3 * i);
                limit.center = new Vector3(0.5f * i, 0.25f, -0.5f);
                limit.axisLength = 0.1f * i;
                limit.useDefaultValues = i % 2 == 0;
                d.human[i].limit = limit;
            }
        }
        if (skeletons >= 0)
        {
            d.skeleton = new SkeletonBone[skeletons];
            for (int i = 0; i < skeletons; ++i)
            {
                d.skeleton[i].name = "node" + i;
                d.skeleton[i].parentName = i == 0 ? "" : "node" + (i - 1);
                d.skeleton[i].position = new Vector3(i, i + 1, i + 2);
                d.skeleton[i].rotation = new Quaternion(0.1f * i, 0.2f, 0.3f, 0.4f);
                d.skeleton[i].scale = new Vector3(1, 2, i);
            }
        }
        d.upperArmTwist = 0.1f;
        d.lowerArmTwist = 0.2f;
        d.upperLegTwist = 0.3f;
        d.lowerLegTwist = 0.4f;
        d.armStretch = 0.5f;
        d.legStretch = 0.6f;
        d.feetSpacing = 0.7f;
        d.hasTranslationDoF = true;
        return d;
    }

    static string Offsets(Type type, params string[] fields)
    {
        string text = type.Name;
        foreach (string field in fields)
            text += " " + field + "=" + System.Runtime.InteropServices.Marshal.OffsetOf(type, field);
        return text;
    }

    public static string Layout()
    {
        return Offsets(typeof(HumanDescription), "human", "skeleton", "m_ArmTwist", "m_FeetSpacing", "m_HasTranslationDoF") + "; " +
               Offsets(typeof(HumanBone), "m_BoneName", "m_HumanName", "limit") + "; " +
               Offsets(typeof(HumanLimit), "m_Min", "m_Max", "m_Center", "m_AxisLength", "m_UseDefaultValues") + "; " +
               Offsets(typeof(SkeletonBone), "name", "parentName", "position", "rotation", "scale");
    }
}
