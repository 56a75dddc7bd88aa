#pragma once
// The collision records the particle buffer keeps between updates: what scripts read of a
// particle's impact (40 bytes) and the buffer's entry, which adds the body it is grouped by.
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

struct ParticleCollisionEvent
{
    Vector3f intersection; // world space
    Vector3f normal;       // world space, not renormalised after the transform
    Vector3f velocity;     // velocity + animated velocity before the impact, world space
    int32_t colliderInstanceID;
};
static_assert(sizeof(ParticleCollisionEvent) == 40);

struct ParticleCollisionEventRecord
{
    ParticleCollisionEvent event;
    int32_t bodyInstanceID; // the list is sorted and grouped by this
};
static_assert(sizeof(ParticleCollisionEventRecord) == 44);
