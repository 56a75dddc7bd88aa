/*
 * Turns an array of particles into camera-space-sized quads, four vertices per particle, ready for
 * a vertex buffer. The geometry function derives the camera's world axes from the inverted view
 * matrix, then picks the quad's two edge directions by stretch mode: camera axes, the velocity, or
 * axes of the particle matrix. Mode 2 first runs the particles through the back-to-front sort, and
 * the loop then reads the sorted copy. The tile function builds the table of texture rectangles
 * that the geometry function can index by a particle's age. Everything passes through arguments,
 * so no state is kept between calls.
 */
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
// Takes the top three rows, so columns 0 to 2 give a matrix's axes with any scale left in, and
// column 3 its translation.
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
    // Green and alpha stay in place while the outer two bytes of the other pair trade: 0x44332211
    // becomes 0x44112233.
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
    // The values shared by the four corners are prepared once per quad; a tail holds the normal's
    // y and z, the colour bits and u, in the order they lie in memory.
    __m128 normal;
    __m128 tailMin, tailMax;
    float vMin, vMax;

    QuadWriter(const Vector3f& n, uint32_t color, const Rectf& uv)
    {
        normal = Load3(n);
        // The colour's bits are copied, not converted, so that they can ride in a float lane; no
        // arithmetic may touch that lane.
        float c;
        std::memcpy(&c, &color, 4);
        tailMin = _mm_setr_ps(n.y, n.z, c, uv.x);
        tailMax = _mm_setr_ps(n.y, n.z, c, uv.x + uv.width);
        vMin = uv.y;
        vMax = uv.y + uv.height;
    }
    [[gnu::always_inline]] void Vertex(uint8_t* out, __m128 position, __m128 tail, float v) const
    {
        // The two shuffles give (x, y, z, nx). The position's fourth lane is dropped, so callers
        // need not care what it holds.
        const __m128 high = _mm_shuffle_ps(position, normal, _MM_SHUFFLE(0, 0, 2, 2)); // (z, z, nx, nx)
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(position, high, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), tail);
        std::memcpy(out + 32, &v, 4);
    }
    [[gnu::always_inline]] void Quad(LegacyParticleVertex* quad, __m128 c0, __m128 c1, __m128 c2, __m128 c3) const
    {
        // The stores in Vertex and the fixed steps of 36 bytes below depend on this layout; a
        // change to the vertex struct has to change them as well. The last store ends exactly at
        // byte 36, so nothing past the quad is written.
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
    // The last block may hold fewer than four particles: with 6 particles the second call has n =
    // 2, and the unused lanes stay at angle 0.
    alignas(16) float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k)
        angles[k] = p[k].rotation;
    const __m128 a = _mm_load_ps(angles);
    const __m128 usable = _mm_cmplt_ps(particle_math::Abs4(a), _mm_set1_ps(2.6e7f)); // false for NaN too
    // Radians become turns through 1 / (2 pi). The sine is then the cosine taken a quarter turn
    // earlier, which is the -0.25 offset below.
    const __m128 turns = _mm_and_ps(_mm_mul_ps(a, _mm_set1_ps(0.15915494f)), usable);
    // Masked lanes have turns 0: sine 0, cosine 1.
    _mm_storeu_ps(sines, particle_math::SinCosReduced4(turns, -0.25f));
    _mm_storeu_ps(cosines, particle_math::SinCosReduced4(turns, 0.0f));
}

