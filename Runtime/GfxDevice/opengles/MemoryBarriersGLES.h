#pragma once
// GPU-write ordering of the OpenGL device. The device counts operations (S) and remembers per
// barrier kind the count when that barrier was last issued (B), and every GPU-writable resource
// carries the count of its last GPU-visible write (its write mark W). A barrier is issued only
// where a write may not yet be visible: deferred uses collect bits that the next flush (before a
// draw or dispatch) merges into one glMemoryBarrier; immediate uses issue theirs at once.
// Used on the thread that owns the GL context.
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>

class ApiGLES;
struct DeviceStateGLES;

enum MemoryBarrierKindGLES
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierKindCount = 13,
};

// The GL bit of each kind.
constexpr GLbitfield kMemoryBarrierBitsGLES[kBarrierKindCount] = {
    0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000,
};

// Masks of the next flush: drawing (every bit but command, pixel buffer, texture update and buffer
// update), before a dispatch, before an indirect draw.
constexpr GLbitfield kBarrierMaskDrawGLES = 0x3C2F;
constexpr GLbitfield kBarrierMaskDispatchGLES = 0x382C;
constexpr GLbitfield kBarrierMaskIndirectDrawGLES = 0x3C6F;

struct MemoryBarrierStateGLES
{
    uint64_t operation = 0;                  // S
    uint64_t issued[kBarrierKindCount] = {}; // B
    GLbitfield pending = 0;                  // P, as GL bits
    GLbitfield mask = kBarrierMaskDrawGLES;  // M
    // The first write mark handed out since the last flush (0: none). Those writes happen in the
    // coming draw or dispatch, after any barrier issued before it, so no barrier may be stamped
    // as covering them.
    uint64_t firstUnflushedWrite = 0;
};

// Notes the barrier of the kind for the next flush when the resource was written after it.
void DeferredResourceUseGLES(DeviceStateGLES& state, uint64_t writeMark, int kind);
// Issues the barrier of the kind at once when the resource was written after it.
void ImmediateResourceUseGLES(ApiGLES& api, DeviceStateGLES& state, uint64_t writeMark, int kind);
// Issues the pending barriers the mask lets through in one call.
void FlushMemoryBarriersGLES(ApiGLES& api, DeviceStateGLES& state);
// The write mark of a write that the coming draw or dispatch makes.
uint64_t NextWriteMarkGLES(DeviceStateGLES& state);
