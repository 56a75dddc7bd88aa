// The 2D effectors' per-step pass over 1,000 contact records: 500 unit boxes resting on the floor
// of one buoyancy pool (a trigger) and 500 resting on one surface effector's belt, beside its
// floor: the manager's fixed step of the same scene with both effectors switched off (the world
// step, write-back and contact report the pass comes after). Target: the pass at most 0.5 times
// the bare step. The records counter checks that the pass saw every box.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int kBodyCount = 500;
constexpr float kSpacing = 1.5f;

template <typename T>
T* ComponentOf(GameObject& object)
{
    return static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
}

GameObject* MakeStatic(const char* name, const Vector3f& position, const Vector2f& size, bool trigger)
{
    GameObject* object = CreateGameObjectWithComponents(name, "Transform", "BoxCollider2D", nullptr);
    ComponentOf<Transform>(*object)->SetPosition(position);
    BoxCollider2D* box = ComponentOf<BoxCollider2D>(*object);
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    return object;
}

void MakeRow(float y)
{
    for (int i = 0; i < kBodyCount; ++i)
    {
        GameObject* box = CreateGameObjectWithComponents("box", "Transform", nullptr);
        ComponentOf<Transform>(*box)->SetPosition(Vector3f((static_cast<float>(i) - kBodyCount * 0.5f) * kSpacing, y, 0));
        AddComponentsByName(*box, "Rigidbody2D", "BoxCollider2D", nullptr);
        ComponentOf<Rigidbody2D>(*box)->SetSleepMode(Rigidbody2D::kNeverSleep);
    }
}

struct Scene
{
    BuoyancyEffector2D* pool = nullptr;
    SurfaceEffector2D* belt = nullptr;
};

Scene& GetScene()
{
    static Scene scene = [] {
        Scene made;
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        if (GetTimeManager() == nullptr)
        {
            TimeManager* time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        GetTimeManager()->SetFixedDeltaTime(0.02f);
        const float width = kBodyCount * kSpacing + 4.0f;
        // The pool: a trigger 4 deep with a solid floor inside its bottom.
        GameObject* pool = MakeStatic("pool", Vector3f(0, 0, 0), Vector2f(width, 4), true);
        ComponentOf<BoxCollider2D>(*pool)->SetUsedByEffector(true);
        AddComponentsByName(*pool, "BuoyancyEffector2D", nullptr);
        made.pool = ComponentOf<BuoyancyEffector2D>(*pool);
        made.pool->SetSurfaceLevel(4.0f);
        MakeStatic("floor", Vector3f(0, -2, 0), Vector2f(width, 1), false);
        MakeRow(-1.0f);
        // The belt, far below the pool.
        GameObject* belt = MakeStatic("belt", Vector3f(0, -20, 0), Vector2f(width, 1), false);
        ComponentOf<BoxCollider2D>(*belt)->SetUsedByEffector(true);
        AddComponentsByName(*belt, "SurfaceEffector2D", nullptr);
        made.belt = ComponentOf<SurfaceEffector2D>(*belt);
        made.belt->SetSpeed(0.0f);
        made.belt->SetSpeedVariation(0.5f);
        MakeRow(-19.0f);
        made.pool->SetEnabled(false);
        made.belt->SetEnabled(false);
        for (int i = 0; i < 60; ++i)
            GetPhysics2DManager()->FixedUpdate();
        if (made.pool->GetContacts().size() != kBodyCount || made.belt->GetContacts().size() != kBodyCount)
            std::abort();
        return made;
    }();
    return scene;
}

void Effectors_Pass(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.pool->SetEnabled(true);
    scene.belt->SetEnabled(true);
    Physics2DManager& manager = *GetPhysics2DManager();
    for (auto _ : state)
        manager.UpdateEffectors(0.02f);
    state.counters["records"] = static_cast<double>(scene.pool->GetContacts().size() + scene.belt->GetContacts().size());
    state.SetItemsProcessed(state.iterations() * 2 * kBodyCount);
    scene.pool->SetEnabled(false);
    scene.belt->SetEnabled(false);
}

void Effectors_BareStepFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    Physics2DManager& manager = *GetPhysics2DManager();
    for (auto _ : state)
        manager.FixedUpdate();
    state.counters["records"] = static_cast<double>(scene.pool->GetContacts().size() + scene.belt->GetContacts().size());
    state.SetItemsProcessed(state.iterations() * 2 * kBodyCount);
}
// The floor first: the pass keeps adding to the bodies' forces, which a later step would spend.
BENCHMARK(Effectors_BareStepFloor);
BENCHMARK(Effectors_Pass);
} // namespace
