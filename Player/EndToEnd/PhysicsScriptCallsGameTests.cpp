// The physics components' script calls through the real player on a game folder written as text.
// A script pushes a ball up, runs a door's hinge motor and walks a character controller, as a game
// does, and logs what they read back; it gives a crate's body, collider and material the values
// no game should (NaN, negative masses, counts of int.MaxValue, unknown modes) and logs what was
// kept; it copies the crate's material, round-trips the hinge's records, and calls components it
// destroyed.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const char* const kProbeScript = R"(using NimboEngine;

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
const char* const kProbeScene = R"({"objects": [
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

// The number after "<piece>" in the log, or NaN without it.
double CallsNumberAfter(const std::string& log, const std::string& piece)
{
    const size_t at = log.find(piece);
    return at == std::string::npos ? std::nan("") : std::strtod(log.c_str() + at + piece.size(), nullptr);
}

class PhysicsScriptCallsGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Scratch = new GameScratch();
        ASSERT_FALSE(s_Scratch->Folder().empty());
        s_Scratch->Write("game.json", R"({"productName": "PhysicsCalls", "scenes": ["Main"]})");
        s_Scratch->Write("Scripts/PhysicsCallsProbe.cs", kProbeScript);
        s_Scratch->Write("Scenes/Main.json", kProbeScene);
        std::string messages;
        ASSERT_TRUE(s_Scratch->Build(s_Scratch->Game(), messages)) << messages;
        s_Status = s_Scratch->Run(60, true);
        s_Log = new std::string(ReadGameText(s_Scratch->Log()));
    }
    static void TearDownTestSuite()
    {
        delete s_Scratch;
        delete s_Log;
        s_Scratch = nullptr;
        s_Log = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_Log, nullptr);
        ASSERT_EQ(s_Status, 0) << *s_Log;
    }
    static const std::string& Log() { return *s_Log; }
    void ExpectLine(const std::string& line) const { EXPECT_NE(Log().find(line + "\n"), std::string::npos) << line << "\n" << Log(); }

    static GameScratch* s_Scratch;
    static std::string* s_Log;
    static int s_Status;
};

GameScratch* PhysicsScriptCallsGame::s_Scratch = nullptr;
std::string* PhysicsScriptCallsGame::s_Log = nullptr;
int PhysicsScriptCallsGame::s_Status = -1;

TEST_F(PhysicsScriptCallsGame, ABodyAHingeMotorAndAControllerMoveAsTheScriptAsks)
{
    EXPECT_EQ(Log().find("Exception:"), std::string::npos) << Log();
    // One step of 0.02 s after a velocity change of 10 up, under gravity.
    EXPECT_NEAR(CallsNumberAfter(Log(), "ball velocity "), 10.0 - 9.81 * 0.02, 0.005) << Log();
    EXPECT_NEAR(CallsNumberAfter(Log(), "hinge velocity "), 90.0, 2.0) << Log();
    EXPECT_NE(Log().find("walker grounded True moved "), std::string::npos) << Log();
    EXPECT_NEAR(CallsNumberAfter(Log(), "walker grounded True moved "), 1.0, 0.05) << Log();
}

TEST_F(PhysicsScriptCallsGame, AMaterialReadGivesTheColliderOneCopyAndTheSharedOneKeepsItsValues)
{
    ExpectLine("ice Ice 0.600 0.600 0.000");
    ExpectLine("material same True copy True name Ice (Instance) ice friction 0.600 copy friction 0.100 stored copy True");
    // Bounciness is clamped with its message, a negative friction stored as 0, an unknown combine
    // mode as average; the scripting numbering reads back.
    EXPECT_NE(Log().find("Physics material Ice cannot have bounciness = 7"), std::string::npos) << Log();
    ExpectLine("ice kept 1.000 0.000 0 Multiply");
    // The obsolete second friction answers 0 with no test of self; the others raise once it is gone.
    ExpectLine("ice second friction 0.000");
    ExpectLine("gone ice second friction 0.000 friction NullReferenceException");
}

TEST_F(PhysicsScriptCallsGame, MassesAreClampedAndTheGetterReadsTheBodysActor)
{
    ExpectLine("mass zero True negative True nan True huge True set 2.500");
    ExpectLine("mass from density 2.000");
    ExpectLine("cone friction False sleep velocity 0.000");
}

TEST_F(PhysicsScriptCallsGame, ValuesNoGameShouldPassAreClampedOrRefused)
{
    ExpectLine("solver 255 1 1");
    ExpectLine("drag 0.000 0.000 sleep 0.000");
    // Non-finite velocities and pushes never reach the body: the crate stays at rest.
    ExpectLine("nan velocity 0.000 0.000 0.000 spin 0.000 0.000 0.000");
    ExpectLine("modes 0 0");
    EXPECT_NE(Log().find("Inertia tensor must be larger then zero in all coordinates."), std::string::npos) << Log();
    EXPECT_NE(Log().find("Rotation quaternions must be unit length."), std::string::npos) << Log();
    ExpectLine("centre 0.000 0.000 0.000 rotation w 1.000");
    ExpectLine("contact offset True");
    // A NaN box size leaves a usable shape: the crate still rests on the floor a second later.
    const double height = CallsNumberAfter(Log(), "crate rests ");
    EXPECT_NEAR(height, 0.5, 0.05) << Log();
}

TEST_F(PhysicsScriptCallsGame, TheHingeRecordsRoundTripAndTheJointRefusesItsOwnBody)
{
    ExpectLine("limits -30.000 45.000 0.250 0.500 0.125");
    ExpectLine("limits ordered -10.000 50.000");
    ExpectLine("motor 90.000 100.000 False");
    ExpectLine("spring 12.000 3.000 33.000");
    ExpectLine("connected none True own refused True");
    EXPECT_NE(Log().find("A joint can't connect the body to itself."), std::string::npos) << Log();
    ExpectLine("contact collider none True True");
}

TEST_F(PhysicsScriptCallsGame, CallsOnDestroyedComponentsRaiseNullReference)
{
    const std::string raised = "NullReferenceException";
    ExpectLine("gone body " + raised + " " + raised + " " + raised + " " + raised);
    ExpectLine("gone collider " + raised + " " + raised + " " + raised);
    ExpectLine("gone hinge " + raised + " " + raised + " " + raised);
    ExpectLine("gone controller " + raised + " " + raised);
}
} // namespace
