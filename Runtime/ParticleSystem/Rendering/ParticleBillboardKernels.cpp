/*
 * Turns particles into quad vertices, four particles at a time with SSE2, and runs the job that
 * fills a particle system's vertex and index memory. ExecuteParticleGeometryJob allocates scratch
 * arrays, has them evaluated, then hands over to the mesh writers or the billboard dispatch.
 * FillParticleVertices picks a full or plain family, then a kernel by render mode, rotation and
 * alignment; each kernel is one instantiation of FillQuads. Groups are always whole, so inputs
 * must be readable and outputs writable up to the next multiple of four particles.
 * EmitTrailPointVertices separately writes the vertices of one trail point.
 */
#include "Runtime/ParticleSystem/Rendering/ParticleBillboardKernels.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

// Named, not anonymous: the library is built in jumbo batches and other files have helpers of
// these short names.
namespace particle_quads
{
// Float bit patterns of the constants the vertices depend on.
inline float FloatFromBits(uint32_t bits)
{
    // memcpy reinterprets the bits without breaking the aliasing rules, so a constant has exactly
    // the given pattern whatever a decimal literal would round to.
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
const float kInvTwoPi = FloatFromBits(0x3E22F983u);
const float kQuarterPi = FloatFromBits(0x3F490FDAu);
// The rounding constants sit a few steps away from 1, 3 and 2. Replacing them by the round numbers
// changes the last bits of the vertices.
const float kRsqrtBias = FloatFromBits(0x3F7FFFFDu);
const float kRsqrtThree = FloatFromBits(0x40400001u);
const float kRcpTwo = FloatFromBits(0x40000002u);
const float kStretchRsqrtBias = FloatFromBits(0x3F800801u);
// Compared with squared lengths, so the limit is a length of about 0.0032.
constexpr float kDegenerate = 1e-5f;

// Four vectors side by side, one per lane: x holds the x of all four particles. Code working on it
// has no per-particle branches; cases are chosen by masks.
struct V3
{
    __m128 x, y, z;
};
inline __m128 Splat(float v)
{
    return _mm_set1_ps(v);
}
inline V3 Splat3(const Vector3f& v)
{
    return {Splat(v.x), Splat(v.y), Splat(v.z)};
}
inline V3 operator+(const V3& a, const V3& b)
{
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline V3 operator-(const V3& a, const V3& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline V3 operator*(const V3& a, __m128 s)
{
    return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)};
}
inline __m128 Dot(const V3& a, const V3& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline V3 Cross(const V3& a, const V3& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
// Picks bit by bit, so each mask lane must be all ones or all zeros, as the SSE comparisons
// produce. Both inputs are computed beforehand, whichever is taken.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline V3 Select3(__m128 mask, const V3& a, const V3& b)
{
    return {Select(mask, a.x, b.x), Select(mask, a.y, b.y), Select(mask, a.z, b.z)};
}
// The refined reciprocal square root, applied so that a zero vector stays zero: the clamped
// estimate keeps 0 × r finite, where q × r² would be 0 × infinity.
inline V3 Normalize(const V3& v)
{
    // One Newton step, r · 0.5 · (3 − q · r²), on the 12-bit estimate r. For a vector of length 2:
    // q = 4, r ≈ 0.5, t ≈ 2, h ≈ 0.25, and v is scaled by 0.5.
    const __m128 q = Dot(v, v);
    const __m128 r = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(q), Splat(kRsqrtBias)), Splat(FLT_MAX));
    const __m128 t = _mm_sub_ps(Splat(kRsqrtThree), _mm_mul_ps(_mm_mul_ps(q, r), r));
    const __m128 h = _mm_mul_ps(Splat(0.5f), r);
    return {_mm_mul_ps(_mm_mul_ps(v.x, h), t), _mm_mul_ps(_mm_mul_ps(v.y, h), t),
            _mm_mul_ps(_mm_mul_ps(v.z, h), t)};
}
inline void FastSinCos(__m128 angle, __m128& sine, __m128& cosine)
{
    // Works in turns rather than radians. Sine and cosine share one routine a quarter turn apart,
    // as sin a = cos(a − 90°), hence the −0.25.
    const __m128 turns = _mm_mul_ps(angle, Splat(kInvTwoPi));
    sine = particle_math::SinCosReduced4(turns, -0.25f);
    cosine = particle_math::SinCosReduced4(turns, 0.0f);
}
// floor by the SIMD rounding: round to nearest even, one less where that went up.
inline __m128 FloorByRound(__m128 v)
{
    // Passes through 32-bit integers, so values must lie within their range, and it relies on the
    // default rounding mode. 2.7 rounds to 3, which is greater, giving 2; 2.5 rounds to the even 2
    // and stays; −0.5 rounds to 0 and gives −1.
    const __m128 rounded = _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
    return _mm_sub_ps(rounded, _mm_and_ps(_mm_cmpgt_ps(rounded, v), Splat(1.0f)));
}

// A 3×3 matrix as nine broadcast entries, m[row][column].
struct M3
{
    __m128 m[3][3];

    V3 operator*(const V3& v) const
    {
        return {_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0][0], v.x), _mm_mul_ps(m[0][1], v.y)), _mm_mul_ps(m[0][2], v.z)),
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[1][0], v.x), _mm_mul_ps(m[1][1], v.y)), _mm_mul_ps(m[1][2], v.z)),
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[2][0], v.x), _mm_mul_ps(m[2][1], v.y)), _mm_mul_ps(m[2][2], v.z))};
    }
    // The product with (a, b, 0).
    V3 Columns2(__m128 a, __m128 b) const
    {
        return {_mm_add_ps(_mm_mul_ps(m[0][0], a), _mm_mul_ps(m[0][1], b)),
                _mm_add_ps(_mm_mul_ps(m[1][0], a), _mm_mul_ps(m[1][1], b)),
                _mm_add_ps(_mm_mul_ps(m[2][0], a), _mm_mul_ps(m[2][1], b))};
    }
};
// Drops the translation, so the result suits directions and offsets, not points; TransformPoint
// adds the fourth column back.
inline M3 UpperLeft(const Matrix4x4f& matrix)
{
    M3 r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.m[row][column] = Splat(matrix.Get(row, column));
    return r;
}
// Rows scaled by the emitter scale: x, then z for the second row and y for the third.
inline M3 ScaledRows(M3 r, const Vector3f& scale)
{
    // Scaling rows scales the result of the product, so the emitter scale acts along the output
    // axes, after the rotation.
    const float rowScale[3] = {scale.x, scale.z, scale.y};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.m[row][column] = _mm_mul_ps(r.m[row][column], Splat(rowScale[row]));
    return r;
}
inline V3 TransformPoint(const Matrix4x4f& matrix, const V3& p)
{
    // Affine only: the bottom row is ignored and there is no divide by w.
    const V3 v = UpperLeft(matrix) * p;
    return {_mm_add_ps(v.x, Splat(matrix.Get(0, 3))), _mm_add_ps(v.y, Splat(matrix.Get(1, 3))),
            _mm_add_ps(v.z, Splat(matrix.Get(2, 3)))};
}
// Stores component by component: component c of lane l lands at table[c * 4 + l]. The table needs
// 12 floats on a 16-byte boundary, because the stores are aligned ones.
inline void Store3(float* table, const V3& v)
{
    _mm_store_ps(table, v.x);
    _mm_store_ps(table + 4, v.y);
    _mm_store_ps(table + 8, v.z);
}

