// The physics components' script calls through the real player on a game folder written as text.
// A script pushes a ball up, runs a door's hinge motor and walks a character controller, as a game
// does, and logs what they read back; it gives a crate's body, collider and material the values
// no game should (NaN, negative masses, counts of int.MaxValue, unknown modes) and logs what was
// kept; it copies the crate's material, round-trips the hinge's records, and calls components it
// destroyed.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace
{
// Start calls the groups in a fixed order that the expected log depends on. It sets the door's
// motor before Records reads it back, and Masses returns the crate to mass 1 before OddValues
// gives it bad values. The crate, ball, door and walker then go on being simulated, so the late
// lines also show what the odd values left behind. With captureFramerate at 50 a frame stands for
// 0.02 s, so the 60 frames cover 1.2 s and the hinge line, due at a fixed time of 1 s, comes
// before Quit.
const char* const kBodyCallsScript = R"(using NimboEngine;

#pragma warning disable 618

// Logs each check as one line "<what> <values>"; quits after 60 frames.
public class PhysicsCallsProbe : MonoBehaviour
{
    public Rigidbody ball;
    public HingeJoint door;
    public CharacterController walker;
    public Rigidbody crate;
    public BoxCollider crateBox;
    public HingeJoint victimHinge;
    public BoxCollider victimBox;
    public Rigidbody victim;
    public CharacterController ghost;
    int steps;
    int frames;
    bool hingeLogged;
    float walkerStartX;

    static string F(float value) { return value.ToString("F3"); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

    static string Raises(System.Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (System.NullReferenceException)
        {
            return "NullReferenceException";
        }
    }

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        JointMotor motor = new JointMotor();
        motor.targetVelocity = 90;
        motor.force = 100;
        door.motor = motor;
        door.useMotor = true;
        walkerStartX = walker.transform.position.x;
        Materials();
        Masses();
        OddValues();
        Records();
        Destroyed();
    }

    void Materials()
    {
        PhysicMaterial ice = new PhysicMaterial("Ice");
        Debug.Log("ice " + ice.name + " " + F(ice.dynamicFriction) + " " + F(ice.staticFriction) + " " + F(ice.bounciness));
        crateBox.sharedMaterial = ice;
        PhysicMaterial first = crateBox.material;
        PhysicMaterial second = crateBox.material;
        first.dynamicFriction = 0.1f;
        Debug.Log("material same " + (first == second) + " copy " + (first != ice) + " name " + first.name +
                  " ice friction " + F(ice.dynamicFriction) + " copy friction " + F(second.dynamicFriction) +
                  " stored copy " + (crateBox.sharedMaterial == first));
        ice.bounciness = 7;
        ice.staticFriction = -1;
        ice.frictionCombine = (PhysicMaterialCombine)42;
        ice.bounceCombine = PhysicMaterialCombine.Multiply;
        Debug.Log("ice kept " + F(ice.bounciness) + " " + F(ice.staticFriction) + " " + (int)ice.frictionCombine + " " + ice.bounceCombine);
        Debug.Log("ice second friction " + F(ice.dynamicFriction2));
        DestroyImmediate(ice);
        Debug.Log("gone ice second friction " + F(ice.dynamicFriction2) + " friction " + Raises(() => { float f = ice.dynamicFriction; }));
    }

    void Masses()
    {
        crate.mass = 0;
        bool zero = crate.mass == 1e-7f;
        crate.mass = -5;
        bool negative = crate.mass == 1e-7f;
        crate.mass = float.NaN;
        bool nan = crate.mass == 1e-7f;
        crate.mass = 5e9f;
        bool huge = crate.mass == 1e9f;
        crate.mass = 2.5f;
        Debug.Log("mass zero " + zero + " negative " + negative + " nan " + nan + " huge " + huge + " set " + F(crate.mass));
        // The density gives the body's actor its mass from the unit box.
        crate.SetDensity(2);
        Debug.Log("mass from density " + F(crate.mass));
        crate.mass = 1;
        Debug.Log("cone friction " + crate.useConeFriction + " sleep velocity " + F(crate.sleepVelocity));
    }

    void OddValues()
    {
        crate.solverIterations = int.MaxValue;
        int most = crate.solverIterations;
        crate.solverIterations = -7;
        crate.solverVelocityIterations = int.MinValue;
        Debug.Log("solver " + most + " " + crate.solverIterations + " " + crate.solverVelocityIterations);
        crate.drag = float.NaN;
        crate.angularDrag = -4;
        crate.sleepThreshold = float.PositiveInfinity;
        Debug.Log("drag " + F(crate.drag) + " " + F(crate.angularDrag) + " sleep " + F(crate.sleepThreshold));
        crate.velocity = new Vector3(float.NaN, 1, 0);
        crate.angularVelocity = new Vector3(0, float.PositiveInfinity, 0);
        crate.AddForce(new Vector3(float.NaN, 0, 0), ForceMode.VelocityChange);
        crate.AddTorque(new Vector3(float.NegativeInfinity, 0, 0), ForceMode.Impulse);
        Debug.Log("nan velocity " + V(crate.velocity) + " spin " + V(crate.angularVelocity));
        crate.collisionDetectionMode = (CollisionDetectionMode)99;
        crate.interpolation = (RigidbodyInterpolation)7;
        Debug.Log("modes " + (int)crate.collisionDetectionMode + " " + (int)crate.interpolation);
        crate.inertiaTensor = new Vector3(0, 1, 1);
        crate.rotation = new Quaternion(0, 0, 0, 2);
        crate.centerOfMass = new Vector3(float.NaN, 0, 0);
        Debug.Log("centre " + V(crate.centerOfMass) + " rotation w " + F(crate.rotation.w));
        crateBox.size = new Vector3(float.NaN, 1, 1);
        crateBox.contactOffset = -1;
        Debug.Log("contact offset " + (crateBox.contactOffset > 0));
    }

    void Records()
    {
        JointLimits limits = new JointLimits();
        limits.min = -30;
        limits.max = 45;
        limits.bounciness = 0.25f;
        limits.bounceMinVelocity = 0.5f;
        limits.contactDistance = 0.125f;
        door.limits = limits;
        JointLimits back = door.limits;
        Debug.Log("limits " + F(back.min) + " " + F(back.max) + " " + F(back.bounciness) + " " + F(back.bounceMinVelocity) + " " + F(back.contactDistance));
        limits.min = 50;
        limits.max = -10;
        door.limits = limits;
        Debug.Log("limits ordered " + F(door.limits.min) + " " + F(door.limits.max));
        JointMotor motor = door.motor;
        Debug.Log("motor " + F(motor.targetVelocity) + " " + F(motor.force) + " " + motor.freeSpin);
        JointSpring spring = new JointSpring();
        spring.spring = 12;
        spring.damper = 3;
        spring.targetPosition = 33;
        door.spring = spring;
        Debug.Log("spring " + F(door.spring.spring) + " " + F(door.spring.damper) + " " + F(door.spring.targetPosition));
        door.connectedBody = null;
        bool none = door.connectedBody == null;
        door.connectedBody = door.GetComponent<Rigidbody>();
        Debug.Log("connected none " + none + " own refused " + (door.connectedBody == null));
        ContactPoint point = new ContactPoint();
        Debug.Log("contact collider none " + (point.thisCollider == null) + " " + (point.otherCollider == null));
    }

    void Destroyed()
    {
        HingeJoint hinge = victimHinge;
        BoxCollider box = victimBox;
        Rigidbody body = victim;
        CharacterController controller = ghost;
        DestroyImmediate(hinge);
        DestroyImmediate(box);
        DestroyImmediate(body);
        DestroyImmediate(controller);
        Debug.Log("gone body " + Raises(() => { float m = body.mass; }) + " " + Raises(() => body.AddForce(Vector3.up)) + " " +
                  Raises(() => { Vector3 v = body.velocity; }) + " " + Raises(() => { bool b = body.useConeFriction; }));
        Debug.Log("gone collider " + Raises(() => { Vector3 s = box.size; }) + " " + Raises(() => { PhysicMaterial m = box.material; }) + " " +
                  Raises(() => box.isTrigger = true));
        Debug.Log("gone hinge " + Raises(() => { JointMotor m = hinge.motor; }) + " " + Raises(() => hinge.connectedBody = null) + " " +
                  Raises(() => { float v = hinge.velocity; }));
        Debug.Log("gone controller " + Raises(() => controller.Move(Vector3.up)) + " " + Raises(() => { bool g = controller.isGrounded; }));
    }

    void FixedUpdate()
    {
        ++steps;
        if (steps == 1)
            ball.AddForce(Vector3.up * 10, ForceMode.VelocityChange);
        else if (steps == 2)
            Debug.Log("ball velocity " + ball.velocity.y.ToString("F4"));
        if (!hingeLogged && Time.fixedTime >= 1.0f)
        {
            hingeLogged = true;
            Debug.Log("hinge velocity " + F(door.velocity));
        }
    }

    void Update()
    {
        ++frames;
        if (frames <= 50)
            walker.SimpleMove(new Vector3(1, 0, 0));
        if (frames == 50)
            Debug.Log("walker grounded " + walker.isGrounded + " moved " + F(walker.transform.position.x - walkerStartX));
        if (frames == 60)
        {
            Debug.Log("crate rests " + F(crate.position.y) + " " + V(crate.velocity));
            Application.Quit();
        }
    }
}
)";

