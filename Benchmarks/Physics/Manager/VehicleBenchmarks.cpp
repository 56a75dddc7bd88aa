// Milliseconds per vehicle update of 10 four-wheel cars standing on a floor, beside the peer in
// the same run: ours is IVehicles::Update (the filter refresh, the batched suspension rays over
// the scene and the kit's vehicle update with its sub-steps) with the cars made on the kit and
// held by the registry; the peer is Bullet's btRaycastVehicle::updateVehicle for the same 10 cars
// (its own rays through btDefaultVehicleRaycaster and its own tires). Neither steps the world, so
// every update starts from the same poses. Before timing, both must find the same suspension
// compression on every wheel (0.05, the chassis stands 0.05 lower than the wheels' rest reach;
// to 0.002, Bullet's ray against a box with its margin);
// the counters give both figures and the ratio (the figure to reach: ours within 2 times the
// peer per update). The second benchmark makes the same 10 cars of game objects: a Rigidbody with a
// box collider and four WheelColliders on child objects, whose vehicles the wheels build.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Player/EngineStartup.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using VehicleClock = std::chrono::steady_clock;
constexpr int kCars = 10;
constexpr float kChassisHeight = 0.95f;
constexpr float kRadius = 0.4f;
constexpr float kRest = 0.3f;
constexpr float kSpacing = 4.0f;
const btVector3 kConnections[4] = {{-0.8f, -0.3f, 1.4f}, {0.8f, -0.3f, 1.4f}, {-0.8f, -0.3f, -1.4f}, {0.8f, -0.3f, -1.4f}};

void StartVehiclePhysics()
{
    static const bool started = [] {
        InitializeEngine();
        if (GetPhysicsManager() == nullptr)
        {
            PhysicsManager* manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        }
        return true;
    }();
    (void)started;
}

// Ours: 10 kit cars in the registry over a kit floor in the physics scene.
class KitCars
{
public:
    KitCars()
    {
        StartVehiclePhysics();
        PxPhysics& physics = *GetPhysicsSDK();
        PxScene& scene = *GetPhysicsScene();
        PxMaterial* material = physics.createMaterial(1.0f, 1.0f, 0.0f);
        m_Floor = physics.createRigidStatic(PxTransform(PxVec3(18, -0.5f, 0)));
        m_Floor->createShape(PxBoxGeometry(22, 0.5f, 4), *material);
        scene.addActor(*m_Floor);
        for (int i = 0; i < kCars; ++i)
        {
            PxRigidDynamic* body = physics.createRigidDynamic(PxTransform(PxVec3(i * kSpacing, kChassisHeight, 0)));
            body->createShape(PxBoxGeometry(1.0f, 0.25f, 2.0f), *material);
            PxRigidBodyExt::setMassAndUpdateInertia(*body, 1500.0f);
            scene.addActor(*body);
            PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(4);
            PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
            for (PxU32 w = 0; w < 4; ++w)
            {
                PxVehicleSuspensionData suspension;
                suspension.mSpringStrength = 35000.0f;
                suspension.mSpringDamperRate = 4500.0f;
                suspension.mMaxCompression = kRest;
                suspension.mMaxDroop = 0.1f;
                suspension.mSprungMass = 375.0f;
                sim.setSuspensionData(w, suspension);
                PxVehicleWheelData wheel;
                wheel.mRadius = kRadius;
                wheel.mMOI = 0.5f * 20.0f * kRadius * kRadius;
                sim.setWheelData(w, wheel);
                const PxVec3 rest(kConnections[w].x(), kConnections[w].y() - kRest, kConnections[w].z());
                sim.setWheelCentreOffset(w, rest);
                sim.setSuspForceAppPointOffset(w, rest);
                sim.setTireForceAppPointOffset(w, rest);
                sim.setSceneQueryFilterData(w, PxFilterData(0, 1, 0, 0));
            }
            sim.setSubStepCount(5.0f, 5, 1);
            vehicle->setup(&physics, body, sim);
            vehicle->setToRestState();
            m_Results.emplace_back(4, MakeFreshWheelQueryResult());
            GetVehicleRegistry().AddVehicle(vehicle, 4, m_Results.back().data());
            m_Bodies.push_back(body);
        }
    }
    ~KitCars()
    {
        VehicleRegistry& registry = GetVehicleRegistry();
        while (registry.GetVehicleCount() > 0)
        {
            const uint32_t last = static_cast<uint32_t>(registry.GetVehicleCount() - 1);
            PxVehicleNoDrive* vehicle = registry.GetVehicle(last);
            registry.RemoveVehicle(vehicle, last);
            vehicle->free();
        }
        for (PxRigidDynamic* body : m_Bodies)
            body->release();
        m_Floor->release();
    }
    void Reset()
    {
        for (int i = 0; i < kCars; ++i)
        {
            m_Bodies[i]->setGlobalPose(PxTransform(PxVec3(i * kSpacing, kChassisHeight, 0)));
            m_Bodies[i]->setLinearVelocity(PxVec3());
            m_Bodies[i]->setAngularVelocity(PxVec3());
        }
    }
    void Update() { GetVehiclesModule()->Update(0.02f); }
    float Compression(int car, int wheel) const { return m_Results[car][wheel].suspJounce; }

private:
    PxRigidStatic* m_Floor = nullptr;
    std::vector<PxRigidDynamic*> m_Bodies;
    std::vector<std::vector<PxWheelQueryResult>> m_Results;
};

