#pragma once
// GfxDevice: the one road from the engine's rendering code to a graphics API. Every device (the
// real back-ends, the null device and the threaded device client) derives from it, and callers
// never ask which one they hold.
//
// Contract:
// - A device object is used by one thread at a time: the thread that holds it (the main thread,
//   or a job thread handed the device for a render job; with graphics threading, only the
//   worker thread calls the real device). AcquireThreadOwnership / ReleaseThreadOwnership move a
//   real device between threads.
// - CreateTextureId and CreateComputeBufferId may be called from any thread: they draw from two
//   process-wide atomic counters, and an id is never handed out twice within a run.
// - The operations and their order come from GfxDeviceOperations.inc; the order is the table of
//   operations the device client numbers its commands by. Operations of kind "device" have no
//   base implementation; every other one has a harmless default, so a device that implements
//   only the "device" operations still serves every caller, and an unsupported operation
//   answers its neutral value (null, false, 0, a (1, 1) tile) and changes nothing.
// - Failures come back as return values; errors a user should see are logged once and the
//   operation does nothing.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VersionedHandlePool.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxFrameStats.h"

#include <cstdint>
#include <iterator>

// Kind selection for consumers of the operation list: GFX_DEVICE_IF_<KIND>(kind, text) expands
// to text only for entries of that kind.
#define GFX_DEVICE_KIND_DEVICE_device(...) __VA_ARGS__
#define GFX_DEVICE_KIND_DEVICE_base(...)
#define GFX_DEVICE_KIND_DEVICE_ignored(...)
#define GFX_DEVICE_KIND_BASE_device(...)
#define GFX_DEVICE_KIND_BASE_base(...) __VA_ARGS__
#define GFX_DEVICE_KIND_BASE_ignored(...)
#define GFX_DEVICE_KIND_IGNORED_device(...)
#define GFX_DEVICE_KIND_IGNORED_base(...)
#define GFX_DEVICE_KIND_IGNORED_ignored(...) __VA_ARGS__
#define GFX_DEVICE_IF_DEVICE(kind, ...) GFX_DEVICE_KIND_DEVICE_##kind(__VA_ARGS__)
#define GFX_DEVICE_IF_BASE(kind, ...) GFX_DEVICE_KIND_BASE_##kind(__VA_ARGS__)
#define GFX_DEVICE_IF_IGNORED(kind, ...) GFX_DEVICE_KIND_IGNORED_##kind(__VA_ARGS__)

// Slot numbers of the operations.
enum GfxDeviceOperation : int
{
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...) kGfxDeviceOpDestructor,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...) kGfxDeviceOp##name,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
    kGfxDeviceOperationCount
};

enum GfxDeviceOperationKind : uint8_t
{
    kGfxDeviceOperationDevice,
    kGfxDeviceOperationBase,
    kGfxDeviceOperationIgnored,
};

namespace GfxDeviceOperationList
{
#define GFX_DEVICE_KIND_VALUE_device kGfxDeviceOperationDevice
#define GFX_DEVICE_KIND_VALUE_base kGfxDeviceOperationBase
#define GFX_DEVICE_KIND_VALUE_ignored kGfxDeviceOperationIgnored

inline constexpr int kSlots[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...) slot,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...) slot,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};

inline constexpr GfxDeviceOperationKind kKinds[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...) GFX_DEVICE_KIND_VALUE_##kind,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...) GFX_DEVICE_KIND_VALUE_##kind,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};

inline constexpr const char* kNames[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...) "~GfxDevice",
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...) #name,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};

#undef GFX_DEVICE_KIND_VALUE_device
#undef GFX_DEVICE_KIND_VALUE_base
#undef GFX_DEVICE_KIND_VALUE_ignored

constexpr bool SlotsAreConsecutive()
{
    for (int i = 0; i < static_cast<int>(std::size(kSlots)); ++i)
        if (kSlots[i] != i)
            return false;
    return true;
}
} // namespace GfxDeviceOperationList

