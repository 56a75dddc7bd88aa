/*
 * Turns the visible particle renderers of one camera into up to three groups of geometry jobs:
 * meshes, billboards and trails. PrepareGeometryJobs walks the renderers, fills a record and a
 * device entry at the same index of a group, and stores byte offsets in the renderer's render
 * data. ScheduleParticleGroup then hands the group's block to the device, which supplies the
 * output pointers and the chunk the group shares. On a worker, GeometryJob joins entry and record
 * by index. SetupBillboardJob completes a record in place before DispatchBillboardKernels writes
 * its vertices.
 */
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"

#include "Runtime/Core/Allocator/ArrayBlockPlanner.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VersionedHandlePool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleBillboardKernels.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Runtime/Rendering/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

bool ParticleGeometryJobBlock::Allocate(int count)
{
    *this = ParticleGeometryJobBlock();
    // The fields were reset just above, so a false return leaves header null, which the caller's
    // cleanup tests before releasing.
    if (count <= 0)
        return false;
    // The planner fills these locals on Commit; the members are set after it succeeds, so a failed
    // plan never shows through them.
    DynamicGeometryJobHeader* planHeader = nullptr;
    ParticleGeometryJobEntry* planEntries = nullptr;
    ParticleGeometryJobData* planRecords = nullptr;
    ArrayBlockPlanner planner;
    planner.AddArray(&planHeader, 1);
    planner.AddArray(&planEntries, size_t(count));
    planner.AddArray(&planRecords, size_t(count), 4);
    if (planner.Commit(kMemTempJobAlloc) == nullptr)
        return false;
    // The block is raw memory, so header, entries and records are constructed in place. userData
    // carries the records to GeometryJob, and the fence stays 0 until the group is scheduled.
    header = new (planHeader) DynamicGeometryJobHeader{planEntries, planRecords, 0};
    entries = planEntries;
    records = planRecords;
    for (int i = 0; i < count; ++i)
    {
        new (&entries[i]) ParticleGeometryJobEntry{nullptr, nullptr, 0, 0, 0};
        new (&records[i]) ParticleGeometryJobData();
    }
    capacity = count;
    return true;
}

// Takes the header as void* to match the device's completion signature. Header, entries and
// records share one block that begins at the header, so one free returns them all; nothing may
// touch an entry or record afterwards.
void ReleaseParticleGeometryJobBlock(void* header)
{
    // The records hold nothing the release must drop: each job released its own reference.
    NIMBO_FREE(kMemTempJobAlloc, header);
}

// ---- Sort

void ParticleSystemRenderer::ComputeSortKeys(const ParticleGeometryJobData& record,
                                             const ParticleSystemParticles& particles, ParticleSortPair* pairs)
{
    ::ComputeSortKeys(pairs, particles, record.systemToCamera, record.rendererData.sortMode);
}

// The leading :: reaches the free function; without it the name would find this member, whose
// parameters differ. Depth comes from systemToCamera, so PrepareRenderData must have filled the
// record first.
void ParticleSystemRenderer::SortParticles(const ParticleGeometryJobData& record,
                                           const ParticleSystemParticles& particles, ParticleSortPair* pairs)
{
    ::SortParticles(pairs, particles, record.systemToCamera, record.rendererData.sortMode);
}

// ---- Job setup and body (workers)