// Ours through the components: the same cars as game objects whose wheel colliders make their
// vehicles (travel 0.4 with its rest at a quarter: 0.3 up, 0.1 down, as the kit cars).
class WheelColliderCars
{
public:
    WheelColliderCars()
    {
        StartVehiclePhysics();
        // Each object is placed before its components come: the transform messages wait for the
        // next fixed step, which never runs here.
        GameObject* floor = CreateGameObjectWithComponents("Floor", "Transform", nullptr);
        static_cast<Transform*>(floor->FindTransform())->SetPosition(Vector3f(18, -0.5f, 0));
        AddComponentByName(*floor, "BoxCollider", nullptr);
        static_cast<BoxCollider*>(floor->QueryComponentByType(BoxCollider::s_TypeRecord))->SetSize(Vector3f(44, 1, 8));
        m_Objects.push_back(floor);
        for (int i = 0; i < kCars; ++i)
        {
            GameObject* car = CreateGameObjectWithComponents("Car", "Transform", nullptr);
            Transform& carTransform = *static_cast<Transform*>(car->FindTransform());
            carTransform.SetPosition(Vector3f(i * kSpacing, kChassisHeight, 0));
            AddComponentByName(*car, "Rigidbody", nullptr);
            AddComponentByName(*car, "BoxCollider", nullptr);
            static_cast<BoxCollider*>(car->QueryComponentByType(BoxCollider::s_TypeRecord))->SetSize(Vector3f(2, 0.5f, 4));
            Rigidbody* body = static_cast<Rigidbody*>(car->QueryComponentByType(Rigidbody::s_TypeRecord));
            body->SetMass(1500.0f);
            m_Objects.push_back(car);
            for (int w = 0; w < 4; ++w)
            {
                GameObject* wheelObject = CreateGameObjectWithComponents("Wheel", "Transform", nullptr);
                Transform& wheelTransform = *static_cast<Transform*>(wheelObject->FindTransform());
                wheelTransform.SetParent(&carTransform, Transform::kWorldPositionStays);
                wheelTransform.SetLocalPosition(Vector3f(kConnections[w].x(), kConnections[w].y(), kConnections[w].z()));
                WheelCollider* wheel = static_cast<WheelCollider*>(AddComponentByName(*wheelObject, "WheelCollider", nullptr));
                wheel->SetRadius(kRadius);
                wheel->SetSuspensionDistance(0.4f);
                wheel->SetSuspensionSpring({35000.0f, 4500.0f, 0.25f});
                m_Wheels.push_back(wheel);
            }
            m_Bodies.push_back(body);
        }
    }
    ~WheelColliderCars()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
    }
    void Reset()
    {
        for (int i = 0; i < kCars; ++i)
        {
            PxRigidDynamic* actor = m_Bodies[i]->GetKitActor();
            actor->setGlobalPose(PxTransform(PxVec3(i * kSpacing, kChassisHeight, 0)));
            actor->setLinearVelocity(PxVec3());
            actor->setAngularVelocity(PxVec3());
        }
    }
    void Update() { GetVehiclesModule()->Update(0.02f); }
    float Compression(int car, int wheel) const
    {
        const WheelCollider& collider = *m_Wheels[static_cast<size_t>(car * 4 + wheel)];
        return m_Bodies[car]->GetWheelQueryResults()[collider.GetWheelSlot()].suspJounce;
    }

private:
    std::vector<GameObject*> m_Objects;
    std::vector<Rigidbody*> m_Bodies;
    std::vector<WheelCollider*> m_Wheels;
};

