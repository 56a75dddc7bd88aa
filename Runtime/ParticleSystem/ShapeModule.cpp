/*
 * Places newborn particles on a shape and turns their velocities along its direction, in groups of
 * four. PlaceParticles works on a copy of the module's random state: a group's position and
 * direction are sampled in shape space, WriteDrawnGroup blends, scales, rotates and writes them,
 * and the state is stored back. Mesh shapes first need UpdateMeshCache to resolve the mesh and
 * build a triangle table, then AcquireMeshData to hold the vertex data while particles are placed
 * and ReleaseMeshData to let go of it. The order of the random draws is part of the result, so
 * reordering them changes what a given seed produces.
 */
#include "Runtime/ParticleSystem/ShapeModule.h"

#include "Runtime/Core/Math/TriangleStrips.h"
#include "Runtime/Meshes/BlendShapeApplication.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshSkinning.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace particle_math;

namespace
{
constexpr float kShapeTwoPi = 6.2831853f;
constexpr float kShapeNormalizeMin = 1e-5f;

inline __m128 ShapeSet(float v)
{
    return _mm_set1_ps(v);
}
inline __m128 ShapeLerp4(__m128 a, __m128 b, __m128 t)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}
// Bitwise, so a mask lane has to be all ones or all zeros, as the SSE comparisons produce.
inline __m128 ShapeSelect(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128 ShapeLengthSquared(const ParticleVector4x3& v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}
// v / |v| where |v|^2 > 1e-5, else the fallback.
inline ParticleVector4x3 ShapeSafeNormalize(const ParticleVector4x3& v, const Vector3f& fallback)
{
    const __m128 lengthSquared = ShapeLengthSquared(v);
    // The limit applies to the squared length, so vectors shorter than about 0.00316 take the
    // fallback; whatever the reciprocal root gave for them is masked out.
    const __m128 use = _mm_cmpgt_ps(lengthSquared, ShapeSet(kShapeNormalizeMin));
    const __m128 inverse = Rsqrt4(lengthSquared);
    return {ShapeSelect(use, _mm_mul_ps(v.x, inverse), ShapeSet(fallback.x)), ShapeSelect(use, _mm_mul_ps(v.y, inverse), ShapeSet(fallback.y)),
            ShapeSelect(use, _mm_mul_ps(v.z, inverse), ShapeSet(fallback.z))};
}
// The 2D form of SafeNormalize with the fallback (0, 0).
inline void ShapeSafeNormalize2D(__m128& x, __m128& y)
{
    const __m128 lengthSquared = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
    const __m128 use = _mm_cmpgt_ps(lengthSquared, ShapeSet(kShapeNormalizeMin));
    const __m128 inverse = Rsqrt4(lengthSquared);
    // Masking with and turns a too short lane into 0, which is the fallback here.
    x = _mm_and_ps(use, _mm_mul_ps(x, inverse));
    y = _mm_and_ps(use, _mm_mul_ps(y, inverse));
}
inline ParticleVector4x3 ShapeBlend(const ParticleVector4x3& a, const ParticleVector4x3& b, float t)
{
    const __m128 amount = ShapeSet(t);
    return {ShapeLerp4(a.x, b.x, amount), ShapeLerp4(a.y, b.y, amount), ShapeLerp4(a.z, b.z, amount)};
}
// The upper-left 3x3 of E times v; v itself for the identity (local simulation space).
inline bool IsIdentity3x3(const Matrix4x4f& E)
{
    // The comparison is exact. A matrix that is off by a rounding error merely takes the general
    // path and pays for the multiplication.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (E.Get(r, c) != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}
inline ParticleVector4x3 ShapeRotate(const Matrix4x4f& E, const ParticleVector4x3& v)
{
    // The translation column is left out, so the same function serves directions and position
    // offsets.
    ParticleVector4x3 out;
    __m128* rows[3] = {&out.x, &out.y, &out.z};
    for (int r = 0; r < 3; ++r)
        *rows[r] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ShapeSet(E.Get(r, 0)), v.x), _mm_mul_ps(ShapeSet(E.Get(r, 1)), v.y)),
                              _mm_mul_ps(ShapeSet(E.Get(r, 2)), v.z));
    return out;
}
// Replaces the coordinate of the lanes whose k equals axis with half, keeping its sign bit.
inline __m128 ShapeToFace(__m128 coordinate, __m128i k, int axis, float half, bool onAxis)
{
    // With onAxis one coordinate per lane is pushed out and the point lands on a face. Without it
    // the other two coordinates are pushed out, which leaves the point on an edge parallel to axis
    // k.
    const __m128 matches = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(axis)));
    const __m128 pick = onAxis ? matches : _mm_andnot_ps(matches, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    // Copies the sign bit onto half: −0.2 becomes −half. half must not be negative, which holds
    // for the box sizes CheckConsistency leaves.
    const __m128 signedHalf = _mm_or_ps(_mm_and_ps(coordinate, ShapeSet(-0.0f)), ShapeSet(half));
    return ShapeSelect(pick, signedHalf, coordinate);
}
} // namespace

// ---- Random building blocks (inlined into the placement loop; the public forms call them)

namespace
{

template <typename R>
[[gnu::always_inline]] inline ParticleVector4x3 DrawUnitVector4(R& random)
{
    // A uniform height z and a uniform angle give uniform directions, because slices of equal
    // height cut equal areas from a sphere. The height takes the first draw and the angle the
    // second.
    const __m128 z = _mm_sub_ps(ShapeSet(1.0f), _mm_mul_ps(ShapeSet(2.0f), random.NextFloat4()));
    const __m128 t = _mm_mul_ps(ShapeSet(kShapeTwoPi), _mm_sub_ps(ShapeSet(1.0f), random.NextFloat4()));
    // The max keeps a small negative value caused by rounding out of the square root.
    const __m128 r = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(ShapeSet(1.0f), _mm_mul_ps(z, z)), _mm_setzero_ps()));
    __m128 sine, cosine;
    SinCos4(t, sine, cosine);
    return {_mm_mul_ps(r, cosine), _mm_mul_ps(r, sine), z};
}

template <typename R>
[[gnu::always_inline]] inline ParticleVector4x3 DrawPointInSphere4(R& random, float lo, float hi)
{
    const ParticleVector4x3 v = DrawUnitVector4(random);
    const __m128 u = random.NextFloat4();
    // s is uniform between lo and hi, and its cube root as the radius fills the volume evenly.
    // With lo = 0.005 the smallest radius is about 0.171.
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), ShapeSet(hi)), _mm_mul_ps(u, ShapeSet(lo)));
    const __m128 scale = Cbrt4(s);
    return {_mm_mul_ps(v.x, scale), _mm_mul_ps(v.y, scale), _mm_mul_ps(v.z, scale)};
}

template <typename R>
[[gnu::always_inline]] inline void DrawUnitCircle4(R& random, __m128& x, __m128& y)
{
    const __m128 t = _mm_mul_ps(ShapeSet(kShapeTwoPi), _mm_sub_ps(ShapeSet(1.0f), random.NextFloat4()));
    // The sine goes to y and the cosine to x.
    SinCos4(t, y, x);
}

template <typename R>
[[gnu::always_inline]] inline void DrawPointInDisc4(R& random, float lo, float hi, __m128& x, __m128& y)
{
    DrawUnitCircle4(random, x, y);
    const __m128 u = random.NextFloat4();
    // As in the sphere, but area grows with the square of the radius, so the root is a square
    // root: lo = 0.005 leaves a hole of radius 0.0707.
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), ShapeSet(hi)), _mm_mul_ps(u, ShapeSet(lo)));
    const __m128 scale = _mm_sqrt_ps(s);
    x = _mm_mul_ps(x, scale);
    y = _mm_mul_ps(y, scale);
}

template <typename R>
[[gnu::always_inline]] inline __m128 DrawLerp4(R& random, __m128 a, __m128 b)
{
    // Runs from b at u = 0 to a at u = 1. Swapping the arguments keeps the range but maps a given
    // draw to another value.
    const __m128 u = random.NextFloat4();
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), b), _mm_mul_ps(u, a));
}

template <typename R>
[[gnu::always_inline]] inline __m128i DrawIntRange4(R& random, uint32_t lo, uint32_t hi)
{
    // Drawn before the range is looked at, so the sequence advances by the same amount for an
    // empty range too.
    const __m128i w = random.NextUInt4();
    if (lo == 0 && hi == 3)
    {
        // The box faces' draw: w mod 3 exactly as w - 3 floor(w / 3), the quotient from the
        // 64-bit product with ceil(2^33 / 3) (even and odd lanes apart: SSE2 multiplies two).
        const __m128i magic = _mm_set1_epi32(static_cast<int>(0xAAAAAAABu));
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(w, magic), 33);
        const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(w, 32), magic), 33);
        // The shift leaves a quotient in the low half of its 64-bit lane and zeros above, so the
        // odd pair can be moved up and merged with or.
        const __m128i quotient = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
        // For w = 7 the quotient is 2, three times that is 6, and the remainder is 1.
        const __m128i threeQ = _mm_add_epi32(quotient, _mm_add_epi32(quotient, quotient));
        return _mm_sub_epi32(w, threeQ);
    }
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), w);
    // hi is excluded. A reversed range counts down from lo: lo = 5 and hi = 2 give 5, 4 or 3.
    // Equal ends give lo and avoid a remainder by zero.
    for (uint32_t& word : words)
        word = lo < hi ? lo + word % (hi - lo) : hi < lo ? lo - word % (lo - hi) : lo;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

