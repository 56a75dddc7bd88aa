// Microseconds per character-controller move of 0.1 units, in three scenes built the same in both
// worlds (a floor box whose top is at 0, a capsule of radius 0.5 and cylinder 1, skin 0.08, step
// offset 0.3): against a wall, along the floor, and up a step of 0.2. Ours is the kit's
// PxController::move (sweep-and-slide on the kit's sweeps); the peer is Bullet's
// btKinematicCharacterController::preStep and playerStep (ghost-object recovery and its own sweeps), with its
// walk direction set to the same 0.1. Each move starts from the same place (the controller is put
// back), and both are timed in turn in the same run so both see the same load of a shared
// machine (the figure to reach: ours within 1.5 times the peer). The counters give both figures,
// the ratio, each side's quickest round and their ratio, the controllers' last positions (the
// moves end in the same place to the skin), and how many objects the peer's ghost has cached
// (its sweeps test only those).
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
using CctClock = std::chrono::steady_clock;

enum class CctScene
{
    kWall,
    kFloor,
    kStep
};

struct CctBox
{
    btVector3 centre, half;
};

// The floor, and the scene's obstacle in +X (a wall face at x = 0.6, a step face at x = 0.45 that
// the capsule's rounded bottom reaches over within the move).
std::vector<CctBox> CctBoxes(CctScene scene)
{
    std::vector<CctBox> boxes{{btVector3(0, -0.5f, 0), btVector3(20, 0.5f, 20)}};
    if (scene == CctScene::kWall)
        boxes.push_back({btVector3(1.1f, 2, 0), btVector3(0.5f, 2, 5)});
    if (scene == CctScene::kStep)
        boxes.push_back({btVector3(2.45f, 0.1f, 0), btVector3(2, 0.1f, 5)});
    return boxes;
}

// The capsule centre at rest: feet a skin above the floor.
const btVector3 kCctStart(0, 1.0f + 0.08f, 0);
constexpr float kCctMove = 0.1f;

class KitControllerWorld
{
public:
    explicit KitControllerWorld(CctScene scene)
    {
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        PxMaterial* material = m_Physics->createMaterial(0.5f, 0.5f, 0.0f);
        m_Scene = KitCreateScene(*m_Physics, m_Dispatcher, &KitTestFilterShader);
        for (const CctBox& box : CctBoxes(scene))
        {
            PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(PxVec3(box.centre.x(), box.centre.y(), box.centre.z())));
            actor->createShape(PxBoxGeometry(box.half.x(), box.half.y(), box.half.z()), *material);
            m_Scene->addActor(*actor);
        }
        m_Manager = PxCreateControllerManager(*m_Scene);
        PxCapsuleControllerDesc desc;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = 0.3f;
        desc.slopeLimit = 0.707f;
        desc.material = material;
        desc.position = PxExtendedVec3(kCctStart.x(), kCctStart.y(), kCctStart.z());
        m_Controller = m_Manager->createController(desc);
    }
    ~KitControllerWorld()
    {
        m_Manager->release();
        m_Physics->release();
        m_Foundation->release();
    }
    void Move()
    {
        m_Controller->setPosition(PxExtendedVec3(kCctStart.x(), kCctStart.y(), kCctStart.z()));
        m_Controller->move(PxVec3(kCctMove, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    }
    const PxExtendedVec3& Position() const { return m_Controller->getPosition(); }

private:
    KitEngineAllocator m_Allocator;
    KitRecordingErrorCallback m_Errors;
    KitJobDispatcher m_Dispatcher;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxScene* m_Scene = nullptr;
    PxControllerManager* m_Manager = nullptr;
    PxController* m_Controller = nullptr;
    PxControllerFilters m_Filters;
};

class BulletControllerWorld
{
public:
    explicit BulletControllerWorld(CctScene scene)
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration),
          m_Capsule(0.5f, 1.0f)
    {
        m_Broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&m_GhostCallback);
        for (const CctBox& box : CctBoxes(scene))
        {
            m_Shapes.push_back(std::make_unique<btBoxShape>(box.half));
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_Shapes.back().get());
            info.m_startWorldTransform.setOrigin(box.centre);
            m_Bodies.push_back(std::make_unique<btRigidBody>(info));
            m_World.addRigidBody(m_Bodies.back().get());
        }
        btTransform start;
        start.setIdentity();
        start.setOrigin(kCctStart);
        m_Ghost.setWorldTransform(start);
        m_Ghost.setCollisionShape(&m_Capsule);
        m_Ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        m_World.addCollisionObject(&m_Ghost, btBroadphaseProxy::CharacterFilter,
                                   btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        m_Character = std::make_unique<btKinematicCharacterController>(&m_Ghost, &m_Capsule, 0.3f, btVector3(0, 1, 0));
        m_Character->setMaxSlope(0.785398f);
        // No gravity: each move starts with no vertical speed, as ours does.
        m_Character->setGravity(btVector3(0, 0, 0));
        m_World.addAction(m_Character.get());
        // Its sweeps test only what its ghost has cached, which a world step fills from the
        // broadphase: filled once here with the ghost's box grown by all a move can reach, so it
        // meets the floor and the obstacle as ours does. Nothing updates the pairs later.
        btVector3 low, high;
        m_Capsule.getAabb(start, low, high);
        const btVector3 reach(0.5f, 0.5f, 0.5f);
        m_World.getBroadphase()->setAabb(m_Ghost.getBroadphaseHandle(), low - reach, high + reach, m_World.getDispatcher());
        m_World.getBroadphase()->calculateOverlappingPairs(m_World.getDispatcher());
    }
    ~BulletControllerWorld()
    {
        m_World.removeAction(m_Character.get());
        m_World.removeCollisionObject(&m_Ghost);
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }
    void Move()
    {
        // Put back, as ours is (with no gravity it keeps no vertical speed between moves).
        m_Character->warp(kCctStart);
        m_Character->setWalkDirection(btVector3(kCctMove, 0, 0));
        // What the world's action update runs: the penetration recovery (which also reads the
        // warped position), then the step.
        m_Character->preStep(&m_World);
        m_Character->playerStep(&m_World, 0.02f);
    }
    btVector3 Position() const { return m_Ghost.getWorldTransform().getOrigin(); }
    // What its sweeps test: the objects its ghost has cached as overlapping (its reset would empty
    // the cache, so the moves do without it).
    int CachedPairs() { return m_Ghost.getOverlappingPairCache()->getNumOverlappingPairs(); }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btGhostPairCallback m_GhostCallback;
    btCapsuleShape m_Capsule;
    btPairCachingGhostObject m_Ghost;
    std::unique_ptr<btKinematicCharacterController> m_Character;
    std::vector<std::unique_ptr<btBoxShape>> m_Shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
};

