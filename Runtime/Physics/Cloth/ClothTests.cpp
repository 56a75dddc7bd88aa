// The Cloth component over a real skinned mesh renderer and the real cloth step: creation and its
// refusals, the setters' clamps, colliders, hanging and write-back, enabling and fading, the
// random generator and the stored form.
#include "Runtime/Physics/Cloth/Cloth.h"

#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Kit/PxKitCloth.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/SerializeUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The figures in the tests follow from this: 25 vertices, 16 cells, 32 triangles, and a top row at
// indices 20 to 24.
constexpr int kGrid = 5; // vertices per side of the 1 x 1 plane in XZ

// Owns what a test makes and destroys it afterwards. MakeCloth overwrites the renderer member on
// each call with a mesh, and SkinnedPosition reads through that member, so a test with two cloths
// has to keep track of whose renderer is in it.
class ClothTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // The player loop flags are global and outlive the test, so the old value is kept here and
        // put back in TearDown.
        m_SavedPlaying = GetPlayerLoopFlags().worldPlaying;
        GetPlayerLoopFlags().worldPlaying = true;
        GetTimeManager()->SetFixedDeltaTime(0.02f);
    }
    void TearDown() override
    {
        // Game objects go before the meshes because their renderers still point at them, and in
        // reverse order of creation, so later objects go before those they may build on.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        objects.clear();
        for (Mesh* mesh : meshes)
            DestroyObjectChecked(mesh, true);
        meshes.clear();
        // The scene of the cloth module is released once the cloths in it are gone, and before the
        // physics fixture underneath is taken down.
        if (ICloth* module = GetClothModule())
            module->ReleaseScene();
        GetPlayerLoopFlags().worldPlaying = m_SavedPlaying;
        PhysicsManagerTest::TearDown();
    }

    // Builds an n by n grid with vertex index z * n + x. n must be at least 2, since the spacing
    // divides by n - 1, and at most 256 for the 16-bit indices. The mesh is recorded for TearDown,
    // so callers don't destroy it.
    Mesh& MakeGrid(int n = kGrid)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        std::vector<Vector3f> positions, normals;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                // Maps 0..n-1 to -0.5..0.5. With n = 5 the spacing is 0.25, vertex 0 lies at
                // (-0.5, 0, -0.5) and vertex 20 at (-0.5, 0, 0.5).
                positions.push_back(Vector3f(float(x) / float(n - 1) - 0.5f, 0.0f, float(z) / float(n - 1) - 0.5f));
                normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
            }
        std::vector<uint16_t> indices;
        for (int z = 0; z + 1 < n; ++z)
            for (int x = 0; x + 1 < n; ++x)
            {
                // The corners of one cell: a and b on the near row, c and d one row further in z.
                // For the first cell of a 5-wide grid they are 0, 1, 5 and 6, giving triangles
                // 0-5-1 and 1-5-6, both wound to face up like the normals.
                const uint16_t a = uint16_t(z * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        meshes.push_back(mesh);
        return *mesh;
    }

    // A game object at the position with a visible skinned renderer of the mesh (none when null)
    // and a Cloth added after it, as AddComponent makes one.
    Cloth& MakeCloth(Mesh* mesh, const Vector3f& position = Vector3f(0.0f, 2.0f, 0.0f), const char* name = "Cloth")
    {
        GameObject& object = MakeObject(name);
        // Placed before the Cloth is added, because adding it already creates the kit cloth, which
        // should start from the final pose.
        TransformOf(object).SetPosition(position);
        if (mesh != nullptr)
        {
            renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(object, "SkinnedMeshRenderer", nullptr));
            renderer->SetSharedMesh(mesh);
            // Told by hand: Frame runs just the late update and the cloth step, so nothing in
            // these tests would otherwise report the renderer as visible.
            renderer->RendererBecameVisible();
        }
        AddComponentByName(object, "Cloth", nullptr);
        if (mesh != nullptr)
        {
            // Adding the Cloth must also have linked it to the renderer, since the renderer is
            // where the simulated vertices are written.
            EXPECT_EQ(renderer->GetCloth(), object.QueryComponentByType(Cloth::s_TypeRecord));
        }
        return *static_cast<Cloth*>(object.QueryComponentByType(Cloth::s_TypeRecord));
    }
    // The top row (largest z) fixed, the rest free.
    static void FixTopRow(Cloth& cloth)
    {
        // SetCoefficients refuses any count other than the vertex count, so the whole array is
        // copied, five entries are changed and all of it is handed back. The row index assumes a
        // kGrid mesh.
        std::vector<ClothConstrainCoefficients> coefficients(cloth.GetCoefficients().begin(), cloth.GetCoefficients().end());
        for (int x = 0; x < kGrid; ++x)
            coefficients[size_t((kGrid - 1) * kGrid + x)].maxDistance = 0.0f;
        // A failed ASSERT leaves this helper alone, not the test that called it.
        ASSERT_TRUE(cloth.SetCoefficients(coefficients.data(), coefficients.size()));
    }
    // One frame as the player runs it: the late behaviours, then the cloth step.
    void Frame(Cloth& cloth, float dt)
    {
        // LateUpdate runs for the given cloth, but the step takes no cloth and advances all of
        // them in the scene. Calling Frame for two cloths in one iteration would therefore
        // simulate both twice. Results are read after the finish call.
        cloth.LateUpdate();
        ClothStartSimulation(dt, true);
        ClothFinishSimulation();
    }
    // Reads a vertex position from the start of its record in the renderer's output. The stride is
    // the buffer size divided by 25, so this holds for a kGrid mesh alone; memcpy avoids any
    // demand on alignment.
    Vector3f SkinnedPosition(int vertex) const
    {
        Vector3f p;
        std::memcpy(&p, renderer->GetClothVertices().data() + size_t(vertex) * (renderer->GetClothVertices().size() / (kGrid * kGrid)),
                    sizeof(p));
        return p;
    }

    std::vector<Mesh*> meshes;
    // The renderer of the latest MakeCloth call that was given a mesh.
    SkinnedMeshRenderer* renderer = nullptr;
    bool m_SavedPlaying = false;
};

