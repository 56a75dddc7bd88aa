#pragma once
// Scenes described as plain records, so that the 2D engine's tests and benchmarks, and the peer
// engine's benchmark, build the very same bodies. Nothing here depends on an engine's types.
#include <cstdint>
#include <vector>

struct SceneBody
{
    enum Kind
    {
        kStatic,
        kDynamic
    };
    Kind kind = kDynamic;
    float x = 0.0f, y = 0.0f;
    // A box when radius is 0, else a circle.
    float halfWidth = 0.5f, halfHeight = 0.5f;
    float radius = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    bool bullet = false;
    float density = 1.0f;
    float friction = 0.6f;
    float restitution = 0.0f;
};

struct Scene
{
    float gravityY = -9.81f;
    float dt = 1.0f / 60.0f;
    int velocityIterations = 8;
    int positionIterations = 3;
    std::vector<SceneBody> bodies;
};

// A static ground whose top is at y = 0.
inline void AddGround(Scene& scene, float halfWidth)
{
    SceneBody ground;
    ground.kind = SceneBody::kStatic;
    ground.y = -0.5f;
    ground.halfWidth = halfWidth;
    ground.halfHeight = 0.5f;
    scene.bodies.push_back(ground);
}

// rows of unit boxes, each row one box shorter and offset by half a box, the bottom row on y = 0.
inline void AddPyramid(Scene& scene, int rows, float centreX = 0.0f)
{
    for (int row = 0; row < rows; ++row)
    {
        const int count = rows - row;
        for (int i = 0; i < count; ++i)
        {
            SceneBody box;
            box.x = centreX + (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * 1.0f;
            box.y = 0.5f + static_cast<float>(row) * 1.0f;
            scene.bodies.push_back(box);
        }
    }
}

// The number of rows of the smallest pyramid holding at least count boxes.
inline int PyramidRowsFor(int count)
{
    int rows = 0;
    while (rows * (rows + 1) / 2 < count)
        ++rows;
    return rows;
}

// The fixed scene of the determinism checks: a 20-row pyramid, 50 circles falling on it from a
// grid above, and 10 bullet circles fired across it.
inline Scene DeterminismScene()
{
    Scene scene;
    AddGround(scene, 60.0f);
    AddPyramid(scene, 20);
    for (int i = 0; i < 50; ++i)
    {
        SceneBody circle;
        circle.radius = 0.3f;
        circle.x = -9.0f + static_cast<float>(i % 10) * 2.0f + 0.1f * static_cast<float>(i / 10);
        circle.y = 24.0f + static_cast<float>(i / 10) * 1.5f;
        scene.bodies.push_back(circle);
    }
    for (int i = 0; i < 10; ++i)
    {
        SceneBody bullet;
        bullet.radius = 0.15f;
        bullet.x = -40.0f;
        bullet.y = 1.0f + static_cast<float>(i) * 1.7f;
        bullet.vx = 150.0f;
        bullet.vy = 5.0f;
        bullet.bullet = true;
        scene.bodies.push_back(bullet);
    }
    return scene;
}
