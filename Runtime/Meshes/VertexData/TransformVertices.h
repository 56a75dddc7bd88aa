#pragma once
// The processor vertex transforms that dynamic batching writes with. TransformVerticesStrided
// reads one interleaved mesh stream plus one block of further channels and writes packed vertices
// (position, normal, generated colour, generated texture coordinate, the block, tangent), with one
// of eight loops chosen up front by which attributes exist or are generated.
// TransformVerticesSeparate reads each attribute from its own strided source (a stride of 0
// repeats one value), as sprites and other generated geometry are written. Positions get the
// whole matrix, normals its 3x3 part (or that part's inverse transpose), tangents the 3x3 part
// and keep their w; other channels are copied as whole words. Header-only: the device layer,
// below the meshes library, batches with them.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

enum TransformVerticesFlags : uint32_t
{
    kTransformDefaultNormal = 0x01,    // no source normal: write the normal matrix's third column
    kTransformDefaultColor = 0x02,     // write the colour 0xFFFFFFFF
    kTransformDefaultTexCoord0 = 0x04, // write the texture coordinate (0, 0)
    kTransformDefaultTangent = 0x08,   // no source tangent: write (the matrix's first column, 1)
    kTransformInverseTranspose = 0x10, // normals through the inverse transpose of the 3x3 part
    kTransformGenerateMask = 0x0F,
};

namespace TransformVerticesDetail
{
// Column-major 3x3 in double precision.
struct Matrix3d
{
    double m[9];
};

inline Matrix3d UpperLeft(const Matrix4x4f& matrix)
{
    Matrix3d r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[c * 3 + row] = matrix[c * 4 + row];
    return r;
}

// The inverse transpose; a singular matrix is kept as it is.
inline Matrix3d InverseTranspose(const Matrix3d& a)
{
    const double* m = a.m;
    // Cofactors: the inverse transpose of M is cof(M) / det(M).
    Matrix3d cof;
    cof.m[0] = m[4] * m[8] - m[5] * m[7];
    cof.m[1] = m[5] * m[6] - m[3] * m[8];
    cof.m[2] = m[3] * m[7] - m[4] * m[6];
    cof.m[3] = m[2] * m[7] - m[1] * m[8];
    cof.m[4] = m[0] * m[8] - m[2] * m[6];
    cof.m[5] = m[1] * m[6] - m[0] * m[7];
    cof.m[6] = m[1] * m[5] - m[2] * m[4];
    cof.m[7] = m[2] * m[3] - m[0] * m[5];
    cof.m[8] = m[0] * m[4] - m[1] * m[3];
    const double det = m[0] * cof.m[0] + m[3] * cof.m[3] + m[6] * cof.m[6];
    if (det == 0.0)
        return a;
    for (double& v : cof.m)
        v /= det;
    return cof;
}

// Columns as double pairs (x, y) and single z, so the products of one vector take three pair
// and three single multiply-adds.
struct Matrix3Pairs
{
    __m128d xy[3];
    double z[3];
};

inline Matrix3Pairs PairsOf(const Matrix3d& a)
{
    Matrix3Pairs p;
    for (int c = 0; c < 3; ++c)
    {
        p.xy[c] = _mm_set_pd(a.m[c * 3 + 1], a.m[c * 3 + 0]);
        p.z[c] = a.m[c * 3 + 2];
    }
    return p;
}

inline void MultiplyAdd(const Matrix3Pairs& a, __m128d txy, double tz, const float* v, float* out)
{
    const double x = v[0], y = v[1], z = v[2];
    __m128d xy = _mm_add_pd(_mm_mul_pd(a.xy[0], _mm_set1_pd(x)), _mm_mul_pd(a.xy[1], _mm_set1_pd(y)));
    xy = _mm_add_pd(_mm_add_pd(xy, _mm_mul_pd(a.xy[2], _mm_set1_pd(z))), txy);
    const double rz = a.z[0] * x + a.z[1] * y + a.z[2] * z + tz;
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(xy));
    out[2] = static_cast<float>(rz);
}

inline void Multiply(const Matrix3Pairs& a, const float* v, float* out)
{
    MultiplyAdd(a, _mm_setzero_pd(), 0.0, v, out);
}

struct StridedArguments
{
    Matrix3d m3;
    Matrix3d normalMatrix;
    Matrix3Pairs m3Pairs;
    Matrix3Pairs normalPairs;
    __m128d txy;
    double tz;
    const uint8_t* source;
    int normalOffset;
    int tangentOffset;
    uint32_t sourceStride;
    const uint8_t* extra;
    uint32_t extraStride;
    uint32_t extraWords;
    uint32_t flags;
};

