// Immediate mode of the device base: vertices go straight into chunks of the dynamic geometry
// buffer, and the two immediate shapes are drawn through the (possibly recorded) operations.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

namespace
{
// Turns begin, vertex and end calls into draws from chunks of a fixed vertex count. Normal, color
// and texture coordinate calls change just the current vertex, which ImmediateVertex copies whole
// into the chunk; a full chunk is drawn and replaced on the way. A non-null writePointer marks an
// open primitive: ImmediateBegin is ignored while it is set, ImmediateVertex and ImmediateEnd
// while it is not. Attributes belong after ImmediateBegin, which resets them. ImmediateShape is
// built from the same calls.
constexpr uint32_t kImmediateStride = sizeof(ImmediateModeVertex);

// The offsets must match the memory layout of ImmediateModeVertex, because WriteVertex copies that
// struct byte for byte: position at 0, normal at 12, color at 24, and texture coordinates at 40,
// 52, 64 and 76.
VertexFormat ImmediateVertexFormat()
{
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex] = {0, 0, 0, 3};
    channels[kShaderChannelNormal] = {0, 12, 0, 3};
    channels[kShaderChannelColor] = {0, 24, 0, 4};
    for (int unit = 0; unit < 4; ++unit)
        channels[kShaderChannelTexCoord0 + unit] = {0, static_cast<uint8_t>(40 + 12 * unit), 0, 3};
    return VertexFormat(channels, 0, true);
}

// When no chunk can be had, writePointer stays null, and the vertices that follow are dropped
// until a later ImmediateBegin succeeds.
void OpenChunk(GfxDevice& device, ImmediateModeState& state)
{
    state.chunk = DynamicGeometryChunk();
    state.writePointer = nullptr;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer != nullptr &&
        buffer->GetChunk(kImmediateStride, ImmediateModeState::kVerticesPerChunk, 0, state.mode, state.chunk))
        state.writePointer = static_cast<uint8_t*>(state.chunk.vertexData);
}

// The device's own declaration of the format's channels in the mask, for when no declaration
// source is installed (the player installs none): a null declaration draws without attributes, so
// nothing would appear.
VertexDeclaration* DeviceDeclaration(GfxDevice& device, const VertexFormat& format, uint32_t channelMask)
{
    VertexChannelsLayout layout{};
    for (int channel = 0; channel < kVertexLayoutChannelCount; ++channel)
    {
        // A channel must be both asked for and present in the format; the others keep their zeroed
        // entry in the layout.
        if ((channelMask & format.GetAvailableChannels() & (1u << channel)) == 0)
            continue;
        layout.channels[channel] = format.GetChannel(channel);
    }
    return device.GetVertexDeclaration(layout);
}

// Closes the chunk and draws it if it holds at least one whole primitive. The release happens even
// when nothing is drawn, so the reservation does not stay open.
void EndPrimitive(GfxDevice& device, ImmediateModeState& state)
{
    const int primitives = ImmediatePrimitiveCount(state.mode, static_cast<int>(state.vertexCount));
    VertexDeclaration* declaration = state.vertexFormat.GetVertexDeclaration(state.channelMask, nullptr);
    // Skipped when nothing will be drawn, since the declaration would go unused.
    if (declaration == nullptr && primitives > 0)
        declaration = DeviceDeclaration(device, state.vertexFormat, state.channelMask);
    if (DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer())
    {
        buffer->ReleaseChunk(state.chunk, state.vertexCount, 0);
        if (primitives > 0)
            buffer->DrawChunk(state.chunk, state.channelMask, state.vertexFormat.GetAvailableChannels(),
                              declaration, nullptr, 0);
    }
    state.chunk = DynamicGeometryChunk();
    // Marks the primitive as closed; to go on, the caller has to open another chunk.
    state.writePointer = nullptr;
    state.vertexCount = 0;
}