// The floor's top is at 0; the door hangs on its left edge above it, turning about the world's up
// axis; the walker's capsule (height 2, radius 0.5) rests on the floor with its skin below it.
const char* const kBodyCallsScene = R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [40, 1, 40]}]},
    {"name": "Ball", "position": [0, 5, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "SphereCollider", "m_Radius": 0.5}]},
    {"name": "Door", "position": [5, 3, 0], "components": [
        {"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider", "m_Size": [1, 2, 0.1]},
        {"class": "HingeJoint", "m_Anchor": [-0.5, 0, 0], "m_Axis": [0, 1, 0]}]},
    {"name": "Walker", "position": [-5, 1.08, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5}]},
    {"name": "Crate", "position": [0, 0.5, 5], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}]},
    {"name": "Victim", "position": [0, 0.5, -5], "components": [
        {"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}, {"class": "HingeJoint"}]},
    {"name": "Ghost", "position": [-8, 1.08, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5}]},
    {"name": "Probe", "components": [{"class": "PhysicsCallsProbe", "ball": "Ball", "door": "Door", "walker": "Walker",
        "crate": "Crate", "crateBox": "Crate", "victimHinge": "Victim", "victimBox": "Victim", "victim": "Victim", "ghost": "Ghost"}]}
]})";

