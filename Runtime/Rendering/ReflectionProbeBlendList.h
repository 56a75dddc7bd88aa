#pragma once
// The reflection probes' answer to "which probes does this box see, and how strongly": the blend
// list of the closest probes for a renderer's world bounds, its probe anchor and its
// reflection-probe usage. The probe manager installs the query when it exists; until then no
// probes exist and the list is empty. Header-only; main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class Behaviour;
class Transform;

struct ReflectionProbeBlendInfo
{
    Behaviour* probe; // the probe component
    float weight;
};

using ClosestReflectionProbesQuery = void (*)(const AABB& worldBounds, Transform* anchor, int usage,
                                              dynamic_array<ReflectionProbeBlendInfo>& result);

inline ClosestReflectionProbesQuery& GetClosestReflectionProbesQuery()
{
    static ClosestReflectionProbesQuery s_Query = nullptr;
    return s_Query;
}

// Fills result (cleared first) with the blend entries in the manager's order.
inline void GetClosestReflectionProbes(const AABB& worldBounds, Transform* anchor, int usage,
                                       dynamic_array<ReflectionProbeBlendInfo>& result)
{
    result.clear();
    if (ClosestReflectionProbesQuery query = GetClosestReflectionProbesQuery())
        query(worldBounds, anchor, usage, result);
}