static_assert(kGfxDeviceOperationCount == 224, "the device interface has 224 operations");
static_assert(std::size(GfxDeviceOperationList::kSlots) == kGfxDeviceOperationCount &&
                  std::size(GfxDeviceOperationList::kKinds) == kGfxDeviceOperationCount &&
                  std::size(GfxDeviceOperationList::kNames) == kGfxDeviceOperationCount,
              "every derived table has one entry per operation");
static_assert(GfxDeviceOperationList::SlotsAreConsecutive(), "each entry sits at its own slot");
static_assert(kGfxDeviceOpDestructor == 0 && kGfxDeviceOpReservedNoOp112 == 112 &&
                  kGfxDeviceOpReservedNoOp158 == 158 && kGfxDeviceOpReservedNoOp171 == 171 &&
                  kGfxDeviceOpReservedNoOp184 == 184 && kGfxDeviceOpReservedNoOp203 == 203,
              "reserved slots keep their place");

// The operation's name ("~GfxDevice" for slot 0), or "" for a slot out of range.
inline const char* GetGfxDeviceOperationName(int slot)
{
    return slot >= 0 && slot < kGfxDeviceOperationCount ? GfxDeviceOperationList::kNames[slot] : "";
}

#define GFX_DEVICE_PURE_device = 0
#define GFX_DEVICE_PURE_base
#define GFX_DEVICE_PURE_ignored

class BatchedJobSubmitter;
struct ImmediateModeState;

// The open dynamic batch of GfxDevice::BeginDynamicBatch; zeroed at the device's reset.
struct DynamicBatchState
{
    bool open = false;
    uint64_t startTicks = 0;
    uint32_t channelMask = 0;
    uint32_t channelFlags = 0; // the channels the transform writes and the draw finds
    int vertexCount = 0;
    int indexCount = 0; // quads already counted as 6 indices per 4
    int verticesWritten = 0;
    int indicesWritten = 0;
    int meshes = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t stride = 0;
    DynamicGeometryChunk chunk;
    uint8_t* vertexWritePointer = nullptr;
    uint16_t* indexWritePointer = nullptr;
    VertexDeclaration* declaration = nullptr;
    uint16_t lastIndex = 0; // joins strips without reading back mapped memory
};

