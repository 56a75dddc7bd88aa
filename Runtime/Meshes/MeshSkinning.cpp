/*
 * Deforms a vertex stream on the CPU with blended bone matrices, and rebuilds vertex normals from
 * triangles. A pass enters at SkinMesh, which waits for the palette, gathers blend shapes in a
 * temporary stream if there are some, and hands the record to SkinVertices, which checks the
 * layout and picks a variant by bone count and channels. The variant chooses a lane class, then
 * runs one kernel over the vertices before the last and again over a padded copy of the last. The
 * kernel relies on ascending vertices and on writing position, normal and tangent in that order,
 * because a store may spill 4 bytes forward.
 */
#include "Runtime/Meshes/MeshSkinning.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/BlendShapeApplication.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if !defined(SKINNING_SCALAR_ONLY)
#include <emmintrin.h>
#endif

namespace
{
// Four float lanes, one class per build; the kernels are written once over them. Every
// operation is a separate step, so both builds round the same way.
struct ScalarLanes
{
    struct V
    {
        float f[4];
    };
    // Channels sit at offsets such as 12, with no 16-byte alignment; memcpy reads them at any
    // address.
    static V Load(const uint8_t* p)
    {
        V v;
        std::memcpy(v.f, p, sizeof(v.f));
        return v;
    }
    // Unlike the SIMD form this needs no alignment, which makes this class the fallback for a
    // palette that is not on a 16-byte boundary.
    static V LoadPalette(const float* p) { return Load(reinterpret_cast<const uint8_t*>(p)); }
    static void Store(uint8_t* p, V v) { std::memcpy(p, v.f, sizeof(v.f)); }
    static V Splat(float x) { return {{x, x, x, x}}; }
    template <int kLane>
    static V SplatLane(V v)
    {
        return Splat(v.f[kLane]);
    }
    static V Mul(V a, V b) { return {{a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3]}}; }
    static V Add(V a, V b) { return {{a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2], a.f[3] + b.f[3]}}; }
    // Lanes 0-2 of xyz, lane 3 of w, bit for bit.
    static V MergeW(V xyz, V w) { return {{xyz.f[0], xyz.f[1], xyz.f[2], w.f[3]}}; }
    // Does nothing; it is here so that the kernel can call it with either lane class.
    static void Prefetch(uintptr_t) {}
};