namespace
{
// Judges by mode alone: a curve in another mode counts as varying even if its values happen to be
// flat.
bool CurveIsConstant(const MinMaxCurve& curve)
{
    return curve.GetMode() == kMinMaxConstant;
}

// Every value of the padded rotation stream equals the first one, four at a time.
bool StreamIsUniform(const ParticleFloatStream& stream, size_t padded)
{
    // An empty stream counts as uniform, and the early return keeps v[0] from being read.
    if (padded == 0)
        return true;
    const float* v = stream.data();
    const float first = v[0];
    // Reads whole groups of four, padding lanes included, so a stale value in the padding also
    // makes the stream non-uniform. A NaN compares unequal to itself and gives false too.
    for (size_t i = 0; i < padded; i += 4)
        if (v[i] != first || v[i + 1] != first || v[i + 2] != first || v[i + 3] != first)
            return false;
    return true;
}

// Decides whether one rotation can serve all particles. The cheap module tests come first and
// reject most varying set-ups without a scan; the scan is still needed because particle records
// can be set directly, so constant start curves do not prove equal rotations.
bool HasUniformRotation(const ParticleRenderModules& modules, const ParticleSystemParticles& particles)
{
    const InitialModule* initial = modules.initialModule;
    if (initial == nullptr || !CurveIsConstant(initial->startRotation))
        return false;
    // The X and Y start curves matter just for 3D rotation; without it they are ignored, whatever
    // their mode.
    if (initial->rotation3D && (!CurveIsConstant(initial->startRotationX) || !CurveIsConstant(initial->startRotationY)))
        return false;
    // Either rotation module being enabled rules it out, even if the current values are still
    // equal.
    if ((modules.rotationModule != nullptr && modules.rotationModule->GetEnabled()) ||
        (modules.rotationBySpeedModule != nullptr && modules.rotationBySpeedModule->GetEnabled()))
        return false;
    // The streams hold room for the padded count whenever the buffer has particles.
    const size_t padded = std::min((particles.array_size() + 3) & ~size_t(3), particles.rotation[2].capacity());
    // With 3D rotation each axis must be uniform on its own; the axes may differ from one another.
    // Otherwise stream 2 alone holds the rotation.
    if (particles.usesRotation3D)
        return StreamIsUniform(particles.rotation[0], padded) && StreamIsUniform(particles.rotation[1], padded) &&
               StreamIsUniform(particles.rotation[2], padded);
    return StreamIsUniform(particles.rotation[2], padded);
}
} // namespace

// Finishes on the worker what PrepareRenderData began. It must run once per record, after the
// scratch block is allocated and before the kernels read the record.
void ParticleSystemRenderer::SetupBillboardJob(ParticleGeometryJobData& record, const ParticleRenderModules& modules,
                                               ParticleRenderScratch& scratch,
                                               const ParticleSystemParticles& particles)
{
    const ParticleRendererSettings& settings = record.rendererData;
    // PrepareRenderData stored the camera's velocity in world space; this turns it into camera
    // space in place, so a second call would transform it twice.
    record.cameraMotion = record.worldToCamera.MultiplyVector3(record.cameraMotion);
    // Without a pair array there is nowhere to put an order, so the sort is skipped even when a
    // sort mode is set.
    if (settings.sortMode != kParticleSortNone && scratch.sortPairs != nullptr)
        SortParticles(record, particles, reinterpret_cast<ParticleSortPair*>(scratch.sortPairs));

    // The tile counts are read back from the flags before SetParticleJobSheet rewrites them. A 4
    // by 2 sheet is stored as 0x2004: the low twelve bits give 4, and shifting right by 12 gives
    // 2.
    const uint32_t tilesX = record.flags & kParticleJobSheetTilesXMask;
    const uint32_t tilesY = (record.flags >> kParticleJobSheetTilesYShift) & kParticleJobSheetTilesXMask;
    const UVModule* sheet = modules.uvModule;
    const bool sheetOn = sheet != nullptr && sheet->GetEnabled();
    // The renderer's texture-coordinate channels that carry the animation: the mask's low four bits.
    const uint32_t channelMask = sheetOn ? static_cast<uint32_t>(sheet->uvChannelMask) & 0xFu : 0u;
    // Second call for the same record: the channel mask, the presence of sheet values and the
    // flipping were passed as empty during preparation and are filled in here.
    SetParticleJobSheet(record, int(tilesX), int(tilesY), channelMask, scratch.sheetValue != nullptr,
                        sheetOn && (sheet->flipU > 0.0f || sheet->flipV > 0.0f));
    SetParticleJobQuadConstants(record, settings.renderMode, settings.normalDirection);
    // Both branches write the bit, so the result does not depend on what the flags held before.
    if (HasUniformRotation(modules, particles))
        record.flags |= kParticleJobUniformRotation;
    else
        record.flags &= ~uint32_t(kParticleJobUniformRotation);
}