TEST_F(ClothTest, CreationRefusalsAreLoggedAndLeaveNoKitCloth)
{
    {
        // Adding a Cloth brings its renderer; one placed past the checks finds none.
        LogCapture log;
        GameObject& object = MakeObject("NoRenderer");
        auto& cloth = *static_cast<Cloth*>(AddComponentUnchecked(object, Cloth::s_TypeRecord.persistentTypeID));
        EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"));
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    }
    {
        LogCapture log;
        GameObject& object = MakeObject("Flat");
        // The zero scale has to be in place before the Cloth is added, since the refusal under
        // test happens during that call.
        TransformOf(object).SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
        auto* r = static_cast<SkinnedMeshRenderer*>(AddComponentByName(object, "SkinnedMeshRenderer", nullptr));
        r->SetSharedMesh(&MakeGrid());
        AddComponentByName(object, "Cloth", nullptr);
        Cloth& cloth = *static_cast<Cloth*>(object.QueryComponentByType(Cloth::s_TypeRecord));
        EXPECT_TRUE(log.Contains("Cannot initialise Cloth: scale is zero!"));
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    }
    {
        // All fixed: logged once, no kit cloth, and the steps after never simulate it.
        Cloth& cloth = MakeCloth(&MakeGrid(), Vector3f(0, 2, 0), "AllFixed");
        // With the default coefficients the same mesh does get a kit cloth, so the refusal further
        // down is due to the coefficients.
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        std::vector<ClothConstrainCoefficients> fixed(cloth.GetCoefficients().size(), ClothConstrainCoefficients{0.0f, 0.0f});
        ASSERT_TRUE(cloth.SetCoefficients(fixed.data(), fixed.size()));
        // Capturing starts after the first creation, so the count covers the rebuild and the three
        // frames after it.
        LogCapture log;
        // The coefficients belong to the component and survive Release, so Create meets them all
        // at 0.
        cloth.Release();
        cloth.Create();
        EXPECT_EQ(log.CountContaining("All cloth particles are fixed so the Cloth component is not initialized"), 1u);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        for (int i = 0; i < 3; ++i)
            Frame(cloth, 0.02f);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        EXPECT_EQ(log.CountContaining("All cloth particles are fixed"), 1u) << "not retried every frame";
    }
}

