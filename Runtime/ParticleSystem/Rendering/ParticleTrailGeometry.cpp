/*
 * Builds the ribbon vertices of particle trails on job workers. One memory block carries the
 * header, entries and records of a batch, and each job index picks its own record and vertex range
 * from it. A job turns each particle's ring of past positions into a point list headed by the
 * particle itself, works out width and colour, and has the line code emit the vertices through an
 * output pointer that moves on from ribbon to ribbon. The scratch arrays are allocated once a job
 * and overwritten by each ribbon, so a ribbon must be fully written before the next is gathered.
 * The job ends by releasing its reference to the particles, whether or not it wrote anything.
 */
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"

#include "Runtime/Core/Allocator/ArrayBlockPlanner.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/ParticleSystem/ColorModule.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleRenderInputs.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleBillboardKernels.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/SizeModule.h"
#include "Runtime/ParticleSystem/TrailModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Resets the members before anything can fail, so a count of zero or less, or a failed allocation,
// returns false with the block in its default state.
bool ParticleTrailJobBlock::Allocate(int count)
{
    *this = ParticleTrailJobBlock();
    if (count <= 0)
        return false;
    DynamicGeometryJobHeader* planHeader = nullptr;
    DynamicGeometryJobEntry* planEntries = nullptr;
    TrailGeometryJobData* planRecords = nullptr;
    ArrayBlockPlanner planner;
    planner.AddArray(&planHeader, 1);
    planner.AddArray(&planEntries, size_t(count));
    planner.AddArray(&planRecords, size_t(count), 16);
    if (planner.Commit(kMemTempJobAlloc) == nullptr)
        return false;
    // The planned arrays are raw memory, so each object is constructed in place before use. The
    // records go in as the header's user data, where TrailGeometryJob finds them again.
    header = new (planHeader) DynamicGeometryJobHeader{planEntries, planRecords, 0};
    entries = planEntries;
    records = planRecords;
    for (int i = 0; i < count; ++i)
    {
        // An entry starts without vertex memory. A job run on it in that state writes nothing but
        // still releases its particles.
        new (&entries[i]) DynamicGeometryJobEntry{nullptr, nullptr, 0, 0, 0};
        new (&records[i]) TrailGeometryJobData();
    }
    capacity = count;
    return true;
}

// The header's address stands for the whole block, so this one free takes the entries and records
// with it. No job may still be using them, and no destructors run.
void ReleaseParticleTrailJobBlock(void* header)
{
    NIMBO_FREE(kMemTempJobAlloc, header);
}

uint32_t EvaluateMinMaxGradientColor32(const MinMaxGradient& gradient, float t, float r)
{
    return gradient.Evaluate(t, r).GetUInt32();
}

namespace
{
// Multiplies two packed colours channel by channel as (a + 1) * b / 256, rounded down. The added 1
// makes 255 neutral: 256 * 200 >> 8 is 200, while 127 with 200 gives 128 * 200 >> 8 = 100. A
// result never exceeds 255, so no channel spills into the next.
inline uint32_t ModulateTrailColor(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFFu) + 1u) * ((b >> shift) & 0xFFu) >> 8) << shift;
    return out;
}

// The work of one job: the points of the longest ribbon and the line preparation's arrays.
struct TrailWork
{
    // Lies in `block` behind `built`, so it is never freed by itself.
    Vector3f* points = nullptr;
    ParticleTrailPoint* built = nullptr; // the prepared positions as the point emitter reads them
    LineBuildData line;
    void* block = nullptr;
    // The most points one ribbon may have; WriteParticleTrail turns away longer ones.
    int capacity = 0;

    bool Allocate(int pointCapacity)
    {
        if (!AllocateLineBuildData(line, pointCapacity, 0, 0))
            return false;
        const size_t bytes = size_t(pointCapacity) * (sizeof(ParticleTrailPoint) + sizeof(Vector3f));
        block = NIMBO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
        if (block == nullptr)
        {
            // The caller does not call Free after a failed Allocate, so the line arrays already
            // obtained are given back here.
            FreeLineBuildData(line);
            return false;
        }
        // The trail points come first so that they start on the block's 16-byte boundary.
        built = static_cast<ParticleTrailPoint*>(block);
        points = reinterpret_cast<Vector3f*>(built + pointCapacity);
        capacity = pointCapacity;
        return true;
    }
    void Free()
    {
        FreeLineBuildData(line);
        if (block != nullptr)
            NIMBO_FREE(kMemTempAlloc, block);
        block = nullptr;
    }
};
} // namespace

