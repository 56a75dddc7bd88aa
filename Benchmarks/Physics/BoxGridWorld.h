#pragma once
// The query benchmarks' world: 1000 box colliders in a 10 x 10 x 10 grid, 3 units apart, under the
// physics manager (made when start-up has not), and rays from seeded points inside the grid in
// seeded unit directions, the same on every run so ours and the peer's meet the same boxes.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct GridRay
{
    Vector3f origin, direction;
};

inline void MakeBoxGridWorld()
{
    if (GetPhysicsManager() == nullptr)
    {
        PhysicsManager* manager = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        manager->Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, manager);
    }
    for (int i = 0; i < 1000; ++i)
    {
        GameObject* object = CreateGameObjectWithComponents("box", "Transform", nullptr);
        static_cast<Transform*>(object->FindTransform())
            ->SetPosition(Vector3f(3.0f * static_cast<float>(i % 10), 3.0f * static_cast<float>(i / 100),
                                   3.0f * static_cast<float>((i / 10) % 10)));
        AddComponentByName(*object, "BoxCollider", nullptr);
    }
}

inline std::vector<GridRay> SeededGridRays(int count)
{
    std::vector<GridRay> rays;
    uint32_t seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < count; ++i)
    {
        GridRay r;
        r.origin = Vector3f(next() * 27.0f, next() * 27.0f, next() * 27.0f);
        Vector3f d(next() - 0.5f, next() - 0.5f, next() - 0.5f);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        r.direction = Vector3f(d.x / length, d.y / length, d.z / length);
        rays.push_back(r);
    }
    return rays;
}
