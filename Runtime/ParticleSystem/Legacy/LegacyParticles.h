#pragma once
// The record shared by the legacy particle components of one game object: the particles an
// emitter owns, the per-emitter facts the animator, collider and renderer read, and the small
// generator every legacy particle class draws from. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <limits>

// The most particles one legacy emitter holds.
inline constexpr int kMaxParticlesPerEmitter = 16250;

struct alignas(16) LegacyParticle
{
    Vector3f position;       // world space, or the emitter's local space
    Vector3f velocity;       // units per second, same space
    float size;              // quad edge length
    float rotation;          // radians
    float angularVelocity;   // radians per second
    float energy;            // remaining life; dead when not above 0
    float startEnergy;       // life at birth
    uint8_t color[4];        // r, g, b, a
};
static_assert(sizeof(LegacyParticle) == 48);

// Grown by resizing (new slots zero-filled); removal moves the last particle into the slot.
class ParticleArray : public dynamic_array<LegacyParticle>
{
public:
    ParticleArray() : dynamic_array<LegacyParticle>(kMemParticles) {}
};

struct PrivateParticleInfo
{
    Vector3f boundsMin{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity()};
    Vector3f boundsMax{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hadEverEmitted = false;
    bool isEmitting = false;

    void EmptyBounds()
    {
        const float inf = std::numeric_limits<float>::infinity();
        boundsMin = Vector3f(inf, inf, inf);
        boundsMax = Vector3f(-inf, -inf, -inf);
    }
    void Encapsulate(const Vector3f& p)
    {
        boundsMin = Vector3f(p.x < boundsMin.x ? p.x : boundsMin.x, p.y < boundsMin.y ? p.y : boundsMin.y,
                             p.z < boundsMin.z ? p.z : boundsMin.z);
        boundsMax = Vector3f(p.x > boundsMax.x ? p.x : boundsMax.x, p.y > boundsMax.y ? p.y : boundsMax.y,
                             p.z > boundsMax.z ? p.z : boundsMax.z);
    }
    bool BoundsEmpty() const { return boundsMin.x > boundsMax.x; }

};

// Four-word xorshift; its float draw reaches 1 exactly and is kept bit-exact with stored
// sequences (double product, stored as a float).
class XorshiftRandom
{
public:
    explicit XorshiftRandom(uint32_t seed = 0) { SetSeed(seed); }
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float GetFloat() { return static_cast<float>(double(Get() & 0x7FFFFFu) * 1.1920930376163597e-07); }
    uint32_t x, y, z, w;
};

// b × (1 − r) + a × r in double precision, stored as a float.
inline float RandomBetween(float a, float b, float r)
{
    return static_cast<float>(double(b) * (1.0 - double(r)) + double(a) * double(r));
}
inline float RandomBetween(XorshiftRandom& random, float a, float b)
{
    return RandomBetween(a, b, random.GetFloat());
}
// a + draw mod (b − a) for a < b, a − draw mod (a − b) for b < a, a when equal.
inline int32_t RandomRangeInt(XorshiftRandom& random, int32_t a, int32_t b)
{
    if (a == b)
        return a;
    const uint32_t draw = random.Get();
    if (a < b)
        return int32_t(int64_t(a) + int64_t(draw % uint32_t(int64_t(b) - int64_t(a))));
    return int32_t(int64_t(a) - int64_t(draw % uint32_t(int64_t(a) - int64_t(b))));
}
Vector3f RandomUnitVector(XorshiftRandom& random);
Vector3f RandomPointInUnitSphere(XorshiftRandom& random);