// (1 − u) × half − u × half for one axis.
template <typename R>
[[gnu::always_inline]] inline __m128 DrawBoxAxis4(R& random, float half)
{
    // Runs from +half at u = 0 to −half at u = 1.
    const __m128 u = random.NextFloat4();
    return _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), ShapeSet(half)), _mm_mul_ps(u, ShapeSet(half)));
}

template <typename R>
[[gnu::always_inline]] inline ParticleVector4x3 DrawPointInBox4(R& random, const Vector3f& h)
{
    ParticleVector4x3 p;
    // z takes the first draw, then y, then x; another order would give a seeded system different
    // points.
    p.z = DrawBoxAxis4(random, h.z);
    p.y = DrawBoxAxis4(random, h.y);
    p.x = DrawBoxAxis4(random, h.x);
    return p;
}

// The box surface and edges with the plain direction: the direction is the same for every
// particle, so its normalization is done once, and the loop keeps the array pointers and the
// half extents in registers. The draws and the arithmetic are those of the general loop.
[[gnu::always_inline]] inline void PlaceBoxGroups(ParticleLaneRandom& random, const Matrix4x4f& E, bool rotates, const Vector3f& S,
                                                  const Vector3f& h, bool face, ParticleSystemParticles& particles, size_t first,
                                                  size_t count)
{
    const __m128 zero = _mm_setzero_ps();
    // Goes through the same normalization as the general loop instead of writing (0, 0, 1), so
    // that rounding comes out the same on both paths.
    const ParticleVector4x3 d = ShapeSafeNormalize({zero, zero, ShapeSet(1.0f)}, Vector3f(1.0f, 0.0f, 0.0f));
    float* const position[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    float* const velocity[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const __m128 sx = ShapeSet(S.x), sy = ShapeSet(S.y), sz = ShapeSet(S.z);
    for (size_t index = first; index < count; index += 4)
    {
        // Box point first, then the axis choice: the order SampleGroup uses, so both loops place a
        // group alike from the same random state.
        ParticleVector4x3 p = DrawPointInBox4(random, h);
        const __m128i k = DrawIntRange4(random, 0, 3);
        p.x = ShapeToFace(p.x, k, 0, h.x, face);
        p.y = ShapeToFace(p.y, k, 1, h.y, face);
        p.z = ShapeToFace(p.z, k, 2, h.z, face);
        // Scaling comes before the rotation, because S stretches along the shape's own axes.
        p = {_mm_mul_ps(p.x, sx), _mm_mul_ps(p.y, sy), _mm_mul_ps(p.z, sz)};

        ParticleVector4x3 v{_mm_load_ps(velocity[0] + index), _mm_load_ps(velocity[1] + index), _mm_load_ps(velocity[2] + index)};
        // The velocity on entry counts for its length alone: that is the start speed, and the
        // direction is replaced.
        const __m128 speed = _mm_sqrt_ps(ShapeLengthSquared(v));
        v = {_mm_mul_ps(d.x, speed), _mm_mul_ps(d.y, speed), _mm_mul_ps(d.z, speed)};
        if (rotates)
        {
            v = ShapeRotate(E, v);
            p = ShapeRotate(E, p);
        }
        _mm_store_ps(velocity[0] + index, v.x);
        _mm_store_ps(velocity[1] + index, v.y);
        _mm_store_ps(velocity[2] + index, v.z);
        // Positions are added to, so the offset lands on whatever start position the stream
        // already holds, while the velocity above is overwritten.
        _mm_store_ps(position[0] + index, _mm_add_ps(_mm_load_ps(position[0] + index), p.x));
        _mm_store_ps(position[1] + index, _mm_add_ps(_mm_load_ps(position[1] + index), p.y));
        _mm_store_ps(position[2] + index, _mm_add_ps(_mm_load_ps(position[2] + index), p.z));
    }
}
} // namespace

// The public forms instantiate the same templates with ParticleRandom that the placement loops
// instantiate with ParticleLaneRandom, so both share one arithmetic.
ParticleVector4x3 RandomUnitVector4(ParticleRandom& random)
{
    return DrawUnitVector4(random);
}
ParticleVector4x3 RandomPointInSphere4(ParticleRandom& random, float lo, float hi)
{
    return DrawPointInSphere4(random, lo, hi);
}
void RandomUnitCircle4(ParticleRandom& random, __m128& x, __m128& y)
{
    DrawUnitCircle4(random, x, y);
}
void RandomPointInDisc4(ParticleRandom& random, float lo, float hi, __m128& x, __m128& y)
{
    DrawPointInDisc4(random, lo, hi, x, y);
}
__m128 RandomLerp4(ParticleRandom& random, __m128 a, __m128 b)
{
    return DrawLerp4(random, a, b);
}
__m128i RandomIntRange4(ParticleRandom& random, uint32_t lo, uint32_t hi)
{
    return DrawIntRange4(random, lo, hi);
}
ParticleVector4x3 RandomPointInBox4(ParticleRandom& random, const Vector3f& halfExtents)
{
    return DrawPointInBox4(random, halfExtents);
}

// ---- Settings

ShapeModule::ShapeModule() : ParticleSystemModule(false)
{
    Reset();
    // Gives the random state a defined value until AwakeFromLoad seeds it from the main settings.
    ResetSeed(0);
}

void ShapeModule::Reset()
{
    // The base class is constructed disabled; the shape is on by default, and this line is what
    // turns it on.
    m_Enabled = true;
    type = kShapeConeBase;
    radius = 1.0f;
    angle = 25.0f;
    length = 5.0f;
    boxX = boxY = boxZ = 1.0f;
    arc = 360.0f;
    placementMode = 0;
    mesh = PPtr<Mesh>();
    meshRenderer = PPtr<MeshRenderer>();
    skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>();
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    meshScale = 1.0f;
    useMeshMaterialIndex = false;
    useMeshColors = true;
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
}

void ShapeModule::CheckConsistency()
{
    // Bounds the type as a number; placement and sampling still return without effect for a value
    // that has no shape.
    type = std::clamp(type, 0, 16);
    placementMode = std::clamp(placementMode, 0, 2);
    // NaN fails value >= lo and so becomes lo. std::clamp would hand the NaN back.
    auto clampSafe = [](float value, float lo, float hi) { return !(value >= lo) ? lo : value > hi ? hi : value; };
    angle = clampSafe(angle, 0.0f, 90.0f);
    arc = clampSafe(arc, 0.0f, 360.0f);
    randomDirectionAmount = clampSafe(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = clampSafe(sphericalDirectionAmount, 0.0f, 1.0f);
    if (!(radius > 0.01f))
        radius = 0.01f;
    // The negated comparison sends negative sizes and NaN to 0. A size of 0 is allowed and
    // flattens the shape.
    for (float* size : {&length, &boxX, &boxY, &boxZ})
        if (!(*size > 0.0f))
            *size = 0.0f;
    // The sub-mesh count is known just while a mesh is resolved; UpdateMeshCache repeats this
    // clamp when one is. The inner max keeps the upper bound from falling below 0 for a mesh
    // without sub-meshes.
    if (m_CachedMesh != nullptr)
        meshMaterialIndex = std::clamp(meshMaterialIndex, 0, std::max(0, m_CachedMesh->GetSubMeshCount() - 1));
}

template <typename TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(meshScale, "m_MeshScale");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    // Pads after the three bools so that the floats behind them start on their boundary; reader
    // and writer both depend on it.
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    // Older data kept a switch; data without it keeps the amount read (or the default).
    if constexpr (requires { transfer.IsFileVersionAtMost(2); })
        if (transfer.IsFileVersionAtMost(2))
        {
            bool randomDirection = false;
            transfer.Transfer(randomDirection, "randomDirection");
            if (transfer.DidReadLastField())
                randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
        }
}

// The template body lives in this source file, so a transfer type that is missing from this list
// would fail to link.
template void ShapeModule::Transfer(SafeReadTransfer&);
template void ShapeModule::Transfer(SwappedStreamReadTransfer&);
template void ShapeModule::Transfer(TypeTreeTransfer&);
template void ShapeModule::Transfer(RemapTransfer&);
template void ShapeModule::Transfer(StreamReadTransfer&);
template void ShapeModule::Transfer(StreamWriteTransfer&);

void ShapeModule::ResetSeed(int32_t randomSeed)
{
    // The signed seed is taken bit for bit (−1 becomes 0xFFFFFFFF) and the other three words are
    // fixed, so equal seeds restart the same sequence.
    const uint32_t seeds[4] = {static_cast<uint32_t>(randomSeed), 0, 0, 0};
    m_Random.SetSeed(seeds);
}

void ShapeModule::ResetSeed(const ParticleSystemMainSettings& mainSettings)
{
    ResetSeed(mainSettings.randomSeed);
}

void ShapeModule::AwakeFromLoad(ParticleSystem* system, const ParticleSystemMainSettings& mainSettings)
{
    // The user node may still sit in the list of a mesh from before the load, so it is taken out
    // before it is given its owner.
    m_MeshUser.Unlink();
    // Has to be set before UpdateMeshCache, which registers for mesh changes just when a system is
    // known.
    m_System = system;
    m_MeshUser.object = system;
    UpdateMeshCache();
    ResetSeed(mainSettings);
}

// ---- Placement

[[gnu::always_inline]] inline bool ShapeModule::SampleGroup(ParticleLaneRandom& random, ParticleVector4x3& p, ParticleVector4x3& d, float& randomAmount,
                              float sinA, float cosA) const
{
    // Fills p and d in shape space; d need not have unit length yet. randomAmount arrives as the
    // module's setting and goes back as what WriteGroup still has to blend. A type without a case
    // returns false before drawing.
    const float R = radius;
    const Vector3f h(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f);
    const __m128 zero = _mm_setzero_ps();
    auto coneDirection = [&](__m128 x, __m128 y) {
        // Tilts outwards in proportion to the distance from the centre: at 25 degrees the rim
        // point (1, 0) gives (0.423, 0, 0.906), and the centre points straight along z.
        return ParticleVector4x3{_mm_mul_ps(ShapeSet(sinA), x), _mm_mul_ps(ShapeSet(sinA), y), ShapeSet(cosA)};
    };
    switch (type)
    {
        case kShapeSphereVolume:
        case kShapeHemisphereVolume:
        case kShapeSphereSurface:
        case kShapeHemisphereSurface:
        {
            const bool volume = type == kShapeSphereVolume || type == kShapeHemisphereVolume;
            const ParticleVector4x3 v = volume ? DrawPointInSphere4(random, 0.005f, 1.0f) : DrawUnitVector4(random);
            p = {_mm_mul_ps(ShapeSet(R), v.x), _mm_mul_ps(ShapeSet(R), v.y), _mm_mul_ps(ShapeSet(R), v.z)};
            // Mirroring the lower half upwards keeps the distribution even without rejecting
            // draws.
            if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
                p.z = Abs4(p.z);
            // Points straight away from the centre; the length is taken out when the group is
            // written.
            d = p;
            return true;
        }
        case kShapeConeBase:
        case kShapeConeBaseRim:
        {
            __m128 cx, cy;
            if (type == kShapeConeBase)
                DrawPointInDisc4(random, 0.005f, 1.0f, cx, cy);
            else
            {
                DrawUnitCircle4(random, cx, cy);
                // Brings the point back to unit length after rounding in the sine and cosine.
                ShapeSafeNormalize2D(cx, cy);
            }
            __m128 ex = cx, ey = cy;
            // The cone bases blend towards a second disc point, not towards a direction on the
            // full sphere. A mix of two disc points stays on the disc, so the result stays inside
            // the cone's opening. The position keeps the first point.
            if (randomDirectionAmount > 0.0f)
            {
                __m128 c2x, c2y;
                DrawPointInDisc4(random, 0.005f, 1.0f, c2x, c2y);
                ex = ShapeLerp4(cx, c2x, ShapeSet(randomDirectionAmount));
                ey = ShapeLerp4(cy, c2y, ShapeSet(randomDirectionAmount));
            }
            p = {_mm_mul_ps(ShapeSet(R), cx), _mm_mul_ps(ShapeSet(R), cy), zero};
            d = coneDirection(ex, ey);
            randomAmount = 0.0f; // the blend is applied here
            return true;
        }
        case kShapeBoxVolume:
            p = DrawPointInBox4(random, h);
            d = {zero, zero, ShapeSet(1.0f)};
            return true;
        case kShapeConeVolume:
        case kShapeConeVolumeRim:
        {
            __m128 cx, cy;
            if (type == kShapeConeVolume)
                DrawPointInDisc4(random, 0.005f, 1.0f, cx, cy);
            else
            {
                DrawUnitCircle4(random, cx, cy);
                ShapeSafeNormalize2D(cx, cy);
            }
            d = coneDirection(cx, cy);
            // Distance along the slanted direction, not height, which is why the direction is
            // normalized before it is multiplied by l.
            const __m128 l = _mm_mul_ps(random.NextFloat4(), ShapeSet(length));
            const ParticleVector4x3 n = ShapeSafeNormalize(d, Vector3f(0.0f, 0.0f, 0.0f));
            p = {_mm_add_ps(_mm_mul_ps(ShapeSet(R), cx), _mm_mul_ps(n.x, l)), _mm_add_ps(_mm_mul_ps(ShapeSet(R), cy), _mm_mul_ps(n.y, l)),
                 _mm_mul_ps(n.z, l)};
            return true;
        }
        case kShapeCircleArea:
        case kShapeCircleRim:
        {
            const float arcRadians = static_cast<float>(double(arc) / 360.0 * 2.0 * 3.14159265358979323846);
            const __m128 t = DrawLerp4(random, zero, ShapeSet(arcRadians));
            // The radius is drawn linearly, unlike the cone base's disc, so points lie denser
            // towards the centre: about half of them fall within half the radius, which is a
            // quarter of the area.
            const __m128 rho = type == kShapeCircleArea ? DrawLerp4(random, ShapeSet(0.005f), ShapeSet(R)) : ShapeSet(R);
            __m128 sine, cosine;
            SinCos4(t, sine, cosine);
            p = {_mm_mul_ps(rho, cosine), _mm_mul_ps(rho, sine), zero};
            d = p;
            return true;
        }
        case kShapeLineSegment:
            p = {DrawLerp4(random, ShapeSet(-R), ShapeSet(R)), zero, zero};
            d = {zero, ShapeSet(1.0f), zero};
            return true;
        case kShapeBoxSurface:
        case kShapeBoxEdges:
        {
            p = DrawPointInBox4(random, h);
            // The axis is chosen with equal chance whatever the box's proportions, so a thin side
            // receives as many points as a broad one.
            const __m128i k = DrawIntRange4(random, 0, 3);
            const bool face = type == kShapeBoxSurface;
            p.x = ShapeToFace(p.x, k, 0, h.x, face);
            p.y = ShapeToFace(p.y, k, 1, h.y, face);
            p.z = ShapeToFace(p.z, k, 2, h.z, face);
            d = {zero, zero, ShapeSet(1.0f)};
            return true;
        }
        default:
            return false;
    }
}

[[gnu::always_inline]] inline void ShapeModule::WriteGroup(ParticleLaneRandom& random, const Matrix4x4f& E, bool rotates, const Vector3f& S,
                             ParticleSystemParticles& particles, size_t index, ParticleVector4x3 p, ParticleVector4x3 d,
                             float randomAmount, bool writeRotationAxis) const
{
    // Drawn after the sample's own numbers and skipped when there is nothing to blend, so an
    // amount of 0 uses up no random values.
    const ParticleVector4x3 drawn = randomAmount > 0.0f ? DrawUnitVector4(random) : ParticleVector4x3{};
    WriteDrawnGroup(E, rotates, S, particles, index, p, d, drawn, randomAmount, writeRotationAxis);
}

// The common last step of the analytic and the mesh shapes. index must be a multiple of four, and
// the whole group is written, including lanes beyond the last particle. The order matters: the
// blends need p before scaling, and the outputs need d after the blends.
[[gnu::always_inline]] inline void ShapeModule::WriteDrawnGroup(const Matrix4x4f& E, bool rotates, const Vector3f& S,
                                                                ParticleSystemParticles& particles, size_t index, ParticleVector4x3 p,
                                                                ParticleVector4x3 d, const ParticleVector4x3& drawn, float randomAmount,
                                                                bool writeRotationAxis) const
{
    d = ShapeSafeNormalize(d, Vector3f(1.0f, 0.0f, 0.0f));
    // The blend is not brought back to unit length: two directions at right angles mixed half and
    // half have length 0.707, and a speed of 2 becomes 1.41.
    if (randomAmount > 0.0f)
        d = ShapeBlend(d, drawn, randomAmount);
    // Leans the direction away from the shape's origin, measured before the scale is applied.
    if (sphericalDirectionAmount > 0.0f)
        d = ShapeBlend(d, ShapeSafeNormalize(p, Vector3f(1.0f, 0.0f, 0.0f)), sphericalDirectionAmount);
    p = {_mm_mul_ps(p.x, ShapeSet(S.x)), _mm_mul_ps(p.y, ShapeSet(S.y)), _mm_mul_ps(p.z, ShapeSet(S.z))};

    ParticleVector4x3 velocity{_mm_load_ps(particles.velocity[0].data() + index),
                               _mm_load_ps(particles.velocity[1].data() + index),
                               _mm_load_ps(particles.velocity[2].data() + index)};
    // The incoming velocity supplies the speed; its direction is dropped. S does not enter, so a
    // larger shape does not launch faster particles.
    const __m128 speed = _mm_sqrt_ps(ShapeLengthSquared(velocity));
    velocity = {_mm_mul_ps(d.x, speed), _mm_mul_ps(d.y, speed), _mm_mul_ps(d.z, speed)};
    if (rotates)
        velocity = ShapeRotate(E, velocity);
    _mm_store_ps(particles.velocity[0].data() + index, velocity.x);
    _mm_store_ps(particles.velocity[1].data() + index, velocity.y);
    _mm_store_ps(particles.velocity[2].data() + index, velocity.z);

    const ParticleVector4x3 q = rotates ? ShapeRotate(E, p) : p;
    const __m128 moved[3] = {q.x, q.y, q.z};
    for (int c = 0; c < 3; ++c)
    {
        float* position = particles.position[c].data() + index;
        _mm_store_ps(position, _mm_add_ps(_mm_load_ps(position), moved[c]));
    }

    if (alignToDirection && particles.usesRotation3D)
    {
        const __m128 zero = _mm_setzero_ps();
        // The cross product of the y axis and d. It vanishes when d points straight up or down,
        // and the select below then takes the x axis crossed with d instead.
        ParticleVector4x3 right{d.z, zero, _mm_sub_ps(zero, d.x)};
        const __m128 use = _mm_cmpgt_ps(ShapeLengthSquared(right), ShapeSet(kShapeNormalizeMin));
        const ParticleVector4x3 normalized = ShapeSafeNormalize(right, Vector3f(0.0f, 0.0f, 0.0f));
        right = {ShapeSelect(use, normalized.x, zero), ShapeSelect(use, normalized.y, _mm_sub_ps(zero, d.z)),
                 ShapeSelect(use, normalized.z, d.y)};
        // The y component of d crossed with right. For d = (0, 0, 1), right is (1, 0, 0) and n is
        // 1, so X gains atan2(0, 1) = 0 and Y gains atan2(0, −1), half a turn.
        const __m128 n = _mm_sub_ps(_mm_mul_ps(d.z, right.x), _mm_mul_ps(right.z, d.x));
        float* rx = particles.rotation[0].data() + index;
        float* ry = particles.rotation[1].data() + index;
        _mm_store_ps(rx, _mm_add_ps(_mm_load_ps(rx), Atan2_4(_mm_sub_ps(zero, d.y), n)));
        _mm_store_ps(ry, _mm_add_ps(_mm_load_ps(ry), Atan2_4(_mm_sub_ps(zero, right.z), _mm_sub_ps(zero, right.x))));
    }

    if (writeRotationAxis && particles.usesAxisOfRotation)
    {
        const __m128 zero = _mm_setzero_ps();
        // The z axis crossed with d: the axis is perpendicular to the flight direction and lies in
        // the shape's xy plane.
        ParticleVector4x3 axis{_mm_sub_ps(zero, d.y), d.x, zero};
        // For a unit d, 0.01 means a sine of 0.1, about 5.7 degrees from z. Closer than that, the
        // y axis crossed with the placed offset takes over.
        const __m128 small = _mm_cmple_ps(ShapeLengthSquared(axis), ShapeSet(0.01f));
        axis = {ShapeSelect(small, q.z, axis.x), ShapeSelect(small, zero, axis.y), ShapeSelect(small, _mm_sub_ps(zero, q.x), axis.z)};
        const __m128 lengthSquared = ShapeLengthSquared(axis);
        // Still too short when the offset lies near the y axis or the origin; the axis is then y
        // itself, which also keeps the reciprocal root of a tiny value out of the result.
        const __m128 degenerate = _mm_cmple_ps(lengthSquared, ShapeSet(0.01f));
        const __m128 inverse = Rsqrt4(lengthSquared);
        axis = {ShapeSelect(degenerate, zero, _mm_mul_ps(axis.x, inverse)),
                ShapeSelect(degenerate, ShapeSet(1.0f), _mm_mul_ps(axis.y, inverse)),
                ShapeSelect(degenerate, zero, _mm_mul_ps(axis.z, inverse))};
        const __m128 stored[3] = {axis.x, axis.y, axis.z};
        ParticleSystemParticles::StoreVector3Group(particles.axisOfRotation, index, stored);
    }
}

void ShapeModule::PlaceParticles(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles, const Matrix4x4f& E, size_t first,
                                 bool writeRotationAxis)
{
    PlaceParticles(mainSettings, state, particles, E, first, particles.array_size(), writeRotationAxis);
}

void ShapeModule::PlaceParticles(const ParticleSystemMainSettings&, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles, const Matrix4x4f& E, size_t first, size_t end,
                                 bool writeRotationAxis)
{
    if (type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer)
    {
        // The mesh path has its own loop, guards and handling of the random state.
        PlaceMeshParticles(state, particles, E, first, end, writeRotationAxis);
        return;
    }
    if (type < 0 || type > kShapeBoxEdges)
        return;
    const float a = static_cast<float>(double(angle) / 360.0 * 2.0 * 3.14159265358979323846);
    // The angle is the same for the whole call, so its sine and cosine are computed once and
    // handed to the samples.
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    const size_t count = std::min(end, particles.array_size());
    // In local simulation space E often does not rotate, and the test saves the products for each
    // group.
    const bool rotates = !IsIdentity3x3(E);
    // A local copy is advanced and written back by StoreTo. Leaving the loop without that would
    // repeat the same draws in the next call.
    ParticleLaneRandom random(m_Random);
    // Box faces and edges without direction blends or rotation outputs take their own loop.
    const bool plainBox = (type == kShapeBoxSurface || type == kShapeBoxEdges) && !(randomDirectionAmount > 0.0f) &&
                          !(sphericalDirectionAmount > 0.0f) && !(alignToDirection && particles.usesRotation3D) &&
                          !(writeRotationAxis && particles.usesAxisOfRotation);
    // The test above lists what PlaceBoxGroups leaves out: both blends, the alignment and the
    // rotation axis. An output added to WriteDrawnGroup has to be added to that test as well, or
    // plain boxes will miss it.
    if (plainBox)
    {
        PlaceBoxGroups(random, E, rotates, state.shapeScale, Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f),
                       type == kShapeBoxSurface, particles, first, count);
        random.StoreTo(m_Random);
        return;
    }
    // first has to be a multiple of four for the aligned loads; the last group may reach into the
    // padding.
    for (size_t index = first; index < count; index += 4)
    {
        ParticleVector4x3 p, d;
        float randomAmount = randomDirectionAmount;
        // The type does not change during the loop, so a refusal comes with the first group,
        // before a draw.
        if (!SampleGroup(random, p, d, randomAmount, sinA, cosA))
            break;
        WriteGroup(random, E, rotates, state.shapeScale, particles, index, p, d, randomAmount, writeRotationAxis);
    }
    random.StoreTo(m_Random);
}

