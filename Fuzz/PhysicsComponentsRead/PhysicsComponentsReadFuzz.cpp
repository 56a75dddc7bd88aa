// The 3D rigidbody, the constant force, the physic material and the box, sphere, capsule and mesh
// colliders as scene files store them, read with the stream readers (either byte order) or the
// tolerant reader over a stored tree (the version-1 rigidbody and box and the former bounciness
// name among them), then made live as a load makes them: the body's mass, drags, gravity,
// kinematic switch, constraints and interpolation reach its kit actor, the force pushes it, the
// material's values reach its kit material and the colliders' sizes become shapes on the body or
// on static actors (never a NaN or infinite one), the mesh colliders cook their mesh (or the one the
// input names) as a hull on the body and as triangles on a static actor, a fixed, a spring, a
// hinge (its motor, spring and limits switched as read, the older two-bounce limits among the
// seeds), a character and a configurable joint (their version-1 limits and drives among the seeds)
// tie a second body to the world or to the body the input names (never with a NaN frame), and a
// character controller (the version-1 slope limit among the seeds) is made again and moved, a
// non-finite size giving no controller, a wheel collider on a child of the body takes its slot
// in the body's vehicle with every length, mass and spring of the slot finite (a trap otherwise)
// and is driven and steered by the values read, and a terrain collider takes whatever data the
// input names; the scene then steps once. Every input is read into one
// object of each class. The first input byte picks
// the reader (0 native stream, 1 swapped stream, else a tree blob and data); its bit 7 also runs
// the loaded-data checks first. A cloth over a grid's skinned renderer (its coefficients, sphere
// pairs and capsules as read, the count of coefficients bounded by the bytes there) is built again,
// handed the grid's vertices and stepped once; its seeds include the builder's own cloth.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsStoredFormsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
template <typename T>
T* NewObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

struct FuzzScene
{
    PhysicsManager* manager = nullptr;
    Rigidbody* body = nullptr;
    ConstantForce* constantForce = nullptr;
    PhysicMaterial* material = nullptr;
    BoxCollider* box = nullptr;
    SphereCollider* sphere = nullptr;
    CapsuleCollider* capsule = nullptr;
    CharacterController* character = nullptr;
    FixedJoint* fixedJoint = nullptr;
    SpringJoint* springJoint = nullptr;
    HingeJoint* hingeJoint = nullptr;
    CharacterJoint* characterJoint = nullptr;
    ConfigurableJoint* configurableJoint = nullptr;
    Mesh* mesh = nullptr;
    MeshCollider* convexMesh = nullptr;
    MeshCollider* concaveMesh = nullptr;
    WheelCollider* wheel = nullptr;
    TerrainCollider* terrain = nullptr;
    Mesh* grid = nullptr;
    Cloth* cloth = nullptr;
};

// A 4 x 4 grid of 1 x 1 in XZ, with upward normals.
Mesh* NewGridMesh()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("Grid");
    Vector3f positions[16], normals[16];
    for (int i = 0; i < 16; ++i)
    {
        positions[i] = Vector3f(float(i % 4) / 3.0f - 0.5f, 0.0f, float(i / 4) / 3.0f - 0.5f);
        normals[i] = Vector3f(0.0f, 1.0f, 0.0f);
    }
    std::vector<uint16_t> indices;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
        {
            const uint16_t a = uint16_t(z * 4 + x);
            indices.insert(indices.end(), {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)});
        }
    mesh->SetVertices(positions, 16);
    mesh->SetNormals(normals, 16);
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    mesh->RecalculateBounds();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

Mesh* NewCubeMesh()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("Cube");
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    const uint16_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->SetVertices(corners, 8);
    mesh->SetIndices(faces, 36, 0, kPrimitiveTriangles, true);
    return mesh;
}