void RunControllerMoves(benchmark::State& state, CctScene scene)
{
    InitializeJobSystem();
    {
        KitControllerWorld ours(scene);
        BulletControllerWorld peer(scene);
        constexpr int kMovesPerRound = 200;
        double oursSeconds = 0.0, peerSeconds = 0.0;
        // The quickest round of each as well: on a loaded machine the means take the others' load.
        double oursBest = 1e30, peerBest = 1e30;
        int64_t moves = 0;
        for (auto _ : state)
        {
            CctClock::time_point begin = CctClock::now();
            for (int i = 0; i < kMovesPerRound; ++i)
                ours.Move();
            const double oursRound = std::chrono::duration<double>(CctClock::now() - begin).count();
            oursSeconds += oursRound;
            oursBest = std::min(oursBest, oursRound);
            begin = CctClock::now();
            for (int i = 0; i < kMovesPerRound; ++i)
                peer.Move();
            const double peerRound = std::chrono::duration<double>(CctClock::now() - begin).count();
            peerSeconds += peerRound;
            peerBest = std::min(peerBest, peerRound);
            moves += kMovesPerRound;
        }
        const double oursMicros = oursSeconds * 1e6 / static_cast<double>(moves);
        const double peerMicros = peerSeconds * 1e6 / static_cast<double>(moves);
        state.counters["ours_us"] = oursMicros;
        state.counters["peer_us"] = peerMicros;
        state.counters["ratio"] = peerMicros > 0.0 ? oursMicros / peerMicros : 0.0;
        state.counters["ours_best_us"] = oursBest * 1e6 / kMovesPerRound;
        state.counters["peer_best_us"] = peerBest * 1e6 / kMovesPerRound;
        state.counters["best_ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
        state.counters["ours_x"] = ours.Position().x;
        state.counters["ours_y"] = ours.Position().y;
        state.counters["peer_x"] = peer.Position().x();
        state.counters["peer_y"] = peer.Position().y();
        state.counters["peer_cached_pairs"] = peer.CachedPairs();
    }
    ShutdownJobSystem();
}

void BM_ControllerMoveBesideKinematicCharacter_Wall(benchmark::State& state)
{
    RunControllerMoves(state, CctScene::kWall);
}
void BM_ControllerMoveBesideKinematicCharacter_Floor(benchmark::State& state)
{
    RunControllerMoves(state, CctScene::kFloor);
}
void BM_ControllerMoveBesideKinematicCharacter_Step(benchmark::State& state)
{
    RunControllerMoves(state, CctScene::kStep);
}
} // namespace

BENCHMARK(BM_ControllerMoveBesideKinematicCharacter_Wall)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ControllerMoveBesideKinematicCharacter_Floor)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ControllerMoveBesideKinematicCharacter_Step)->Unit(benchmark::kMillisecond)->Iterations(50);
