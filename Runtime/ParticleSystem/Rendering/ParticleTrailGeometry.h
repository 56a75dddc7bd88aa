#pragma once
// Particle trails: every particle with recorded positions drags a ribbon through them, and all
// ribbons of one renderer form one triangle strip of 24-byte vertices (consecutive ribbons joined
// by repeated vertices). The preparation (main thread) fills one record per renderer; the job
// (a worker) reads only that record, the buffer and the module set it holds a reference on.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstdint>

class MinMaxGradient;

// Added (modulo 2^32) to a particle's seed for its trail's random values.
inline constexpr uint32_t kTrailWidthSeedOffset = 0xFEDC345Bu;
inline constexpr uint32_t kTrailLifetimeColorSeedOffset = 0x591BC05Cu;
inline constexpr uint32_t kTrailColorSeedOffset = 0x6CF2AC20u;

struct alignas(16) TrailGeometryJobData
{
    ParticleRenderReference buffer; // the reference the job releases
    // World-to-camera for a world-space trail of a local-space system, else particle-space-to-camera.
    Matrix4x4f pointMatrix;
    Matrix4x4f cameraToWorld;
    Matrix4x4f systemToWorld; // the system's local-to-world
    Vector3f systemScale{1.0f, 1.0f, 1.0f};
    bool sizeAffectsWidth = false;
    bool inheritParticleColor = false;
    bool meshMode = false;
    bool worldSpaceLocalSimulation = false;
    // The vertices the preparation counted: the job never writes more.
    uint32_t vertexCount = 0;
};

// One trail group in one "TempJobAlloc" block: header, entries, records (16-byte aligned).
struct ParticleTrailJobBlock
{
    DynamicGeometryJobHeader* header = nullptr;
    DynamicGeometryJobEntry* entries = nullptr;
    TrailGeometryJobData* records = nullptr;
    int capacity = 0;

    bool Allocate(int count);
};
// The release function of a trail group: frees the block (each job dropped its own reference).
void ReleaseParticleTrailJobBlock(void* header);

// A gradient at (t, r) as packed RGBA8.
uint32_t EvaluateMinMaxGradientColor32(const MinMaxGradient& gradient, float t, float r);

// The job's body over one record and its output of record.vertexCount vertices.
void ExecuteTrailGeometryJob(TrailGeometryJobData& record, void* vertices);