// Checks nothing: the caller makes sure that a chunk is open and has room for one more vertex.
void WriteVertex(ImmediateModeState& state, const ImmediateModeVertex& vertex)
{
    memcpy(state.writePointer, &vertex, kImmediateStride);
    state.writePointer += kImmediateStride;
    ++state.vertexCount;
}

// Offsets of the cube's corners, face by face, as signs of (x, y, z).
constexpr signed char kCubeCorners[24][3] = {
    {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}, {+1, +1, -1}, // -z
    {-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1}, // +z
    {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1}, // -x
    {+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1}, {+1, -1, +1}, // +x
    {-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1}, // -y
    {+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1}, // +y
};

// Points on the unit sphere: for the first, 0.607 squared plus 0.795 squared is about 1.
constexpr float kDodecahedronCorners[20][3] = {
    {0.607f, 0.0f, 0.795f},      {0.188f, 0.577f, 0.795f},   {-0.491f, 0.357f, 0.795f},
    {-0.491f, -0.357f, 0.795f},  {0.188f, -0.577f, 0.795f},  {0.982f, 0.0f, 0.188f},
    {0.795f, 0.577f, -0.188f},   {0.304f, 0.934f, 0.188f},   {-0.304f, 0.934f, -0.188f},
    {-0.795f, 0.577f, 0.188f},   {-0.982f, 0.0f, -0.188f},   {-0.795f, -0.577f, 0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.304f, -0.934f, 0.188f},  {0.795f, -0.577f, -0.188f},
    {0.491f, 0.357f, -0.795f},   {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},
    {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};

// The five corners of a face are listed in order around its edge, which the fan in ImmediateShape
// relies on.
constexpr unsigned char kDodecahedronFaces[12][5] = {
    {0, 1, 2, 3, 4},      {0, 5, 6, 7, 1},      {1, 7, 8, 9, 2},    {2, 9, 10, 11, 3},
    {3, 11, 12, 13, 4},   {4, 13, 14, 5, 0},    {15, 16, 8, 7, 6},  {16, 17, 10, 9, 8},
    {17, 18, 12, 11, 10}, {18, 19, 14, 13, 12}, {19, 15, 6, 5, 14}, {15, 19, 18, 17, 16},
};

// Scales the unit corners so that the faces touch the sphere of the given radius.
constexpr float kDodecahedronCornerScale = 1.2584079504013062f;
} // namespace

ImmediateModeState::ImmediateModeState(GfxDevice& owner)
    : device(&owner), vertexFormat(ImmediateVertexFormat()), current(ResetVertex()), saved(ResetVertex())
{
}

ImmediateModeVertex ImmediateModeState::ResetVertex()
{
    ImmediateModeVertex vertex;
    memset(&vertex, 0, sizeof(vertex));
    // Opaque white, so vertices drawn without a color call do not come out black and transparent.
    for (float& c : vertex.color)
        c = 1.0f;
    return vertex;
}