TEST_F(ClothTest, SettersClampWithTheRangeMessagesAndReachTheKitCloth)
{
    Cloth& cloth = MakeCloth(&MakeGrid());
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // One setter call: the value given, the value the getter must then return, and the message
    // expected. Member pointers let a single loop drive every property.
    struct Case
    {
        const char* name;
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float given, stored;
        const char* message; // null: no message
    };
    // The rows run in order on one cloth, and the kit checks after the loop see the last row of
    // each property: stretching 3 clamped to 1, friction NaN stored as 0, solver frequency 1 and
    // damping 0.3. Adding or moving rows can change what those checks must expect. Infinity and
    // NaN are expected to pass without a message.
    const Case cases[] = {
        {"stretching 0", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f, "value must be greater than 0"},
        {"stretching 3", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 3.0f, 1.0f, "value must be smaller than or equal to 1"},
        {"friction 2", &Cloth::SetFriction, &Cloth::GetFriction, 2.0f, 1.0f, "value must be smaller than or equal to 1"},
        {"friction -1", &Cloth::SetFriction, &Cloth::GetFriction, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"bending -1", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"damping 0.3", &Cloth::SetDamping, &Cloth::GetDamping, 0.3f, 0.3f, nullptr},
        {"solver 0", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.0f, 1.0f, "value must be greater than or equal to 1"},
        {"solver infinite", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, INFINITY, 1.0f, nullptr},
        {"sleep -2", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -2.0f, 0.0f, "value must be greater than or equal to 0"},
        {"mass scale -1", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"friction NaN", &Cloth::SetFriction, &Cloth::GetFriction, NAN, 0.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each row, so the count of 1 or 0 belongs to this call.
        LogCapture log;
        (cloth.*c.set)(c.given);
        // Exact comparison works here: the clamped results are 0 or 1, and 0.3f is the same
        // literal on both sides.
        EXPECT_EQ((cloth.*c.get)(), c.stored) << c.name;
        EXPECT_EQ(log.Count(), c.message != nullptr ? 1u : 0u) << c.name;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.name;
        }
    }
    // Taken once and used to the end of the coefficient checks, so the setters below are expected
    // to change this kit cloth in place and not to build another.
    const PxCloth& kit = *cloth.GetKitCloth();
    EXPECT_EQ(kit.getStretchConfig(PxClothFabricPhaseType::eVERTICAL).stiffness, 1.0f);
    EXPECT_EQ(kit.getStretchConfig(PxClothFabricPhaseType::eHORIZONTAL).stiffness, 1.0f);
    EXPECT_EQ(kit.m_Friction, 0.0f);
    EXPECT_EQ(kit.getSolverFrequency(), 1.0f);
    // The component has one damping number, which the kit takes per axis.
    EXPECT_EQ(kit.m_Damping, PxVec3(0.3f, 0.3f, 0.3f));
    cloth.SetUseGravity(false);
    // The sense is reversed between the two: turning gravity off sets the kit's disabling flag.
    EXPECT_TRUE(kit.getActorFlag(PxActorFlag::eDISABLE_GRAVITY));
    cloth.SetUseVirtualParticles(false);
    EXPECT_EQ(kit.getNbVirtualParticles(), 0u);
    cloth.SetUseVirtualParticles(true);
    // 2 * 4 * 4 = 32 for the 5 by 5 grid.
    EXPECT_EQ(kit.getNbVirtualParticles(), 2u * (kGrid - 1) * (kGrid - 1)) << "one per triangle";

    // A shorter coefficient array is refused and the old ones stay.
    LogCapture log;
    const ClothConstrainCoefficients one{0.0f, 0.0f};
    EXPECT_FALSE(cloth.SetCoefficients(&one, 1));
    EXPECT_TRUE(log.Contains("Number of coefficients must match number of vertices!"));
    // FLT_MAX is the default and means no limit. A refused array that was partly copied would show
    // 0 here.
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, FLT_MAX);
}

