#pragma once
// `SubEmitterParameters`: what a parent system keeps of one of its sub-emitters for a frame: a
// by-value copy of the sub-emitter's emission settings (so the parent's update job counts the
// sub-emission without touching the other system), its start delay, its duration, its start
// lifetime and the bits of what it inherits from the parent particle. The frame's preparation
// fills one per sub-emitter; the sub-emitter module reads them during the update job.
#include "Runtime/ParticleSystem/EmissionModule.h"

#include <cstdint>

struct SubEmitterParameters
{
    EmissionModule emission; // only the settings are copied; its "enabled" stays as constructed
    float startDelay = 0.0f;
    float duration = 0.0f;
    float startLifetime = 0.0f;
    int32_t properties = 0; // 1 colour, 2 size, 4 rotation
};
