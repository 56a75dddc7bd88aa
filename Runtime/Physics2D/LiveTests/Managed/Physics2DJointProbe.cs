// The 2D joint calls from scripts: static probes the native test invokes between fixed steps.
// Floats come back in arrays, what a call raised as 1 for a null-reference exception.
using System;
using System.Collections.Generic;
using NimboEngine;
using Object = NimboEngine.Object;

public class Physics2DJointIdle : MonoBehaviour {}

// Counts the joint breaks its game object hears, and whether each came with its own hinge.
public class JointBreakListener : MonoBehaviour
{
    public static int Breaks;
    public static int WithOwnJoint;
    void OnJointBreak2D(Joint2D joint)
    {
        ++Breaks;
        if (joint != null && joint == GetComponent<HingeJoint2D>())
            ++WithOwnJoint;
    }
}

// On the scene's target-joint box: once armed, every frame puts the body to sleep, moves the
// joint's target a little and counts whether the move woke the body.
public class TargetMover : MonoBehaviour
{
    public static bool Armed;
    public static int Frames;
    public static int AsleepBefore;
    public static int WokenAfter;
    public static float LastX;

    void Update()
    {
        if (!Armed)
            return;
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        TargetJoint2D joint = GetComponent<TargetJoint2D>();
        body.Sleep();
        if (!body.IsAwake())
            ++AsleepBefore;
        LastX = -30 + 0.02f * (Frames + 1);
        joint.target = new Vector2(LastX, 5);
        if (body.IsAwake())
            ++WokenAfter;
        ++Frames;
    }
}

public static class Physics2DJointProbe
{
    static float Raising(Action call)
    {
        try { call(); return 0; }
        catch (NullReferenceException) { return 1; }
        catch (Exception) { return 2; }
    }

