#pragma once
// Stand-in of the meshes subsystem's processor vertex transform, as far as dynamic batching uses
// it: the vertices of one mesh stream are written into a destination layout of the requested
// channels, in channel order, one stream. Positions are transformed by the matrix, normals and
// tangents by its 3x3 part; the other channels are copied unchanged. A requested channel the
// mesh lacks takes its default format and, when the flags ask for it, its default value (zero
// otherwise). Positions, normals and tangents are 32-bit floats, as batchable layouts require.
// Header-only until the meshes subsystem exists.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

enum TransformVerticesFlags : uint32_t
{
    kTransformDefaultNormal = 1,
    kTransformDefaultColor = 2,
    kTransformDefaultTexCoord0 = 4,
    kTransformDefaultTangent = 8,
    kTransformRenormalizeNormals = 16,
};

// One mesh vertex stream as the transform reads it.
struct TransformVerticesSource
{
    const void* data = nullptr; // vertex 0 of the stream
    uint32_t stride = 0;
    ChannelInfo channels[kShaderChannelCount];

    uint32_t GetChannelMask() const
    {
        uint32_t mask = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (channels[i].dimension != 0)
                mask |= 1u << i;
        return mask;
    }
};

namespace TransformVerticesDetail
{
// Default layouts of channels a mesh lacks: float3 position and normal, four colour bytes,
// float2 texture coordinates, float4 tangent.
inline uint32_t DefaultChannelSize(int channel)
{
    switch (channel)
    {
    case kShaderChannelVertex:
    case kShaderChannelNormal:
        return 12;
    case kShaderChannelColor:
        return 4;
    case kShaderChannelTangent:
        return 16;
    default:
        return 8;
    }
}

inline uint32_t DestinationChannelSize(const TransformVerticesSource& source, int channel)
{
    const ChannelInfo& desc = source.channels[channel];
    return desc.dimension != 0 ? desc.GetByteSize() : DefaultChannelSize(channel);
}

inline void WriteDefault(uint8_t* out, int channel, uint32_t flags)
{
    memset(out, 0, DefaultChannelSize(channel));
    if (channel == kShaderChannelNormal && (flags & kTransformDefaultNormal) != 0)
    {
        const float normal[3] = {0.0f, 0.0f, 1.0f};
        memcpy(out, normal, sizeof(normal));
    }
    else if (channel == kShaderChannelColor && (flags & kTransformDefaultColor) != 0)
        memset(out, 0xFF, 4);
    else if (channel == kShaderChannelTangent && (flags & kTransformDefaultTangent) != 0)
    {
        const float tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        memcpy(out, tangent, sizeof(tangent));
    }
}

inline bool IsFloat3(const ChannelInfo& desc)
{
    return desc.format == 0 && desc.dimension >= 3;
}
} // namespace TransformVerticesDetail

// Bytes per destination vertex for a channel mask.
inline uint32_t TransformedVertexStride(const TransformVerticesSource& source, uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += TransformVerticesDetail::DestinationChannelSize(source, c);
    return stride;
}

// Answers the vertices written: count, or 0 without source data.
inline int TransformVertices(void* destination, const Matrix4x4f& matrix,
                             const TransformVerticesSource& source, int firstVertex, int count,
                             uint32_t channelMask, uint32_t flags)
{
    using namespace TransformVerticesDetail;
    if (destination == nullptr || source.data == nullptr || count <= 0 || firstVertex < 0)
        return 0;

    // What each destination channel takes, worked out once for all vertices.
    enum Kind : uint8_t
    {
        kPoint,
        kVector,
        kCopy,
        kDefault,
    };
    struct Step
    {
        Kind kind;
        uint8_t channel;
        uint16_t size;
        uint32_t sourceOffset;
    };
    Step steps[kShaderChannelCount];
    int stepCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& desc = source.channels[c];
        Kind kind = kCopy;
        if (desc.dimension == 0)
            kind = kDefault;
        else if (c == kShaderChannelVertex && IsFloat3(desc))
            kind = kPoint;
        else if ((c == kShaderChannelNormal || c == kShaderChannelTangent) && IsFloat3(desc))
            kind = kVector;
        steps[stepCount++] = {kind, static_cast<uint8_t>(c),
                              static_cast<uint16_t>(DestinationChannelSize(source, c)), desc.offset};
    }
    const bool renormalize = (flags & kTransformRenormalizeNormals) != 0;

    const uint8_t* in = static_cast<const uint8_t*>(source.data) + size_t(firstVertex) * source.stride;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int v = 0; v < count; ++v, in += source.stride)
    {
        for (int s = 0; s < stepCount; ++s)
        {
            const Step& step = steps[s];
            const uint8_t* channel = in + step.sourceOffset;
            switch (step.kind)
            {
            case kDefault:
                WriteDefault(out, step.channel, flags);
                break;
            case kCopy:
                memcpy(out, channel, step.size);
                break;
            case kPoint:
            case kVector:
            {
                Vector3f value;
                memcpy(&value, channel, sizeof(value));
                value = step.kind == kPoint ? matrix.MultiplyPoint3(value) : matrix.MultiplyVector3(value);
                if (renormalize && step.channel == kShaderChannelNormal)
                {
                    const float length = Magnitude(value);
                    if (length > 0.0f)
                        value = value / length;
                }
                memcpy(out, &value, sizeof(value));
                // A fourth component (the tangent's sign) is copied as it is.
                if (step.size > sizeof(value))
                    memcpy(out + sizeof(value), channel + sizeof(value), step.size - sizeof(value));
                break;
            }
            }
            out += step.size;
        }
    }
    return count;
}
