// The 2D rigidbody, the box, circle, edge, polygon and capsule colliders, the hinge, friction,
// relative, fixed, target, distance, spring, slider and wheel joints, the five effectors, the
// constant force and the material as scene files store them, read with the stream readers (either byte order) or the
// tolerant reader over a stored tree (old layouts among them), then made live on a game object of
// a test world as a load makes them: every value from the input (sizes, offsets, radii, masses,
// drags, body types, point lists and paths; NaN, infinite, huge, self-crossing or thousands of
// points among them) reaches the shape code, the tessellator, the body's mass rules and the
// joints' engine joints (anchors, limits, motor, break values, offsets, targets, frequencies,
// force caps, distances, axis angles, translation limits and suspensions; the rigidbody's frozen
// positions), the effectors' masks, forces, arcs and modes (the kind the input's size picks sits
// on the ground box the bodies rest on), and the world steps once over what was built, followed
// by that effector's per-step work. Every input is read into one object of each class; the material is then set on the
// box, whose fixtures take its values. The first input byte picks the reader (0 native stream,
// 1 swapped stream, else a tree blob and data); its bit 7 also runs the loaded-data checks first.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Physics2D/Physics2DEffectorsTestSupport.h"
#include "Runtime/Physics2D/Physics2DJointsTestSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Produces a T with no game object around it, reset so that its fields hold the class defaults
// before anything is read into it. The caller owns the result and gives it back with
// DeleteObjectLocked; the scene's material is the one kept for good.
template <typename T>
T* NewObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

// The live objects the read values go into: a body with a box and a circle over a lone box of
// the ground body, made once.
struct FuzzScene
{
    GameObject* falling = nullptr;
    Rigidbody2D* body = nullptr;
    BoxCollider2D* box = nullptr;
    CircleCollider2D* circle = nullptr;
    HingeJoint2D* hinge = nullptr;
    // Pushes the first body every step with the values read.
    ConstantForce2D* constantForce = nullptr;
    // Not a component: it belongs to no game object, and reaches the simulation through the box it
    // is set on.
    PhysicsMaterial2D* material = nullptr;
    // On a second body, so that their pieces reach its mass rules too.
    EdgeCollider2D* edge = nullptr;
    PolygonCollider2D* polygon = nullptr;
    CapsuleCollider2D* capsule = nullptr;
    // The other joint kinds, on a third body.
    FrictionJoint2D* friction = nullptr;
    RelativeJoint2D* relative = nullptr;
    FixedJoint2D* fixed = nullptr;
    TargetJoint2D* target = nullptr;
    // The distance kinds, the slider and the wheel on a fourth body; the wheel turns about an
    // axle body when the one read does not resolve.
    DistanceJoint2D* distance = nullptr;
    SpringJoint2D* spring = nullptr;
    SliderJoint2D* slider = nullptr;
    WheelJoint2D* wheel = nullptr;
    // Has no reader of its own. It is there so that the wheel can still get an engine joint.
    Rigidbody2D* axle = nullptr;
    // The lone box of the ground body carries one effector, its kind picked by each input (new
    // boxes would pair with every piece of a scattered polygon): the bodies resting on it are
    // its contacts.
    GameObject* ground = nullptr;
    // Its trigger flag follows the kind of the current effector, so it can change from one input
    // to the next.
    BoxCollider2D* groundBox = nullptr;
    // Null until the first input has picked a kind. It then stays across inputs and is replaced
    // when another kind is picked, so a pointer to it must not be kept from one input to the next.
    Effector2D* effector = nullptr;
};