// Quads count as quads here: 10 vertices give 2, and as a triangle strip 8. A strip that is too
// short gives zero or less, which is why EndPrimitive tests for more than 0.
int ImmediatePrimitiveCount(GfxPrimitiveType mode, int n)
{
    switch (mode)
    {
    case kPrimitiveTriangles:
        return n / 3;
    case kPrimitiveTriangleStrip:
        return n - 2;
    case kPrimitiveQuads:
        return n / 4;
    case kPrimitiveLines:
        return n / 2;
    case kPrimitiveLineStrip:
        return n - 1;
    case kPrimitivePoints:
        return n;
    default:
        return 0;
    }
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask)
{
    ImmediateModeState* state = m_ImmediateMode;
    if (state == nullptr || state->writePointer != nullptr)
        return;
    state->channelMask = channelMask != nullptr ? *channelMask : state->defaultChannelMask;
    // Set before OpenChunk, which requests the chunk for this mode.
    state->mode = type;
    OpenChunk(*this, *state);
    state->current = ImmediateModeState::ResetVertex();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState* state = m_ImmediateMode;
    if (state == nullptr || state->writePointer == nullptr)
        return;
    state->current.position[0] = x;
    state->current.position[1] = y;
    state->current.position[2] = z;
    WriteVertex(*state, state->current);

    // Remembers the next-to-last vertex of the chunk with all its attributes. The last one is
    // still in current when the chunk is full, so the two can restart the strip without reading
    // back released memory.
    if (state->vertexCount == ImmediateModeState::kVerticesPerChunk - 1 &&
        state->mode == kPrimitiveTriangleStrip)
        state->saved = state->current;
    if (state->vertexCount < ImmediateModeState::kVerticesPerChunk)
        return;

    EndPrimitive(*this, *state);
    OpenChunk(*this, *state);
    // The strip goes on from its last two vertices; the list modes break at whole primitives.
    if (state->mode == kPrimitiveTriangleStrip && state->writePointer != nullptr)
    {
        // Older vertex first: the next ImmediateVertex then forms the triangle that spans the two
        // chunks. The new chunk starts with a count of 2.
        WriteVertex(*state, state->saved);
        WriteVertex(*state, state->current);
    }
}

// Takes effect on the vertices that follow and lasts until changed or until the next successful
// begin.
void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (ImmediateModeState* state = m_ImmediateMode)
    {
        state->current.normal[0] = x;
        state->current.normal[1] = y;
        state->current.normal[2] = z;
    }
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (ImmediateModeState* state = m_ImmediateMode)
    {
        state->current.color[0] = r;
        state->current.color[1] = g;
        state->current.color[2] = b;
        state->current.color[3] = a;
    }
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (ImmediateModeState* state = m_ImmediateMode)
        for (float(&uv)[3] : state->current.texCoords)
        {
            uv[0] = x;
            uv[1] = y;
            uv[2] = z;
        }
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    ImmediateModeState* state = m_ImmediateMode;
    // There are four units, 0 to 3; any other number is ignored.
    if (state == nullptr || unit < 0 || unit > 3)
        return;
    state->current.texCoords[unit][0] = x;
    state->current.texCoords[unit][1] = y;
    state->current.texCoords[unit][2] = z;
}

void GfxDevice::ImmediateEnd()
{
    ImmediateModeState* state = m_ImmediateMode;
    if (state == nullptr || state->writePointer == nullptr)
        return;
    // If the last vertex just filled a chunk, the new one is empty, or holds the two repeated
    // strip vertices. Both give no primitive, so it is released without a draw.
    EndPrimitive(*this, *state);
}

void GfxDevice::ImmediateShape(float x, float y, float z, float size, int shape)
{
    // Size is half the edge of the cube: around 0 with size 2 the corners lie at -2 and +2, so the
    // edge is 4 long.
    if (shape == 0)
    {
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const signed char(&corner)[3] : kCubeCorners)
            ImmediateVertex(x + corner[0] * size, y + corner[1] * size, z + corner[2] * size);
        ImmediateEnd();
    }
    else if (shape == 1)
    {
        // For size 2 the corners lie about 2.517 from the center, and the top face at 0.795 *
        // 2.517, or about 2.
        const float radius = size * kDodecahedronCornerScale;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        // Each five-sided face becomes a fan of three triangles, (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4), which makes 12 * 3 * 3 = 108 vertices for the shape.
        for (const unsigned char(&face)[5] : kDodecahedronFaces)
            for (int fan = 1; fan <= 3; ++fan)
                for (int k : {0, fan, fan + 1})
                {
                    const float(&unit)[3] = kDodecahedronCorners[face[k]];
                    ImmediateVertex(x + radius * unit[0], y + radius * unit[1], z + radius * unit[2]);
                }
        ImmediateEnd();
    }
    else
        ErrorString("Unknown ImmediateShape");
}
