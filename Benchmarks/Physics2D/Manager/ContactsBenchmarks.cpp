// Physics2DContacts::ReportContacts over 1,000 touching pairs (1,000 never-sleeping unit boxes
// resting apart on one static ground box, so every report queues 1,000 Stays and delivers each
// to the box and to the ground: 2,000 deliveries), beside its floor: the same 2,000
// Component::SendMessageAny calls with one prebuilt parameter. Each is measured twice: with no
// handler on the receivers (the records and the message lookups alone) and with one handler per
// receiving game object. Target: the report at most 1.3 times its floor. A second floor adds the
// report's other required work on the same records: the awake test and a queued copy of each. A
// third does all of the report's required work on copies of the records in a plain array: each
// record's state step, the awake test and the queued copy, then per queued record the message by
// state, the four targets by the rule (a side's rigidbody's game object, then its collider's unless
// it is the same one, a missing rigidbody skipped), the flipped flag and the stop test after each
// delivery. What is left between the report and it is the report's own cost.
// The report's counters give the pairs and deliveries of one call, as a check that both sides
// did the same work.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int kPairCount = 1000;
int64_t s_Handled = 0;

void CountDelivery(Object*, int, MessageData& data)
{
    s_Handled += data.data != 0;
}

struct Scene
{
    std::vector<Collider2D*> receivers;
};

