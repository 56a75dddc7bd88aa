/*
 * Turns lists of points into camera-dependent triangle strips and handles their loading, editing
 * and width animation. Before rendering, a registered callback reads the camera, passes over
 * renderers whose cached geometry still fits, and schedules one job for each remaining line that
 * can be drawn. The cache then remembers the chunk and byte offset, which are copied into the
 * render node's payload, so scheduling has to come before the node is added. Points and look sit
 * in two reference-counted records shared with running jobs; the renderer makes a record unique
 * before it writes to it.
 */
#include "Runtime/Meshes/LineRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/LineRendererJobs.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

TypeRecord LineRenderer::s_TypeRecord;

// The matrices are later compared byte by byte, so they need defined contents from the start. An
// all-zero view matrix cannot equal a real affine one, whose last element is 1.
LineGeometryCache::LineGeometryCache()
{
    std::memset(&worldToCamera, 0, sizeof(worldToCamera));
    std::memset(&worldToClip, 0, sizeof(worldToClip));
}

// One instance for the whole program, created on first use. Its callbacks may be unset, so callers
// test them, as ReadLineCameraState does.
LineRendererServices& GetLineRendererServices()
{
    static LineRendererServices s_Services;
    return s_Services;
}

// Consumes the caller's reference and returns one to a record that nobody else holds, so the
// result must be stored back in place of the old pointer.
LinePositions* MakeLinePositionsUnique(LinePositions* positions)
{
    return MakeSharedRecordUnique(positions);
}

// ---- Width and colour operations

namespace
{
// A multiplier of 0 (Validate makes every non-positive one 0) cannot be divided by: every width
// reads 0 then, so with a multiplier of 1 and all keys 0 they still do.
void MakeMultiplierDivisible(LineParameters& parameters)
{
    if (parameters.widthMultiplier != 0.0f)
        return;
    parameters.widthMultiplier = 1.0f;
    for (int i = 0; i < parameters.widthCurve.GetKeyCount(); ++i)
        parameters.widthCurve.GetKey(i).value = 0.0f;
    // Keys written through GetKey bypass the curve, so whatever it cached from the old values has
    // to be dropped.
    parameters.widthCurve.InvalidateCache();
}

// Reads the stored key directly instead of evaluating the gradient. Channels come in steps of
// 1/255, so 51 gives 0.2, and a colour that is set and read back may differ slightly.
ColorRGBAf PackedKeyColor(const Gradient& gradient, int key)
{
    const ColorRGBA32 c = gradient.m_Keys[key];
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
} // namespace

// The visible width is key value times multiplier: a first key of 0.5 with multiplier 2.5 gives
// 1.25. A curve without keys counts as width 0.
float GetLineStartWidth(const LineParameters& parameters)
{
    const AnimationCurve& curve = parameters.widthCurve;
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value * parameters.widthMultiplier : 0.0f;
}

float GetLineEndWidth(const LineParameters& parameters)
{
    const AnimationCurve& curve = parameters.widthCurve;
    return curve.GetKeyCount() > 0 ? curve.GetKey(curve.GetKeyCount() - 1).value * parameters.widthMultiplier
                                   : 0.0f;
}

// Changes the first key and leaves a non-zero multiplier alone, so the rest of the line keeps its
// width. With multiplier 4, a width of 2 is stored as key value 0.5. With multiplier 0, the
// multiplier becomes 1, the keys become 0, and then the first key takes the width itself.
void SetLineStartWidth(LineParameters& parameters, float width)
{
    MakeMultiplierDivisible(parameters);
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() == 0)
    {
        const Keyframe key(0.0f, value);
        curve.Assign(&key, &key + 1);
        return;
    }
    curve.GetKey(0).value = value;
    curve.InvalidateCache();
}

void SetLineEndWidth(LineParameters& parameters, float width)
{
    MakeMultiplierDivisible(parameters);
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    // A single key is also the start of the line, so overwriting it would change the start width
    // too. In that case a key is added at time 1 instead; on an empty curve that new key serves
    // both ends.
    if (curve.GetKeyCount() > 1)
    {
        curve.GetKey(curve.GetKeyCount() - 1).value = value;
        curve.InvalidateCache();
    }
    else
        curve.AddKey(Keyframe(1.0f, value));
}