// The checks run in Start, so no frames are needed. Calls such as Hit(SweepTest(..., out hit, 10),
// hit) rely on C# evaluating arguments from left to right: the sweep fills hit before hit is
// passed on. For the same reason a value read from hit later in a line belongs to the last call
// before it. Names sorts what it is given, so the expected text doesn't depend on the order in
// which a query returns its hits.
const char* const kQueryCallsScript = R"(using NimboEngine;

// Sweeps a body on layer 8 towards a box on layer 9 and one on layer 0, with and without the layer
// matrix ignoring 8 against 9; asks a collider for its bounds, nearest point and ray; gives the
// soft-limit and drive records of a character, a configurable and a spring joint in-range and
// out-of-range values, and a mesh collider's settings, and logs what each reads back.
public class QueryCallsProbe : MonoBehaviour
{
    public Rigidbody sweeper;
    public Rigidbody dead;
    public BoxCollider far;
    public CharacterJoint limb;
    public ConfigurableJoint slider;
    public SpringJoint rope;
    public MeshCollider hull;

    static string F(float value) { return value.ToString("F3"); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    static string Hit(bool any, RaycastHit hit) { return any + " " + (hit.collider != null ? hit.collider.name + " " + F(hit.distance) : "none"); }
    static string Names(RaycastHit[] hits)
    {
        string[] names = new string[hits.Length];
        for (int i = 0; i < hits.Length; ++i)
            names[i] = hits[i].collider.name;
        System.Array.Sort(names);
        return hits.Length + (hits.Length > 0 ? " " + string.Join(" ", names) : "");
    }
    static string Raises(System.Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (System.NullReferenceException)
        {
            return "NullReferenceException";
        }
    }
    static string Limit(SoftJointLimit l) { return F(l.limit) + " " + F(l.bounciness) + " " + F(l.contactDistance); }
    static string Drive(JointDrive d) { return F(d.positionSpring) + " " + F(d.positionDamper) + " " + (d.maximumForce > 1e38f ? "unlimited" : F(d.maximumForce)); }
    static SoftJointLimit MakeLimit(float limit, float bounciness, float contactDistance)
    {
        SoftJointLimit l = new SoftJointLimit();
        l.limit = limit;
        l.bounciness = bounciness;
        l.contactDistance = contactDistance;
        return l;
    }

    void Start()
    {
        Sweeps();
        ColliderQueries();
        BodySettings();
        CharacterLimits();
        Configurable();
        Spring();
        Hull();
        Application.Quit();
    }

    void Sweeps()
    {
        RaycastHit hit;
        Physics.IgnoreLayerCollision(8, 9);
        Debug.Log("sweep ignoring " + Hit(sweeper.SweepTest(Vector3.right, out hit, 10), hit) + " all " + Names(sweeper.SweepTestAll(new Vector3(3, 0, 0), 10)));
        Physics.IgnoreLayerCollision(8, 9, false);
        Debug.Log("sweep " + Hit(sweeper.SweepTest(new Vector3(5, 0, 0), out hit, 10), hit) + " all " + Names(sweeper.SweepTestAll(Vector3.right, 10)) +
                  " body " + (hit.rigidbody == null));
        Debug.Log("sweep short " + Hit(sweeper.SweepTest(Vector3.right, out hit, 1), hit) + " nan reach " + Hit(sweeper.SweepTest(Vector3.right, out hit, float.NaN), hit) +
                  " zero " + Hit(sweeper.SweepTest(Vector3.zero, out hit, 10), hit) + " all zero " + Names(sweeper.SweepTestAll(Vector3.zero, 10)));
        Rigidbody gone = dead;
        DestroyImmediate(dead);
        bool any = true;
        RaycastHit[] all = null;
        string zero = Raises(() => any = gone.SweepTest(Vector3.zero, out hit, 10));
        string allZero = Raises(() => all = gone.SweepTestAll(new Vector3(0, 1e-6f, 0), 10));
        Debug.Log("gone sweep zero " + zero + " " + any + " all " + allZero + " " + all.Length + " along " + Raises(() => gone.SweepTest(Vector3.right, out hit, 10)) +
                  " all along " + Raises(() => gone.SweepTestAll(Vector3.right, 10)));
    }

    void ColliderQueries()
    {
        Bounds bounds = far.bounds;
        Debug.Log("bounds " + V(bounds.min) + " " + V(bounds.max));
        Debug.Log("closest " + V(far.ClosestPointOnBounds(new Vector3(30, 10, 0))) + " inside " + V(far.ClosestPointOnBounds(new Vector3(26.2f, 3, 0))));
        RaycastHit hit;
        Debug.Log("collider ray " + Hit(far.Raycast(new Ray(new Vector3(30, 3, 0), new Vector3(-2, 0, 0)), out hit, 100), hit) + " point " + V(hit.point) +
                  " short " + Hit(far.Raycast(new Ray(new Vector3(30, 3, 0), Vector3.left), out hit, 1), hit) +
                  " nan " + Hit(far.Raycast(new Ray(new Vector3(float.NaN, 3, 0), Vector3.left), out hit, 100), hit) +
                  " away " + Hit(far.Raycast(new Ray(new Vector3(30, 3, 0), Vector3.right), out hit, 100), hit));
    }

    void BodySettings()
    {
        sweeper.maxDepenetrationVelocity = 5;
        float set = sweeper.maxDepenetrationVelocity;
        sweeper.maxDepenetrationVelocity = -1;
        sweeper.maxDepenetrationVelocity = float.NaN;
        Debug.Log("depenetration " + F(set) + " " + F(sweeper.maxDepenetrationVelocity));
        Rigidbody body = limb.GetComponent<Rigidbody>();
        body.inertiaTensorRotation = new Quaternion(0, 0.70710678f, 0, 0.70710678f);
        Quaternion turned = body.inertiaTensorRotation;
        body.inertiaTensorRotation = new Quaternion(0, 0, 0, 3);
        Quaternion kept = body.inertiaTensorRotation;
        // The rotation no longer follows the shapes: a new mass keeps it.
        body.mass = 3;
        Quaternion afterMass = body.inertiaTensorRotation;
        Debug.Log("inertia rotation " + F(turned.y) + " " + F(turned.w) + " kept " + F(kept.y) + " " + F(kept.w) + " after mass " + F(afterMass.y));
    }

    void CharacterLimits()
    {
        limb.lowTwistLimit = MakeLimit(-20, 0.3f, 0.1f);
        limb.highTwistLimit = MakeLimit(500, 4, -2);
        limb.swing1Limit = MakeLimit(1, 0, 0);
        limb.swing2Limit = MakeLimit(0, 0.5f, 0);
        Debug.Log("twist " + Limit(limb.lowTwistLimit) + " / " + Limit(limb.highTwistLimit) + " swing " + F(limb.swing1Limit.limit) + " " + F(limb.swing2Limit.limit));
        SoftJointLimitSpring spring = new SoftJointLimitSpring();
        spring.spring = 10;
        spring.damper = -1;
        limb.twistLimitSpring = spring;
        spring.damper = 2.5f;
        limb.swingLimitSpring = spring;
        limb.swingAxis = new Vector3(0, 0, 1);
        limb.enableProjection = true;
        limb.projectionAngle = 400;
        limb.projectionDistance = -1;
        Debug.Log("limb springs " + F(limb.twistLimitSpring.spring) + " " + F(limb.twistLimitSpring.damper) + " " + F(limb.swingLimitSpring.damper) +
                  " axis " + V(limb.swingAxis) + " projection " + limb.enableProjection + " " + F(limb.projectionAngle) + " " + F(limb.projectionDistance));
    }

    void Configurable()
    {
        JointDrive drive = new JointDrive();
        drive.positionSpring = 100;
        drive.positionDamper = 5;
        drive.maximumForce = 50;
        slider.xDrive = drive;
        drive.positionSpring = -3;
        drive.maximumForce = float.NaN;
        slider.slerpDrive = drive;
        Debug.Log("drives " + Drive(slider.xDrive) + " / " + Drive(slider.slerpDrive) + " / " + Drive(slider.yDrive));
        slider.linearLimit = MakeLimit(0.0001f, 2, 0.2f);
        slider.angularYLimit = MakeLimit(0, 0, 0);
        Debug.Log("linear limit " + Limit(slider.linearLimit) + " angular y " + F(slider.angularYLimit.limit));
        slider.xMotion = ConfigurableJointMotion.Limited;
        slider.angularZMotion = ConfigurableJointMotion.Locked;
        slider.rotationDriveMode = RotationDriveMode.Slerp;
        slider.projectionMode = JointProjectionMode.PositionAndRotation;
        slider.targetRotation = new Quaternion(float.NaN, 0, 0, 1);
        slider.targetPosition = new Vector3(1, 2, 3);
        slider.targetAngularVelocity = new Vector3(float.PositiveInfinity, 0, 0);
        slider.secondaryAxis = new Vector3(0, 0, 1);
        slider.configuredInWorldSpace = true;
        Quaternion target = slider.targetRotation;
        Debug.Log("slider " + slider.xMotion + " " + slider.angularZMotion + " " + slider.yMotion + " " + slider.rotationDriveMode + " " + slider.projectionMode +
                  " target " + F(target.x) + " " + F(target.w) + " " + V(slider.targetPosition) + " spin " + (slider.targetAngularVelocity.x < float.PositiveInfinity) +
                  " axis " + V(slider.secondaryAxis) + " world " + slider.configuredInWorldSpace);
    }

    void Spring()
    {
        rope.spring = 50;
        rope.damper = -3;
        rope.minDistance = float.NaN;
        rope.maxDistance = 2;
        rope.tolerance = 0;
        Debug.Log("rope " + F(rope.spring) + " " + F(rope.damper) + " " + F(rope.minDistance) + " " + F(rope.maxDistance) + " tolerance " + (rope.tolerance > 0));
    }

    void Hull()
    {
        Mesh mesh = hull.sharedMesh;
        hull.sharedMesh = null;
        bool none = hull.sharedMesh == null;
        hull.sharedMesh = mesh;
        hull.inflateMesh = true;
        hull.skinWidth = -1;
        Debug.Log("hull mesh " + (mesh != null) + " " + none + " " + (hull.sharedMesh == mesh) + " convex " + hull.convex + " inflate " + hull.inflateMesh +
                  " skin " + (hull.skinWidth > 0));
    }
}
)";

