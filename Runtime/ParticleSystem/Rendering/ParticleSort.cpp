#include "Runtime/ParticleSystem/Rendering/ParticleSort.h"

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
        std::sort(pairs, pairs + count, CompareSortKeysDescending);
    const size_t padded = (count + 3) & ~size_t(3);
    for (size_t i = count; i < padded; ++i)
        pairs[i] = pairs[count - 1];
}
