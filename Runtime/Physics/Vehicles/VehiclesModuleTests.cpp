// The vehicles module in the real start-up: the registry's wheel slots and index moves with the
// vehicle ids they write, the wheel rays' pre-filter, the buffers' growth, the work the fixed step
// sees, and the state that follows the physics scene. Vehicles are made on the kit directly
// (the wheel colliders are the module's only other users).
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <vector>

namespace
{
// Fixture for tests that assert exact indices, slot counts and capacities of the one process-wide
// registry, so a vehicle left behind by one test would shift the numbers of the next. SetUp checks
// that the registry is empty and TearDown empties it again.
class VehiclesModuleTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        ASSERT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    }
    // Works from the vehicles outwards: they leave the registry and are freed while their actors
    // still exist, because getRigidDynamicActor and userData are read here. The loose actors go
    // next, and the base fixture comes last.
    void TearDown() override
    {
        VehicleRegistry& registry = GetVehicleRegistry();
        // Taking the last vehicle each time leaves no gap, so no other vehicle is moved and no
        // other body's index changes during the loop.
        while (registry.GetVehicleCount() > 0)
        {
            PxVehicleNoDrive* vehicle = registry.GetVehicle(registry.GetVehicleCount() - 1);
            registry.RemoveVehicle(vehicle, static_cast<uint32_t>(registry.GetVehicleCount() - 1));
            // A loose actor has no user data and is passed over. A body's actor leads back to its
            // Rigidbody, which must drop its vehicle pointer before the vehicle is freed.
            if (PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
                if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                    body->ForgetVehicle();
            vehicle->free();
        }
        registry.Update(0.02f); // drops dirty entries left behind
        for (PxRigidDynamic* actor : looseActors)
            actor->release();
        PhysicsManagerTest::TearDown();
    }

    GameObject& Make(const char* name, const char* first, const char* second = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", first, second, nullptr);
        objects.push_back(object);
        return *object;
    }
    // Unchecked: the query result is dereferenced at once, so the object must have been made with
    // a component of this type.
    template <typename T>
    static T& Get(GameObject& object)
    {
        return *static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }

    // A no-drive vehicle of n wheels on the actor, each wheel's ray 0.5 below a corner (radius
    // 0.4, travel 0.3 up and 0.1 down) with raycast words (layer, 1, low bits, 0).
    PxVehicleNoDrive* MakeVehicle(PxRigidDynamic& actor, PxU32 wheels, PxU32 lowBits = 0)
    {
        // The caller gets the vehicle unregistered. One that is registered and left there is freed
        // by TearDown; one taken out by a test is freed by that test.
        PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(wheels);
        PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        for (PxU32 w = 0; w < wheels; ++w)
        {
            // 250 is one wheel's share of the 1000 that MakeCar gives its body, for the usual four
            // wheels.
            PxVehicleSuspensionData suspension;
            suspension.mSpringStrength = 35000.0f;
            suspension.mSpringDamperRate = 4500.0f;
            suspension.mSprungMass = 250.0f;
            sim.setSuspensionData(w, suspension);
            PxVehicleWheelData wheel;
            wheel.mRadius = 0.4f;
            // The moment of a solid disc with radius 0.4 and mass 20: 0.5 * 20 * 0.16 = 1.6.
            wheel.mMOI = 1.6f;
            sim.setWheelData(w, wheel);
            // Bit 0 of w picks the side and bit 1 the end: wheel 0 is at (-0.8, 1.4) in x and z,
            // wheel 1 at (0.8, 1.4), wheel 2 at (-0.8, -1.4), wheel 3 at (0.8, -1.4). A fifth
            // wheel falls on wheel 0's corner again.
            const PxVec3 corner((w % 2) ? 0.8f : -0.8f, -0.5f, (w / 2 % 2) ? -1.4f : 1.4f);
            sim.setWheelCentreOffset(w, corner);
            sim.setSuspForceAppPointOffset(w, corner);
            sim.setTireForceAppPointOffset(w, corner);
            // Word 1 must not be 0, since the pre-filter takes a ray with 0 there for a disabled
            // wheel and lets it hit nothing.
            sim.setSceneQueryFilterData(w, PxFilterData(0, 1, lowBits, 0));
        }
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // helper returns the vehicle.
        EXPECT_TRUE(vehicle->setup(GetPhysicsSDK(), &actor, sim));
        vehicle->setToRestState();
        return vehicle;
    }
    // A loose kit actor outside the scene for vehicles whose body does not matter.
    PxRigidDynamic& LooseActor()
    {
        // The actor is never added to the scene, so it doesn't count as a dynamic body there.
        // TearDown releases it after the vehicles that refer to it.
        looseActors.push_back(GetPhysicsSDK()->createRigidDynamic(PxTransform(PxVec3(0, 100, 0))));
        return *looseActors.back();
    }
    // A body with a box collider whose vehicle the registry holds, as the wheel colliders set it.
    Rigidbody& MakeCar(const char* name, const Vector3f& position, PxU32 wheels = 4)
    {
        GameObject& object = Make(name, "Rigidbody", "BoxCollider");
        TransformOf(object).SetPosition(position);
        Get<BoxCollider>(object).SetSize(Vector3f(2.0f, 0.5f, 4.0f));
        Rigidbody& body = Get<Rigidbody>(object);
        body.SetMass(1000.0f);
        PxRigidDynamic* actor = body.GetKitActor();
        PxVehicleNoDrive* vehicle = MakeVehicle(*actor, wheels, 0x3);
        PxWheelQueryResult* results = AllocateWheelQueryResults(wheels);
        body.SetVehicle(vehicle);
        body.SetWheelQueryResults(results);
        // AddVehicle also queues the new index, so the id reaches the body's shapes and the
        // wheels' ray words at the next Update and not here. The body has to hold the index, as a
        // later swap in the registry changes it there.
        body.SetVehicleIndex(static_cast<int32_t>(GetVehicleRegistry().AddVehicle(vehicle, wheels, results)));
        return body;
    }

    std::vector<PxRigidDynamic*> looseActors;
};
} // namespace