TEST_F(ClothTest, SpherePairsShareTheirSpheresAndCapsuleCollidersAddTwoSpheres)
{
    GameObject& a = MakeObject("A");
    GameObject& b = MakeObject("B");
    // B stands at the cloth's height and one unit along x, while A and C stay at the origin. That
    // gives each sphere a different expected place in the cloth frame.
    TransformOf(b).SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
    auto* sphereA = static_cast<SphereCollider*>(AddComponentByName(a, "SphereCollider", nullptr));
    auto* sphereB = static_cast<SphereCollider*>(AddComponentByName(b, "SphereCollider", nullptr));
    GameObject& c = MakeObject("C");
    auto* capsule = static_cast<CapsuleCollider*>(AddComponentByName(c, "CapsuleCollider", nullptr));
    capsule->SetHeight(3.0f);
    Cloth& cloth = MakeCloth(&MakeGrid());
    ASSERT_NE(cloth.GetKitCloth(), nullptr);

    dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
    pairs.push_back({sphereA, sphereA}); // the same sphere on both sides: no capsule
    pairs.push_back({sphereA, nullptr});
    cloth.SetSphereColliders(pairs);
    // A is named three times in the two pairs and still yields one sphere, so spheres are shared
    // by collider and not added per entry.
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 1u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 0u);

    // The two earlier pairs stay in the list; this one adds B and the first real capsule, between
    // A and B.
    pairs.push_back({sphereA, sphereB});
    cloth.SetSphereColliders(pairs);
    dynamic_array<PPtr<CapsuleCollider>> capsules(kMemTempAlloc);
    capsules.push_back(capsule);
    capsules.push_back(PPtr<CapsuleCollider>()); // a null entry resolves to nothing
    cloth.SetCapsuleColliders(capsules);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 4u) << "A, B and the capsule's two ends";
    // One capsule comes from the pair A-B and one from the capsule collider. The null entry adds
    // nothing.
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 2u);
    // Spheres are in the cloth frame (the cloth object sits at y 2): B at (1, 0, 0).
    const std::vector<Vector4f>& spheres = cloth.GetCollisionSpheres();
    // The spheres of the pairs come first, A at 0 and B at 1, then the two ends of the capsule
    // collider at 2 and 3. The checks below rely on that order.
    ASSERT_EQ(spheres.size(), 4u);
    EXPECT_NEAR(spheres[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(spheres[1].y, 0.0f, 1e-5f);
    // A is at world height 0 and the cloth at 2, which makes -2 in the cloth frame.
    EXPECT_NEAR(spheres[0].y, -2.0f, 1e-5f);
    // The fourth component is the radius, here the collider's default of 0.5.
    EXPECT_NEAR(spheres[1].w, 0.5f, 1e-5f);
    // The capsule's ends lie on its axis (height 3 and radius 0.5 along y: 2 apart).
    EXPECT_NEAR(std::fabs(spheres[2].y - spheres[3].y), 2.0f, 1e-4f);
    EXPECT_NEAR(spheres[2].x, spheres[3].x, 1e-5f);

    // A frame keeps the capsules over the refreshed spheres.
    Frame(cloth, 0.02f);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 2u);
}

