#include "Runtime/ParticleSystem/Legacy/LegacyParticleGeometry.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/ParticleFastMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace
{
Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

// The particle's colour as the vertex bytes, red and blue exchanged when asked.
uint32_t VertexColor(const uint8_t color[4], bool swapRedBlue)
{
    uint32_t c;
    std::memcpy(&c, color, 4);
    if (swapRedBlue)
        c = (c & 0xFF00FF00u) | ((c & 0x00FF0000u) >> 16) | ((c & 0x000000FFu) << 16);
    return c;
}

inline __m128 Load3(const Vector3f& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

// Four 36-byte vertices written as two 16-byte stores and one 4-byte store each: position with
// the normal's x, then the normal's y and z, the colour and u, then v. Corners in the order of the
// texture coordinates (uMin, vMax), (uMax, vMax), (uMax, vMin), (uMin, vMin).
struct QuadWriter
{
    __m128 normal;
    __m128 tailMin, tailMax;
    float vMin, vMax;

    QuadWriter(const Vector3f& n, uint32_t color, const Rectf& uv)
    {
        normal = Load3(n);
        float c;
        std::memcpy(&c, &color, 4);
        tailMin = _mm_setr_ps(n.y, n.z, c, uv.x);
        tailMax = _mm_setr_ps(n.y, n.z, c, uv.x + uv.width);
        vMin = uv.y;
        vMax = uv.y + uv.height;
    }
    [[gnu::always_inline]] void Vertex(uint8_t* out, __m128 position, __m128 tail, float v) const
    {
        const __m128 high = _mm_shuffle_ps(position, normal, _MM_SHUFFLE(0, 0, 2, 2)); // (z, z, nx, nx)
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(position, high, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), tail);
        std::memcpy(out + 32, &v, 4);
    }
    [[gnu::always_inline]] void Quad(LegacyParticleVertex* quad, __m128 c0, __m128 c1, __m128 c2, __m128 c3) const
    {
        static_assert(offsetof(LegacyParticleVertex, normal) == 12 && offsetof(LegacyParticleVertex, color) == 24 &&
                      offsetof(LegacyParticleVertex, uv) == 28);
        uint8_t* out = reinterpret_cast<uint8_t*>(quad);
        Vertex(out, c0, tailMin, vMax);
        Vertex(out + 36, c1, tailMax, vMax);
        Vertex(out + 72, c2, tailMax, vMin);
        Vertex(out + 108, c3, tailMin, vMin);
    }
};

// Sines and cosines of four angles through the particle code's polynomial (within about 4e-7).
// Angles past 2^22 turns have no fraction left in a float: they draw unrotated rather than with a
// garbage reduction.
[[gnu::always_inline]] inline void SinCosBlock(const LegacyParticle* p, int n, float sines[4], float cosines[4])
{
    alignas(16) float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k)
        angles[k] = p[k].rotation;
    const __m128 a = _mm_load_ps(angles);
    const __m128 usable = _mm_cmplt_ps(particle_math::Abs4(a), _mm_set1_ps(2.6e7f)); // false for NaN too
    const __m128 turns = _mm_and_ps(_mm_mul_ps(a, _mm_set1_ps(0.15915494f)), usable);
    // Masked lanes have turns 0: sine 0, cosine 1.
    _mm_storeu_ps(sines, particle_math::SinCosReduced4(turns, -0.25f));
    _mm_storeu_ps(cosines, particle_math::SinCosReduced4(turns, 0.0f));
}

// 1 / sqrt(x) for x > 0: the estimate and one Newton step (about 23 bits), without the division
// and square root that would otherwise bound the stretched modes.
[[gnu::always_inline]] inline float ReciprocalSqrt(float x)
{
    const __m128 v = _mm_set_ss(x);
    const __m128 y = _mm_rsqrt_ss(v);
    const __m128 yy = _mm_mul_ss(y, y);
    return _mm_cvtss_f32(
        _mm_mul_ss(y, _mm_sub_ss(_mm_set_ss(1.5f), _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), v), yy))));
}

// A float's bits mapped so that unsigned order is float order (NaNs past the infinities).
inline uint32_t SortableBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

struct SortKey
{
    uint32_t key;
    int32_t index;
};

