// The physics module's interface object as other modules reach it: publication at initialize and
// cleanup, the collider geometry other modules read, and the colliders found under an object.
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/Bindings/PhysicsContactBindings.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <string>
#include <vector>

namespace
{
// Rotates v by q as v + 2w(u x v) + 2u x (u x v), with u the vector part of q. This holds only for
// a unit quaternion, as nothing is normalized here. With q = (0, 0.7071, 0, 0.7071) and v = (1, 0,
// 0), t2 is (0, 0, -1.4142) and c is (-1, 0, 0), which gives (0, 0, -1): a quarter turn about y
// takes +x to -z.
Vector3f GeometryRotated(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const auto cross = [](const Vector3f& a, const Vector3f& b) {
        return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    const Vector3f t = cross(u, v);
    const Vector3f t2(2.0f * t.x, 2.0f * t.y, 2.0f * t.z);
    const Vector3f c = cross(u, t2);
    return Vector3f(v.x + q.w * t2.x + c.x, v.y + q.w * t2.y + c.y, v.z + q.w * t2.z + c.z);
}

// The tolerance is absolute and applies to each axis by itself, which suits the small values used
// here. The checks don't stop the test, so one failure can show all three axes, with `what` naming
// the quantity.
void ExpectGeometryNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Publishes the module interface around each test, on top of the physics set-up of the base
// fixture. Tests act through `physics` and check the outcome on the concrete components, or the
// other way round.
class PhysicsModuleTest : public PhysicsManagerTest
{
protected:
    // The base set-up comes first and the interface is created on top of it; TearDown undoes the
    // two in the opposite order.
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        CreatePhysicsModuleInterface();
        physics = GetPhysicsModule();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // `physics` without a null check.
        ASSERT_NE(physics, nullptr);
    }
    void TearDown() override
    {
        DestroyPhysicsModuleInterface();
        PhysicsManagerTest::TearDown();
    }
    // The result is dereferenced unchecked, so `kind` must name a component that can be added to
    // this object. Callers cast the reference down to the type they named.
    Component& Add(GameObject& object, const char* kind)
    {
        return *static_cast<Component*>(AddComponentByName(object, kind, nullptr));
    }
    // Valid only until DestroyPhysicsModuleInterface runs; a test that recreates the interface has
    // to fetch it again.
    IPhysics* physics = nullptr;
};

// A virtual operation's place in its class's table: this ABI keeps a virtual member pointer as
// one plus the entry's byte offset.
template <typename Member>
size_t TableSlotOf(Member member)
{
    // Mirrors the two words of a member function pointer: the function part, and the adjustment
    // applied to `this`.
    struct
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    // Stops the build where member pointers have another size, since the decoding below would then
    // read the wrong bytes.
    static_assert(sizeof(Member) == sizeof(raw));
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof(raw));
    // An odd value marks a virtual function. With 8-byte pointers, slot 3 is stored as 1 + 3 * 8 =
    // 25, and (25 - 1) / 8 gives 3 again. An even value is the address of a non-virtual function;
    // it yields size_t(-1), which equals no slot.
    return raw.pointer % 2 == 1 ? (raw.pointer - 1) / sizeof(void*) : size_t(-1);
}