// The peer: the same cars as Bullet raycast vehicles over the same floor.
class BulletCars
{
public:
    BulletCars()
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration),
          m_FloorShape(btVector3(22, 0.5f, 4)), m_ChassisShape(btVector3(1.0f, 0.25f, 2.0f)), m_Raycaster(&m_World)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        // The raycaster takes only hits on rigid bodies: the floor is a static one.
        m_FloorState = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(18, -0.5f, 0)));
        m_Floor = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, m_FloorState.get(), &m_FloorShape));
        m_World.addRigidBody(m_Floor.get());
        btVector3 inertia;
        m_ChassisShape.calculateLocalInertia(1500.0f, inertia);
        m_Tuning.m_suspensionStiffness = 35000.0f / 1500.0f;
        m_Tuning.m_suspensionDamping = 4500.0f / 1500.0f;
        m_Tuning.m_suspensionCompression = 4500.0f / 1500.0f;
        m_Tuning.m_maxSuspensionTravelCm = 40.0f;
        for (int i = 0; i < kCars; ++i)
        {
            m_States.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), Start(i))));
            btRigidBody::btRigidBodyConstructionInfo info(1500.0f, m_States.back().get(), &m_ChassisShape, inertia);
            m_Bodies.push_back(std::make_unique<btRigidBody>(info));
            m_Bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            m_World.addRigidBody(m_Bodies.back().get());
            m_Vehicles.push_back(std::make_unique<btRaycastVehicle>(m_Tuning, m_Bodies.back().get(), &m_Raycaster));
            m_Vehicles.back()->setCoordinateSystem(0, 1, 2);
            for (const btVector3& connection : kConnections)
                m_Vehicles.back()->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0), kRest, kRadius, m_Tuning, true);
        }
        m_World.updateAabbs();
    }
    ~BulletCars()
    {
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
        m_World.removeRigidBody(m_Floor.get());
    }
    static btVector3 Start(int i) { return btVector3(i * kSpacing, kChassisHeight, 0); }
    void Reset()
    {
        for (int i = 0; i < kCars; ++i)
        {
            m_Bodies[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), Start(i)));
            m_Bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
            m_Bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    void Update()
    {
        for (auto& vehicle : m_Vehicles)
            vehicle->updateVehicle(0.02f);
    }
    float Compression(int car, int wheel) const
    {
        const btWheelInfo& info = m_Vehicles[car]->getWheelInfo(wheel);
        return info.m_raycastInfo.m_isInContact ? kRest - info.m_raycastInfo.m_suspensionLength : -1.0f;
    }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btBoxShape m_FloorShape;
    btBoxShape m_ChassisShape;
    btDefaultVehicleRaycaster m_Raycaster;
    btRaycastVehicle::btVehicleTuning m_Tuning;
    std::unique_ptr<btDefaultMotionState> m_FloorState;
    std::unique_ptr<btRigidBody> m_Floor;
    std::vector<std::unique_ptr<btDefaultMotionState>> m_States;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> m_Vehicles;
};

// Ten cars of Cars beside the same cars as Bullet's raycast vehicles: both must rest at the same
// compression before the updates are timed, one of each per iteration.
template <typename Cars>
void TimeBesideBulletCars(benchmark::State& state, const char* oursName)
{
    Cars ours;
    BulletCars peer;
    ours.Update();
    peer.Update();
    for (int car = 0; car < kCars; ++car)
        for (int wheel = 0; wheel < 4; ++wheel)
            if (std::fabs(ours.Compression(car, wheel) - peer.Compression(car, wheel)) > 2e-3f ||
                std::fabs(ours.Compression(car, wheel) - 0.05f) > 2e-3f)
            {
                std::fprintf(stderr, "car %d wheel %d: compression %f (%s) and %f (peer) differ\n", car, wheel,
                             ours.Compression(car, wheel), oursName, peer.Compression(car, wheel));
                std::abort();
            }
    double oursSeconds = 0.0, peerSeconds = 0.0;
    int64_t updates = 0;
    for (auto _ : state)
    {
        ours.Reset();
        peer.Reset();
        const auto start = VehicleClock::now();
        ours.Update();
        const auto middle = VehicleClock::now();
        peer.Update();
        const auto end = VehicleClock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        peerSeconds += std::chrono::duration<double>(end - middle).count();
        ++updates;
    }
    state.counters["ours_ms"] = oursSeconds * 1e3 / static_cast<double>(updates);
    state.counters["bullet_ms"] = peerSeconds * 1e3 / static_cast<double>(updates);
    state.counters["ratio"] = peerSeconds > 0.0 ? oursSeconds / peerSeconds : 0.0;
    state.counters["compression"] = ours.Compression(0, 0);
}

void BM_VehicleUpdate_TenCarsOnAFloor(benchmark::State& state)
{
    TimeBesideBulletCars<KitCars>(state, "ours");
}
BENCHMARK(BM_VehicleUpdate_TenCarsOnAFloor);

void BM_VehicleUpdate_TenWheelColliderCarsOnAFloor(benchmark::State& state)
{
    TimeBesideBulletCars<WheelColliderCars>(state, "wheel colliders");
}
BENCHMARK(BM_VehicleUpdate_TenWheelColliderCarsOnAFloor);
} // namespace