TEST_F(VehiclesModuleTest, TheRealStartUpPublishesTheModuleOpensTheLibraryAndGivesTheSceneItsState)
{
    EXPECT_NE(GetVehiclesModule(), nullptr);
    EXPECT_TRUE(PxVehicleSDKOpen());
    EXPECT_TRUE(GetVehicleRegistry().HasState());
    // The capacity of a fresh state, before any growth. The growth tests below count from it.
    EXPECT_EQ(GetVehicleRegistry().GetRaycastCapacity(), 128u);
    ASSERT_NE(GetVehicleRegistry().GetFrictionPairs(), nullptr);
    EXPECT_EQ(GetVehicleRegistry().GetFrictionPairs()->getNbSurfaceTypes(), 1u);
    EXPECT_EQ(GetVehicleRegistry().GetFrictionPairs()->getNbTireTypes(), 1u);
}

TEST_F(VehiclesModuleTest, WheelSlotsComeInFoursAndARemovedVehicleLeavesItsPlaceToTheLast)
{
    VehicleRegistry& registry = GetVehicleRegistry();
    PxVehicleNoDrive* four = MakeVehicle(LooseActor(), 4);
    PxVehicleNoDrive* five = MakeVehicle(LooseActor(), 5);
    registry.AddVehicle(four, 4, nullptr);
    EXPECT_EQ(registry.GetTotalWheelSlots(), 4);
    // Five wheels take two blocks of four, so the total goes from 4 to 4 + 8 = 12, and removal
    // gives back the same 8.
    const uint32_t fiveIndex = registry.AddVehicle(five, 5, nullptr);
    EXPECT_EQ(registry.GetTotalWheelSlots(), 12);
    registry.RemoveVehicle(five, fiveIndex);
    five->free();
    EXPECT_EQ(registry.GetTotalWheelSlots(), 4);
    registry.RemoveVehicle(four, 0);
    four->free();
    EXPECT_EQ(registry.GetTotalWheelSlots(), 0);

    Rigidbody& a = MakeCar("A", Vector3f(0, 5, 0));
    Rigidbody& b = MakeCar("B", Vector3f(10, 5, 0));
    Rigidbody& c = MakeCar("C", Vector3f(20, 5, 0));
    Collider& cBox = Get<BoxCollider>(*c.GetGameObjectPtr());
    PxFilterData query = cBox.GetShape()->getQueryFilterData();
    // Sets low bits by hand to show that writing the id replaces the high half of word 2 and keeps
    // the low half.
    query.word2 |= 0x3;
    cBox.GetShape()->setQueryFilterData(query);
    registry.Update(0.02f);
    // C was added third, so its index is 2 and its id 3: word 2 becomes 0x30003 on the box and on
    // the wheel ray alike.
    EXPECT_EQ(cBox.GetShape()->getQueryFilterData().word2, (3u << 16) | 0x3u);
    EXPECT_EQ(c.GetVehicle()->mWheelsSimData.getSceneQueryFilterData(0).word2, (3u << 16) | 0x3u);

    PxVehicleNoDrive* removed = a.GetVehicle();
    registry.RemoveVehicle(removed, 0);
    a.ForgetVehicle();
    removed->free();
    // Removing index 0 moves the last vehicle, C, from 2 to 0. B stays at 1, so a removal changes
    // the index of one remaining vehicle at most.
    EXPECT_EQ(c.GetVehicleIndex(), 0);
    EXPECT_EQ(b.GetVehicleIndex(), 1);
    EXPECT_EQ(registry.GetVehicle(0), c.GetVehicle());
    // The earlier Update had emptied the queue, so the one entry is C's new index.
    EXPECT_EQ(registry.GetDirtyCount(), 1u);
    registry.Update(0.02f);
    EXPECT_EQ(registry.GetDirtyCount(), 0u);
    const PxFilterData moved = cBox.GetShape()->getQueryFilterData();
    // Index 0 gives id 1, so word 2 is now 0x10003. Until this Update the shapes still carried the
    // old id 3.
    EXPECT_EQ(moved.word2, (1u << 16) | 0x3u);
    EXPECT_EQ(moved.word1, static_cast<PxU32>(cBox.GetInstanceID()));
    for (PxU32 w = 0; w < 4; ++w)
        EXPECT_EQ(c.GetVehicle()->mWheelsSimData.getSceneQueryFilterData(w).word2, (1u << 16) | 0x3u);
}