// The sweeper (layer 8) and the two boxes are unit cubes in a row 3 units apart along x, above
// the floor: the one on layer 9 first, 2 units from the sweeper's face, the one on layer 0 5 units.
const char* const kQueryCallsScene = R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [80, 1, 80]}]},
    {"name": "Sweeper", "layer": 8, "position": [20, 3, 0], "components": [{"class": "Rigidbody", "m_IsKinematic": true}, {"class": "BoxCollider"}]},
    {"name": "Near", "layer": 9, "position": [23, 3, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Far", "position": [26, 3, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Dead", "position": [20, 3, 10], "components": [{"class": "Rigidbody", "m_IsKinematic": true}, {"class": "BoxCollider"}]},
    {"name": "Limb", "position": [-10, 3, 0], "components": [{"class": "Rigidbody"}, {"class": "BoxCollider"}, {"class": "CharacterJoint"}]},
    {"name": "Slider", "position": [-10, 3, 5], "components": [{"class": "Rigidbody"}, {"class": "BoxCollider"}, {"class": "ConfigurableJoint"}]},
    {"name": "Rope", "position": [-10, 3, -5], "components": [{"class": "Rigidbody"}, {"class": "SphereCollider"}, {"class": "SpringJoint"}]},
    {"name": "Hull", "position": [10, 3, 0], "components": [{"class": "MeshCollider", "m_Convex": true, "m_Mesh": "builtin:Cube"}]},
    {"name": "Probe", "components": [{"class": "QueryCallsProbe", "sweeper": "Sweeper", "dead": "Dead", "far": "Far", "limb": "Limb",
        "slider": "Slider", "rope": "Rope", "hull": "Hull"}]}
]})";