#if !defined(SKINNING_SCALAR_ONLY)
struct SimdLanes
{
    using V = __m128;
    static V Load(const uint8_t* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
    // An aligned load faults on an address that is not a multiple of 16. SkinRecordWith tests the
    // start of the palette, and the columns follow it in 16-byte steps.
    static V LoadPalette(const float* p) { return _mm_load_ps(p); }
    static void Store(uint8_t* p, V v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
    static V Splat(float x) { return _mm_set1_ps(x); }
    // The lane is a template argument because the shuffle takes its selector as a compile-time
    // constant.
    template <int kLane>
    static V SplatLane(V v)
    {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
    }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V MergeW(V xyz, V w)
    {
        // _mm_set_epi32 names lane 3 first, so the zero lands in lane 3 and lanes 0-2 are all
        // ones. Only bitwise operations touch the values, so lane 3 survives even when its bytes
        // are not a meaningful float.
        const V mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        return _mm_or_ps(_mm_and_ps(mask, xyz), _mm_andnot_ps(mask, w));
    }
    // The address may lie past the buffer: a prefetch never faults, and it is formed as an
    // integer so that no pointer points past the end.
    static void Prefetch(uintptr_t address) { _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0); }
};
#endif

// Size of one vertex's influence record, indexed by bones per vertex. One bone is a bare index
// without a weight; 0 and 3 have no record format, and no variant is built for them.
constexpr size_t kInfluenceBytes[5] = {0, sizeof(int32_t), sizeof(BoneInfluence2), 0, sizeof(BoneInfluence)};
// The last vertex's copies: the widest stride plus the 4 bytes a lane-3 store may reach past it.
constexpr size_t kScratchBytes = 64;

// A matrix held as four lane vectors: c[0] to c[2] are the 3x3 part, c[3] the translation.
template <typename L>
struct Columns
{
    typename L::V c[4];
};

// The matrix is stored column by column, so column j starts at float 4 * j; the translation,
// column 3, starts at float 12.
template <typename L>
inline typename L::V Column(const Matrix4x4f& matrix, int j)
{
    return L::LoadPalette(matrix.m_Data + 4 * j);
}

// Written out column by column so that the sums stay in registers.
template <typename L, int kBones>
inline void VertexMatrix(Columns<L>& m, const Matrix4x4f* palette, const uint8_t* influences, int vertex)
{
    using V = typename L::V;
    const uint8_t* record = influences + size_t(vertex) * kInfluenceBytes[kBones];
    if constexpr (kBones == 1)
    {
        // With a single bone the matrix is taken whole, without a weight. The index is not checked
        // here, so it must already lie inside the palette.
        int32_t index;
        std::memcpy(&index, record, sizeof(index));
        const Matrix4x4f& a = palette[index];
        m.c[0] = Column<L>(a, 0);
        m.c[1] = Column<L>(a, 1);
        m.c[2] = Column<L>(a, 2);
        m.c[3] = Column<L>(a, 3);
    }
    else if constexpr (kBones == 2)
    {
        // Weights are used as stored, not renormalised. Weights 0.75 and 0.25 on matrices that
        // translate x by 0 and 8 give a blended translation of 2; weights that sum to less than 1
        // would shrink the vertex towards the origin.
        BoneInfluence2 in;
        std::memcpy(&in, record, sizeof(in));
        const Matrix4x4f& a = palette[in.boneIndex[0]];
        const Matrix4x4f& b = palette[in.boneIndex[1]];
        const V wa = L::Splat(in.weight[0]), wb = L::Splat(in.weight[1]);
        m.c[0] = L::Add(L::Mul(wa, Column<L>(a, 0)), L::Mul(wb, Column<L>(b, 0)));
        m.c[1] = L::Add(L::Mul(wa, Column<L>(a, 1)), L::Mul(wb, Column<L>(b, 1)));
        m.c[2] = L::Add(L::Mul(wa, Column<L>(a, 2)), L::Mul(wb, Column<L>(b, 2)));
        m.c[3] = L::Add(L::Mul(wa, Column<L>(a, 3)), L::Mul(wb, Column<L>(b, 3)));
    }
    else
    {
        BoneInfluence in;
        std::memcpy(&in, record, sizeof(in));
        // All four matrices are read even where the weight is 0, so an unused slot must still hold
        // an index inside the palette.
        const Matrix4x4f& a = palette[in.boneIndex[0]];
        const Matrix4x4f& b = palette[in.boneIndex[1]];
        const Matrix4x4f& c = palette[in.boneIndex[2]];
        const Matrix4x4f& d = palette[in.boneIndex[3]];
        const V wa = L::Splat(in.weight[0]), wb = L::Splat(in.weight[1]);
        const V wc = L::Splat(in.weight[2]), wd = L::Splat(in.weight[3]);
        auto blend = [&](int j) {
            V sum = L::Add(L::Mul(wa, Column<L>(a, j)), L::Mul(wb, Column<L>(b, j)));
            sum = L::Add(sum, L::Mul(wc, Column<L>(c, j)));
            return L::Add(sum, L::Mul(wd, Column<L>(d, j)));
        };
        m.c[0] = blend(0);
        m.c[1] = blend(1);
        m.c[2] = blend(2);
        m.c[3] = blend(3);
    }
}

// Sums the first three columns scaled by x, y and z of v; lane 3 of v is ignored, so no
// translation enters. Lane 3 of the result is not part of the direction, and the kernel replaces
// it through MergeW.
template <typename L>
inline typename L::V TransformDirection(const Columns<L>& m, typename L::V v)
{
    typename L::V r = L::Mul(m.c[0], L::template SplatLane<0>(v));
    r = L::Add(r, L::Mul(m.c[1], L::template SplatLane<1>(v)));
    return L::Add(r, L::Mul(m.c[2], L::template SplatLane<2>(v)));
}

// Each set contains the one before it, which is why the kernel tests for "not position only" to
// include normals. SkinVertices lists its table rows in the same order.
enum SkinChannels
{
    kSkinPosition,
    kSkinPositionNormal,
    kSkinPositionNormalTangent,
};

// One vertex after another: no per-vertex branch on the bone count or the channels.
template <typename L, int kBones, SkinChannels kChannels>
void SkinKernel(const uint8_t* source, int vertexCount, int normalOffset, int tangentOffset, int inputStride,
                uint8_t* destination, int outputStride, const Matrix4x4f* palette, const void* influences)
{
    const uint8_t* weights = static_cast<const uint8_t*>(influences);
    for (int v = 0; v < vertexCount; ++v)
    {
        // The product is formed in size_t: 50 million vertices of 48 bytes make 2.4 billion, more
        // than an int holds.
        const uint8_t* in = source + size_t(v) * size_t(inputStride);
        uint8_t* out = destination + size_t(v) * size_t(outputStride);
        L::Prefetch(reinterpret_cast<uintptr_t>(in) + 256);
        Columns<L> m;
        VertexMatrix<L, kBones>(m, palette, weights, v);
        const typename L::V p = L::Load(in);
        // With a stride of 12 this store covers bytes 0 to 15, and the last four land on the next
        // vertex's x, which the next iteration then writes. With a normal at offset 12 they land
        // on the normal's x, so the normal must be stored after the position, or its skinned x
        // would be replaced by the source's.
        L::Store(out, L::MergeW(L::Add(TransformDirection(m, p), m.c[3]), p));
        if constexpr (kChannels != kSkinPosition)
        {
            const typename L::V n = L::Load(in + normalOffset);
            L::Store(out + normalOffset, L::MergeW(TransformDirection(m, n), n));
        }
        if constexpr (kChannels == kSkinPositionNormalTangent)
        {
            const typename L::V t = L::Load(in + tangentOffset);
            // Lane 3 is the tangent's own w, which passes through unchanged.
            L::Store(out + tangentOffset, L::MergeW(TransformDirection(m, t), t));
        }
    }
}

// Skins a whole record without touching memory past either buffer. It does not check the layout
// itself: strides and channel offsets must fit the scratch arrays, as LayoutFits ensures for calls
// through SkinVertices.
template <typename L, int kBones, SkinChannels kChannels>
void SkinRecord(const SkinMeshInfo& info)
{
    const int count = info.vertexCount;
    if (count <= 0)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(info.inputVertices);
    uint8_t* destination = static_cast<uint8_t*>(info.outputVertices);
    const uint8_t* influences = static_cast<const uint8_t*>(info.boneInfluences);
    // Must come before the last vertex: the final store here may spill into that vertex's first 4
    // bytes, which are written afterwards.
    if (count > 1)
        SkinKernel<L, kBones, kChannels>(source, count - 1, info.normalOffset, info.tangentOffset, info.inputStride,
                                         destination, info.outputStride, info.palette, influences);
    // The last vertex through copies: its 16-byte loads and stores may reach 4 bytes past it.
    alignas(16) uint8_t in[kScratchBytes] = {};
    alignas(16) uint8_t out[kScratchBytes] = {};
    const size_t last = size_t(count - 1);
    std::memcpy(in, source + last * size_t(info.inputStride), size_t(info.inputStride));
    // The whole output stride is copied back below, so the scratch starts with the destination's
    // bytes. For a position-only vertex of stride 48, bytes 16 to 47 are not written by the kernel
    // and keep their values this way.
    std::memcpy(out, destination + last * size_t(info.outputStride), size_t(info.outputStride));
    // The kernel counts from vertex 0 here, so the influences are moved forward to the last
    // record: with 10 vertices, by 9 records.
    SkinKernel<L, kBones, kChannels>(in, 1, info.normalOffset, info.tangentOffset, info.inputStride, out,
                                     info.outputStride, info.palette, influences + last * kInfluenceBytes[kBones]);
    std::memcpy(destination + last * size_t(info.outputStride), out, size_t(info.outputStride));
}

// Picks the lane class at run time. A request for SIMD with an unaligned palette falls back to the
// scalar lanes, and a scalar-only build ignores the request.
template <int kBones, SkinChannels kChannels>
void SkinRecordWith(const SkinMeshInfo& info, SkinKernelBuild build)
{
#if !defined(SKINNING_SCALAR_ONLY)
    // The SIMD build reads the palette with aligned loads.
    if (build == SkinKernelBuild::kSimd && (reinterpret_cast<uintptr_t>(info.palette) & 15u) == 0)
    {
        SkinRecord<SimdLanes, kBones, kChannels>(info);
        return;
    }
#else
    (void)build;
#endif
    SkinRecord<ScalarLanes, kBones, kChannels>(info);
}

#if defined(SKINNING_SCALAR_ONLY)
using DefaultLanes = ScalarLanes;
#else
using DefaultLanes = SimdLanes;
#endif

// Uses the scalar lanes in every build and shares VertexMatrix with the kernels, so the terms are
// summed in the same order as during skinning.
template <int kBones>
void BlendBoneMatrices(Matrix4x4f& result, const Matrix4x4f* palette, const void* influences, int vertex)
{
    Columns<ScalarLanes> m;
    VertexMatrix<ScalarLanes, kBones>(m, palette, static_cast<const uint8_t*>(influences), vertex);
    for (int j = 0; j < 4; ++j)
        std::memcpy(result.m_Data + 4 * j, m.c[j].f, sizeof(m.c[j].f));
}

// Whether the record's strides and channel offsets keep every load and store inside a vertex
// and its successor (and the scratch copies).
bool LayoutFits(const SkinMeshInfo& info, bool normals, bool tangents)
{
    // The offsets apply to input and output alike, so each channel must fit the smaller stride.
    // The lower limit of 12 also rejects zero and negative strides.
    const int stride = std::min(info.inputStride, info.outputStride);
    if (info.inputStride > kMaxSkinnedStride || info.outputStride > kMaxSkinnedStride || stride < 12)
        return false;
    // Only the 12 bytes of xyz must fit; the spill is covered by the scratch padding. A normal at
    // 36 in a stride of 48 passes, and its store ends at byte 52 of the 64.
    if (normals && (info.normalOffset < 0 || info.normalOffset + 12 > stride))
        return false;
    // A tangent has four components, so at offset 24 it needs a stride of at least 40.
    if (tangents && (info.tangentOffset < 0 || info.tangentOffset + 16 > stride))
        return false;
    return info.inputVertices != nullptr && info.outputVertices != nullptr && info.palette != nullptr &&
           info.boneInfluences != nullptr;
}

// Equal strides go in one block. Otherwise each vertex copies only the bytes both layouts have:
// from stride 40 to 12 that is 12 bytes, and from 12 to 40 the remaining 28 output bytes stay
// untouched.
void CopyStream(const uint8_t* source, int inputStride, uint8_t* destination, int outputStride, int count)
{
    if (inputStride == outputStride)
    {
        std::memcpy(destination, source, size_t(count) * size_t(inputStride));
        return;
    }
    const size_t bytes = size_t(std::min(inputStride, outputStride));
    for (int v = 0; v < count; ++v)
        std::memcpy(destination + size_t(v) * size_t(outputStride), source + size_t(v) * size_t(inputStride), bytes);
}
} // namespace