// 1 / sqrt(x) for x > 0: the estimate and one Newton step (about 23 bits), without the division
// and square root that would otherwise bound the stretched modes.
[[gnu::always_inline]] inline float ReciprocalSqrt(float x)
{
    // Zero must be kept out by the caller: the estimate would be infinite and the Newton step
    // would turn it into NaN.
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
    // Negative floats grow in magnitude as their bits grow, so all their bits are flipped; the
    // others just get the top bit set. -2 maps to 0x3FFFFFFF, -1 to 0x407FFFFF and 1 to
    // 0xBF800000, which is ascending.
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

// The sort moves these 8-byte pairs instead of whole particles; the index finds the particle
// afterwards.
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
    // Counts do not depend on the order of the keys, so the histograms for the later passes stay
    // valid after the earlier passes have moved them.
    uint32_t histograms[kPasses][2048] = {};
    for (int i = 0; i < count; ++i)
    {
        const uint32_t key = keys[i].key;
        ++histograms[0][key & 2047u];
        ++histograms[1][(key >> 11) & 2047u];
        // Only 10 bits remain for the last pass, so no mask is needed to stay inside the table.
        ++histograms[2][key >> 22];
    }
    for (uint32_t(&histogram)[2048] : histograms)
    {
        // Counts become start offsets: 2, 0, 3 turns into 0, 2, 2.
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
        // Reading forwards keeps keys with equal digits in their order. The later passes rely on
        // that, and particles of equal depth keep their incoming order.
        for (int i = 0; i < count; ++i)
            to[offsets[(from[i].key >> shift) & 2047u]++] = from[i];
        std::swap(from, to);
    }
    // Three passes end in scratch.
    std::memcpy(static_cast<void*>(keys), from, sizeof(SortKey) * size_t(count));
}
} // namespace

// Clamps both counts to at least 1 in the caller's variables. A single tile succeeds with an empty
// table, which the geometry function treats as the full texture; too many tiles fail, also with an
// empty table.
bool GenerateLegacyParticleUVTiles(int& xTile, int& yTile, dynamic_array<Rectf>& tiles)
{
    xTile = std::max(xTile, 1);
    yTile = std::max(yTile, 1);
    tiles.clear();
    // The product is taken in 64 bits so that two large counts cannot overflow before the limit is
    // tested.
    const int64_t n = int64_t(xTile) * int64_t(yTile);
    if (n == 1)
        return true;
    if (n > kMaxLegacyParticleTiles)
        return false;
    tiles.resize_uninitialized(size_t(n));
    const float width = 1.0f / float(xTile);
    const float height = 1.0f / float(yTile);
    // Tiles run left to right, starting from the row with the highest v. With 4 by 2 tiles, tile 0
    // starts at (0, 0.5) and tile 5 at (0.25, 0).
    for (int64_t i = 0; i < n; ++i)
        tiles[size_t(i)] = Rectf(float(i % xTile) / float(xTile),
                                 1.0f - height - float(i / xTile) / float(yTile), width, height);
    return true;
}