// The number after "<piece>" in the log, or NaN without it.
double CallsNumberAfter(const std::string& log, const std::string& piece)
{
    // The first occurrence counts, so the piece has to be text that the log doesn't hold earlier
    // in another line.
    const size_t at = log.find(piece);
    // strtod stops at the first character that can't belong to the number, so "crate rests 0.500
    // 0.000 0.000 0.000" gives 0.5 for the piece "crate rests ". A missing piece gives NaN, and
    // EXPECT_NEAR fails on NaN because no comparison with it holds. A piece that is there but has
    // no number after it gives 0, not NaN.
    return at == std::string::npos ? std::nan("") : std::strtod(log.c_str() + at + piece.size(), nullptr);
}

// One build and run of a game folder of one script and one scene per test program: its log.
struct PhysicsCallsRun
{
    // Owned by the run, and so kept for as long as the map in RunPhysicsCallsGame keeps the run.
    GameScratch scratch;
    // What Build reported; the fixtures print it when built is false.
    std::string messages;
    bool built = false;
    // Stays -1 when the build failed, so a game that was never started can't pass for one that
    // exited with 0.
    int status = -1;
    // The fixtures keep a pointer to this string, so it must not be replaced or moved once the run
    // has been handed out.
    std::string log;
};

// Returns the run stored under the script's name, and builds and plays the game on the first call
// for that name. The name alone is the key: a second call with the same name but other texts gets
// the first call's log. The name also becomes the script's file name and has to agree with the
// class that the scene gives its Probe object. Failures are recorded in the result instead of
// asserted here, because the ASSERT macros can return only from a function without a return value.
const PhysicsCallsRun& RunPhysicsCallsGame(const std::string& script, const char* scriptText, const char* sceneText)
{
    // GoogleTest makes a new fixture object for each test, so the runs are kept in a static to be
    // shared between tests. A program started with a filter for one test still does that fixture's
    // whole build and run.
    static std::map<std::string, std::unique_ptr<PhysicsCallsRun>> runs;
    // For a new name operator[] inserts a null pointer, which marks a game not yet tried. The
    // reference lets the code below fill that same entry.
    std::unique_ptr<PhysicsCallsRun>& run = runs[script];
    // A failed run counts as done too: its entry is no longer null, so the fixture's later tests
    // report the same messages at once and don't build again.
    if (run != nullptr)
        return *run;
    run = std::make_unique<PhysicsCallsRun>();
    // The scene name "Main" refers to Scenes/Main.json, written two lines below; the two must
    // change together.
    run->scratch.Write("game.json", R"({"productName": "PhysicsCalls", "scenes": ["Main"]})");
    run->scratch.Write("Scripts/" + script + ".cs", scriptText);
    run->scratch.Write("Scenes/Main.json", sceneText);
    // The folder test comes first, so nothing is built when no scratch folder could be had;
    // messages is then empty.
    run->built = !run->scratch.Folder().empty() && run->scratch.Build(run->scratch.Game(), run->messages);
    if (run->built)
        run->status = run->scratch.Run(60, true);
    // Read whatever the exit status was, so that a test failing on the status can print what the
    // game logged before it ended.
    run->log = ReadGameText(run->scratch.Log());
    return *run;
}