// ---- Bounds

void ShapeModule::CalculateBounds(MinMaxAABB& box, const Vector3f& S, float minDistance, float maxDistance) const
{
    // Starts from the box of the start positions and grows it by the directions times the
    // distances travelled. The distances may be negative, which means flight against the
    // direction.
    const float R = radius;
    const float L = length;
    const float a = static_cast<float>(double(angle) / 360.0 * 2.0 * 3.14159265358979323846);
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    const Vector3f h(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f);
    Vector3f lo, hi;
    switch (type)
    {
        case kShapeSphereVolume:
        case kShapeSphereSurface: lo = Vector3f(-R, -R, -R); hi = Vector3f(R, R, R); break;
        case kShapeHemisphereVolume:
        case kShapeHemisphereSurface: lo = Vector3f(-R, -R, 0.0f); hi = Vector3f(R, R, R); break;
        case kShapeConeBase:
        case kShapeConeBaseRim: lo = Vector3f(-R, -R, -0.0f); hi = Vector3f(R, R, 0.0f); break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
            // Mesh bounds come from the cache, so UpdateMeshCache has to have run for them to
            // describe the current mesh.
            lo = m_CachedMeshBounds.GetMin();
            hi = m_CachedMeshBounds.GetMax();
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeRim:
        {
            // The widest ring is at the far end: radius 1, angle 25 degrees and length 5 give 1 +
            // 0.423 × 5 = 3.11, at height 4.53.
            const float q = R + sinA * L;
            lo = Vector3f(-q, -q, -0.0f);
            hi = Vector3f(q, q, cosA * L);
            break;
        }
        case kShapeCircleArea:
        // The flat axis gets a small thickness so that the box has some volume there.
        case kShapeCircleRim: lo = Vector3f(-R, -R, -0.1f); hi = Vector3f(R, R, 0.1f); break;
        case kShapeLineSegment: lo = Vector3f(-R, -0.1f, -0.1f); hi = Vector3f(R, 0.1f, 0.1f); break;
        case kShapeBoxVolume:
        case kShapeBoxSurface:
        case kShapeBoxEdges: lo = Vector3f(-h.x, -h.y, -h.z); hi = h; break;
        // An unknown type keeps the caller's box as the starting shape.
        default: lo = box.m_Min; hi = box.m_Max; break;
    }
    for (int i = 0; i < 3; ++i)
    {
        lo[i] *= S[i];
        hi[i] *= S[i];
    }
    box.m_Min = lo;
    box.m_Max = hi;

    Vector3f dlo(-1.0f, -1.0f, -1.0f), dhi(1.0f, 1.0f, 1.0f);
    const bool coneBase = type == kShapeConeBase || type == kShapeConeBaseRim;
    if (randomDirectionAmount > 0.0f && !coneBase)
    {
        // Random directions can point anywhere, so the full −1 to 1 range applies and the sign of
        // the distances has no meaning. The cone bases are left out because their blend stays
        // inside the cone.
        minDistance = std::fabs(minDistance);
        maxDistance = std::fabs(maxDistance);
    }
    else
        switch (type)
        {
            case kShapeHemisphereVolume:
            case kShapeHemisphereSurface: dlo = Vector3f(-1.0f, -1.0f, 0.0f); break;
            case kShapeConeBase:
            case kShapeConeBaseRim:
            case kShapeConeVolume:
            // The upper z is 1 and not cosA, because a particle from the centre flies straight
            // along z.
            case kShapeConeVolumeRim: dlo = Vector3f(-sinA, -sinA, 0.0f); dhi = Vector3f(sinA, sinA, 1.0f); break;
            case kShapeBoxVolume:
            case kShapeBoxSurface:
            case kShapeBoxEdges: dlo = Vector3f(0.0f, 0.0f, 0.0f); dhi = Vector3f(0.0f, 0.0f, 1.0f); break;
            case kShapeLineSegment: dlo = Vector3f(0.0f, 0.0f, 0.0f); dhi = Vector3f(0.0f, 1.0f, 0.0f); break;
            default:
                // The remaining known shapes can fly in several directions and keep the full
                // range; an unknown type adds no flight.
                if (type > kShapeBoxEdges || type < 0)
                    dlo = dhi = Vector3f(0.0f, 0.0f, 0.0f);
                break;
        }
    box.Encapsulate(lo + dlo * maxDistance);
    box.Encapsulate(hi + dhi * maxDistance);
    Vector3f nearLo, nearHi;
    for (int i = 0; i < 3; ++i)
    {
        // A negative distance swaps the ends: dlo = 0, dhi = 1 and −2 give 0 and −2, so the pair
        // is sorted before it enters the box.
        const float x = dlo[i] * minDistance;
        const float y = dhi[i] * minDistance;
        nearLo[i] = std::min(x, y);
        nearHi[i] = std::max(x, y);
    }
    box.Encapsulate(nearLo);
    box.Encapsulate(nearHi);
}

