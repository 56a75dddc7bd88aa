// Milliseconds per step of two joint scenes (dt 0.02, 300 steps), through the kit layer as the
// physics manager drives it (one engine job per step, the wait, the fetch) beside raw Bullet on
// the same bodies with its own constraints, stepped in turn step by step so that both see the
// same load of a shared machine (the figure to reach: within 1.3 times the peer per step):
// - a chain of 100 bodies, the first fixed to the world and each to the one before: the kit's
//   fixed joints beside btFixedConstraint (the same constraint, so the end positions match);
// - 100 pairs of bodies 2 apart pulled together by a spring of stiffness 10 and damping 0.2: the
//   kit's distance joints (range [0, 0], spring on) beside btGeneric6DofSpring2Constraint with a
//   spring on each linear axis, the same zero-length spring along the line between the bodies;
// - 100 bodies each hung from the world at a pivot half a unit beside it, on a hinge about z
//   whose motor turns it round the pivot at 2 rad/s with at most 50 (its weight needs about 5):
//   the kit's revolute joints (drive on) beside btHingeConstraint with its angular motor, the
//   same constraint (so the end positions match).
// - 100 bodies on D6 joints to the world, free along X with a spring drive of stiffness 20 and
//   damping 2 towards x + 0.5, everything else locked (the kit's D6 joints beside
//   btGeneric6DofSpring2Constraint with a spring on that axis, the same constraint), and 100
//   limbs hung from the world at their top, swung into a swing cone of 40 degrees with the twist
//   in [-20, 70] (the kit's cone row beside Bullet's own per-axis limits of 40 degrees: the same
//   load, not the same result; the figure to reach is 1.5 times the peer here).
// Each benchmark labels itself with the two scenes' position hashes (equal for the chain and the
// hinges).
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kChainLength = 100;
constexpr int kPairs = 100;
constexpr int kJointSteps = 300;
constexpr float kJointDt = 0.02f;
constexpr float kRadius = 0.25f;
constexpr float kStiffness = 10.0f;
constexpr float kDamping = 0.2f;
constexpr int kHinges = 100;
constexpr float kMotorVelocity = 2.0f;
constexpr float kMotorForce = 50.0f;

enum class JointScene
{
    kFixedChain,
    kSpringPairs,
    kMotorHinges,
    kD6Joints
};

constexpr int kD6Pairs = 100;
constexpr float kDriveStiffness = 20.0f;
constexpr float kDriveDamping = 2.0f;
constexpr float kDriveTarget = 0.5f;
constexpr float kConeDegrees = 40.0f;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

btVector3 DrivenBodyPosition(int i)
{
    return btVector3(3.0f * static_cast<float>(i), 30.0f, 0.0f);
}
btVector3 LimbPosition(int i)
{
    return btVector3(3.0f * static_cast<float>(i), 30.0f, 10.0f);
}
// The limb's pivot, half a unit above its centre, and the swing it starts with.
const btVector3 kLimbPivotInBody(0.0f, 0.5f, 0.0f);
const btVector3 kLimbSpin(1.0f, 0.0f, 3.0f);

// Hinge i: the body's start and the world pivot half a unit to its left.
btVector3 HingeBodyPosition(int i)
{
    return btVector3(3.0f * static_cast<float>(i), 10.0f, 0.0f);
}
const btVector3 kPivotInBody(-0.5f, 0.0f, 0.0f);

// Body i: its start position and the body it is tied to (-1: the world), with the offset of
// that body's frame origin (the tie point) in the other body's frame.
struct Tie
{
    btVector3 position;
    int other;
    btVector3 offsetInOther;
};

std::vector<Tie> Ties(JointScene scene)
{
    std::vector<Tie> ties;
    if (scene == JointScene::kMotorHinges)
    {
        for (int i = 0; i < kHinges; ++i)
            ties.push_back({HingeBodyPosition(i), -1, HingeBodyPosition(i) + kPivotInBody});
        return ties;
    }
    if (scene == JointScene::kFixedChain)
    {
        for (int i = 0; i < kChainLength; ++i)
            ties.push_back({btVector3(static_cast<float>(i), 20.0f, 0.0f), i - 1,
                            i == 0 ? btVector3(0.0f, 20.0f, 0.0f) : btVector3(1.0f, 0.0f, 0.0f)});
        return ties;
    }
    for (int i = 0; i < kPairs; ++i)
    {
        const float z = 3.0f * static_cast<float>(i);
        const int first = static_cast<int>(ties.size());
        ties.push_back({btVector3(0.0f, 10.0f, z), -2, btVector3(0.0f, 0.0f, 0.0f)}); // not tied itself
        ties.push_back({btVector3(2.0f, 10.0f, z), first, btVector3(0.0f, 0.0f, 0.0f)});
    }
    return ties;
}