// The tests of this fixture play nothing themselves: they look at different lines of one finished
// log. They can therefore run in any order or alone, and a changed line in the script usually
// breaks just the test that expects it. An exception that escapes from Start is different: it also
// loses the lines of the groups after it.
class PhysicsScriptCallsGame : public ::testing::Test
{
protected:
    // GoogleTest skips the test body after a fatal failure in SetUp. The bodies may therefore use
    // Log() without testing the pointer: it is set once both assertions have passed.
    void SetUp() override
    {
        const PhysicsCallsRun& run = RunPhysicsCallsGame("PhysicsCallsProbe", kBodyCallsScript, kBodyCallsScene);
        // Tested before the status, since the build's messages explain a game that couldn't be
        // started better than its status of -1 does.
        ASSERT_TRUE(run.built) << run.messages;
        ASSERT_EQ(run.status, 0) << run.log;
        // Points into the stored run, which outlives the fixture, so the log isn't copied for each
        // test.
        m_Log = &run.log;
    }
    const std::string& Log() const { return *m_Log; }
    // The newline ties the end of the line but not its start: "solver 255 1 1" doesn't match a
    // logged "solver 255 1 10", while text in front of the piece is accepted. A missing line is
    // not fatal, so one run of a test reports all of its lines that differ.
    void ExpectLine(const std::string& line) const { EXPECT_NE(Log().find(line + "\n"), std::string::npos) << line << "\n" << Log(); }

    const std::string* m_Log = nullptr;
};

// The script pushes the ball in its first FixedUpdate and reads the velocity in its second, so
// exactly one physics step lies between them. One step of gravity changes the velocity by 0.196,
// far more than the tolerance of 0.005, so a step too many or too few fails the check.
TEST_F(PhysicsScriptCallsGame, ABodyAHingeMotorAndAControllerMoveAsTheScriptAsks)
{
    // The colon matters. The script writes the names of exceptions it caught without one, as in
    // "friction NullReferenceException", and those lines are expected in this log.
    EXPECT_EQ(Log().find("Exception:"), std::string::npos) << Log();
    // One step of 0.02 s after a velocity change of 10 up, under gravity.
    EXPECT_NEAR(CallsNumberAfter(Log(), "ball velocity "), 10.0 - 9.81 * 0.02, 0.005) << Log();
    // The motor asks for 90 with a force of 100. Records gives the door limits of -10 to 50 before
    // this is measured, but neither the script nor the scene switches limits on, so the door may
    // turn past 50 and still have its speed after a second.
    EXPECT_NEAR(CallsNumberAfter(Log(), "hinge velocity "), 90.0, 2.0) << Log();
    // The word True is part of the piece, so a walker that isn't on the ground at frame 50 fails
    // here, and the next check then gets NaN.
    EXPECT_NE(Log().find("walker grounded True moved "), std::string::npos) << Log();
    // SimpleMove is called with a speed of 1 in frames 1 to 50, and the position is read after the
    // 50th call in the same Update: 50 times 0.02 s gives 1.0. The tolerance of 0.05 is worth two
    // and a half frames.
    EXPECT_NEAR(CallsNumberAfter(Log(), "walker grounded True moved "), 1.0, 0.05) << Log();
}

// The first read of material gives the crate a copy of Ice and stores it in the collider; the
// second read returns that same copy. The script holds on to both results and to Ice, so it can
// tell a write to the copy from a write to the shared material.
TEST_F(PhysicsScriptCallsGame, AMaterialReadGivesTheColliderOneCopyAndTheSharedOneKeepsItsValues)
{
    // The script gives the new material nothing but a name, so these are the values a fresh
    // material starts with.
    ExpectLine("ice Ice 0.600 0.600 0.000");
    // The script writes 0.1 through the first reference and reads it through the second, which
    // shows one object behind both. Ice still has 0.600, so the write didn't reach the shared
    // material.
    ExpectLine("material same True copy True name Ice (Instance) ice friction 0.600 copy friction 0.100 stored copy True");
    // Bounciness is clamped with its message, a negative friction stored as 0, an unknown combine
    // mode as average; the scripting numbering reads back.
    EXPECT_NE(Log().find("Physics material Ice cannot have bounciness = 7"), std::string::npos) << Log();
    // The friction mode is cast to int, so 42 turned into 0 is visible as a number, while the
    // bounce mode prints its enum name. Multiply is a known mode and comes back unchanged.
    ExpectLine("ice kept 1.000 0.000 0 Multiply");
    // The obsolete second friction answers 0 with no test of self; the others raise once it is gone.
    ExpectLine("ice second friction 0.000");
    // The script's variable still refers to a C# object after DestroyImmediate, so the calls are
    // really made and each member decides what happens. By then the crate holds its copy, not Ice,
    // so destroying Ice doesn't take the crate's material away.
    ExpectLine("gone ice second friction 0.000 friction NullReferenceException");
}

// The script compares the clamped masses inside C# and logs True or False. With three decimals the
// lower bound of 1e-7 would print as 0.000 and look like a stored zero.
TEST_F(PhysicsScriptCallsGame, MassesAreClampedAndTheGetterReadsTheBodysActor)
{
    // 0, -5 and NaN all read back as 1e-7, and 5e9 as 1e9. An ordinary 2.5 is written last, to
    // show that a good value is taken after the refused ones.
    ExpectLine("mass zero True negative True nan True huge True set 2.500");
    // A unit box has a volume of 1, so a density of 2 gives a mass of 2. The getter has to return
    // this computed mass and not the 2.5 assigned before it.
    ExpectLine("mass from density 2.000");
    // Both are obsolete members, which is why the script disables warning 618. Here they are read
    // on a living body; the test for destroyed components reads useConeFriction again and expects
    // it to raise.
    ExpectLine("cone friction False sleep velocity 0.000");
}