TEST_F(VehiclesModuleTest, TheWheelRayPreFilterSkipsItsOwnVehicleTriggersIgnoredLayersAndPairsAndNoCollisionShapes)
{
    Collider& ray = Get<BoxCollider>(Make("Wheel", "BoxCollider"));
    Collider& trigger = Get<BoxCollider>(Make("Trigger", "BoxCollider"));
    trigger.SetIsTrigger(true);
    Collider& ignored = Get<BoxCollider>(Make("Ignored", "BoxCollider"));
    Collider& plain = Get<BoxCollider>(Make("Plain", "BoxCollider"));
    // The pair is looked up by the two instance ids, which is why word 1 of the cases below
    // carries real ids.
    manager->IgnoreCollision(&ray, &ignored, true);
    manager->IgnoreLayerCollision(8, 9, true);
    const PxU32 wheel = static_cast<PxU32>(ray.GetInstanceID());
    const PxU32 plainId = static_cast<PxU32>(plain.GetInstanceID());
    struct Case
    {
        const char* what;
        PxFilterData query;
        PxFilterData object;
        PxQueryHitType::Enum answer;
    };
    // Words are layer, instance id, vehicle id with low bits, and 0. Equal vehicle ids reject a
    // hit only when they are not 0, as two shapes without a vehicle still block. The own-vehicle
    // case has extra low bits on the object, so the high halves alone are compared. The
    // ignoring-layers case puts 4 above the low byte of word 0 and still counts as layer 9.
    const Case cases[] = {
        {"another shape", {0, wheel, 1u << 16, 0}, {0, plainId, 0, 0}, PxQueryHitType::eBLOCK},
        {"its own vehicle", {0, wheel, 1u << 16, 0}, {0, plainId, (1u << 16) | 2u, 0}, PxQueryHitType::eNONE},
        {"another vehicle", {0, wheel, 1u << 16, 0}, {0, plainId, 2u << 16, 0}, PxQueryHitType::eBLOCK},
        {"no vehicle on either", {0, wheel, 0, 0}, {0, plainId, 0, 0}, PxQueryHitType::eBLOCK},
        {"a disabled wheel", {0, 0, 1u << 16, 0}, {0, plainId, 0, 0}, PxQueryHitType::eNONE},
        {"a trigger", {0, wheel, 1u << 16, 0}, {0, static_cast<PxU32>(trigger.GetInstanceID()), 0, 0}, PxQueryHitType::eNONE},
        {"an ignored pair", {0, wheel, 1u << 16, 0}, {0, static_cast<PxU32>(ignored.GetInstanceID()), 0, 0}, PxQueryHitType::eNONE},
        {"ignoring layers", {8, wheel, 1u << 16, 0}, {(4u << 8) | 9u, plainId, 0, 0}, PxQueryHitType::eNONE},
        {"other layers", {8, wheel, 1u << 16, 0}, {10, plainId, 0, 0}, PxQueryHitType::eBLOCK},
        {"no collisions on the shape", {0, wheel, 1u << 16, 0}, {0, plainId, 0x10, 0}, PxQueryHitType::eNONE},
        {"no collisions on the ray", {0, wheel, (1u << 16) | 0x10u, 0}, {0, plainId, 0, 0}, PxQueryHitType::eNONE},
    };
    for (const Case& c : cases)
    {
        PxHitFlags flags = 0;
        EXPECT_EQ(WheelRaycastPreFilter(c.query, c.object, nullptr, 0, flags), c.answer) << c.what;
    }
    // Puts the layer pair back, so the setting does not last beyond this test.
    manager->IgnoreLayerCollision(8, 9, false);
}