template <bool kNormal, bool kTangent, bool kGenerate>
void StridedKernel(float* out, const StridedArguments& a, int count)
{
    const uint8_t* p = a.source;
    const uint8_t* extra = a.extra;
    for (int v = 0; v < count; ++v, p += a.sourceStride)
    {
        float in[4];
        memcpy(in, p, 12);
        MultiplyAdd(a.m3Pairs, a.txy, a.tz, in, out);
        out += 3;
        if constexpr (kNormal)
        {
            memcpy(in, p + a.normalOffset, 12);
            Multiply(a.normalPairs, in, out);
            out += 3;
        }
        else if constexpr (kGenerate)
        {
            if ((a.flags & kTransformDefaultNormal) != 0)
            {
                out[0] = static_cast<float>(a.normalMatrix.m[6]);
                out[1] = static_cast<float>(a.normalMatrix.m[7]);
                out[2] = static_cast<float>(a.normalMatrix.m[8]);
                out += 3;
            }
        }
        if constexpr (kGenerate)
        {
            if ((a.flags & kTransformDefaultColor) != 0)
            {
                const uint32_t white = 0xFFFFFFFFu;
                memcpy(out, &white, 4);
                out += 1;
            }
            if ((a.flags & kTransformDefaultTexCoord0) != 0)
            {
                out[0] = 0.0f;
                out[1] = 0.0f;
                out += 2;
            }
        }
        if (extra != nullptr)
        {
            memcpy(out, extra, size_t(a.extraWords) * 4);
            out += a.extraWords;
            extra += a.extraStride;
        }
        if constexpr (kTangent)
        {
            memcpy(in, p + a.tangentOffset, 16);
            Multiply(a.m3Pairs, in, out);
            out[3] = in[3];
            out += 4;
        }
        else if constexpr (kGenerate)
        {
            if ((a.flags & kTransformDefaultTangent) != 0)
            {
                out[0] = static_cast<float>(a.m3.m[0]);
                out[1] = static_cast<float>(a.m3.m[1]);
                out[2] = static_cast<float>(a.m3.m[2]);
                out[3] = 1.0f;
                out += 4;
            }
        }
    }
}
} // namespace TransformVerticesDetail

// Writes count vertices from source (the position stream's first vertex; positions at offset 0)
// into destination in the packed layout the flags and offsets give. A negative normal or tangent
// offset means the source has none; extra (or null) gives extraSize bytes per vertex copied
// unchanged.
inline void TransformVerticesStrided(float* destination, const Matrix4x4f& matrix, int vertexCount,
                                     const void* source, int normalOffset, int tangentOffset, uint32_t sourceStride,
                                     const void* extra, uint32_t extraStride, uint32_t extraSize, uint32_t flags)
{
    using namespace TransformVerticesDetail;
    if (destination == nullptr || source == nullptr || vertexCount <= 0)
        return;
    StridedArguments a;
    a.m3 = UpperLeft(matrix);
    a.normalMatrix = (flags & kTransformInverseTranspose) != 0 ? InverseTranspose(a.m3) : a.m3;
    a.m3Pairs = PairsOf(a.m3);
    a.normalPairs = PairsOf(a.normalMatrix);
    a.txy = _mm_set_pd(matrix[13], matrix[12]);
    a.tz = matrix[14];
    a.source = static_cast<const uint8_t*>(source);
    a.normalOffset = normalOffset;
    a.tangentOffset = tangentOffset;
    a.sourceStride = sourceStride;
    a.extra = static_cast<const uint8_t*>(extra);
    a.extraStride = extraStride;
    a.extraWords = extraSize / 4;
    a.flags = flags;
    const bool normal = normalOffset >= 0;
    const bool tangent = tangentOffset >= 0;
    const bool generate = (flags & kTransformGenerateMask) != 0;
    using Kernel = void (*)(float*, const StridedArguments&, int);
    static constexpr Kernel kKernels[8] = {
        &StridedKernel<false, false, false>, &StridedKernel<false, false, true>,
        &StridedKernel<false, true, false>,  &StridedKernel<false, true, true>,
        &StridedKernel<true, false, false>,  &StridedKernel<true, false, true>,
        &StridedKernel<true, true, false>,   &StridedKernel<true, true, true>,
    };
    kKernels[(normal ? 4 : 0) | (tangent ? 2 : 0) | (generate ? 1 : 0)](destination, a, vertexCount);
}

