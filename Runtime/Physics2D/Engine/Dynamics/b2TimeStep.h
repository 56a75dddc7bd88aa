#pragma once
// What the solvers share inside one step: the step record and the island's working arrays of
// positions and velocities, indexed by a body's island index.
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

// One step as the solvers see it.
struct b2TimeStep
{
    float dt = 0.0f;
    float inv_dt = 0.0f;
    // inv_dt0 x dt: scales the warm-start impulses to this step's length.
    float dtRatio = 0.0f;
    int32 velocityIterations = 0;
    int32 positionIterations = 0;
    bool warmStarting = true;
};

// A body's centre of mass and angle while its island is solved.
struct b2Position
{
    b2Vec2 c;
    float a = 0.0f;
};

struct b2Velocity
{
    b2Vec2 v;
    float w = 0.0f;
};

// Handed to the joints' solver operations.
struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions = nullptr;
    b2Velocity* velocities = nullptr;
};
