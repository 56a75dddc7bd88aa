#pragma once
// Camera motion vectors: the per-pixel screen-space motion texture of a camera render
// ("_CameraMotionVectorsTexture", two half-float channels, render-loop slot 15). The render-loop
// entry calls RenderCameraMotionVectors after the opaque stage of every path: the whole texture is
// first filled with the motion the camera's own movement gives (from the depth texture and the
// previous and current view-projections), then the opaque objects that moved, or that ask for
// their own motion, are drawn over it with their "MOTIONVECTORS" pass (or the shared
// motion-vector material's) on render jobs.
//
// Main thread, except the sort job and the render jobs: they only read the job record, which is
// reference-counted and not changed once they start; every render job works on its own copy of
// the pass context.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cstdint>

class Camera;
class Material;
class Shader;
class ShaderPass;
class SharedMaterialData;
struct JobGroupFence;
struct RenderLoopContext;

// One per-object draw into the motion texture.
struct MotionVectorDrawRecord
{
    SharedMaterialData* material;
    Shader* shader;
    ShaderPass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousWorld;
    Matrix4x4f nonJitteredViewProjection;
};

// The draws of one camera render, with a copy of the opaque list they index.
struct MotionVectorJob : public SharedObject
{
    explicit MotionVectorJob(RenderLoopContext& context);

    void* reserved = nullptr;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    dynamic_array<MotionVectorDrawRecord> records{kMemTempJobAlloc};
    // The records' draw order, written by the sort job: the records are large, so their indices
    // are sorted rather than the records themselves.
    dynamic_array<uint32_t> order{kMemTempJobAlloc};
    // The motion-vector material's shared data, held while the records may point at it.
    SharedMaterialData* sharedMaterial = nullptr;
    RenderLoopContext* context;

    // Splits the records into render jobs that draw after the sort fence.
    void Execute(const JobGroupFence& sortFence);

protected:
    ~MotionVectorJob() override;
};

// One render job's share of the records, drawn with its own copy of the pass context.
struct MotionVectorRenderJobData final : public RenderJobData
{
    MotionVectorRenderJobData() : RenderJobData(kMemTempJobAlloc) {}
    ~MotionVectorRenderJobData() override;

    MotionVectorJob* job = nullptr;
    RenderLoopContext* context = nullptr;
    ShaderStateContext passContext;
    int begin = 0;
    int end = 0;
    int queueBegin = 0;
    int queueEnd = kRenderQueueOpaqueLast + 1;
};
// The render job: draws records [begin, end) once each.
void RenderMotionVectorJob(RenderJobData* data, void* userData);

// The first pass of the shader's active sub-shader whose light mode is "MOTIONVECTORS"; false
// (outputs untouched) when it has none.
bool FindMotionVectorPass(Shader* shader, ShaderPass*& pass, int& passIndex);

// The shared material of the graphics settings' built-in shader kind 5: null when that slot has
// no shader, the shader is not supported, or its active sub-shader has 2 passes or fewer. Made
// once and kept (re-targeted when the slot's shader changes).
Material* GetMotionVectorMaterial();
// Destroys the kept material (graphics shutdown, or a test that swaps shaders).
void ReleaseMotionVectorMaterial();

// True when the graphics settings' motion-vector slot is switched on (non-zero mode), its shader
// resolves and is supported, and the device can render into the two-channel half-float format the
// motion texture uses. False before the graphics settings are loaded.
bool IsMotionVectorRenderingSupported();

// The device projection of the camera's non-jittered projection times its world-to-camera matrix.
Matrix4x4f GetNonJitteredViewProjection(Camera& camera);

// The draw order: sorting key, render queue, coarse distance bucket, mesh (descending), distance
// (nearer first), node sub-order (descending), object index.
struct MotionVectorLess
{
    const RenderObjectData* objects;
    const RenderNode* nodes;
    bool operator()(const MotionVectorDrawRecord& a, const MotionVectorDrawRecord& b) const;
};

// Sorts the job's records (through its order) on one worker job.
void ScheduleMotionVectorSort(JobGroupFence& fence, MotionVectorJob& job);

// The camera motion pass and the per-object draws of one camera render (see the top).
void RenderCameraMotionVectors(RenderLoopContext& context);

// Whether a node is drawn again: mode 0 never; last-position data or an own "MOTIONVECTORS"
// pass always; otherwise when its world matrix moved by more than 0.00001 in any element since
// the previous frame, or its mode is 2.
bool ShouldDrawObjectMotion(const RenderNode& node, bool hasOwnMotionPass);