    // A hinge on a new body: its base and hinge properties read back after setting (clamped
    // where the setters clamp), the readings of a disabled joint, and a call once destroyed.
    public static float[] Hinges()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("hinged");
        go.transform.position = new Vector3(2, 1, 0);
        go.AddComponent<Rigidbody2D>();
        HingeJoint2D hinge = go.AddComponent<HingeJoint2D>();
        v.Add(hinge.connectedBody == null ? 1 : 0);
        hinge.breakForce = -5; v.Add(hinge.breakForce);
        v.Add(float.IsPositiveInfinity(hinge.breakTorque) ? 1 : 0);
        hinge.anchor = new Vector2(0.5f, 0); v.Add(hinge.anchor.x); v.Add(hinge.connectedAnchor.x); v.Add(hinge.connectedAnchor.y);
        v.Add(hinge.autoConfigureConnectedAnchor ? 1 : 0);
        JointMotor2D motor = new JointMotor2D(); motor.motorSpeed = 2e6f; motor.maxMotorTorque = -1;
        hinge.motor = motor; v.Add(hinge.motor.motorSpeed); v.Add(hinge.motor.maxMotorTorque); v.Add(hinge.useMotor ? 1 : 0);
        JointAngleLimits2D limits = new JointAngleLimits2D(); limits.min = 30; limits.max = -30;
        hinge.limits = limits; v.Add(hinge.useLimits ? 1 : 0); v.Add(hinge.limits.min); v.Add(hinge.limits.max);
        v.Add(hinge.GetReactionForce(0.00001f).x); v.Add(hinge.GetReactionTorque(0.00001f)); v.Add(hinge.GetMotorTorque(0.00001f));
        hinge.enableCollision = true; v.Add(hinge.enableCollision ? 1 : 0);
        GameObject other = new GameObject("other");
        Rigidbody2D otherBody = other.AddComponent<Rigidbody2D>();
        hinge.connectedBody = otherBody; v.Add(hinge.connectedBody == otherBody ? 1 : 0);
        hinge.useMotor = false; v.Add(hinge.useMotor ? 1 : 0);
        hinge.enabled = false;
        v.Add(hinge.jointAngle); v.Add(hinge.jointSpeed); v.Add(hinge.referenceAngle); v.Add((float)hinge.limitState);
        Object.DestroyImmediate(go);
        v.Add(Raising(() => { hinge.useMotor = true; }));
        Object.DestroyImmediate(other);
        return v.ToArray();
    }

    static GameObject s_Breaking;

    // A body hanging from a hinge that breaks under any load, with a listener beside it.
    public static float[] ArmBreak()
    {
        JointBreakListener.Breaks = 0;
        JointBreakListener.WithOwnJoint = 0;
        GameObject go = s_Breaking = new GameObject("breaking");
        go.transform.position = new Vector3(20, 0, 0);
        go.AddComponent<Rigidbody2D>();
        HingeJoint2D hinge = go.AddComponent<HingeJoint2D>();
        hinge.anchor = new Vector2(0, 1);
        hinge.breakForce = 0;
        go.AddComponent<JointBreakListener>();
        return new float[] { 1 };
    }

    public static float[] BreakSeen()
    {
        GameObject go = s_Breaking;
        float[] v = { JointBreakListener.Breaks, JointBreakListener.WithOwnJoint, go.GetComponent<HingeJoint2D>() == null ? 1 : 0 };
        Object.DestroyImmediate(go);
        return v;
    }

    static TargetJoint2D SceneTarget()
    {
        Object[] found = Object.FindObjectsOfType(typeof(TargetJoint2D));
        return found.Length == 1 ? (TargetJoint2D)found[0] : null;
    }

    // The builder-written target joint as loaded: it targets its box where it stands, from the
    // body origin, with the stored tuning; then the mover is armed.
    public static float[] TargetScene()
    {
        TargetJoint2D joint = SceneTarget();
        if (joint == null)
            return new float[0];
        Vector2 position = joint.GetComponent<Rigidbody2D>().position;
        float[] v = { joint.target.x, joint.target.y, position.x, position.y, joint.anchor.x, joint.anchor.y,
                      joint.autoConfigureTarget ? 1 : 0, joint.maxForce, joint.dampingRatio, joint.frequency,
                      joint.connectedBody == null ? 1 : 0, joint.enableCollision ? 1 : 0 };
        TargetMover.Frames = TargetMover.AsleepBefore = TargetMover.WokenAfter = 0;
        TargetMover.Armed = true;
        return v;
    }

    public static float[] TargetMoves()
    {
        TargetMover.Armed = false;
        TargetJoint2D joint = SceneTarget();
        Vector2 position = joint.GetComponent<Rigidbody2D>().position;
        return new float[] { TargetMover.Frames, TargetMover.AsleepBefore, TargetMover.WokenAfter, joint.target.x,
                             TargetMover.LastX, position.x, position.y };
    }

    // The friction, relative, fixed and target joints' calls on new bodies: ranges, offsets in
    // degrees, readings of disabled joints, the target joint's refusals and a call once destroyed.
    public static float[] Kinds()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("kinds");
        go.transform.position = new Vector3(40, 0, 0);
        go.transform.rotation = Quaternion.Euler(0, 0, 30);
        go.AddComponent<Rigidbody2D>();
        FrictionJoint2D friction = go.AddComponent<FrictionJoint2D>();
        friction.maxForce = -3; friction.maxTorque = -4; v.Add(friction.maxForce); v.Add(friction.maxTorque);
        friction.maxForce = 2e6f; v.Add(friction.maxForce);
        RelativeJoint2D relative = go.AddComponent<RelativeJoint2D>();
        v.Add(relative.angularOffset); v.Add(relative.autoConfigureOffset ? 1 : 0);
        v.Add(relative.target.x); v.Add(relative.target.y);
        relative.correctionScale = 2; v.Add(relative.correctionScale);
        relative.maxTorque = -1; v.Add(relative.maxTorque);
        relative.linearOffset = new Vector2(1, 2); v.Add(relative.linearOffset.y);
        relative.angularOffset = 90; v.Add(relative.angularOffset);
        relative.enabled = false; v.Add(relative.target.x); v.Add(relative.target.y); v.Add(relative.angularOffset);
        FixedJoint2D fixedJoint = go.AddComponent<FixedJoint2D>();
        fixedJoint.frequency = -1; v.Add(fixedJoint.frequency);
        fixedJoint.dampingRatio = 5; v.Add(fixedJoint.dampingRatio);
        v.Add(fixedJoint.referenceAngle);
        fixedJoint.enabled = false; v.Add(fixedJoint.referenceAngle);
        TargetJoint2D target = go.AddComponent<TargetJoint2D>();
        v.Add(target.target.x); v.Add(target.target.y);
        GameObject other = new GameObject("kinds-other");
        target.connectedBody = other.AddComponent<Rigidbody2D>(); v.Add(target.connectedBody == null ? 1 : 0);
        target.enableCollision = false; v.Add(target.enableCollision ? 1 : 0);
        target.frequency = 0; v.Add(target.frequency);
        target.dampingRatio = -2; v.Add(target.dampingRatio);
        target.maxForce = 3e6f; v.Add(target.maxForce);
        target.anchor = new Vector2(0.5f, 0); v.Add(target.anchor.x);
        Object.DestroyImmediate(go);
        v.Add(Raising(() => { target.target = Vector2.zero; }));
        v.Add(Raising(() => { float f = relative.maxForce; }));
        Object.DestroyImmediate(other);
        return v.ToArray();
    }

    // The distance, spring, slider and wheel joints' calls on a new body: ranges, the slider's
    // ordered limits and unconverted motor, readings of a disabled slider and of a wheel without
    // connected body, the wheel's unclamped suspension, and calls once destroyed.
    public static float[] DistanceSliderWheel()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("distance-slider-wheel");
        go.transform.position = new Vector3(60, 0, 0);
        go.AddComponent<Rigidbody2D>();
        DistanceJoint2D distance = go.AddComponent<DistanceJoint2D>();
        v.Add(distance.autoConfigureDistance ? 1 : 0); v.Add(distance.autoConfigureConnectedAnchor ? 1 : 0);
        distance.distance = 0; v.Add(distance.distance);
        distance.distance = -1; v.Add(distance.distance);
        distance.distance = 2e6f; v.Add(distance.distance);
        distance.maxDistanceOnly = true; v.Add(distance.maxDistanceOnly ? 1 : 0);
        SpringJoint2D spring = go.AddComponent<SpringJoint2D>();
        spring.frequency = -1; v.Add(spring.frequency);
        spring.dampingRatio = 3; v.Add(spring.dampingRatio);
        spring.autoConfigureDistance = false; spring.distance = 2.5f; v.Add(spring.distance); v.Add(spring.autoConfigureDistance ? 1 : 0);
        SliderJoint2D slider = go.AddComponent<SliderJoint2D>();
        v.Add(slider.autoConfigureAngle ? 1 : 0);
        JointTranslationLimits2D limits = new JointTranslationLimits2D(); limits.min = 5; limits.max = -5;
        slider.limits = limits; v.Add(slider.limits.min); v.Add(slider.limits.max); v.Add(slider.useLimits ? 1 : 0);
        JointMotor2D motor = new JointMotor2D(); motor.motorSpeed = 3; motor.maxMotorTorque = 100;
        slider.motor = motor; v.Add(slider.motor.motorSpeed); v.Add(slider.useMotor ? 1 : 0);
        slider.enabled = false; slider.angle = 45; v.Add(slider.angle);
        v.Add(slider.jointTranslation); v.Add(slider.jointSpeed); v.Add(slider.referenceAngle); v.Add((float)slider.limitState);
        v.Add(slider.GetMotorForce(0.02f));
        WheelJoint2D wheel = go.AddComponent<WheelJoint2D>();
        JointSuspension2D suspension = wheel.suspension;
        v.Add(suspension.dampingRatio); v.Add(suspension.frequency); v.Add(suspension.angle);
        suspension.dampingRatio = 1.5f; wheel.suspension = suspension; v.Add(wheel.suspension.dampingRatio);
        motor.motorSpeed = 360; wheel.motor = motor; v.Add(wheel.motor.motorSpeed); v.Add(wheel.useMotor ? 1 : 0);
        v.Add(wheel.jointSpeed); v.Add(wheel.jointTranslation); v.Add(wheel.GetMotorTorque(0.02f));
        Object.DestroyImmediate(go);
        v.Add(Raising(() => { float f = wheel.jointSpeed; }));
        v.Add(Raising(() => { distance.distance = 1; }));
        return v.ToArray();
    }

    static Rigidbody2D s_Frozen;

    // A body frozen in x and thrown sideways; the native side steps the world between the calls.
    public static float[] ArmFreeze()
    {
        GameObject go = new GameObject("frozen");
        go.transform.position = new Vector3(80, 0, 0);
        Rigidbody2D body = s_Frozen = go.AddComponent<Rigidbody2D>();
        body.constraints = RigidbodyConstraints2D.FreezePositionX;
        body.velocity = new Vector2(5, 0);
        return new float[] { (float)body.constraints };
    }

    public static float[] FreezeSeen()
    {
        Rigidbody2D body = s_Frozen;
        float[] v = { body.position.x, body.position.y };
        Object.DestroyImmediate(body.gameObject);
        return v;
    }
}