// ---- Mesh emission

namespace
{
inline bool IsMeshShapeType(int32_t type)
{
    return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
}

// The index range of a sub-mesh inside the index data: none past the data's end.
uint32_t MeshShapeIndexCount(const SharedMeshData& data, const SubMesh& sub)
{
    // BuildTriangleTable reads a 0 here as damaged data when the sub-mesh itself claims to have
    // indices.
    if (data.m_IndexBuffer.empty() || sub.firstByte >= data.m_IndexBuffer.size())
        return 0;
    // The lowest bit of the offset is cleared so that 16-bit reads start at an even byte;
    // MeshShapeIndices masks it the same way, and the two must agree. With 100 bytes of data and
    // an offset of 90, at most 5 indices are left.
    const size_t available = (data.m_IndexBuffer.size() - (sub.firstByte & ~1u)) / sizeof(uint16_t);
    return static_cast<uint32_t>(std::min<size_t>(sub.indexCount, available));
}

const uint16_t* MeshShapeIndices(const SharedMeshData& data, const SubMesh& sub)
{
    // Does no range check of its own: the caller needs a non-zero count from MeshShapeIndexCount
    // first.
    return reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + (sub.firstByte & ~1u));
}

// A channel read through its stream's stride: null when absent or not in the format asked.
struct MeshShapeChannel
{
    const uint8_t* base = nullptr;
    uint32_t stride = 0;
};