// Writes count vertices, each attribute from its own source (null: not written; a stride of 0
// repeats one value): position (3 floats), normal (3), colour (one word), first and second
// texture coordinates (2 words each), tangent (4 floats, w kept). Normals and tangents go
// through the 3x3 part with the first column's scale taken out. The cursor advances past them.
inline void TransformVerticesSeparate(uint8_t*& destination, const Matrix4x4f& matrix, int vertexCount,
                                      const void* positions, uint32_t positionStride, const void* normals,
                                      uint32_t normalStride, const void* colors, uint32_t colorStride,
                                      const void* texCoords0, uint32_t texCoord0Stride, const void* texCoords1,
                                      uint32_t texCoord1Stride, const void* tangents, uint32_t tangentStride)
{
    using namespace TransformVerticesDetail;
    if (destination == nullptr || positions == nullptr || vertexCount <= 0)
        return;
    const Matrix3d m3 = UpperLeft(matrix);
    const Matrix3Pairs m3Pairs = PairsOf(m3);
    const __m128d txy = _mm_set_pd(matrix[13], matrix[12]);
    const double tz = matrix[14];
    const double s = std::sqrt(m3.m[0] * m3.m[0] + m3.m[1] * m3.m[1] + m3.m[2] * m3.m[2]);
    const double k = s > 1e-6 ? 1.0 / s : 1.0;
    Matrix3d scaled = m3;
    for (double& v : scaled.m)
        v *= k;
    const Matrix3Pairs r = PairsOf(scaled);
    const uint8_t* p = static_cast<const uint8_t*>(positions);
    const uint8_t* n = static_cast<const uint8_t*>(normals);
    const uint8_t* c = static_cast<const uint8_t*>(colors);
    const uint8_t* uv0 = static_cast<const uint8_t*>(texCoords0);
    const uint8_t* uv1 = static_cast<const uint8_t*>(texCoords1);
    const uint8_t* tan = static_cast<const uint8_t*>(tangents);
    float* out = reinterpret_cast<float*>(destination);
    for (int v = 0; v < vertexCount; ++v)
    {
        float in[4];
        memcpy(in, p, 12);
        MultiplyAdd(m3Pairs, txy, tz, in, out);
        out += 3;
        p += positionStride;
        if (n != nullptr)
        {
            memcpy(in, n, 12);
            Multiply(r, in, out);
            out += 3;
            n += normalStride;
        }
        if (c != nullptr)
        {
            memcpy(out, c, 4);
            out += 1;
            c += colorStride;
        }
        if (uv0 != nullptr)
        {
            memcpy(out, uv0, 8);
            out += 2;
            uv0 += texCoord0Stride;
        }
        if (uv1 != nullptr)
        {
            memcpy(out, uv1, 8);
            out += 2;
            uv1 += texCoord1Stride;
        }
        if (tan != nullptr)
        {
            memcpy(in, tan, 16);
            Multiply(r, in, out);
            out[3] = in[3];
            out += 4;
            tan += tangentStride;
        }
    }
    destination = reinterpret_cast<uint8_t*>(out);
}

// ---- The dynamic batcher's view of one mesh stream

// One mesh vertex stream as the batcher hands it to the device: vertex 0 of the stream, its
// stride and the mesh's channel records (channels of other streams are ignored).
struct TransformVerticesSource
{
    const void* data = nullptr;
    uint32_t stride = 0;
    ChannelInfo channels[kShaderChannelCount];

    bool Has(int channel) const { return channels[channel].dimension != 0 && channels[channel].stream == 0; }
    uint32_t GetChannelMask() const
    {
        uint32_t mask = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (Has(i))
                mask |= 1u << i;
        return mask;
    }
};

namespace TransformVerticesDetail
{
inline bool IsFloat3(const ChannelInfo& c)
{
    return c.format == kChannelFormatFloat && c.dimension == 3;
}
inline bool IsFloat4(const ChannelInfo& c)
{
    return c.format == kChannelFormatFloat && c.dimension == 4;
}
} // namespace TransformVerticesDetail

// Whether the strided transform can take the requested channels of the source: float3 positions
// and normals, float4 tangents, and the requested colour and texture coordinates the source has
// lying together in channel order as whole words.
inline bool CanTransformVerticesStrided(const TransformVerticesSource& source, uint32_t channelMask)
{
    using namespace TransformVerticesDetail;
    if (!source.Has(kShaderChannelVertex) || !IsFloat3(source.channels[kShaderChannelVertex]) ||
        source.channels[kShaderChannelVertex].offset != 0)
        return false;
    if ((channelMask & (1u << kShaderChannelNormal)) != 0 && source.Has(kShaderChannelNormal) &&
        !IsFloat3(source.channels[kShaderChannelNormal]))
        return false;
    if ((channelMask & (1u << kShaderChannelTangent)) != 0 && source.Has(kShaderChannelTangent) &&
        !IsFloat4(source.channels[kShaderChannelTangent]))
        return false;
    int next = -1;
    for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !source.Has(c))
            continue;
        const ChannelInfo& info = source.channels[c];
        if (info.GetByteSize() % 4 != 0 || (next >= 0 && info.offset != next))
            return false;
        next = info.offset + int(info.GetByteSize());
    }
    return true;
}