TEST_F(VehiclesModuleTest, AReleasedColliderLeavesTheWheelsOnItInTheAirUntilTheNextRaycast)
{
    GameObject& floorObject = Make("Floor", "BoxCollider");
    TransformOf(floorObject).SetLocalScale(Vector3f(20, 1, 20));
    Collider& floor = Get<BoxCollider>(floorObject);
    // The unit box scaled by 1 in height has its top at y 0.5. The wheel centres lie at 1.4 - 0.5
    // = 0.9, and a radius of 0.4 puts the wheels' lowest points exactly on that top.
    Rigidbody& car = MakeCar("Car", Vector3f(0, 1.4f, 0));
    // The car's own box lies across its wheels' rays: only the pre-filter lets them reach the floor.
    GetVehicleRegistry().Update(0.02f);
    // The same pointer serves for the whole test: an update and a released shape both write into
    // the body's array in place.
    const PxWheelQueryResult* results = car.GetWheelQueryResults();
    for (int w = 0; w < 4; ++w)
    {
        EXPECT_FALSE(results[w].isInAir) << w;
        EXPECT_EQ(results[w].tireContactShape, floor.GetShape()) << w;
    }
    // No Update follows before the checks. The contacts must be cleared at once, or the records
    // would keep pointing at a shape that is gone.
    floor.SetEnabled(false);
    for (int w = 0; w < 4; ++w)
    {
        EXPECT_TRUE(results[w].isInAir) << w;
        EXPECT_EQ(results[w].tireContactShape, nullptr) << w;
        EXPECT_EQ(results[w].tireContactActor, nullptr) << w;
    }
    floor.SetEnabled(true);
    GetVehicleRegistry().Update(0.02f);
    EXPECT_FALSE(results[0].isInAir);
    // Asks the floor for its shape anew, since enabling it again may have made a different one.
    EXPECT_EQ(results[0].tireContactShape, floor.GetShape());
}

