#pragma once
// The values the device interface passes. Ids and handles are plain values; the objects a device
// hands out (state objects, buffers, surfaces, programs, display lists) are opaque here and
// belong to the device that made them. Types that later parts of the device layer give a body
// are only declared, so those parts fill them without touching the interface.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class GfxDevice;
class ShaderPropertySheet;
class SharedObject;
class GpuProgram;
class GpuProgramParams;
class GfxDisplayList;
class DynamicGeometryBuffer;
class ImageReference;
struct AsyncUploadHandle;

// Render-state objects, one per distinct description.
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// Vertex declarations come from the device's declaration cache.
struct VertexDeclaration;
struct VertexChannelsLayout;

struct GfxTextureParam;
struct CreateGpuProgramOutput;
struct GpuProgramSource;
struct GpuProgramData;
struct GPUSkinningInfo;
struct GpuSkinningParams;
struct GeometryJobRecord;
struct DynamicGeometryJobHeader;
struct DynamicGeometryChunk;
struct ComputeShaderKernel;
struct ComputeShaderParam;
struct ComputeResources;

// Texture ids and compute-buffer ids: never reused within a run; 0 names nothing.
struct TextureID
{
    uint32_t m_ID = 0;

    constexpr TextureID() = default;
    constexpr explicit TextureID(uint32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    friend constexpr bool operator==(TextureID a, TextureID b) { return a.m_ID == b.m_ID; }
    friend constexpr bool operator<(TextureID a, TextureID b) { return a.m_ID < b.m_ID; }
};

struct ComputeBufferID
{
    uint32_t m_ID = 0;

    constexpr ComputeBufferID() = default;
    constexpr explicit ComputeBufferID(uint32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    friend constexpr bool operator==(ComputeBufferID a, ComputeBufferID b) { return a.m_ID == b.m_ID; }
    friend constexpr bool operator<(ComputeBufferID a, ComputeBufferID b) { return a.m_ID < b.m_ID; }
};

// The common head of every device's vertex and index buffer objects. The device links each buffer
// it creates into its list of the buffer's kind (GfxDevice::LinkBuffer) and unlinks it before
// destroying it. Used on the device's thread only.
enum GfxBufferKind : int32_t
{
    kGfxBufferKindVertex = 0,
    kGfxBufferKindIndex = 1,
};

class GfxBuffer : public IntrusiveListNode
{
public:
    virtual ~GfxBuffer() = default;
    // Releases the API storage and keeps the object: after a lost device the next update
    // creates the storage again.
    virtual void UnloadFromGfxDevice() = 0;
    // Whether the device lost the contents (dynamic buffers of some APIs); none here do.
    virtual bool IsContentsLost() const { return false; }

    GfxBufferKind m_Kind = kGfxBufferKindVertex;
    int m_Usage = 0; // 0 static; 1 and 2 the dynamic modes
    size_t m_Size = 0;
};

// One vertex stream of a draw: a buffer and its stride in bytes.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// Surface creation flags the base sets or reads.
enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateFailed = 0x40,    // the device could not create the API objects
    kSurfaceCreateNoDepth = 0x1000, // set by callers on a depth surface without a depth format
};

// The head of every device's render-surface record; the device's record is longer
// (GfxDevice::RenderSurfaceStructMemorySize). Zero-filled when allocated.
struct RenderSurfaceBase
{
    TextureID textureID; // 0 for back-buffer surfaces
    int32_t width;
    int32_t height;
    int32_t depth; // slices; depth surfaces: 2 for a 2D array, else 1
    int32_t samples;
    uint32_t flags; // RenderSurfaceFlags and the caller's bits
    TextureDimension dim;
    bool colorSurface;
    bool backBuffer;
    // One-shot actions for the next binding only (2: previous contents not needed); binding
    // resets them to 0.
    uint8_t loadAction;
    uint8_t storeAction;
};
static_assert(std::is_trivially_copyable_v<RenderSurfaceBase>, "surface records are copied as bytes");

constexpr int kMaxSupportedRenderTargets = 8;

// The render targets handed to GfxDevice::SetRenderTargets; the texture code fills it.
struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1; // -1 for none or all
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets] = {};
    uint8_t colorStoreAction[kMaxSupportedRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

// A render surface by the address of its record; null names nothing.
struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;

    constexpr RenderSurfaceHandle() = default;
    constexpr explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
    constexpr bool IsValid() const { return object != nullptr; }
    friend constexpr bool operator==(RenderSurfaceHandle a, RenderSurfaceHandle b)
    {
        return a.object == b.object;
    }
};

