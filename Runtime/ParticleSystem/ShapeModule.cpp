#include "Runtime/ParticleSystem/ShapeModule.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>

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
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (E.Get(r, c) != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}
inline ParticleVector4x3 ShapeRotate(const Matrix4x4f& E, const ParticleVector4x3& v)
{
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
    const __m128 matches = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(axis)));
    const __m128 pick = onAxis ? matches : _mm_andnot_ps(matches, _mm_castsi128_ps(_mm_set1_epi32(-1)));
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
    const __m128 z = _mm_sub_ps(ShapeSet(1.0f), _mm_mul_ps(ShapeSet(2.0f), random.NextFloat4()));
    const __m128 t = _mm_mul_ps(ShapeSet(kShapeTwoPi), _mm_sub_ps(ShapeSet(1.0f), random.NextFloat4()));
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
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), ShapeSet(hi)), _mm_mul_ps(u, ShapeSet(lo)));
    const __m128 scale = Cbrt4(s);
    return {_mm_mul_ps(v.x, scale), _mm_mul_ps(v.y, scale), _mm_mul_ps(v.z, scale)};
}

template <typename R>
[[gnu::always_inline]] inline void DrawUnitCircle4(R& random, __m128& x, __m128& y)
{
    const __m128 t = _mm_mul_ps(ShapeSet(kShapeTwoPi), _mm_sub_ps(ShapeSet(1.0f), random.NextFloat4()));
    SinCos4(t, y, x);
}

template <typename R>
[[gnu::always_inline]] inline void DrawPointInDisc4(R& random, float lo, float hi, __m128& x, __m128& y)
{
    DrawUnitCircle4(random, x, y);
    const __m128 u = random.NextFloat4();
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), ShapeSet(hi)), _mm_mul_ps(u, ShapeSet(lo)));
    const __m128 scale = _mm_sqrt_ps(s);
    x = _mm_mul_ps(x, scale);
    y = _mm_mul_ps(y, scale);
}

template <typename R>
[[gnu::always_inline]] inline __m128 DrawLerp4(R& random, __m128 a, __m128 b)
{
    const __m128 u = random.NextFloat4();
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), b), _mm_mul_ps(u, a));
}

template <typename R>
[[gnu::always_inline]] inline __m128i DrawIntRange4(R& random, uint32_t lo, uint32_t hi)
{
    const __m128i w = random.NextUInt4();
    if (lo == 0 && hi == 3)
    {
        // The box faces' draw: w mod 3 exactly as w - 3 floor(w / 3), the quotient from the
        // 64-bit product with ceil(2^33 / 3) (even and odd lanes apart: SSE2 multiplies two).
        const __m128i magic = _mm_set1_epi32(static_cast<int>(0xAAAAAAABu));
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(w, magic), 33);
        const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(w, 32), magic), 33);
        const __m128i quotient = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
        const __m128i threeQ = _mm_add_epi32(quotient, _mm_add_epi32(quotient, quotient));
        return _mm_sub_epi32(w, threeQ);
    }
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), w);
    for (uint32_t& word : words)
        word = lo < hi ? lo + word % (hi - lo) : hi < lo ? lo - word % (lo - hi) : lo;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

// (1 − u) × half − u × half for one axis.
template <typename R>
[[gnu::always_inline]] inline __m128 DrawBoxAxis4(R& random, float half)
{
    const __m128 u = random.NextFloat4();
    return _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(ShapeSet(1.0f), u), ShapeSet(half)), _mm_mul_ps(u, ShapeSet(half)));
}

template <typename R>
[[gnu::always_inline]] inline ParticleVector4x3 DrawPointInBox4(R& random, const Vector3f& h)
{
    ParticleVector4x3 p;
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
    const ParticleVector4x3 d = ShapeSafeNormalize({zero, zero, ShapeSet(1.0f)}, Vector3f(1.0f, 0.0f, 0.0f));
    float* const position[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    float* const velocity[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const __m128 sx = ShapeSet(S.x), sy = ShapeSet(S.y), sz = ShapeSet(S.z);
    for (size_t index = first; index < count; index += 4)
    {
        ParticleVector4x3 p = DrawPointInBox4(random, h);
        const __m128i k = DrawIntRange4(random, 0, 3);
        p.x = ShapeToFace(p.x, k, 0, h.x, face);
        p.y = ShapeToFace(p.y, k, 1, h.y, face);
        p.z = ShapeToFace(p.z, k, 2, h.z, face);
        p = {_mm_mul_ps(p.x, sx), _mm_mul_ps(p.y, sy), _mm_mul_ps(p.z, sz)};

        ParticleVector4x3 v{_mm_load_ps(velocity[0] + index), _mm_load_ps(velocity[1] + index), _mm_load_ps(velocity[2] + index)};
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
        _mm_store_ps(position[0] + index, _mm_add_ps(_mm_load_ps(position[0] + index), p.x));
        _mm_store_ps(position[1] + index, _mm_add_ps(_mm_load_ps(position[1] + index), p.y));
        _mm_store_ps(position[2] + index, _mm_add_ps(_mm_load_ps(position[2] + index), p.z));
    }
}
} // namespace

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
    ResetSeed(0);
}

