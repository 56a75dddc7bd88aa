#pragma once
// Stand-in of the batch renderer's current pass as the nodes' batched draws read it, until the
// cameras subsystem exists: the pass's instanced layout (built from its stage programs) while
// instancing applies to it, else null. The render loop sets it for the span of one pass's
// batches. Main thread only.
class InstancedPropertyLayout;

struct BatchRendererPass
{
    const InstancedPropertyLayout* instancedLayout = nullptr;
};

inline BatchRendererPass& GetCurrentBatchRendererPass()
{
    static BatchRendererPass pass;
    return pass;
}
