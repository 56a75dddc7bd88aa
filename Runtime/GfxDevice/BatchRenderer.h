#pragma once
// What the batch renderer (Runtime/Rendering/BatchRenderer.h, above this library) tells the
// nodes' batched draws about its current pass: the pass's instanced layout while instancing
// applies to it (else null), and whether the run being drawn may be combined by dynamic
// batching. The batch renderer sets it from applying a pass until its next pass or its end, and
// the dynamic-batching flag only while it hands a run to a node's batched draw. One record per
// thread, since render jobs draw on several threads at once.
class InstancedPropertyLayout;

struct BatchRendererPass
{
    const InstancedPropertyLayout* instancedLayout = nullptr;
    bool allowDynamicBatching = false;
};

inline BatchRendererPass& GetCurrentBatchRendererPass()
{
    static thread_local BatchRendererPass pass;
    return pass;
}
