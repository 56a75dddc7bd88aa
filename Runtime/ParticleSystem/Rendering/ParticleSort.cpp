#include "Runtime/ParticleSystem/Rendering/ParticleSort.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstring>

namespace
{
inline uint32_t KeyBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, 4);
    return bits;
}
// Below this many pairs the comparison sort is quicker than clearing and walking the histograms.
constexpr size_t kRadixSortMinimum = 256;
constexpr int kRadixBits = 11;
constexpr uint32_t kRadixBuckets = 1u << kRadixBits;
constexpr int kRadixPasses = (32 + kRadixBits - 1) / kRadixBits;

// The same order as the comparison sort (descending keys read as unsigned words; equal keys in
// no promised order) in three stable counting passes over 11-bit digits of the inverted key. A
// pass whose digit is one value for every pair (the sign and exponent of keys of one range) is
// skipped. False when no room for the second array could be had.
bool RadixSortDescending(ParticleSortPair* pairs, size_t count)
{
    // The histograms share the block (24 KB is much for a worker's stack).
    constexpr size_t kHistogramBytes = sizeof(uint32_t) * kRadixPasses * kRadixBuckets;
    void* block = NIMBO_MALLOC(kMemTempJobAlloc, kHistogramBytes + count * sizeof(ParticleSortPair));
    if (block == nullptr)
        return false;
    uint32_t (*histograms)[kRadixBuckets] = static_cast<uint32_t (*)[kRadixBuckets]>(block);
    std::memset(block, 0, kHistogramBytes);
    auto* spare = reinterpret_cast<ParticleSortPair*>(static_cast<uint8_t*>(block) + kHistogramBytes);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t key = ~pairs[i].key;
        for (int pass = 0; pass < kRadixPasses; ++pass)
            ++histograms[pass][(key >> (pass * kRadixBits)) & (kRadixBuckets - 1)];
    }
    ParticleSortPair* from = pairs;
    ParticleSortPair* to = spare;
    for (int pass = 0; pass < kRadixPasses; ++pass)
    {
        uint32_t* histogram = histograms[pass];
        const int shift = pass * kRadixBits;
        if (histogram[(~from[0].key >> shift) & (kRadixBuckets - 1)] == count)
            continue;
        uint32_t offset = 0;
        for (uint32_t bucket = 0; bucket < kRadixBuckets; ++bucket)
        {
            const uint32_t n = histogram[bucket];
            histogram[bucket] = offset;
            offset += n;
        }
        for (size_t i = 0; i < count; ++i)
            to[histogram[(~from[i].key >> shift) & (kRadixBuckets - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != pairs)
        std::memcpy(pairs, from, count * sizeof(ParticleSortPair));
    NIMBO_FREE(kMemTempJobAlloc, block);
    return true;
}
} // namespace

void ComputeSortKeys(ParticleSortPair* pairs, const ParticleSystemParticles& particles,
                     const Matrix4x4f& systemToCamera, int sortMode)
{
    const size_t count = particles.array_size();
    for (size_t i = 0; i < count; ++i)
        pairs[i].index = static_cast<uint32_t>(i);
    switch (sortMode)
    {
    case kParticleSortByDistance:
    {
        Vector3f dir(systemToCamera.Get(2, 0), systemToCamera.Get(2, 1), systemToCamera.Get(2, 2));
        const float length = Magnitude(dir);
        dir = length > 0.0f ? dir / length : Vector3f(0.0f, 0.0f, 0.0f);
        Matrix4x4f cameraToSystem;
        InvertMatrix4x4Affine(systemToCamera, cameraToSystem);
        const Vector3f camera(cameraToSystem.Get(0, 3), cameraToSystem.Get(1, 3), cameraToSystem.Get(2, 3));
        const float offset = Dot(dir, camera);
        const float* x = particles.position[0].data();
        const float* y = particles.position[1].data();
        const float* z = particles.position[2].data();
        for (size_t i = 0; i < count; ++i)
            pairs[i].key = KeyBits(std::min(dir.x * x[i] + dir.y * y[i] + dir.z * z[i] - offset, -1.1920929e-7f));
        break;
    }
    case kParticleSortOldestInFront:
        for (size_t i = 0; i < count; ++i)
            pairs[i].key = KeyBits(std::max(100.0f - particles.lifetime[i], 0.0f));
        break;
    case kParticleSortYoungestInFront:
        for (size_t i = 0; i < count; ++i)
            pairs[i].key = KeyBits(particles.lifetime[i]);
        break;
    default:
        for (size_t i = 0; i < count; ++i)
            pairs[i].key = 0;
        break;
    }
}

void SortParticles(ParticleSortPair* pairs, const ParticleSystemParticles& particles,
                   const Matrix4x4f& systemToCamera, int sortMode)
{
    const size_t count = particles.array_size();
    if (count == 0)
        return;
    ComputeSortKeys(pairs, particles, systemToCamera, sortMode);
    if (sortMode >= kParticleSortByDistance && sortMode <= kParticleSortYoungestInFront)
        if (count < kRadixSortMinimum || !RadixSortDescending(pairs, count))
            std::sort(pairs, pairs + count, CompareSortKeysDescending);
    const size_t padded = (count + 3) & ~size_t(3);
    for (size_t i = count; i < padded; ++i)
        pairs[i] = pairs[count - 1];
}