// Builds the scene on the first call and hands back the same one afterwards, so what an input
// leaves in it is what the next input starts from. The object model must be initialized and the 2D
// world must exist before the first call, which the entry point sees to.
FuzzScene& GetScene()
{
    static FuzzScene scene = [] {
        FuzzScene made;
        GameObject* ground = made.ground = CreateGameObjectWithComponents("ground", "Transform", "BoxCollider2D", nullptr);
        made.groundBox = static_cast<BoxCollider2D*>(ground->QueryComponentByType(BoxCollider2D::s_TypeRecord));
        // Ten wide, so with its object at the origin it reaches from x -5 to 5: the bodies placed
        // at x 0, 3 and -3 start above it, the pair at x -6 beyond its end.
        made.groundBox->SetSize(Vector2f(10, 1));
        // Set once here and kept, because the effectors come and go on this object while the box
        // stays the same.
        made.groundBox->SetUsedByEffector(true);
        made.falling = CreateGameObjectWithComponents("falling", "Transform", "Rigidbody2D", "BoxCollider2D",
                                                      "CircleCollider2D", "HingeJoint2D", "ConstantForce2D", nullptr);
        static_cast<Transform*>(made.falling->QueryComponentByType(Transform::s_TypeRecord))
            ->SetPosition(Vector3f(0, 1.2f, 0));
        made.body = static_cast<Rigidbody2D*>(made.falling->QueryComponentByType(Rigidbody2D::s_TypeRecord));
        made.box = static_cast<BoxCollider2D*>(made.falling->QueryComponentByType(BoxCollider2D::s_TypeRecord));
        made.circle = static_cast<CircleCollider2D*>(made.falling->QueryComponentByType(CircleCollider2D::s_TypeRecord));
        made.hinge = static_cast<HingeJoint2D*>(made.falling->QueryComponentByType(HingeJoint2D::s_TypeRecord));
        made.constantForce =
            static_cast<ConstantForce2D*>(made.falling->QueryComponentByType(ConstantForce2D::s_TypeRecord));
        // Made by hand rather than by name on a game object, and kept for as long as the scene.
        made.material = NewObject<PhysicsMaterial2D>();
        GameObject* shaped = CreateGameObjectWithComponents("shaped", "Transform", "Rigidbody2D", "EdgeCollider2D",
                                                            "PolygonCollider2D", "CapsuleCollider2D", nullptr);
        static_cast<Transform*>(shaped->QueryComponentByType(Transform::s_TypeRecord))->SetPosition(Vector3f(3, 1.5f, 0));
        made.edge = static_cast<EdgeCollider2D*>(shaped->QueryComponentByType(EdgeCollider2D::s_TypeRecord));
        made.polygon = static_cast<PolygonCollider2D*>(shaped->QueryComponentByType(PolygonCollider2D::s_TypeRecord));
        made.capsule = static_cast<CapsuleCollider2D*>(shaped->QueryComponentByType(CapsuleCollider2D::s_TypeRecord));
        GameObject* jointed = CreateGameObjectWithComponents("jointed", "Transform", "Rigidbody2D", "BoxCollider2D",
                                                             "FrictionJoint2D", "RelativeJoint2D", "FixedJoint2D",
                                                             "TargetJoint2D", nullptr);
        static_cast<Transform*>(jointed->QueryComponentByType(Transform::s_TypeRecord))->SetPosition(Vector3f(-3, 1.5f, 0));
        made.friction = static_cast<FrictionJoint2D*>(jointed->QueryComponentByType(FrictionJoint2D::s_TypeRecord));
        made.relative = static_cast<RelativeJoint2D*>(jointed->QueryComponentByType(RelativeJoint2D::s_TypeRecord));
        made.fixed = static_cast<FixedJoint2D*>(jointed->QueryComponentByType(FixedJoint2D::s_TypeRecord));
        made.target = static_cast<TargetJoint2D*>(jointed->QueryComponentByType(TargetJoint2D::s_TypeRecord));
        GameObject* sliding = CreateGameObjectWithComponents("sliding", "Transform", "Rigidbody2D", "BoxCollider2D",
                                                             "DistanceJoint2D", "SpringJoint2D", "SliderJoint2D",
                                                             "WheelJoint2D", nullptr);
        static_cast<Transform*>(sliding->QueryComponentByType(Transform::s_TypeRecord))->SetPosition(Vector3f(-6, 1.5f, 0));
        made.distance = static_cast<DistanceJoint2D*>(sliding->QueryComponentByType(DistanceJoint2D::s_TypeRecord));
        made.spring = static_cast<SpringJoint2D*>(sliding->QueryComponentByType(SpringJoint2D::s_TypeRecord));
        made.slider = static_cast<SliderJoint2D*>(sliding->QueryComponentByType(SliderJoint2D::s_TypeRecord));
        made.wheel = static_cast<WheelJoint2D*>(sliding->QueryComponentByType(WheelJoint2D::s_TypeRecord));
        // Placed one unit straight below the sliding body (y 0.5 against 1.5), which gives the
        // wheel something to turn about.
        GameObject* axle = CreateGameObjectWithComponents("axle", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
        static_cast<Transform*>(axle->QueryComponentByType(Transform::s_TypeRecord))->SetPosition(Vector3f(-6, 0.5f, 0));
        made.axle = static_cast<Rigidbody2D*>(axle->QueryComponentByType(Rigidbody2D::s_TypeRecord));
        return made;
    }();
    return scene;
}

// Reads into a throwaway T and then copies the stored values over the live component, so the
// reader never works on an object that is wired into the world. The order matters: cut the owner,
// check if asked, copy, delete, then awake the live object, which must see the complete new
// values.
template <typename T>
void ReadAndApply(T& live, uint8_t mode, const uint8_t* data, const uint8_t* end)
{
    T* read = NewObject<T>();
    // Bit 7 is a switch for the checks and must not reach the reader choice: a mode of 0x81 reads
    // as 1, the swapped stream, with the checks on, while 0x01 uses the same reader without them.
    FuzzReadObject(*read, static_cast<uint8_t>(mode & 0x7F), data, end);
    // A stored owner reference may name any object; the detached copy keeps none.
    read->SetGameObjectInternal(nullptr);
    // Runs before the copy, so with the bit set the live object receives the checked values, and
    // without it the values exactly as read. Both ways in have to hold up in the awake and the
    // setters behind it.
    if ((mode & 0x80) != 0)
        read->CheckConsistency();
    FuzzCopyStoredValues(*read, live);
    DeleteObjectLocked(read);
    // The copy changes the stored fields; the awake is where the live component acts on them, so
    // it has to come last.
    live.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Every kind's reader runs on every input; the picked kind then becomes the ground box's effector
// with the values read.
template <typename T>
void ReadEffectorAndApply(FuzzScene& scene, bool picked, uint8_t mode, const uint8_t* data, const uint8_t* end)
{
    // The same read as in ReadAndApply, but into a kind that may not be on the ground box at all.
    // When it is not picked, the read and the optional checks are all that happens to the values.
    T* read = NewObject<T>();
    FuzzReadObject(*read, static_cast<uint8_t>(mode & 0x7F), data, end);
    read->SetGameObjectInternal(nullptr);
    if ((mode & 0x80) != 0)
        read->CheckConsistency();
    if (picked)
    {
        // An effector of the picked kind is kept and refilled; another kind is destroyed first, so
        // the ground object carries one at a time. Inputs of 5 and then 10 bytes both pick the
        // area kind and share one object; 11 bytes then pick buoyancy and replace it.
        if (scene.effector != nullptr && !scene.effector->IsDerivedFrom(T::s_TypeRecord))
        {
            DestroyObjectChecked(scene.effector, true);
            // Cleared at once, since the next test relies on null to know that a new component is
            // needed.
            scene.effector = nullptr;
        }
        // True for the first input of the run and after a change of kind. The component is added
        // by its class name and then looked up by type, which is where the pointer comes from.
        if (scene.effector == nullptr)
        {
            AddComponentsByName(*scene.ground, T::s_TypeRecord.className, nullptr);
            scene.effector = static_cast<Effector2D*>(scene.ground->QueryComponentByType(T::s_TypeRecord));
        }
        // Set for each picked effector, also when it was kept, and before the awake, so that the
        // effector wakes over a box that is already solid or a trigger as its kind expects.
        scene.groundBox->SetIsTrigger(scene.effector->DesignedForTrigger());
        FuzzCopyStoredValues(*read, *scene.effector);
        scene.effector->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // Outside the branch, because the temporary exists whether or not its kind was picked.
    DeleteObjectLocked(read);
}

// Like ReadAndApply but for an asset: there is no owner to cut, and no awake follows. The one
// scene material is overwritten in place, so the box's reference to it is the same before and
// after, and the box has to be told by setting the material anew.
void ReadMaterialAndApply(FuzzScene& scene, uint8_t mode, const uint8_t* data, const uint8_t* end)
{
    PhysicsMaterial2D* read = NewObject<PhysicsMaterial2D>();
    FuzzReadObject(*read, static_cast<uint8_t>(mode & 0x7F), data, end);
    if ((mode & 0x80) != 0)
        read->CheckConsistency();
    FuzzCopyStoredValues(*read, *scene.material);
    DeleteObjectLocked(read);
    // Set again through none: the fixtures take the values read.
    scene.box->SetSharedMaterial(PPtr<PhysicsMaterial2D>());
    scene.box->SetSharedMaterial(PPtr<PhysicsMaterial2D>(scene.material));
}

// Pairs the stored bytes with the tree that describes them. The former layouts and version numbers
// need this form, because a bare stream carries no description of its fields and is read as the
// current layout. The form's tree must not be null.
std::vector<uint8_t> TreeSeed(const Physics2DStoredForm& form)
{
    return FuzzTreeSeed(*form.tree, form.bytes);
}
} // namespace

// Feeds one input to all the classes, then steps the world, runs the queries and puts the first
// body back. Every reader starts at the second byte, so the same bytes are interpreted once per
// class. Objects outlive the call, so a result can depend on the inputs that ran before it in the
// same process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    // The size test guards the reads of the first byte; an input of one byte passes and gives the
    // readers an empty range. The world is tested before the scene is built, as the bodies and
    // colliders live in it.
    if (size == 0 || GetPhysics2DWorld() == nullptr)
        return 0;
    FuzzScene& scene = GetScene();
    // The rigidbody goes first, so that its colliders and its hinge awake on a body that already
    // has this input's type, mass and drag rather than the previous one's.
    ReadAndApply(*scene.body, data[0], data + 1, data + size);
    ReadAndApply(*scene.box, data[0], data + 1, data + size);
    ReadAndApply(*scene.circle, data[0], data + 1, data + size);
    // These three sit on the second body, whose rigidbody is not read from the input. The shapes
    // vary there while the body keeps its own settings, unlike on the first body where both change
    // together.
    ReadAndApply(*scene.edge, data[0], data + 1, data + size);
    ReadAndApply(*scene.polygon, data[0], data + 1, data + size);
    ReadAndApply(*scene.capsule, data[0], data + 1, data + size);
    ReadAndApply(*scene.hinge, data[0], data + 1, data + size);
    ReadAndApply(*scene.friction, data[0], data + 1, data + size);
    ReadAndApply(*scene.relative, data[0], data + 1, data + size);
    ReadAndApply(*scene.fixed, data[0], data + 1, data + size);
    ReadAndApply(*scene.target, data[0], data + 1, data + size);
    ReadAndApply(*scene.distance, data[0], data + 1, data + size);
    ReadAndApply(*scene.spring, data[0], data + 1, data + size);
    ReadAndApply(*scene.slider, data[0], data + 1, data + size);
    ReadAndApply(*scene.wheel, data[0], data + 1, data + size);
    ReadAndApply(*scene.constantForce, data[0], data + 1, data + size);
    // No engine joint after the awake means that the values read gave the wheel nothing to join
    // to. Connecting it to the axle lets the step and the translation and torque queries below
    // work on a real joint.
    if (scene.wheel->GetEngineJoint() == nullptr)
        scene.wheel->SetConnectedBody(scene.axle->GetInstanceID());
    // Taken from the length, so the choice uses up no input byte and leaves the readers' data as
    // it is: 23 bytes give 3, the platform, and one byte more gives 4, the surface.
    const int kind = static_cast<int>(size % 5);
    // Exactly one of these five calls has its kind picked, since a remainder by 5 is one of 0 to
    // 4. That is why the scene's effector can be used without a null test after the step. A new
    // kind needs a call here and a larger divisor.
    ReadEffectorAndApply<AreaEffector2D>(scene, kind == 0, data[0], data + 1, data + size);
    ReadEffectorAndApply<BuoyancyEffector2D>(scene, kind == 1, data[0], data + 1, data + size);
    ReadEffectorAndApply<PointEffector2D>(scene, kind == 2, data[0], data + 1, data + size);
    ReadEffectorAndApply<PlatformEffector2D>(scene, kind == 3, data[0], data + 1, data + size);
    ReadEffectorAndApply<SurfaceEffector2D>(scene, kind == 4, data[0], data + 1, data + size);
    // After the box's own read, so that the box ends up with the scene's material whatever its
    // stored values referred to.
    ReadMaterialAndApply(scene, data[0], data + 1, data + size);
    // What a frame does with them: the fixed-step behaviours, a step and the effectors' work
    // after it, bounds and a point test, then back to a sane start.
    scene.constantForce->FixedUpdate();
    // A fiftieth of a second with 8 velocity and 3 position iterations. The constant force has
    // just run, so what it adds to the body is taken up by this step, and the contacts the
    // effector is asked about next are the ones the step leaves.
    GetPhysics2DWorld()->Step(0.02f, 8, 3);
    // The manager's pass, which this world has no manager to run.
    if (scene.effector->GetEnabled() && !scene.effector->GetContacts().empty())
        scene.effector->UpdateEffector(0.02f);
    // The results of these queries are dropped; they are called for the code they run over odd
    // shapes and joints. The two test points lie at or near the places where the bodies were first
    // put, (0, 1.2) and (3, 1.5).
    scene.box->GetBounds();
    scene.circle->OverlapPoint(Vector2f(0, 1));
    scene.polygon->GetBounds();
    scene.polygon->OverlapPoint(Vector2f(3, 1.5f));
    // The force and torque queries take the length of the step, so they are given the same 0.02 as
    // the world's step.
    scene.hinge->GetReactionForce(0.02f);
    scene.hinge->GetJointAngle();
    scene.relative->GetTarget();
    scene.fixed->GetReferenceAngle();
    scene.target->GetReactionForce(0.02f);
    scene.slider->GetJointTranslation();
    scene.slider->GetJointSpeed();
    scene.slider->GetMotorForce(0.02f);
    scene.wheel->GetJointTranslation();
    scene.wheel->GetMotorTorque(0.02f);
    scene.distance->GetReactionForce(0.02f);
    // Animated values pushed into the live joints as read.
    for (Joint2D* joint : {static_cast<Joint2D*>(scene.friction), static_cast<Joint2D*>(scene.relative),
                           static_cast<Joint2D*>(scene.fixed), static_cast<Joint2D*>(scene.target),
                           static_cast<Joint2D*>(scene.distance), static_cast<Joint2D*>(scene.spring),
                           static_cast<Joint2D*>(scene.slider), static_cast<Joint2D*>(scene.wheel)})
        joint->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));
    // A newly made object holds defaults alone, so copying it over the live one clears the input's
    // values from the stored fields. The hinge, the constant force and the rigidbody are reset
    // this way; the other components keep what they have until the next input is read over them.
    HingeJoint2D* freshHinge = NewObject<HingeJoint2D>();
    FuzzCopyStoredValues(*freshHinge, *scene.hinge);
    DeleteObjectLocked(freshHinge);
    ConstantForce2D* freshForce = NewObject<ConstantForce2D>();
    FuzzCopyStoredValues(*freshForce, *scene.constantForce);
    DeleteObjectLocked(freshForce);
    Rigidbody2D* fresh = NewObject<Rigidbody2D>();
    FuzzCopyStoredValues(*fresh, *scene.body);
    DeleteObjectLocked(fresh);
    // Run after the defaults are copied in and before the body is moved, so that the engine body
    // drops the input's type, mass and constraints first. The next line uses the engine body
    // directly and needs it to exist by then.
    scene.body->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The same place that GetScene gave the falling object, with no rotation, so that the next
    // input starts above the ground box again wherever this step sent the body.
    scene.body->GetBody()->SetTransform(b2Vec2(0, 1.2f), 0);
    return 0;
}