// How the corners are placed. It is a template argument, so each kernel holds only its own branch.
// kBillboard shares one basis among all particles, kFacing builds one per particle from the camera
// position, kStretched follows the motion, and the last two use the job's quad axes.
enum class QuadShape
{
    kBillboard,
    kFacing,
    kStretched,
    kHorizontal,
    kVertical,
};
// Which angles turn the quad: none, z alone, or all three. It also decides how the rotation stream
// is written.
enum class QuadRotation
{
    kNone,
    kZ,
    k3D,
};

// One group's lanes: the particle index of each and the way streams are read.
struct GroupLanes
{
    // A multiple of four, as the unsorted loads below are aligned loads from this slot.
    size_t start;
    uint32_t index[4];
    bool sorted;

    __m128 Load(const float* stream) const
    {
        // Sorted particles are scattered, so their lanes are gathered one by one. Unsorted, a
        // whole vector is read even when fewer than four particles remain: with 5 particles the
        // second group reads slots 4 to 7, so streams must extend that far.
        return sorted ? _mm_setr_ps(stream[index[0]], stream[index[1]], stream[index[2]], stream[index[3]])
                      : _mm_load_ps(stream + start);
    }
    __m128i LoadWords(const uint32_t* stream) const
    {
        return sorted ? _mm_setr_epi32(static_cast<int>(stream[index[0]]), static_cast<int>(stream[index[1]]),
                                       static_cast<int>(stream[index[2]]), static_cast<int>(stream[index[3]]))
                      : _mm_load_si128(reinterpret_cast<const __m128i*>(stream + start));
    }
    V3 Load3(const ParticleFloatStream (&streams)[3]) const
    {
        return {Load(streams[0].data()), Load(streams[1].data()), Load(streams[2].data())};
    }
};

// The sheet rectangle of frames f (whole numbers) as u and v bounds per lane.
inline void SheetRect(__m128 frame, __m128 tilesX, __m128 invX, __m128 invY, __m128& uMin, __m128& uMax, __m128& vMin,
                      __m128& vMax)
{
    // The reciprocal estimate is refined twice, because a value slightly low would misplace exact
    // multiples: with 4 tiles, frame 4 × 0.2499 floors to row 0 and column 4, outside the sheet,
    // instead of row 1 and column 0.
    const __m128 r = _mm_rcp_ps(tilesX);
    const __m128 r1 = _mm_mul_ps(_mm_sub_ps(Splat(kRcpTwo), _mm_mul_ps(r, tilesX)), r);
    const __m128 r2 = _mm_mul_ps(_mm_sub_ps(Splat(2.0f), _mm_mul_ps(r1, tilesX)), r1);
    // With tilesX 0 the estimate is infinite and its refinement NaN; such lanes fall back to the
    // estimate.
    const __m128 reciprocal = Select(_mm_cmpunord_ps(r2, r2), r, r2);
    // Frames run left to right and from the top row down, while v grows upwards. On a 4 × 2 sheet
    // frame 5 is row 1, column 1: u from 0.25 to 0.5, v from 1 − 0.5 − 0.5 = 0 to 0.5.
    const __m128 row = FloorByRound(_mm_mul_ps(frame, reciprocal));
    const __m128 column = _mm_sub_ps(frame, _mm_mul_ps(row, tilesX));
    uMin = _mm_mul_ps(column, invX);
    uMax = _mm_add_ps(uMin, invX);
    vMin = _mm_sub_ps(_mm_sub_ps(Splat(1.0f), invY), _mm_mul_ps(row, invY));
    vMax = _mm_add_ps(vMin, invY);
}

// Flip rule: a draw below the fraction flips, and a fraction of at least 1 flips always (a draw
// can be exactly 1.0).
inline __m128 FlipMask(__m128 draw, float fraction)
{
    // The comparison is strict, so a fraction of 0 flips nothing, even for a draw of exactly 0.
    return _mm_or_ps(_mm_cmplt_ps(draw, Splat(fraction)), fraction >= 1.0f ? _mm_castsi128_ps(_mm_set1_epi32(-1))
                                                                             : _mm_setzero_ps());
}

// Each use of the seed adds its own constant, so one particle gets a different draw per purpose
// but the same one every time. The sum wraps modulo 2^32.
inline __m128i AddWords(__m128i seeds, uint32_t k)
{
    return _mm_add_epi32(seeds, _mm_set1_epi32(static_cast<int>(k)));
}

// One group of the default streams (position, normal, colour, UV: 36 bytes, 144 a particle)
// straight from registers. Per corner the lanes' (position, normal x) and (normal y, normal z,
// colour, u) are transposed into one row per lane; each particle's four vertices are then packed
// into nine 16-byte words by whole-word shifts and stored in order.
inline __m128i IsolateWord(__m128i t, int k)
{
    // Returns word k in the lowest word with the other three zero, ready to be shifted and ORed.
    // For k = 1, shifting left by 8 bytes puts the word on top and shifting right by 12 brings it
    // down. The switch keeps every shift count an immediate, as these instructions require.
    switch (k)
    {
    case 0:
        return _mm_srli_si128(_mm_slli_si128(t, 12), 12);
    case 1:
        return _mm_srli_si128(_mm_slli_si128(t, 8), 12);
    case 2:
        return _mm_srli_si128(_mm_slli_si128(t, 4), 12);
    default:
        return _mm_srli_si128(t, 12);
    }
}

// Writes 576 bytes from the cursor, which may be unaligned; the tables must be 16-byte aligned. It
// does not advance the cursor, the caller does.
[[gnu::always_inline]] inline void WriteDefaultGroup(uint8_t* cursor, const float (&cornerTable)[4][12],
                                                     const float (&normalTable)[4][12], const uint32_t* colorTable,
                                                     const float (&uvEntries)[4][2][4], const uint8_t* cornerEntry,
                                                     bool flipping)
{
    // The colours travel in a float register, but are only shuffled there, never computed with, so
    // any bit pattern survives.
    const __m128 colorBits = _mm_load_ps(reinterpret_cast<const float*>(colorTable));
    __m128i a[4][4], b[4][4]; // [corner][lane]
    __m128 v[4];
    for (int k = 0; k < 4; ++k)
    {
        // Without flips corner k reads entry k in every lane; flipped lanes are gathered into
        // registers, not through memory (a vector load of four scalar stores waits for them).
        __m128 u = _mm_load_ps(uvEntries[k][0]);
        v[k] = _mm_load_ps(uvEntries[k][1]);
        if (flipping)
        {
            // Entry e of lane l is read from lane l of that entry, because every particle has its
            // own sheet rectangle; only the corner number changes with a flip.
            const uint8_t* e = cornerEntry + k * 4;
            u = _mm_setr_ps(uvEntries[e[0]][0][0], uvEntries[e[1]][0][1], uvEntries[e[2]][0][2], uvEntries[e[3]][0][3]);
            v[k] = _mm_setr_ps(uvEntries[e[0]][1][0], uvEntries[e[1]][1][1], uvEntries[e[2]][1][2],
                               uvEntries[e[3]][1][3]);
        }
        __m128 a0 = _mm_load_ps(cornerTable[k]), a1 = _mm_load_ps(cornerTable[k] + 4),
               a2 = _mm_load_ps(cornerTable[k] + 8), a3 = _mm_load_ps(normalTable[k]);
        __m128 b0 = _mm_load_ps(normalTable[k] + 4), b1 = _mm_load_ps(normalTable[k] + 8), b2 = colorBits, b3 = u;
        // Afterwards a0 to a3 are the lanes' (x, y, z, normal x) and b0 to b3 their (normal y,
        // normal z, colour, u). With v, that makes the nine words of one vertex.
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        a[k][0] = _mm_castps_si128(a0);
        a[k][1] = _mm_castps_si128(a1);
        a[k][2] = _mm_castps_si128(a2);
        a[k][3] = _mm_castps_si128(a3);
        b[k][0] = _mm_castps_si128(b0);
        b[k][1] = _mm_castps_si128(b1);
        b[k][2] = _mm_castps_si128(b2);
        b[k][3] = _mm_castps_si128(b3);
    }
    // v per lane: (v of corner 0, 1, 2, 3).
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (int lane = 0; lane < 4; ++lane)
    {
        const __m128i t = _mm_castps_si128(v[lane]);
        const __m128i v0 = IsolateWord(t, 0), v1 = IsolateWord(t, 1), v2 = IsolateWord(t, 2), v3 = IsolateWord(t, 3);
        const __m128i a0 = a[0][lane], a1 = a[1][lane], a2 = a[2][lane], a3 = a[3][lane];
        const __m128i b0 = b[0][lane], b1 = b[1][lane], b2 = b[2][lane], b3 = b[3][lane];
        // Four vertices of nine words fill exactly nine vectors. Vertex 0 takes the first two and
        // one word of the third, so vertex 1 begins one word in, vertex 2 two words in and vertex
        // 3 three words in, which gives the shifts. For example, the third vector is v0 followed
        // by the position of vertex 1.
        const __m128i q[9] = {
            a0,
            b0,
            _mm_or_si128(v0, _mm_slli_si128(a1, 4)),
            _mm_or_si128(_mm_srli_si128(a1, 12), _mm_slli_si128(b1, 4)),
            _mm_or_si128(_mm_or_si128(_mm_srli_si128(b1, 12), _mm_slli_si128(v1, 4)), _mm_slli_si128(a2, 8)),
            _mm_or_si128(_mm_srli_si128(a2, 8), _mm_slli_si128(b2, 8)),
            _mm_or_si128(_mm_or_si128(_mm_srli_si128(b2, 8), _mm_slli_si128(v2, 8)), _mm_slli_si128(a3, 12)),
            _mm_or_si128(_mm_srli_si128(a3, 4), _mm_slli_si128(b3, 12)),
            _mm_or_si128(_mm_srli_si128(b3, 4), _mm_slli_si128(v3, 12)),
        };
        __m128i* to = reinterpret_cast<__m128i*>(cursor + lane * 144);
        for (int i = 0; i < 9; ++i)
            _mm_storeu_si128(to + i, q[i]);
    }
}

