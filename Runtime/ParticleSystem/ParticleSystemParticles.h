#pragma once
// `ParticleSystemParticles`: the live particles of one system as a structure of arrays. Every
// per-particle quantity is its own stream of 4-byte values, 16-byte aligned, so the simulation
// loads and stores four particles per 128-bit operation. Callers reserve in multiples of 32
// before they resize: every stream keeps at least three spare slots past the live count, and
// loops over groups of four may touch them.
//
// Streams that only some modules need stay absent until switched on; once on they stay
// allocated. All present streams always have the live count as size and at least the capacity
// of `position` x. No lock: the system's update job writes the buffer during a frame; the main
// thread touches it only after the particle jobs were waited for.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ParticleSystem/ParticleCollisionEvent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <utility>

inline constexpr int kParticleStreamAlignment = 16;

// A growable array of trivially copyable elements whose block is always 16-byte aligned and
// labelled (by default "DynamicArray"). Growth is exact: the caller chooses the capacity.
template <typename T>
class ParticleStream
{
public:
    explicit ParticleStream(MemoryLabel label = kMemDynamicArray) : m_Label(label) {}
    ParticleStream(const ParticleStream&) = delete;
    ParticleStream& operator=(const ParticleStream&) = delete;
    ~ParticleStream() { clear_dealloc(); }

    // Rounded up to whole groups of 4: every per-particle loop runs over whole groups, reading and
    // writing the spare slots after the last particle.
    void reserve(size_t n)
    {
        n = (n + 3) & ~size_t(3);
        // The check stays inline: every resize of every stream makes it, a spawn of a few
        // particles several times, and it almost never grows.
        if (n > m_Capacity) [[unlikely]]
            Grow(n);
    }
    // New elements are not initialised.
    void resize_uninitialized(size_t n)
    {
        reserve(n);
        m_Size = n;
    }
    void resize_zeroed(size_t n)
    {
        const size_t old = m_Size;
        resize_uninitialized(n);
        if (n > old)
            std::memset(static_cast<void*>(m_Data + old), 0, (n - old) * sizeof(T));
    }
    void fill(const T& value)
    {
        for (size_t i = 0; i < m_Size; ++i)
            m_Data[i] = value;
    }
    void clear_dealloc()
    {
        FreeWithLabel(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }
    void swap(ParticleStream& other)
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Label, other.m_Label);
    }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    MemoryLabel get_memory_label() const { return m_Label; }

private:
    [[gnu::noinline]] void Grow(size_t n)
    {
        m_Data = static_cast<T*>(m_Data == nullptr
                                     ? AllocateWithLabelAndOptions(n * sizeof(T), kParticleStreamAlignment, m_Label,
                                                                   kAllocateOptionNone, __FILE__, __LINE__)
                                     : ReallocateWithLabel(m_Data, n * sizeof(T), kParticleStreamAlignment, m_Label,
                                                           kAllocateOptionNone, __FILE__, __LINE__));
        m_Capacity = n;
    }

    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    MemoryLabel m_Label;
};

using ParticleFloatStream = ParticleStream<float>;
using ParticleUIntStream = ParticleStream<uint32_t>;

// One trail point: its layout belongs to the trail module; the buffer moves it as 16 bytes.
struct alignas(16) ParticleTrailPoint
{
    float data[4];
};
static_assert(sizeof(ParticleTrailPoint) == 16);

// Rings of trail points, one ring of `ringLength` points per particle slot. The i-th oldest
// point of particle p is data[p × ringLength + (oldestIndex[p] + i) mod ringLength].
struct ParticleTrails
{
    ParticleStream<ParticleTrailPoint> data;
    ParticleUIntStream newestIndex;
    ParticleUIntStream oldestIndex;
    ParticleUIntStream pointCount;
    uint32_t particleCapacity = 0;
    uint32_t ringLength = 0;

    // A ring length of −1 keeps the current one, but at least 4. Grows the per-slot arrays and,
    // when the capacity or the ring length changed, lays every ring out again oldest first.
    void Resize(uint32_t particles, int ringLength);
    void CopyTrail(uint32_t dst, uint32_t src);
    void ResetAll();
    // Empties one slot's ring (points left in place).
    void ResetSlot(uint32_t slot)
    {
        newestIndex[slot] = ringLength - 1;
        oldestIndex[slot] = 0;
        pointCount[slot] = 0;
    }
};

// The managed `ParticleSystem/Particle` record: 30 little-endian 32-bit words.
struct ParticleSystemParticle
{
    Vector3f position;           // words 0-2
    Vector3f velocity;           // 3-5
    Vector3f animatedVelocity;   // 6-8
    Vector3f initialVelocity;    // 9-11
    Vector3f axisOfRotation;     // 12-14
    Vector3f rotation;           // 15-17
    Vector3f angularVelocity;    // 18-20
    Vector3f size;               // 21-23
    uint32_t color;              // 24
    uint32_t randomSeed;         // 25
    float remainingLifetime;     // 26, seconds
    float startLifetime;         // 27, seconds
    float emitAccumulator[2];    // 28-29
};
static_assert(sizeof(ParticleSystemParticle) == 120, "the managed record is 30 words");
static_assert(offsetof(ParticleSystemParticle, velocity) == 3 * 4 &&
              offsetof(ParticleSystemParticle, animatedVelocity) == 6 * 4 &&
              offsetof(ParticleSystemParticle, initialVelocity) == 9 * 4 &&
              offsetof(ParticleSystemParticle, axisOfRotation) == 12 * 4 &&
              offsetof(ParticleSystemParticle, rotation) == 15 * 4 &&
              offsetof(ParticleSystemParticle, angularVelocity) == 18 * 4 &&
              offsetof(ParticleSystemParticle, size) == 21 * 4 && offsetof(ParticleSystemParticle, color) == 24 * 4 &&
              offsetof(ParticleSystemParticle, randomSeed) == 25 * 4 &&
              offsetof(ParticleSystemParticle, remainingLifetime) == 26 * 4 &&
              offsetof(ParticleSystemParticle, startLifetime) == 27 * 4 &&
              offsetof(ParticleSystemParticle, emitAccumulator) == 28 * 4,
              "word offsets of the managed record");

