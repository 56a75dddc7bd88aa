#pragma once
// The earliest time within a step at which two moving convex shapes come within a small target
// distance of each other (conservative advancement along separating axes, with a bounded
// one-dimensional root search). Used by continuous collision; all working data on the stack.
#include "Runtime/Physics2D/Engine/Collision/b2Distance.h"

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    // The fraction of the sweeps searched, normally 1.
    float tMax = 0.0f;
};

struct b2TOIOutput
{
    enum State
    {
        e_unknown = 0,
        e_failed = 1,
        e_overlapped = 2,
        e_touching = 3,
        e_separated = 4
    };

    State state = e_unknown;
    // A fraction of the sweep interval.
    float t = 0.0f;
};

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