ColorRGBAf GetLineStartColor(const LineParameters& parameters)
{
    return PackedKeyColor(parameters.colorGradient, 0);
}

ColorRGBAf GetLineEndColor(const LineParameters& parameters)
{
    const Gradient& gradient = parameters.colorGradient;
    // With no colour keys counted, the index is held at 0 rather than becoming -1.
    return PackedKeyColor(gradient, std::max(int(gradient.m_NumColorKeys) - 1, 0));
}

void SetLineStartColor(LineParameters& parameters, const ColorRGBAf& color)
{
    parameters.colorGradient.m_Keys[0] = ColorRGBA32(color);
}

void SetLineEndColor(LineParameters& parameters, const ColorRGBAf& color)
{
    Gradient& gradient = parameters.colorGradient;
    // With fewer than two keys, the last key would be the start colour itself. A second one is
    // opened at 65535, the end of the 16-bit time range, so the start keeps its colour.
    if (gradient.m_NumColorKeys < 2)
    {
        gradient.m_NumColorKeys = 2;
        gradient.m_ColorTimes[1] = 65535;
    }
    gradient.m_Keys[gradient.m_NumColorKeys - 1] = ColorRGBA32(color);
}

// ---- Camera state and matrices

LineCameraState ReadLineCameraState(Camera* camera, const Matrix4x4f& worldToCamera)
{
    LineCameraState state;
    state.worldToCamera = worldToCamera;
    InvertMatrix4x4Affine(worldToCamera, state.cameraToWorld);
    state.worldToClip.SetIdentity();
    state.cullingMask = 0;
    if (camera != nullptr && GetLineRendererServices().cameraValues != nullptr)
        GetLineRendererServices().cameraValues(*camera, state.worldToClip, state.cullingMask);
    return state;
}

// Geometry can be used again only while its chunk is still valid in the device's buffer and the
// camera is the same to the last bit. The matrices are compared as bytes, so even 0 against -0
// counts as a change; that costs a rebuild and nothing more.
bool IsLineGeometryReusable(const LineGeometryCache& cache, const LineCameraState& camera)
{
    GfxDevice* device = GetCurrentGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    return buffer != nullptr && buffer->IsChunkValid(cache.geometryFence) &&
           cache.cullingMask == camera.cullingMask &&
           std::memcmp(&cache.worldToCamera, &camera.worldToCamera, sizeof(Matrix4x4f)) == 0 &&
           std::memcmp(&cache.worldToClip, &camera.worldToClip, sizeof(Matrix4x4f)) == 0;
}

// Produces a pair of matrices that undo each other: build takes world positions into the space
// where the strip is widened, and output brings the result back to world space. Alignment 0 uses
// the camera's space, so the line faces the viewer; other values use the transform's axes.
void CalculateLineMatrices(const LineParameters& parameters, const LineCameraState& camera,
                           const Matrix4x4f& localToWorld, Matrix4x4f& build, Matrix4x4f& output)
{
    if (parameters.alignment == 0)
    {
        build = camera.worldToCamera;
        output = camera.cameraToWorld;
        return;
    }
    // The transform's own plane: its z axis stands where the translation was.
    Matrix4x4f plane = localToWorld;
    // Elements 12 to 14 are the translation and 8 to 10 the z axis. Because output is the inverse
    // of build, this offset cancels out for a position taken through both.
    plane[12] = localToWorld[8];
    plane[13] = localToWorld[9];
    plane[14] = localToWorld[10];
    InvertMatrix4x4Affine(plane, build);
    output = plane;
}

// ---- Scheduling shared by lines and trails

void ScheduleLineGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                              const Matrix4x4f& worldToCamera, const LineJobType& type)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (renderers == nullptr || count <= 0 || device == nullptr)
        return;
    // The caches of the renderers that get a job, to be given the chunk's fence.
    constexpr size_t kStackBytes = 2000;
    const size_t cacheBytes = sizeof(LineGeometryCache*) * size_t(count);
    LineGeometryCache* stackCaches[kStackBytes / sizeof(LineGeometryCache*)];
    // Small batches avoid the heap. With 8-byte pointers, 249 renderers need 1992 bytes and stay
    // on the stack, while 250 need 2000 and are allocated.
    LineGeometryCache** caches =
        cacheBytes + 3 < kStackBytes
            ? stackCaches
            : static_cast<LineGeometryCache**>(NIMBO_MALLOC(kMemTempAlloc, cacheBytes));

    // Header, entries and inputs share one allocation, so a single free ends them all. Each part
    // starts at a multiple of 16: a size of 40 is rounded up to 48. Room is reserved for count
    // renderers, even if fewer get a job.
    const size_t entriesOffset = (sizeof(LineJobBlock) + 15) & ~size_t(15);
    const size_t inputsOffset =
        (entriesOffset + sizeof(DynamicGeometryJobEntry) * size_t(count) + 15) & ~size_t(15);
    const size_t blockBytes = inputsOffset + type.inputSize * size_t(count);
    auto* bytes = static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, blockBytes, 16));
    auto* block = new (bytes) LineJobBlock();
    auto* entries = reinterpret_cast<DynamicGeometryJobEntry*>(bytes + entriesOffset);
    block->inputs = bytes + inputsOffset;
    block->inputSize = type.inputSize;
    block->header.entries = entries;
    // Jobs and the completion receive only the header, so it has to lead back to the block.
    block->header.userData = block;

    const LineCameraState state = ReadLineCameraState(camera, worldToCamera);
    int scheduled = 0;
    uint32_t runningOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = renderers[i];
        if (renderer == nullptr)
            continue;
        LineGeometryCache& cache = type.cacheOf(*renderer);
        // A reusable cache is left untouched, including its chunk and offset, because its render
        // node will draw from the earlier geometry.
        if (IsLineGeometryReusable(cache, state))
            continue;
        uint32_t vertexCount = 0;
        // Slots are numbered by scheduled, not by i, so skipped renderers leave no gaps. When
        // prepare returns false, the next renderer uses the same slot.
        void* input = block->inputs + type.inputSize * size_t(scheduled);
        if (!type.prepare(*renderer, state, input, vertexCount))
            continue;
        entries[scheduled] = DynamicGeometryJobEntry{nullptr, nullptr, vertexCount, 0, kLineVertexStride};
        // Offsets are in bytes from the start of the chunk and follow the order of the entries. If
        // the first two scheduled lines have 10 and 6 vertices, they start at 0 and at 10 strides.
        cache.vertexOffset = runningOffset;
        runningOffset += kLineVertexStride * vertexCount;
        cache.cullingMask = state.cullingMask;
        cache.worldToCamera = state.worldToCamera;
        cache.worldToClip = state.worldToClip;
        caches[scheduled++] = &cache;
    }

    if (scheduled > 0)
    {
        block->header.fence = device->GetGeometryJobFencePool().Allocate();
        // The fence is copied to a local because the completion may already have freed the block,
        // header included, when the schedule call returns.
        const uint32_t fence = block->header.fence;
        DynamicGeometryChunk chunk;
        // The completion releases the block once the last job is done.
        device->ScheduleDynamicGeometryJobs(type.job, &ReleaseLineJobBlock, &block->header, scheduled,
                                            kPrimitiveTriangleStrip, chunk);
        // The batch shares one chunk; the vertex offset stored earlier tells the renderers' parts
        // of it apart. Only renderers that got a job are in this list.
        for (int i = 0; i < scheduled; ++i)
            caches[i]->geometryFence = chunk;
        device->WaitOnGeometryJobFence(fence);
    }
    else
    {
        // With nothing scheduled, no completion will ever run, so the block is released here.
        block->~LineJobBlock();
        NIMBO_FREE(kMemTempJobAlloc, bytes);
    }
    // The array was only needed during this call, and only the allocated variant may be freed.
    if (caches != stackCaches)
        NIMBO_FREE(kMemTempAlloc, caches);
}

// Runs as the completion of a scheduled batch. The block sits at the very start of the allocation,
// so freeing it also frees the entries and inputs. References to points and parameters are not
// dropped here; each line job releases its own.
void ReleaseLineJobBlock(void* data)
{
    auto* block = static_cast<LineJobBlock*>(static_cast<DynamicGeometryJobHeader*>(data)->userData);
    block->~LineJobBlock();
    NIMBO_FREE(kMemTempJobAlloc, block);
}