TEST_F(VehiclesModuleTest, TheRaycastBuffersGrowPastTheirSlotsWithHeadroomAndNeverShrink)
{
    VehicleRegistry& registry = GetVehicleRegistry();
    const PxBatchQuery* first = registry.GetBatchQuery();
    std::vector<PxVehicleNoDrive*> vehicles;
    // 32 vehicles of four wheels fill the 128 slots exactly. A full buffer is still large enough,
    // so the batch query stays the same object.
    for (int i = 0; i < 32; ++i)
    {
        vehicles.push_back(MakeVehicle(LooseActor(), 4));
        registry.AddVehicle(vehicles.back(), 4, nullptr);
    }
    registry.Update(0.02f);
    EXPECT_EQ(registry.GetTotalWheelSlots(), 128);
    EXPECT_EQ(registry.GetRaycastCapacity(), 128u);
    EXPECT_EQ(registry.GetBatchQuery(), first);
    vehicles.push_back(MakeVehicle(LooseActor(), 4));
    registry.AddVehicle(vehicles.back(), 4, nullptr);
    // Adding a vehicle does not grow anything; the buffers follow at the next Update.
    EXPECT_EQ(registry.GetRaycastCapacity(), 128u);
    registry.Update(0.02f);
    EXPECT_EQ(registry.GetTotalWheelSlots(), 132);
    // 132 slots are needed and 32 more are added as headroom: 132 + 32 = 164.
    EXPECT_EQ(registry.GetRaycastCapacity(), 164u);
    // Three of the 33 vehicles stay, which need 12 slots, yet the capacity is kept. TearDown frees
    // those three.
    for (int i = 0; i < 30; ++i)
    {
        const uint32_t last = static_cast<uint32_t>(registry.GetVehicleCount() - 1);
        PxVehicleNoDrive* vehicle = registry.GetVehicle(last);
        registry.RemoveVehicle(vehicle, last);
        vehicle->free();
    }
    registry.Update(0.02f);
    EXPECT_EQ(registry.GetRaycastCapacity(), 164u);
}

TEST_F(VehiclesModuleTest, WorkIsADirtyIndexOrAVehicleAndTheFixedStepSimulatesForIt)
{
    VehicleRegistry& registry = GetVehicleRegistry();
    IVehicles& vehicles = *GetVehiclesModule();
    EXPECT_FALSE(vehicles.HasWork());
    PxSimulationStatistics statistics;
    GetPhysicsScene()->getSimulationStatistics(statistics);
    // With no dynamic body in the scene, a simulate call in the steps below can only come from the
    // vehicles' work.
    ASSERT_EQ(statistics.nbDynamicBodies, 0u);

    // A scene of statics only: the step simulates because a dirty index waits.
    const uint64_t simulated = PxKitGetCallCounts().simulate;
    const uint64_t updates = registry.GetUpdateCount();
    // No vehicle has index 3. The entry still counts as work for one step, and the update drops it
    // without touching a vehicle.
    vehicles.MarkVehicleDirty(3);
    EXPECT_TRUE(vehicles.HasWork());
    manager->FixedUpdate();
    EXPECT_EQ(PxKitGetCallCounts().simulate, simulated + 1);
    EXPECT_EQ(registry.GetUpdateCount(), updates + 1);
    EXPECT_FALSE(vehicles.HasWork());
    // The queue is empty again, so this step neither simulates nor updates.
    manager->FixedUpdate();
    EXPECT_EQ(PxKitGetCallCounts().simulate, simulated + 1);
    EXPECT_EQ(registry.GetUpdateCount(), updates + 1);

    // A vehicle is work on every step, one update per step.
    PxVehicleNoDrive* vehicle = MakeVehicle(LooseActor(), 4);
    registry.AddVehicle(vehicle, 4, nullptr);
    EXPECT_TRUE(vehicles.HasWork());
    for (int i = 0; i < 3; ++i)
        manager->FixedUpdate();
    // One step for the dirty index and three for the vehicle make four; the idle step between them
    // adds nothing.
    EXPECT_EQ(PxKitGetCallCounts().simulate, simulated + 4);
    EXPECT_EQ(registry.GetUpdateCount(), updates + 4);
}

