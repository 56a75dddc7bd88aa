#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include <algorithm>

namespace
{
void IssueMemoryBarrier(ApiGLES& api, GLbitfield bits)
{
    if (api.glMemoryBarrier != nullptr)
        CallGLES<void(GLbitfield)>(api.glMemoryBarrier, bits);
}

bool InKindRange(int kind)
{
    return kind >= 0 && kind < kBarrierKindCount;
}

// The stamp of a barrier issued now: below every write still to come.
uint64_t BarrierStamp(const MemoryBarrierStateGLES& barriers)
{
    if (barriers.firstUnflushedWrite != 0)
        return std::min(barriers.operation, barriers.firstUnflushedWrite - 1);
    return barriers.operation;
}
} // namespace

void DeferredResourceUseGLES(DeviceStateGLES& state, uint64_t writeMark, int kind)
{
    MemoryBarrierStateGLES& barriers = state.barriers;
    if (InKindRange(kind) && writeMark > barriers.issued[kind])
        barriers.pending |= kMemoryBarrierBitsGLES[kind];
}

void ImmediateResourceUseGLES(ApiGLES& api, DeviceStateGLES& state, uint64_t writeMark, int kind)
{
    MemoryBarrierStateGLES& barriers = state.barriers;
    if (!InKindRange(kind) || writeMark <= barriers.issued[kind])
        return;
    IssueMemoryBarrier(api, kMemoryBarrierBitsGLES[kind]);
    barriers.issued[kind] = BarrierStamp(barriers);
    ++barriers.operation;
    barriers.pending &= ~kMemoryBarrierBitsGLES[kind];
}

void FlushMemoryBarriersGLES(ApiGLES& api, DeviceStateGLES& state)
{
    MemoryBarrierStateGLES& barriers = state.barriers;
    // Writes bound for the coming draw or dispatch carry the count after this flush, so the count
    // moves on even when nothing is pending: otherwise the next barrier would be stamped with the
    // count those writes already carry, and a later reader would issue the same barrier again.
    if (barriers.pending == 0)
    {
        ++barriers.operation;
        barriers.firstUnflushedWrite = 0;
        return;
    }
    const GLbitfield issue = barriers.pending & barriers.mask;
    if (issue != 0)
        IssueMemoryBarrier(api, issue);
    const uint64_t stamp = BarrierStamp(barriers);
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
        if ((issue & kMemoryBarrierBitsGLES[kind]) != 0)
        {
            barriers.issued[kind] = stamp;
            barriers.pending &= ~kMemoryBarrierBitsGLES[kind];
        }
    ++barriers.operation;
    barriers.firstUnflushedWrite = 0;
    barriers.mask = kBarrierMaskDrawGLES;
}

uint64_t NextWriteMarkGLES(DeviceStateGLES& state)
{
    MemoryBarrierStateGLES& barriers = state.barriers;
    const uint64_t mark = barriers.operation + 1;
    if (barriers.firstUnflushedWrite == 0)
        barriers.firstUnflushedWrite = mark;
    return mark;
}