int AddLineRenderNode(Renderer& renderer, RenderNodeQueue& queue, const RenderNodeAddRequest& request,
                      const LineGeometryCache& cache, size_t vertexCount, uint32_t batchKey)
{
    // Tested before the node is made, so a rejected line leaves no half-filled node in the queue.
    // PrepareLineJob applies the same limit, so such a line has no geometry either.
    if (vertexCount > kMaxLineVertexCount)
        return -1;
    const int index = renderer.FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    NodeLinearAllocator& allocator =
        request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    void* room = allocator.Allocate(sizeof(LineRenderNodePayload), alignof(LineRenderNodePayload));
    // The payload takes chunk, offset and vertex count as they stand now. Scheduling this renderer
    // again for another camera changes its cache but not a node already queued.
    if (room != nullptr)
        node.payload = new (room) LineRenderNodePayload{cache.geometryFence, cache.vertexOffset, uint32_t(vertexCount)};
    node.drawCallback = &DrawLineNode;
    node.batchedDrawCallback = &DrawLineNodesBatched;
    node.secondDrawCallback = nullptr;
    node.meshKey = batchKey;
    node.nodeFlags = 0;
    return index;
}

// ---- LineRenderer

namespace
{
// Everything one line job reads, gathered beforehand so that the job never touches the renderer.
// The two record pointers each carry a reference that the job gives back.
struct LineJobInput
{
    Matrix4x4f build;
    Matrix4x4f output;
    LineParameters* parameters;
    LinePositions* positions;
    int pointCount;
};

LineGeometryCache& LineCacheOf(BaseRenderer& renderer)
{
    // The getter offers the cache as read-only, but scheduling has to record the camera, offset
    // and chunk in it.
    return const_cast<LineGeometryCache&>(static_cast<LineRenderer&>(renderer).GetGeometryCache());
}

bool PrepareLineJob(BaseRenderer& base, const LineCameraState& camera, void* inputRoom, uint32_t& vertexCount)
{
    LineRenderer& renderer = static_cast<LineRenderer&>(base);
    const int n = renderer.GetPositionCount();
    const size_t vertices = renderer.GetVertexCount();
    // A strip needs at least two points. Returning before any reference is taken matters, because
    // no job will run to release them.
    if (n < 2 || vertices > kMaxLineVertexCount)
        return false;
    const LineParameters& parameters = renderer.GetParameters();
    auto* input = new (inputRoom) LineJobInput();
    input->parameters = const_cast<LineParameters*>(&parameters);
    input->positions = const_cast<LinePositions*>(&renderer.GetPositionsHolder());
    // These references keep the records alive if the renderer is destroyed, and also keep them
    // unchanged: a setter now sees a shared record and writes to a copy instead.
    input->parameters->AddRef();
    input->positions->AddRef();
    input->pointCount = n;
    vertexCount = uint32_t(vertices);
    const Matrix4x4f& localToWorld = renderer.GetRendererData().worldMatrix;
    CalculateLineMatrices(parameters, camera, localToWorld, input->build, input->output);
    // Local positions must first be brought into world space, so that step is folded into build.
    // output stays as it is, since the finished vertices are in world space either way.
    if (!renderer.GetUseWorldSpace())
        input->build *= localToWorld;
    return true;
}

void LineGeometryJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    auto* block = static_cast<LineJobBlock*>(header->userData);
    auto* input = reinterpret_cast<LineJobInput*>(block->inputs + block->inputSize * index);
    const DynamicGeometryJobEntry& entry = header->entries[index];
    // Without vertex memory there is nothing to write, but the job must still reach the releases
    // below or the records would leak.
    if (entry.vertexData != nullptr)
    {
        LineVertex* cursor = static_cast<LineVertex*>(entry.vertexData);
        BuildLineGeometry(cursor, *input->parameters, input->build, input->output,
                          input->positions->positions.data(), input->pointCount);
    }
    input->positions->Release();
    input->parameters->Release();
}