class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...) virtual ~GfxDevice();
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    virtual ret name params GFX_DEVICE_PURE_##kind;
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

    // The counterpart of CreateComputeBufferId: the handle is simply dropped, on every device.
    void ReleaseComputeBufferId(ComputeBufferID) {}
    // Told after creation on the creating thread (false) and by a worker thread that takes the
    // device over (true), so a device can move its API context.
    virtual void OnThreadReady(bool onWorkerThread) { (void)onWorkerThread; }
    // The worker's form of SetShadersMainThread: per stage (indexed by ShaderType) the program,
    // its parameter description and the parameter bytes its writer produced, null where a stage
    // has no program. Devices that serve threaded clients apply them here.
    virtual void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                                      const uint8_t* const* paramBuffers)
    {
        (void)programs;
        (void)params;
        (void)paramBuffers;
    }

    // The device type number, set by each device.
    GfxDeviceRenderer GetRenderer() const
    {
        return m_Renderer;
    }
    int GetMaxBufferedFrames() const
    {
        return m_MaxBufferedFrames;
    }
    int GetStencilRefBits() const
    {
        return m_StencilRefBits;
    }
    bool GetInvertProjectionMatrix() const
    {
        return m_InvertProjectionMatrix;
    }
    bool GetInvertCulling() const
    {
        return m_InvertCulling;
    }
    int GetForceCullMode() const
    {
        return m_ForceCullMode;
    }
    const Vector4f& GetBuiltinVector(int index) const
    {
        return m_BuiltinVectors[index & 1];
    }
    float GetGlobalDepthBias() const
    {
        return m_GlobalDepthBias;
    }
    float GetGlobalSlopeDepthBias() const
    {
        return m_GlobalSlopeDepthBias;
    }

    const BuiltinShaderParamValues& GetBuiltinParamValues() const
    {
        return m_BuiltinParamValues;
    }
    BuiltinShaderParamValues& GetBuiltinParamValues()
    {
        return m_BuiltinParamValues;
    }

    // Real devices take programs only with parameter buffers written on the calling thread
    // (SetShadersThreadable); the null device and the client take SetShadersMainThread.
    bool IsThreadable() const
    {
        return m_Threadable;
    }
    // One pass change per applied pass, for the batching figures.
    void AddBatchingStats()
    {
        ++m_PassChanges;
    }
    int GetPassChangeCount() const
    {
        return m_PassChanges;
    }
    // Where a pass's stencil reference goes while the shader state applies no stencil state.
    void SetCurrentPassIndex(int index)
    {
        m_CurrentPassIndex = index;
    }
    int GetCurrentPassIndex() const
    {
        return m_CurrentPassIndex;
    }

    // Records the setup's cube face, mip level and depth slice, then binds it.
    void SetActiveRenderTargets(const RenderTargetSetup& setup);
    int GetActiveCubemapFace() const
    {
        return m_CurrentTargetFace;
    }
    int GetActiveMipLevel() const
    {
        return m_CurrentTargetMip;
    }
    int GetActiveDepthSlice() const
    {
        return m_CurrentTargetSlice;
    }

    void SetStereoEyeIndex(int eye);
    int GetStereoEyeIndex() const
    {
        return m_StereoEyeIndex;
    }
    int GetSinglePassStereo() const
    {
        return m_SinglePassStereo;
    }
    // Both eyes' scissor rectangles at once for single-pass stereo; only devices that render both
    // eyes in one pass keep them, the others ignore them.
    virtual void SetStereoScissorRects(const RectInt rects[2])
    {
        (void)rects;
    }
    // Set by camera rendering: while on, every view or projection matrix given to the base is
    // also stored as both eyes' stereo matrix of that kind.
    void SetStereoMirrorMode(bool enable)
    {
        m_StereoMirrorMode = enable;
    }
    bool GetStereoMirrorMode() const
    {
        return m_StereoMirrorMode;
    }

    // Per-eye viewports of single-pass stereo rendering, eye 0 or 1.
    void SetStereoViewport(int eye, const RectInt& rect)
    {
        m_StereoViewports[eye != 0 ? 1 : 0] = rect;
    }
    const RectInt& GetStereoViewport(int eye) const
    {
        return m_StereoViewports[eye != 0 ? 1 : 0];
    }

    // Bytes of render-texture memory, added to and subtracted from by render textures on the
    // main thread; 64-bit because large multisampled targets pass 2^31.
    int64_t GetRenderTextureBytes() const
    {
        return m_RenderTextureBytes;
    }
    void AddRenderTextureBytes(int64_t delta)
    {
        m_RenderTextureBytes += delta;
    }

    // Content tracking of render surfaces by the device client; no device here sets it.
    bool GetTrackSurfaceContents() const
    {
        return m_TrackSurfaceContents;
    }
    void SetTrackSurfaceContents(bool enable)
    {
        m_TrackSurfaceContents = enable;
    }

    // True between a frame's BeginFrame and EndFrame. Devices keep it in their own BeginFrame and
    // EndFrame; the frame code that drives a device sets it as well, so it holds for any device.
    bool IsInsideFrame() const
    {
        return m_InsideFrame;
    }
    void SetInsideFrame(bool inside)
    {
        m_InsideFrame = inside;
    }

    // A new record of the device's size with the source's color flag, holding a copy of it.
    RenderSurfaceBase* DuplicateRenderSurface(const RenderSurfaceBase* source);
    // The same for a texture: the copy takes the texture id and the device resolves into it.
    RenderSurfaceBase* DuplicateRenderSurfaceForTexture(TextureID texture, const RenderSurfaceBase* source);

    // Moves a buffer to the head of the list of its kind; devices call it when they create or
    // recreate a buffer, and unlink the buffer before destroying it.
    void LinkBuffer(GfxBuffer* buffer);
    // Releases the API storage of every buffer of a dynamic usage (1 or 2), or of every buffer.
    void ReleaseDynamicBufferResources();
    void ReleaseBufferResources();

    // A vertex buffer of at least count 8-byte elements: kind 0 opaque white colors, kind 1 unit
    // vectors for normals and tangents. Created on first use; grows to powers of two.
    VertexStreamSource GetDefaultVertexStream(int kind, int count);
    // Deletes what the base created on the device's API; every real device calls it while its
    // API is still alive.
    void ReleaseSharedResources();

    // Made with CreateDynamicGeometryBuffer on first use and kept until destroyed; null while
    // the device makes none. Devices allocate it with the label "GfxDevice".
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    void DestroyDynamicGeometryBuffer();

    // The largest index count of one static-batch draw.
    static constexpr int GetStaticBatchIndexLimit()
    {
        return 64000;
    }

    // Callers take a geometry-job fence handle here before they schedule jobs; waiting on it
    // frees it.
    VersionedHandlePool& GetGeometryJobFencePool()
    {
        return m_GeometryJobFencePool;
    }
    // The device client without a worker and the worker call its ScheduleGeometryJobs with the
    // client flag on the real device.
    GeometryJobSlots& GetGeometryJobSlots()
    {
        return m_GeometryJobSlots;
    }
    // For devices that run render jobs asynchronously: appends a fence to the render-job fences
    // (waited on and emptied by ReleasePendingGeometryFences), submits the job with that fence
    // as its output and the given dependency, and answers the fence.
    JobGroupFence ScheduleRenderJob(JobFunc job, void* data, const JobGroupFence& dependency,
                                    BatchedJobSubmitter& submitter);
    const dynamic_array<JobGroupFence>& GetRenderJobFences() const
    {
        return m_RenderJobFences;
    }

    // Null once ReleaseSharedResources destroyed it; immediate mode then does nothing.
    const ImmediateModeState* GetImmediateModeState() const
    {
        return m_ImmediateMode;
    }
    const DynamicBatchState& GetDynamicBatchState() const
    {
        return m_DynamicBatch;
    }

    GfxFrameStats& GetFrameStats()
    {
        return m_Stats;
    }
    const GfxFrameStats& GetFrameStats() const
    {
        return m_Stats;
    }
    const GfxFrameStats& GetSavedFrameStats() const
    {
        return m_SavedStats;
    }

    // The six planes (left, right, bottom, top, near, far) of projection x view, kept beside the
    // matrices; refreshed by UpdateDeviceFrustumPlanes whenever a saved matrix state comes back.
    const Plane* GetFrustumPlanes() const
    {
        return m_FrustumPlanes;
    }
    void SetFrustumPlanes(const Plane* planes)
    {
        for (int i = 0; i < kFrustumPlaneCount; ++i)
            m_FrustumPlanes[i] = planes[i];
    }
    static constexpr int kFrustumPlaneCount = 6;

    // Transform dirty bits.
    enum
    {
        kWorldDirty = 1 << 0,
        kViewDirty = 1 << 1,
        kProjectionDirty = 1 << 2,
    };
    uint32_t GetTransformDirtyFlags() const
    {
        return m_TransformDirtyFlags;
    }

