#pragma once
// What the billboard kernel tests share: a particle buffer, a job record, a scratch block and a
// settings copy filled by hand the way the renderer would, and the vertex output read back by
// stream.
#include "Runtime/ParticleSystem/Rendering/ParticleBillboardKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The byte offset of stream `bit` in a vertex of `mask`: position, normal, colour, UV, bits 5 to
// 13, the tangent last.
inline uint32_t ParticleStreamOffset(int32_t mask, int bit)
{
    static const int kOrder[kParticleStreamCount] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2};
    uint32_t offset = 0;
    for (int stream : kOrder)
    {
        if (stream == bit)
            return offset;
        if (stream == 0 || (mask & (1 << stream)) != 0)
            offset += kParticleStreamBytes[stream];
    }
    return offset;
}

struct QuadFixture
{
    ParticleSystemParticles particles;
    ParticleGeometryJobData job;
    ParticleSystemRendererData settings;
    ParticleRenderScratch scratch;
    UVModule uv;
    std::vector<uint8_t> bytes;
    uint32_t stride = 36;

    // n particles at (i, 0, 10) in front of a camera at the origin looking along +z, size 1,
    // colour 0x11223300 + i, seed 1000 + 7919 i, half-way through their life.
    explicit QuadFixture(size_t n = 4)
    {
        particles.Reserve(32);
        particles.Resize(32);
        for (size_t i = 0; i < 32; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = c == 0 ? float(i) : (c == 2 ? 10.0f : 0.0f);
                particles.velocity[c][i] = 0.0f;
                particles.animatedVelocity[c][i] = 0.0f;
            }
            particles.size[0][i] = 1.0f;
            particles.rotation[2][i] = 0.0f;
            particles.color[i] = 0x11223300u + uint32_t(i);
            particles.randomSeed[i] = 1000u + 7919u * uint32_t(i);
            particles.lifetime[i] = 50.0f;
            particles.inverseStartLifetime[i] = 0.25f;
        }
        particles.Resize(n);
        job.buffer.modules.uvModule = &uv;
    }
    ~QuadFixture() { scratch.Free(); }

    // The scratch block as the renderer's evaluation fills it: the buffer's colours and sizes.
    void Evaluate(bool sorted = false, const float* sheet = nullptr)
    {
        scratch.Free();
        scratch.Allocate(particles.array_size(), sheet != nullptr, particles.usesSize3D, sorted);
        const size_t padded = (particles.array_size() + 3) & ~size_t(3);
        for (size_t i = 0; i < padded; ++i)
        {
            scratch.colors[i] = particles.color[i];
            scratch.sizeX[i] = particles.size[0][i];
            if (particles.usesSize3D)
            {
                scratch.sizeY[i] = particles.size[1][i];
                scratch.sizeZ[i] = particles.size[2][i];
            }
            if (sheet != nullptr)
                scratch.sheetValue[i] = sheet[i];
        }
    }
    // Fills with `mask` through the renderer's selection; the output starts as 0xCD bytes and
    // has one spare vertex.
    void Fill(int32_t mask, bool evaluate = true)
    {
        if (evaluate)
            Evaluate(scratch.sortPairs != nullptr);
        settings.effectiveStreamMask = mask;
        stride = ParticleVertexStride(mask);
        const size_t padded = (particles.array_size() + 3) & ~size_t(3);
        bytes.assign((padded * 4 + 1) * stride, 0xCD);
        FillParticleVertices(VertexWriter{bytes.data()}, job, job.buffer.modules, scratch, settings, particles);
    }
    const float* Stream(size_t vertex, int bit) const
    {
        return reinterpret_cast<const float*>(bytes.data() + vertex * stride +
                                              ParticleStreamOffset(settings.effectiveStreamMask, bit));
    }
    Vector3f Position(size_t vertex) const
    {
        const float* p = Stream(vertex, 0);
        return {p[0], p[1], p[2]};
    }
    Vector3f Vector(size_t vertex, int bit) const
    {
        const float* p = Stream(vertex, bit);
        return {p[0], p[1], p[2]};
    }
};

inline void ExpectNear3(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