// The one body behind all kernels. kPivot compiles in the pivot offset, and kUniform replaces
// per-particle angles by slot 0's, so it is correct only if all particles share them. The writer
// is taken by value, so the caller's cursor does not move. The count is rounded up to whole
// groups: 5 particles write 8 quads.
template <QuadShape kShape, QuadRotation kRotation, bool kPivot, bool kUniform>
void FillQuads(VertexWriter out, const ParticleGeometryJobData& job, ParticleRenderModules modules,
               const ParticleRenderScratch& scratch, const ParticleSystemRendererData& settings,
               const ParticleSystemParticles& particles)
{
    const size_t count = particles.array_size();
    // Must come before the uniform matrix, which reads slot 0.
    if (count == 0)
        return;
    const int32_t mask = settings.effectiveStreamMask;
    const bool defaultStreams = mask == kParticleStreamsBillboardDefault;
    const bool wantUV = (mask & kParticleStreamUV) != 0;
    const bool wantUV2 = (mask & kParticleStreamUV2BlendAndFrame) != 0;
    const bool sorted = scratch.sortPairs != nullptr;
    const uint32_t flags = job.flags;
    // Needs both the flag and the array: without sheet values the texture coordinates stay those
    // of the whole texture.
    const bool sheetValues = (flags & kParticleJobHasSheetValues) != 0 && scratch.sheetValue != nullptr;
    const bool sheetChannel0 = sheetValues && (flags & kParticleJobUVChannel0) != 0;
    const bool sheetBlend = sheetValues && (flags & kParticleJobUVChannel1) != 0;
    const bool flipping = (flags & kParticleJobSheetFlipping) != 0;
    // Without a module the fractions are 0, so the flip pass leaves every corner where it was.
    const float flipU = flipping && modules.uvModule != nullptr ? modules.uvModule->flipU : 0.0f;
    const float flipV = flipping && modules.uvModule != nullptr ? modules.uvModule->flipV : 0.0f;
    const __m128 tilesX = Splat(static_cast<float>(flags & kParticleJobSheetTilesXMask));
    const __m128 invTilesX = Splat(job.sheetInvTilesX);
    const __m128 invTilesY = Splat(job.sheetInvTilesY);
    const __m128 frameCount = Splat(job.sheetFrameCount);

    const Vector3f& scale = job.emitterScale;
    // Kept apart from the alignment because horizontal, vertical and stretched quads use the
    // camera's axes whatever alignment is set.
    const M3 cameraRotation = ScaledRows(UpperLeft(job.cameraToWorld), scale);
    M3 alignment = cameraRotation;
    if constexpr (kShape == QuadShape::kBillboard)
    {
        // World alignment uses the world axes and local alignment the system's rotation; other
        // values keep the camera's. All three carry the emitter scale.
        if (settings.renderAlignment == kParticleAlignWorld)
        {
            Matrix4x4f identity;
            identity.SetIdentity();
            alignment = ScaledRows(UpperLeft(identity), scale);
        }
        else if (settings.renderAlignment == kParticleAlignLocal)
            alignment = ScaledRows(UpperLeft(job.systemRotation), scale);
    }
    const Vector3f pivot = settings.pivot;
    const __m128 spread = Splat(job.normalSpread);
    const V3 normalBase = Splat3(job.normalBase);
    const V3 axisA = Splat3(job.quadAxisA);
    const V3 axisB = Splat3(job.quadAxisB);
    const V3 cameraPosition = {Splat(job.cameraToWorld.Get(0, 3)), Splat(job.cameraToWorld.Get(1, 3)),
                               Splat(job.cameraToWorld.Get(2, 3))};
    const V3 cameraUp = {Splat(job.cameraToWorld.Get(0, 1)), Splat(job.cameraToWorld.Get(1, 1)),
                         Splat(job.cameraToWorld.Get(2, 1))};
    const M3 systemToCameraRotation = UpperLeft(job.systemToCamera);
    const M3 systemToWorldRotation = UpperLeft(job.systemToWorld);
    const V3 cameraMotion = Splat3(job.cameraMotion) * Splat(settings.cameraVelocityScale * scale.x);

    // One matrix for every particle, exact, from slot 0's angles.
    M3 uniformRotation{};
    if constexpr (kUniform)
    {
        // Angles are negated here just as in the per-particle path below, so both turn the same
        // way; they differ only in precision, since that path uses the fast sine and cosine.
        Vector3f angles(0.0f, 0.0f, -particles.rotation[2][0]);
        if constexpr (kRotation == QuadRotation::k3D)
            angles = Vector3f(-particles.rotation[0][0], -particles.rotation[1][0], -particles.rotation[2][0]);
        Matrix3x3f r;
        EulerToMatrix(angles, r);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                uniformRotation.m[row][column] = Splat(r.Get(row, column));
    }

    const float* sizeX = scratch.sizeX;
    // Without separate y sizes the quads are square.
    const float* sizeY = scratch.sizeY != nullptr ? scratch.sizeY : scratch.sizeX;
    const bool custom[2] = {particles.HasCustomData(0), particles.HasCustomData(1)};

    // The texture-coordinate tables keep their contents between groups unless a group rebuilds
    // them: entries (corner k of every lane) and the (corner, lane) → entry map.
    alignas(16) float uvEntries[4][2][4];
    // Per corner and lane: u, v, the blend weight towards the next frame, and the frame number.
    alignas(16) float uv2Entries[4][4][4];
    alignas(16) uint8_t cornerEntry[16];
    {
        // Corner order for the whole file: top left, top right, bottom right, bottom left, with v
        // = 1 at the top. The corner positions, sheet rectangles and index pattern all depend on
        // it.
        const float corners[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        for (int k = 0; k < 4; ++k)
            for (int lane = 0; lane < 4; ++lane)
            {
                uvEntries[k][0][lane] = corners[k][0];
                uvEntries[k][1][lane] = corners[k][1];
                uv2Entries[k][0][lane] = corners[k][0];
                uv2Entries[k][1][lane] = corners[k][1];
                uv2Entries[k][2][lane] = 0.0f;
                uv2Entries[k][3][lane] = 0.0f;
                cornerEntry[k * 4 + lane] = static_cast<uint8_t>(k);
            }
    }
    alignas(16) float cornerTable[4][12];
    alignas(16) float normalTable[4][12];
    alignas(16) float tangentTable[12];
    alignas(16) float centreTable[12];
    alignas(16) float sizeTable[12];
    alignas(16) float rotationTable[12];
    alignas(16) float velocityTable[12];
    alignas(16) float randomTable[16];
    alignas(16) uint32_t colorTable[4];

    // Normals that do not bend ("m_NormalDirection" 1) are the normal base at every corner: one
    // table for the whole call (the spread term is zero; only the sign of a zero could differ).
    const bool bendNormals = job.normalSpread != 0.0f;
    // A system simulating in world space has the identity here: its positions are the centres.
    Matrix4x4f identity;
    identity.SetIdentity();
    // A bitwise comparison: a matrix holding −0.0 counts as different and merely takes the general
    // transform.
    const bool worldSpace = std::memcmp(&identity, &job.systemToWorld, sizeof(Matrix4x4f)) == 0;
    // Filled once before the loop; the per-group normal code is skipped in that case and must not
    // be relied on to refill it.
    if (!bendNormals)
        for (int k = 0; k < 4; ++k)
            Store3(normalTable[k], normalBase + V3{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()});
    GroupLanes lanes;
    lanes.sorted = sorted;
    for (size_t start = 0; start < count; start += 4)
    {
        lanes.start = start;
        // The pairs hold the particle index in their first word. The last group reads entries
        // beyond the count too, so the list must be padded to a multiple of four with usable
        // indices.
        for (int lane = 0; lane < 4; ++lane)
            lanes.index[lane] = sorted ? scratch.sortPairs[(start + lane) * 2] : static_cast<uint32_t>(start + lane);

        // 2. Centre and depth.
        const V3 position = lanes.Load3(particles.position);
        const V3 centre = worldSpace ? position : TransformPoint(job.systemToWorld, position);
        // Taken from the untransformed position, so depthRow must already include the system's
        // transform.
        const __m128 depth =
            _mm_add_ps(Dot(position, {Splat(job.depthRow[0]), Splat(job.depthRow[1]), Splat(job.depthRow[2])}),
                       Splat(job.depthRow[3]));

        // 3. Sizes between the limits, aspect kept; a larger size of 0 collapses the quad
        // instead of dividing by it.
        const __m128 sx = lanes.Load(sizeX);
        const __m128 sy = lanes.Load(sizeY);
        const __m128 larger = _mm_max_ps(sx, sy);
        const __m128 lo = _mm_add_ps(_mm_mul_ps(Splat(job.sizeLimitSlope[0]), depth), Splat(job.sizeLimitOffset[0]));
        const __m128 hi = _mm_add_ps(_mm_mul_ps(Splat(job.sizeLimitSlope[1]), depth), Splat(job.sizeLimitOffset[1]));
        // Half extents from here on. With sizes 2 and 1 and limits 0.5 and 1: half = max(2, 0.5) /
        // 2 = 1, capped at 0.5; ratio = 0.5 / 2 = 0.25, so hx = 0.5 and hy = 0.25, a quad 1 wide
        // and 0.5 high.
        __m128 half = _mm_and_ps(_mm_cmpge_ps(lo, _mm_setzero_ps()), _mm_mul_ps(_mm_max_ps(larger, lo), Splat(0.5f)));
        // The limits treat negative values differently: a negative lower limit collapses the quad,
        // a negative upper one is ignored.
        half = Select(_mm_cmpge_ps(hi, _mm_setzero_ps()), _mm_min_ps(half, _mm_mul_ps(hi, Splat(0.5f))), half);
        // The division runs in every lane; the mask then clears the infinity or NaN of a size of
        // 0. Such a particle stays invisible even under a minimum size.
        const __m128 ratio = _mm_and_ps(_mm_cmpneq_ps(larger, _mm_setzero_ps()), _mm_div_ps(half, larger));
        const __m128 lifetime = lanes.Load(particles.lifetime.data());
        // Lifetime counts up to 100. Lanes at or past it get zero extents, so the quad still
        // occupies its vertices, keeping the index pattern intact, but covers no area.
        const __m128 alive = _mm_cmplt_ps(lifetime, Splat(100.0f));
        const __m128 hx = _mm_and_ps(alive, _mm_mul_ps(sx, ratio));
        const __m128 hy = _mm_and_ps(alive, _mm_mul_ps(sy, ratio));
        // The pivot is measured in the sizes before the limits; its z uses the x size.
        const V3 pivotOffset = {_mm_mul_ps(Splat(pivot.x), sx), _mm_mul_ps(Splat(pivot.y), sy),
                                _mm_mul_ps(Splat(pivot.z), sx)};

        const __m128 rotationZ = lanes.Load(particles.rotation[2].data());
        V3 corner[4];
        // For bending normals: the directions of corners 0 and 1 from the centre. Corners 2 and 3
        // use the opposite directions.
        V3 e, g;
        if constexpr (kShape == QuadShape::kBillboard || kShape == QuadShape::kFacing)
        {
            // 5. The particle rotation R, as its first two columns and R × pivot offset.
            V3 column0, column1, rotatedPivot{};
            if constexpr (kUniform)
            {
                column0 = {uniformRotation.m[0][0], uniformRotation.m[1][0], uniformRotation.m[2][0]};
                column1 = {uniformRotation.m[0][1], uniformRotation.m[1][1], uniformRotation.m[2][1]};
                if constexpr (kPivot || kShape == QuadShape::kFacing)
                    rotatedPivot = uniformRotation * pivotOffset;
            }
            else
            {
                __m128 sz, cz;
                // The negated angle makes a positive rotation turn clockwise in the quad's axes:
                // at 90° the x column becomes (0, −1).
                FastSinCos(_mm_sub_ps(_mm_setzero_ps(), rotationZ), sz, cz);
                if constexpr (kRotation == QuadRotation::k3D)
                {
                    __m128 sxr, cxr, syr, cyr;
                    FastSinCos(_mm_sub_ps(_mm_setzero_ps(), lanes.Load(particles.rotation[0].data())), sxr, cxr);
                    FastSinCos(_mm_sub_ps(_mm_setzero_ps(), lanes.Load(particles.rotation[1].data())), syr, cyr);
                    const __m128 sxsz = _mm_mul_ps(sxr, sz);
                    const __m128 sxcz = _mm_mul_ps(sxr, cz);
                    // The columns of Ry · Rx · Rz: z turns first, then x, then y. The quad is
                    // flat, so its corners need only two columns.
                    column0 = {_mm_add_ps(_mm_mul_ps(cyr, cz), _mm_mul_ps(syr, sxsz)), _mm_mul_ps(cxr, sz),
                               _mm_sub_ps(_mm_mul_ps(cyr, sxsz), _mm_mul_ps(cz, syr))};
                    column1 = {_mm_sub_ps(_mm_mul_ps(sxcz, syr), _mm_mul_ps(cyr, sz)), _mm_mul_ps(cxr, cz),
                               _mm_add_ps(_mm_mul_ps(cyr, sxcz), _mm_mul_ps(syr, sz))};
                    if constexpr (kPivot || kShape == QuadShape::kFacing)
                    {
                        // The third column matters only for the pivot, the one offset with a z
                        // part.
                        const V3 column2 = {_mm_mul_ps(cxr, syr), _mm_sub_ps(_mm_setzero_ps(), sxr),
                                            _mm_mul_ps(cxr, cyr)};
                        rotatedPivot = column0 * pivotOffset.x + column1 * pivotOffset.y + column2 * pivotOffset.z;
                    }
                }
                else
                {
                    column0 = {cz, sz, _mm_setzero_ps()};
                    column1 = {_mm_sub_ps(_mm_setzero_ps(), sz), cz, _mm_setzero_ps()};
                    if constexpr (kPivot || kShape == QuadShape::kFacing)
                        rotatedPivot = {_mm_sub_ps(_mm_mul_ps(cz, pivotOffset.x), _mm_mul_ps(sz, pivotOffset.y)),
                                        _mm_add_ps(_mm_mul_ps(sz, pivotOffset.x), _mm_mul_ps(cz, pivotOffset.y)),
                                        pivotOffset.z};
                }
            }
            // 6 and 8. The quad basis B = basis × R, applied to the corner offsets of step 7.
            V3 x, y, p{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
            if constexpr (kShape == QuadShape::kFacing)
            {
                const V3 toParticle = centre - cameraPosition;
                // A particle almost at the camera has no usable direction and takes +z instead.
                const V3 forward = Select3(_mm_cmpgt_ps(Dot(toParticle, toParticle), Splat(kDegenerate)),
                                           Normalize(toParticle), {_mm_setzero_ps(), _mm_setzero_ps(), Splat(1.0f)});
                // Zero when the particle lies straight along the camera's up axis; the right
                // vector then falls back to +x. In the ordinary case forward and right are
                // perpendicular unit vectors, so their cross product needs no normalizing.
                const V3 side = Cross(cameraUp, forward);
                const V3 right = Select3(_mm_cmpgt_ps(Dot(side, side), Splat(kDegenerate)), Normalize(side),
                                         {Splat(1.0f), _mm_setzero_ps(), _mm_setzero_ps()});
                const V3 up = Cross(forward, right);
                auto basis = [&](const V3& v) { return right * v.x + up * v.y + forward * v.z; };
                x = basis(column0) * hx;
                y = basis(column1) * hy;
                p = basis(rotatedPivot);
            }
            else
            {
                if constexpr (kRotation == QuadRotation::kZ && !kUniform)
                {
                    // The z rotation's columns have no z: two columns of the basis suffice.
                    x = alignment.Columns2(column0.x, column0.y) * hx;
                    y = alignment.Columns2(column1.x, column1.y) * hy;
                }
                else
                {
                    x = (alignment * column0) * hx;
                    y = (alignment * column1) * hy;
                }
                if constexpr (kPivot)
                    p = alignment * rotatedPivot;
            }
            // The pivot is part of the offsets, so with bent normals it also shifts the directions
            // the normals lean in.
            const V3 offset0 = p - x + y;
            const V3 offset1 = p + x + y;
            corner[0] = centre + offset0;
            corner[1] = centre + offset1;
            corner[2] = centre + (p + x - y);
            corner[3] = centre + (p - x - y);
            e = offset0;
            g = offset1;
        }
        else if constexpr (kShape == QuadShape::kHorizontal || kShape == QuadShape::kVertical)
        {
            // 9. Half diagonals in the plane of the quad axes, turned by the rotation plus 45°.
            __m128 s, c;
            // The extra 45° points d1 and d2 at corners rather than edge middles. At rotation 0
            // sine and cosine are both 0.707, so d1 = 0.707 (a + b) and d2 = 0.707 (b − a); the
            // other two corners are their mirror images through the centre.
            FastSinCos(_mm_add_ps(rotationZ, Splat(kQuarterPi)), s, c);
            const V3 a = axisA * hx;
            const V3 b = axisB * hy;
            const V3 d1 = cameraRotation * (a * c + b * s);
            const V3 d2 = cameraRotation * (b * c - a * s);
            V3 p{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
            if constexpr (kPivot)
            {
                __m128 sp, cp;
                FastSinCos(_mm_sub_ps(_mm_setzero_ps(), rotationZ), sp, cp);
                const V3& q = pivotOffset;
                V3 turned;
                // At rotation 0 (sp = 0, cp = 1) the horizontal form is (x, z, y): the pivot's y
                // and z trade places. This is the one step where the horizontal and vertical
                // shapes differ; their planes come from the job's axes.
                if constexpr (kShape == QuadShape::kHorizontal)
                    turned = {q.x, _mm_add_ps(_mm_mul_ps(sp, q.y), _mm_mul_ps(cp, q.z)),
                              _mm_sub_ps(_mm_mul_ps(cp, q.y), _mm_mul_ps(sp, q.z))};
                else
                    turned = {_mm_sub_ps(_mm_mul_ps(cp, q.x), _mm_mul_ps(sp, q.y)),
                              _mm_add_ps(_mm_mul_ps(sp, q.x), _mm_mul_ps(cp, q.y)), q.z};
                p = cameraRotation * turned;
            }
            const V3 pc = centre + p;
            corner[0] = pc + d1;
            corner[1] = pc + d2;
            corner[2] = pc - d1;
            corner[3] = pc - d2;
            e = d1;
            g = d2;
        }
        else
        {
            // 10. Stretched along the motion in camera space.
            V3 head = TransformPoint(job.worldToCamera, centre);
            const V3 velocity = lanes.Load3(particles.velocity) + lanes.Load3(particles.animatedVelocity);
            // Velocity is in system space and is turned into camera space; the scaled camera
            // motion is subtracted there, so the stretch follows motion relative to the camera.
            const V3 motion = systemToCameraRotation * velocity - cameraMotion;
            const __m128 speedSquared = Dot(motion, motion);
            // Approximately 1 / speed, and 0 for nearly still particles, where the estimate would
            // grow without bound.
            const __m128 f = _mm_and_ps(_mm_cmpgt_ps(speedSquared, Splat(kDegenerate)),
                                        _mm_mul_ps(Splat(kStretchRsqrtBias), _mm_rsqrt_ps(speedSquared)));
            // Since motion is multiplied by k, the length is sy · lengthScale + speed ·
            // velocityScale, at scale 1. With speed 4, sy 0.5 and scales 2 and 0.1: k = 0.25 × 0.5
            // × 2 + 0.1 = 0.35, and 4 × 0.35 = 1.4 = 1 + 0.4.
            const __m128 k = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(f, sy), Splat(settings.lengthScale * scale.x)),
                                        Splat(settings.velocityScale * scale.x));
            // Moves the head along the motion by pivot.y sizes; it must precede the tail, which is
            // measured from the head.
            if constexpr (kPivot)
                head = head + motion * _mm_mul_ps(_mm_mul_ps(f, sy), Splat(pivot.y));
            V3 tail = head - motion * k;
            // The camera is the origin here, so this is the normal of the plane through camera,
            // head and tail, flattened to z = 0: the width runs across the streak as seen on
            // screen. If head and tail lie on one view ray it is zero, Normalize keeps it zero,
            // and the quad has no width.
            const V3 across = {_mm_sub_ps(_mm_mul_ps(head.z, tail.y), _mm_mul_ps(head.y, tail.z)),
                               _mm_sub_ps(_mm_mul_ps(tail.z, head.x), _mm_mul_ps(head.z, tail.x)), _mm_setzero_ps()};
            const V3 side = Normalize(across) * hx;
            // Without a pivot the head is the centre itself, so it needs no trip back from camera
            // space.
            V3 headWorld = centre;
            if constexpr (kPivot)
            {
                const V3 shift = side * _mm_mul_ps(Splat(pivot.x), sx);
                head = head + shift;
                tail = tail + shift;
                headWorld = TransformPoint(job.cameraToWorld, head);
            }
            const V3 sideWorld = cameraRotation * side;
            const V3 tailWorld = TransformPoint(job.cameraToWorld, tail);
            // Head and tail take the left and right ends of the texture: u runs from 0 at the head
            // to 1 at the tail.
            corner[0] = headWorld + sideWorld;
            corner[1] = tailWorld + sideWorld;
            corner[2] = tailWorld - sideWorld;
            corner[3] = headWorld - sideWorld;
            // Both corners on one side lean the same way, so one direction serves the two.
            e = sideWorld;
            g = e;
        }

        for (int k = 0; k < 4; ++k)
            Store3(cornerTable[k], corner[k]);
        if ((mask & kParticleStreamNormal) && bendNormals)
        {
            // The corner direction is normalized first, so the lean depends on the spread and not
            // on the quad's size. The sum is stored without normalizing it again.
            const V3 se = Normalize(e) * spread;
            const V3 sg = (kShape == QuadShape::kStretched ? Normalize(e) : Normalize(g)) * spread;
            Store3(normalTable[0], normalBase + se);
            Store3(normalTable[1], normalBase + sg);
            Store3(normalTable[2], normalBase - se);
            Store3(normalTable[3], normalBase - sg);
        }
        if (mask & kParticleStreamColor)
            _mm_store_si128(reinterpret_cast<__m128i*>(colorTable), lanes.LoadWords(scratch.colors));

        // 11. Texture coordinates.
        const __m128i seeds = lanes.LoadWords(particles.randomSeed.data());
        if (wantUV || wantUV2)
        {
            if (sheetValues)
            {
                // The value is a fraction of the sheet: 0.4 of 8 frames is 3.2, so frame 3 is
                // shown and the blend weight towards frame 4 is 0.2.
                const __m128 frame = _mm_mul_ps(lanes.Load(scratch.sheetValue), frameCount);
                const __m128 whole = FloorByRound(frame);
                __m128 uMin, uMax, vMin, vMax;
                if (sheetChannel0)
                {
                    SheetRect(whole, tilesX, invTilesX, invTilesY, uMin, uMax, vMin, vMax);
                    const __m128 entries[4][2] = {{uMin, vMax}, {uMax, vMax}, {uMax, vMin}, {uMin, vMin}};
                    for (int k = 0; k < 4; ++k)
                        for (int c = 0; c < 2; ++c)
                            _mm_store_ps(uvEntries[k][c], entries[k][c]);
                }
                if (sheetBlend)
                {
                    // The frame after the last is not wrapped: on a 4 × 2 sheet frame 8 gives v
                    // from −0.5 to 0, which a repeating texture shows as the first row.
                    SheetRect(_mm_add_ps(whole, Splat(1.0f)), tilesX, invTilesX, invTilesY, uMin, uMax, vMin, vMax);
                    const __m128 blend = _mm_sub_ps(frame, whole);
                    const __m128 entries[4][2] = {{uMin, vMax}, {uMax, vMax}, {uMax, vMin}, {uMin, vMin}};
                    for (int k = 0; k < 4; ++k)
                    {
                        _mm_store_ps(uv2Entries[k][0], entries[k][0]);
                        _mm_store_ps(uv2Entries[k][1], entries[k][1]);
                        _mm_store_ps(uv2Entries[k][2], blend);
                        _mm_store_ps(uv2Entries[k][3], frame);
                    }
                }
            }
            if (flipping)
            {
                // Separate constants make the U and V decisions separate draws. Both depend only
                // on the particle's seed, so a particle keeps its flip for life.
                const int u = _mm_movemask_ps(FlipMask(RandomFloat4FromSeeds(AddWords(seeds, 0x294FB5C7u)), flipU));
                const int v = _mm_movemask_ps(FlipMask(RandomFloat4FromSeeds(AddWords(seeds, 0x00D4CB82u)), flipV));
                for (int lane = 0; lane < 4; ++lane)
                {
                    // Flipping U xors the entry with 1, V with 3 and both with 2: 1 0 3 2, 3 2 1 0
                    // and 2 3 0 1.
                    const int flip = ((u >> lane) & 1) ^ (((v >> lane) & 1) * 3);
                    // All 16 entries are rewritten for every group, so no flip carries over from
                    // the previous four particles. The positions stay put; only the texture corner
                    // each one reads changes.
                    for (int k = 0; k < 4; ++k)
                        cornerEntry[k * 4 + lane] = static_cast<uint8_t>(k ^ flip);
                }
            }
        }

        if (defaultStreams)
        {
            // The fast path for position, normal, colour and UV. It must produce the same bytes as
            // the general loop below; four particles are 16 vertices of 36 bytes.
            WriteDefaultGroup(out.cursor, cornerTable, normalTable, colorTable, uvEntries, cornerEntry, flipping);
            out.cursor += 16 * 36;
            continue;
        }

        // 12 and 13. The other streams of the group.
        if (mask & kParticleStreamTangent)
            Store3(tangentTable, Normalize(corner[1] - corner[0]));
        if (mask & kParticleStreamCenterAndVertexID)
            Store3(centreTable, centre);
        // Twice the half extents, so the stream carries the size after the limits, and 0 for a
        // finished particle.
        if (mask & kParticleStreamSize)
            Store3(sizeTable, {_mm_add_ps(hx, hx), _mm_add_ps(hy, hy), _mm_setzero_ps()});
        if (mask & kParticleStreamRotation)
        {
            // One angle is repeated in all three components; three separate angles are gathered
            // per particle in the loop below instead.
            if constexpr (kRotation != QuadRotation::k3D)
                Store3(rotationTable, {rotationZ, rotationZ, rotationZ});
        }
        if (mask & kParticleStreamVelocity)
            Store3(velocityTable,
                   systemToWorldRotation * (lanes.Load3(particles.velocity) + lanes.Load3(particles.animatedVelocity)));
        if (mask & kParticleStreamRandom)
        {
            _mm_store_ps(randomTable, RandomFloat4FromSeeds(AddWords(seeds, 0x3FB09A55u)));
            _mm_store_ps(randomTable + 4, RandomFloat4FromSeeds(AddWords(seeds, 0x3FB09A56u)));
            _mm_store_ps(randomTable + 8, RandomFloat4FromSeeds(AddWords(seeds, 0x3FB09A57u)));
            // The first three values depend on the seed alone and stay fixed. The fourth adds the
            // lifetime in steps of 0.00001, so it changes as the particle ages; at lifetime 0 it
            // equals the first.
            const __m128i age = _mm_cvttps_epi32(_mm_mul_ps(lifetime, Splat(100000.0f)));
            _mm_store_ps(randomTable + 12, RandomFloat4FromSeeds(_mm_add_epi32(AddWords(seeds, 0x3FB09A55u), age)));
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t index = lanes.index[lane];
            // The order of the writes is the vertex layout, so it must match the vertex
            // declaration and stride computed from the same mask. The values are per particle and
            // repeat for its four corners, apart from positions, normals, texture coordinates and
            // the corner number.
            for (int k = 0; k < 4; ++k)
            {
                out.WriteLane(3, lane, cornerTable[k]);
                if (mask & kParticleStreamNormal)
                    out.WriteLane(3, lane, normalTable[k]);
                if (mask & kParticleStreamColor)
                    out.WriteWords(1, colorTable + lane);
                if (mask & kParticleStreamUV)
                    out.WriteCornerPair(2, k, lane, &uvEntries[0][0][0], cornerEntry);
                if (mask & kParticleStreamUV2BlendAndFrame)
                    out.WriteCornerQuad(4, k, lane, &uv2Entries[0][0][0], cornerEntry);
                if (mask & kParticleStreamCenterAndVertexID)
                    out.WriteLanePlus(4, lane, centreTable, static_cast<float>(k));
                if (mask & kParticleStreamSize)
                    out.WriteLane(3, lane, sizeTable);
                if (mask & kParticleStreamRotation)
                {
                    if constexpr (kRotation == QuadRotation::k3D)
                    {
                        const Vector3f r = GatherVector3(particles.rotation[0].data(), particles.rotation[1].data(),
                                                         particles.rotation[2].data(), index);
                        out.WriteFloats(3, &r.x);
                    }
                    else
                        out.WriteLane(3, lane, rotationTable);
                }
                if (mask & kParticleStreamVelocity)
                    out.WriteLane(3, lane, velocityTable);
                if (mask & kParticleStreamAgeAndLifetime)
                {
                    // Turns the 0 to 100 lifetime into 0 to 1; multiplying in double leaves a
                    // single rounding to float.
                    const float values[2] = {
                        static_cast<float>(static_cast<double>(particles.lifetime[index]) * static_cast<double>(0.01f)),
                        particles.inverseStartLifetime[index]};
                    out.WriteFloats(2, values);
                }
                for (int stream = 0; stream < 2; ++stream)
                {
                    if ((mask & (kParticleStreamCustom1 << stream)) == 0)
                        continue;
                    // A requested stream without data is written as zeros, so the vertex size
                    // depends only on the mask.
                    static const float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                    out.WriteFloats(4, custom[stream] ? &particles.customData[stream][index].x : kZeros);
                }
                if (mask & kParticleStreamRandom)
                    out.WriteLane(4, lane, randomTable);
                // The tangent points from corner 0 to corner 1, the direction in which u grows
                // when nothing flips it, with a handedness of −1.
                if (mask & kParticleStreamTangent)
                    out.WriteLanePlus(4, lane, tangentTable, -1.0f);
            }
        }
    }
}
} // namespace particle_quads

