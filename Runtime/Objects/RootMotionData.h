#pragma once
// The record the "OnAnimatorMoveBuiltin" message carries from an animator to the physics bodies
// of its game object: the root's position change of the frame, the rotation it should reach, how
// much of gravity the motion keeps, and whether a receiver already applied it.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf targetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float gravityWeight = 0.0f;
    bool didApply = false;
};