TEST_F(VehiclesModuleTest, RecreatingTheEmptySceneDestroysAndRecreatesTheRegistryState)
{
    VehicleRegistry& registry = GetVehicleRegistry();
    for (int i = 0; i < 33; ++i)
        registry.AddVehicle(MakeVehicle(LooseActor(), 4), 4, nullptr);
    registry.Update(0.02f);
    ASSERT_EQ(registry.GetRaycastCapacity(), 164u);
    // The vehicles' actors are outside the scene, so it counts as empty although 33 vehicles are
    // registered.
    PhysicsManager::RecreateSceneIfEmpty();
    EXPECT_EQ(registry.GetVehicleCount(), 0u);
    EXPECT_EQ(registry.GetTotalWheelSlots(), 0);
    EXPECT_EQ(registry.GetDirtyCount(), 0u);
    EXPECT_TRUE(registry.HasState());
    // Growth lasts as long as the state does: the 164 reached above falls back to 128.
    EXPECT_EQ(registry.GetRaycastCapacity(), 128u);
    EXPECT_FALSE(GetVehiclesModule()->HasWork());
}

TEST_F(VehiclesModuleTest, ABodysReleasedActorTakesItsVehicleOutOfTheRegistry)
{
    Rigidbody& a = MakeCar("A", Vector3f(0, 5, 0));
    Rigidbody& b = MakeCar("B", Vector3f(10, 5, 0));
    // Releasing the actor removes A's vehicle, and B moves from index 1 to 0. The result array
    // belongs to the body, so it outlives the vehicle.
    a.ReleaseActor(false);
    EXPECT_EQ(a.GetVehicle(), nullptr);
    EXPECT_EQ(a.GetVehicleIndex(), -1);
    ASSERT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);
    EXPECT_EQ(b.GetVehicleIndex(), 0);
    EXPECT_NE(a.GetWheelQueryResults(), nullptr);
}

TEST_F(VehiclesModuleTest, ABodysMassReachesItsWheelsSprungMassesWithEqualSharesWhenTheSplitGoesNegative)
{
    Rigidbody& car = MakeCar("Car", Vector3f(0, 5, 0));
    car.SetMass(2000.0f);
    const PxVehicleWheelsSimData& sim = car.GetVehicle()->mWheelsSimData;
    // The four corners lie evenly about the centre of mass, so each wheel carries 2000 / 4 = 500.
    for (PxU32 w = 0; w < 4; ++w)
        EXPECT_NEAR(sim.getSuspensionData(w).mSprungMass, 500.0f, 0.5f) << w;
    // Every wheel behind the centre of mass: no split of positive masses holds it, so each
    // wheel carries an equal share; a disabled wheel keeps what it had.
    PxVehicleWheelsSimData& moved = car.GetVehicle()->mWheelsSimData;
    for (PxU32 w = 0; w < 3; ++w)
        moved.setWheelCentreOffset(w, PxVec3(w * 0.5f, -0.5f, -1.0f - w * 0.5f));
    moved.disableWheel(3);
    UpdateVehicleSprungMasses(car.GetVehicle(), 900.0f);
    // The disabled wheel is left out of the division: 900 / 3 = 300, where four shares would give
    // 225. It keeps the 500 from SetMass.
    for (PxU32 w = 0; w < 3; ++w)
        EXPECT_NEAR(sim.getSuspensionData(w).mSprungMass, 300.0f, 0.01f) << w;
    EXPECT_NEAR(sim.getSuspensionData(3).mSprungMass, 500.0f, 0.5f);
}