// FNV-1a over the final positions rounded to millimetres.
struct JointPositionHash
{
    uint64_t value = 1469598103934665603ull;
    void Add(double x, double y, double z)
    {
        for (double v : {x, y, z})
        {
            int32_t q = static_cast<int32_t>(std::lround(v * 1000.0));
            for (int b = 0; b < 4; ++b)
            {
                value ^= static_cast<uint8_t>(q >> (8 * b));
                value *= 1099511628211ull;
            }
        }
    }
};

using JointClock = std::chrono::steady_clock;

class NoEvents : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32 count) override { broken += count; }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    PxU32 broken = 0;
};

class KitJointWorld
{
public:
    explicit KitJointWorld(JointScene scene)
    {
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        PxMaterial* material = m_Physics->createMaterial(0.5f, 0.5f, 0.0f);
        m_Scene = KitCreateScene(*m_Physics, m_Dispatcher, &KitTestFilterShader, &m_Events);
        for (const Tie& tie : Ties(scene))
        {
            PxRigidDynamic* body = m_Physics->createRigidDynamic(
                PxTransform(PxVec3(tie.position.x(), tie.position.y(), tie.position.z())));
            body->createShape(PxSphereGeometry(kRadius), *material);
            m_Scene->addActor(*body);
            m_Bodies.push_back(body);
            if (tie.other == -2)
                continue;
            PxRigidActor* other = tie.other >= 0 ? m_Bodies[static_cast<size_t>(tie.other)] : nullptr;
            const PxTransform otherFrame(PxVec3(tie.offsetInOther.x(), tie.offsetInOther.y(), tie.offsetInOther.z()));
            if (scene == JointScene::kFixedChain)
                PxFixedJointCreate(*m_Physics, body, PxTransform(), other, otherFrame);
            else if (scene == JointScene::kMotorHinges)
            {
                // The frames' x axis (the kit's hinge axis) along world z.
                const PxQuat xToZ(0.0f, -0.70710677f, 0.0f, 0.70710677f);
                PxRevoluteJoint* hinge = PxRevoluteJointCreate(
                    *m_Physics, body, PxTransform(PxVec3(kPivotInBody.x(), kPivotInBody.y(), kPivotInBody.z()), xToZ),
                    nullptr, PxTransform(otherFrame.p, xToZ));
                hinge->setDriveVelocity(kMotorVelocity);
                hinge->setDriveForceLimit(kMotorForce);
                hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
            }
            else
            {
                PxDistanceJoint* joint = PxDistanceJointCreate(*m_Physics, body, PxTransform(), other, otherFrame);
                joint->setStiffness(kStiffness);
                joint->setDamping(kDamping);
                joint->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                             PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                             PxDistanceJointFlag::eSPRING_ENABLED);
            }
        }
        if (scene == JointScene::kD6Joints)
            AddD6Joints(*material);
    }
    void AddD6Joints(PxMaterial& material)
    {
        for (int i = 0; i < kD6Pairs; ++i)
        {
            const btVector3 p = DrivenBodyPosition(i);
            PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(PxVec3(p.x(), p.y(), p.z())));
            body->createShape(PxSphereGeometry(kRadius), material);
            m_Scene->addActor(*body);
            m_Bodies.push_back(body);
            PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(p.x(), p.y(), p.z())), body,
                                               PxTransform());
            joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
            joint->setDrive(PxD6Drive::eX, PxD6JointDrive(kDriveStiffness, kDriveDamping, 3.4028235e38f));
            joint->setDrivePosition(PxTransform(PxVec3(kDriveTarget, 0.0f, 0.0f)));
        }
        for (int i = 0; i < kD6Pairs; ++i)
        {
            const btVector3 p = LimbPosition(i);
            PxRigidDynamic* limb = m_Physics->createRigidDynamic(PxTransform(PxVec3(p.x(), p.y(), p.z())));
            limb->createShape(PxSphereGeometry(kRadius), material);
            m_Scene->addActor(*limb);
            m_Bodies.push_back(limb);
            const btVector3 pivot = p + kLimbPivotInBody;
            const PxVec3 inBody(kLimbPivotInBody.x(), kLimbPivotInBody.y(), kLimbPivotInBody.z());
            PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(pivot.x(), pivot.y(), pivot.z())),
                                               limb, PxTransform(inBody));
            for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
                joint->setMotion(axis, PxD6Motion::eLIMITED);
            joint->setTwistLimit(PxJointAngularLimitPair(-20.0f * kDegreesToRadians, 70.0f * kDegreesToRadians));
            joint->setSwingLimit(PxJointLimitCone(kConeDegrees * kDegreesToRadians, kConeDegrees * kDegreesToRadians));
            limb->setAngularVelocity(PxVec3(kLimbSpin.x(), kLimbSpin.y(), kLimbSpin.z()));
        }
    }
    ~KitJointWorld()
    {
        m_Physics->release();
        m_Foundation->release();
    }
    bool Step() { return KitRunFixedStep(*m_Scene, m_Completion, kJointDt); }
    JointPositionHash Hash() const
    {
        JointPositionHash hash;
        for (PxRigidDynamic* body : m_Bodies)
        {
            const PxVec3 p = body->getGlobalPose().p;
            hash.Add(p.x, p.y, p.z);
        }
        return hash;
    }

