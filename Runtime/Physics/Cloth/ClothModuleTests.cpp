// The cloth module in the real start-up: its publication and hook, the cloth scene's life with
// the cloths in it, the smoothed step time and the paused write-back.
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/Kit/PxKitCloth.h"
#include "Runtime/Physics/PhysicsTestSupport.h"

#include <vector>

namespace
{
// File-level because the write-back callback is a plain function pointer and its lambda can
// capture nothing.
std::vector<Component*> s_WrittenBack;

class ClothModuleTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        s_WrittenBack.clear();
        saved = GetClothComponentCalls();
        // The entries not set here stay null, so the step skips them and only write-backs are
        // recorded.
        ClothComponentCalls calls;
        calls.writeBack = [](Component& cloth) { s_WrittenBack.push_back(&cloth); };
        SetClothComponentCalls(calls);
    }
    void TearDown() override
    {
        for (PxCloth* cloth : cloths)
        {
            // The fabric is fetched while the cloth still exists, and released after the cloth
            // that uses it.
            PxClothFabric* fabric = cloth->getFabric();
            cloth->release();
            fabric->release();
        }
        // Comes after the cloths are released, and leaves no scene for the next test to inherit.
        GetClothModule()->ReleaseScene();
        SetClothComponentCalls(saved);
        PhysicsManagerTest::TearDown();
    }
    // A two-triangle cloth of four free particles in the cloth scene.
    PxCloth* AddCloth(void* userData)
    {
        // Every particle starts at y 0 with a nonzero inverse weight, so gravity moves it and any
        // fall shows as a negative y.
        const PxClothParticle particles[4] = {{PxVec3(0, 0, 0), 1}, {PxVec3(1, 0, 0), 1}, {PxVec3(0, 0, 1), 1},
                                              {PxVec3(1, 0, 1), 1}};
        // The triangles share the edge between particles 1 and 2, which makes one connected
        // square.
        const PxU16 triangles[6] = {0, 2, 1, 1, 2, 3};
        PxClothMeshDesc desc;
        desc.points = particles;
        desc.pointCount = 4;
        desc.triangles = triangles;
        desc.triangleCount = 2;
        PxClothFabric* fabric = PxClothFabricCreate(desc, PxVec3(0, -1, 0), true);
        PxCloth* cloth = PxCreateCloth(PxTransform(), *fabric, particles, 0);
        cloth->userData = userData;
        // GetClothScene creates the scene when there is none, so adding a cloth is also what
        // brings a scene into being.
        GetClothModule()->GetClothScene()->addActor(*cloth);
        cloths.push_back(cloth);
        return cloth;
    }
    static float Y(PxCloth& cloth) { return cloth.lockParticleData()->particles[0].pos.y; }
    std::vector<PxCloth*> cloths;
    ClothComponentCalls saved;
    Component* fakeComponent = reinterpret_cast<Component*>(&s_WrittenBack); // only its address is used
};
} // namespace

TEST_F(ClothModuleTest, TheRealStartUpPublishesTheModuleAndThePhysicsClassInstallsTheClothStep)
{
    EXPECT_TRUE(GetModuleRegistry().initializeCallbacks.IsRegistered(&CreateClothModuleInterface));
    EXPECT_TRUE(GetModuleRegistry().cleanupCallbacks.IsRegistered(&DestroyClothModuleInterface));
    ASSERT_NE(GetClothModule(), nullptr);
    // Init fills this slot, so the check proves that the physics class initialisation reached the
    // published interface.
    EXPECT_EQ(GetPlayerLoopHooks()[70], &ClothUpdateAll);

    // The physics manager's gravity reaches the cloth scene; recreating the physics scene drops it.
    PxClothScene* scene = GetClothModule()->GetClothScene();
    // The scene has to exist before this call. A scene created afterwards would read the manager's
    // gravity itself, and the forwarding would go untested.
    manager->SetGravity(Vector3f(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(scene->getGravity(), PxVec3(0.0f, -2.0f, 0.0f));
    PhysicsManager::RecreateSceneIfEmpty();
    // Peeked, because GetClothScene would create a new scene and hide the result.
    EXPECT_EQ(PeekClothScene(), nullptr);
}

TEST_F(ClothModuleTest, TheStepMakesNoSceneReleasesAnEmptyOneAndAFreshOneComesWithTheNextCloth)
{
    // Clears any scene left by the start-up, so that the step begins without one.
    GetClothModule()->ReleaseScene();
    ClothStartSimulation(0.02f, true);
    EXPECT_EQ(PeekClothScene(), nullptr) << "no cloth, no scene";

    PxCloth* cloth = AddCloth(fakeComponent);
    PxClothScene* first = PeekClothScene();
    ASSERT_NE(first, nullptr);
    ClothStartSimulation(0.02f, true);
    EXPECT_EQ(PeekClothScene(), first);
    // Whatever step time earlier tests left, the blend is at least 0.7 × 0.02 = 0.014, so the
    // particle has time to fall.
    EXPECT_LT(Y(*cloth), 0.0f) << "simulated";
    EXPECT_EQ(s_WrittenBack, std::vector<Component*>{fakeComponent});

    // Only leaves the scene; the cloth itself lives on until TearDown releases it.
    first->removeActor(*cloth);
    ClothStartSimulation(0.02f, true);
    EXPECT_EQ(PeekClothScene(), nullptr) << "released once it holds no cloth";
    AddCloth(nullptr);
    EXPECT_NE(PeekClothScene(), nullptr);
}

TEST_F(ClothModuleTest, APausedGameWritesBackWithoutSimulatingAndTheStepTimeIsSmoothed)
{
    PxCloth* cloth = AddCloth(fakeComponent);
    // Each pair fails one half of the condition for simulating: no time while playing, then time
    // while not playing.
    for (const auto& [dt, playing] : {std::pair{0.0f, true}, std::pair{0.02f, false}})
    {
        // Emptied on each pass so that the count of one belongs to this step alone.
        s_WrittenBack.clear();
        ClothStartSimulation(dt, playing);
        EXPECT_FLOAT_EQ(Y(*cloth), 0.0f) << "not simulated";
        EXPECT_EQ(s_WrittenBack.size(), 1u) << "written back";
    }
    // From a fresh step time: dt first, then 0.3 × previous + 0.7 × dt.
    const float before = GetClothStepTime();
    ClothStartSimulation(0.016f, true);
    // The step time outlives single tests and the loop above has already fed it, so the
    // expectation starts from the value read. From 0.02, the steps give 0.006 + 0.0112 = 0.0172,
    // then 0.00516 + 0.0224 = 0.02756.
    const float first = before == 0.0f ? 0.016f : before * 0.3f + 0.016f * 0.7f;
    EXPECT_FLOAT_EQ(GetClothStepTime(), first);
    ClothStartSimulation(0.032f, true);
    EXPECT_FLOAT_EQ(GetClothStepTime(), first * 0.3f + 0.032f * 0.7f);
    if (before == 0.0f)
    {
        EXPECT_FLOAT_EQ(GetClothStepTime(), 0.0272f);
    }
}
