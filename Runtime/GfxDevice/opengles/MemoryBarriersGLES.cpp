#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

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
    barriers.issued[kind] = barriers.operation;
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
        return;
    }
    const GLbitfield issue = barriers.pending & barriers.mask;
    if (issue != 0)
        IssueMemoryBarrier(api, issue);
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
        if ((issue & kMemoryBarrierBitsGLES[kind]) != 0)
        {
            barriers.issued[kind] = barriers.operation;
            barriers.pending &= ~kMemoryBarrierBitsGLES[kind];
        }
    ++barriers.operation;
    barriers.mask = kBarrierMaskDrawGLES;
}

uint64_t NextWriteMarkGLES(const DeviceStateGLES& state)
{
    return state.barriers.operation + 1;
}