TEST_F(ClothTest, DefaultCoefficientsSetNoConstraintsAndAFixedTopRowHangsAndIsWrittenBack)
{
    Cloth& free = MakeCloth(&MakeGrid(), Vector3f(0, 2, 0), "Free");
    Cloth& hanging = MakeCloth(&MakeGrid(), Vector3f(5, 2, 0), "Hanging");
    SkinnedMeshRenderer* hangingRenderer = renderer;
    FixTopRow(hanging);
    // Builds the kit cloth anew with the fixed row already in the coefficients, so the constraints
    // are there from the first step.
    hanging.Release();
    hanging.Create();
    ASSERT_NE(free.GetKitCloth(), nullptr);
    ASSERT_NE(hanging.GetKitCloth(), nullptr);
    // Both track vertex 0, on the edge opposite the fixed row. The start values are chosen so that
    // the first real sample replaces them.
    float lowest = 0.0f, highest = -10.0f;
    for (int i = 0; i < 60; ++i)
    {
        // Frame(free) steps the shared scene once for both cloths, so the hanging one needs no
        // more than its own late update.
        hanging.LateUpdate();
        Frame(free, 0.02f);
        lowest = std::min(lowest, hanging.GetParticlePositions()[0].y);
        // Samples count from frame 31 on, after the first swing; until then -10 is fed in, which
        // cannot raise the maximum.
        highest = std::max(highest, i > 30 ? hanging.GetParticlePositions()[0].y : -10.0f);
    }
    EXPECT_EQ(free.GetKitCloth()->getNbMotionConstraints(), 0u);
    EXPECT_EQ(free.GetKitCloth()->getNbSeparationConstraints(), 0u);
    // Five fixed vertices are enough to give all 25 particles a motion constraint, whereas a cloth
    // with every coefficient at its default gets none.
    EXPECT_EQ(hanging.GetKitCloth()->getNbMotionConstraints(), uint32_t(kGrid * kGrid));

    // The free cloth fell as a whole; the hanging one keeps its top row and drops the far edge.
    const std::vector<Vector3f>& fell = free.GetParticlePositions();
    // Particle positions are in the cloth's own frame, where the flat start has y = 0. After 60
    // steps of 0.02 s, 1.2 s in all, each vertex must have dropped by more than 1.
    for (const Vector3f& p : fell)
        EXPECT_LT(p.y, -1.0f);
    const std::vector<Vector3f>& hung = hanging.GetParticlePositions();
    // Index 20 is the first vertex of the fixed row, and index 0 the one straight across at a
    // distance of 1 in z.
    const Vector3f top = hung[size_t((kGrid - 1) * kGrid)];
    const Vector3f bottom = hung[0];
    EXPECT_NEAR(top.y, 0.0f, 1e-4f);
    EXPECT_NEAR(top.z, 0.5f, 1e-4f);
    EXPECT_LT(lowest, -0.8f) << "the lower edge swings down below the top row";
    // The fabric is 1 long from the fixed row to the free edge, so -1 is the limit without
    // stretch; the extra 0.15 allows for some give.
    EXPECT_GT(lowest, -1.15f) << "held by the fabric and its tethers";
    EXPECT_LT(highest, -0.05f) << "and stays below it";

    // Written into the renderer's skinned vertices; its bounds follow the cloth.
    renderer = hangingRenderer;
    // SkinnedPosition goes through the renderer member, which must be the hanging cloth's at this
    // point.
    const Vector3f written = SkinnedPosition(0);
    EXPECT_NEAR(written.y, bottom.y, 1e-5f);
    // These bounds are in world space, hence the comparison with the object's height of 2, while
    // the renderer's box below is compared with 0.
    EXPECT_LT(hanging.GetBoundsCenter().y, 2.0f);
    EXPECT_LT(hangingRenderer->GetStoredAABB().m_Center.y, 0.0f) << "the renderer's bounds in the root's space";
    // Normals come from the hanging fabric: no longer straight up everywhere.
    EXPECT_LT(hanging.GetParticleNormals()[0].y, 0.99f);
}

