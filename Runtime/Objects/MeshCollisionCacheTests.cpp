/*
 * Checks the collision cache through real Mesh objects against a physics module that records calls
 * instead of cooking. The fixture installs the recorder before each test, so a mesh's requests
 * land in its lists, and the tests compare those lists with the handles the cache holds. They
 * cover which shapes the flags select, single cooking and release, release on mesh death, the
 * dirty flag, and running without physics.
 */
#include "Runtime/Objects/MeshCollisionCache.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records every cooking and release; hands out distinct fake handles.
class RecordingPhysics : public NullPhysicsModule
{
public:
    // Arguments of one cooking call; the mesh pointer is kept only to compare identity.
    struct Cook
    {
        Object* mesh;
        int kind, flags, options;
        bool identity;
        float skinWidth;
    };
    PhysicsShapeHandle CreateKitMeshFromMesh(Object& mesh, int kind, int flags, const Matrix4x4f& transform, int options,
                                float skinWidth) override
    {
        cooks.push_back({&mesh, kind, flags, options, transform.IsIdentity(0.0f), skinWidth});
        // The entry is pushed first, so the count starts at 1 and no handle is null: a first cook
        // of kind 0 gives 0x100, a second of kind 1 gives 0x201. Nothing may dereference these
        // values.
        return reinterpret_cast<PhysicsShapeHandle>(uintptr_t(0x100 * cooks.size() + kind));
    }
    void ReleaseKitObject(PxTriangleMesh* shape) override { releasedKind0.push_back(shape); }
    void ReleaseKitObject(PxConvexMesh* shape) override { releasedKind1.push_back(shape); }

    std::vector<Cook> cooks;
    // One list per overload, so a shape released through the wrong one shows up in the wrong list.
    std::vector<PhysicsShapeHandle> releasedKind0, releasedKind1;
};

class MeshCollisionCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        SetPhysicsModule(&m_Physics);
    }
    // Uninstalls the recorder before the fixture that owns it is destroyed, so no dangling module
    // pointer is left for later tests.
    void TearDown() override { SetPhysicsModule(nullptr); }

    RecordingPhysics m_Physics;
};
} // namespace

TEST_F(MeshCollisionCacheTest, UsageFlagsPickTheShapesToCook)
{
    struct Case
    {
        uint32_t flags;
        std::vector<int> kinds;
    };
    // Flags 6 also fixes the order, kind 0 before kind 1; 1 | 8 sets neither shape bit, so nothing
    // may be cooked.
    const Case cases[] = {{0, {}}, {4, {0}}, {2, {1}}, {6, {0, 1}}, {1 | 8, {}}};
    for (const Case& c : cases)
    {
        // The recorder is shared by all cases, so cooks from the previous one are dropped first.
        m_Physics.cooks.clear();
        Mesh mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked);
        mesh.SetMeshUsageFlags(c.flags);
        mesh.GetCollisionCache().CreateRequestedShapes(mesh);
        std::vector<int> kinds;
        for (const RecordingPhysics::Cook& cook : m_Physics.cooks)
        {
            kinds.push_back(cook.kind);
            EXPECT_EQ(cook.mesh, &mesh);
            EXPECT_EQ(cook.flags, 0);
            EXPECT_TRUE(cook.identity);
            EXPECT_EQ(cook.options, 0);
            EXPECT_EQ(cook.skinWidth, 0.0f);
        }
        EXPECT_EQ(kinds, c.kinds) << "flags " << c.flags;
        // Emptying the list lets the second request show that filled slots are not cooked again.
        m_Physics.cooks.clear();
        mesh.GetCollisionCache().CreateRequestedShapes(mesh);
        EXPECT_TRUE(m_Physics.cooks.empty()) << "made shapes are kept, flags " << c.flags;
    }
}

TEST_F(MeshCollisionCacheTest, ShapesAreCookedOnceAndReleasedThroughTheirOwnRelease)
{
    Mesh mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked);
    MeshCollisionCache& cache = mesh.GetCollisionCache();
    const PhysicsShapeHandle kind0 = cache.GetShapeKind0(mesh);
    EXPECT_EQ(cache.GetShapeKind0(mesh), kind0);
    const PhysicsShapeHandle kind1 = cache.GetShapeKind1(mesh);
    EXPECT_EQ(m_Physics.cooks.size(), 2u);

    cache.Release();
    EXPECT_EQ(m_Physics.releasedKind0, std::vector<PhysicsShapeHandle>{kind0});
    EXPECT_EQ(m_Physics.releasedKind1, std::vector<PhysicsShapeHandle>{kind1});
    EXPECT_EQ(cache.PeekShapeKind0(), nullptr);
    EXPECT_EQ(cache.PeekShapeKind1(), nullptr);
    // Both handles are null by now, so the release total must stay at 2.
    cache.Release();
    EXPECT_EQ(m_Physics.releasedKind0.size() + m_Physics.releasedKind1.size(), 2u) << "nothing released twice";
}

TEST_F(MeshCollisionCacheTest, AMeshReleasesItsShapesWhenItDies)
{
    PhysicsShapeHandle kind1 = nullptr;
    {
        // The inner scope destroys the mesh while the recorder is still installed, so its release
        // can be seen.
        Mesh mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked);
        kind1 = mesh.GetCollisionCache().GetShapeKind1(mesh);
    }
    EXPECT_TRUE(m_Physics.releasedKind0.empty());
    EXPECT_EQ(m_Physics.releasedKind1, std::vector<PhysicsShapeHandle>{kind1});
}

TEST_F(MeshCollisionCacheTest, DirtyOnlyWhileShapedAndClearZeroesEverything)
{
    Mesh mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked);
    MeshCollisionCache& cache = mesh.GetCollisionCache();
    // With both slots empty the mark is ignored; the same call takes effect once kind 1 exists.
    cache.MarkDirtyIfShaped();
    EXPECT_FALSE(cache.IsDirty());
    cache.GetShapeKind1(mesh);
    cache.MarkDirtyIfShaped();
    EXPECT_TRUE(cache.IsDirty());

    // Nonzero words, together with the kind 1 shape and the dirty flag set above, give Clear
    // something to reset.
    cache.m_MeshWords[0] = 7;
    cache.m_MeshWords[1] = 9;
    cache.Clear();
    EXPECT_EQ(cache.m_MeshWords[0], 0u);
    EXPECT_EQ(cache.m_MeshWords[1], 0u);
    EXPECT_EQ(cache.PeekShapeKind0(), nullptr);
    EXPECT_EQ(cache.PeekShapeKind1(), nullptr);
    EXPECT_FALSE(cache.IsDirty());
}

TEST_F(MeshCollisionCacheTest, WithoutPhysicsNothingIsCooked)
{
    // Undoes the install from SetUp; the recorder itself stays alive, so its empty list can still
    // be checked.
    SetPhysicsModule(nullptr);
    Mesh mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked);
    mesh.SetMeshUsageFlags(kMeshUsageShapeKind0 | kMeshUsageShapeKind1);
    mesh.GetCollisionCache().CreateRequestedShapes(mesh);
    // Asking directly also yields null, not just the path through the usage flags.
    EXPECT_EQ(mesh.GetCollisionCache().GetShapeKind0(mesh), nullptr);
    EXPECT_TRUE(m_Physics.cooks.empty());
}