TEST_F(PhysicsScriptCallsGame, ValuesNoGameShouldPassAreClampedOrRefused)
{
    // int.MaxValue comes down to 255, while -7 and int.MinValue come up to 1. The script saves the
    // first answer before it writes the second value, so one line shows both ends of the range.
    ExpectLine("solver 255 1 1");
    // NaN drag, an angular drag of -4 and an infinite sleep threshold all end as 0.
    ExpectLine("drag 0.000 0.000 sleep 0.000");
    // Non-finite velocities and pushes never reach the body: the crate stays at rest.
    ExpectLine("nan velocity 0.000 0.000 0.000 spin 0.000 0.000 0.000");
    // The unknown modes 99 and 7 both read back as mode 0; the casts to int keep the line free of
    // enum names.
    ExpectLine("modes 0 0");
    // The tensor (0, 1, 1) is refused for its single zero. The text is matched letter for letter,
    // so it has to stay exactly as the player logs it.
    EXPECT_NE(Log().find("Inertia tensor must be larger then zero in all coordinates."), std::string::npos) << Log();
    // The quaternion (0, 0, 0, 2) has length 2. It is refused, not scaled to unit length, and the
    // w of 1.000 in the next line is the rotation the crate had before.
    EXPECT_NE(Log().find("Rotation quaternions must be unit length."), std::string::npos) << Log();
    // One NaN component is enough: the centre reads back as zero in all three.
    ExpectLine("centre 0.000 0.000 0.000 rotation w 1.000");
    // Just the sign is checked after writing -1, so the test doesn't depend on the size of the
    // default offset.
    ExpectLine("contact offset True");
    // A NaN box size leaves a usable shape: the crate still rests on the floor a second later.
    const double height = CallsNumberAfter(Log(), "crate rests ");
    // Half the crate's unit height above the floor's top at 0 gives 0.5. A crate that had dropped
    // through the floor would be far lower after 60 frames, and a height logged as NaN fails as
    // well.
    EXPECT_NEAR(height, 0.5, 0.05) << Log();
}

// The script builds each record, assigns it to the door and reads it back through a new call to
// the getter, so what is compared is what the joint kept and not the script's own variable.
TEST_F(PhysicsScriptCallsGame, TheHingeRecordsRoundTripAndTheJointRefusesItsOwnBody)
{
    // The fractions 0.25, 0.5 and 0.125 are exact in binary and fit in three decimals, so the
    // comparison by text has no rounding to allow for.
    ExpectLine("limits -30.000 45.000 0.250 0.500 0.125");
    // The script writes min 50 and max -10. The joint swaps the two ends, so they read back in
    // order and neither number is lost.
    ExpectLine("limits ordered -10.000 50.000");
    // These are the values from the top of Start; freeSpin was never written and keeps its default
    // of False.
    ExpectLine("motor 90.000 100.000 False");
    ExpectLine("spring 12.000 3.000 33.000");
    // The door is first connected to nothing and then to its own Rigidbody. The second assignment
    // is refused and leaves the connection empty, so the hinge goes on turning against the world.
    ExpectLine("connected none True own refused True");
    EXPECT_NE(Log().find("A joint can't connect the body to itself."), std::string::npos) << Log();
    // A ContactPoint that no collision filled has no colliders; both getters answer null here and
    // don't raise.
    ExpectLine("contact collider none True True");
}

// The script copies the four references before it destroys the components. Raises catches
// NullReferenceException and nothing else, so another kind of exception would leave Destroyed
// early and the lines after that point would be missing.
TEST_F(PhysicsScriptCallsGame, CallsOnDestroyedComponentsRaiseNullReference)
{
    const std::string raised = "NullReferenceException";
    // In order: reading the mass, adding a force, reading the velocity and reading the obsolete
    // cone friction. The getters are assigned to locals in the lambdas because C# doesn't accept a
    // bare property read as a statement.
    ExpectLine("gone body " + raised + " " + raised + " " + raised + " " + raised);
    ExpectLine("gone collider " + raised + " " + raised + " " + raised);
    // Assigning null to connectedBody raises too, although the same assignment is accepted on the
    // living door.
    ExpectLine("gone hinge " + raised + " " + raised + " " + raised);
    ExpectLine("gone controller " + raised + " " + raised);
}
} // namespace

namespace
{
// Works as the fixture above does, but under another script name, so it has a run and a log of its
// own. Nothing this script changes, such as the layer matrix, can reach the other script's
// results.
class PhysicsQueryScriptCallsGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name has to differ from the other fixture's, because it alone selects the stored
        // run.
        const PhysicsCallsRun& run = RunPhysicsCallsGame("QueryCallsProbe", kQueryCallsScript, kQueryCallsScene);
        ASSERT_TRUE(run.built) << run.messages;
        ASSERT_EQ(run.status, 0) << run.log;
        m_Log = &run.log;
    }
    const std::string& Log() const { return *m_Log; }
    void ExpectLine(const std::string& line) const { EXPECT_NE(Log().find(line + "\n"), std::string::npos) << line << "\n" << Log(); }

    // Null until SetUp has passed both assertions; the test bodies aren't entered before that.
    const std::string* m_Log = nullptr;
};