// The input size must belong to the struct that PrepareLineJob constructs and LineGeometryJob
// reads, because the scheduler uses it as the distance between slots.
const LineJobType kLineJobType = {sizeof(LineJobInput), &LineCacheOf, &PrepareLineJob, &LineGeometryJob};
} // namespace

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode)
{
    m_Parameters = NIMBO_NEW(LineParameters, label, label);
    m_Positions = NIMBO_NEW(LinePositions, label, label);
    // A new line has nothing to draw yet. Reset, AwakeFromLoad and SetVertexCount switch rendering
    // on once there are points for it.
    SetRenderable(false);
    SetMotionVectorModeBits(0);
    SetReflectionProbeUsage(0);
    SetLightProbeUsage(0);
}

LineRenderer::~LineRenderer()
{
    // Released rather than deleted, because a scheduled job may still be reading the records.
    m_Parameters->Release();
    m_Positions->Release();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    // Clearing the array in place would pull the points from under a running job, so the record is
    // made unique first.
    m_Positions = MakeLinePositionsUnique(m_Positions);
    m_Positions->positions.clear_dealloc();
    m_Positions->positions.reserve(2);
    m_Positions->positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    // The default line is one segment, one unit long along z, which is enough to be renderable.
    m_Positions->positions.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    GetParametersWritable().Reset();
    SetRenderable(true);
}

void LineRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Loaded or edited values may be out of range; Validate clamps the width multiplier and the
    // corner and cap counts.
    GetParametersWritable().Validate();
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Loading can bring in any number of points, so whether the line can be drawn is decided again
    // here.
    SetRenderable(GetPositionCount() >= 2);
    if ((mode & 1) == 0)
        SetBoundsDirty();
}

template <typename TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // No object references below.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Transfer may be reading into these records, so they must not be shared with a job at
        // that moment. This happens for writing transfers too, since the code is the same for both
        // directions.
        m_Positions = MakeLinePositionsUnique(m_Positions);
        m_Parameters = MakeLineParametersUnique(m_Parameters);
        // A position is three 32-bit floats, so these two readers can take the array as plain
        // 32-bit words, with the byte order reversed per word where needed. Other transfers visit
        // it as a named field.
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                      std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
            transfer.TransferArrayOf32BitRecords(m_Positions->positions);
        else
            transfer.Transfer(m_Positions->positions, "m_Positions");
        transfer.Transfer(*m_Parameters, "m_Parameters");
        transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LineRenderer, "LineRenderer")

void LineRenderer::UpdateSceneRegistration()
{
    Renderer::UpdateSceneRegistration();
    if (IsBoundsDirty())
        SetBoundsDirty();
}