// Defines two overloads per name. The range form runs the build's default lanes directly on the
// buffers: it needs an aligned palette in a SIMD build, and 16 accessible bytes at each channel of
// the last vertex. The record form handles both cases itself.
#define SKINNING_DEFINE_VARIANT(name, bones, channels)                                                                 \
    void name(const uint8_t* source, int vertexCount, int normalOffset, int tangentOffset, int inputStride,            \
              uint8_t* destination, int outputStride, const Matrix4x4f* palette, const void* influences)               \
    {                                                                                                                  \
        SkinKernel<DefaultLanes, bones, channels>(source, vertexCount, normalOffset, tangentOffset, inputStride,       \
                                                  destination, outputStride, palette, influences);                     \
    }                                                                                                                  \
    void name(const SkinMeshInfo& info, SkinKernelBuild build) { SkinRecordWith<bones, channels>(info, build); }
SKINNING_DEFINE_VARIANT(SkinPosition1, 1, kSkinPosition)
SKINNING_DEFINE_VARIANT(SkinPosition2, 2, kSkinPosition)
SKINNING_DEFINE_VARIANT(SkinPosition4, 4, kSkinPosition)
SKINNING_DEFINE_VARIANT(SkinPositionNormal1, 1, kSkinPositionNormal)
SKINNING_DEFINE_VARIANT(SkinPositionNormal2, 2, kSkinPositionNormal)
SKINNING_DEFINE_VARIANT(SkinPositionNormal4, 4, kSkinPositionNormal)
SKINNING_DEFINE_VARIANT(SkinPositionNormalTangent1, 1, kSkinPositionNormalTangent)
SKINNING_DEFINE_VARIANT(SkinPositionNormalTangent2, 2, kSkinPositionNormalTangent)
SKINNING_DEFINE_VARIANT(SkinPositionNormalTangent4, 4, kSkinPositionNormalTangent)
#undef SKINNING_DEFINE_VARIANT