// Ascending by key: three 11-bit passes of a radix sort. No comparisons, so a NaN depth from a
// script-set position cannot break the order's invariants.
void RadixSortKeys(SortKey* keys, SortKey* scratch, int count)
{
    // The three histograms in one read of the keys.
    static constexpr int kPasses = 3;
    uint32_t histograms[kPasses][2048] = {};
    for (int i = 0; i < count; ++i)
    {
        const uint32_t key = keys[i].key;
        ++histograms[0][key & 2047u];
        ++histograms[1][(key >> 11) & 2047u];
        ++histograms[2][key >> 22];
    }
    for (uint32_t(&histogram)[2048] : histograms)
    {
        uint32_t sum = 0;
        for (uint32_t& bucket : histogram)
        {
            const uint32_t n = bucket;
            bucket = sum;
            sum += n;
        }
    }
    SortKey* from = keys;
    SortKey* to = scratch;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        uint32_t* offsets = histograms[pass];
        const int shift = 11 * pass;
        for (int i = 0; i < count; ++i)
            to[offsets[(from[i].key >> shift) & 2047u]++] = from[i];
        std::swap(from, to);
    }
    // Three passes end in scratch.
    std::memcpy(static_cast<void*>(keys), from, sizeof(SortKey) * size_t(count));
}
} // namespace

bool GenerateLegacyParticleUVTiles(int& xTile, int& yTile, dynamic_array<Rectf>& tiles)
{
    xTile = std::max(xTile, 1);
    yTile = std::max(yTile, 1);
    tiles.clear();
    const int64_t n = int64_t(xTile) * int64_t(yTile);
    if (n == 1)
        return true;
    if (n > kMaxLegacyParticleTiles)
        return false;
    tiles.resize_uninitialized(size_t(n));
    const float width = 1.0f / float(xTile);
    const float height = 1.0f / float(yTile);
    for (int64_t i = 0; i < n; ++i)
        tiles[size_t(i)] = Rectf(float(i % xTile) / float(xTile),
                                 1.0f - height - float(i / xTile) / float(yTile), width, height);
    return true;
}

void SortLegacyParticlesBackToFront(const Matrix4x4f& particleToCamera, const LegacyParticle* particles, int count,
                                    dynamic_array<LegacyParticle>& sorted)
{
    sorted.clear();
    if (particles == nullptr || count <= 0)
        return;
    // Keys of a few particles stay on the stack (below 2000 bytes).
    constexpr int kStackKeys = 124;
    SortKey stackKeys[2 * kStackKeys];
    dynamic_array<SortKey> heapKeys(kMemTempAlloc);
    SortKey* keys = stackKeys;
    if (count > kStackKeys)
    {
        heapKeys.resize_uninitialized(2 * size_t(count));
        keys = heapKeys.data();
    }
    const float k0 = particleToCamera.Get(2, 0), k1 = particleToCamera.Get(2, 1), k2 = particleToCamera.Get(2, 2);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = particles[i].position;
        keys[i] = {SortableBits(k0 * p.x + k1 * p.y + k2 * p.z), i};
    }
    RadixSortKeys(keys, keys + count, count);
    sorted.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        sorted[size_t(i)] = particles[keys[i].index];
}