void LineRenderer::UpdateTransformInfo()
{
    // The matrix is refreshed before the bounds, because both branches below use it to convert the
    // box. Without a transform the previous matrix stays in use.
    if (m_TransformDirty && m_GameObject != nullptr && m_GameObject->FindTransform() != nullptr)
    {
        const Transform& transform = GetRenderingTransform();
        m_RendererData.transformType = static_cast<uint32_t>(transform.GetTransformType());
        m_RendererData.worldMatrix = transform.CalculateLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    const dynamic_array<Vector3f>& points = m_Positions->positions;
    AABB box;
    if (!points.empty())
    {
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
        {
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        // Stored as centre and half size: points (0,0,0) and (0,0,1) give (0,0,0.5) for both.
        // Without points the box keeps its default value.
        box = AABB((hi + lo) * 0.5f, (hi - lo) * 0.5f);
    }
    // The box is in whatever space the points are in, so the other one is derived from it: world
    // points go back through the inverse matrix, local points forward through the matrix.
    if (m_UseWorldSpace)
    {
        m_RendererData.worldAABB = box;
        Matrix4x4f worldToLocal;
        InvertMatrix4x4Affine(m_RendererData.worldMatrix, worldToLocal);
        TransformAABB(box, worldToLocal, m_RendererData.localAABB);
    }
    else
    {
        m_RendererData.localAABB = box;
        TransformAABB(box, m_RendererData.worldMatrix, m_RendererData.worldAABB);
    }
}

size_t LineRenderer::GetVertexCount() const
{
    return GetLineVertexCount(GetPositionCount(), m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
}

int LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    // Same minimum as in PrepareLineJob: a line with fewer points never got geometry, so it gets
    // no node.
    if (GetPositionCount() < 2)
        return -1;
    return AddLineRenderNode(*this, queue, request, m_GeometryCache, GetVertexCount(), kLineBatchKey);
}

// The way to change the look. The returned reference should be used at once: after the next
// scheduling the record may be shared again, and writing through an old reference would change
// what a job reads.
LineParameters& LineRenderer::GetParametersWritable()
{
    m_Parameters = MakeLineParametersUnique(m_Parameters);
    return *m_Parameters;
}

void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorString("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
        count = 0;
    }
    SetSceneUpdatePending(true);
    m_Positions = MakeLinePositionsUnique(m_Positions);
    // Added positions start at the origin, so no stale memory reaches the geometry or the bounds.
    // A count the heap refuses (the memory manager logged it) keeps the positions there were.
    m_Positions->positions.resize_initialized(size_t(count), Vector3f(0.0f, 0.0f, 0.0f));
    // Asks for the actual count instead of using the argument, because a refused resize keeps the
    // old positions.
    SetRenderable(GetPositionCount() >= 2);
    SetBoundsDirty();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    // A job may still be reading the old points, so the write goes to a record of our own.
    m_Positions = MakeLinePositionsUnique(m_Positions);
    SetSceneUpdatePending(true);
    if (index < 0 || index >= GetPositionCount())
        ErrorString("LineRenderer.SetPosition index out of bounds!");
    else
        m_Positions->positions[size_t(index)] = position;
    SetBoundsDirty();
}

Vector3f LineRenderer::GetPosition(int index) const
{
    if (index < 0 || index >= GetPositionCount())
    {
        ErrorString("LineRenderer.GetPosition index out of bounds!");
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return m_Positions->positions[size_t(index)];
}

void LineRenderer::SetPositions(const Vector3f* positions, int length)
{
    m_Positions = MakeLinePositionsUnique(m_Positions);
    SetSceneUpdatePending(true);
    // Never grows the line; SetVertexCount has to set the size first. With 3 positions, a length
    // of 5 copies 3, and a length of 2 leaves the third as it was. A negative length copies
    // nothing.
    const int copied = std::min(std::max(length, 0), GetPositionCount());
    if (copied > 0)
        std::memcpy(m_Positions->positions.data(), positions, sizeof(Vector3f) * size_t(copied));
    SetBoundsDirty();
}

int LineRenderer::GetPositions(Vector3f* positions, int length) const
{
    const int count = GetPositionCount();
    // A short array is reported but still filled as far as it goes: 4 positions into room for 2
    // logs the error, copies 2 and returns 2.
    if (length < count)
        ErrorString("LineRenderer.GetPositions array is too small!");
    const int copied = std::min(std::max(length, 0), count);
    if (copied > 0)
        std::memcpy(positions, m_Positions->positions.data(), sizeof(Vector3f) * size_t(copied));
    return copied;
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    // The positions are not converted; the same numbers are simply read in the other space. That
    // moves the line, so its bounds must be worked out again.
    m_UseWorldSpace = worldSpace;
    SetSceneUpdatePending(true);
    SetBoundsDirty();
}

void LineRenderer::ScheduleGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                                        const Matrix4x4f& worldToCamera)
{
    ScheduleLineGeometryJobs(renderers, count, camera, worldToCamera, kLineJobType);
}

// ---- Animation binding

namespace
{
// The width multiplier of a line (class 120) or trail (class 96), chosen by the class id.
class LineWidthBinding final : public CustomBindingHandler
{
public:
    explicit LineWidthBinding(int classID) : m_ClassID(classID) {}

    float GetFloatValue(const BoundCurve& bound) const override
    {
        // The helpers return null for the wrong class id, a missing target or another type, so at
        // most one branch applies and an unusable target reads as 0.
        if (LineRenderer* line = Line(bound))
            return line->GetParameters().widthMultiplier;
        if (TrailRenderer* trail = Trail(bound))
            return trail->GetParameters().widthMultiplier;
        return 0.0f;
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        if (LineRenderer* line = Line(bound))
            line->GetParametersWritable().widthMultiplier = value;
        else if (TrailRenderer* trail = Trail(bound))
            trail->GetParametersWritable().widthMultiplier = value;
    }
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool, GenericBinding& outBinding) const override
    {
        // The attribute name is kept only as its CRC32, and no name is refused.
        outBinding.attribute = ComputeCRC32OfString(attribute.c_str());
        return true;
    }
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override
    {
        // The multiplier is a float, so curves of object references cannot be bound to it.
        if (binding.isPPtrCurve != 0)
            return kNotBound;
        bound.targetObject = &target;
        SetBoundCurveHandlerWord(bound, binding.attribute);
        return kBindingValueFloat;
    }
    core::string SerializedPropertyPathToCurveAttribute(const char*) const override { return {}; }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return {}; }

private:
    LineRenderer* Line(const BoundCurve& bound) const
    {
        Object* target = bound.targetObject;
        // Both conditions matter: the class id picks the handler's own kind, and the type test
        // makes the static_cast valid for the object actually bound.
        return m_ClassID == LineRenderer::kPersistentTypeID && target != nullptr &&
                       target->IsDerivedFrom(*TypeOf<LineRenderer>())
                   ? static_cast<LineRenderer*>(target)
                   : nullptr;
    }
    TrailRenderer* Trail(const BoundCurve& bound) const
    {
        Object* target = bound.targetObject;
        return m_ClassID == TrailRenderer::kPersistentTypeID && target != nullptr &&
                       target->IsDerivedFrom(*TypeOf<TrailRenderer>())
                   ? static_cast<TrailRenderer*>(target)
                   : nullptr;
    }

    int m_ClassID;
};