namespace
{
// Each kind as written, then with values its setters would not let through (stored directly
// past them where they clamp), and the older layouts under their former field names.
void WriteEffectorFuzzSeeds(const std::string& folder)
{
    // The former layouts are plain structs, so these values go into the stored bytes with no
    // setter in between.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    AreaEffector2D* area = NewObject<AreaEffector2D>();
    WriteObjectFuzzSeeds(folder, "area", *area, sizeof(AreaEffector2D));
    // Bit 8 alone, so the mask selects the single layer 8.
    area->SetColliderMask(0x100u);
    area->SetForceVariation(5.0f);
    area->SetForceTarget(1);
    area->SetDrag(1.0f);
    area->SetAngularDrag(2.0f);
    WriteObjectFuzzSeeds(folder, "area-masked-collider-target", *area, sizeof(AreaEffector2D));
    DeleteObjectLocked(area);
    LegacyAreaEffector2DLayout legacyArea;
    WriteSeedFile(folder, "area-version1-force-direction", TreeSeed(WritePhysics2DLayout(legacyArea, "AreaEffector2D")));
    // The same struct is changed and written again, so this seed differs from the one before it in
    // exactly these three fields.
    legacyArea.forceDirection = nan;
    legacyArea.forceMagnitude = inf;
    legacyArea.forceTarget = -7;
    WriteSeedFile(folder, "area-version1-odd", TreeSeed(WritePhysics2DLayout(legacyArea, "AreaEffector2D")));

    BuoyancyEffector2D* buoyancy = NewObject<BuoyancyEffector2D>();
    WriteObjectFuzzSeeds(folder, "buoyancy", *buoyancy, sizeof(BuoyancyEffector2D));
    buoyancy->SetSurfaceLevel(1.0f);
    buoyancy->SetFlowMagnitude(3.0f);
    // Far larger than the magnitude of 3, so the variation decides the size of the flow almost
    // alone.
    buoyancy->SetFlowVariation(1e6f);
    WriteObjectFuzzSeeds(folder, "buoyancy-flow", *buoyancy, sizeof(BuoyancyEffector2D));
    DeleteObjectLocked(buoyancy);

    PointEffector2D* point = NewObject<PointEffector2D>();
    WriteObjectFuzzSeeds(folder, "point", *point, sizeof(PointEffector2D));
    point->SetForceMode(9);
    point->SetForceSource(1);
    point->SetForceTarget(-4);
    point->SetDistanceScale(0.0f);
    WriteObjectFuzzSeeds(folder, "point-odd-modes", *point, sizeof(PointEffector2D));
    DeleteObjectLocked(point);

    PlatformEffector2D* platform = NewObject<PlatformEffector2D>();
    WriteObjectFuzzSeeds(folder, "platform", *platform, sizeof(PlatformEffector2D));
    platform->SetUseOneWayGrouping(true);
    // An arc of zero degrees leaves the one-way surface no width, and the offset of 180 degrees
    // below turns its direction upside down.
    platform->SetSurfaceArc(0.0f);
    platform->SetRotationalOffset(180.0f);
    WriteObjectFuzzSeeds(folder, "platform-grouped-closed", *platform, sizeof(PlatformEffector2D));
    DeleteObjectLocked(platform);
    LegacyPlatformEffector2DLayout legacyPlatform;
    WriteSeedFile(folder, "platform-former-names", TreeSeed(WritePhysics2DLayout(legacyPlatform, "PlatformEffector2D")));
    legacyPlatform.sideAngleVariance = -inf;
    WriteSeedFile(folder, "platform-former-names-odd", TreeSeed(WritePhysics2DLayout(legacyPlatform, "PlatformEffector2D")));

    SurfaceEffector2D* surface = NewObject<SurfaceEffector2D>();
    WriteObjectFuzzSeeds(folder, "surface", *surface, sizeof(SurfaceEffector2D));
    surface->SetSpeedVariation(1e6f);
    surface->SetUseContactForce(true);
    surface->SetUseFriction(false);
    surface->SetUseBounce(false);
    WriteObjectFuzzSeeds(folder, "surface-contact-force", *surface, sizeof(SurfaceEffector2D));
    DeleteObjectLocked(surface);
}
} // namespace