void ParticleSystemRenderer::DispatchBillboardKernels(ParticleGeometryJobData& record,
                                                      const ParticleRenderModules& modules,
                                                      const ParticleRenderScratch& scratch,
                                                      const ParticleSystemParticles& particles)
{
    FillParticleVertices(VertexWriter{static_cast<uint8_t*>(record.vertices)}, record, modules, scratch,
                         record.rendererData, particles);
}

// Worker entry point shared by the mesh and billboard groups. The index selects both the entry and
// the record, so preparation has to keep the two arrays in step; a gap in one would give a job
// another renderer's data.
void ParticleSystemRenderer::GeometryJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    const ParticleGeometryJobEntry& entry = header->entries[index];
    ParticleGeometryJobData& record = static_cast<ParticleGeometryJobData*>(header->userData)[index];
    // The output pointers are null when the entry is prepared and are known once the device has
    // mapped the chunk, hence the copy here.
    record.vertices = entry.vertexData;
    record.indices = entry.indexData;
    // A count without an index pointer is dropped to 0, so the body never sees indices to write
    // with nowhere to put them.
    record.indexCount = entry.indexData != nullptr ? entry.indexCount : 0;
    ExecuteParticleGeometryJob(record);
}

// ---- Preparation (main thread)

void ParticleSystemRenderer::PrepareRenderData(const ParticleSystem& system, Camera& camera,
                                               const Matrix4x4f& worldToCamera, float viewWidth,
                                               ParticleGeometryJobData& record)
{
    const ParticleSystemState& state = system.GetState();
    const ParticleSystemMainSettings& main = system.GetMainSettings();
    // World-space particles already have world positions, so their system matrix is the identity;
    // other systems go through localToWorld.
    if (main.moveWithTransform == kParticleSimulationSpaceWorld)
        record.systemToWorld.SetIdentity();
    else
        record.systemToWorld = state.localToWorld;
    record.systemRotation.SetIdentity();
    // The 3x3 source is column-major: row 1 of column 2 is m_Data[7]. The fourth row and column
    // keep the identity set above.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            record.systemRotation.Get(row, column) = state.rotation.m_Data[column * 3 + row];

    record.worldToCamera = worldToCamera;
    InvertMatrix4x4Affine(worldToCamera, record.cameraToWorld);
    Matrix3x4MultiplyAffine(worldToCamera, record.systemToWorld, record.systemToCamera);
    // The third row of systemToCamera: its dot product with (x, y, z, 1) is a particle's
    // camera-space z.
    for (int c = 0; c < 4; ++c)
        record.depthRow[c] = record.systemToCamera.Get(2, c);

    const ParticleRendererSettings& settings = record.rendererData;
    const auto finiteOr = [](float value, float fallback) { return std::isfinite(value) ? value : fallback; };
    // Both pairs are cleared first because just one is set below: a fixed size for an orthographic
    // camera, a size per unit of depth for a perspective one.
    record.sizeLimitSlope[0] = record.sizeLimitSlope[1] = 0.0f;
    record.sizeLimitOffset[0] = record.sizeLimitOffset[1] = 0.0f;
    if (camera.GetOrthographic())
    {
        // A minimum that is not finite falls back to 0 and a maximum to -1, the value for no
        // limit. With a width of 40, a maximum of 0.5 becomes 20.
        record.sizeLimitOffset[0] = finiteOr(settings.minParticleSize * viewWidth, 0.0f);
        record.sizeLimitOffset[1] = finiteOr(settings.maxParticleSize * viewWidth, -1.0f);
    }
    else
    {
        // viewWidth is measured at the far plane, so dividing by the far distance gives the width
        // per unit of depth. Width 40, far 100 and maximum 0.5 give 0.5 * -40 / 100 = -0.2.
        const float f = camera.GetFar();
        record.sizeLimitSlope[0] = finiteOr(settings.minParticleSize * -viewWidth / f, 0.0f);
        record.sizeLimitSlope[1] = finiteOr(settings.maxParticleSize * -viewWidth / f, -1.0f);
    }
    record.cameraMotion = camera.GetVelocity();
    record.emitterScale = state.emitterScale;
    // The system's sheet: the texture sheet module's tiles while it is enabled, else one frame.
    int32_t tilesX = 1, tilesY = 1;
    system.GetUVTiles(tilesX, tilesY);
    // The flags must be cleared before the sheet is set, since the tile counts live in them. Bits
    // such as kParticleJobLocalSpace have to be added after this function returns.
    record.flags = 0;
    SetParticleJobSheet(record, tilesX, tilesY, 0, false, false);
}