MeshShapeChannel MeshShapeChannelOf(const VertexData& data, int channel, int format, int dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    // A channel with more components than asked is accepted; the stride steps over the surplus.
    if (info.dimension == 0 || info.format != format || info.dimension < dimension || data.GetDataPtr() == nullptr)
        return {};
    return {data.GetChannelDataPtr(channel), data.GetChannelStride(channel)};
}

inline Vector3f ReadMeshVector(const MeshShapeChannel& channel, uint32_t vertex)
{
    float v[3];
    // memcpy asks nothing of the address's alignment, whatever stride the vertex format has.
    std::memcpy(v, channel.base + size_t(channel.stride) * vertex, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

inline float MeshTriangleArea(const MeshShapeChannel& positions, const uint16_t* corners)
{
    return TriangleArea3D(ReadMeshVector(positions, corners[0]), ReadMeshVector(positions, corners[1]),
                          ReadMeshVector(positions, corners[2]));
}

inline uint8_t MaterialColourByte(float c)
{
    // NaN fails the first comparison and gives 0. A value of 0.5 becomes 127.5 + 0.5 = 128.
    const float clamped = !(c >= 0.0f) ? 0.0f : c > 1.0f ? 1.0f : c;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// x (.) y: the exactly rounded x * y / 255.
inline uint32_t ByteProduct(uint32_t x, uint32_t y)
{
    // 128 × 128 gives g = 16512 and the result 64, where 16384 / 255 is 64.25. A factor of 255
    // returns the other factor unchanged, which makes white neutral.
    const uint32_t g = x * y + 128u;
    return (g + (g >> 8)) >> 8;
}

// The mesh a shape type names, with its bounds; null when it does not resolve.
Mesh* ResolveShapeMesh(const ShapeModule& shape, AABB& bounds)
{
    // Reset first, so an unresolved reference yields default bounds and not those of an earlier
    // mesh.
    bounds = AABB();
    if (shape.type == kShapeSkinnedMeshRenderer)
    {
        SkinnedMeshRenderer* skinned = shape.skinnedMeshRenderer;
        if (skinned == nullptr)
            return nullptr;
        Mesh* mesh = skinned->GetSharedMesh();
        // Taken from the renderer and not from the mesh, since skinning can move vertices away
        // from the mesh's own box.
        if (mesh != nullptr)
            bounds = skinned->GetLocalBounds();
        return mesh;
    }
    if (shape.type == kShapeMeshRenderer)
    {
        MeshRenderer* meshRenderer = shape.meshRenderer;
        if (meshRenderer == nullptr)
            return nullptr;
        PPtr<Mesh> shared;
        // The renderer hands out an instance ID, and the PPtr resolves it to the object.
        shared.SetInstanceID(meshRenderer->GetSharedMesh());
        Mesh* mesh = shared;
        if (mesh != nullptr)
        {
            // The renderer refreshes its bounds lazily, with its world bounds.
            meshRenderer->GetWorldAABB();
            bounds = meshRenderer->GetRendererData().localAABB;
        }
        return mesh;
    }
    Mesh* mesh = shape.mesh;
    if (mesh != nullptr)
        bounds = mesh->GetLocalAABB();
    return mesh;
}
} // namespace

ShapeModule::~ShapeModule()
{
    ReleaseMeshData();
}

// Forgets the resolved mesh and its table together, so that neither can be used without the other.
// Held vertex data and the user registration stay as they are.
void ShapeModule::ClearMeshCache()
{
    m_CachedMesh = nullptr;
    m_CachedMeshBounds = AABB();
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    m_TableVertexCount = 0;
}

void ShapeModule::UpdateMeshCache()
{
    // Resolves the reference anew on each call and fills in the bounds that CalculateBounds reads.
    m_CachedMesh = ResolveShapeMesh(*this, m_CachedMeshBounds);
    if (m_CachedMesh != nullptr)
    {
        // Mesh changes reach the owning system through the user list.
        m_MeshUser.Unlink();
        if (m_System != nullptr)
            m_CachedMesh->AddObjectUser(m_MeshUser);
        // Comes before the table is built, because the index may select the one sub-mesh that
        // enters it.
        meshMaterialIndex = std::clamp(meshMaterialIndex, 0, std::max(0, m_CachedMesh->GetSubMeshCount() - 1));
    }
    BuildTriangleTable();
}

// Works in two passes over the chosen sub-meshes: the first rejects unusable data and counts
// triangles for the reserve, the second appends them. The table is emptied at the start and a
// rejection clears the cached mesh as well, so placement finds either a complete table or nothing.
void ShapeModule::BuildTriangleTable()
{
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    m_TableVertexCount = 0;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const SharedMeshData& data = *mesh->GetSharedMeshData();
    const MeshShapeChannel positions = MeshShapeChannelOf(data.m_VertexData, kShaderChannelVertex, kChannelFormatFloat, 3);
    const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
    const int subMeshCount = static_cast<int>(data.m_SubMeshes.size());
    // A mesh without three-float positions cannot be emitted from: it counts as no mesh.
    if (positions.base == nullptr || subMeshCount == 0)
    {
        ClearMeshCache();
        return;
    }
    // With the switch on, a single sub-mesh feeds the table; otherwise the whole mesh does.
    const int firstSub = useMeshMaterialIndex ? std::clamp(meshMaterialIndex, 0, subMeshCount - 1) : 0;
    const int endSub = useMeshMaterialIndex ? firstSub + 1 : subMeshCount;
    size_t total = 0;
    for (int s = firstSub; s < endSub; ++s)
    {
        const SubMesh& sub = data.m_SubMeshes[size_t(s)];
        const uint32_t count = MeshShapeIndexCount(data, sub);
        if (count == 0 && sub.indexCount != 0)
        {
            // The sub-mesh claims indices that the buffer does not hold. The whole mesh is
            // refused, not just this part.
            ClearMeshCache();
            return;
        }
        if (sub.topology == kPrimitiveTriangles)
            total += count / 3;
        else if (sub.topology == kPrimitiveTriangleStrip)
            total += count != 0 ? size_t(CountTrianglesInStrip(MeshShapeIndices(data, sub), static_cast<int>(count))) : 0;
        else
        {
            // One sub-mesh of lines, points or another topology rules the mesh out.
            ClearMeshCache();
            return;
        }
    }
    m_Triangles.reserve(total);
    // Only the renderer kinds take sub-mesh colours from the renderer's materials.
    Renderer* renderer = nullptr;
    if (type == kShapeMeshRenderer)
        renderer = static_cast<MeshRenderer*>(meshRenderer);
    else if (type == kShapeSkinnedMeshRenderer)
        renderer = static_cast<SkinnedMeshRenderer*>(skinnedMeshRenderer);
    static FastPropertyName colorName, tintName;
    // The names are static, so the lookup happens on the first build and later ones reuse it.
    if (!colorName.IsValid())
    {
        colorName.Init("_Color");
        tintName.Init("_TintColor");
    }
    dynamic_array<uint16_t> stripList(kMemTempAlloc);
    for (int s = firstSub; s < endSub; ++s)
    {
        const SubMesh& sub = data.m_SubMeshes[size_t(s)];
        // White leaves the particle's colour unchanged in the later product; it stays when there
        // is no renderer, material or colour property.
        uint8_t colour[4] = {255, 255, 255, 255};
        if (useMeshColors && renderer != nullptr && s < renderer->GetMaterialCount())
            if (Material* material = renderer->GetMaterial(s))
            {
                // _Color takes precedence, and _TintColor is read when the material lacks it.
                const bool hasColor = material->HasProperty(colorName);
                if (hasColor || material->HasProperty(tintName))
                {
                    const ColorRGBAf c = material->GetColor(hasColor ? colorName : tintName);
                    colour[0] = MaterialColourByte(c.r), colour[1] = MaterialColourByte(c.g);
                    colour[2] = MaterialColourByte(c.b), colour[3] = MaterialColourByte(c.a);
                }
            }
        const uint32_t count = MeshShapeIndexCount(data, sub);
        const uint16_t* indices = count != 0 ? MeshShapeIndices(data, sub) : nullptr;
        // Drops an incomplete triangle at the end: 11 indices give a list of 9.
        uint32_t listCount = count - count % 3;
        if (sub.topology == kPrimitiveTriangleStrip && count != 0)
        {
            // The buffer is sized with the same count the conversion follows, three indices to a
            // triangle.
            listCount = 3u * static_cast<uint32_t>(CountTrianglesInStrip(indices, static_cast<int>(count)));
            stripList.resize_uninitialized(listCount);
            StripToTriangleList(indices, static_cast<int>(count), stripList.data());
            indices = stripList.data();
        }
        for (uint32_t i = 0; i + 3 <= listCount; i += 3)
        {
            const uint16_t* corners = indices + i;
            // Indices past the vertex count would read outside the vertex data.
            if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
                continue;
            // The corners are stored as vertex numbers and not as positions, so placement can read
            // the vertices anew and skin them.
            MeshShapeTriangle triangle;
            std::memcpy(triangle.colour, colour, sizeof(colour));
            std::memcpy(triangle.index, corners, sizeof(triangle.index));
            triangle.area = MeshTriangleArea(positions, corners);
            // Summed in mesh order, while the selection walk sums in sorted order. Rounding can
            // make the two totals differ slightly, which is why the walk has a fallback to the
            // last triangle.
            m_TotalArea += triangle.area;
            m_Triangles.push_back(triangle);
        }
    }
    // The table's order decides which triangle a given draw selects, so a different order changes
    // the placement of a seeded system.
    std::sort(m_Triangles.begin(), m_Triangles.end(), CompareTriangleArea);
    // Set at the end of a successful build. AcquireMeshData compares it with the mesh, and
    // PlaceMeshParticles refuses data with fewer vertices.
    m_TableVertexCount = vertexCount;
}

void ShapeModule::InvalidateMeshCache()
{
    // Dropping the pointer is enough: placement returns without a cached mesh, and the next
    // AcquireMeshData resolves it and rebuilds the table.
    m_CachedMesh = nullptr;
}

void ShapeModule::Cleanup()
{
    ReleaseMeshData();
    // After this the mesh no longer reports its changes to the system.
    m_MeshUser.Unlink();
}

void ShapeModule::AcquireMeshData(const Matrix4x4f& worldToLocal)
{
    // Data that is already held stays in use, so a second call takes no second reference, and one
    // ReleaseMeshData balances them.
    if (!IsMeshShapeType(type) || m_HeldMeshData != nullptr)
        return;
    // The cached mesh can outlast the renderer it came from, so a renderer that no longer resolves
    // drops the cache.
    if ((type == kShapeMeshRenderer && static_cast<MeshRenderer*>(meshRenderer) == nullptr) ||
        (type == kShapeSkinnedMeshRenderer && static_cast<SkinnedMeshRenderer*>(skinnedMeshRenderer) == nullptr))
    {
        ClearMeshCache();
        return;
    }
    if (m_CachedMesh == nullptr)
        UpdateMeshCache();
    if (m_CachedMesh == nullptr)
        return;
    // The table names vertices of the data it was built from: a different count rebuilds it.
    if (m_CachedMesh->GetVertexCount() != m_TableVertexCount)
        BuildTriangleTable();
    // BuildTriangleTable clears the cached mesh when the data no longer qualifies, so the pointer
    // has to be tested again.
    if (m_CachedMesh == nullptr)
        return;
    // The reference keeps the vertex data alive while particles are placed, even if the mesh takes
    // on new data in the meantime.
    m_HeldMeshData = m_CachedMesh->AcquireSharedData();
    if (type == kShapeSkinnedMeshRenderer)
        if (SkinnedMeshRenderer* skinned = skinnedMeshRenderer)
        {
            m_SkinningRecord = skinned->PrepareShapeSkinning(worldToLocal);
            // A record of another mesh (the renderer's cache behind its reference) is not used.
            if (m_SkinningRecord != nullptr && (m_SkinningRecord->sharedMeshData != m_HeldMeshData ||
                                                uint32_t(m_SkinningRecord->vertexCount) < m_TableVertexCount))
            {
                // Without the record the particles are placed on the unskinned mesh.
                ReleaseSkinningRecord(m_SkinningRecord);
                m_SkinningRecord = nullptr;
            }
        }
}

// Ends what AcquireMeshData began. Both pointers are reset, so a repeated call finds nothing held
// and the next acquisition starts afresh.
void ShapeModule::ReleaseMeshData()
{
    if (m_HeldMeshData != nullptr)
    {
        m_HeldMeshData->Release();
        m_HeldMeshData = nullptr;
    }
    ReleaseSkinningRecord(m_SkinningRecord);
    m_SkinningRecord = nullptr;
}

Transform* ShapeModule::GetRendererTransform() const
{
    if (type == kShapeMeshRenderer)
    {
        MeshRenderer* renderer = meshRenderer;
        return renderer != nullptr ? static_cast<Transform*>(renderer->GetGameObject().QueryComponentByType(*TypeOf<Transform>())) : nullptr;
    }
    if (type == kShapeSkinnedMeshRenderer)
    {
        SkinnedMeshRenderer* renderer = skinnedMeshRenderer;
        if (renderer == nullptr)
            return nullptr;
        // The root bone goes before the renderer's own transform when there is one.
        if (Transform* root = renderer->GetRootBone())
            return root;
        return static_cast<Transform*>(renderer->GetGameObject().QueryComponentByType(*TypeOf<Transform>()));
    }
    return nullptr;
}

namespace
{
// What one group's corners read: positions, normals and colours of four lanes.
struct MeshShapeCorner
{
    Vector3f position[4];
    Vector3f normal[4];
    uint8_t colour[4][4];
};

// The vertex streams of the held data and the skinning of single vertices.
struct MeshShapeReader
{
    MeshShapeChannel positions, normals, colours;
    const SkinMeshInfo* skin = nullptr;

    void Fetch(const uint32_t (&vertices)[4], MeshShapeCorner& out) const
    {
        // Raw vertices come first, with a zero normal and white where the channel is missing.
        // Blend shapes follow and the bones come last, because the bone matrices expect the vertex
        // already deformed by the shapes.
        for (int lane = 0; lane < 4; ++lane)
        {
            out.position[lane] = ReadMeshVector(positions, vertices[lane]);
            out.normal[lane] = normals.base != nullptr ? ReadMeshVector(normals, vertices[lane]) : Vector3f(0.0f, 0.0f, 0.0f);
            if (colours.base != nullptr)
                std::memcpy(out.colour[lane], colours.base + size_t(colours.stride) * vertices[lane], 4);
            else
                std::memset(out.colour[lane], 255, 4);
        }
        if (skin == nullptr)
            return;
        if (skin->blendCount > 0 && skin->blendShapes != nullptr)
        {
            // The blend shape routine takes four lanes per component: component c of a lane sits
            // at c × 4 + lane, so y of lane 2 is at index 6.
            float p[12], n[12];
            for (int lane = 0; lane < 4; ++lane)
                for (int c = 0; c < 3; ++c)
                {
                    p[c * 4 + lane] = out.position[lane][c];
                    n[c * 4 + lane] = out.normal[lane][c];
                }
            ApplyBlendShapesToFourVertices(*skin, vertices, p, n);
            for (int lane = 0; lane < 4; ++lane)
            {
                out.position[lane] = Vector3f(p[lane], p[4 + lane], p[8 + lane]);
                out.normal[lane] = Vector3f(n[lane], n[4 + lane], n[8 + lane]);
            }
        }
        // A mesh with blend shapes and no bones is finished here.
        if (skin->palette == nullptr || skin->boneInfluences == nullptr)
            return;
        for (int lane = 0; lane < 4; ++lane)
        {
            Matrix4x4f m;
            const int v = static_cast<int>(vertices[lane]);
            if (skin->bonesPerVertex == 4)
                BlendBoneMatrices4(m, skin->palette, skin->boneInfluences, v);
            else if (skin->bonesPerVertex == 2)
                BlendBoneMatrices2(m, skin->palette, skin->boneInfluences, v);
            else
            {
                // With one bone per vertex the influences are a plain array of bone indices
                // without weights, so the matrix is used as it is.
                int32_t bone = 0;
                std::memcpy(&bone, static_cast<const int32_t*>(skin->boneInfluences) + v, sizeof(bone));
                m = skin->palette[bone];
            }
            out.position[lane] = m.MultiplyPoint3(out.position[lane]);
            out.normal[lane] = m.MultiplyVector3(out.normal[lane]);
        }
    }
};

// (u1, u2) as (a, b), folded into the triangle when a + b > 1.
inline void RandomTriangleWeights4(ParticleLaneRandom& random, float (&w)[3][4])
{
    // Two draws per group. (0.8, 0.6) lies beyond the diagonal and is mirrored to (0.2, 0.4), with
    // 0.4 left for the third corner; the fold keeps the points even over the triangle.
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, random.NextFloat4());
    _mm_store_ps(b, random.NextFloat4());
    for (int lane = 0; lane < 4; ++lane)
    {
        float x = a[lane], y = b[lane];
        if (x + y > 1.0f)
        {
            x = 1.0f - x;
            y = 1.0f - y;
        }
        w[0][lane] = x, w[1][lane] = y, w[2][lane] = 1.0f - x - y;
    }
}

// One parameter along the three edges 0-1, 1-2, 2-0, a third of the range each.
inline void RandomEdgeWeights4(ParticleLaneRandom& random, float (&w)[3][4])
{
    alignas(16) float u[4];
    _mm_store_ps(u, random.NextFloat4());
    auto c = [](float x) { return std::min(1.0f, std::max(0.0f, x)); };
    for (int lane = 0; lane < 4; ++lane)
    {
        // e runs over 0 to 3, one unit per edge, so the three edges get equal shares whatever
        // their lengths.
        const float e = 3.0f * (1.0f - u[lane]);
        // The clamped ramps replace a branch per edge, and the weights add up to 1. e = 0.25 gives
        // (0.75, 0.25, 0), and e = 2.5 gives (0.5, 0, 0.5), halfway between corners 2 and 0.
        w[0][lane] = c(1.0f - e) + c(e - 2.0f);
        w[1][lane] = c(e) - c(e - 1.0f);
        w[2][lane] = c(e - 1.0f) - c(e - 2.0f);
    }
}
} // namespace

void SelectMeshTriangles(const MeshShapeTriangle* table, uint32_t count, const float* target, uint32_t lanes, uint32_t* chosen)
{
    // The lanes in increasing order of target (NaN last: no sum reaches it). A running sum that
    // reaches one lane's target has reached every smaller one, so the lanes are met in this order,
    // each at the first triangle whose sum reaches it, as in its own walk; the walk stops once
    // every lane has its triangle, and a rounding overshoot past the whole sum takes the last one.
    lanes = std::min(lanes, kMeshWalkLanes);
    uint64_t order[kMeshWalkLanes];
    for (uint32_t lane = 0; lane < lanes; ++lane)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, target + lane, sizeof(bits));
        // Turns the float's bits into an unsigned key with the same order: negative values are
        // inverted, others get the top bit set, so −1 sorts before 0 and 0 before 1. NaN gets the
        // largest key.
        bits = std::isnan(target[lane]) ? 0xFFFFFFFFu : (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        // The lane number sits in the low 8 bits, so the sort carries it along and equal targets
        // are ordered by lane. This allows for at most 256 lanes.
        order[lane] = (uint64_t(bits) << 8) | lane;
    }
    std::sort(order, order + lanes);
    uint32_t next = 0;
    float sum = 0.0f;
    for (uint32_t i = 0; i < count && next < lanes; ++i)
    {
        // With areas 1, 2 and 3 and targets 2.5 and 0.5, the second lane gets triangle 0 at sum 1
        // and the first lane gets triangle 1 at sum 3.
        sum += table[i].area;
        while (next < lanes && sum >= target[order[next] & 0xFFu])
            chosen[order[next++] & 0xFFu] = i;
    }
    // count must be at least 1, or count − 1 wraps around; PlaceMeshParticles returns early on an
    // empty table.
    for (; next < lanes; ++next)
        chosen[order[next] & 0xFFu] = count - 1;
}