// Writes each class first with its defaults and then with altered values, from one object that is
// changed step by step. A later seed therefore keeps the changes made for an earlier one unless it
// overwrites them. Objects made here are deleted here, after their last seed is written.
void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    Rigidbody2D* body = NewObject<Rigidbody2D>();
    WriteObjectFuzzSeeds(folder, "rigidbody", *body, sizeof(Rigidbody2D));
    // Assigned to the fields directly, so that the combination is stored as given and no setter
    // can react to one value before the next is in place.
    body->m_BodyType = Rigidbody2D::kKinematic;
    body->m_UseAutoMass = true;
    body->m_Constraints = 7;
    body->m_Interpolate = 2;
    body->m_SleepingMode = 2;
    body->m_CollisionDetection = 1;
    WriteObjectFuzzSeeds(folder, "rigidbody-kinematic", *body, sizeof(Rigidbody2D));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Automatic mass, the constraints and the modes from the kinematic seed are still set, so this
    // seed combines them with a NaN mass, an infinite negative drag and a huge gravity scale.
    body->m_BodyType = 3;
    body->m_Mass = nan;
    body->m_LinearDrag = -inf;
    body->m_GravityScale = 1e30f;
    WriteObjectFuzzSeeds(folder, "rigidbody-out-of-range", *body, sizeof(Rigidbody2D));
    DeleteObjectLocked(body);
    // Both versions are written with the two old flags set, so the conversion meets a body that is
    // fixed in angle and kinematic at once.
    for (int version : {1, 3})
    {
        LegacyRigidbody2DLayout layout;
        layout.version = version;
        layout.fixedAngle = true;
        layout.isKinematic = true;
        WriteSeedFile(folder, "rigidbody-version" + std::to_string(version), TreeSeed(WritePhysics2DLayout(layout, "Rigidbody2D")));
    }

    BoxCollider2D* box = NewObject<BoxCollider2D>();
    WriteObjectFuzzSeeds(folder, "box", *box, sizeof(BoxCollider2D));
    box->SetOffset(Vector2f(0.5f, -0.25f));
    box->SetSize(Vector2f(3.0f, 0.5f));
    box->SetIsTrigger(true);
    WriteObjectFuzzSeeds(folder, "box-trigger", *box, sizeof(BoxCollider2D));
    DeleteObjectLocked(box);
    CircleCollider2D* circle = NewObject<CircleCollider2D>();
    WriteObjectFuzzSeeds(folder, "circle", *circle, sizeof(CircleCollider2D));
    circle->SetRadius(1e6f);
    WriteObjectFuzzSeeds(folder, "circle-huge", *circle, sizeof(CircleCollider2D));
    DeleteObjectLocked(circle);
    HingeJoint2D* hinge = NewObject<HingeJoint2D>();
    WriteObjectFuzzSeeds(folder, "hinge", *hinge, sizeof(HingeJoint2D));
    hinge->SetAnchor(Vector2f(0.5f, 0.5f));
    hinge->SetBreakForce(1.0f);
    // Shared by the hinge, slider and wheel seeds: the speed is 720 here, 1e6 for the slider and
    // -1e30 for the wheel. The maximum force is left alone until the wheel sets it to -1.
    JointMotor2D motor;
    motor.m_MotorSpeed = 720.0f;
    hinge->SetMotor(motor);
    JointAngleLimits2D limits;
    // The lower limit lies above the upper one, 30 against -30. Box2D's joint limits expect the
    // opposite order, so this seed exercises what happens to a reversed range on its way to the
    // engine joint.
    limits.m_LowerAngle = 30.0f;
    limits.m_UpperAngle = -30.0f;
    hinge->SetLimits(limits);
    WriteObjectFuzzSeeds(folder, "hinge-motor-limits", *hinge, sizeof(HingeJoint2D));
    DeleteObjectLocked(hinge);
    for (int version : {1, 3})
    {
        LegacyHingeJoint2DLayout layout;
        layout.version = version;
        layout.anchor = Vector2f(nan, 1.0f);
        layout.breakTorque = -inf;
        WriteSeedFile(folder, "hinge-version" + std::to_string(version), TreeSeed(WritePhysics2DLayout(layout, "HingeJoint2D")));
    }
    FrictionJoint2D* friction = NewObject<FrictionJoint2D>();
    WriteObjectFuzzSeeds(folder, "friction", *friction, sizeof(FrictionJoint2D));
    friction->SetMaxForce(1e6f);
    friction->SetMaxTorque(0.0f);
    friction->SetAnchor(Vector2f(inf, 0.5f));
    WriteObjectFuzzSeeds(folder, "friction-odd", *friction, sizeof(FrictionJoint2D));
    DeleteObjectLocked(friction);
    RelativeJoint2D* relative = NewObject<RelativeJoint2D>();
    WriteObjectFuzzSeeds(folder, "relative", *relative, sizeof(RelativeJoint2D));
    // Turned off before the offsets are given, so that the stored offsets count rather than ones
    // worked out from the bodies. The target, distance, spring and slider seeds below keep the
    // same order.
    relative->SetAutoConfigureOffset(false);
    relative->SetLinearOffset(Vector2f(nan, 1e30f));
    relative->SetAngularOffset(-inf);
    relative->SetCorrectionScale(1.0f);
    WriteObjectFuzzSeeds(folder, "relative-fixed-offsets-odd", *relative, sizeof(RelativeJoint2D));
    DeleteObjectLocked(relative);
    FixedJoint2D* fixed = NewObject<FixedJoint2D>();
    WriteObjectFuzzSeeds(folder, "fixed", *fixed, sizeof(FixedJoint2D));
    fixed->SetFrequency(1e6f);
    fixed->SetDampingRatio(1.0f);
    fixed->SetBreakTorque(0.0f);
    WriteObjectFuzzSeeds(folder, "fixed-springy", *fixed, sizeof(FixedJoint2D));
    DeleteObjectLocked(fixed);
    TargetJoint2D* target = NewObject<TargetJoint2D>();
    WriteObjectFuzzSeeds(folder, "target", *target, sizeof(TargetJoint2D));
    target->SetAutoConfigureTarget(false);
    target->SetTarget(Vector2f(1e30f, nan));
    target->SetAnchor(Vector2f(-inf, 2.0f));
    target->SetFrequency(0.0f);
    target->SetMaxForce(1e6f);
    WriteObjectFuzzSeeds(folder, "target-far-odd", *target, sizeof(TargetJoint2D));
    DeleteObjectLocked(target);
    DistanceJoint2D* distance = NewObject<DistanceJoint2D>();
    WriteObjectFuzzSeeds(folder, "distance", *distance, sizeof(DistanceJoint2D));
    distance->SetAutoConfigureDistance(false);
    distance->SetDistance(1e6f);
    distance->SetMaxDistanceOnly(true);
    distance->SetConnectedAnchor(Vector2f(nan, -inf));
    WriteObjectFuzzSeeds(folder, "distance-rope-far", *distance, sizeof(DistanceJoint2D));
    DeleteObjectLocked(distance);
    SpringJoint2D* spring = NewObject<SpringJoint2D>();
    WriteObjectFuzzSeeds(folder, "spring", *spring, sizeof(SpringJoint2D));
    spring->SetAutoConfigureDistance(false);
    spring->SetFrequency(1e6f);
    spring->SetDampingRatio(1.0f);
    spring->SetDistance(0.0f);
    WriteObjectFuzzSeeds(folder, "spring-stiff-short", *spring, sizeof(SpringJoint2D));
    DeleteObjectLocked(spring);
    SliderJoint2D* slider = NewObject<SliderJoint2D>();
    WriteObjectFuzzSeeds(folder, "slider", *slider, sizeof(SliderJoint2D));
    slider->SetAutoConfigureAngle(false);
    slider->SetAngle(-1e6f);
    motor.m_MotorSpeed = 1e6f;
    slider->SetMotor(motor);
    JointTranslationLimits2D translation;
    // Reversed as well, but by only 0.004. With Box2D's usual slop of 0.005, a prismatic joint
    // whose limits differ by less than twice that, 0.01, treats them as equal and locks, so the
    // motor pushes against a joint that cannot slide.
    translation.m_LowerTranslation = 0.004f;
    translation.m_UpperTranslation = 0.0f;
    slider->SetLimits(translation);
    WriteObjectFuzzSeeds(folder, "slider-locked-motor", *slider, sizeof(SliderJoint2D));
    for (int version : {1, 3})
    {
        // No former layout struct is used here: the slider is written in its current form and only
        // the version on the tree's root node is changed, leaving the data bytes alone. The slider
        // must still exist for this, hence its deletion after the loop.
        Physics2DStoredForm form = WritePhysics2DObject(*slider);
        form.tree->GetNode(0).m_Version = static_cast<int16_t>(version);
        WriteSeedFile(folder, "slider-version" + std::to_string(version), TreeSeed(form));
    }
    DeleteObjectLocked(slider);
    WheelJoint2D* wheel = NewObject<WheelJoint2D>();
    WriteObjectFuzzSeeds(folder, "wheel", *wheel, sizeof(WheelJoint2D));
    JointSuspension2D suspension;
    // Negative damping, an infinite frequency and a NaN angle together, so each suspension value
    // is out of its normal range in a different way.
    suspension.m_DampingRatio = -3.0f;
    suspension.m_Frequency = inf;
    suspension.m_Angle = nan;
    wheel->SetSuspension(suspension);
    motor.m_MotorSpeed = -1e30f;
    motor.m_MaximumMotorForce = -1.0f;
    wheel->SetMotor(motor);
    WriteObjectFuzzSeeds(folder, "wheel-odd-suspension", *wheel, sizeof(WheelJoint2D));
    DeleteObjectLocked(wheel);
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>();
    WriteObjectFuzzSeeds(folder, "material", *material, sizeof(PhysicsMaterial2D));
    DeleteObjectLocked(material);
    // Written through a layout struct instead of the material class, so the numbers reach the data
    // with no setter involved.
    StoredPhysicsMaterial2DLayout stored;
    stored.friction = 150000.0f;
    stored.bounciness = nan;
    WriteSeedFile(folder, "material-out-of-range", TreeSeed(WritePhysics2DLayout(stored, "PhysicsMaterial2D")));
    stored.friction = -inf;
    stored.bounciness = 1e30f;
    WriteSeedFile(folder, "material-negative", TreeSeed(WritePhysics2DLayout(stored, "PhysicsMaterial2D")));
    // One struct serves both shapes. The box flag has to agree with the class name given to the
    // writer, and both are taken from isBox. All the values are set either way, the size being
    // meant for the box and the radius for the circle.
    for (bool isBox : {true, false})
    {
        LegacyColliderShapeLayout layout;
        layout.box = isBox;
        layout.center = Vector2f(nan, 2.0f);
        layout.size = Vector2f(inf, 1e-9f);
        layout.radius = -1.0f;
        WriteSeedFile(folder, isBox ? "box-version1-center" : "circle-version1-center",
                      TreeSeed(WritePhysics2DLayout(layout, isBox ? "BoxCollider2D" : "CircleCollider2D")));
    }

    EdgeCollider2D* edge = NewObject<EdgeCollider2D>();
    WriteObjectFuzzSeeds(folder, "edge", *edge, sizeof(EdgeCollider2D));
    std::vector<Vector2f> zigzag;
    // Gives (0, 0), (0.01, 0.003), (0.02, 0) and so on: neighbours are about 0.0104 apart and the
    // whole line is just under 3 long, so its segments are close to the smallest lengths the
    // engine works with.
    for (int i = 0; i < 300; ++i)
        zigzag.push_back(Vector2f(0.01f * float(i), (i % 2) * 0.003f));
    // The two odd points come last, after 300 finite ones, so a check that looks only at the start
    // of the list would miss them.
    zigzag.push_back(Vector2f(nan, 1.0f));
    zigzag.push_back(Vector2f(1e30f, -inf));
    edge->SetPoints(zigzag.data(), zigzag.size());
    WriteObjectFuzzSeeds(folder, "edge-welded-and-odd", *edge, sizeof(EdgeCollider2D));
    DeleteObjectLocked(edge);

    PolygonCollider2D* polygon = NewObject<PolygonCollider2D>();
    // NewObject stops at Reset, and the pentagon this seed is named for needs this further step.
    polygon->PostReset();
    WriteObjectFuzzSeeds(folder, "polygon-pentagon", *polygon, sizeof(PolygonCollider2D));
    // The outline and the hole run in the same direction, anticlockwise, so the hole can be told
    // only by lying inside the outline, not by its winding.
    const Vector2f outer[] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    const Vector2f hole[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // The edge from (0, 0) to (2, 2) and the one from (2, 0) to (0, 2) cross at (1, 1), which is
    // also a corner of the hole, so the paths meet one another as well as themselves.
    const Vector2f crossing[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, -1}};
    // A triangle 0.01 wide and about 0.00001 high, away from the other paths, whose area is close
    // to nothing.
    const Vector2f sliver[] = {{5, 5}, {5.01f, 5}, {5.005f, 5.00001f}};
    // The count comes first, because SetPath fills a path that must already exist: four paths
    // allow the indices 0 to 3.
    polygon->SetPathCount(4);
    polygon->SetPath(0, outer, 4);
    polygon->SetPath(1, hole, 4);
    polygon->SetPath(2, crossing, 5);
    polygon->SetPath(3, sliver, 3);
    WriteObjectFuzzSeeds(folder, "polygon-hole-crossing-sliver", *polygon, sizeof(PolygonCollider2D));
    // A wavy outline of thousands of points, and a star of 25 points whose edges cross many times.
    std::vector<Vector2f> wavy, star;
    // The angle step times 2000 is one full turn, so the outline closes on itself. The radius
    // swings between 1.8 and 2.2 with a wave about every 12.6 points, some 159 waves in all, which
    // makes many concave corners.
    for (int i = 0; i < 2000; ++i)
    {
        const float a = 0.0031415926f * float(i), r = 2.0f + 0.2f * std::sin(float(i) * 0.5f);
        wavy.push_back(Vector2f(r * std::cos(a), r * std::sin(a)));
    }
    polygon->SetPoints(wavy.data(), wavy.size());
    WriteObjectFuzzSeeds(folder, "polygon-thousands", *polygon, sizeof(PolygonCollider2D));
    for (int i = 0; i < 25; ++i)
    {
        // Steps 12 places round a circle of 25: 0, 12, 24, 11, 23 and so on. As 12 and 25 share no
        // factor, each place is visited once. Every edge crosses 22 others, which makes 275
        // crossings.
        const float a = 6.2831853f * float(i * 12 % 25) / 25.0f;
        star.push_back(Vector2f(2.0f * std::cos(a), 2.0f * std::sin(a)));
    }
    polygon->SetPoints(star.data(), star.size());
    WriteObjectFuzzSeeds(folder, "polygon-self-crossing", *polygon, sizeof(PolygonCollider2D));
    // At two million, neighbouring floats are 0.125 apart, so the unit triangle survives but finer
    // detail there is lost.
    const Vector2f far[] = {{2e6f, 0}, {2e6f + 1, 0}, {2e6f, 1}, {0, 0}, {1, 0}};
    polygon->SetPathCount(2);
    polygon->SetPath(0, far, 3);
    // Starts at the third point, which both paths share. The result is a triangle from (2000000,
    // 1) to (0, 0) and (1, 0), extremely long and thin, while the first path is small and far
    // away.
    polygon->SetPath(1, far + 2, 3);
    WriteObjectFuzzSeeds(folder, "polygon-far", *polygon, sizeof(PolygonCollider2D));
    DeleteObjectLocked(polygon);

    WriteEffectorFuzzSeeds(folder);

    ConstantForce2D* constantForce = NewObject<ConstantForce2D>();
    WriteObjectFuzzSeeds(folder, "constant-force", *constantForce, sizeof(ConstantForce2D));
    // Each of the three values has a part that is not finite, while the 2 and the 1e30 beside them
    // are finite, so a test of only one component would let some of them through.
    constantForce->SetForce(Vector2f(nan, 2.0f));
    constantForce->SetRelativeForce(Vector2f(1e30f, -inf));
    constantForce->SetTorque(inf);
    WriteObjectFuzzSeeds(folder, "constant-force-non-finite", *constantForce, sizeof(ConstantForce2D));
    DeleteObjectLocked(constantForce);

    CapsuleCollider2D* capsule = NewObject<CapsuleCollider2D>();
    WriteObjectFuzzSeeds(folder, "capsule", *capsule, sizeof(CapsuleCollider2D));
    // The width is three million times the height, so the round ends almost vanish along the
    // horizontal direction set next.
    capsule->SetSize(Vector2f(3.0f, 1e-6f));
    capsule->SetDirection(CapsuleCollider2D::kHorizontal);
    WriteObjectFuzzSeeds(folder, "capsule-horizontal-thin", *capsule, sizeof(CapsuleCollider2D));
    capsule->SetSize(Vector2f(1e30f, 2.0f));
    // Not one of the named directions, so code that tests for a single direction takes its other
    // branch here, with a width of 1e30 at the same time.
    capsule->SetDirection(9);
    WriteObjectFuzzSeeds(folder, "capsule-huge-odd-direction", *capsule, sizeof(CapsuleCollider2D));
    DeleteObjectLocked(capsule);
}
