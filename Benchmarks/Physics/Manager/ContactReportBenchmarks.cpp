// One step's 1000 contact pairs delivered: the kit's reports recorded by the simulation-event
// callback, then "OnCollisionEnter" sent to both sides' game objects through their message
// handlers, beside its peer in the same run: a plain loop over the same 1000 records calling the
// same handler on the same receivers directly. The figure to reach is 2 times the peer.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Builds 2000 boxes in touching-report pairs, then times two ways of getting those reports to
// OnEnter: through the scene's event callback and the manager's message sending, or by a direct
// call. Engine start-up and handler registration happen once per process, while the boxes are
// built and destroyed around every benchmark call, outside the timed loop. Index i ties everything
// together: pair i uses objects 2i and 2i+1.
constexpr int kPairCount = 1000;

// Exists so that the handler's read has a visible result; without it and DoNotOptimize the peer
// loop could be optimised away. In the peer a pair contributes +1.0 for side 0, then -1.0 for side
// 1.
float g_Sum = 0.0f;

// The handler both sides run: it reads the record as a script's conversion would begin to.
void OnEnter(Object*, int, MessageData& data)
{
    // The message carries a pointer to the record, so the record has to stay alive and unchanged
    // until the handler returns.
    const PhysicsCollisionRecord& record = *data.GetData<const PhysicsCollisionRecord*>();
    g_Sum += record.side == 0 ? record.relativeVelocity.x : -record.relativeVelocity.x;
}

// The static's initialiser runs on the first call only, so repeated benchmark calls do not
// register OnEnter again.
PhysicsManager& StartContactPhysics()
{
    static PhysicsManager* manager = []
    {
        InitializeEngine();
        // A manager that is already registered is reused; the final GetPhysicsManager() covers
        // both branches.
        if (GetPhysicsManager() == nullptr)
        {
            PhysicsManager* made = static_cast<PhysicsManager*>(Object::Produce(
                TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            made->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, made);
        }
        // Registered for Transform, which every box here has, so the peer also passes transforms
        // as receivers.
        GetMessageHandler().RegisterMessageCallback(Transform::s_TypeRecord, kOnCollisionEnter, &OnEnter,
                                                    kOnCollisionEnter.parameterType);
        GetMessageHandler().ResolveCallbacks();
        return GetPhysicsManager();
    }();
    return *manager;
}

// 1000 pairs of boxes with bodies and the kit reports of their first touch.
struct Pairs
{
    std::vector<GameObject*> objects;
    // Runs parallel to pairs. The entries hold raw pointers to actors and shapes of the boxes in
    // objects, so they are usable only while those boxes live.
    std::vector<PxContactPairHeader> headers;
    std::vector<PxContactPair> pairs;

    Pairs()
    {
        StartContactPhysics();
        for (int i = 0; i < 2 * kPairCount; ++i)
        {
            GameObject* object =
                CreateGameObjectWithComponents("box", "Transform", "Rigidbody", "BoxCollider", nullptr);
            // Rows of 50 at a spacing of 3: box 1999 lands at x = 49 * 3 = 147, y = 39 * 3 = 117.
            // No simulation step is run here; the touch reports are filled in by hand below.
            static_cast<Transform*>(object->FindTransform())
                ->SetPosition(
                    Vector3f(static_cast<float>(i % 50) * 3.0f, static_cast<float>(i / 50) * 3.0f, 0.0f));
            objects.push_back(object);
        }
        for (int i = 0; i < kPairCount; ++i)
        {
            GameObject* a = objects[2 * i];
            GameObject* b = objects[2 * i + 1];
            Rigidbody* bodyA = static_cast<Rigidbody*>(a->QueryComponentByType(Rigidbody::s_TypeRecord));
            Rigidbody* bodyB = static_cast<Rigidbody*>(b->QueryComponentByType(Rigidbody::s_TypeRecord));
            // Only the first body moves, with the same 1.0 along x that the peer writes into its
            // records.
            bodyA->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
            PxContactPairHeader header;
            header.actors[0] = bodyA->GetKitActor();
            header.actors[1] = bodyB->GetKitActor();
            PxContactPair pair;
            pair.shapes[0] =
                static_cast<Collider*>(a->QueryComponentByType(BoxCollider::s_TypeRecord))->GetShape();
            pair.shapes[1] =
                static_cast<Collider*>(b->QueryComponentByType(BoxCollider::s_TypeRecord))->GetShape();
            pair.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
            headers.push_back(header);
            pairs.push_back(pair);
        }
    }
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, so the 2000 boxes are removed at the end of each call.
    ~Pairs()
    {
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
    }
};

void BM_ContactPairsRecordedAndDelivered(benchmark::State& state)
{
    Pairs pairs;
    PhysicsManager& manager = StartContactPhysics();
    PxSimulationEventCallback& callback = *GetPhysicsScene()->getSimulationEventCallback();
    for (auto _ : state)
    {
        // One header with one pair per call, so an iteration makes 1000 callback calls before
        // anything is sent.
        for (int i = 0; i < kPairCount; ++i)
            callback.onContact(pairs.headers[i], &pairs.pairs[i], 1);
        manager.SendCollisionMessages();
    }
    benchmark::DoNotOptimize(g_Sum);
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
// With 1000 pairs per iteration, microseconds per iteration read directly as nanoseconds per pair:
// 250 us means 250 ns.
BENCHMARK(BM_ContactPairsRecordedAndDelivered)->Unit(benchmark::kMicrosecond);

// The peer: the same records made once, the handler called on each side's transform directly.
void BM_ContactPairsPlainLoopPeer(benchmark::State& state)
{
    Pairs pairs;
    // Sized once up front, so the record addresses put into the messages stay valid.
    std::vector<PhysicsCollisionRecord> records(kPairCount);
    std::vector<Object*> receivers;
    for (int i = 0; i < kPairCount; ++i)
    {
        PhysicsCollisionRecord& record = records[i];
        record.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        record.body0 = static_cast<Object*>(pairs.headers[i].actors[0]->userData);
        record.body1 = static_cast<Object*>(pairs.headers[i].actors[1]->userData);
        record.relativeVelocity = Vector3f(1.0f, 0.0f, 0.0f);
        // Side 0 is pushed before side 1, which gives the index 2 * i + side used below: pair 3,
        // side 1 is receiver 7.
        receivers.push_back(pairs.objects[2 * i]->FindTransform());
        receivers.push_back(pairs.objects[2 * i + 1]->FindTransform());
    }
    for (auto _ : state)
        for (int i = 0; i < kPairCount; ++i)
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Both sides share one record, so the side must be set before each call for
                // OnEnter to pick the right sign.
                records[i].side = side;
                MessageData data;
                data.SetData(&records[i], kOnCollisionEnter.parameterType);
                OnEnter(receivers[2 * i + side], kOnCollisionEnter.messageID, data);
            }
    benchmark::DoNotOptimize(g_Sum);
    // Counts pairs, not handler calls; a pair costs two calls.
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
BENCHMARK(BM_ContactPairsPlainLoopPeer)->Unit(benchmark::kMicrosecond);
} // namespace