void SelectMeshTriangles4(const MeshShapeTriangle* table, uint32_t count, const float (&target)[4], uint32_t (&chosen)[4])
{
    SelectMeshTriangles(table, count, target, 4, chosen);
}

// One group's sample of the mesh: position P, normal N and colour C of four lanes.
struct MeshShapeSample
{
    // The alignment is required by the aligned loads in ShapeWriteMeshGroup.
    alignas(16) float px[4], py[4], pz[4];
    alignas(16) float nx[4], ny[4], nz[4];
    uint8_t colour[4][4];
};

namespace
{

// Corner k of each lane's triangle (k per lane), read and skinned.
void FetchMeshCorners(const MeshShapeReader& reader, const MeshShapeTriangle* table, const uint32_t (&chosen)[4], const int (&corner)[4],
                      MeshShapeCorner& out)
{
    uint32_t vertices[4];
    for (int lane = 0; lane < 4; ++lane)
        vertices[lane] = table[chosen[lane]].index[corner[lane]];
    reader.Fetch(vertices, out);
}

// P and N as the weighted corners, p = P x scale + N x normalOffset; C the weighted corner colours
// (bytes) with the colour channel, else the triangle's colour.
void CombineMeshCorners(const MeshShapeReader& reader, const MeshShapeTriangle* table, const uint32_t (&chosen)[4],
                        const MeshShapeCorner* corners, int cornerCount, const float (&w)[3][4], float scale, float normalOffset,
                        MeshShapeSample& out)
{
    // Serves both a single picked corner and a weighted mix of three; the weights of corners
    // beyond cornerCount are not read.
    for (int lane = 0; lane < 4; ++lane)
    {
        Vector3f P(0.0f, 0.0f, 0.0f), N(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < cornerCount; ++k)
        {
            P += corners[k].position[lane] * w[k][lane];
            N += corners[k].normal[lane] * w[k][lane];
        }
        if (reader.colours.base == nullptr)
            std::memcpy(out.colour[lane], table[chosen[lane]].colour, 4);
        else if (cornerCount == 1)
            std::memcpy(out.colour[lane], corners[0].colour[lane], 4);
        else
            for (int c = 0; c < 4; ++c)
            {
                // The weights are truncated to bytes, so a mix may come out slightly darker: white
                // corners at 0.5 and 0.5 give 127 + 127 = 254. The min below guards the upper end.
                uint32_t sum = 0;
                for (int k = 0; k < cornerCount; ++k)
                    sum += ByteProduct(corners[k].colour[lane][c], static_cast<uint32_t>(255.0f * w[k][lane]));
                out.colour[lane][c] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255u));
            }
        // N keeps the length the mix gave it, and the offset scales with that. Without a normal
        // channel N is zero: the offset has no effect, and the direction becomes the fallback in
        // WriteDrawnGroup.
        const Vector3f p = P * scale + N * normalOffset;
        out.px[lane] = p.x, out.py[lane] = p.y, out.pz[lane] = p.z;
        out.nx[lane] = N.x, out.ny[lane] = N.y, out.nz[lane] = N.z;
    }
}

