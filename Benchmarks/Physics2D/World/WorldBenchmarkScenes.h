#pragma once
// The world benchmarks' scenes, shared by the 2D engine's executable and the peer's, so both
// step the same bodies: pyramids of boxes on a static ground, boxes moving over a field for the
// pair finding, a static field of fixtures with the rays cast into it, and bullets between two
// bouncy thin walls. Plain records only: nothing here depends on either engine.
#include "Runtime/Physics2D/Engine/Dynamics/b2SceneTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace worldbench
{
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

constexpr int kPyramidSteps = 500;

// count unit boxes as a pyramid (the top row as far as the count goes) on a ground.
inline Scene PyramidScene(int count)
{
    Scene scene;
    const int rows = PyramidRowsFor(count);
    AddGround(scene, static_cast<float>(rows) + 10.0f);
    AddPyramid(scene, rows);
    scene.bodies.resize(static_cast<size_t>(count) + 1);
    return scene;
}

// Boxes placed over a square field (about one per 4 square units) with their own velocities;
// every update moves each box by its velocity, wrapping at the edges.
struct Mover
{
    float x, y, vx, vy;
};

struct MovingBoxes
{
    float side = 1.0f;
    float halfSize = 0.5f;
    std::vector<Mover> movers;

    void Advance(float dt)
    {
        for (Mover& m : movers)
        {
            m.x += m.vx * dt;
            m.y += m.vy * dt;
            if (m.x < 0)
                m.x += side;
            else if (m.x > side)
                m.x -= side;
            if (m.y < 0)
                m.y += side;
            else if (m.y > side)
                m.y -= side;
        }
    }
};

inline MovingBoxes MakeMovingBoxes(int count, uint32_t seed = 0x5eed5eedu)
{
    MovingBoxes boxes;
    while (boxes.side * boxes.side < 4.0f * static_cast<float>(count))
        boxes.side += 1.0f;
    Lcg random{seed};
    boxes.movers.resize(static_cast<size_t>(count));
    for (Mover& m : boxes.movers)
        m = {random.Next(0, boxes.side), random.Next(0, boxes.side), random.Next(-3, 3), random.Next(-3, 3)};
    return boxes;
}

// fixtureCount static boxes and circles over a 200 x 200 field, and the rays cast into it.
struct Ray
{
    float x1, y1, x2, y2;
};

struct RayCastScene
{
    Scene scene;
    std::vector<Ray> rays;
};

inline RayCastScene MakeRayCastScene(int fixtureCount, int rayCount)
{
    RayCastScene out;
    Lcg random{0x0ddba11u};
    for (int i = 0; i < fixtureCount; ++i)
    {
        SceneBody body;
        body.kind = SceneBody::kStatic;
        body.x = random.Next(0, 200);
        body.y = random.Next(0, 200);
        if (i % 2)
            body.radius = random.Next(0.2f, 1.0f);
        else
        {
            body.halfWidth = random.Next(0.2f, 1.0f);
            body.halfHeight = random.Next(0.2f, 1.0f);
        }
        out.scene.bodies.push_back(body);
    }
    // Rays start outside every shape (with a margin): Chipmunk's segment query reports a start
    // inside a shape as a hit at 0, while a ray cast of ours ignores the shape it starts in, so
    // only such rays ask both engines the same question and their hit counts must then agree.
    const auto inside = [&out](float x, float y)
    {
        constexpr float kMargin = 0.01f;
        for (const SceneBody& body : out.scene.bodies)
        {
            const float dx = x - body.x, dy = y - body.y;
            if (body.radius > 0.0f ? dx * dx + dy * dy <= (body.radius + kMargin) * (body.radius + kMargin)
                                   : (dx < 0 ? -dx : dx) <= body.halfWidth + kMargin &&
                                         (dy < 0 ? -dy : dy) <= body.halfHeight + kMargin)
                return true;
        }
        return false;
    };
    while (static_cast<int>(out.rays.size()) < rayCount)
    {
        const float x = random.Next(0, 200);
        const float y = random.Next(0, 200);
        const Ray ray{x, y, x + random.Next(-30, 30), y + random.Next(-30, 30)};
        if (!inside(x, y))
            out.rays.push_back(ray);
    }
    return out;
}

// 100 bullet circles between two thin static walls, everything fully elastic and without
// friction or gravity, so the bullets keep crossing for as long as the benchmark steps.
inline Scene BulletWallsScene()
{
    Scene scene;
    scene.gravityY = 0.0f;
    for (float x : {-15.0f, 15.0f})
    {
        SceneBody wall;
        wall.kind = SceneBody::kStatic;
        wall.x = x;
        wall.y = 25.0f;
        wall.halfWidth = 0.05f;
        wall.halfHeight = 30.0f;
        wall.friction = 0.0f;
        wall.restitution = 1.0f;
        scene.bodies.push_back(wall);
    }
    for (int i = 0; i < 100; ++i)
    {
        SceneBody bullet;
        bullet.radius = 0.1f;
        bullet.x = -5.0f + 0.1f * static_cast<float>(i);
        bullet.y = 0.5f * static_cast<float>(i);
        bullet.vx = (i % 2 ? 1.0f : -1.0f) * (240.0f + static_cast<float>(i % 7) * 10.0f);
        bullet.bullet = true;
        bullet.friction = 0.0f;
        bullet.restitution = 1.0f;
        scene.bodies.push_back(bullet);
    }
    return scene;
}
} // namespace worldbench
