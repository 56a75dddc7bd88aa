#pragma once
// The OpenGL device's compute records: compute buffers with their optional atomic counters, the
// shared counter buffer whose 256 slots the programs' counters live in while bound, compute
// constant buffers, compute program holders and the random-write targets bound for draws. Every
// GL buffer comes from the buffer pool. Used on the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstddef>
#include <cstdint>
#include <map>

class DataBufferGLES;

// Engine compute buffer type bits the device reads.
constexpr uint32_t kComputeBufferFlagAppendGLES = 2;
constexpr uint32_t kComputeBufferFlagCounterGLES = 4;
constexpr uint32_t kComputeBufferFlagIndirectArgsGLES = 0x100;

// Pool classes: compute constant buffers, compute buffers, counters.
constexpr int kComputeConstantBufferUsageGLES = 8;
constexpr int kComputeBufferUsageGLES = 9;
constexpr int kComputeCounterUsageGLES = 10;

constexpr int kSharedCounterSlotsGLES = 256;
constexpr int kRandomWriteTargetCountGLES = 8;

struct ComputeBufferGLES
{
    DataBufferGLES* buffer = nullptr;
    size_t count = 0;
    size_t stride = 0;
    uint32_t flags = 0;
    uint64_t writeMark = 0;
    DataBufferGLES* counter = nullptr; // 4 bytes, only for append and counter buffers
    int counterBinding = -1;
    int counterOffset = -1;
    int sharedSlot = -1;
    uint64_t counterMark = 0;
};

struct ComputeProgramGLES
{
    GLuint program = 0;
};

struct ComputeStateGLES
{
    std::map<uint32_t, ComputeBufferGLES> buffers;
    std::map<uint32_t, DataBufferGLES*> constantBuffers;
    // 1024 bytes, made on first use.
    DataBufferGLES* sharedCounters = nullptr;
    // The compute buffer id whose counter sits in each slot, 0 for none.
    uint32_t counterSlots[kSharedCounterSlotsGLES] = {};

    // At most one of a pair is set.
    TextureID randomWriteTextures[kRandomWriteTargetCountGLES];
    ComputeBufferID randomWriteBuffers[kRandomWriteTargetCountGLES];
    int randomWriteHighest = -1;
};