TEST_F(ClothTest, APausedStepRestartsNothingAndDisablingAndEnablingRestartsFromTheSkinnedPoseAndFadesIn)
{
    Cloth& cloth = MakeCloth(&MakeGrid());
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetFadeCurrent(), 0.0f);
    // 20 frames are 0.4 s, well past the fade-in of 0.1 s.
    for (int i = 0; i < 20; ++i)
        Frame(cloth, 0.02f);
    EXPECT_EQ(cloth.GetFadeCurrent(), 1.0f) << "0.1 s fade-in done";
    // The cloth must have sagged first, or the restart from the flat pose could not be told apart
    // from no restart.
    ASSERT_LT(cloth.GetParticlePositions()[0].y, -0.1f);

    cloth.SetEnabled(false);
    // Disabling puts the kit cloth to sleep and keeps it, so the pointer can still be used here.
    EXPECT_TRUE(cloth.GetKitCloth()->isSleeping());
    cloth.SetEnabled(true);
    EXPECT_FALSE(cloth.GetKitCloth()->isSleeping());
    // Enabling just marks the restart; the particles are put back by the next step, so positions
    // are not checked until a frame has run.
    EXPECT_TRUE(cloth.IsResetPending());
    EXPECT_EQ(cloth.GetFadeCurrent(), 0.0f);
    EXPECT_EQ(cloth.GetFadeTarget(), 1.0f);
    EXPECT_FLOAT_EQ(cloth.GetFadeTime(), 0.1f);
    // The next step starts over from the skinned (flat) pose: the first frame moves it only a step.
    Frame(cloth, 0.02f);
    EXPECT_GT(cloth.GetParticlePositions()[0].y, -0.05f);
    // One frame of 0.02 s out of a 0.1 s fade is 0.2.
    EXPECT_NEAR(cloth.GetFadeCurrent(), 0.2f, 1e-5f);
    for (int i = 0; i < 4; ++i)
        Frame(cloth, 0.02f);
    // Five frames of 0.2 reach 1. The sum is built up in floats, so a few units of rounding are
    // allowed.
    EXPECT_FLOAT_EQ(cloth.GetFadeCurrent(), 1.0f);
}

TEST_F(ClothTest, AOneSecondFadeOutEndsAtTheSkinnedPositionsAndThenDisables)
{
    Cloth& cloth = MakeCloth(&MakeGrid());
    for (int i = 0; i < 20; ++i)
        Frame(cloth, 0.02f);
    cloth.SetEnabledFading(false, 1.0f);
    int frames = 0;
    // The bound on frames turns a fade that does not end into a failed check instead of a hang.
    while (cloth.GetFadeCurrent() > 0.0f && frames < 100)
    {
        Frame(cloth, 0.02f);
        ++frames;
    }
    // 1 s at 0.02 s per frame is 50 frames; rounding in the running value may shift the end by
    // one.
    EXPECT_NEAR(frames, 50, 1);
    // At fade 0 the output is the motion constraints' centres: the skinned positions.
    for (const Vector3f& p : cloth.GetParticlePositions())
        EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    // The fade reaches 0 in the step, after that frame's late update has run. The component is
    // therefore still enabled until the next LateUpdate notices the finished fade.
    EXPECT_TRUE(cloth.GetEnabled());
    cloth.LateUpdate();
    EXPECT_FALSE(cloth.GetEnabled()) << "a completed fade-out disables the component";
}

TEST_F(ClothTest, ChangingTheMeshRebuildsTheClothAndDropsTheOldCoefficients)
{
    Cloth& cloth = MakeCloth(&MakeGrid());
    FixTopRow(cloth);
    Frame(cloth, 0.02f);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // Kept as a number, because the kit cloth it comes from is gone after the mesh change.
    const PxU32 before = cloth.GetKitCloth()->getNbParticles();
    // A 3 by 3 grid with 9 vertices, against 25 before, so the old coefficient array cannot match
    // the new mesh.
    renderer->SetSharedMesh(&MakeGrid(3));
    Frame(cloth, 0.02f);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // A new kit cloth of the new mesh (the old one's memory may be reused, so its address says nothing).
    EXPECT_NE(before, 9u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbParticles(), 9u);
    EXPECT_EQ(cloth.GetParticleCount(), 9u);
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    for (const ClothConstrainCoefficients& c : cloth.GetCoefficients())
        EXPECT_EQ(c.maxDistance, FLT_MAX);
}