FuzzScene& GetScene()
{
    static FuzzScene scene = [] {
        FuzzScene made;
        made.manager = GetPhysicsManager();
        if (made.manager == nullptr)
        {
            made.manager = NewObject<PhysicsManager>();
            GetManagerContext().SetManager(kManagerPhysicsManager, made.manager);
        }
        GameObject* body = CreateGameObjectWithComponents("body", "Transform", "Rigidbody", "ConstantForce", nullptr);
        made.body = static_cast<Rigidbody*>(body->QueryComponentByType(Rigidbody::s_TypeRecord));
        made.constantForce = static_cast<ConstantForce*>(body->QueryComponentByType(ConstantForce::s_TypeRecord));
        made.material = NewObject<PhysicMaterial>();
        made.material->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The box on the body, the other two on static actors of their own.
        made.box = static_cast<BoxCollider*>(AddComponentByName(*body, "BoxCollider", nullptr));
        GameObject* ground = CreateGameObjectWithComponents("ground", "Transform", "SphereCollider", "CapsuleCollider", nullptr);
        made.sphere = static_cast<SphereCollider*>(ground->QueryComponentByType(SphereCollider::s_TypeRecord));
        made.capsule = static_cast<CapsuleCollider*>(ground->QueryComponentByType(CapsuleCollider::s_TypeRecord));
        GameObject* walker = CreateGameObjectWithComponents("walker", "Transform", "CharacterController", nullptr);
        made.character = static_cast<CharacterController*>(walker->QueryComponentByType(CharacterController::s_TypeRecord));
        // A second body on a fixed joint and a spring joint, to the world or to whatever body the
        // input names.
        GameObject* jointed = CreateGameObjectWithComponents("jointed", "Transform", "Rigidbody", "FixedJoint",
                                                             "SpringJoint", "HingeJoint", "CharacterJoint",
                                                             "ConfigurableJoint", nullptr);
        made.fixedJoint = static_cast<FixedJoint*>(jointed->QueryComponentByType(FixedJoint::s_TypeRecord));
        made.springJoint = static_cast<SpringJoint*>(jointed->QueryComponentByType(SpringJoint::s_TypeRecord));
        made.hingeJoint = static_cast<HingeJoint*>(jointed->QueryComponentByType(HingeJoint::s_TypeRecord));
        made.characterJoint =
            static_cast<CharacterJoint*>(jointed->QueryComponentByType(CharacterJoint::s_TypeRecord));
        made.configurableJoint =
            static_cast<ConfigurableJoint*>(jointed->QueryComponentByType(ConfigurableJoint::s_TypeRecord));
        made.mesh = NewCubeMesh();
        made.convexMesh = static_cast<MeshCollider*>(AddComponentByName(*jointed, "MeshCollider", nullptr));
        made.convexMesh->SetConvex(true);
        made.convexMesh->SetMesh(made.mesh);
        made.concaveMesh = static_cast<MeshCollider*>(AddComponentByName(*ground, "MeshCollider", nullptr));
        made.concaveMesh->SetMesh(made.mesh);
        // The fuzzing start-up registers the modules without initializing them: the vehicles
        // module is published here with its library and state, as a player has them.
        if (GetVehiclesModule() == nullptr)
            CreateVehiclesModuleInterface();
        if (IVehicles* vehicles = GetVehiclesModule())
        {
            if (!PxVehicleSDKOpen())
                vehicles->InitVehicleSDK();
            if (!GetVehicleRegistry().HasState())
                vehicles->CreateState();
        }
        GameObject* wheel = CreateGameObjectWithComponents("wheel", "Transform", nullptr);
        static_cast<Transform*>(wheel->FindTransform())
            ->SetParent(static_cast<Transform*>(body->FindTransform()), Transform::kWorldPositionStays);
        made.wheel = static_cast<WheelCollider*>(AddComponentByName(*wheel, "WheelCollider", nullptr));
        made.terrain = static_cast<TerrainCollider*>(AddComponentByName(*ground, "TerrainCollider", nullptr));
        made.grid = NewGridMesh();
        GameObject* cloth = CreateGameObjectWithComponents("cloth", "Transform", "SkinnedMeshRenderer", nullptr);
        static_cast<SkinnedMeshRenderer*>(cloth->QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord))->SetSharedMesh(made.grid);
        AddComponentByName(*cloth, "Cloth", nullptr);
        made.cloth = static_cast<Cloth*>(cloth->QueryComponentByType(Cloth::s_TypeRecord));
        return made;
    }();
    return scene;
}