protected:
    // Back to the state of a new device.
    void ResetBaseState();

    static constexpr int kStereoEyeCount = 2;
    static constexpr int kStereoMatrixCount = 7;
    static constexpr int kDefaultStreamCount = 2;

    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix; // as passed to SetProjectionMatrix
    Matrix4x4f m_WorldViewMatrix;  // view x world, recomputed when world or view changed
    uint32_t m_TransformDirtyFlags = 0;
    Plane m_FrustumPlanes[kFrustumPlaneCount] = {};
    GfxFrameStats m_Stats;
    GfxFrameStats m_SavedStats;
    // Device use; cleared at reset and copied between devices.
    uint16_t m_SharedStateWord = 0;
    bool m_TrackSurfaceContents = false;
    bool m_InsideFrame = false;
    int m_CurrentTargetFace = -1;
    int m_CurrentTargetMip = 0;
    int m_CurrentTargetSlice = 0;
    int m_StereoEyeIndex = 0;
    int m_SinglePassStereo = 0; // written by devices that implement SetSinglePassStereo
    GfxBuffer* m_DefaultStreams[kDefaultStreamCount] = {};
    DynamicGeometryBuffer* m_DynamicGeometryBuffer = nullptr;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_StencilRefBits = 0;
    bool m_Threadable = true;
    int m_PassChanges = 0;
    int m_CurrentPassIndex = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_InvertCulling = false;
    int m_ForceCullMode = -1;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int m_MaxBufferedFrames = -1;
    uint32_t m_DeviceResetWord = 0; // device use; cleared at reset
    // The device's own back-buffer records, set by the device.
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    // Heads of the vertex (kind 0) and index (kind 1) buffer lists.
    IntrusiveListNode* m_BufferLists[2] = {};
    Matrix4x4f m_StereoMatrices[kStereoEyeCount][kStereoMatrixCount];
    Vector4f m_BuiltinVectors[2];
    bool m_StereoMirrorMode = false;
    RectInt m_StereoViewports[kStereoEyeCount];
    int64_t m_RenderTextureBytes = 0;
    ImmediateModeState* m_ImmediateMode = nullptr;
    VersionedHandlePool m_GeometryJobFencePool{kMemGfxDevice};
    GeometryJobSlots m_GeometryJobSlots;
    dynamic_array<JobGroupFence> m_RenderJobFences{kMemGfxDevice};
    DynamicBatchState m_DynamicBatch;
};