void BlendBoneMatrices2(Matrix4x4f& result, const Matrix4x4f* palette, const void* influences, int vertex)
{
    BlendBoneMatrices<2>(result, palette, influences, vertex);
}

void BlendBoneMatrices4(Matrix4x4f& result, const Matrix4x4f* palette, const void* influences, int vertex)
{
    BlendBoneMatrices<4>(result, palette, influences, vertex);
}

// Returns without writing when the count, the bones per vertex or the layout is not supported. The
// bone count is range-checked first because it indexes the table, whose entries for 0 and 3 are
// null.
void SkinVertices(const SkinMeshInfo& info, SkinKernelBuild build)
{
    using Record = void (*)(const SkinMeshInfo&, SkinKernelBuild);
    // [channel set][bones per vertex]; tangents are skinned only together with normals.
    static constexpr Record kVariants[3][5] = {
        {nullptr, SkinPosition1, SkinPosition2, nullptr, SkinPosition4},
        {nullptr, SkinPositionNormal1, SkinPositionNormal2, nullptr, SkinPositionNormal4},
        {nullptr, SkinPositionNormalTangent1, SkinPositionNormalTangent2, nullptr, SkinPositionNormalTangent4},
    };
    if (info.bonesPerVertex < 0 || info.bonesPerVertex > 4 || info.vertexCount <= 0)
        return;
    // Tangents count only when normals are present, so tangents alone select row 0, position only.
    const int channels = !info.hasNormals ? 0 : info.hasTangents ? 2 : 1;
    const Record record = kVariants[channels][info.bonesPerVertex];
    if (record == nullptr || !LayoutFits(info, channels >= 1, channels == 2))
        return;
    // Tangents without normals are not skinned: the output keeps the source's bytes there.
    if (info.hasTangents && !info.hasNormals)
        CopyStream(static_cast<const uint8_t*>(info.inputVertices), info.inputStride,
                   static_cast<uint8_t*>(info.outputVertices), info.outputStride, info.vertexCount);
    record(info, build);
}