Scene& GetScene()
{
    static Scene scene = []
    {
        Scene made;
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(Object::Produce(
            TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        if (GetTimeManager() == nullptr)
        {
            TimeManager* time = static_cast<TimeManager*>(Object::Produce(
                TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        GetTimeManager()->SetFixedDeltaTime(0.02f);
        GameObject* ground = CreateGameObjectWithComponents("ground", "Transform", "BoxCollider2D", nullptr);
        BoxCollider2D* groundBox =
            static_cast<BoxCollider2D*>(ground->QueryComponentByType(BoxCollider2D::s_TypeRecord));
        groundBox->SetSize(Vector2f(kPairCount * 1.5f + 2.0f, 1.0f));
        for (int i = 0; i < kPairCount; ++i)
        {
            GameObject* box = CreateGameObjectWithComponents("box", "Transform", nullptr);
            static_cast<Transform*>(box->QueryComponentByType(Transform::s_TypeRecord))
                ->SetPosition(Vector3f((static_cast<float>(i) - kPairCount * 0.5f) * 1.5f, 1.0f, 0.0f));
            AddComponentsByName(*box, "Rigidbody2D", "BoxCollider2D", nullptr);
            static_cast<Rigidbody2D*>(box->QueryComponentByType(Rigidbody2D::s_TypeRecord))
                ->SetSleepMode(Rigidbody2D::kNeverSleep);
            made.receivers.push_back(
                static_cast<Collider2D*>(box->QueryComponentByType(BoxCollider2D::s_TypeRecord)));
            made.receivers.push_back(groundBox);
        }
        for (int i = 0; i < 20; ++i)
            GetPhysics2DManager()->FixedUpdate();
        if (GetPhysics2DGlobalState()->contacts.GetContactCount() != kPairCount)
            std::abort();
        return made;
    }();
    return scene;
}

void InstallHandlers()
{
    // The engine's start-up resets the message handler: the scene comes first, also when a filter
    // runs only the benchmarks with handlers.
    GetScene();
    static const bool installed = []
    {
        for (const MessageIdentifier* message : {&kOnCollisionStay2D, &kOnCollisionEnter2D})
            GetMessageHandler().RegisterMessageCallback(Transform::s_TypeRecord, *message, &CountDelivery,
                                                        message->parameterType);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)installed;
}

void Report(benchmark::State& state)
{
    GetScene();
    Physics2DContacts& contacts = GetPhysics2DGlobalState()->contacts;
    s_Handled = 0;
    for (auto _ : state)
    {
        const uint32_t restricted = SetRestrictedOperations(1);
        contacts.ReportContacts();
        SetRestrictedOperations(restricted);
    }
    state.counters["pairs"] = static_cast<double>(contacts.GetContactCount());
    state.counters["handled"] = static_cast<double>(s_Handled) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

void Floor(benchmark::State& state)
{
    Scene& scene = GetScene();
    Contact2D record{};
    MessageData data;
    data.SetData(static_cast<const void*>(&record), kOnCollisionStay2D.parameterType);
    s_Handled = 0;
    for (auto _ : state)
        for (Collider2D* receiver : scene.receivers)
            receiver->SendMessageAny(kOnCollisionStay2D, data);
    state.counters["handled"] = static_cast<double>(s_Handled) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

// Copies of the scene's contact records, a pair's record each, for the floors that work on copies.
std::vector<Contact2D> CopiedRecords()
{
    Scene& scene = GetScene();
    Physics2DContacts& contacts = GetPhysics2DGlobalState()->contacts;
    std::vector<Contact2D> records;
    for (size_t i = 0; i < scene.receivers.size(); i += 2)
        records.push_back(*contacts.FindContact(*scene.receivers[i], *scene.receivers[i + 1]));
    return records;
}

// The report's awake test of one of a record's rigidbodies.
bool Awake(const Rigidbody2D* body)
{
    return body != nullptr && (body->GetBody() == nullptr || body->GetBody()->IsAwake());
}

// The floor plus the rest of the report's required work on the same records: each record is
// copied into a queue (delivery walks copies) after the awake test of its rigidbodies, then the
// same two deliveries per record go out.
void QueueFloor(benchmark::State& state)
{
    std::vector<Contact2D> records = CopiedRecords();
    dynamic_array<Contact2D> queue(kMemDynamicArray);
    queue.reserve(records.size());
    MessageData data;
    s_Handled = 0;
    for (auto _ : state)
    {
        for (const Contact2D& record : records)
            if (Awake(record.rigidbodyA) || Awake(record.rigidbodyB))
                queue.push_back(record);
        for (const Contact2D& queued : queue)
        {
            data.SetData(static_cast<const void*>(&queued), kOnCollisionStay2D.parameterType);
            queued.colliderA->SendMessageAny(kOnCollisionStay2D, data);
            queued.colliderB->SendMessageAny(kOnCollisionStay2D, data);
        }
        queue.clear();
    }
    state.counters["handled"] = static_cast<double>(s_Handled) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

// The report's whole required work, on copies of the records in a plain array.
void RequiredWorkFloor(benchmark::State& state)
{
    std::vector<Contact2D> records = CopiedRecords();
    const auto ownerOf = [](const Component* component)
    { return component != nullptr ? component->GetGameObjectPtr() : nullptr; };
    dynamic_array<Contact2D> queue(kMemDynamicArray);
    queue.reserve(records.size());
    const bool changeStops = GetPhysics2DSettings()->GetChangeStopsCallbacks();
    s_Handled = 0;
    for (auto _ : state)
    {
        for (Contact2D& record : records)
        {
            if (record.state == kContact2DBegan || Awake(record.rigidbodyA) || Awake(record.rigidbodyB))
            {
                queue.push_back(record);
                queue.back().enterReported = 1;
            }
            record.enterReported = 1;
            record.state = kContact2DTouching;
        }
        for (Contact2D& queued : queue)
        {
            const bool trigger = queued.isTrigger != 0;
            const MessageIdentifier& message =
                queued.state == kContact2DBegan  ? (trigger ? kOnTriggerEnter2D : kOnCollisionEnter2D)
                : queued.state == kContact2DExit ? (trigger ? kOnTriggerExit2D : kOnCollisionExit2D)
                                                 : (trigger ? kOnTriggerStay2D : kOnCollisionStay2D);
            GameObject* const bodyA = ownerOf(queued.rigidbodyA);
            GameObject* const bodyB = ownerOf(queued.rigidbodyB);
            GameObject* const colliderA = ownerOf(queued.colliderA);
            GameObject* const colliderB = ownerOf(queued.colliderB);
            GameObject* const targets[4] = {
                bodyA, queued.rigidbodyA != nullptr && colliderA == bodyA ? nullptr : colliderA, bodyB,
                queued.rigidbodyB != nullptr && colliderB == bodyB ? nullptr : colliderB};
            MessageData data(message.parameterType, 0);
            for (int i = 0; i < 4; ++i)
            {
                if (targets[i] == nullptr)
                    continue;
                const bool sideA = i < 2;
                if (trigger)
                    data.data = reinterpret_cast<intptr_t>(
                        static_cast<Object*>(sideA ? queued.colliderB : queued.colliderA));
                else
                {
                    queued.flipped = sideA ? 1 : 0;
                    data.data = reinterpret_cast<intptr_t>(&queued);
                }
                targets[i]->SendMessageAny(message, data);
                if (changeStops && (queued.state == kContact2DDead || queued.state == kContact2DChanged))
                    break;
            }
        }
        queue.clear();
    }
    state.counters["handled"] = static_cast<double>(s_Handled) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

void Contacts_ReportRecordsOnly(benchmark::State& state)
{
    Report(state);
}
void Contacts_SendMessageFloorNoHandler(benchmark::State& state)
{
    Floor(state);
}
void Contacts_QueueAndSendFloorNoHandler(benchmark::State& state)
{
    QueueFloor(state);
}
void Contacts_RequiredWorkFloorNoHandler(benchmark::State& state)
{
    RequiredWorkFloor(state);
}
void Contacts_ReportWithHandlers(benchmark::State& state)
{
    InstallHandlers();
    Report(state);
}
void Contacts_SendMessageFloorWithHandlers(benchmark::State& state)
{
    InstallHandlers();
    Floor(state);
}
void Contacts_QueueAndSendFloorWithHandlers(benchmark::State& state)
{
    InstallHandlers();
    QueueFloor(state);
}
void Contacts_RequiredWorkFloorWithHandlers(benchmark::State& state)
{
    InstallHandlers();
    RequiredWorkFloor(state);
}
// Without handlers first: installing them is for the rest of the run.
BENCHMARK(Contacts_ReportRecordsOnly);
BENCHMARK(Contacts_SendMessageFloorNoHandler);
BENCHMARK(Contacts_QueueAndSendFloorNoHandler);
BENCHMARK(Contacts_RequiredWorkFloorNoHandler);
BENCHMARK(Contacts_ReportWithHandlers);
BENCHMARK(Contacts_SendMessageFloorWithHandlers);
BENCHMARK(Contacts_QueueAndSendFloorWithHandlers);
BENCHMARK(Contacts_RequiredWorkFloorWithHandlers);
} // namespace
