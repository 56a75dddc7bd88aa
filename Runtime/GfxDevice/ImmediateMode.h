#pragma once
// Immediate mode: vertices emitted one at a time between GfxDevice::ImmediateBegin and
// GfxDevice::ImmediateEnd are written straight into chunks of the device's dynamic geometry
// buffer, 768 to a chunk, with no intermediate array. A full chunk is drawn and a new one opened;
// a triangle strip carries its last two vertices over so it continues without a gap, the other
// list modes break at whole primitives, and a line strip loses the one segment across the break
// (old content draws that way). Without a chunk the vertices until ImmediateEnd are dropped.
// Used on the thread that owns the device; one primitive is open at a time.
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"

#include <cstdint>

// 88 bytes, floats only, in channel order; no tangent.
struct ImmediateModeVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateModeVertex) == 88, "the immediate vertex layout is 88 bytes");

struct ImmediateModeState
{
    static constexpr uint32_t kDefaultChannelMask = 0x7F;
    static constexpr uint32_t kVerticesPerChunk = 768;

    explicit ImmediateModeState(GfxDevice& owner);

    // All zero but the colour, which is opaque white.
    static ImmediateModeVertex ResetVertex();

    GfxDevice* device;
    uint32_t channelMask = 0;
    uint32_t defaultChannelMask = kDefaultChannelMask;
    VertexFormat vertexFormat;
    uint8_t* writePointer = nullptr; // null while no primitive is open
    DynamicGeometryChunk chunk;
    ImmediateModeVertex current;
    ImmediateModeVertex saved;
    GfxPrimitiveType mode = kPrimitiveTriangles;
    uint32_t vertexCount = 0;
};

// Primitives of n vertices in a topology: n / 3, n - 2, n / 4, n / 2, n - 1, n; 0 for another mode.
int ImmediatePrimitiveCount(GfxPrimitiveType mode, int vertexCount);