using namespace particle_quads;

// One parameter list for all kernels: the function pointers below need the signatures to be
// identical. The macros are undefined again at the end, as other files may share the translation
// unit.
#define PARTICLE_FILL_ARGS                                                                                   \
    VertexWriter out, const ParticleGeometryJobData &job, ParticleRenderModules modules,                    \
        const ParticleRenderScratch &scratch, const ParticleSystemRendererData &settings,                   \
        const ParticleSystemParticles &particles
#define PARTICLE_FILL_PASS out, job, modules, scratch, settings, particles
#define PARTICLE_KERNEL(Name, shape, rotation, pivot, uniform)                                               \
    void Name(PARTICLE_FILL_ARGS)                                                                            \
    {                                                                                                        \
        FillQuads<QuadShape::shape, QuadRotation::rotation, pivot, uniform>(PARTICLE_FILL_PASS);             \
    }

// Each line instantiates FillQuads once under an ordinary name. Plain kernels leave out the pivot.
// The facing kernels keep it and serve both families, and no facing kernel has a uniform form.
PARTICLE_KERNEL(FillStretchedFull, kStretched, kNone, true, false)
PARTICLE_KERNEL(FillHorizontalFull, kHorizontal, kZ, true, false)
PARTICLE_KERNEL(FillVerticalFull, kVertical, kZ, true, false)
PARTICLE_KERNEL(FillStretchedPlain, kStretched, kNone, false, false)
PARTICLE_KERNEL(FillHorizontalOrVerticalPlain, kHorizontal, kZ, false, false)
PARTICLE_KERNEL(FillBillboardFullRot3DUniform, kBillboard, k3D, true, true)
PARTICLE_KERNEL(FillBillboardFullRot3D, kBillboard, k3D, true, false)
PARTICLE_KERNEL(FillFacingRot2D, kFacing, kZ, true, false)
PARTICLE_KERNEL(FillBillboardFullRot2DUniform, kBillboard, kZ, true, true)
PARTICLE_KERNEL(FillBillboardFullRot2D, kBillboard, kZ, true, false)
PARTICLE_KERNEL(FillFacingRot3D, kFacing, k3D, true, false)
PARTICLE_KERNEL(FillBillboardPlainRot3DUniform, kBillboard, k3D, false, true)
PARTICLE_KERNEL(FillBillboardPlainRot3D, kBillboard, k3D, false, false)
PARTICLE_KERNEL(FillBillboardPlainRot2DUniform, kBillboard, kZ, false, true)
PARTICLE_KERNEL(FillBillboardPlainRot2D, kBillboard, kZ, false, false)
#undef PARTICLE_KERNEL