void ShapeModule::Reset()
{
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
    type = std::clamp(type, 0, 16);
    placementMode = std::clamp(placementMode, 0, 2);
    auto clampSafe = [](float value, float lo, float hi) { return !(value >= lo) ? lo : value > hi ? hi : value; };
    angle = clampSafe(angle, 0.0f, 90.0f);
    arc = clampSafe(arc, 0.0f, 360.0f);
    randomDirectionAmount = clampSafe(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = clampSafe(sphericalDirectionAmount, 0.0f, 1.0f);
    if (!(radius > 0.01f))
        radius = 0.01f;
    for (float* size : {&length, &boxX, &boxY, &boxZ})
        if (!(*size > 0.0f))
            *size = 0.0f;
    // The material index is clamped against the cached mesh, which comes with mesh emission.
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

template void ShapeModule::Transfer(SafeReadTransfer&);
template void ShapeModule::Transfer(SwappedStreamReadTransfer&);
template void ShapeModule::Transfer(TypeTreeTransfer&);
template void ShapeModule::Transfer(RemapTransfer&);
template void ShapeModule::Transfer(StreamReadTransfer&);
template void ShapeModule::Transfer(StreamWriteTransfer&);

void ShapeModule::ResetSeed(int32_t randomSeed)
{
    const uint32_t seeds[4] = {static_cast<uint32_t>(randomSeed), 0, 0, 0};
    m_Random.SetSeed(seeds);
}

void ShapeModule::ResetSeed(const ParticleSystemMainSettings& mainSettings)
{
    ResetSeed(mainSettings.randomSeed);
}

void ShapeModule::AwakeFromLoad(const ParticleSystemMainSettings& mainSettings)
{
    UpdateMeshCache();
    ResetSeed(mainSettings);
}

// ---- Placement

[[gnu::always_inline]] inline bool ShapeModule::SampleGroup(ParticleLaneRandom& random, ParticleVector4x3& p, ParticleVector4x3& d, float& randomAmount,
                              float sinA, float cosA) const
{
    const float R = radius;
    const Vector3f h(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f);
    const __m128 zero = _mm_setzero_ps();
    auto coneDirection = [&](__m128 x, __m128 y) {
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
            if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
                p.z = Abs4(p.z);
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
                ShapeSafeNormalize2D(cx, cy);
            }
            __m128 ex = cx, ey = cy;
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
    d = ShapeSafeNormalize(d, Vector3f(1.0f, 0.0f, 0.0f));
    if (randomAmount > 0.0f)
        d = ShapeBlend(d, DrawUnitVector4(random), randomAmount);
    if (sphericalDirectionAmount > 0.0f)
        d = ShapeBlend(d, ShapeSafeNormalize(p, Vector3f(1.0f, 0.0f, 0.0f)), sphericalDirectionAmount);
    p = {_mm_mul_ps(p.x, ShapeSet(S.x)), _mm_mul_ps(p.y, ShapeSet(S.y)), _mm_mul_ps(p.z, ShapeSet(S.z))};

    ParticleVector4x3 velocity{_mm_load_ps(particles.velocity[0].data() + index),
                               _mm_load_ps(particles.velocity[1].data() + index),
                               _mm_load_ps(particles.velocity[2].data() + index)};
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
        ParticleVector4x3 right{d.z, zero, _mm_sub_ps(zero, d.x)};
        const __m128 use = _mm_cmpgt_ps(ShapeLengthSquared(right), ShapeSet(kShapeNormalizeMin));
        const ParticleVector4x3 normalized = ShapeSafeNormalize(right, Vector3f(0.0f, 0.0f, 0.0f));
        right = {ShapeSelect(use, normalized.x, zero), ShapeSelect(use, normalized.y, _mm_sub_ps(zero, d.z)),
                 ShapeSelect(use, normalized.z, d.y)};
        const __m128 n = _mm_sub_ps(_mm_mul_ps(d.z, right.x), _mm_mul_ps(right.z, d.x));
        float* rx = particles.rotation[0].data() + index;
        float* ry = particles.rotation[1].data() + index;
        _mm_store_ps(rx, _mm_add_ps(_mm_load_ps(rx), Atan2_4(_mm_sub_ps(zero, d.y), n)));
        _mm_store_ps(ry, _mm_add_ps(_mm_load_ps(ry), Atan2_4(_mm_sub_ps(zero, right.z), _mm_sub_ps(zero, right.x))));
    }

    if (writeRotationAxis && particles.usesAxisOfRotation)
    {
        const __m128 zero = _mm_setzero_ps();
        ParticleVector4x3 axis{_mm_sub_ps(zero, d.y), d.x, zero};
        const __m128 small = _mm_cmple_ps(ShapeLengthSquared(axis), ShapeSet(0.01f));
        axis = {ShapeSelect(small, q.z, axis.x), ShapeSelect(small, zero, axis.y), ShapeSelect(small, _mm_sub_ps(zero, q.x), axis.z)};
        const __m128 lengthSquared = ShapeLengthSquared(axis);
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
        return; // mesh placement comes with mesh emission
    if (type < 0 || type > kShapeBoxEdges)
        return;
    const float a = static_cast<float>(double(angle) / 360.0 * 2.0 * 3.14159265358979323846);
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    const size_t count = std::min(end, particles.array_size());
    const bool rotates = !IsIdentity3x3(E);
    ParticleLaneRandom random(m_Random);
    // Box faces and edges without direction blends or rotation outputs take their own loop.
    const bool plainBox = (type == kShapeBoxSurface || type == kShapeBoxEdges) && !(randomDirectionAmount > 0.0f) &&
                          !(sphericalDirectionAmount > 0.0f) && !(alignToDirection && particles.usesRotation3D) &&
                          !(writeRotationAxis && particles.usesAxisOfRotation);
    if (plainBox)
    {
        PlaceBoxGroups(random, E, rotates, state.shapeScale, Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f),
                       type == kShapeBoxSurface, particles, first, count);
        random.StoreTo(m_Random);
        return;
    }
    for (size_t index = first; index < count; index += 4)
    {
        ParticleVector4x3 p, d;
        float randomAmount = randomDirectionAmount;
        if (!SampleGroup(random, p, d, randomAmount, sinA, cosA))
            break;
        WriteGroup(random, E, rotates, state.shapeScale, particles, index, p, d, randomAmount, writeRotationAxis);
    }
    random.StoreTo(m_Random);
}

// ---- Bounds

void ShapeModule::CalculateBounds(MinMaxAABB& box, const Vector3f& S, float minDistance, float maxDistance) const
{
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
            // The cached mesh bounds come with mesh emission; until then the zero box.
            lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeRim:
        {
            const float q = R + sinA * L;
            lo = Vector3f(-q, -q, -0.0f);
            hi = Vector3f(q, q, cosA * L);
            break;
        }
        case kShapeCircleArea:
        case kShapeCircleRim: lo = Vector3f(-R, -R, -0.1f); hi = Vector3f(R, R, 0.1f); break;
        case kShapeLineSegment: lo = Vector3f(-R, -0.1f, -0.1f); hi = Vector3f(R, 0.1f, 0.1f); break;
        case kShapeBoxVolume:
        case kShapeBoxSurface:
        case kShapeBoxEdges: lo = Vector3f(-h.x, -h.y, -h.z); hi = h; break;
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
            case kShapeConeVolumeRim: dlo = Vector3f(-sinA, -sinA, 0.0f); dhi = Vector3f(sinA, sinA, 1.0f); break;
            case kShapeBoxVolume:
            case kShapeBoxSurface:
            case kShapeBoxEdges: dlo = Vector3f(0.0f, 0.0f, 0.0f); dhi = Vector3f(0.0f, 0.0f, 1.0f); break;
            case kShapeLineSegment: dlo = Vector3f(0.0f, 0.0f, 0.0f); dhi = Vector3f(0.0f, 1.0f, 0.0f); break;
            default:
                if (type > kShapeBoxEdges || type < 0)
                    dlo = dhi = Vector3f(0.0f, 0.0f, 0.0f);
                break;
        }
    box.Encapsulate(lo + dlo * maxDistance);
    box.Encapsulate(hi + dhi * maxDistance);
    Vector3f nearLo, nearHi;
    for (int i = 0; i < 3; ++i)
    {
        const float x = dlo[i] * minDistance;
        const float y = dhi[i] * minDistance;
        nearLo[i] = std::min(x, y);
        nearHi[i] = std::max(x, y);
    }
    box.Encapsulate(nearLo);
    box.Encapsulate(nearHi);
}