// Waits on the fence before the early returns, so the palette is complete on every path that
// follows. Without blend shapes the source is skinned directly; with them, a temporary stream
// takes its place.
void SkinMesh(SkinMeshInfo& info)
{
    // The palette may still be written by the skin-matrix job.
    if (!info.fence.IsEmpty())
        WaitForFence(info.fence);
    if (info.outputVertices == nullptr || info.inputVertices == nullptr || info.vertexCount <= 0 ||
        info.inputStride < int32_t(sizeof(Vector3f)) || info.outputStride < int32_t(sizeof(Vector3f)))
        return;
    const uint8_t* source = static_cast<const uint8_t*>(info.inputVertices);
    uint8_t* output = static_cast<uint8_t*>(info.outputVertices);
    if (info.blendCount == 0 && info.boneCount == 0)
    {
        // The copy comes first: it brings the other channels across, and run later it would
        // overwrite the turned positions.
        CopyStream(source, info.inputStride, output, info.outputStride, info.vertexCount);
        // A cloth without bones: positions turned by the first matrix's 3x3 part.
        if (info.palette != nullptr)
            TransformDirectionArrayStrided(info.palette[0], reinterpret_cast<const float*>(source), info.inputStride,
                                           reinterpret_cast<float*>(output), info.outputStride, info.vertexCount);
        return;
    }
    uint8_t* scratch = nullptr;
    if (info.blendCount != 0)
    {
        // Laid out with the input stride, so it can replace the input stream with the same
        // offsets. It needs no padding at the end, since the last vertex is skinned through its
        // own copy.
        scratch = static_cast<uint8_t*>(
            NIMBO_MALLOC_ALIGNED(kMemTempAlloc, size_t(info.vertexCount) * size_t(info.inputStride), 16));
        ApplyBlendShapes(info, scratch);
        if (info.boneCount != 0)
        {
            // Only this copy of the record points at the temporary stream, so the caller's record
            // does not keep a pointer to memory freed below.
            SkinMeshInfo blended = info;
            blended.inputVertices = scratch;
            SkinVertices(blended);
        }
        else
            CopyStream(scratch, info.inputStride, output, info.outputStride, info.vertexCount);
        NIMBO_FREE(kMemTempAlloc, scratch);
        return;
    }
    SkinVertices(info);
}