// Writes one ribbon and advances `out` past it. `lineBlock` must be an allocated TrailWork. With
// fewer than two points, or more than its capacity, nothing is written and `out` stays put.
void ParticleSystemRenderer::WriteParticleTrail(LineVertex*& out, void* lineBlock, const Matrix4x4f& pointMatrix,
                                                const Matrix4x4f& cameraToWorld, const Vector3f* points, int count,
                                                const MinMaxCurve& widthOverTrail,
                                                const MinMaxGradient& colorOverTrail, float widthRandom,
                                                float colorRandom, float widthMultiplier, uint32_t trailColor,
                                                int textureMode)
{
    auto& work = *static_cast<TrailWork*>(lineBlock);
    if (count < 2 || count > work.capacity)
        return;
    LineBuildData& line = work.line;
    line.pointCount = count;
    PrepareLinePoints(line, pointMatrix, points);
    // The floor keeps the division below defined when all points coincide; t is then 0 along the
    // whole ribbon.
    const float total = std::max(line.totalLength, 1e-6f);
    // In mode 1 the texture coordinate grows with length, otherwise it runs from 0 to 1. Halfway
    // along a ribbon of length 4 it is 2 or 0.5.
    const float textureScale = textureMode == 1 ? total : 1.0f;
    for (int i = 0; i < count; ++i)
        std::memcpy(work.built[i].data, &line.positions[i], 16);
    float along = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // The length is added before t is taken, so lengths of 0, 1 and 3 give t = 0, 0.25 and 1.
        // Point 0 is the particle, so the curves run from it towards the oldest point. The clamp
        // catches a sum that rounds past the total.
        along += line.lengths[i];
        const float t = std::clamp(along / total, 0.0f, 1.0f);
        const uint32_t color =
            ModulateTrailColor(trailColor, EvaluateMinMaxGradientColor32(colorOverTrail, t, colorRandom));
        const float width = widthOverTrail.Evaluate(t, widthRandom) * widthMultiplier;
        EmitTrailPointVertices(out, cameraToWorld, work.built, line.joins, line.normals, count, i, color,
                               Vector2f(width, width), t * textureScale);
    }
}