#undef GFX_DEVICE_PURE_device
#undef GFX_DEVICE_PURE_base
#undef GFX_DEVICE_PURE_ignored

// The render-event entry points of the loaded native plug-ins, in load order, as the plug-in
// code lists them. Until it installs its enumerator no plug-in is loaded. Installed at start-up
// on the main thread.
using PluginRenderEventVisitor = void (*)(NativeRenderingEventFunc renderEvent, void* context);
using ForEachPluginRenderEventFunc = void (*)(PluginRenderEventVisitor visit, void* context);
void SetPluginRenderEventEnumerator(ForEachPluginRenderEventFunc enumerator);

// Appends one default stream per kind for the channels the shader reads, the mesh lacks and the
// device can take from default streams (GraphicsCaps::vertexChannelMask): kind 1 for the normal
// (1) and tangent (7), kind 0 otherwise. streams holds streamCount entries and room for
// capacity; answers the new count.
int BindDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int streamCount, int capacity,
                             int vertexCount, uint32_t shaderChannels, uint32_t meshChannels);

// What the device layer needs of the texture code: recovering lost device memory, binding the
// back buffer, and the texture-id map that lives as long as the main device. The texture code
// installs its functions at start-up; until then the entries are its stand-ins' (or null:
// nothing to reload or release).
class RenderTexture;
struct DeviceResourceHooks
{
    void (*reloadAllTextures)() = nullptr;
    // RenderTexture::SetActive (texture or null for the back buffer, mip, face, slice, flags).
    bool (*setActiveRenderTexture)(RenderTexture* texture, int mip, int face, int slice,
                                   uint32_t flags) = nullptr;
    void (*releaseAllRenderTextureResources)() = nullptr;
    void (*createTextureIdMap)() = nullptr;
    void (*destroyTextureIdMap)() = nullptr;
};
DeviceResourceHooks& GetDeviceResourceHooks();

enum ReloadDeviceResourcesFlags : uint32_t
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
// After a device reset or a resolution switch that lost device memory.
void ReloadDeviceResources(uint32_t flags);