namespace particle_quads
{
using ParticleFillFunction = void (*)(PARTICLE_FILL_ARGS);
// Facing is tested first, because its basis differs per particle and the kernel reads each
// particle's own angles even when the uniform flag is set.
inline ParticleFillFunction PickBillboard(const ParticleGeometryJobData& job,
                                          const ParticleSystemRendererData& settings, ParticleFillFunction facing,
                                          ParticleFillFunction uniform, ParticleFillFunction general)
{
    if (settings.renderAlignment == kParticleAlignFacing)
        return facing;
    return (job.flags & kParticleJobUniformRotation) != 0 ? uniform : general;
}
} // namespace particle_quads

void FillBillboardsFullRot3D(PARTICLE_FILL_ARGS)
{
    PickBillboard(job, settings, &FillFacingRot3D, &FillBillboardFullRot3DUniform,
                  &FillBillboardFullRot3D)(PARTICLE_FILL_PASS);
}
void FillBillboardsFullRot2D(PARTICLE_FILL_ARGS)
{
    PickBillboard(job, settings, &FillFacingRot2D, &FillBillboardFullRot2DUniform,
                  &FillBillboardFullRot2D)(PARTICLE_FILL_PASS);
}
// The facing kernel is the one the full family uses; in this family its pivot terms are
// negligible.
void FillBillboardsPlainRot3D(PARTICLE_FILL_ARGS)
{
    PickBillboard(job, settings, &FillFacingRot3D, &FillBillboardPlainRot3DUniform,
                  &FillBillboardPlainRot3D)(PARTICLE_FILL_PASS);
}
void FillBillboardsPlainRot2D(PARTICLE_FILL_ARGS)
{
    PickBillboard(job, settings, &FillFacingRot2D, &FillBillboardPlainRot2DUniform,
                  &FillBillboardPlainRot2D)(PARTICLE_FILL_PASS);
}

