// The 2D manager's per-step work for 1,000 rigidbodies, beside its floor: a plain loop that sets
// the same 1,000 transforms with Transform::SetPositionAndRotation (and one that first reads each
// transform's world z, which the interpolation pass keeps, and one that also blends each pose from
// a previous and a current one as the pass must: the per-component lerp and Slerp of the rotation).
//   WriteBack: one FixedUpdate over static bodies one level below their roots (written every
//              step, while the world step itself has nothing to solve).
//   Interpolate: one interpolation pass over awake interpolating bodies; it and the floor print
//                the sum of the poses they leave ("poseSum"), which agree.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kBodyCount = 1000;

struct Scene
{
    std::vector<Transform*> transforms;
    std::vector<Rigidbody2D*> bodies;
};

Transform* TransformOf(GameObject& object)
{
    return static_cast<Transform*>(object.QueryComponentByType(Transform::s_TypeRecord));
}

Scene& GetScene()
{
    static Scene scene = [] {
        InitializeEngine();
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        if (GetTimeManager() == nullptr)
        {
            TimeManager* time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        Scene made;
        for (int i = 0; i < kBodyCount; ++i)
        {
            GameObject* root = CreateGameObjectWithComponents("root", "Transform", nullptr);
            GameObject* child = CreateGameObjectWithComponents("child", "Transform", "Rigidbody2D", nullptr);
            Transform* transform = TransformOf(*child);
            transform->SetParent(TransformOf(*root), Transform::kWorldPositionStays);
            Rigidbody2D* body =
                static_cast<Rigidbody2D*>(child->QueryComponentByType(Rigidbody2D::s_TypeRecord));
            body->SetBodyType(Rigidbody2D::kStatic);
            body->GetBody()->SetTransform(b2Vec2(static_cast<float>(i), 1.0f), 0.25f);
            made.transforms.push_back(transform);
            made.bodies.push_back(body);
        }
        return made;
    }();
    return scene;
}

// The transforms' world positions and rotations summed: the interpolation pass and its floor
// leave the same poses, so the two print the same sum.
double PoseSum(const Scene& scene)
{
    double sum = 0.0;
    for (Transform* transform : scene.transforms)
    {
        const Vector3f p = transform->GetPosition();
        const Quaternionf q = transform->GetRotation();
        sum += double(p.x) + double(p.y) + double(p.z) + double(q.x) + double(q.y) + double(q.z) + double(q.w);
    }
    return sum;
}

void BM_SetPositionAndRotationFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Quaternionf rotation(0.0f, 0.0f, 0.12467473f, 0.99219767f);
    for (auto _ : state)
        for (int i = 0; i < kBodyCount; ++i)
            scene.transforms[i]->SetPositionAndRotation(Vector3f(static_cast<float>(i), 1.0f, 0.0f), rotation);
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.counters["poseSum"] = PoseSum(scene);
}
BENCHMARK(BM_SetPositionAndRotationFloor);

// The same writes, each after reading the transform's present world z, as the interpolation
// pass must (its z is the transform's own): the floor of the pass's required transform work.
void BM_ReadZSetPositionAndRotationFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Quaternionf rotation(0.0f, 0.0f, 0.12467473f, 0.99219767f);
    for (auto _ : state)
        for (int i = 0; i < kBodyCount; ++i)
        {
            Transform& transform = *scene.transforms[i];
            const float z = transform.GetPosition().z;
            transform.SetPositionAndRotation(Vector3f(static_cast<float>(i), 1.0f, z), rotation);
        }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.counters["poseSum"] = PoseSum(scene);
}
BENCHMARK(BM_ReadZSetPositionAndRotationFloor);

// The pass's whole required per-body work on plain arrays: the blend of a previous and a current
// pose (the bodies' poses at rest, so both are the pose the other floors write), the transform's
// world z read, the write.
void BM_BlendReadZSetPositionAndRotationFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    struct Poses
    {
        Vector3f previousPosition, currentPosition;
        Quaternionf previousRotation, currentRotation;
    };
    const Quaternionf rotation(0.0f, 0.0f, 0.12467473f, 0.99219767f);
    std::vector<Poses> poses;
    for (int i = 0; i < kBodyCount; ++i)
    {
        const Vector3f position(static_cast<float>(i), 1.0f, 0.0f);
        poses.push_back(Poses{position, position, rotation, rotation});
    }
    // Not a constant the compiler could fold the blend with.
    float t = 0.5f;
    benchmark::DoNotOptimize(t);
    for (auto _ : state)
        for (int i = 0; i < kBodyCount; ++i)
        {
            const Poses& pose = poses[i];
            const Vector3f& from = pose.previousPosition;
            const Vector3f& to = pose.currentPosition;
            Vector3f position(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                              from.z + (to.z - from.z) * t);
            const Quaternionf blended = Slerp(pose.previousRotation, pose.currentRotation, t);
            Transform& transform = *scene.transforms[i];
            position.z = transform.GetPosition().z;
            transform.SetPositionAndRotation(position, blended);
        }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.counters["poseSum"] = PoseSum(scene);
}
BENCHMARK(BM_BlendReadZSetPositionAndRotationFloor);

void BM_ManagerWriteBack(benchmark::State& state)
{
    GetScene();
    Physics2DManager& manager = *GetPhysics2DManager();
    for (auto _ : state)
        manager.FixedUpdate();
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_ManagerWriteBack);

void BM_ManagerInterpolate(benchmark::State& state)
{
    Scene& scene = GetScene();
    Physics2DManager& manager = *GetPhysics2DManager();
    for (Rigidbody2D* body : scene.bodies)
        body->m_Interpolate = Rigidbody2D::kInterpolate;
    manager.UpdateRigidbodyDepth(*scene.bodies[0]);
    // Static bodies sleep; the pass skips sleeping bodies, so these are woken as dynamic ones, and
    // two steps then record each body's previous and current pose (at rest, both the same).
    for (Rigidbody2D* body : scene.bodies)
    {
        body->m_Body->SetType(b2_dynamicBody);
        body->m_BodyType = Rigidbody2D::kDynamic;
        body->m_Body->SetAwake(true);
    }
    manager.FixedUpdate();
    manager.FixedUpdate();
    GetTimeManager()->SetClocksForTests(1.01, 1.0, false, 1);
    for (auto _ : state)
        manager.Interpolate();
    state.SetItemsProcessed(state.iterations() * kBodyCount);
    state.counters["poseSum"] = PoseSum(scene);
    for (Rigidbody2D* body : scene.bodies)
    {
        body->m_Body->SetType(b2_staticBody);
        body->m_BodyType = Rigidbody2D::kStatic;
        body->m_Interpolate = Rigidbody2D::kInterpolateNone;
    }
}
BENCHMARK(BM_ManagerInterpolate);
} // namespace