// The script changes the entry for layers 8 and 9 and repeats the sweep, so the two lines differ
// by that entry alone. For the destroyed body it sets any to true beforehand, so the logged False
// must come from the call. The direction (0, 1e-6, 0) is short enough to count as no direction.
TEST_F(PhysicsQueryScriptCallsGame, ABodysSweepsFollowTheLayerMatrixRowOfItsLayer)
{
    EXPECT_EQ(Log().find("Exception:"), std::string::npos) << Log();
    // The sweeper's face is at 20.5 and Far's at 25.5, so the distance is 5. Near stands in
    // between on the ignored layer 9 and is passed over.
    ExpectLine("sweep ignoring True Far 5.000 all 1 Far");
    // Near's face at 22.5 is 2 away. The direction here is (5, 0, 0), so the distance is in world
    // units and not in multiples of the direction. Far stands before Near because the names are
    // sorted. The last True says that the hit has no rigidbody: Near is a collider alone.
    ExpectLine("sweep True Near 2.000 all 2 Far Near body True");
    // A reach of 1 ends before Near at 2. A NaN reach and a zero direction also find nothing, and
    // they do it without an exception.
    ExpectLine("sweep short False none nan reach False none zero False none all zero 0");
    // Without a direction a destroyed body answers before it is tested; with one it raises.
    ExpectLine("gone sweep zero none False all none 0 along NullReferenceException all along NullReferenceException");
}

TEST_F(PhysicsQueryScriptCallsGame, AColliderGivesItsBoundsNearestPointAndItsOwnRay)
{
    // Far is a unit cube centred at (26, 3, 0), so half a unit goes to each side.
    ExpectLine("bounds 25.500 2.500 -0.500 26.500 3.500 0.500");
    // The outside point (30, 10, 0) is pulled to the box on x and y while z is already within it.
    // A point inside comes back unchanged and isn't pushed out to a face.
    ExpectLine("closest 26.500 3.500 0.000 inside 26.200 3.000 0.000");
    // From x 30 to Far's face at 26.5 is 3.5, although the direction given has length 2. The point
    // is logged before the next ray overwrites the same hit variable. The other three fail for a
    // reach of 1, a NaN origin and a direction away from the box.
    ExpectLine("collider ray True Far 3.500 point 26.500 3.000 0.000 short False none nan False none away False none");
}

TEST_F(PhysicsQueryScriptCallsGame, BodySettingsOnTheActorRefuseValuesItCannotTake)
{
    // The first number is read before -1 and NaN are written, the second after them. Both are 5,
    // so a refused value leaves the old one and doesn't bring back a default.
    ExpectLine("depenetration 5.000 5.000");
    EXPECT_NE(Log().find("Rotation quaternions must be unit length."), std::string::npos) << Log();
    // The first rotation is a quarter turn about y. The quaternion (0, 0, 0, 3) is refused and
    // leaves it in place, and so does the new mass of 3.
    ExpectLine("inertia rotation 0.707 0.707 kept 0.707 0.707 after mass 0.707");
}

// The bounds can be traced in the twist line: 500 comes down to 177, a bounciness of 4 to 1 and a
// contact distance of -2 up to 0. A swing limit of 1 rises to 3, while 0 stays 0.
TEST_F(PhysicsQueryScriptCallsGame, SoftLimitsSpringsAndDrivesRoundTripAndAreClampedByTheirJoints)
{
    // In range a record reads back as written; out of range it holds the joint's bounds.
    ExpectLine("twist -20.000 0.300 0.100 / 177.000 1.000 0.000 swing 3.000 0.000");
    // The script changes the damper of one spring record from -1 to 2.5 between the two
    // assignments. The twist spring still reads 0, so it kept its own clamped values. The
    // projection angle 400 comes down to 180 and the distance -1 up to 0.
    ExpectLine("limb springs 10.000 0.000 2.500 axis 0.000 0.000 1.000 projection True 180.000 0.000");
    // A NaN force limit holds the low end; an untouched drive has none.
    ExpectLine("drives 100.000 5.000 50.000 / 0.000 5.000 0.000 / 0.000 0.000 unlimited");
    // A linear limit of 0.0001 is raised to 0.001 and the bounciness of 2 lowered to 1, while an
    // angular limit of 0 is allowed to stay.
    ExpectLine("linear limit 0.001 1.000 0.200 angular y 0.000");
    // The NaN in the target rotation becomes 0 and leaves w at 1. For the infinite spin the script
    // logs just whether the result is below infinity, which a NaN would fail too. Free is the y
    // motion, which the script never sets.
    ExpectLine("slider Limited Locked Free Slerp PositionAndRotation target 0.000 1.000 1.000 2.000 3.000 spin True axis 0.000 0.000 1.000 world True");
    // The damper of -3 and the NaN minimum distance both become 0. A tolerance of 0 is replaced by
    // something positive, whose size isn't fixed here.
    ExpectLine("rope 50.000 0.000 0.000 2.000 tolerance True");
}

TEST_F(PhysicsQueryScriptCallsGame, AMeshColliderTakesItsMeshBackAndKeepsItsSkinWidthPositive)
{
    // The first three answers follow one mesh: present at the start, gone after null is assigned,
    // and the same object once it is put back. Convex comes from the scene, and the skin width was
    // written as -1.
    ExpectLine("hull mesh True True True convex True inflate True skin True");
}
} // namespace