// Compares three things for each slot: its position in the shared slot list, the name listed
// there, and the place the compiler gave the function in the table. Inserting, moving or removing
// a virtual function ahead of others shifts their places and fails here, so the class and the list
// have to change together.
TEST(PhysicsModuleSlots, TheInterfaceIsOneTableOfTwentyOperationsInTheModulesSlotOrder)
{
    static_assert(sizeof(IPhysics) == sizeof(void*), "no fields, one table pointer");
    static_assert(std::is_abstract_v<IPhysics>, "every slot is the module's to fill");
    struct Row
    {
        const char* name;
        // The slot decoded from the compiled class, not a number typed by hand.
        size_t declared;
    };
    using IPhysicsRelease0 = void (IPhysics::*)(PxTriangleMesh*);
    using IPhysicsRelease1 = void (IPhysics::*)(PxHeightField*);
    using IPhysicsRelease2 = void (IPhysics::*)(PxConvexMesh*);
    // The module's list, slot by slot.
    const Row expected[] = {
        {"ForEachColliderInBox", TableSlotOf(&IPhysics::ForEachColliderInBox)},
        {"GetColliderGeometry", TableSlotOf(&IPhysics::GetColliderGeometry)},
        {"GetCollidersInChildren", TableSlotOf(&IPhysics::GetCollidersInChildren)},
        {"SetRigidbodyState", TableSlotOf(&IPhysics::SetRigidbodyState)},
        {"GetRigidbodyState", TableSlotOf(&IPhysics::GetRigidbodyState)},
        {"GetVelocity", TableSlotOf(&IPhysics::GetVelocity)},
        {"GetGravity", TableSlotOf(&IPhysics::GetGravity)},
        {"IsKinematic", TableSlotOf(&IPhysics::IsKinematic)},
        {"SetCapsuleHeight", TableSlotOf(&IPhysics::SetCapsuleHeight)},
        {"ConvertCollisionToScripting", TableSlotOf(&IPhysics::ConvertCollisionToScripting)},
        {"GetColliderMaterial", TableSlotOf(&IPhysics::GetColliderMaterial)},
        {"GetMeshColliderMesh", TableSlotOf(&IPhysics::GetMeshColliderMesh)},
        {"CreateKitMeshFromMesh", TableSlotOf(&IPhysics::CreateKitMeshFromMesh)},
        {"CookMeshToBytes", TableSlotOf(&IPhysics::CookMeshToBytes)},
        {"ReleaseKitObject", TableSlotOf(static_cast<IPhysicsRelease0>(&IPhysics::ReleaseKitObject))},
        {"CreateHeightField", TableSlotOf(&IPhysics::CreateHeightField)},
        {"ReleaseKitObject", TableSlotOf(static_cast<IPhysicsRelease1>(&IPhysics::ReleaseKitObject))},
        {"ReleaseKitObject", TableSlotOf(static_cast<IPhysicsRelease2>(&IPhysics::ReleaseKitObject))},
        {"CreateKitMeshFromBytes", TableSlotOf(&IPhysics::CreateKitMeshFromBytes)},
        {"FreeMemory", TableSlotOf(&IPhysics::FreeMemory)},
    };
    // One entry of the shared slot list, which states its slot number explicitly.
    struct ListedRow
    {
        size_t slot;
        const char* name;
    };
    // The included list is expanded with a local macro, so each of its entries becomes an
    // initializer of slot number and stringized name.
    const ListedRow listed[] = {
#define PHYSICS_MODULE_SLOT(slot, name) {slot, #name},
#include "Runtime/Objects/PhysicsModuleSlots.inc"
#undef PHYSICS_MODULE_SLOT
    };
    // Fatal, because the loop below indexes both arrays with one bound.
    ASSERT_EQ(std::size(listed), std::size(expected));
    // Names alone can't tell slots 14, 16 and 17 apart, since all three are overloads of
    // ReleaseKitObject. The casts in the expected table select the overload, and the comparison of
    // `declared` proves that each one sits in its own slot.
    for (size_t slot = 0; slot < std::size(expected); ++slot)
    {
        EXPECT_EQ(listed[slot].slot, slot);
        EXPECT_STREQ(listed[slot].name, expected[slot].name) << "slot " << slot;
        EXPECT_EQ(expected[slot].declared, slot) << expected[slot].name << " sits in another slot";
    }
}