void FillParticleVertices(PARTICLE_FILL_ARGS)
{
    const Vector3f& p = settings.pivot;
    // Compares the squared length, so a pivot shorter than about 0.0032 counts as none: 0.01 gives
    // 1e-4 and takes the full path, 0.003 gives 9e-6 and does not. Separate sizes per axis take
    // the full path in any case.
    const double pivotSquared = static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                                static_cast<double>(p.z) * p.z;
    if (pivotSquared > 1e-5 || particles.usesSize3D)
        FillParticleVerticesFull(PARTICLE_FILL_PASS);
    else
        FillParticleVerticesPlain(PARTICLE_FILL_PASS);
}

void FillParticleVerticesFull(PARTICLE_FILL_ARGS)
{
    switch (settings.renderMode)
    {
    case kParticleRenderBillboard:
        if (particles.usesRotation3D)
            FillBillboardsFullRot3D(PARTICLE_FILL_PASS);
        else
            FillBillboardsFullRot2D(PARTICLE_FILL_PASS);
        break;
    case kParticleRenderStretch:
        FillStretchedFull(PARTICLE_FILL_PASS);
        break;
    case kParticleRenderHorizontalBillboard:
        FillHorizontalFull(PARTICLE_FILL_PASS);
        break;
    case kParticleRenderVerticalBillboard:
        FillVerticalFull(PARTICLE_FILL_PASS);
        break;
    // Other modes write no vertices.
    default:
        break;
    }
}