LineWidthBinding* s_WidthBindings[2] = {};
} // namespace

void RegisterLineWidthBinding(int classID, int kind)
{
    AnimationModuleInterface* animation = GetAnimationInterface();
    const int slot = classID == LineRenderer::kPersistentTypeID ? 0 : 1;
    // Does nothing without an animation module, or when the slot is already filled, so a repeated
    // call does not create a second handler. Class ids other than the line's share slot 1.
    if (animation == nullptr || s_WidthBindings[slot] != nullptr)
        return;
    s_WidthBindings[slot] = NIMBO_NEW(LineWidthBinding, kMemAnimation, classID);
    animation->RegisterCustomBinding(classID, kind, s_WidthBindings[slot]);
}

void ReleaseLineWidthBinding(int classID)
{
    LineWidthBinding*& binding = s_WidthBindings[classID == LineRenderer::kPersistentTypeID ? 0 : 1];
    NIMBO_DELETE(binding, kMemAnimation);
    // Registration skips a filled slot, so the pointer has to be cleared before the binding can be
    // created again.
    binding = nullptr;
}

void ReleaseLineWidthBindings()
{
    ReleaseLineWidthBinding(LineRenderer::kPersistentTypeID);
    ReleaseLineWidthBinding(TrailRenderer::kPersistentTypeID);
}

// ---- Class

void LineRenderer::InitializeClass()
{
    // Data stored with the field name m_WorldSpace is read into m_UseWorldSpace.
    RegisterRenamedField("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    // From here on the engine calls the scheduler for line renderers before rendering.
    // CleanupClass has to remove the same function again.
    GetEngineEventCallbacks().willRender[kRendererLine].Register(&LineRenderer::ScheduleGeometryJobs);
}

// The animation module publishes its interface when the modules start, after the class hooks.
void LineRenderer::PostInitializeClass()
{
    RegisterLineWidthBinding(kPersistentTypeID, 29);
}

void LineRenderer::CleanupClass()
{
    GetEngineEventCallbacks().willRender[kRendererLine].Unregister(&LineRenderer::ScheduleGeometryJobs);
    ReleaseLineWidthBinding(kPersistentTypeID);
}

void RegisterLineRendererClasses()
{
// The included list holds one ENGINE_CLASS entry per class, and this definition turns each into a
// registration call. The base is passed by the address of its type record, and the class name
// comes from the macro argument itself.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                      \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Meshes/LineRendererClasses.inc"
#undef ENGINE_CLASS
}