// Walks through the interface on one object carrying a body and a capsule, then passes each call a
// component of the wrong type or unusable data where that applies. The steps build on each other:
// `read`, `capsule` and `body` keep their state from one block to the next.
TEST_F(PhysicsModuleTest, TheRegisteredModuleIsPublishedAtInitializeAndEverySlotReachesThePhysicsObjects)
{
    // The engine start-up ran the module's registration: its callbacks are in the registry.
    EXPECT_TRUE(GetModuleRegistry().initializeCallbacks.IsRegistered(&CreatePhysicsModuleInterface));
    EXPECT_TRUE(GetModuleRegistry().cleanupCallbacks.IsRegistered(&DestroyPhysicsModuleInterface));
    EXPECT_TRUE(GetModuleRegistry().internalCallCallbacks.IsRegistered(&RegisterPhysicsContactsInternalCalls));
    // The interface object has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(physics) % 16, 0u);

    // Gravity is set on the manager and read through the interface, which shows that both reach
    // the same value. The getter fills its argument and also returns the vector, so both results
    // are checked.
    manager->SetGravity(Vector3f(0.0f, -3.0f, 1.0f));
    Vector3f gravity;
    ExpectGeometryNear(physics->GetGravity(gravity), Vector3f(0.0f, -3.0f, 1.0f), "gravity");
    ExpectGeometryNear(gravity, Vector3f(0.0f, -3.0f, 1.0f), "gravity out");

    GameObject& object = MakeObject("Body");
    Rigidbody& body = static_cast<Rigidbody&>(Add(object, "Rigidbody"));
    CapsuleCollider& capsule = static_cast<CapsuleCollider&>(Add(object, "CapsuleCollider"));
    PhysicsRigidbodyState state;
    state.position = Vector3f(1.0f, 2.0f, 3.0f);
    // A quarter turn about y, since sin 45 and cos 45 degrees are both the square root of one
    // half.
    state.rotation = Quaternionf{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    state.velocity = Vector3f(0.0f, 4.0f, 0.0f);
    state.angularVelocity = Vector3f(0.5f, 0.0f, 0.0f);
    physics->SetRigidbodyState(body, state);
    PhysicsRigidbodyState read;
    physics->GetRigidbodyState(body, read);
    ExpectGeometryNear(read.position, state.position, "position");
    // Compares a rotated axis rather than the four components, because q and -q describe the same
    // rotation and the physics engine may hand back either.
    ExpectGeometryNear(GeometryRotated(read.rotation, Vector3f(1, 0, 0)), Vector3f(0, 0, -1), "rotation");
    ExpectGeometryNear(read.velocity, state.velocity, "velocity");
    ExpectGeometryNear(read.angularVelocity, state.angularVelocity, "angular velocity");
    Vector3f velocity;
    ExpectGeometryNear(physics->GetVelocity(velocity, body), state.velocity, "slot 5");
    ExpectGeometryNear(velocity, state.velocity, "slot 5 out");
    EXPECT_FALSE(physics->IsKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics->IsKinematic(body));
    // Not a body: nothing is touched, the answers are empty.
    EXPECT_FALSE(physics->IsKinematic(capsule));
    // `read` still holds the velocity (0, 4, 0) from the body above, so the zero checked next
    // proves that the call resets the state instead of leaving it alone.
    physics->GetRigidbodyState(capsule, read);
    ExpectGeometryNear(read.velocity, Vector3f(0, 0, 0), "not a body");

    physics->SetCapsuleHeight(capsule, 3.5f);
    EXPECT_FLOAT_EQ(capsule.GetHeight(), 3.5f);
    // A body has no capsule height; the call only has to return without effect.
    physics->SetCapsuleHeight(body, 9.0f);

    // An instance ID of 0 stands for no material, both for a collider without one and, further
    // down, for a component that is no collider.
    EXPECT_EQ(physics->GetColliderMaterial(capsule), 0);
    // Produced directly instead of being added to an object as a component, so Reset and
    // AwakeFromLoad are called here by hand before the collider uses it.
    PhysicMaterial* material = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    material->Reset();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    objects.push_back(material);
    capsule.SetMaterial(material);
    EXPECT_EQ(physics->GetColliderMaterial(capsule), material->GetInstanceID());
    EXPECT_EQ(physics->GetColliderMaterial(body), 0);

    // The mesh slots answer "none" for what is not a mesh collider or a mesh, or not cooked bytes
    // (MeshColliderTests cover them on meshes).
    EXPECT_EQ(physics->GetMeshColliderMesh(capsule), 0);
    EXPECT_EQ(physics->CreateKitMeshFromMesh(capsule, 0, 0, Matrix4x4f(), 0, 0.0f), nullptr);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The list starts with one byte, so finding it empty afterwards proves that a refused cook
    // clears it.
    bytes.push_back(1);
    EXPECT_FALSE(physics->CookMeshToBytes(capsule, 1, bytes));
    EXPECT_TRUE(bytes.empty());
    const uint8_t baked[4] = {1, 2, 3, 4};
    {
        // The capture has its own scope, so it covers this one call: bytes that can't be read must
        // give null and exactly one log message.
        LogCapture capture;
        EXPECT_EQ(physics->CreateKitMeshFromBytes(true, baked, sizeof(baked)), nullptr);
        EXPECT_EQ(capture.Count(), 1u);
    }
    EXPECT_EQ(physics->ConvertCollisionToScripting(nullptr), nullptr);
    physics->FreeMemory(::operator new(64)); // freed with the operator that made it

    // Slot 15 makes the kit's height field; its release is safe once, and for a field that is gone.
    PxHeightFieldSample samples[4];
    // Samples are stored row by row, so row 1, column 1 of a grid with 2 columns is index 1 * 2 +
    // 1 = 3. Reading 7 back at (1, 1) confirms the layout and the stride.
    samples[3].height = 7;
    PxHeightFieldDesc field;
    field.nbRows = 2;
    field.nbColumns = 2;
    field.samples.data = samples;
    field.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* heightField = physics->CreateHeightField(field);
    ASSERT_NE(heightField, nullptr);
    EXPECT_EQ(heightField->getHeight(1, 1), 7.0f);
    physics->ReleaseKitObject(heightField);
    EXPECT_FALSE(PxKitIsLiveHeightField(heightField));
    physics->ReleaseKitObject(heightField);
    // A height field needs at least two rows and two columns to form a cell, so one row must be
    // refused with null.
    field.nbRows = 1;
    {
        LogCapture capture;
        EXPECT_EQ(physics->CreateHeightField(field), nullptr);
    }

    // The slot must be null between the two calls. The old pointer is stale after the destroy
    // call, hence the new fetch, and the interface is left published for TearDown to destroy.
    DestroyPhysicsModuleInterface();
    EXPECT_EQ(GetPhysicsModule(), nullptr);
    CreatePhysicsModuleInterface();
    EXPECT_NE(GetPhysicsModule(), nullptr);
    physics = GetPhysicsModule();
}

// Adds each kind of component to a moved and scaled object of its own and compares the world-space
// shape reported for it. The position has a different value on each axis, so swapped axes would
// show.
TEST_F(PhysicsModuleTest, ColliderGeometryGivesEachPrimitivesWorldShapeAndRefusesOtherComponents)
{
    struct Case
    {
        const char* kind;
        Vector3f scale;
        int direction;      // capsules only
        int expectedKind;   // -1: refused
        // World size in the shape's own frame. The default sphere has diameter 1 and takes the
        // largest absolute scale, so (1, -3, 2) gives 3 on every axis. A capsule has its full
        // height, caps included, in y whatever its direction.
        Vector3f size;
        // Where the reported rotation takes +y. Directions 0, 1 and 2 lay the capsule along x, y
        // and z, and this is the only expected value that differs between the three capsule rows.
        Vector3f localYGoesTo;
    };
    const Case cases[] = {
        {"BoxCollider", Vector3f(2, 1, 1), 1, PhysicsColliderGeometry::kBox, Vector3f(2, 1, 1), Vector3f(0, 1, 0)},
        {"SphereCollider", Vector3f(1, -3, 2), 1, PhysicsColliderGeometry::kSphere, Vector3f(3, 3, 3), Vector3f(0, 1, 0)},
        {"CapsuleCollider", Vector3f(1, 1, 1), 1, PhysicsColliderGeometry::kCapsule, Vector3f(1, 3, 1), Vector3f(0, 1, 0)},
        {"CapsuleCollider", Vector3f(1, 1, 1), 0, PhysicsColliderGeometry::kCapsule, Vector3f(1, 3, 1), Vector3f(1, 0, 0)},
        {"CapsuleCollider", Vector3f(1, 1, 1), 2, PhysicsColliderGeometry::kCapsule, Vector3f(1, 3, 1), Vector3f(0, 0, 1)},
        {"Rigidbody", Vector3f(1, 1, 1), 1, -1, Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
        {"ConstantForce", Vector3f(1, 1, 1), 1, -1, Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        GameObject& object = MakeObject(c.kind);
        TransformOf(object).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        TransformOf(object).SetLocalScale(c.scale);
        Component& component = Add(object, c.kind);
        if (c.expectedKind == PhysicsColliderGeometry::kCapsule)
        {
            static_cast<CapsuleCollider&>(component).SetDirection(c.direction);
            static_cast<CapsuleCollider&>(component).SetHeight(3.0f); // radius 0.5: cylinder 2
        }
        PhysicsColliderGeometry geometry;
        const bool found = physics->GetColliderGeometry(component, geometry);
        EXPECT_EQ(found, c.expectedKind >= 0) << c.kind;
        // Checked before the refusal is handled, because the component is recorded in the geometry
        // even when the call answers false. The other fields are compared only for a shape that
        // was found.
        EXPECT_EQ(geometry.collider, &component) << c.kind;
        if (!found)
            continue;
        EXPECT_EQ(geometry.kind, c.expectedKind) << c.kind << " " << c.direction;
        EXPECT_EQ(geometry.mesh, nullptr);
        ExpectGeometryNear(geometry.size, c.size, c.kind);
        ExpectGeometryNear(geometry.position, Vector3f(1.0f, 2.0f, 3.0f), c.kind);
        ExpectGeometryNear(GeometryRotated(geometry.rotation, Vector3f(0, 1, 0)), c.localYGoesTo, c.kind);
    }
}

// Builds Root (disabled box) over Child (sphere and body) over Hidden (inactive, with an enabled
// capsule). Each collider is thus held back by at most one of the two conditions, and the four
// cases show that the flags work independently.
TEST_F(PhysicsModuleTest, CollidersInChildrenDropDisabledOnesUnlessAskedAndSkipInactiveObjectsUnlessAsked)
{
    GameObject& root = MakeObject("Root");
    Component& box = Add(root, "BoxCollider");
    GameObject& child = MakeObject("Child", &TransformOf(root));
    Component& sphere = Add(child, "SphereCollider");
    // Not a collider, so it must not turn up in any of the lists.
    Add(child, "Rigidbody");
    GameObject& hidden = MakeObject("Hidden", &TransformOf(child));
    Component& capsule = Add(hidden, "CapsuleCollider");
    hidden.SetActive(false);
    static_cast<Collider&>(box).SetEnabled(false);

    struct Case
    {
        bool includeInactive, includeDisabled;
        std::vector<Component*> expected; // sorted by address: the order may change when dropping
    };
    const Case cases[] = {
        {false, false, {&sphere}},
        {true, false, {&sphere, &capsule}},
        {false, true, {&box, &sphere}},
        {true, true, {&box, &sphere, &capsule}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Component*> found(kMemTempAlloc);
        found.push_back(&box); // the list is replaced, not appended to
        physics->GetCollidersInChildren(root, c.includeInactive, c.includeDisabled, found);
        std::vector<Component*> got(found.begin(), found.end());
        std::vector<Component*> expected = c.expected;
        // The order is only compared when disabled colliders are kept. Nothing is then removed
        // from the list, so it still shows the order of the walk.
        if (c.includeDisabled)
        {
            EXPECT_EQ(got, expected) << "depth first, in list order";
        }
        // Both lists are sorted by address, so only the set of colliders counts in this
        // comparison.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << c.includeInactive << c.includeDisabled;
    }
}
} // namespace

namespace
{
// The module's full class list in registration order; classes not built yet are simply absent
// from the registration rows, and those present must keep this relative order.
TEST(PhysicsModuleClasses, TheRegisteredClassesFollowTheModulesClassOrder)
{
    // The position in this list is what the test compares, so a new class belongs at its
    // registration position, not at the end.
    const std::vector<std::string> order = {
        "Rigidbody",       "PhysicsManager", "Collider",        "Joint",
        "HingeJoint",      "MeshCollider",   "BoxCollider",     "ConstantForce",
        "PhysicMaterial",  "SphereCollider", "CapsuleCollider", "FixedJoint",
        "CharacterController", "CharacterJoint", "SpringJoint", "ConfigurableJoint"};
    // The registration rows are expanded to their class names only, in the order in which they
    // stand.
    const std::vector<std::string> registered = {
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) #Class,
#include "Runtime/Physics/PhysicsClasses.inc"
#undef ENGINE_CLASS
    };
    // The lowest position the next class may have. Gaps are allowed: after Rigidbody at 0,
    // Collider at 2 passes and moves this to 3. PhysicsManager at 1 would then fail, and so would
    // a second Collider.
    size_t next = 0;
    for (const std::string& name : registered)
    {
        const auto at = std::find(order.begin(), order.end(), name);
        // Fatal, because the position computed next is meaningless for a name that was not found.
        ASSERT_NE(at, order.end()) << name << " is not one of the module's classes";
        const size_t index = static_cast<size_t>(at - order.begin());
        EXPECT_GE(index, next) << name << " is registered out of order";
        next = index + 1;
    }
    // Each registered class is known to the type registry under its own name.
    ASSERT_TRUE(StartPhysicsEngineOnce());
    ASSERT_NE(GetTypeRegistry(), nullptr);
    for (const std::string& name : registered)
        EXPECT_NE(GetTypeRegistry()->FindTypeByName(name.c_str(), false), nullptr) << name;
    // The wheel collider is not one of them: the vehicles module registers it, a collider kind.
    EXPECT_EQ(std::find(registered.begin(), registered.end(), "WheelCollider"), registered.end());
    // Looked up by its persistent ID, so the checks that follow tie that ID to the name and to
    // Collider as the direct base.
    const TypeRecord* wheel = FindTypeByPersistentID(146);
    ASSERT_NE(wheel, nullptr);
    EXPECT_STREQ(wheel->className, "WheelCollider");
    EXPECT_EQ(wheel->baseType, &Collider::s_TypeRecord);
}
} // namespace