void FillParticleVerticesPlain(PARTICLE_FILL_ARGS)
{
    switch (settings.renderMode)
    {
    case kParticleRenderBillboard:
        if (particles.usesRotation3D)
            FillBillboardsPlainRot3D(PARTICLE_FILL_PASS);
        else
            FillBillboardsPlainRot2D(PARTICLE_FILL_PASS);
        break;
    case kParticleRenderStretch:
        FillStretchedPlain(PARTICLE_FILL_PASS);
        break;
    case kParticleRenderHorizontalBillboard:
    case kParticleRenderVerticalBillboard:
        // One kernel suffices for both modes: without a pivot they differ only in the quad axes,
        // which the job supplies.
        FillHorizontalOrVerticalPlain(PARTICLE_FILL_PASS);
        break;
    default:
        break;
    }
}
#undef PARTICLE_FILL_PASS
#undef PARTICLE_FILL_ARGS

void WriteParticleQuadIndices(uint16_t* out, uint32_t indexCount)
{
    // Six indices per quad, four vertices; a remainder below six is dropped. For 12 indices end is
    // 8 and the output is 0 1 2 0 2 3, 4 5 6 4 6 7. Indices are 16 bits wide, so they wrap beyond
    // 16384 quads.
    const uint32_t end = indexCount / 6 * 4;
    for (uint32_t i = 0; i < end; i += 4)
    {
        *out++ = static_cast<uint16_t>(i);
        *out++ = static_cast<uint16_t>(i + 1);
        *out++ = static_cast<uint16_t>(i + 2);
        *out++ = static_cast<uint16_t>(i);
        *out++ = static_cast<uint16_t>(i + 2);
        *out++ = static_cast<uint16_t>(i + 3);
    }
}