void ExecuteTrailGeometryJob(TrailGeometryJobData& record, void* vertices)
{
    const ParticleSystemParticles* particles = record.buffer.particles;
    const ParticleRenderModules& modules = record.buffer.modules;
    const TrailModule* trail = modules.trailModule;
    if (vertices != nullptr && particles != nullptr && trail != nullptr && particles->usesTrails)
    {
        const ParticleTrails& rings = particles->trails;
        const uint32_t ringLength = rings.ringLength;
        TrailWork work;
        // One point more than the ring holds, for the particle's own position at the head.
        if (ringLength > 0 && work.Allocate(int(ringLength) + 1))
        {
            const Vector3f s = record.systemScale;
            // The cube root reduces a three-axis scale to one width factor: (1, 1, 8) gives 2. The
            // absolute value keeps a mirrored system's width positive.
            const float scaleFactor = std::cbrt(std::fabs(s.x * s.y * s.z));
            // The smallest of the three sizes keeps k inside the particle arrays, the point counts
            // and the ring storage alike.
            const size_t count = std::min<size_t>({particles->array_size(), rings.pointCount.size(),
                                                   size_t(rings.particleCapacity)});
            auto* out = static_cast<LineVertex*>(vertices);
            const LineVertex* const end = out + record.vertexCount;
            const bool sizeOn = modules.sizeModule != nullptr && modules.sizeModule->GetEnabled();
            const bool sizeBySpeedOn = modules.sizeBySpeedModule != nullptr && modules.sizeBySpeedModule->GetEnabled();
            const bool colorOn = modules.colorModule != nullptr && modules.colorModule->GetEnabled();
            const bool colorBySpeedOn =
                modules.colorBySpeedModule != nullptr && modules.colorBySpeedModule->GetEnabled();
            for (size_t k = 0; k < count; ++k)
            {
                const uint32_t n = std::min(rings.pointCount[k], ringLength);
                if (n == 0)
                    continue;
                // Here n + 1 points take 2(n + 2) vertices, so a particle with three stored points
                // needs room for 10.
                if (end - out < 2 * (ptrdiff_t(n) + 2))
                    break; // the counted vertices are all written
                // Points 1 to n: the ring from its newest entry back to its oldest.
                const ParticleTrailPoint* ring = rings.data.data() + size_t(k) * ringLength;
                const uint32_t oldest = rings.oldestIndex[k] % ringLength;
                for (uint32_t i = 0; i < n; ++i)
                {
                    const ParticleTrailPoint& p = ring[(oldest + i) % ringLength];
                    // Filling from the back reverses the ring. With length 4, oldest index 3 and n
                    // = 3, entries 3, 0 and 1 go to points 3, 2 and 1, which leaves the newest
                    // next to the head.
                    work.points[n - i] = Vector3f(p.data[0], p.data[1], p.data[2]);
                }
                const Vector3f position(particles->position[0][k], particles->position[1][k],
                                        particles->position[2][k]);
                // The head must be in the same space as the ring points. When a locally simulated
                // system keeps its trail in world space, the local position is transformed first.
                // The last branch reads point 1, so this has to follow the loop above; n is at
                // least 1 here.
                if (!record.worldSpaceLocalSimulation)
                    work.points[0] = position;
                else if (particles->lifetime[k] <= 100.0f)
                    work.points[0] = record.systemToWorld.MultiplyPoint3(position);
                else
                    work.points[0] = work.points[1]; // a dead particle whose world-space trail outlives it

                ParticleSystemParticle particle;
                particles->CopyToScriptParticles(&particle, 1, k);
                float widthMultiplier = 1.0f;
                if (record.sizeAffectsWidth)
                {
                    const bool threeD = particles->usesSize3D;
                    float sizes[3] = {particle.size.x, particle.size.y, particle.size.z};
                    if (sizeOn)
                        modules.sizeModule->EvaluateParticle(particle, threeD, sizes);
                    if (sizeBySpeedOn)
                        modules.sizeBySpeedModule->EvaluateParticle(particle, threeD, sizes);
                    // With separate axes the width is a geometric mean, of all three sizes for
                    // meshes and of x and y for billboards: 4 by 1 gives 2. The product is held at
                    // 0 or above because a square root, unlike a cube root, has no real result for
                    // a negative one.
                    if (!threeD)
                        widthMultiplier = sizes[0];
                    else if (record.meshMode)
                        widthMultiplier = std::cbrt(sizes[0] * sizes[1] * sizes[2]);
                    else
                        widthMultiplier = std::sqrt(std::max(sizes[0] * sizes[1], 0.0f));
                }
                widthMultiplier *= scaleFactor;

                const uint32_t seed = particle.randomSeed;
                // Each value is drawn from the particle's seed with an offset of its own, so it
                // stays the same from frame to frame without being stored.
                const float widthRandom = ParticleSeedFraction(seed + kTrailWidthSeedOffset);
                const float lifetimeRandom = ParticleSeedFraction(seed + kTrailLifetimeColorSeedOffset);
                const float colorRandom = ParticleSeedFraction(seed + kTrailColorSeedOffset);

                // White is neutral in ModulateTrailColor, so without inheritance only the trail's
                // own gradients count.
                uint32_t color = 0xFFFFFFFFu;
                if (record.inheritParticleColor)
                {
                    color = particle.color;
                    if (colorOn)
                        modules.colorModule->EvaluateParticle(particle, color);
                    if (colorBySpeedOn)
                        modules.colorBySpeedModule->EvaluateParticle(particle, color);
                }
                // The share of life used up: a start of 4 with 1 remaining gives 0.75. A zero
                // start lifetime would divide by zero and counts as age 0.
                const float age = particle.startLifetime != 0.0f
                                      ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                                      : 0.0f;
                color = ModulateTrailColor(
                    EvaluateMinMaxGradientColor32(trail->colorOverLifetime, age, lifetimeRandom), color);

                // The n + 1 points lie between 2 and the work's capacity, so the call's own count
                // check does not drop this ribbon.
                ParticleSystemRenderer::WriteParticleTrail(out, &work, record.pointMatrix, record.cameraToWorld,
                                                           work.points, int(n) + 1, trail->widthOverTrail,
                                                           trail->colorOverTrail, widthRandom, colorRandom,
                                                           widthMultiplier, color, trail->textureMode);
            }
            // A stale count never leaves unwritten vertices in the drawn range.
            while (out < end)
            {
                *out = out > static_cast<LineVertex*>(vertices) ? out[-1] : LineVertex{};
                // Each surplus vertex copies the one before it, so the leftover range collapses to
                // a single point. If no ribbon was written at all, the first one is a default
                // vertex.
                ++out;
            }
            work.Free();
        }
    }
    // Stands outside the conditions so that a job with no vertices, trail module or scratch memory
    // also gives up its reference. The particles must not be touched after this.
    ParticleSystem::ReleaseRenderReference(record.buffer);
}

// Entries and records run in parallel: the same index selects the vertex memory and the data to
// fill it from.
void ParticleSystemRenderer::TrailGeometryJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    TrailGeometryJobData& record = static_cast<TrailGeometryJobData*>(header->userData)[index];
    ExecuteTrailGeometryJob(record, header->entries[index].vertexData);
}