private:
    KitEngineAllocator m_Allocator;
    KitRecordingErrorCallback m_Errors;
    KitJobDispatcher m_Dispatcher;
    KitCompletionTask m_Completion;
    NoEvents m_Events;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxScene* m_Scene = nullptr;
    std::vector<PxRigidDynamic*> m_Bodies;
};

// Raw Bullet: the same spheres (mass 1, unit inertia as the layer's default), the same ties with
// collision between tied bodies off, stepped directly on the calling thread.
class RawBulletJointWorld
{
public:
    explicit RawBulletJointWorld(JointScene scene)
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration),
          m_Shape(kRadius)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        for (const Tie& tie : Ties(scene))
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Shape, btVector3(1, 1, 1));
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(tie.position);
            m_Bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& body = *m_Bodies.back();
            m_World.addRigidBody(&body);
            if (tie.other == -2)
                continue;
            btRigidBody& other = tie.other >= 0 ? *m_Bodies[static_cast<size_t>(tie.other)] : btTypedConstraint::getFixedBody();
            btTransform frame, otherFrame;
            frame.setIdentity();
            otherFrame.setIdentity();
            otherFrame.setOrigin(tie.offsetInOther);
            if (scene == JointScene::kFixedChain)
                m_Constraints.push_back(std::make_unique<btFixedConstraint>(body, other, frame, otherFrame));
            else if (scene == JointScene::kMotorHinges)
            {
                // Bullet's hinge axis is its frames' z: world z as it stands. Measured from frame
                // A, its motor turns the world relative to the body, as the kit's drive does.
                frame.setOrigin(kPivotInBody);
                auto hinge = std::make_unique<btHingeConstraint>(body, other, frame, otherFrame, true);
                hinge->enableAngularMotor(true, kMotorVelocity, kMotorForce * kJointDt);
                m_Constraints.push_back(std::move(hinge));
            }
            else
            {
                auto spring = std::make_unique<btGeneric6DofSpring2Constraint>(body, other, frame, otherFrame);
                // Limits the pairs never reach.
                spring->setLinearLowerLimit(btVector3(-10, -10, -10));
                spring->setLinearUpperLimit(btVector3(10, 10, 10));
                spring->setAngularLowerLimit(btVector3(1, 1, 1));
                spring->setAngularUpperLimit(btVector3(-1, -1, -1));
                for (int axis = 0; axis < 3; ++axis)
                {
                    spring->enableSpring(axis, true);
                    spring->setStiffness(axis, kStiffness);
                    spring->setDamping(axis, kDamping);
                }
                for (int axis = 0; axis < 3; ++axis)
                    spring->setEquilibriumPoint(axis, 0.0f);
                m_Constraints.push_back(std::move(spring));
            }
            m_World.addConstraint(m_Constraints.back().get(), tie.other >= 0);
        }
        if (scene == JointScene::kD6Joints)
            AddD6Joints();
    }
    btRigidBody& AddSphere(const btVector3& position)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Shape, btVector3(1, 1, 1));
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(position);
        m_Bodies.push_back(std::make_unique<btRigidBody>(info));
        m_World.addRigidBody(m_Bodies.back().get());
        return *m_Bodies.back();
    }
    // The kit's D6 joints name the world first: the world is body A here too.
    void AddD6Joints()
    {
        for (int i = 0; i < kD6Pairs; ++i)
        {
            btRigidBody& body = AddSphere(DrivenBodyPosition(i));
            btTransform world, local;
            world.setIdentity();
            world.setOrigin(DrivenBodyPosition(i));
            local.setIdentity();
            auto d6 = std::make_unique<btGeneric6DofSpring2Constraint>(btTypedConstraint::getFixedBody(), body, world,
                                                                       local, RO_XYZ);
            for (int axis = 0; axis < 6; ++axis)
                d6->setLimit(axis, 0.0f, 0.0f);
            d6->setLimit(0, 1.0f, -1.0f);
            d6->enableSpring(0, true);
            d6->setStiffness(0, kDriveStiffness);
            d6->setDamping(0, kDriveDamping);
            d6->setEquilibriumPoint(0, kDriveTarget);
            m_Constraints.push_back(std::move(d6));
            m_World.addConstraint(m_Constraints.back().get(), false);
        }
        for (int i = 0; i < kD6Pairs; ++i)
        {
            btRigidBody& limb = AddSphere(LimbPosition(i));
            btTransform world, local;
            world.setIdentity();
            world.setOrigin(LimbPosition(i) + kLimbPivotInBody);
            local.setIdentity();
            local.setOrigin(kLimbPivotInBody);
            auto d6 = std::make_unique<btGeneric6DofSpring2Constraint>(btTypedConstraint::getFixedBody(), limb, world,
                                                                       local, RO_XYZ);
            for (int axis = 0; axis < 3; ++axis)
                d6->setLimit(axis, 0.0f, 0.0f);
            d6->setLimit(3, -70.0f * kDegreesToRadians, 20.0f * kDegreesToRadians);
            d6->setLimit(4, -kConeDegrees * kDegreesToRadians, kConeDegrees * kDegreesToRadians);
            d6->setLimit(5, -kConeDegrees * kDegreesToRadians, kConeDegrees * kDegreesToRadians);
            limb.setAngularVelocity(kLimbSpin);
            m_Constraints.push_back(std::move(d6));
            m_World.addConstraint(m_Constraints.back().get(), false);
        }
    }
    ~RawBulletJointWorld()
    {
        for (auto& constraint : m_Constraints)
            m_World.removeConstraint(constraint.get());
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }
    void Step() { m_World.stepSimulation(kJointDt, 0); }
    int NonFinite() const
    {
        int count = 0;
        for (const auto& body : m_Bodies)
            count += !std::isfinite(body->getWorldTransform().getOrigin().length());
        return count;
    }
    JointPositionHash Hash() const
    {
        JointPositionHash hash;
        for (const auto& body : m_Bodies)
        {
            const btVector3& p = body->getWorldTransform().getOrigin();
            hash.Add(p.x(), p.y(), p.z());
        }
        return hash;
    }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btSphereShape m_Shape;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> m_Constraints;
};