void ExecuteParticleGeometryJob(ParticleGeometryJobData& job)
{
    const ParticleSystemParticles* particles = job.buffer.particles;
    // A job with indices but no vertices just writes the quad pattern and touches no particles.
    if (job.vertices == nullptr && job.indices != nullptr)
        WriteParticleQuadIndices(job.indices, job.indexCount);
    else if (job.vertices != nullptr && particles != nullptr)
    {
        const ParticleRenderModules& modules = job.buffer.modules;
        const ParticleSystemRendererData& settings = job.rendererData;
        const UVModule* sheet = modules.uvModule;
        const uint32_t tilesX = job.flags & kParticleJobSheetTilesXMask;
        const uint32_t tilesY = (job.flags >> kParticleJobSheetTilesYShift) & kParticleJobSheetTilesXMask;
        // A sheet of one tile has nothing to animate, so no sheet values are allocated for it and
        // the quads show the whole texture.
        const bool sheetAnimated = sheet != nullptr && sheet->GetEnabled() && (tilesX > 1 || tilesY >= 2);
        ParticleRenderScratch scratch;
        scratch.Allocate(particles->array_size(), sheetAnimated, particles->usesSize3D,
                         settings.sortMode != kParticleSortNone);
        // If the scratch memory is missing nothing is written, but the code still goes on to
        // release the references below.
        if (scratch.colors != nullptr)
        {
            ParticleSystemRenderer::SetupBillboardJob(job, modules, scratch, *particles);
            // Fills the scratch arrays that the writers below read, so it has to run before any of
            // them.
            ParticleSystem::EvaluateRenderData(modules, *particles, scratch.AsRenderValues());
            const bool localSpace = (job.flags & kParticleJobLocalSpace) != 0;
            // Exactly one mesh has its own writer, two or more share another, and a count of 0
            // means quads.
            if (job.meshBatches.meshCount == 1)
                ParticleSystemRenderer::WriteMeshParticlesSingleMesh(job.meshBatches, job, *particles, scratch,
                                                                     settings, job.vertices, job.indices, localSpace);
            else if (job.meshBatches.meshCount >= 2)
                ParticleSystemRenderer::WriteMeshParticlesMultiMesh(job.meshBatches, job, *particles, scratch,
                                                                    settings, job.vertices, job.indices, localSpace);
            else
                ParticleSystemRenderer::DispatchBillboardKernels(job, modules, scratch, *particles);
        }
        scratch.Free();
    }
    // Reached on every path, including jobs that wrote nothing, so each reference is given back
    // once. It comes last because the particles, modules and meshes are used until here.
    ReleaseParticleMeshReferences(job);
    ParticleSystem::ReleaseRenderReference(job.buffer);
}

void EmitTrailPointVertices(LineVertex*& out, const Matrix4x4f& matrix, const ParticleTrailPoint* points,
                            const Vector2f* innerDirections, const Vector2f* endDirections, int n, int i,
                            uint32_t color, const Vector2f& width, float along)
{
    // Exchanges the lowest and third bytes and keeps green and alpha: 0xFF0000FF becomes
    // 0xFFFF0000.
    if (GetGraphicsCaps().vertexColorsBGRA)
        color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    ColorRGBA32 packed;
    std::memcpy(&packed, &color, 4);
    const Vector2f half(width.x * 0.5f, width.y * 0.5f);
    const Vector3f p(points[i].data[0], points[i].data[1], points[i].data[2]);
    // Inner points give two vertices and the two end points three, so a trail of n ≥ 2 points
    // takes 2n + 2 vertices; a single point is both ends and takes four.
    if (i > 0 && i < n - 1)
    {
        // Inner directions start at the second point, so n points need n − 2 of them. Their sign
        // is opposite to the end directions: here p − d is the edge with coordinate 1, at the ends
        // p + d is.
        const Vector2f& direction = innerDirections[i - 1];
        const Vector3f d(direction.x * half.x, direction.y * half.y, 0.0f);
        WriteLineVertex(out, matrix, p - d, packed, along, 1.0f);
        WriteLineVertex(out, matrix, p + d, packed, along, 0.0f);
        return;
    }
    // The first point reads entry 1 and the last entry n − 1; the clamp keeps a single point at
    // entry 0.
    const Vector2f& direction = endDirections[std::min(i + 1, n - 1)];
    const Vector3f d(direction.x * half.x, direction.y * half.y, 0.0f);
    WriteLineVertex(out, matrix, p + d, packed, along, 1.0f);
    // The first and last vertices are doubled, giving zero-area triangles, so consecutive trails
    // can share one triangle strip without a visible bridge between them.
    if (i == 0)
        WriteLineVertex(out, matrix, p + d, packed, along, 1.0f);
    WriteLineVertex(out, matrix, p - d, packed, along, 0.0f);
    if (i == n - 1)
        WriteLineVertex(out, matrix, p - d, packed, along, 0.0f);
}