TEST_F(ClothTest, TheStoredFormRoundTripsAndACoefficientCountPastTheBytesIsRefused)
{
    Cloth& cloth = MakeCloth(&MakeGrid());
    cloth.SetFriction(0.25f);
    // Both values are exact in binary, so they compare equal after the round trip, and the bytes
    // of 0.125 serve as a search pattern below.
    std::vector<ClothConstrainCoefficients> coefficients(cloth.GetCoefficients().size(), ClothConstrainCoefficients{0.125f, 0.375f});
    ASSERT_TRUE(cloth.SetCoefficients(coefficients.data(), coefficients.size()));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, cloth, 0);

    // This object is not in the fixture's lists, so the test destroys it itself at the end.
    Cloth* read = static_cast<Cloth*>(Object::Produce(TypeOf<Cloth>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    read->Reset();
    ReadObjectFromBuffer(*read, bytes, 0);
    EXPECT_EQ(read->GetFriction(), 0.25f);
    // Fatal on a mismatch, because the next line indexes the array.
    ASSERT_EQ(read->GetCoefficients().size(), coefficients.size());
    EXPECT_EQ(read->GetCoefficients()[3].collisionSphereDistance, 0.375f);

    // The count sits before the first coefficient: made huge, it is refused, not allocated.
    const uint32_t count = uint32_t(coefficients.size());
    const float first = 0.125f;
    size_t at = 0;
    // Looks for the count 25 directly followed by the bytes of 0.125f. The bound i + 8 keeps both
    // four-byte comparisons inside the buffer, and the last match wins.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &count, 4) == 0 && std::memcmp(bytes.data() + i + 4, &first, 4) == 0)
            at = i;
    // 0 doubles as "not found", as other stored data comes before the coefficients.
    ASSERT_NE(at, 0u);
    // 2147483647 entries of two floats would need about 17 GB, far more than the buffer holds.
    const uint32_t huge = 0x7fffffffu;
    std::memcpy(bytes.data() + at, &huge, 4);
    {
        LogCapture log;
        ReadObjectFromBuffer(*read, bytes, 0);
    }
    // The object held 25 coefficients from the first read, so an empty array also shows that the
    // old ones were dropped.
    EXPECT_TRUE(read->GetCoefficients().empty());
    DestroyObjectChecked(read, true);
}

TEST(ClothRandom, StartsAtTheWordsSeededFromOneAndDrawsWithinTheUnitRange)
{
    ClothRandom random;
    uint32_t word = 1;
    // Copied before the first Draw, which moves the state on.
    const uint32_t expected[4] = {random.x, random.y, random.z, random.w};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], word) << i;
        // Each word comes from the one before, modulo 2^32 through unsigned overflow: 1 gives
        // 1812433254, the second word.
        word = 1812433253u * word + 1u;
    }
    EXPECT_EQ(random.y, 1812433254u);
    EXPECT_EQ(random.w, 3690981084u);
    // xorshift128: the first draw from the seeded words.
    const uint32_t t = 1u ^ (1u << 11);
    const uint32_t w = 3690981084u ^ (3690981084u >> 19) ^ t ^ (t >> 8);
    // The low 23 bits divided by their largest value, 8388607. All bits set gives exactly 1, so
    // the range includes both ends, as the loop below allows.
    EXPECT_FLOAT_EQ(random.Draw(), float(w & 0x7FFFFFu) / 8388607.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float u = random.Draw();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}

TEST(ClothScriptCalls, TheModuleRegistersFortyTwoNamesOfNimboEngineCloth)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetClothInternalCalls(count);
    EXPECT_EQ(count, 42u);
    // 19 is the length of the prefix, so the name after it is free.
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(std::strncmp(calls[i].name, "NimboEngine.Cloth::", 19), 0) << calls[i].name;
}
} // namespace