// Vertex mode: a triangle picked uniformly (not by area), then one of its corners.
void SampleMeshVertices(ParticleLaneRandom& random, const MeshShapeReader& reader, const MeshShapeTriangle* table, uint32_t count,
                        float scale, float normalOffset, MeshShapeSample& out)
{
    alignas(16) uint32_t chosen[4], corner[4];
    // The triangle is drawn before the corner. A vertex shared by several triangles is picked
    // correspondingly more often.
    _mm_store_si128(reinterpret_cast<__m128i*>(chosen), DrawIntRange4(random, 0, count));
    _mm_store_si128(reinterpret_cast<__m128i*>(corner), DrawIntRange4(random, 0, 3));
    const int corners[4] = {int(corner[0]), int(corner[1]), int(corner[2]), int(corner[3])};
    MeshShapeCorner picked;
    FetchMeshCorners(reader, table, chosen, corners, picked);
    // Just the first row counts, because one corner is passed.
    const float weights[3][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {}, {}};
    CombineMeshCorners(reader, table, chosen, &picked, 1, weights, scale, normalOffset, out);
}

// Edge and triangle modes, for several groups at once: each group draws in its own order (the
// target, the weights, then the output step's direction when it takes one), then one walk of the
// table picks the triangles of all of them and each group's sample is made from its three corners.
// The walk's cost is its running sum, the same for every group; each group gets the triangle and
// the draws that a walk of its own, group after group, would give it.
void SampleMeshByArea(ParticleLaneRandom& random, const MeshShapeReader& reader, const MeshShapeTriangle* table, uint32_t count,
                      float totalArea, bool edges, float scale, float normalOffset, size_t groups, bool drawsDirection,
                      MeshShapeSample* out, ParticleVector4x3* drawn)
{
    alignas(16) float target[kMeshWalkLanes] = {};
    float weights[kMeshWalkLanes / 4][3][4];
    // groups may not exceed kMeshWalkLanes / 4, the size of the arrays here and in the caller.
    for (size_t g = 0; g < groups; ++g)
    {
        alignas(16) float u[4];
        _mm_store_ps(u, random.NextFloat4());
        // The target is a place along the summed areas, so a triangle's chance grows with its
        // area: a total of 6 and u = 0.25 give 4.5.
        for (int lane = 0; lane < 4; ++lane)
            target[4 * g + size_t(lane)] = (1.0f - u[lane]) * totalArea;
        if (edges)
            RandomEdgeWeights4(random, weights[g]);
        else
            RandomTriangleWeights4(random, weights[g]);
        // Drawn inside this loop because the next group's numbers follow in the same sequence. The
        // zero vector stands in when no blend will read it.
        drawn[g] = drawsDirection ? DrawUnitVector4(random) : ParticleVector4x3{};
    }
    uint32_t chosen[kMeshWalkLanes];
    SelectMeshTriangles(table, count, target, static_cast<uint32_t>(4 * groups), chosen);
    for (size_t g = 0; g < groups; ++g)
    {
        uint32_t lanes[4];
        std::memcpy(lanes, chosen + 4 * g, sizeof(lanes));
        MeshShapeCorner corners[3];
        for (int k = 0; k < 3; ++k)
        {
            // The four lanes read corner k of their own triangles together, so skinning also works
            // on four vertices at a time.
            const int corner[4] = {k, k, k, k};
            FetchMeshCorners(reader, table, lanes, corner, corners[k]);
        }
        CombineMeshCorners(reader, table, lanes, corners, 3, weights[g], scale, normalOffset, out[g]);
    }
}