namespace
{
// What every particle of one draw shares: the matrices, camera axes and scales.
struct GeometrySetup
{
    Matrix4x4f m;
    bool identityM;
    Vector3f right, up, back, cameraShift;
    __m128 right4, up4, mv0, mv1, mv2, mv3;
    Matrix4x4f mv;
    int mode;
    float d0, d1, d2, d3, scaleA, scaleB, lengthScale, velocityScale;
    Vector3f a1, a2;
    const Rectf* tiles;
    int tileCount;
    float totalFrames;
    bool swapRedBlue;
};

void MakeGeometrySetup(const LegacyParticleRenderData& data, const Rectf* tiles, int tileCount,
                       bool swapRedBlue, GeometrySetup& s)
{
    if (data.useWorldSpace)
        s.m.SetIdentity();
    else
        s.m = data.particleToWorld;
    s.identityM = data.useWorldSpace || s.m.IsIdentity(0.0f);
    const Matrix4x4f& v = data.worldToCamera;
    Matrix4x4f c;
    if (!InvertMatrix4x4Full(v, c))
        c.SetIdentity();
    s.right = Column(c, 0);
    s.up = Column(c, 1);
    s.back = Column(c, 2);
    s.right4 = Load3(s.right);
    s.up4 = Load3(s.up);
    s.cameraShift = data.cameraVelocity * data.cameraVelocityScale;
    s.mv = v;
    s.mv *= s.m;
    s.mv0 = Load3(Column(s.mv, 0));
    s.mv1 = Load3(Column(s.mv, 1));
    s.mv2 = Load3(Column(s.mv, 2));
    s.mv3 = Load3(Column(s.mv, 3));
    s.mode = data.stretchMode;
    // The depth of a world point: V's third row.
    s.d0 = v.Get(2, 0);
    s.d1 = v.Get(2, 1);
    s.d2 = v.Get(2, 2);
    s.d3 = v.Get(2, 3);
    s.scaleA = data.sizeScaleA;
    s.scaleB = data.sizeScaleB;
    s.lengthScale = data.lengthScale;
    s.velocityScale = data.velocityScale;
    s.a1 = Vector3f(0, 0, 0);
    s.a2 = Vector3f(0, 0, 0);
    if (s.mode == 4)
    {
        s.a1 = Column(s.m, 0);
        s.a2 = Column(s.m, 2);
    }
    else if (s.mode == 5)
    {
        s.a2 = Column(s.m, 1);
        const Vector3f forward =
            s.m.MultiplyVector3(RotateByQuaternion(data.cameraRotation, Vector3f(0, 0, 1)));
        const Vector3f side = Cross(s.a2, forward);
        const float length = Magnitude(side);
        s.a1 = length > 0.00001f ? side / length : Vector3f(0, 0, 0);
    }
    const bool animated = tiles != nullptr && tileCount > 0;
    s.tiles = animated ? tiles : nullptr;
    s.tileCount = animated ? tileCount : 0;
    s.totalFrames = float(data.totalFrames);
    s.swapRedBlue = swapRedBlue;
}

// The tile a particle shows: its share of life gone, times the frame count (a stored frame count
// past the int range stays in range).
[[gnu::always_inline]] inline int FrameOf(float frames, int tileCount)
{
    const int frame = frames > 0.0f ? int(std::min(frames, 2.0e9f)) : 0;
    return frame < tileCount ? frame : frame % tileCount;
}

// Particles [begin, count) one at a time (begin a multiple of 4); answers the running count of
// particles written.
int WriteOneByOne(const GeometrySetup& setup, const LegacyParticle* particles, int begin, int count,
                  LegacyParticleVertex* out, int written)
{
    // A local copy, so that the vertex stores cannot be taken to change it.
    const GeometrySetup s = setup;
    const Matrix4x4f& m = s.m;
    const int mode = s.mode;
    const Rectf fullTexture(0.0f, 0.0f, 1.0f, 1.0f);
    const bool rotating = mode == 0 || mode == 2 || mode == 4 || mode == 5;
    float sines[4] = {}, cosines[4] = {};
    for (int i = begin; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        if (rotating && (i & 3) == 0)
            SinCosBlock(particles + i, std::min(count - i, 4), sines, cosines);
        Rectf uv = fullTexture;
        if (s.tiles != nullptr)
        {
            float t = p.startEnergy != 0.0f ? p.energy / p.startEnergy : 0.0f;
            t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
            uv = s.tiles[FrameOf((1.0f - t) * s.totalFrames, s.tileCount)];
        }
        const uint32_t color = VertexColor(p.color, s.swapRedBlue);
        LegacyParticleVertex* quad = out + 4 * written;
        if (mode == 1 || mode == 3)
        {
            const Vector3f rel = p.velocity - s.cameraShift;
            const float speed2 = SqrMagnitude(rel);
            const float k =
                speed2 > 0.00001f ? s.lengthScale * p.size * ReciprocalSqrt(speed2) + s.velocityScale : 0.0f;
            const Vector3f d = mode == 1 ? rel * k : rel * -k;
            const Vector3f end = p.position + d;
            // P1 = MV P + MV's rotation part times d.
            const __m128 p04 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.mv0, _mm_set1_ps(p.position.x)),
                                                     _mm_mul_ps(s.mv1, _mm_set1_ps(p.position.y))),
                                          _mm_add_ps(_mm_mul_ps(s.mv2, _mm_set1_ps(p.position.z)), s.mv3));
            const __m128 p14 = _mm_add_ps(p04, _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.mv0, _mm_set1_ps(d.x)),
                                                                     _mm_mul_ps(s.mv1, _mm_set1_ps(d.y))),
                                                          _mm_mul_ps(s.mv2, _mm_set1_ps(d.z))));
            const float p1z = _mm_cvtss_f32(_mm_shuffle_ps(p14, p14, _MM_SHUFFLE(2, 2, 2, 2)));
            const float h = std::min(p.size, p1z * s.scaleA + s.scaleB) * 0.5f;
            float qx, qy;
            if (mode == 1)
            {
                alignas(16) float e[4];
                _mm_store_ps(e, _mm_sub_ps(p14, p04));
                float ex = e[0], ey = e[1];
                if (ex * ex + ey * ey < 0.00001f)
                {
                    ex = 1.0f;
                    ey = 0.0f;
                }
                const float scale = h * ReciprocalSqrt(ex * ex + ey * ey);
                qx = -ey * scale;
                qy = ex * scale;
            }
            else
            {
                // a = P0 with each component's magnitude raised to at least 0.01, its sign kept.
                const __m128 sign = _mm_and_ps(p04, _mm_set1_ps(-0.0f));
                const __m128 small = _mm_cmplt_ps(particle_math::Abs4(p04), _mm_set1_ps(0.01f));
                const __m128 a = _mm_or_ps(_mm_andnot_ps(small, p04),
                                           _mm_and_ps(small, _mm_or_ps(sign, _mm_set1_ps(0.01f))));
                const __m128 e = _mm_sub_ps(p04, p14);
                // The cross product a x e; only its x and y are used.
                const __m128 cr = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)),
                                                        _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 1, 0, 2))),
                                             _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)),
                                                        _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 0, 2, 1))));
                const float cx = _mm_cvtss_f32(cr);
                const float cy = _mm_cvtss_f32(_mm_shuffle_ps(cr, cr, _MM_SHUFFLE(1, 1, 1, 1)));
                const float length2 = cx * cx + cy * cy;
                // Past FLT_MAX the estimate is 0: such a side has no usable direction either.
                if (!(length2 > 0.0f) || !(length2 <= 3.4e38f))
                    continue;
                const float scale = h * ReciprocalSqrt(length2);
                qx = cx * scale;
                qy = cy * scale;
            }
            // C is affine: C (P + q) = C P + R q.x + U q.y, and C (MV X) = M X.
            const Vector3f w0 = s.identityM ? p.position : m.MultiplyPoint3(p.position);
            const Vector3f w1 = s.identityM ? end : m.MultiplyPoint3(end);
            const __m128 side =
                _mm_add_ps(_mm_mul_ps(s.right4, _mm_set1_ps(qx)), _mm_mul_ps(s.up4, _mm_set1_ps(qy)));
            const __m128 w04 = Load3(w0), w14 = Load3(w1);
            QuadWriter(s.back, color, uv)
                .Quad(quad, _mm_add_ps(w04, side), _mm_add_ps(w14, side), _mm_sub_ps(w14, side),
                      _mm_sub_ps(w04, side));
        }
        else if (mode == 4 || mode == 5)
        {
            const Vector3f w = s.identityM ? p.position : m.MultiplyPoint3(p.position);
            Vector3f b1 = s.a1, b2 = s.a2;
            float depth = s.d0 * w.x + s.d1 * w.y + s.d2 * w.z + s.d3;
            if (p.rotation == 0.0f)
                depth -= p.size * 0.70710677f;
            else
            {
                const float sn = sines[i & 3], cs = cosines[i & 3];
                b1 = s.a1 * cs + s.a2 * sn;
                b2 = s.a2 * cs - s.a1 * sn;
            }
            const __m128 h = _mm_set1_ps(std::min(p.size, depth * s.scaleA + s.scaleB) * 0.5f);
            const __m128 e1 = _mm_mul_ps(Load3(b1), h), e2 = _mm_mul_ps(Load3(b2), h), w4 = Load3(w);
            const __m128 lo = _mm_sub_ps(w4, e1), hi = _mm_add_ps(w4, e1);
            QuadWriter(s.back, color, uv)
                .Quad(quad, _mm_add_ps(lo, e2), _mm_add_ps(hi, e2), _mm_sub_ps(hi, e2), _mm_sub_ps(lo, e2));
        }
        else
        {
            const Vector3f w = s.identityM ? p.position : m.MultiplyPoint3(p.position);
            const __m128 h = _mm_set1_ps(
                std::min(p.size, (s.d0 * w.x + s.d1 * w.y + s.d2 * w.z + s.d3) * s.scaleA + s.scaleB) * 0.5f);
            __m128 r = s.right4, u = s.up4;
            if (p.rotation != 0.0f)
            {
                const __m128 c4 = _mm_set1_ps(cosines[i & 3]), s4 = _mm_set1_ps(sines[i & 3]);
                r = _mm_sub_ps(_mm_mul_ps(s.right4, c4), _mm_mul_ps(s.up4, s4));
                u = _mm_add_ps(_mm_mul_ps(s.up4, c4), _mm_mul_ps(s.right4, s4));
            }
            const __m128 er = _mm_mul_ps(r, h), eu = _mm_mul_ps(u, h), w4 = Load3(w);
            const __m128 lo = _mm_sub_ps(w4, er), hi = _mm_add_ps(w4, er);
            QuadWriter(s.back, color, uv)
                .Quad(quad, _mm_add_ps(lo, eu), _mm_add_ps(hi, eu), _mm_sub_ps(hi, eu), _mm_sub_ps(lo, eu));
        }
        ++written;
    }
    return written;
}