// The generation flags the strided transform takes for the requested channels the source lacks,
// beside the caller's inverse-transpose choice.
inline uint32_t TransformVerticesGenerationFlags(const TransformVerticesSource& source, uint32_t channelMask,
                                                 uint32_t flags)
{
    uint32_t result = flags & kTransformInverseTranspose;
    const uint32_t missing = channelMask & ~source.GetChannelMask();
    if ((missing & (1u << kShaderChannelNormal)) != 0)
        result |= flags & kTransformDefaultNormal;
    if ((missing & (1u << kShaderChannelColor)) != 0)
        result |= flags & kTransformDefaultColor;
    if ((missing & (1u << kShaderChannelTexCoord0)) != 0)
        result |= flags & kTransformDefaultTexCoord0;
    if ((missing & (1u << kShaderChannelTangent)) != 0)
        result |= flags & kTransformDefaultTangent;
    return result;
}

// The destination layout the strided transform writes for the source's requested channels and
// the generation flags (one stream, in the transform's order); answers the stride.
inline uint32_t TransformVerticesStridedLayout(const TransformVerticesSource& source, uint32_t channelMask,
                                               uint32_t flags, ChannelInfo* layout)
{
    const uint32_t generate = TransformVerticesGenerationFlags(source, channelMask, flags);
    ChannelInfo none[kShaderChannelCount];
    ChannelInfo* out = layout != nullptr ? layout : none;
    for (int c = 0; c < kShaderChannelCount; ++c)
        out[c] = ChannelInfo();
    uint32_t offset = 0;
    auto place = [&](int channel, uint8_t format, uint8_t dimension) {
        out[channel] = ChannelInfo{0, static_cast<uint8_t>(offset), format, dimension};
        offset += GetChannelFormatSize(format) * dimension;
    };
    place(kShaderChannelVertex, kChannelFormatFloat, 3);
    const bool wantNormal = (channelMask & (1u << kShaderChannelNormal)) != 0;
    if ((wantNormal && source.Has(kShaderChannelNormal)) || (generate & kTransformDefaultNormal) != 0)
        place(kShaderChannelNormal, kChannelFormatFloat, 3);
    if ((generate & kTransformDefaultColor) != 0)
        place(kShaderChannelColor, kChannelFormatColor, 4);
    if ((generate & kTransformDefaultTexCoord0) != 0)
        place(kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c)
        if ((channelMask & (1u << c)) != 0 && source.Has(c))
            place(c, source.channels[c].format, source.channels[c].dimension);
    const bool wantTangent = (channelMask & (1u << kShaderChannelTangent)) != 0;
    if ((wantTangent && source.Has(kShaderChannelTangent)) || (generate & kTransformDefaultTangent) != 0)
        place(kShaderChannelTangent, kChannelFormatFloat, 4);
    return offset;
}

inline uint32_t TransformedVertexStride(const TransformVerticesSource& source, uint32_t channelMask, uint32_t flags)
{
    return TransformVerticesStridedLayout(source, channelMask, flags, nullptr);
}

// The batcher's call: count vertices from firstVertex of the source's stream, with the requested
// channels, through TransformVerticesStrided. Answers the vertices written (0 when the source
// cannot be taken).
inline int TransformVerticesFromSource(void* destination, const Matrix4x4f& matrix,
                                       const TransformVerticesSource& source, int firstVertex, int count,
                                       uint32_t channelMask, uint32_t flags)
{
    if (destination == nullptr || source.data == nullptr || count <= 0 || firstVertex < 0 ||
        !CanTransformVerticesStrided(source, channelMask))
        return 0;
    const uint8_t* first = static_cast<const uint8_t*>(source.data) + size_t(firstVertex) * source.stride;
    const bool normal = (channelMask & (1u << kShaderChannelNormal)) != 0 && source.Has(kShaderChannelNormal);
    const bool tangent = (channelMask & (1u << kShaderChannelTangent)) != 0 && source.Has(kShaderChannelTangent);
    const void* extra = nullptr;
    uint32_t extraSize = 0;
    for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !source.Has(c))
            continue;
        if (extra == nullptr)
            extra = first + source.channels[c].offset;
        extraSize += source.channels[c].GetByteSize();
    }
    TransformVerticesStrided(static_cast<float*>(destination), matrix, count, first,
                             normal ? source.channels[kShaderChannelNormal].offset : -1,
                             tangent ? source.channels[kShaderChannelTangent].offset : -1, source.stride, extra,
                             source.stride, extraSize, TransformVerticesGenerationFlags(source, channelMask, flags));
    return count;
}