void RecalculateNormalsFromTriangles(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles,
                                     uint32_t vertexCount, uint32_t triangleCount, uint8_t* normals,
                                     uint32_t normalStride)
{
    if (vertexCount == 0)
        return;
    // The sums gather in a packed array, then go to the strided normals once.
    dynamic_array<Vector3f> sums(kMemTempAlloc);
    // Starting from zero matters: the sums are added to, and a vertex that no triangle names keeps
    // a zero normal.
    sums.resize_initialized(vertexCount, Vector3f(0, 0, 0));
    // Component by component: read straight into registers rather than through a copy.
    auto position = [&](uint32_t i) {
        const uint8_t* p = positions + size_t(positionStride) * i;
        float x, y, z;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + 4, 4);
        std::memcpy(&z, p + 8, 4);
        return Vector3f(x, y, z);
    };
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
        // Checked before a position is read or a sum is touched; one bad index drops the whole
        // triangle.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = position(i0);
        // Both edges start at p0, so the vertex order sets the side the normal points to. Corners
        // (0,0,0), (1,0,0), (0,1,0) give the face vector (0,0,1); doubling the edges gives
        // (0,0,4), four times the weight for four times the area.
        const Vector3f e1 = position(i1) - p0;
        const Vector3f e2 = position(i2) - p0;
        // Not normalised: a larger triangle weighs more.
        const Vector3f face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        sums[i0] = sums[i0] + face;
        sums[i1] = sums[i1] + face;
        sums[i2] = sums[i2] + face;
    }
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        Vector3f n = sums[i];
        const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
        // A zero sum, from no triangles or from faces that cancel, is stored as it is instead of
        // being divided by zero.
        if (lengthSquared > 0.0f)
            n = n * (1.0f / std::sqrt(lengthSquared));
        // Writes only the normal itself, so other channels interleaved in the same stride are
        // kept.
        std::memcpy(normals + size_t(normalStride) * i, &n, sizeof(n));
    }
}