void RunJointsBesideRawBullet(benchmark::State& state, JointScene scene)
{
    InitializeJobSystem();
    double ours = 0.0, peer = 0.0;
    int runs = 0;
    JointPositionHash oursHash, peerHash;
    for (auto _ : state)
    {
        KitJointWorld kit(scene);
        RawBulletJointWorld raw(scene);
        for (int i = 0; i < kJointSteps; ++i)
        {
            const JointClock::time_point begin = JointClock::now();
            if (!kit.Step())
                state.SkipWithError("the step was refused");
            const JointClock::time_point middle = JointClock::now();
            raw.Step();
            const JointClock::time_point end = JointClock::now();
            ours += std::chrono::duration<double>(middle - begin).count();
            peer += std::chrono::duration<double>(end - middle).count();
        }
        ++runs;
        oursHash = kit.Hash();
        peerHash = raw.Hash();
        if (raw.NonFinite() != 0)
            state.SkipWithError("raw Bullet's bodies left the finite range");
    }
    ShutdownJobSystem();
    const double steps = static_cast<double>(runs) * kJointSteps;
    state.counters["ours_ms_per_step"] = ours * 1000.0 / steps;
    state.counters["peer_ms_per_step"] = peer * 1000.0 / steps;
    state.counters["ratio"] = ours / peer;
    char label[64];
    snprintf(label, sizeof(label), "ours %016llx peer %016llx", static_cast<unsigned long long>(oursHash.value),
             static_cast<unsigned long long>(peerHash.value));
    state.SetLabel(label);
}

void BM_KitJointsBesideRawBullet_FixedChain(benchmark::State& state)
{
    RunJointsBesideRawBullet(state, JointScene::kFixedChain);
}

void BM_KitJointsBesideRawBullet_SpringPairs(benchmark::State& state)
{
    RunJointsBesideRawBullet(state, JointScene::kSpringPairs);
}

void BM_KitJointsBesideRawBullet_MotorHinges(benchmark::State& state)
{
    RunJointsBesideRawBullet(state, JointScene::kMotorHinges);
}

void BM_KitJointsBesideRawBullet_D6Joints(benchmark::State& state)
{
    RunJointsBesideRawBullet(state, JointScene::kD6Joints);
}
} // namespace

BENCHMARK(BM_KitJointsBesideRawBullet_FixedChain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KitJointsBesideRawBullet_SpringPairs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KitJointsBesideRawBullet_MotorHinges)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KitJointsBesideRawBullet_D6Joints)->Unit(benchmark::kMillisecond)->Iterations(5);