namespace
{
// Schedules one group (or frees its block when it has no entries) and hands its chunk to the
// render data listed for it; true when scheduled.
bool ScheduleParticleGroup(GfxDevice& device, DynamicGeometryJobHeader* header, int entries,
                           DynamicGeometryJobFunc job, DynamicGeometryJobCompletion release,
                           GfxPrimitiveType topology, ParticleRenderData* const* listed, int listedCount, bool trails)
{
    if (header == nullptr)
        return false;
    // With no entries there is no job and no completion to free the block, so it is released here.
    if (entries == 0)
    {
        release(header);
        return false;
    }
    header->fence = device.GetGeometryJobFencePool().Allocate();
    // The handle is copied because the device may run the group and free the block, header
    // included, inside the schedule call.
    const uint32_t handle = header->fence;
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(job, release, header, entries, topology, chunk);
    // All listed renderers get the same chunk; the offsets stored in their render data tell their
    // parts of it apart.
    for (int i = 0; i < listedCount; ++i)
        (trails ? listed[i]->trailChunk : listed[i]->chunk) = chunk;
    device.WaitOnGeometryJobFence(handle);
    return true;
}
} // namespace

void ParticleSystemRenderer::PrepareGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                                                 const Matrix4x4f& worldToCamera)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (renderers == nullptr || count <= 0 || camera == nullptr || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();

    // The render data listed for the billboard (count + 1), mesh and trail chunks, in one list.
    constexpr size_t kStackBytes = 2000;
    ParticleRenderData* stackList[kStackBytes / sizeof(ParticleRenderData*)];
    // Room for count + 1 billboard, count mesh and count trail pointers. With 8-byte pointers, 82
    // renderers need 1976 bytes and fit the stack array; 83 need exactly 2000 and go to the heap.
    const size_t listBytes = sizeof(ParticleRenderData*) * (3 * size_t(count) + 1);
    ParticleRenderData** lists = listBytes < kStackBytes
                                     ? stackList
                                     : static_cast<ParticleRenderData**>(NIMBO_MALLOC(kMemTempAlloc, listBytes));
    // For two renderers the billboards own slots 0 to 2, the meshes 3 and 4, the trails 5 and 6.
    ParticleRenderData** listedBillboards = lists;
    ParticleRenderData** listedMeshes = lists + count + 1;
    ParticleRenderData** listedTrails = lists + 2 * count + 1;

    // One billboard entry and record more than renderers, for the shared quad index list.
    ParticleGeometryJobBlock billboards, meshes;
    ParticleTrailJobBlock trails;
    // The chain stops at the first failure, so later blocks may never have been tried; their
    // headers are still null, which the cleanup relies on.
    if (!billboards.Allocate(count + 1) || !meshes.Allocate(count) || !trails.Allocate(count))
    {
        if (billboards.header != nullptr)
            ReleaseParticleGeometryJobBlock(billboards.header);
        if (meshes.header != nullptr)
            ReleaseParticleGeometryJobBlock(meshes.header);
        if (lists != stackList)
            NIMBO_FREE(kMemTempAlloc, lists);
        return;
    }

    const Matrix4x4f worldToClip = camera->GetWorldToClipMatrix();
    const uint32_t cullingMask = camera->GetCullingMask();
    const float viewWidth = camera->GetFarPlaneWorldWidth();

    // Entries and listed renderers are counted apart because the shared index entry belongs to no
    // renderer.
    int billboardEntries = 0, meshEntries = 0, trailEntries = 0;
    int billboardsListed = 0, meshesListed = 0, trailsListed = 0;
    uint32_t byteOffset = 0, meshByteOffset = 0, meshIndexByteOffset = 0, trailByteOffset = 0;
    uint32_t largestQuads = 0;
    for (int i = 0; i < count; ++i)
    {
        auto* renderer = static_cast<ParticleSystemRenderer*>(renderers[i]);
        if (renderer == nullptr)
            continue;
        ParticleRenderData& data = renderer->m_RenderData;
        // Geometry is kept when the chunk is still valid and the mask and both matrices match bit
        // for bit. Any difference, even 0 against -0, just prepares it again.
        if (buffer != nullptr && buffer->IsChunkValid(data.chunk) && data.cullingMask == cullingMask &&
            std::memcmp(&data.worldToCamera, &worldToCamera, sizeof(Matrix4x4f)) == 0 &&
            std::memcmp(&data.worldToClip, &worldToClip, sizeof(Matrix4x4f)) == 0)
            continue;

        GameObject* owner = renderer->GetGameObjectPtr();
        auto* system = owner != nullptr
                           ? static_cast<ParticleSystem*>(owner->QueryComponentByType(*TypeOf<ParticleSystem>()))
                           : nullptr;
        const uint32_t particleCount = system != nullptr ? uint32_t(system->GetParticles().array_size()) : 0;
        // Stored before the checks that may skip this renderer, so one that draws nothing ends
        // with its new count and cleared chunks instead of its previous geometry.
        data.particleCount = particleCount;
        data.worldToCamera = worldToCamera;
        data.worldToClip = worldToClip;
        data.cullingMask = cullingMask;
        data.chunk = DynamicGeometryChunk();
        data.trailChunk = DynamicGeometryChunk();

        // Must precede the reads of format and stride, and MakeParticleSystemRendererData further
        // down, which takes the layout from this call.
        renderer->UpdateVertexFormat();
        data.vertexFormat = renderer->m_VertexFormat;
        data.vertexStride = renderer->m_VertexStride;
        data.windingFlip = false;
        if (system != nullptr)
        {
            const Vector3f& s = system->GetState().emitterScale;
            const int negatives = int(s.x < 0.0f) + int(s.y < 0.0f) + int(s.z < 0.0f);
            // Mirroring on an odd number of axes reverses the triangles; two mirrored axes cancel
            // out.
            data.windingFlip = (negatives & 1) != 0;
        }
        data.trailVertexCount = 0;
        data.trailByteOffset = 0;
        data.meshBatches.meshCount = 0;
        data.meshBatches.batchCount = 0;

        // A stored mode outside the six is read as billboard.
        const uint16_t mode = renderer->renderMode <= kParticleRenderNone ? renderer->renderMode
                                                                          : uint16_t(kParticleRenderBillboard);
        // Mesh mode without a usable first mesh draws neither particles nor trails.
        const Mesh* firstMesh = renderer->m_CachedMeshes[0];
        if (mode == kParticleRenderMesh && (firstMesh == nullptr || firstMesh->GetVertexCount() == 0))
            continue;
        // The stride test also protects the offset rounding below, which divides by it.
        if (particleCount == 0 || data.vertexStride == 0)
            continue;

        // Mode 5 takes no record of either particle group, so that records and entries stay
        // paired by index; its trail inputs are staged aside.
        ParticleGeometryJobData staging;
        // The slot is only claimed when its counter advances after the entry is written. A mesh
        // renderer skipped before that leaves its slot to the next one, which is why the settings,
        // flags and mesh batches are written afresh.
        ParticleGeometryJobData& record = mode == kParticleRenderMesh   ? meshes.records[meshEntries]
                                          : mode == kParticleRenderNone ? staging
                                                                        : billboards.records[billboardEntries];
        record.rendererData = MakeParticleSystemRendererData(*renderer);
        // The kernels and the sort see only the modes they know: stored values outside them are
        // read as billboard, no sorting and view alignment.
        record.rendererData.renderMode = mode;
        if (record.rendererData.sortMode > kParticleSortYoungestInFront)
            record.rendererData.sortMode = kParticleSortNone;
        if (record.rendererData.renderAlignment < kParticleAlignView ||
            record.rendererData.renderAlignment > kParticleAlignFacing)
            record.rendererData.renderAlignment = kParticleAlignView;
        // Comes after the range check because it overrides the stored alignment, valid or not.
        if (system->GetShapeModule().GetEnabled() && system->GetShapeModule().alignToDirection)
            record.rendererData.renderAlignment = kParticleAlignLocal;
        // Reads the particle size limits from record.rendererData, so the settings must already be
        // in place.
        PrepareRenderData(*system, *camera, worldToCamera, viewWidth, record);
        record.meshBatches = ParticleMeshBatchInfo{};
        if (mode == kParticleRenderMesh)
        {
            // A first mesh the preparation refuses (indices past its vertices) draws nothing either.
            renderer->PrepareMeshBatches(record, system->GetParticles());
            // The mesh references are dropped here because no job will run for this record. No
            // particle buffer reference has been taken yet, so there is none to give back.
            if (record.meshBatches.meshCount == 0)
            {
                ReleaseParticleMeshReferences(record);
                continue;
            }
        }

        TrailModule& trailModule = system->GetTrailModule();
        if (trailModule.GetEnabled())
        {
            // Counted again here: a script may have changed the particles since the update.
            const uint32_t trailVertices = uint32_t(trailModule.CountTrailVertices(system->GetParticles()));
            if (trailVertices > 0)
            {
                TrailGeometryJobData& trail = trails.records[trailEntries];
                const ParticleSystemMainSettings& main = system->GetMainSettings();
                trail.worldSpaceLocalSimulation =
                    trailModule.worldSpace && main.moveWithTransform != kParticleSimulationSpaceWorld;
                // World-space trail points of a locally simulated system need the camera matrix
                // alone; other points share the particles' space and use systemToCamera.
                trail.pointMatrix = trail.worldSpaceLocalSimulation ? record.worldToCamera : record.systemToCamera;
                trail.cameraToWorld = record.cameraToWorld;
                // Taken from the state, not from record.systemToWorld, which is the identity for a
                // world-space system.
                trail.systemToWorld = system->GetState().localToWorld;
                trail.systemScale = record.emitterScale;
                trail.sizeAffectsWidth = trailModule.sizeAffectsWidth;
                trail.inheritParticleColor = trailModule.inheritParticleColor;
                trail.meshMode = mode == kParticleRenderMesh;
                trail.vertexCount = trailVertices;
                // The trail job holds its own reference, separate from the particle job's, as the
                // two finish independently.
                trail.buffer = system->AcquireRenderReference();
                trails.entries[trailEntries] =
                    ParticleGeometryJobEntry{nullptr, nullptr, trailVertices, 0, kParticleTrailVertexStride};
                data.trailVertexCount = trailVertices;
                // Trails lie back to back: after a first renderer with 16 vertices of 24 bytes,
                // the second starts at byte 384.
                data.trailByteOffset = trailByteOffset;
                trailByteOffset += trailVertices * kParticleTrailVertexStride;
                listedTrails[trailsListed++] = &data;
                ++trailEntries;
            }
        }
        // A trail-only renderer ends here; its staging record is dropped, and no particle
        // reference was taken for it.
        if (mode == kParticleRenderNone)
            continue;

        record.buffer = system->AcquireRenderReference();
        const uint32_t stride = data.vertexStride;
        if (mode == kParticleRenderMesh)
        {
            const ParticleMeshBatchInfo& batches = record.meshBatches;
            if (system->GetMainSettings().moveWithTransform != kParticleSimulationSpaceWorld)
                record.flags |= kParticleJobLocalSpace;
            else
                record.flags &= ~uint32_t(kParticleJobLocalSpace);
            // Batch totals are cumulative, so the last batch holds the sum: two batches ending at
            // 65520 and 72000 mean 72000 vertices, not their sum.
            const uint32_t vertexTotal = batches.batchCount > 0 ? batches.batches[batches.batchCount - 1].vertexTotal : 0;
            const uint32_t indexTotal = batches.batchCount > 0 ? batches.batches[batches.batchCount - 1].indexTotal : 0;
            // Rounds up to a multiple of this renderer's stride, so its offset is a whole number
            // of vertices even after a renderer with another stride: 1152 with stride 40 becomes
            // 1160.
            meshByteOffset = (meshByteOffset + stride - 1) / stride * stride;
            meshes.entries[meshEntries] = ParticleGeometryJobEntry{nullptr, nullptr, vertexTotal, indexTotal, stride};
            data.vertexOffset = meshByteOffset;
            data.indexOffset = meshIndexByteOffset;
            data.particleToWorld = record.systemToWorld;
            data.meshBatches = batches;
            meshByteOffset += stride * vertexTotal;
            // Indices are 16 bits wide, hence two bytes each.
            meshIndexByteOffset += 2 * indexTotal;
            listedMeshes[meshesListed++] = &data;
            ++meshEntries;
            continue;
        }

        byteOffset = (byteOffset + stride - 1) / stride * stride;
        // Rounded up to four, the group size the vertex output is padded to: 5 particles give 8
        // quads and 32 vertices, which at stride 36 fill 1152 bytes.
        const uint32_t quads = (particleCount + 3) & ~3u;
        largestQuads = std::max(largestQuads, quads);
        billboards.entries[billboardEntries] = ParticleGeometryJobEntry{nullptr, nullptr, 4 * quads, 0, stride};
        data.vertexOffset = byteOffset;
        data.indexOffset = 0;
        byteOffset += stride * 4 * quads;
        listedBillboards[billboardsListed++] = &data;
        ++billboardEntries;
    }

    const bool nativeQuads = GetGraphicsCaps().hasNativeQuad;
    if (largestQuads > 0 && !nativeQuads)
    {
        // One index list serves all billboards, sized for the largest: 12 quads need 72 indices.
        // The cap keeps vertex numbers within 16 bits. It takes the extra last slot, with its
        // default record, and must follow all renderer entries to keep the pairing.
        billboards.entries[billboardEntries] =
            ParticleGeometryJobEntry{nullptr, nullptr, 0, 6 * std::min(largestQuads, kParticleMaxQuadsPerRun), 1};
        ++billboardEntries;
    }

    bool scheduled = ScheduleParticleGroup(*device, meshes.header, meshEntries, &ParticleSystemRenderer::GeometryJob,
                                           &ReleaseParticleGeometryJobBlock, kPrimitiveTriangles, listedMeshes,
                                           meshesListed, false);
    // The |= operator always evaluates its right side, so this call runs even after an earlier
    // success; it has to, because it also frees an empty group's block.
    scheduled |= ScheduleParticleGroup(*device, billboards.header, billboardEntries,
                                       &ParticleSystemRenderer::GeometryJob, &ReleaseParticleGeometryJobBlock,
                                       nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles, listedBillboards,
                                       billboardsListed, false);
    scheduled |= ScheduleParticleGroup(*device, trails.header, trailEntries, &ParticleSystemRenderer::TrailGeometryJob,
                                       &ReleaseParticleTrailJobBlock, kPrimitiveTriangleStrip, listedTrails,
                                       trailsListed, true);
    // With nothing scheduled the manager keeps the fence it already has.
    if (scheduled)
    {
        // The manager waits on it before particle data changes again (a script's write, a
        // destroyed system's deactivation, the next frame's update).
        const uint32_t cpuFence = device->InsertCPUFence();
        if (ParticleSystemManager* manager = GetParticleSystemManager())
            manager->SetGeometryFence(cpuFence);
    }
    // The lists are read during scheduling alone, so they can go while the jobs are still running.
    if (lists != stackList)
        NIMBO_FREE(kMemTempAlloc, lists);
}