template <typename T>
void ReadAndApply(T& live, uint8_t mode, const uint8_t* data, const uint8_t* end)
{
    T* read = NewObject<T>();
    FuzzReadObject(*read, static_cast<uint8_t>(mode & 0x7F), data, end);
    if constexpr (std::is_base_of_v<Component, T>)
        read->SetGameObjectInternal(nullptr);
    if ((mode & 0x80) != 0)
        read->CheckConsistency();
    FuzzCopyStoredValues(*read, live);
    DeleteObjectLocked(read);
    live.AwakeFromLoad(kDefaultAwakeFromLoad);
}

std::vector<uint8_t> TreeSeed(const Physics2DStoredForm& form)
{
    return FuzzTreeSeed(*form.tree, form.bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0 || GetPhysicsScene() == nullptr)
        return 0;
    FuzzScene& scene = GetScene();
    ReadAndApply(*scene.body, data[0], data + 1, data + size);
    ReadAndApply(*scene.constantForce, data[0], data + 1, data + size);
    ReadAndApply(*scene.material, data[0], data + 1, data + size);
    ReadAndApply(*scene.box, data[0], data + 1, data + size);
    ReadAndApply(*scene.sphere, data[0], data + 1, data + size);
    ReadAndApply(*scene.capsule, data[0], data + 1, data + size);
    ReadAndApply(*scene.character, data[0], data + 1, data + size);
    ReadAndApply(*scene.fixedJoint, data[0], data + 1, data + size);
    ReadAndApply(*scene.springJoint, data[0], data + 1, data + size);
    ReadAndApply(*scene.hingeJoint, data[0], data + 1, data + size);
    // The read values through the setters too, as a script would pass them, switching the kinds.
    HingeJoint& hinge = *scene.hingeJoint;
    hinge.SetLimits(hinge.GetLimits());
    hinge.SetMotor(hinge.GetMotor());
    hinge.SetSpring(hinge.GetSpring());
    hinge.SetUseMotor(!hinge.GetUseMotor());
    hinge.SetUseSpring(hinge.GetUseSpring());
    (void)hinge.GetAngle();
    ReadAndApply(*scene.characterJoint, data[0], data + 1, data + size);
    ReadAndApply(*scene.configurableJoint, data[0], data + 1, data + size);
    // The swapped order and the world-space axes, as read, through their setters too.
    scene.configurableJoint->SetSwapBodies(scene.configurableJoint->GetSwapBodies());
    scene.configurableJoint->SetConfiguredInWorldSpace(scene.configurableJoint->GetConfiguredInWorldSpace());
    ReadAndApply(*scene.convexMesh, data[0], data + 1, data + size);
    ReadAndApply(*scene.concaveMesh, data[0], data + 1, data + size);
    // Whatever the read data names (a terrain data or not), and the trigger it may not be.
    ReadAndApply(*scene.terrain, data[0], data + 1, data + size);
    scene.terrain->SetIsTrigger(true);
    scene.box->RecreateShape();
    scene.convexMesh->CreateShape(nullptr);
    scene.concaveMesh->CreateShape(nullptr);
    scene.sphere->RecreateShape();
    scene.capsule->RecreateShape();
    // The read controller made again and moved as a script would move it.
    scene.character->CreateController();
    scene.character->Move(Vector3f(0.1f, -0.1f, 0.0f));
    scene.character->SimpleMove(Vector3f(1.0f, 0.0f, 0.0f));
    ReadAndApply(*scene.wheel, data[0], data + 1, data + size);
    WheelCollider& wheel = *scene.wheel;
    wheel.SetEnabled(true);
    if (PxVehicleNoDrive* vehicle = wheel.HasWheelSlot() ? scene.body->GetVehicle() : nullptr)
    {
        const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        const PxU32 slot = static_cast<PxU32>(wheel.GetWheelSlot());
        const PxVehicleWheelData& kitWheel = sim.getWheelData(slot);
        const PxVehicleSuspensionData& suspension = sim.getSuspensionData(slot);
        const PxVec3 centre = sim.getWheelCentreOffset(slot);
        // Each value finite on its own: huge finite values are allowed, and their sum may not be.
        for (float value : {kitWheel.mRadius, kitWheel.mMass, kitWheel.mMOI, kitWheel.mDampingRate, suspension.mMaxCompression,
                            suspension.mMaxDroop, suspension.mSpringStrength, suspension.mSpringDamperRate,
                            suspension.mSprungMass, centre.x, centre.y, centre.z})
            if (!std::isfinite(value))
                __builtin_trap();
        if (kitWheel.mRadius < 0.00001f || kitWheel.mMass < 0.00001f)
            __builtin_trap();
    }
    // The read values as a script passes them.
    wheel.SetSteerAngle(wheel.GetForwardFriction().extremumSlip * 100.0f);
    wheel.SetMotorTorque(wheel.GetSidewaysFriction().stiffness * 100.0f);
    wheel.SetBrakeTorque(wheel.GetMass());
    wheel.SetSuspensionSpring(wheel.GetSuspensionSpring());
    // A script passes whole numbers: the read value becomes one only where an int can hold it.
    const float steps = wheel.GetWheelDampingRate();
    wheel.ConfigureVehicleSubsteps(wheel.GetRadius(), steps >= -1000.0f && steps <= 1000.0f ? static_cast<int>(steps) : 0, 1);
    scene.constantForce->FixedUpdate();
    scene.manager->FixedUpdate();
    Vector3f wheelPosition;
    Quaternionf wheelRotation;
    wheel.GetWorldPose(wheelPosition, wheelRotation);
    WheelGroundHit wheelHit;
    (void)wheel.GetGroundHit(wheelHit);
    (void)wheel.GetRpm();
    const Vector3f position = scene.body->GetPosition();
    (void)position;
    (void)hinge.GetVelocity();
    scene.body->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    scene.body->SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));

    // The cloth as read, built again over the grid, handed its vertices and stepped.
    ReadAndApply(*scene.cloth, data[0], data + 1, data + size);
    Cloth& cloth = *scene.cloth;
    cloth.Release();
    cloth.Create();
    cloth.ApplyColliders();
    std::vector<Vector3f> skinned(32);
    for (int i = 0; i < 16; ++i)
    {
        skinned[size_t(i) * 2] = Vector3f(float(i % 4) / 3.0f - 0.5f, 0.0f, float(i / 4) / 3.0f - 0.5f);
        skinned[size_t(i) * 2 + 1] = Vector3f(0.0f, 1.0f, 0.0f);
    }
    cloth.SetSkinnedVertices(skinned.data(), skinned.data() + 1, int(2 * sizeof(Vector3f)));
    cloth.LateUpdate();
    ClothStartSimulation(0.02f, true);
    cloth.SetEnabledFading(false, cloth.GetDamping());
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Rigidbody* body = NewObject<Rigidbody>();
    WriteObjectFuzzSeeds(folder, "rigidbody", *body, sizeof(Rigidbody));
    body->SetMass(1e9f);
    body->SetDrag(1e30f);
    body->SetConstraints(0x7E);
    body->SetIsKinematic(true);
    body->SetInterpolation(2);
    WriteObjectFuzzSeeds(folder, "rigidbody-heavy-frozen-kinematic", *body, sizeof(Rigidbody));
    DeleteObjectLocked(body);
    StoredRigidbodyLayout frozen;
    frozen.version = 1;
    frozen.interpolate = 1;
    frozen.freezeRotation = true;
    WriteSeedFile(folder, "rigidbody-version1-freeze", TreeSeed(WritePhysics2DLayout(frozen, "Rigidbody")));
    StoredRigidbodyLayout poisoned;
    poisoned.version = 1;
    poisoned.mass = nan;
    poisoned.drag = inf;
    poisoned.angularDrag = -inf;
    poisoned.interpolate = 200;
    WriteSeedFile(folder, "rigidbody-non-finite", TreeSeed(WritePhysics2DLayout(poisoned, "Rigidbody")));

    ConstantForce* force = NewObject<ConstantForce>();
    WriteObjectFuzzSeeds(folder, "constant-force", *force, sizeof(ConstantForce));
    force->SetForce(Vector3f(nan, 2.0f, 0.0f));
    force->SetRelativeForce(Vector3f(1e30f, -inf, 0.0f));
    force->SetTorque(Vector3f(inf, 0.0f, 1.0f));
    force->SetRelativeTorque(Vector3f(0.0f, 1e38f, 0.0f));
    WriteObjectFuzzSeeds(folder, "constant-force-non-finite", *force, sizeof(ConstantForce));
    DeleteObjectLocked(force);

    PhysicMaterial* material = NewObject<PhysicMaterial>();
    WriteObjectFuzzSeeds(folder, "material", *material, sizeof(PhysicMaterial));
    DeleteObjectLocked(material);
    FormerPhysicMaterialLayout former;
    WriteSeedFile(folder, "material-former-name", TreeSeed(WritePhysics2DLayout(former, "PhysicMaterial")));
    FormerPhysicMaterialLayout odd;
    odd.dynamicFriction = -inf;
    odd.bouncyness = nan;
    odd.frictionCombine = -7;
    odd.bounceCombine = 9;
    WriteSeedFile(folder, "material-odd", TreeSeed(WritePhysics2DLayout(odd, "PhysicMaterial")));

    BoxCollider* box = NewObject<BoxCollider>();
    WriteObjectFuzzSeeds(folder, "box-collider", *box, sizeof(BoxCollider));
    box->SetSize(Vector3f(nan, -inf, 1e30f));
    box->SetCenter(Vector3f(inf, 0.0f, nan));
    WriteObjectFuzzSeeds(folder, "box-collider-non-finite", *box, sizeof(BoxCollider));
    DeleteObjectLocked(box);
    StoredBoxColliderLayout firstBox;
    WriteSeedFile(folder, "box-collider-version1-extents", TreeSeed(WritePhysics2DLayout(firstBox, "BoxCollider")));
    SphereCollider* sphere = NewObject<SphereCollider>();
    WriteObjectFuzzSeeds(folder, "sphere-collider", *sphere, sizeof(SphereCollider));
    sphere->SetRadius(nan);
    sphere->SetIsTrigger(true);
    WriteObjectFuzzSeeds(folder, "sphere-collider-non-finite-trigger", *sphere, sizeof(SphereCollider));
    DeleteObjectLocked(sphere);
    CapsuleCollider* capsule = NewObject<CapsuleCollider>();
    WriteObjectFuzzSeeds(folder, "capsule-collider", *capsule, sizeof(CapsuleCollider));
    capsule->SetRadius(-inf);
    capsule->SetHeight(nan);
    WriteObjectFuzzSeeds(folder, "capsule-collider-non-finite", *capsule, sizeof(CapsuleCollider));
    DeleteObjectLocked(capsule);
    CharacterController* character = NewObject<CharacterController>();
    WriteObjectFuzzSeeds(folder, "character-controller", *character, sizeof(CharacterController));
    character->SetRadius(nan);
    character->SetHeight(-inf);
    WriteObjectFuzzSeeds(folder, "character-controller-non-finite", *character, sizeof(CharacterController));
    DeleteObjectLocked(character);
    StoredCharacterControllerLayout steepFirst;
    WriteSeedFile(folder, "character-controller-version1-slope", TreeSeed(WritePhysics2DLayout(steepFirst, "CharacterController")));

    FixedJoint* fixedJoint = NewObject<FixedJoint>();
    WriteObjectFuzzSeeds(folder, "fixed-joint", *fixedJoint, sizeof(FixedJoint));
    fixedJoint->SetBreakForce(5.0f);
    fixedJoint->SetBreakTorque(nan);
    fixedJoint->SetEnableCollision(true);
    fixedJoint->SetEnablePreprocessing(false);
    WriteObjectFuzzSeeds(folder, "fixed-joint-breakable", *fixedJoint, sizeof(FixedJoint));
    DeleteObjectLocked(fixedJoint);
    SpringJoint* springJoint = NewObject<SpringJoint>();
    WriteObjectFuzzSeeds(folder, "spring-joint", *springJoint, sizeof(SpringJoint));
    springJoint->SetAnchor(Vector3f(nan, inf, 1.0f));
    springJoint->SetAutoConfigureConnectedAnchor(false);
    springJoint->SetConnectedAnchor(Vector3f(-inf, 0.0f, nan));
    springJoint->SetMinDistance(5.0f);
    springJoint->SetMaxDistance(2.0f);
    WriteObjectFuzzSeeds(folder, "spring-joint-non-finite", *springJoint, sizeof(SpringJoint));
    DeleteObjectLocked(springJoint);
    HingeJoint* hingeJoint = NewObject<HingeJoint>();
    WriteObjectFuzzSeeds(folder, "hinge-joint", *hingeJoint, sizeof(HingeJoint));
    hingeJoint->SetAxis(Vector3f(0.0f, 1.0f, 0.0f));
    hingeJoint->SetLimits({-45.0f, 45.0f, 0.5f, 0.2f, 5.0f});
    hingeJoint->SetUseLimits(true);
    hingeJoint->SetMotor({90.0f, 50.0f, 1});
    hingeJoint->SetUseMotor(true);
    hingeJoint->SetSpring({100.0f, 10.0f, 45.0f});
    hingeJoint->SetUseSpring(true);
    WriteObjectFuzzSeeds(folder, "hinge-joint-door", *hingeJoint, sizeof(HingeJoint));
    DeleteObjectLocked(hingeJoint);
    FormerHingeJointLayout formerHinge;
    WriteSeedFile(folder, "hinge-joint-two-bounces", TreeSeed(WritePhysics2DLayout(formerHinge, "HingeJoint")));
    CharacterJoint* characterJoint = NewObject<CharacterJoint>();
    WriteObjectFuzzSeeds(folder, "character-joint", *characterJoint, sizeof(CharacterJoint));
    characterJoint->SetSwingAxis(Vector3f(0.0f, 0.0f, 0.0f));
    characterJoint->SetSwing1Limit({0.0f, 0.5f, 2.0f});
    characterJoint->SetEnableProjection(true);
    WriteObjectFuzzSeeds(folder, "character-joint-locked-swing", *characterJoint, sizeof(CharacterJoint));
    DeleteObjectLocked(characterJoint);
    FormerCharacterJointLayout formerCharacter;
    WriteSeedFile(folder, "character-joint-version1",
                  TreeSeed(WritePhysics2DLayout(formerCharacter, "CharacterJoint")));
    ConfigurableJoint* configurableJoint = NewObject<ConfigurableJoint>();
    WriteObjectFuzzSeeds(folder, "configurable-joint", *configurableJoint, sizeof(ConfigurableJoint));
    configurableJoint->SetMotion(ConfigurableJoint::kXMotion, 1);
    configurableJoint->SetMotion(ConfigurableJoint::kAngularYMotion, 1);
    configurableJoint->SetLinearLimit({1.0f, 0.0f, 0.0f});
    configurableJoint->SetDrive(PxD6Drive::eSLERP, {10.0f, 1.0f, 100.0f});
    configurableJoint->SetRotationDriveMode(1);
    configurableJoint->SetProjectionMode(1);
    configurableJoint->SetSwapBodies(true);
    configurableJoint->SetConfiguredInWorldSpace(true);
    configurableJoint->SetTargetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    WriteObjectFuzzSeeds(folder, "configurable-joint-slider", *configurableJoint, sizeof(ConfigurableJoint));
    DeleteObjectLocked(configurableJoint);
    FormerConfigurableJointLayout formerConfigurable;
    WriteSeedFile(folder, "configurable-joint-version1",
                  TreeSeed(WritePhysics2DLayout(formerConfigurable, "ConfigurableJoint")));

    MeshCollider* meshCollider = NewObject<MeshCollider>();
    WriteObjectFuzzSeeds(folder, "mesh-collider", *meshCollider, sizeof(MeshCollider));
    meshCollider->SetConvex(true);
    meshCollider->SetInflateMesh(true);
    meshCollider->SetSkinWidth(3e38f);
    WriteObjectFuzzSeeds(folder, "mesh-collider-convex-inflated-huge", *meshCollider, sizeof(MeshCollider));
    DeleteObjectLocked(meshCollider);

    WheelCollider* wheel = NewObject<WheelCollider>();
    WriteObjectFuzzSeeds(folder, "wheel-collider", *wheel, sizeof(WheelCollider));
    wheel->SetStoredValuesForTests(nan, -inf, inf, -1.0f, nan, inf);
    wheel->SetForwardFriction({0.0f, 0.0f, 0.5f, 1.0f, 1.0f});
    WriteObjectFuzzSeeds(folder, "wheel-collider-non-finite-flat-curve", *wheel, sizeof(WheelCollider));
    wheel->SetStoredValuesForTests(1e30f, 1e30f, -1e30f, 1e30f, 1e30f, -5.0f);
    WriteObjectFuzzSeeds(folder, "wheel-collider-huge", *wheel, sizeof(WheelCollider));
    DeleteObjectLocked(wheel);
    TerrainCollider* terrain = NewObject<TerrainCollider>();
    WriteObjectFuzzSeeds(folder, "terrain-collider", *terrain, sizeof(TerrainCollider));
    DeleteObjectLocked(terrain);

    // The builder's cloth: a top row fixed, a sphere pair and a capsule, as a game folder gives them.
    FuzzScene& scene = GetScene();
    const char* const clothText = R"({"m_StretchingStiffness": 0.8, "m_Friction": 0.3, "m_SolverFrequency": 240,
        "m_Coefficients": [{"maxDistance": 0, "collisionSphereDistance": 0}, {"maxDistance": 0, "collisionSphereDistance": 0},
                           {"maxDistance": 0, "collisionSphereDistance": 0}, {"maxDistance": 0, "collisionSphereDistance": 0},
                           {"maxDistance": 1, "collisionSphereDistance": 0.1}],
        "m_SphereColliders": [{"first": "sphere", "second": "sphere"}], "m_CapsuleColliders": ["capsule"]})";
    const GameReferenceResolver resolve = [&](const GameJsonValue& value, const char*, int32_t& id, core::string&) {
        if (value.text == "sphere")
            return (id = scene.sphere->GetInstanceID()), true;
        if (value.text == "capsule")
            return (id = scene.capsule->GetInstanceID()), true;
        return false;
    };
    Cloth* cloth = NewObject<Cloth>();
    GameJsonValue text;
    core::string parseError;
    GameFolderError failure;
    if (ParseGameJson(clothText, std::strlen(clothText), text, parseError) &&
        ReadObjectDescription(*cloth, text, {}, resolve, failure))
        WriteObjectFuzzSeeds(folder, "cloth-builder", *cloth, sizeof(Cloth));
    Cloth* plain = NewObject<Cloth>();
    WriteObjectFuzzSeeds(folder, "cloth", *plain, sizeof(Cloth));
    DeleteObjectLocked(plain);
    cloth->SetExternalAcceleration(Vector3f(1e30f, 0.0f, 0.0f));
    cloth->SetRandomAcceleration(Vector3f(0.0f, 1e30f, 0.0f));
    cloth->SetWorldVelocityScale(1e30f);
    WriteObjectFuzzSeeds(folder, "cloth-huge-accelerations", *cloth, sizeof(Cloth));
    DeleteObjectLocked(cloth);
}