void SampleMeshEdges(ParticleLaneRandom& random, const MeshShapeReader& reader, const MeshShapeTriangle* table, uint32_t count,
                     float totalArea, float scale, float normalOffset, size_t groups, bool drawsDirection, MeshShapeSample* out,
                     ParticleVector4x3* drawn)
{
    // Triangles are still chosen by area here, so large ones get more particles along their edges.
    SampleMeshByArea(random, reader, table, count, totalArea, true, scale, normalOffset, groups, drawsDirection, out, drawn);
}

void SampleMeshTriangles(ParticleLaneRandom& random, const MeshShapeReader& reader, const MeshShapeTriangle* table, uint32_t count,
                         float totalArea, float scale, float normalOffset, size_t groups, bool drawsDirection, MeshShapeSample* out,
                         ParticleVector4x3* drawn)
{
    SampleMeshByArea(random, reader, table, count, totalArea, false, scale, normalOffset, groups, drawsDirection, out, drawn);
}
} // namespace

void ShapeModule::ShapeWriteMeshGroup(const Matrix4x4f& E, bool rotates, const Vector3f& S, ParticleSystemParticles& particles,
                                      size_t index, const MeshShapeSample& sample, const ParticleVector4x3& drawn,
                                      bool writeRotationAxis) const
{
    const ParticleVector4x3 p{_mm_load_ps(sample.px), _mm_load_ps(sample.py), _mm_load_ps(sample.pz)};
    // The mesh normal is the direction. It may be shorter than 1 after the mix, and
    // WriteDrawnGroup normalizes it.
    const ParticleVector4x3 d{_mm_load_ps(sample.nx), _mm_load_ps(sample.ny), _mm_load_ps(sample.nz)};
    WriteDrawnGroup(E, rotates, S, particles, index, p, d, drawn, randomDirectionAmount, writeRotationAxis);
    // The particle colours times the mesh colour, byte by byte.
    uint32_t* colours = particles.color.data() + index;
    // Multiplies into the colour already stored, so the start colour has to be written before, and
    // placing a group twice would tint it twice. Byte c of both colours must mean the same
    // channel.
    for (int lane = 0; lane < 4; ++lane)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, colours + lane, 4);
        for (int c = 0; c < 4; ++c)
            bytes[c] = static_cast<uint8_t>(ByteProduct(bytes[c], sample.colour[lane][c]));
        std::memcpy(colours + lane, bytes, 4);
    }
}

void ShapeModule::PlaceMeshParticles(const ParticleSystemState& state, ParticleSystemParticles& particles, const Matrix4x4f& E,
                                     size_t first, size_t end, bool writeRotationAxis)
{
    // The early returns come before the random state is copied, so a mesh that is not ready uses
    // up no draws and leaves the particles where they are.
    if (m_CachedMesh == nullptr || m_HeldMeshData == nullptr || m_Triangles.empty() || placementMode < 0 || placementMode > 2)
        return;
    const VertexData& vertexData = m_HeldMeshData->m_VertexData;
    // The table was built against this many vertices; held data with fewer is not read.
    if (vertexData.GetVertexCount() < m_TableVertexCount)
        return;
    MeshShapeReader reader;
    reader.positions = MeshShapeChannelOf(vertexData, kShaderChannelVertex, kChannelFormatFloat, 3);
    // Positions are required, while missing normals and colours have substitutes.
    if (reader.positions.base == nullptr)
        return;
    reader.normals = MeshShapeChannelOf(vertexData, kShaderChannelNormal, kChannelFormatFloat, 3);
    // Without this channel, or with the switch off, the colour stored with the triangle is used.
    if (useMeshColors)
        reader.colours = MeshShapeChannelOf(vertexData, kShaderChannelColor, kChannelFormatColor, 4);
    reader.skin = type == kShapeSkinnedMeshRenderer ? m_SkinningRecord : nullptr;

    const size_t count = std::min(end, particles.array_size());
    const bool rotates = !IsIdentity3x3(E);
    const uint32_t triangleCount = static_cast<uint32_t>(m_Triangles.size());
    const MeshShapeTriangle* table = m_Triangles.data();
    const bool drawsDirection = randomDirectionAmount > 0.0f;
    ParticleLaneRandom random(m_Random);
    if (placementMode == 0)
    {
        // The vertex mode needs no walk over the areas, so nothing is gained by batching groups.
        for (size_t index = first; index < count; index += 4)
        {
            MeshShapeSample sample;
            SampleMeshVertices(random, reader, table, triangleCount, meshScale, meshNormalOffset, sample);
            // Follows the sample's draws, the same place in the sequence as in the other modes.
            const ParticleVector4x3 drawn = drawsDirection ? DrawUnitVector4(random) : ParticleVector4x3{};
            ShapeWriteMeshGroup(E, rotates, state.shapeScale, particles, index, sample, drawn, writeRotationAxis);
        }
        random.StoreTo(m_Random);
        return;
    }
    constexpr size_t kGroupsPerWalk = kMeshWalkLanes / 4;
    // One walk over the table serves a whole batch, because the cost of the walk does not depend
    // on how many targets it answers.
    for (size_t batch = first; batch < count; batch += 4 * kGroupsPerWalk)
    {
        // Rounds the rest up to whole groups: 10 remaining particles need 3, provided a batch
        // holds that many.
        const size_t groups = std::min(kGroupsPerWalk, (count - batch + 3) / 4);
        MeshShapeSample samples[kGroupsPerWalk];
        ParticleVector4x3 drawn[kGroupsPerWalk];
        if (placementMode == 1)
            SampleMeshEdges(random, reader, table, triangleCount, m_TotalArea, meshScale, meshNormalOffset, groups, drawsDirection, samples,
                            drawn);
        else
            SampleMeshTriangles(random, reader, table, triangleCount, m_TotalArea, meshScale, meshNormalOffset, groups, drawsDirection,
                                samples, drawn);
        // Writing draws nothing, so it can wait until the whole batch has been sampled.
        for (size_t g = 0; g < groups; ++g)
            ShapeWriteMeshGroup(E, rotates, state.shapeScale, particles, batch + 4 * g, samples[g], drawn[g], writeRotationAxis);
    }
    random.StoreTo(m_Random);
}