struct ComputeProgramHandle
{
    void* object = nullptr;
    constexpr bool IsValid() const { return object != nullptr; }
};

struct ConstantBufferHandle
{
    void* object = nullptr;
    constexpr bool IsValid() const { return object != nullptr; }
};

// A device's skinning object of one skinned mesh (its bone storage); each device derives its own
// and deletes it through this base.
struct GPUSkinningInfo
{
    virtual ~GPUSkinningInfo() = default;
};

// One GPU skinning pass: the source stream, the per-vertex bone influences, the mesh's skinning
// object and the buffer the skinned vertices go to; runNow runs every queued pass at once.
struct GpuSkinningParams
{
    VertexStreamSource source;
    GfxBuffer* boneInfluences = nullptr;
    GPUSkinningInfo* info = nullptr;
    GfxBuffer* output = nullptr;
    int32_t vertexCount = 0;
    int32_t bonesPerVertex = 0;
    uint32_t flags = 0;
    bool runNow = false;
};

// What the next compute dispatch binds: parallel tables of textures (id, dimension, bind point:
// texture slot in the low 16 bits, sampler slot in the high 16, 0xFFFF none), built-in sampler
// codes, input buffers (handle, bind point, counter) and random-write outputs (handle, texture,
// dimension, bind point with bit 31 for a texture, counter). Counters hold two words per entry:
// the counter's binding and its byte offset (-1, -1: none).
struct ComputeResources
{
    int32_t textureCount = 0;
    const TextureID* textures = nullptr;
    const TextureDimension* textureDimensions = nullptr;
    const uint32_t* textureBindPoints = nullptr;
    int32_t samplerCount = 0;
    const uint32_t* samplers = nullptr;
    int32_t inputCount = 0;
    const ComputeBufferID* inputBuffers = nullptr;
    const uint32_t* inputBindPoints = nullptr;
    const uint32_t* inputCounters = nullptr;
    int32_t outputCount = 0;
    const ComputeBufferID* outputBuffers = nullptr;
    const TextureID* outputTextures = nullptr;
    const TextureDimension* outputDimensions = nullptr;
    const uint32_t* outputBindPoints = nullptr;
    const uint32_t* outputCounters = nullptr;
};

// Pixel rectangle, origin at the bottom left.
struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Tile size of a sparse texture.
struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Device type numbers.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererVulkan = 21,
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1u << 0,
    kGfxClearDepth = 1u << 1,
    kGfxClearStencil = 1u << 2,
    kGfxClearAll = kGfxClearColor | kGfxClearDepth | kGfxClearStencil,
};

// One draw of DrawBuffers: eight words.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t baseInstanceID = 0;
};

// Geometry jobs run on the job system: a buffer job gets its job data, a dynamic job the batch
// header and its entry index, and the completion the header once all entries are done.
using GeometryJobFunc = JobFunc;
using DynamicGeometryJobFunc = JobForEachFunc;
using DynamicGeometryJobCompletion = JobFunc;

// A native rendering callback of a plug-in or of a command buffer; takes the event id.
using NativeRenderingEventFunc = void (*)(int eventId);

// The data of one render job: the device that runs it is set before the job function runs, and
// the after-job hook follows the function. A job run in parallel holds a reference until it is
// done, so data the caller released meanwhile is destroyed by the job's last release.
class RenderJobData : public SharedObject
{
public:
    explicit RenderJobData(MemoryLabel label = kMemGfxDevice) : SharedObject(label) {}
    ~RenderJobData() override = default;
    virtual void AfterRenderJob() {}

    GfxDevice* device = nullptr;
};
using RenderJobFunction = void (*)(RenderJobData* job, void* userData);