// Four lanes of x, y and z.
struct Lanes3
{
    __m128 x, y, z;
};

[[gnu::always_inline]] inline __m128 SelectLanes(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// The same 1 / sqrt(x) as ReciprocalSqrt, four at a time.
[[gnu::always_inline]] inline __m128 ReciprocalSqrt4(__m128 x)
{
    const __m128 y = _mm_rsqrt_ps(x);
    return _mm_mul_ps(
        y, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), x), _mm_mul_ps(y, y))));
}

// M X for four points, in MultiplyPoint3's order of operations.
[[gnu::always_inline]] inline Lanes3 TransformPoints(const Matrix4x4f& m, const Lanes3& p)
{
    const auto row = [&](int r)
    {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.Get(r, 0)), p.x),
                                                _mm_mul_ps(_mm_set1_ps(m.Get(r, 1)), p.y)),
                                     _mm_mul_ps(_mm_set1_ps(m.Get(r, 2)), p.z)),
                          _mm_set1_ps(m.Get(r, 3)));
    };
    return {row(0), row(1), row(2)};
}

// Particles [0, count) (a multiple of 4) in billboard or stretched modes 0 to 3, four at a time:
// the one-by-one arithmetic lane by lane, so the vertices are the same. Each particle's 144 bytes
// go out as nine 16-byte stores; a skipped particle's stores land where the next drawn one writes.
template <int kMode>
int WriteFourAtATime(const GeometrySetup& setup, const LegacyParticle* particles, int count,
                     LegacyParticleVertex* out)
{
    const GeometrySetup s = setup;
    static_assert(offsetof(LegacyParticle, position) == 0 && offsetof(LegacyParticle, velocity) == 12 &&
                  offsetof(LegacyParticle, size) == 24 && offsetof(LegacyParticle, rotation) == 28 &&
                  offsetof(LegacyParticle, energy) == 36 && offsetof(LegacyParticle, startEnergy) == 40 &&
                  offsetof(LegacyParticle, color) == 44);
    static_assert(offsetof(LegacyParticleVertex, normal) == 12 &&
                  offsetof(LegacyParticleVertex, color) == 24 && offsetof(LegacyParticleVertex, uv) == 28);
    constexpr bool kStretched = kMode == 1 || kMode == 3;
    const __m128 nx = _mm_set1_ps(s.back.x), ny = _mm_set1_ps(s.back.y), nz = _mm_set1_ps(s.back.z);
    const __m128 rx = _mm_set1_ps(s.right.x), ry = _mm_set1_ps(s.right.y), rz = _mm_set1_ps(s.right.z);
    const __m128 ux = _mm_set1_ps(s.up.x), uy = _mm_set1_ps(s.up.y), uz = _mm_set1_ps(s.up.z);
    const __m128 scaleA = _mm_set1_ps(s.scaleA), scaleB = _mm_set1_ps(s.scaleB), half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    __m128 mvBroadcast[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            mvBroadcast[r][c] = _mm_set1_ps(s.mv.Get(r, c));
    // Drawn lanes in a 4-bit mask.
    static constexpr int kDrawnCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    int written = 0;
    for (int i = 0; i < count; i += 4)
    {
        // Each particle is three rows of four floats; transposing the rows of four particles
        // gives lanes of position, velocity, size, rotation, energies and colour.
        const float* f = reinterpret_cast<const float*>(particles + i);
        __m128 px = _mm_loadu_ps(f), py = _mm_loadu_ps(f + 12), pz = _mm_loadu_ps(f + 24),
               vx = _mm_loadu_ps(f + 36);
        __m128 vy = _mm_loadu_ps(f + 4), vz = _mm_loadu_ps(f + 16), size = _mm_loadu_ps(f + 28),
               rotation = _mm_loadu_ps(f + 40);
        __m128 angular = _mm_loadu_ps(f + 8), energy = _mm_loadu_ps(f + 20),
               startEnergy = _mm_loadu_ps(f + 32), color = _mm_loadu_ps(f + 44);
        _MM_TRANSPOSE4_PS(px, py, pz, vx);
        _MM_TRANSPOSE4_PS(vy, vz, size, rotation);
        _MM_TRANSPOSE4_PS(angular, energy, startEnergy, color);
        (void)angular;

        __m128 uMin = zero, vMin = zero, uMax = _mm_set1_ps(1.0f), vMax = uMax;
        if (s.tiles != nullptr)
        {
            __m128 t = _mm_and_ps(_mm_div_ps(energy, startEnergy), _mm_cmpneq_ps(startEnergy, zero));
            t = _mm_and_ps(t, _mm_cmpord_ps(t, t));
            t = _mm_min_ps(_mm_max_ps(t, zero), _mm_set1_ps(1.0f));
            alignas(16) float frames[4];
            _mm_store_ps(frames, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), t), _mm_set1_ps(s.totalFrames)));
            __m128 t0 = _mm_loadu_ps(&s.tiles[FrameOf(frames[0], s.tileCount)].x);
            __m128 t1 = _mm_loadu_ps(&s.tiles[FrameOf(frames[1], s.tileCount)].x);
            __m128 t2 = _mm_loadu_ps(&s.tiles[FrameOf(frames[2], s.tileCount)].x);
            __m128 t3 = _mm_loadu_ps(&s.tiles[FrameOf(frames[3], s.tileCount)].x);
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            uMin = t0;
            vMin = t1;
            uMax = _mm_add_ps(t0, t2);
            vMax = _mm_add_ps(t1, t3);
        }
        if (s.swapRedBlue)
        {
            const __m128i c = _mm_castps_si128(color);
            color = _mm_castsi128_ps(
                _mm_or_si128(_mm_and_si128(c, _mm_set1_epi32(int(0xFF00FF00u))),
                             _mm_or_si128(_mm_srli_epi32(_mm_and_si128(c, _mm_set1_epi32(0x00FF0000)), 16),
                                          _mm_slli_epi32(_mm_and_si128(c, _mm_set1_epi32(0xFF)), 16))));
        }

        Lanes3 c0, c1, c2, c3;
        int drawn = 0xF;
        if constexpr (kStretched)
        {
            const __m128 relx = _mm_sub_ps(vx, _mm_set1_ps(s.cameraShift.x));
            const __m128 rely = _mm_sub_ps(vy, _mm_set1_ps(s.cameraShift.y));
            const __m128 relz = _mm_sub_ps(vz, _mm_set1_ps(s.cameraShift.z));
            const __m128 speed2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(relx, relx), _mm_mul_ps(rely, rely)),
                                             _mm_mul_ps(relz, relz));
            __m128 k =
                _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(s.lengthScale), size), ReciprocalSqrt4(speed2)),
                           _mm_set1_ps(s.velocityScale));
            k = _mm_and_ps(k, _mm_cmpgt_ps(speed2, _mm_set1_ps(0.00001f)));
            if constexpr (kMode == 3)
                k = _mm_xor_ps(k, _mm_set1_ps(-0.0f));
            const __m128 dx = _mm_mul_ps(relx, k), dy = _mm_mul_ps(rely, k), dz = _mm_mul_ps(relz, k);
            const Lanes3 end{_mm_add_ps(px, dx), _mm_add_ps(py, dy), _mm_add_ps(pz, dz)};
            // P0 = MV P and P1 = P0 + MV's rotation part times d, grouped as one by one.
            const auto row = [&](int r, __m128& p0r, __m128& p1r)
            {
                const __m128 m0 = mvBroadcast[r][0], m1 = mvBroadcast[r][1], m2 = mvBroadcast[r][2];
                p0r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, px), _mm_mul_ps(m1, py)),
                                 _mm_add_ps(_mm_mul_ps(m2, pz), mvBroadcast[r][3]));
                p1r = _mm_add_ps(
                    p0r, _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, dx), _mm_mul_ps(m1, dy)), _mm_mul_ps(m2, dz)));
            };
            Lanes3 p0, p1;
            row(0, p0.x, p1.x);
            row(1, p0.y, p1.y);
            row(2, p0.z, p1.z);
            const __m128 h = _mm_mul_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(p1.z, scaleA), scaleB), size), half);
            __m128 qx, qy;
            if constexpr (kMode == 1)
            {
                __m128 ex = _mm_sub_ps(p1.x, p0.x), ey = _mm_sub_ps(p1.y, p0.y);
                const __m128 none =
                    _mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_set1_ps(0.00001f));
                ex = SelectLanes(none, _mm_set1_ps(1.0f), ex);
                ey = _mm_andnot_ps(none, ey);
                const __m128 scale =
                    _mm_mul_ps(h, ReciprocalSqrt4(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey))));
                qx = _mm_mul_ps(_mm_xor_ps(ey, _mm_set1_ps(-0.0f)), scale);
                qy = _mm_mul_ps(ex, scale);
            }
            else
            {
                // a = P0 with each component's magnitude raised to at least 0.01, its sign kept.
                const auto raise = [](__m128 v)
                {
                    const __m128 small = _mm_cmplt_ps(particle_math::Abs4(v), _mm_set1_ps(0.01f));
                    return SelectLanes(small,
                                       _mm_or_ps(_mm_and_ps(v, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.01f)), v);
                };
                const __m128 ax = raise(p0.x), ay = raise(p0.y), az = raise(p0.z);
                const __m128 ex = _mm_sub_ps(p0.x, p1.x), ey = _mm_sub_ps(p0.y, p1.y),
                             ez = _mm_sub_ps(p0.z, p1.z);
                const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, ez), _mm_mul_ps(az, ey));
                const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, ex), _mm_mul_ps(ax, ez));
                const __m128 length2 = _mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy));
                drawn = _mm_movemask_ps(
                    _mm_and_ps(_mm_cmpgt_ps(length2, zero), _mm_cmple_ps(length2, _mm_set1_ps(3.4e38f))));
                const __m128 scale = _mm_mul_ps(h, ReciprocalSqrt4(length2));
                qx = _mm_mul_ps(cx, scale);
                qy = _mm_mul_ps(cy, scale);
            }
            Lanes3 w0{px, py, pz}, w1 = end;
            if (!s.identityM)
            {
                w0 = TransformPoints(s.m, w0);
                w1 = TransformPoints(s.m, end);
            }
            const __m128 sx = _mm_add_ps(_mm_mul_ps(rx, qx), _mm_mul_ps(ux, qy));
            const __m128 sy = _mm_add_ps(_mm_mul_ps(ry, qx), _mm_mul_ps(uy, qy));
            const __m128 sz = _mm_add_ps(_mm_mul_ps(rz, qx), _mm_mul_ps(uz, qy));
            c0 = {_mm_add_ps(w0.x, sx), _mm_add_ps(w0.y, sy), _mm_add_ps(w0.z, sz)};
            c1 = {_mm_add_ps(w1.x, sx), _mm_add_ps(w1.y, sy), _mm_add_ps(w1.z, sz)};
            c2 = {_mm_sub_ps(w1.x, sx), _mm_sub_ps(w1.y, sy), _mm_sub_ps(w1.z, sz)};
            c3 = {_mm_sub_ps(w0.x, sx), _mm_sub_ps(w0.y, sy), _mm_sub_ps(w0.z, sz)};
        }
        else
        {
            Lanes3 w{px, py, pz};
            if (!s.identityM)
                w = TransformPoints(s.m, w);
            const __m128 depth = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(s.d0), w.x), _mm_mul_ps(_mm_set1_ps(s.d1), w.y)),
                           _mm_mul_ps(_mm_set1_ps(s.d2), w.z)),
                _mm_set1_ps(s.d3));
            const __m128 h =
                _mm_mul_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(depth, scaleA), scaleB), size), half);
            // Sines and cosines as SinCosBlock takes them.
            const __m128 usable = _mm_cmplt_ps(particle_math::Abs4(rotation), _mm_set1_ps(2.6e7f));
            const __m128 turns = _mm_and_ps(_mm_mul_ps(rotation, _mm_set1_ps(0.15915494f)), usable);
            const __m128 sn = particle_math::SinCosReduced4(turns, -0.25f);
            const __m128 cs = particle_math::SinCosReduced4(turns, 0.0f);
            const __m128 rotated = _mm_cmpneq_ps(rotation, zero);
            const auto turn = [&](__m128 a, __m128 b, bool minus)
            {
                const __m128 r = minus ? _mm_sub_ps(_mm_mul_ps(a, cs), _mm_mul_ps(b, sn))
                                       : _mm_add_ps(_mm_mul_ps(a, cs), _mm_mul_ps(b, sn));
                return SelectLanes(rotated, r, a);
            };
            const __m128 erx = _mm_mul_ps(turn(rx, ux, true), h), ery = _mm_mul_ps(turn(ry, uy, true), h),
                         erz = _mm_mul_ps(turn(rz, uz, true), h);
            const __m128 eux = _mm_mul_ps(turn(ux, rx, false), h), euy = _mm_mul_ps(turn(uy, ry, false), h),
                         euz = _mm_mul_ps(turn(uz, rz, false), h);
            const Lanes3 lo{_mm_sub_ps(w.x, erx), _mm_sub_ps(w.y, ery), _mm_sub_ps(w.z, erz)};
            const Lanes3 hi{_mm_add_ps(w.x, erx), _mm_add_ps(w.y, ery), _mm_add_ps(w.z, erz)};
            c0 = {_mm_add_ps(lo.x, eux), _mm_add_ps(lo.y, euy), _mm_add_ps(lo.z, euz)};
            c1 = {_mm_add_ps(hi.x, eux), _mm_add_ps(hi.y, euy), _mm_add_ps(hi.z, euz)};
            c2 = {_mm_sub_ps(hi.x, eux), _mm_sub_ps(hi.y, euy), _mm_sub_ps(hi.z, euz)};
            c3 = {_mm_sub_ps(lo.x, eux), _mm_sub_ps(lo.y, euy), _mm_sub_ps(lo.z, euz)};
        }

        // Lane k's quad at its slot: the drawn lanes before it, packed.
        float* q[4];
        q[0] = reinterpret_cast<float*>(out + 4 * written);
        for (int k = 1; k < 4; ++k)
            q[k] = q[k - 1] + 36 * ((drawn >> (k - 1)) & 1);
        written += kDrawnCount[drawn];
        // The quad's 36 floats as nine rows of four, each row one transpose of four lanes:
        // p0 n | n c uMin vMax | p1 | n c uMax vMax | p2 | n c uMax vMin | p3 | n c uMin vMin.
        const auto store = [&](int row, __m128 r0, __m128 r1, __m128 r2, __m128 r3)
        {
            _mm_storeu_ps(q[0] + 4 * row, r0);
            _mm_storeu_ps(q[1] + 4 * row, r1);
            _mm_storeu_ps(q[2] + 4 * row, r2);
            _mm_storeu_ps(q[3] + 4 * row, r3);
        };
        // Rows that are half the camera's back vector take two lanes per particle from a pair of
        // unpacks instead of a full transpose: (pair, constant) or (constant, pair).
        const auto pairThenConstant = [&](int row, __m128 a, __m128 b, __m128 constant)
        {
            const __m128 lo = _mm_unpacklo_ps(a, b), hi = _mm_unpackhi_ps(a, b);
            store(row, _mm_shuffle_ps(lo, constant, _MM_SHUFFLE(1, 0, 1, 0)),
                  _mm_shuffle_ps(lo, constant, _MM_SHUFFLE(1, 0, 3, 2)),
                  _mm_shuffle_ps(hi, constant, _MM_SHUFFLE(1, 0, 1, 0)),
                  _mm_shuffle_ps(hi, constant, _MM_SHUFFLE(1, 0, 3, 2)));
        };
        const auto constantThenPair = [&](int row, __m128 constant, __m128 lo, __m128 hi)
        {
            store(row, _mm_shuffle_ps(constant, lo, _MM_SHUFFLE(1, 0, 1, 0)),
                  _mm_shuffle_ps(constant, lo, _MM_SHUFFLE(3, 2, 1, 0)),
                  _mm_shuffle_ps(constant, hi, _MM_SHUFFLE(1, 0, 1, 0)),
                  _mm_shuffle_ps(constant, hi, _MM_SHUFFLE(3, 2, 1, 0)));
        };
        const __m128 nxy = _mm_unpacklo_ps(nx, ny), nyz = _mm_unpacklo_ps(ny, nz); // (x, y, x, y), (y, z, y, z)
        const __m128 nzColorLo = _mm_unpacklo_ps(nz, color), nzColorHi = _mm_unpackhi_ps(nz, color);
        const __m128 uvMinLo = _mm_unpacklo_ps(uMin, vMin), uvMinHi = _mm_unpackhi_ps(uMin, vMin);
        const auto emit = [&](int row, __m128 a, __m128 b, __m128 c, __m128 d)
        {
            _MM_TRANSPOSE4_PS(a, b, c, d);
            store(row, a, b, c, d);
        };
        emit(0, c0.x, c0.y, c0.z, nx);
        constantThenPair(1, nyz, _mm_unpacklo_ps(color, uMin), _mm_unpackhi_ps(color, uMin));
        emit(2, vMax, c1.x, c1.y, c1.z);
        constantThenPair(3, nxy, nzColorLo, nzColorHi);
        emit(4, uMax, vMax, c2.x, c2.y);
        pairThenConstant(5, c2.z, nx, nyz);
        emit(6, color, uMax, vMin, c3.x);
        pairThenConstant(7, c3.y, c3.z, nxy);
        store(8, _mm_shuffle_ps(nzColorLo, uvMinLo, _MM_SHUFFLE(1, 0, 1, 0)),
              _mm_shuffle_ps(nzColorLo, uvMinLo, _MM_SHUFFLE(3, 2, 3, 2)),
              _mm_shuffle_ps(nzColorHi, uvMinHi, _MM_SHUFFLE(1, 0, 1, 0)),
              _mm_shuffle_ps(nzColorHi, uvMinHi, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    return written;
}

int Generate(const LegacyParticleRenderData& data, const LegacyParticle* particles, int count,
             const Rectf* tiles, int tileCount, bool swapRedBlue, LegacyParticleVertex* out, bool fourAtATime)
{
    if (particles == nullptr || count <= 0 || out == nullptr)
        return 0;
    GeometrySetup s;
    MakeGeometrySetup(data, tiles, tileCount, swapRedBlue, s);
    // Sorted billboards: farthest (most negative camera depth) first.
    dynamic_array<LegacyParticle> sorted(kMemTempAlloc);
    if (s.mode == 2)
    {
        SortLegacyParticlesBackToFront(s.mv, particles, count, sorted);
        particles = sorted.data();
    }
    int blocks = fourAtATime && s.mode >= 0 && s.mode <= 3 ? count & ~3 : 0;
    int written = 0;
    switch (blocks > 0 ? s.mode : -1)
    {
    case 0:
    case 2:
        written = WriteFourAtATime<0>(s, particles, blocks, out);
        break;
    case 1:
        written = WriteFourAtATime<1>(s, particles, blocks, out);
        break;
    case 3:
        written = WriteFourAtATime<3>(s, particles, blocks, out);
        break;
    default:
        blocks = 0;
        break;
    }
    return WriteOneByOne(s, particles, blocks, count, out, written);
}
} // namespace

int GenerateLegacyParticleGeometry(const LegacyParticleRenderData& data, const LegacyParticle* particles,
                                   int count, const Rectf* tiles, int tileCount, bool swapRedBlue,
                                   LegacyParticleVertex* out)
{
    return Generate(data, particles, count, tiles, tileCount, swapRedBlue, out, true);
}

int GenerateLegacyParticleGeometryOneByOne(const LegacyParticleRenderData& data,
                                           const LegacyParticle* particles, int count, const Rectf* tiles,
                                           int tileCount, bool swapRedBlue, LegacyParticleVertex* out)
{
    return Generate(data, particles, count, tiles, tileCount, swapRedBlue, out, false);
}
