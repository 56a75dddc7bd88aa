/*
 * Tests primitive creation against fakes: stub components, a resource manager that records
 * requests, a physics module that records capsule heights, and replaced runtime functions for
 * meshes and materials. SetUp saves the global runtimes and installs the replacements, and
 * TearDown restores them and deletes what the tests made. InstallServices is a separate call, so a
 * test can also run with the services absent. Objects go through Keep and assets through
 * MakeAsset, which is how TearDown knows what to delete.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Primitives.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/DefaultMaterial.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kMeshClassID = 43;
constexpr int32_t kMaterialClassID = 21;

class FakeBuiltinResources : public BuiltinResourceManager
{
public:
    // The request is recorded before the lookup, so a name that is not found still shows up in
    // requests.
    Object* GetResource(const TypeRecord& type, const char* name) override
    {
        requests.emplace_back(type.className, name);
        auto found = resources.find(name);
        return found != resources.end() ? found->second : nullptr;
    }
    std::map<std::string, Object*> resources;
    std::vector<std::pair<std::string, std::string>> requests;
};

// Overrides the one slot that primitive creation calls; the others keep their empty answers.
class FakePhysics : public NullPhysicsModule
{
public:
    void SetCapsuleHeight(Component& collider, float height) override
    {
        heights.emplace_back(&collider, height);
    }
    std::vector<std::pair<Component*, float>> heights;
};

// Materials set on renderers, by renderer.
std::map<Component*, std::map<int, Object*>> s_RendererMaterials;
// Kept at namespace scope because the replacement lambdas capture nothing and so cannot reach the
// fixture's members.
Object* s_DefaultMaterial = nullptr;

class PrimitivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // Both runtimes are copied before the assignments below change them, so TearDown can put
        // back the previous functions.
        m_PreviousMeshes = GetMeshFilterAndRendererRuntime();
        m_PreviousMaterial = GetDefaultMaterialRuntime();
        GetMeshFilterAndRendererRuntime().setSharedMesh = [](Component& filter, Object* mesh)
        { static_cast<MeshFilterStub&>(filter).m_Mesh = mesh; };
        GetMeshFilterAndRendererRuntime().setMaterial = [](Component& renderer, Object* material, int index)
        { s_RendererMaterials[&renderer][index] = material; };
        GetDefaultMaterialRuntime().getDefaultMaterial = [] { return s_DefaultMaterial; };
        // The map is keyed by component address, and a new component may get the address of a
        // deleted one, so entries of an earlier test must go.
        s_RendererMaterials.clear();
    }
    void TearDown() override
    {
        // The two slots may point at m_Resources and m_Physics, which die with the fixture, so
        // they are emptied first.
        SetBuiltinResourceManager(nullptr);
        SetPhysicsModule(nullptr);
        GetMeshFilterAndRendererRuntime() = m_PreviousMeshes;
        GetDefaultMaterialRuntime() = m_PreviousMaterial;
        s_DefaultMaterial = nullptr;
        for (GameObject* go : m_GameObjects)
        {
            // Components go from last to first, which leaves the Transform at index 0 until the
            // end.
            while (go->GetComponentCount() > 0)
            {
                // The pointer is taken before the removal, because afterwards this index no longer
                // refers to the component.
                Component* component = &go->GetComponentAtIndex(go->GetComponentCount() - 1);
                go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
                DeleteObjectImmediate(component);
            }
            DeleteObjectImmediate(go);
        }
        // Assets are deleted last, after the filters that point at them.
        for (Object* asset : m_Assets)
            DeleteObjectImmediate(asset);
    }

    Object* MakeAsset(int32_t classID)
    {
        // Creates the asset as a stub of the given class; m_Assets records it for deletion in
        // TearDown.
        Object* asset = Object::Produce(GetStubComponentType(classID), 0, kMemBaseObject,
                                        ObjectCreationMode::RegisterLocked);
        m_Assets.push_back(asset);
        return asset;
    }
    // Every service present: one mesh per built-in name and a default material.
    void InstallServices()
    {
        // Each name gets an asset of its own, so a pointer comparison shows whether the right mesh
        // was chosen.
        for (const char* name : {"New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx", "Cube.fbx",
                                 "New-Plane.fbx", "Quad.fbx"})
            m_Resources.resources[name] = MakeAsset(kMeshClassID);
        s_DefaultMaterial = MakeAsset(kMaterialClassID);
        SetBuiltinResourceManager(&m_Resources);
        SetPhysicsModule(&m_Physics);
    }
    // Passes null through without recording it, so a creation expected to fail can be wrapped as
    // well.
    GameObject* Keep(GameObject* go)
    {
        if (go != nullptr)
            m_GameObjects.push_back(go);
        return go;
    }
    static std::vector<std::string> ClassNames(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(go.GetComponentAtIndex(i).GetClassName());
        return names;
    }
    // Relies on the creation order, Transform at 0 and MeshFilter at 1, and on the filter being a
    // stub; the cast checks neither.
    static Object* MeshOf(const GameObject& go)
    {
        return static_cast<MeshFilterStub&>(go.GetComponentAtIndex(1)).m_Mesh;
    }

    MeshFilterAndRendererRuntime m_PreviousMeshes{};
    DefaultMaterialRuntime m_PreviousMaterial{};
    FakeBuiltinResources m_Resources;
    FakePhysics m_Physics;
    LogCapture m_Log;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;
};

TEST_F(PrimitivesTest, CubeIsActiveWithItsComponentsInOrderMeshAndDefaultMaterial)
{
    InstallServices();
    GameObject* cube = Keep(CreatePrimitive(kPrimitiveCube));
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_TRUE(cube->IsActive());
    EXPECT_EQ(ClassNames(*cube),
              (std::vector<std::string>{"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}));
    // Comparing the whole list also proves that the mesh was asked for just once.
    EXPECT_EQ(m_Resources.requests, (std::vector<std::pair<std::string, std::string>>{{"Mesh", "Cube.fbx"}}));
    EXPECT_EQ(MeshOf(*cube), m_Resources.resources["Cube.fbx"]);
    Component* renderer = &cube->GetComponentAtIndex(3);
    EXPECT_EQ(s_RendererMaterials[renderer], (std::map<int, Object*>{{0, s_DefaultMaterial}}));
    // The cube's collider is fitted by a reset, so the capsule height slot must stay unused.
    EXPECT_TRUE(m_Physics.heights.empty());
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(PrimitivesTest, EachTypeGetsItsNameColliderMeshAndCapsuleHeight)
{
    InstallServices();
    struct Case
    {
        int type;
        const char* name;
        const char* collider;
        const char* mesh;
        bool capsuleHeight;
        bool colliderReset;
    };
    // Repeats the expected values apart from the table in the implementation, so a changed or
    // swapped row there fails here.
    const Case cases[] = {
        {kPrimitiveSphere, "Sphere", "SphereCollider", "New-Sphere.fbx", false, false},
        {kPrimitiveCapsule, "Capsule", "CapsuleCollider", "New-Capsule.fbx", true, false},
        {kPrimitiveCylinder, "Cylinder", "CapsuleCollider", "New-Cylinder.fbx", true, false},
        {kPrimitiveCube, "Cube", "BoxCollider", "Cube.fbx", false, true},
        {kPrimitivePlane, "Plane", "MeshCollider", "New-Plane.fbx", false, true},
        {kPrimitiveQuad, "Quad", "MeshCollider", "Quad.fbx", false, true},
    };
    // Adding a component resets it already; the fitted colliders are reset once more.
    GameObject* scratch = Keep(CreateGameObjectWithComponents("Scratch", "BoxCollider", nullptr));
    // The baseline is measured rather than assumed. If creation counts 1 reset, a cube's collider
    // must show 2 and a sphere's 1.
    const int resetsAtCreation = GetStubResetCount(scratch->GetComponentAtIndex(1));
    ASSERT_GT(resetsAtCreation, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size check below counts this primitive's calls alone.
        m_Physics.heights.clear();
        GameObject* go = Keep(CreatePrimitive(c.type));
        ASSERT_NE(go, nullptr);
        EXPECT_STREQ(go->GetName(), c.name);
        EXPECT_EQ(ClassNames(*go),
                  (std::vector<std::string>{"Transform", "MeshFilter", c.collider, "MeshRenderer"}));
        EXPECT_EQ(MeshOf(*go), m_Resources.resources[c.mesh]);
        EXPECT_EQ(GetStubResetCount(go->GetComponentAtIndex(2)),
                  resetsAtCreation + (c.colliderReset ? 1 : 0));
        if (c.capsuleHeight)
        {
            ASSERT_EQ(m_Physics.heights.size(), 1u);
            // Index 2 is the collider, after the Transform and the MeshFilter.
            EXPECT_EQ(m_Physics.heights[0].first, &go->GetComponentAtIndex(2));
            EXPECT_EQ(m_Physics.heights[0].second, 2.0f);
        }
        else
            EXPECT_TRUE(m_Physics.heights.empty());
    }
}

TEST_F(PrimitivesTest, TypesOutsideTheTableCreateNothing)
{
    InstallServices();
    // 6 equals kPrimitiveTypeCount, the first value past the table, and -1 is the first below it.
    for (int type : {6, -1, 1000})
    {
        EXPECT_EQ(Keep(CreatePrimitive(type)), nullptr) << type;
        EXPECT_EQ(Keep(CreatePrimitiveNamed("Odd", type)), nullptr) << type;
    }
    // No request and no material means that the type was rejected before any of the building steps
    // ran.
    EXPECT_TRUE(m_Resources.requests.empty());
    EXPECT_TRUE(s_RendererMaterials.empty());
}

TEST_F(PrimitivesTest, NamedPrimitiveAndMissingServicesLeaveDefaults)
{
    // No built-in resources, no physics module and no default material.
    GameObject* capsule = Keep(CreatePrimitiveNamed("Pill", kPrimitiveCapsule));
    ASSERT_NE(capsule, nullptr);
    EXPECT_STREQ(capsule->GetName(), "Pill");
    EXPECT_EQ(ClassNames(*capsule),
              (std::vector<std::string>{"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}));
    EXPECT_EQ(MeshOf(*capsule), nullptr);
    // The setter must have been called with null. Had it been skipped, operator[] would insert an
    // empty map here and the comparison would fail.
    EXPECT_EQ(s_RendererMaterials[&capsule->GetComponentAtIndex(3)], (std::map<int, Object*>{{0, nullptr}}));

    // A manager without the resource answers null too.
    SetBuiltinResourceManager(&m_Resources);
    GameObject* quad = Keep(CreatePrimitive(kPrimitiveQuad));
    ASSERT_NE(quad, nullptr);
    // The capsule was made before the manager was installed, so the quad's request is the only
    // one.
    EXPECT_EQ(m_Resources.requests, (std::vector<std::pair<std::string, std::string>>{{"Mesh", "Quad.fbx"}}));
    EXPECT_EQ(MeshOf(*quad), nullptr);
    // Missing services and resources are accepted silently, without a log message.
    EXPECT_EQ(m_Log.Count(), 0u);
}
} // namespace
