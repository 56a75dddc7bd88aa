// The physics module's interface object as other modules reach it: publication at initialize and
// cleanup, the collider geometry other modules read, and the colliders found under an object.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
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

void ExpectGeometryNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class PhysicsModuleTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        CreatePhysicsModuleInterface();
        physics = GetPhysicsModule();
        ASSERT_NE(physics, nullptr);
    }
    void TearDown() override
    {
        DestroyPhysicsModuleInterface();
        PhysicsManagerTest::TearDown();
    }
    Component& Add(GameObject& object, const char* kind)
    {
        return *static_cast<Component*>(AddComponentByName(object, kind, nullptr));
    }
    IPhysics* physics = nullptr;
};

TEST_F(PhysicsModuleTest, TheModulePublishesItselfGivesTheManagersGravityAndSetsCapsuleHeights)
{
    manager->SetGravity(Vector3f(0.0f, -3.0f, 1.0f));
    Vector3f gravity;
    ASSERT_TRUE(physics->GetGravity(gravity));
    ExpectGeometryNear(gravity, Vector3f(0.0f, -3.0f, 1.0f), "gravity");

    GameObject& object = MakeObject("Capsule");
    CapsuleCollider& capsule = static_cast<CapsuleCollider&>(Add(object, "CapsuleCollider"));
    physics->SetCapsuleColliderHeight(capsule, 3.5f);
    EXPECT_FLOAT_EQ(capsule.GetHeight(), 3.5f);
    // Not a capsule: nothing is touched and nothing breaks.
    physics->SetCapsuleColliderHeight(Add(object, "Rigidbody"), 9.0f);
    EXPECT_EQ(physics->CookMesh(capsule, 0, 0, Matrix4x4f(), 0, 0.0f), nullptr);

    DestroyPhysicsModuleInterface();
    EXPECT_EQ(GetPhysicsModule(), nullptr);
    CreatePhysicsModuleInterface();
    EXPECT_NE(GetPhysicsModule(), nullptr);
}

TEST_F(PhysicsModuleTest, ColliderGeometryGivesEachPrimitivesWorldShapeAndRefusesOtherComponents)
{
    struct Case
    {
        const char* kind;
        Vector3f scale;
        int direction;      // capsules only
        int expectedKind;   // -1: refused
        Vector3f size;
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

TEST_F(PhysicsModuleTest, CollidersInChildrenDropDisabledOnesUnlessAskedAndSkipInactiveObjectsUnlessAsked)
{
    GameObject& root = MakeObject("Root");
    Component& box = Add(root, "BoxCollider");
    GameObject& child = MakeObject("Child", &TransformOf(root));
    Component& sphere = Add(child, "SphereCollider");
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
        if (c.includeDisabled)
        {
            EXPECT_EQ(got, expected) << "depth first, in list order";
        }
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
    const std::vector<std::string> order = {
        "Rigidbody",       "PhysicsManager", "Collider",        "Joint",
        "HingeJoint",      "MeshCollider",   "BoxCollider",     "ConstantForce",
        "PhysicMaterial",  "SphereCollider", "CapsuleCollider", "FixedJoint",
        "CharacterController", "CharacterJoint", "SpringJoint", "ConfigurableJoint"};
    const std::vector<std::string> registered = {
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) #Class,
#include "Runtime/Physics/PhysicsClasses.inc"
#undef ENGINE_CLASS
    };
    size_t next = 0;
    for (const std::string& name : registered)
    {
        const auto at = std::find(order.begin(), order.end(), name);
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
}
} // namespace