class ParticleSystemParticles
{
public:
    ParticleSystemParticles();
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    size_t array_size() const { return position[0].size(); }
    size_t array_capacity() const { return position[0].capacity(); }

    // Grows every present stream to exactly n when the capacity is smaller; never shrinks.
    void Reserve(size_t n);
    // Sets the live count; new float and integer slots are not initialised (custom data zero).
    void Resize(size_t n);
    void CopyParticle(size_t dst, size_t src);
    // CopyParticle for n (dst[i], src[i]) pairs, one stream at a time: a removal pass that first
    // chooses its moves touches each stream once instead of every stream per particle.
    void CopyParticles(const uint32_t* dst, const uint32_t* src, size_t n);
    // Swap-with-last removal of slot i; the count shrinks by one.
    void RemoveParticle(size_t i)
    {
        const size_t last = array_size() - 1;
        if (i != last)
            CopyParticle(i, last);
        Resize(last);
    }

    void CopyToScriptParticles(ParticleSystemParticle* records, size_t count, size_t start) const;
    void CopyFromScriptParticles(const ParticleSystemParticle* records, size_t count, size_t start);

    void SetUsesAxisOfRotation();
    void SetUsesAngularVelocity();
    void SetUsesRotation3D();
    void SetUsesSize3D();
    void SetUsesInitialVelocity();
    void SetUsesLights();
    void SetUsesTrails();
    void SetUsesTriggerState(bool on);
    void SetUsesCollisionEvents(bool on);
    void SetNumEmitAccumulators(int n);
    // Switching the 3D forms off again (the component does it before a step): the x and y
    // rotation or the y and z size streams are then ignored and no longer resized.
    void ClearUsesRotation3D() { usesRotation3D = false; }
    void ClearUsesSize3D() { usesSize3D = false; }
    void ClearUsesTrails() { usesTrails = false; }

    // Gives custom-data stream `stream` (0 or 1) the capacity of the buffer, so it is present.
    void EnsureCustomData(int stream);
    bool HasCustomData(int stream) const { return customData[stream].capacity() != 0; }
    void WriteCustomData(const Vector4f* values, int stream, size_t n);
    void ReadCustomData(Vector4f* values, int stream, size_t n) const;

    // Four Vector3f values as three 4-lane vectors (x lanes, y lanes, z lanes) into three
    // streams at slot (a multiple of 4).
    static void StoreVector3Group(ParticleFloatStream (&streams)[3], size_t slot, const __m128 (&source)[3])
    {
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(streams[c].data() + slot, source[c]);
    }

    // Adds x, y and z to the positions of the group of 4 at group index group.
    void AddPositions4(size_t group, __m128 x, __m128 y, __m128 z)
    {
        float* const p[3] = {position[0].data() + group * 4, position[1].data() + group * 4,
                             position[2].data() + group * 4};
        _mm_store_ps(p[0], _mm_add_ps(_mm_load_ps(p[0]), x));
        _mm_store_ps(p[1], _mm_add_ps(_mm_load_ps(p[1]), y));
        _mm_store_ps(p[2], _mm_add_ps(_mm_load_ps(p[2]), z));
    }

    ParticleFloatStream position[3];
    ParticleFloatStream velocity[3];
    ParticleFloatStream animatedVelocity[3];
    ParticleFloatStream initialVelocity[3];
    ParticleFloatStream axisOfRotation[3];
    ParticleFloatStream rotation[3];
    ParticleFloatStream angularVelocity[3];
    ParticleFloatStream size[3];
    ParticleUIntStream color;
    ParticleUIntStream randomSeed;
    ParticleFloatStream lifetime;
    ParticleFloatStream inverseStartLifetime;
    ParticleFloatStream emitAccumulator[2];
    DynamicBitset lightBits{kMemDefault};
    // The collision module's events of the last update (see SetUsesCollisionEvents).
    dynamic_array<ParticleCollisionEventRecord> collisionEvents{kMemDynamicArray};
    dynamic_array<uint32_t> triggerParticleIndices[4];
    DynamicBitset triggerInsideBits{kMemDefault};
    ParticleTrails trails;
    ParticleStream<Vector4f> customData[2];

    bool usesAxisOfRotation = false;
    bool usesAngularVelocity = false;
    bool usesRotation3D = false;
    bool usesSize3D = false;
    bool usesInitialVelocity = false;
    bool usesLights = false;
    bool usesTrails = false;
    bool usesCollisionEvents = false;
    bool usesTriggerState = false;
    int32_t numEmitAccumulators = 0;
    // Holders of the buffer: its system and every pending render job (atomic, since geometry
    // jobs release theirs on workers). The holder that takes it to 0 frees the buffer.
    std::atomic<int32_t> referenceCount{1};

private:
    // Calls f on every present float and integer stream (not bit sets, custom data or trails).
    template <typename F>
    void ForEachPresentStream(F&& f);
};