void SortLegacyParticlesBackToFront(const Matrix4x4f& particleToCamera, const LegacyParticle* particles, int count,
                                    dynamic_array<LegacyParticle>& sorted)
{
    // The output is cleared before the input is read, so particles must not point into sorted.
    sorted.clear();
    if (particles == nullptr || count <= 0)
        return;
    // Keys of a few particles stay on the stack (below 2000 bytes).
    constexpr int kStackKeys = 124;
    // The first half holds the keys and the second half the sort's scratch space, here and in the
    // heap version.
    SortKey stackKeys[2 * kStackKeys];
    dynamic_array<SortKey> heapKeys(kMemTempAlloc);
    SortKey* keys = stackKeys;
    if (count > kStackKeys)
    {
        heapKeys.resize_uninitialized(2 * size_t(count));
        keys = heapKeys.data();
    }
    // The translation is left out because it adds the same amount to every depth and so does not
    // affect the order. Ascending keys put the most negative depth, the farthest particle, first.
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

// The caller provides room for 4 * count vertices. The result is the number of quads written,
// packed from the start of out; mode 3 can skip particles, so it may be less than count.
int GenerateLegacyParticleGeometry(const LegacyParticleRenderData& data, const LegacyParticle* particles, int count,
                                   const Rectf* tiles, int tileCount, bool swapRedBlue, LegacyParticleVertex* out)
{
    if (particles == nullptr || count <= 0 || out == nullptr)
        return 0;
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f& m = data.useWorldSpace ? identity : data.particleToWorld;
    // The zero tolerance matters: the transform is skipped only for an exact identity, where
    // leaving it out changes nothing.
    const bool identityM = data.useWorldSpace || m.IsIdentity(0.0f);
    const Matrix4x4f& v = data.worldToCamera;
    Matrix4x4f c;
    // c maps camera space to world space, so its columns are the camera's axes in the world. If
    // the view matrix has no inverse, the world axes stand in for them.
    if (!InvertMatrix4x4Full(v, c))
        c.SetIdentity();
    const Vector3f right = Column(c, 0), up = Column(c, 1), back = Column(c, 2);
    const __m128 right4 = Load3(right), up4 = Load3(up);
    const Vector3f cameraShift = data.cameraVelocity * data.cameraVelocityScale;
    // Particle space to camera space: m is applied first, then the view.
    Matrix4x4f mv = v;
    mv *= m;
    const __m128 mv0 = Load3(Column(mv, 0)), mv1 = Load3(Column(mv, 1)), mv2 = Load3(Column(mv, 2)),
                 mv3 = Load3(Column(mv, 3));
    const int mode = data.stretchMode;
    // The depth of a world point: V's third row.
    const float d0 = v.Get(2, 0), d1 = v.Get(2, 1), d2 = v.Get(2, 2), d3 = v.Get(2, 3);
    // These give an upper limit on size, linear in camera depth, which is negative in front of the
    // camera. With scaleA = -0.1 and scaleB = 0, a particle of size 3 at depth -10 is limited to 1
    // and reaches 0.5 each way from its centre.
    const float scaleA = data.sizeScaleA, scaleB = data.sizeScaleB;

    Vector3f a1(0, 0, 0), a2(0, 0, 0);
    if (mode == 4)
    {
        // The quad lies in the plane of the matrix's x and z axes, whatever way the camera faces.
        // The columns are not normalized, so the matrix's scale carries into the quad.
        a1 = Column(m, 0);
        a2 = Column(m, 2);
    }
    else if (mode == 5)
    {
        // The quad stands along the matrix's y axis and turns about it towards the view. When the
        // view runs along that axis the cross product vanishes and a1 is zero, so the quad
        // collapses to a line but is still written and counted.
        a2 = Column(m, 1);
        const Vector3f forward = m.MultiplyVector3(RotateByQuaternion(data.cameraRotation, Vector3f(0, 0, 1)));
        const Vector3f side = Cross(a2, forward);
        const float length = Magnitude(side);
        a1 = length > 0.00001f ? side / length : Vector3f(0, 0, 0);
    }

    // Sorted billboards: farthest (most negative camera depth) first.
    dynamic_array<LegacyParticle> sorted(kMemTempAlloc);
    // The array is declared outside this block because particles points into it for the rest of
    // the function. The angles are read after this switch, so they match the sorted order.
    if (mode == 2)
    {
        SortLegacyParticlesBackToFront(mv, particles, count, sorted);
        particles = sorted.data();
    }

    const Rectf fullTexture(0.0f, 0.0f, 1.0f, 1.0f);
    const bool animated = tiles != nullptr && tileCount > 0;
    const float totalFrames = float(data.totalFrames);
    const bool rotating = mode == 0 || mode == 2 || mode == 4 || mode == 5;
    // Refilled at every fourth particle and indexed by i & 3 in between. The loop's early continue
    // occurs in mode 3, which does not use them.
    float sines[4] = {}, cosines[4] = {};
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        if (rotating && (i & 3) == 0)
            SinCosBlock(particles + i, std::min(count - i, 4), sines, cosines);
        Rectf uv = fullTexture;
        if (animated)
        {
            // t is the share of energy left. With 16 tiles and totalFrames 32, energy 0.5 of 2
            // gives t = 0.25, frame 24 and tile 8; at energy 0 frame 32 wraps to tile 0. NaN is
            // replaced before the clamp, which would let it through to the integer conversion.
            float t = p.startEnergy != 0.0f ? p.energy / p.startEnergy : 0.0f;
            t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
            const int frame = std::max(int((1.0f - t) * totalFrames), 0);
            uv = tiles[frame % tileCount];
        }
        const uint32_t color = VertexColor(p.color, swapRedBlue);
        // Indexed by quads written, not by i, so a skipped particle leaves no gap.
        LegacyParticleVertex* quad = out + 4 * written;
        if (mode == 1 || mode == 3)
        {
            // The streak has length lengthScale * size + velocityScale * speed. For rel (3, 4, 0),
            // size 2 and scales 1 and 0.5, k is 2 / 5 + 0.5 = 0.9 and d is (2.7, 3.6, 0), of
            // length 4.5. A nearly still particle gets k = 0, which also keeps zero out of the
            // reciprocal root.
            const Vector3f rel = p.velocity - cameraShift;
            const float speed2 = SqrMagnitude(rel);
            const float k =
                speed2 > 0.00001f ? data.lengthScale * p.size * ReciprocalSqrt(speed2) + data.velocityScale : 0.0f;
            // Mode 1 stretches ahead along the relative velocity, mode 3 trails behind it.
            const Vector3f d = mode == 1 ? rel * k : rel * -k;
            const Vector3f end = p.position + d;
            // P1 = MV P + MV's rotation part times d.
            const __m128 p04 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(mv0, _mm_set1_ps(p.position.x)),
                                                     _mm_mul_ps(mv1, _mm_set1_ps(p.position.y))),
                                          _mm_add_ps(_mm_mul_ps(mv2, _mm_set1_ps(p.position.z)), mv3));
            const __m128 p14 = _mm_add_ps(p04, _mm_add_ps(_mm_add_ps(_mm_mul_ps(mv0, _mm_set1_ps(d.x)),
                                                                     _mm_mul_ps(mv1, _mm_set1_ps(d.y))),
                                                          _mm_mul_ps(mv2, _mm_set1_ps(d.z))));
            const float p1z = _mm_cvtss_f32(_mm_shuffle_ps(p14, p14, _MM_SHUFFLE(2, 2, 2, 2)));
            // The size limit is taken at the far end of the streak, not at the particle's
            // position.
            const float h = std::min(p.size, p1z * scaleA + scaleB) * 0.5f;
            float qx, qy;
            if (mode == 1)
            {
                alignas(16) float e[4];
                _mm_store_ps(e, _mm_sub_ps(p14, p04));
                float ex = e[0], ey = e[1];
                // A streak with almost no extent on screen has no direction to be perpendicular
                // to, so the camera's x axis is used and the side points up. Otherwise the side is
                // the screen direction turned a quarter: (3, 4) with h = 0.5 gives (-0.4, 0.3).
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
                // The eye is the origin of camera space, so a is close to the ray to the particle,
                // and its cross product with the streak is perpendicular to both. That turns the
                // quad's width across the line of sight.
                const __m128 e = _mm_sub_ps(p04, p14);
                // The cross product a x e; only its x and y are used.
                const __m128 cr =
                    _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)),
                                          _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 1, 0, 2))),
                               _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)),
                                          _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 0, 2, 1))));
                const float cx = _mm_cvtss_f32(cr);
                const float cy = _mm_cvtss_f32(_mm_shuffle_ps(cr, cr, _MM_SHUFFLE(1, 1, 1, 1)));
                // A still particle has e = 0 and ends here without a quad. The comparisons are
                // negated so that NaN is skipped too.
                const float length2 = cx * cx + cy * cy;
                // Past FLT_MAX the estimate is 0: such a side has no usable direction either.
                if (!(length2 > 0.0f) || !(length2 <= 3.4e38f))
                    continue;
                const float scale = h * ReciprocalSqrt(length2);
                qx = cx * scale;
                qy = cy * scale;
            }
            // C is affine: C (P + q) = C P + R q.x + U q.y, and C (MV X) = M X.
            const Vector3f w0 = identityM ? p.position : m.MultiplyPoint3(p.position);
            const Vector3f w1 = identityM ? end : m.MultiplyPoint3(end);
            // The side offset is built from the camera's world axes and added to both ends, so u
            // runs along the streak from the particle's position to its far end and v runs across
            // it.
            const __m128 side = _mm_add_ps(_mm_mul_ps(right4, _mm_set1_ps(qx)), _mm_mul_ps(up4, _mm_set1_ps(qy)));
            const __m128 w04 = Load3(w0), w14 = Load3(w1);
            QuadWriter(back, color, uv)
                .Quad(quad, _mm_add_ps(w04, side), _mm_add_ps(w14, side), _mm_sub_ps(w14, side), _mm_sub_ps(w04, side));
        }
        else if (mode == 4 || mode == 5)
        {
            const Vector3f w = identityM ? p.position : m.MultiplyPoint3(p.position);
            Vector3f b1 = a1, b2 = a2;
            float depth = d0 * w.x + d1 * w.y + d2 * w.z + d3;
            if (p.rotation == 0.0f)
                depth -= p.size * 0.70710677f;
            else
            {
                // Turns the two axes within their own plane: a quarter turn gives b1 = a2 and b2 =
                // -a1.
                const float sn = sines[i & 3], cs = cosines[i & 3];
                b1 = a1 * cs + a2 * sn;
                b2 = a2 * cs - a1 * sn;
            }
            const __m128 h = _mm_set1_ps(std::min(p.size, depth * scaleA + scaleB) * 0.5f);
            const __m128 e1 = _mm_mul_ps(Load3(b1), h), e2 = _mm_mul_ps(Load3(b2), h), w4 = Load3(w);
            const __m128 lo = _mm_sub_ps(w4, e1), hi = _mm_add_ps(w4, e1);
            QuadWriter(back, color, uv)
                .Quad(quad, _mm_add_ps(lo, e2), _mm_add_ps(hi, e2), _mm_sub_ps(hi, e2), _mm_sub_ps(lo, e2));
        }
        else
        {
            const Vector3f w = identityM ? p.position : m.MultiplyPoint3(p.position);
            const __m128 h = _mm_set1_ps(std::min(p.size, (d0 * w.x + d1 * w.y + d2 * w.z + d3) * scaleA + scaleB) * 0.5f);
            __m128 r = right4, u = up4;
            if (p.rotation != 0.0f)
            {
                const __m128 c4 = _mm_set1_ps(cosines[i & 3]), s4 = _mm_set1_ps(sines[i & 3]);
                // Here a quarter turn gives r = -up and u = right, the opposite sense to modes 4
                // and 5 relative to their axes. At rotation 0 the camera axes are used as they
                // are.
                r = _mm_sub_ps(_mm_mul_ps(right4, c4), _mm_mul_ps(up4, s4));
                u = _mm_add_ps(_mm_mul_ps(up4, c4), _mm_mul_ps(right4, s4));
            }
            const __m128 er = _mm_mul_ps(r, h), eu = _mm_mul_ps(u, h), w4 = Load3(w);
            // The corners go around the quad from the left end of the upper edge, matching the
            // order of texture coordinates that Quad expects.
            const __m128 lo = _mm_sub_ps(w4, er), hi = _mm_add_ps(w4, er);
            QuadWriter(back, color, uv)
                .Quad(quad, _mm_add_ps(lo, eu), _mm_add_ps(hi, eu), _mm_sub_ps(hi, eu), _mm_sub_ps(lo, eu));
        }
        ++written;
    }
    return written;
}
