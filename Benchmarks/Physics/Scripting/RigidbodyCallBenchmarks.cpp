// A script's Rigidbody.AddForce (impulse mode) and Rigidbody.velocity through their native entry
// points, INTERNAL_CALL_AddForce and INTERNAL_get_velocity, on 1000 bodies in the scene, each
// reached through its managed wrapper in a managed runtime over a data folder our builder writes.
// Beside them, in the same run, btRigidBody::applyCentralImpulse (with the wake the kit's impulse
// makes) and btRigidBody::getLinearVelocity on the same Bullet bodies under the kit's actors. The
// figure to reach is 3 times the peer per call: the wrapper lookup and the mode conversion are the
// call's own work. No step runs: the calls alone are timed; each body starts with a speed of its
// own and each velocity reader labels itself with the summed speed it read, so both read the same
// bodies. An empty entry point of the same
// form in the same loop gives the loop's own floor.
#include "Benchmarks/Physics/Scripting/PhysicsScriptingBenchmarkRuntime.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kBodyCount = 1000;
constexpr int32_t kImpulseMode = 1;

using AddForceCall = void (*)(ScriptingObjectPtr, const Vector3f*, int32_t);
using GetVelocityCall = void (*)(ScriptingObjectPtr, Vector3f*);

template <typename Function>
Function RigidbodyCall(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetRigidbodyInternalCalls(count);
    for (size_t i = 0; i < count; ++i)
        if (calls[i].name != nullptr && std::strcmp(calls[i].name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    return nullptr;
}

struct BodyCallScene
{
    std::vector<ScriptingObjectPtr> wrappers;
    std::vector<btRigidBody*> kitBodies;
    AddForceCall addForce = RigidbodyCall<AddForceCall>("NimboEngine.Rigidbody::INTERNAL_CALL_AddForce");
    GetVelocityCall getVelocity = RigidbodyCall<GetVelocityCall>("NimboEngine.Rigidbody::INTERNAL_get_velocity");

    BodyCallScene()
    {
        if (GetPhysicsManager() == nullptr)
        {
            PhysicsManager* manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        }
        for (int i = 0; i < kBodyCount; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("body", "Transform", "Rigidbody", nullptr);
            Rigidbody* body = static_cast<Rigidbody*>(object->QueryComponentByType(Rigidbody::s_TypeRecord));
            PxRigidDynamic* actor = body != nullptr ? body->GetKitActor() : nullptr;
            ScriptingObjectPtr wrapper = body != nullptr ? ScriptingWrapperFor(body) : nullptr;
            if (actor == nullptr || actor->m_Impl == nullptr || actor->m_Impl->body == nullptr || wrapper == nullptr || !body->IsInScene())
                continue;
            // A speed of its own on every body, so the summed speeds show both sides read each one.
            body->SetVelocity(Vector3f(0.0f, 0.001f * float(i + 1), 0.0f));
            wrappers.push_back(wrapper);
            kitBodies.push_back(actor->m_Impl->body);
        }
    }
};

BodyCallScene* StartBodyCallScene(benchmark::State& state)
{
    if (!StartPhysicsScriptingRuntime(state))
        return nullptr;
    static BodyCallScene scene;
    if (scene.addForce == nullptr || scene.getVelocity == nullptr || scene.wrappers.size() != kBodyCount)
    {
        state.SkipWithError("the body calls, the wrappers or the kit bodies are missing");
        return nullptr;
    }
    return &scene;
}

std::string SpeedLabel(double speed)
{
    char text[64];
    std::snprintf(text, sizeof(text), "summed speed %.3f", speed);
    return text;
}

void BM_InternalAddForceCall(benchmark::State& state)
{
    BodyCallScene* scene = StartBodyCallScene(state);
    if (scene == nullptr)
        return;
    const Vector3f impulse(0.0f, 1e-6f, 0.0f);
    for (auto _ : state)
        for (ScriptingObjectPtr wrapper : scene->wrappers)
            scene->addForce(wrapper, &impulse, kImpulseMode);
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_InternalAddForceCall);

void BM_PeerApplyCentralImpulse(benchmark::State& state)
{
    BodyCallScene* scene = StartBodyCallScene(state);
    if (scene == nullptr)
        return;
    const btVector3 impulse(0.0f, 1e-6f, 0.0f);
    for (auto _ : state)
        for (btRigidBody* body : scene->kitBodies)
        {
            body->applyCentralImpulse(impulse);
            body->activate(true);
        }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_PeerApplyCentralImpulse);

void BM_InternalGetVelocityCall(benchmark::State& state)
{
    BodyCallScene* scene = StartBodyCallScene(state);
    if (scene == nullptr)
        return;
    double speed = 0.0;
    for (auto _ : state)
    {
        speed = 0.0;
        for (ScriptingObjectPtr wrapper : scene->wrappers)
        {
            Vector3f velocity;
            scene->getVelocity(wrapper, &velocity);
            speed += velocity.y;
        }
        benchmark::DoNotOptimize(speed);
    }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.SetLabel(SpeedLabel(speed));
}
BENCHMARK(BM_InternalGetVelocityCall);

void BM_PeerGetLinearVelocity(benchmark::State& state)
{
    BodyCallScene* scene = StartBodyCallScene(state);
    if (scene == nullptr)
        return;
    double speed = 0.0;
    for (auto _ : state)
    {
        speed = 0.0;
        for (btRigidBody* body : scene->kitBodies)
            speed += body->getLinearVelocity().y();
        benchmark::DoNotOptimize(speed);
    }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.SetLabel(SpeedLabel(speed));
}
BENCHMARK(BM_PeerGetLinearVelocity);

// What the velocity loop costs before any call's own work: a native entry point of the same form
// that only writes its result, called through a pointer the compiler cannot see through, on the
// same wrappers. Across such a call the loop's running sum lives in memory (no vector register
// survives a call), so every call waits on the last one's add. Reported only, beside the pair.
[[gnu::noinline]] void EmptyGetVelocity(ScriptingObjectPtr, Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}
GetVelocityCall volatile g_EmptyGetVelocity = &EmptyGetVelocity;

void BM_EmptyGetCallFloor(benchmark::State& state)
{
    BodyCallScene* scene = StartBodyCallScene(state);
    if (scene == nullptr)
        return;
    const GetVelocityCall call = g_EmptyGetVelocity;
    double speed = 0.0;
    for (auto _ : state)
    {
        speed = 0.0;
        for (ScriptingObjectPtr wrapper : scene->wrappers)
        {
            Vector3f velocity;
            call(wrapper, &velocity);
            speed += velocity.y;
        }
        benchmark::DoNotOptimize(speed);
    }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.SetLabel(SpeedLabel(speed));
}
BENCHMARK(BM_EmptyGetCallFloor);
} // namespace
