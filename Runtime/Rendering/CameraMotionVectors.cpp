/*
 * Renders a camera's motion vectors into a temporary half-float texture: first a full-screen pass
 * for the camera's own motion, then the opaque objects that need a draw of their own. The main
 * function collects one record per such object in a reference-counted job object, a sort job
 * orders them by index, and render jobs draw that order in chunks. The sort has to finish before a
 * chunk reads the order. Each render job works on its own copy of the shader state, so the jobs
 * can change properties independently. The material for the full-screen pass is cached at file
 * level and serves objects without a motion pass too.
 */
#include "Runtime/Rendering/CameraMotionVectors.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Marks, in the renderer flags, a node that has last-position data. Such a node is drawn even when
// its matrix did not change, unless its mode is none.
constexpr uint32_t kLastPositionDataBit = 1u << 9;
constexpr int kMotionModeNone = 0;
// Draws the object even when it has not moved, and makes the render job set _ForceNoMotion to 1. A
// mode that is neither this nor none leaves the choice to the other tests in
// ShouldDrawObjectMotion.
constexpr int kMotionModeAlways = 2;
constexpr float kMotionVectorDepthBias = -0.001f;
// Compared with the absolute change of each matrix element, so a shift of 0.00002 along one axis
// counts as movement and one of 0.000005 does not.
constexpr float kMovedThreshold = 0.00001f;
constexpr int kMotionCameraPassTargetDepth = 1;
// The highest pass index used on the built-in material, which is why GetMotionVectorMaterial
// refuses a shader with fewer than three passes.
constexpr int kMotionCameraPassOwnDepth = 2;

Material* s_MotionVectorMaterial = nullptr;
// Kept beside the pointer because the pointer alone cannot tell whether the object still exists.
InstanceID s_MotionVectorMaterialID = 0;

GfxDevice& MotionDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

FastPropertyName MotionPropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

struct MotionVectorNames
{
    FastPropertyName hasLastPositionData = MotionPropertyName("_HasLastPositionData");
    FastPropertyName forceNoMotion = MotionPropertyName("_ForceNoMotion");
    FastPropertyName depthBias = MotionPropertyName("_MotionVectorDepthBias");
    FastPropertyName nonJitteredVP = MotionPropertyName("_NonJitteredVP");
    FastPropertyName previousVP = MotionPropertyName("_PreviousVP");
    FastPropertyName previousM = MotionPropertyName("_PreviousM");
    FastPropertyName texture = MotionPropertyName("_CameraMotionVectorsTexture");
};

// Built on first use. Render jobs may get here at the same time, which the language allows for:
// initialisation of a local static is thread-safe.
const MotionVectorNames& MotionNames()
{
    static const MotionVectorNames s_Names;
    return s_Names;
}

// Needs at least one subshader, since with none the upper bound would be -1 and below the lower
// one. Callers check the count first, or have already found a pass in the shader. A negative
// active index becomes 0.
int MotionActiveSubShader(const RuntimeShader& runtime)
{
    return std::clamp(runtime.GetActiveSubShaderIndex(), 0, runtime.GetSubShaderCount() - 1);
}

int MotionActivePassCount(const Shader& shader)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetSubShader(MotionActiveSubShader(*runtime)).GetPassCount();
}

// Compares bits, not values: 0.0 and -0.0 count as different, which costs no more than one extra
// property write.
bool MotionMatrixEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

uint32_t MotionFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// Gives back the two references Execute took for this render job. Either pointer may still be null
// if the data is destroyed before it is filled in.
MotionVectorRenderJobData::~MotionVectorRenderJobData()
{
    if (job != nullptr)
        job->Release();
    if (context != nullptr)
        context->Release();
}

// Draws the records from begin to end of the sorted order, writing a property only when it differs
// from the previous draw's. The comparison holds because the sheet belongs to this job alone.
void RenderMotionVectorJob(RenderJobData* base, void*)
{
    auto& data = *static_cast<MotionVectorRenderJobData*>(base);
    const MotionVectorJob& job = *data.job;
    GfxDevice& device = data.device != nullptr ? *data.device : MotionDevice();
    ScopedRenderJobDevice jobDevice(device);
    RenderNodeQueue& queue = *data.context->nodeQueue;
    ShaderStateContext& passContext = data.passContext;
    ShaderPropertySheet& properties = passContext.properties;
    const MotionVectorNames& names = MotionNames();
    BatchRenderer batcher(passContext, queue, false, false);
    batcher.Flush();
    // The values the sheet holds after the latest draw. The record pointer stays valid because the
    // records do not change while the render jobs run.
    struct
    {
        const MotionVectorDrawRecord* record;
        float hasLastPosition;
        float forceNoMotion;
    } last = {nullptr, 0.0f, 0.0f};
    bool first = true;
    for (int i = data.begin; i < data.end; ++i)
    {
        // Draws still waiting in the batcher go out before the sheet and the device state change,
        // or they would be drawn with the next object's values.
        batcher.Flush();
        // Three steps lead to the node: the sorted position gives a record, the record an object,
        // the object a node index.
        const MotionVectorDrawRecord& record = job.records[job.order[size_t(i)]];
        const RenderObjectData& object = job.objects[size_t(record.objectIndex)];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // An object with a motion pass of its own but no usable material in its slot has a null
        // here. Skipping it before any property is written keeps the stored last values true.
        if (record.material == nullptr)
            continue;
        const uint32_t flags = node.rendererData.rendererFlags;
        const bool mirrored = (node.rendererData.transformType & kTransformMirror) != 0;
        const LODFadeKeywordMode fadeMode = GetLODFadeKeywordMode(node.lodFade);
        SetLODFadeAndKeywords(device, passContext, float(fadeMode));
        SetMirroredTransformSign(device, mirrored);
        const bool lastPositionData = (flags & kLastPositionDataBit) != 0;
        const int mode = int((flags & kRendererMotionVectorMask) >> kRendererMotionVectorShift);
        // The sheet only hears of what changed since the job's previous draw.
        const float hasLastPosition = lastPositionData ? 1.0f : 0.0f;
        const float forceNoMotion = mode == kMotionModeAlways ? 1.0f : 0.0f;
        if (first || hasLastPosition != last.hasLastPosition)
            properties.SetFloat(names.hasLastPositionData, hasLastPosition);
        if (first || forceNoMotion != last.forceNoMotion)
            properties.SetFloat(names.forceNoMotion, forceNoMotion);
        if (first)
            properties.SetFloat(names.depthBias, kMotionVectorDepthBias);
        // On the first draw the left side decides alone, so the null record pointer is not read.
        if (first || !MotionMatrixEqual(record.nonJitteredViewProjection, last.record->nonJitteredViewProjection))
            properties.SetMatrix(names.nonJitteredVP, record.nonJitteredViewProjection);
        if (first || !MotionMatrixEqual(record.previousViewProjection, last.record->previousViewProjection))
            properties.SetMatrix(names.previousVP, record.previousViewProjection);
        if (first || !MotionMatrixEqual(record.previousWorld, last.record->previousWorld))
            properties.SetMatrix(names.previousM, record.previousWorld);
        first = false;
        last = {&record, hasLastPosition, forceNoMotion};
        batcher.ApplyPassAndDraw(passContext, *record.material, record.shader, record.pass, record.passIndex, nullptr,
                                 object.nodeIndex, object.subMeshIndex, lastPositionData);
    }
    batcher.Flush();
}

namespace
{
// Sorts indices rather than records, as each record carries three matrices that would have to be
// moved. With three records the order starts as 0, 1, 2 and may end as 2, 0, 1. The fill is
// required because the array was resized without initial values.
void MotionVectorSortJob(void* data)
{
    MotionVectorJob& job = *static_cast<MotionVectorJob*>(data);
    for (size_t i = 0; i < job.order.size(); ++i)
        job.order[i] = uint32_t(i);
    // Holds raw pointers into the object and node arrays, so neither may be reallocated until the
    // sort is done.
    const MotionVectorLess less{job.objects.data(), job.context->nodeQueue->GetNodes().data()};
    const MotionVectorDrawRecord* records = job.records.data();
    IntroSort(job.order.begin(), job.order.end(),
              [less, records](uint32_t a, uint32_t b) { return less(records[a], records[b]); });
}

void LogMotionTextureFailure(const Camera& camera)
{
    char message[64];
    std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d", int(kRTFormatRGHalf));
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, camera.GetInstanceID(), 0, 0);
}
} // namespace

// The reference keeps the render loop context, and with it the node queue the jobs read, alive as
// long as this object.
MotionVectorJob::MotionVectorJob(RenderLoopContext& ctx) : SharedObject(kMemTempJobAlloc), context(&ctx)
{
    ctx.AddRef();
}

MotionVectorJob::~MotionVectorJob()
{
    if (sharedMaterial != nullptr)
        sharedMaterial->Release(kMemMaterial);
    context->Release();
}

// Compares key by key and lets the first difference decide. The object index comes last and is
// unique among the records, so no two compare equal and the unstable sort still gives the same
// order each time.
bool MotionVectorLess::operator()(const MotionVectorDrawRecord& ra, const MotionVectorDrawRecord& rb) const
{
    const RenderObjectData& a = objects[ra.objectIndex];
    const RenderObjectData& b = objects[rb.objectIndex];
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    if (na.rendererData.sortingKey != nb.rendererData.sortingKey)
        return na.rendererData.sortingKey < nb.rendererData.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    // The top byte of a float holds the sign and the upper seven exponent bits, so a bucket spans
    // a factor of four: 2.0 up to just below 8.0 all give 0x40, and 8.0 gives 0x41. Coarse buckets
    // let the mesh decide between objects at similar distances.
    const uint32_t bucketA = MotionFloatBits(a.distance) >> 24, bucketB = MotionFloatBits(b.distance) >> 24;
    if (bucketA != bucketB)
        return bucketA < bucketB;
    // The direction has no meaning of its own; what counts is that equal meshes end up next to
    // each other within a bucket.
    if (a.meshWord != b.meshWord)
        return a.meshWord > b.meshWord;
    // Within a bucket the larger value goes first, though the buckets themselves ascend. With
    // equal meshes 3, 5 and 9 sort as 5, 3, 9, while -3, -5 and -9 keep that order.
    if (a.distance != b.distance)
        return a.distance > b.distance;
    if (na.subOrder != nb.subOrder)
        return na.subOrder > nb.subOrder;
    return ra.objectIndex < rb.objectIndex;
}

// Takes the first motion vector pass of the active subshader. The outputs are written only on
// success, so after a false return they keep what the caller put in them. A null shader counts as
// having no such pass.
bool FindMotionVectorPass(Shader* shader, ShaderPass*& pass, int& passIndex)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return false;
    const SubShader& sub = runtime->GetSubShader(MotionActiveSubShader(*runtime));
    for (int p = 0; p < sub.GetPassCount(); ++p)
    {
        ShaderPass* candidate = sub.GetPass(p);
        if (candidate != nullptr && candidate->GetLightMode() == kPassMotionVectors)
        {
            pass = candidate;
            passIndex = p;
            return true;
        }
    }
    return false;
}

Material* GetMotionVectorMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    Shader* shader = slot.m_Shader;
    if (shader == nullptr || !shader->IsSupported())
        return nullptr;
    // Logs when the shader has too few passes; a material kept from an earlier shader is not used.
    slot.EnsureMaterial(&s_MotionVectorMaterial, &s_MotionVectorMaterialID,
                        GraphicsSettings::GetMinimumPassCount(kBuiltinShaderMotionVectors));
    // The full-screen draw uses pass 1 or 2, so three passes are the least that will do.
    if (MotionActivePassCount(*shader) <= 2)
        return nullptr;
    return s_MotionVectorMaterial;
}

void ReleaseMotionVectorMaterial()
{
    // Only what still lives: at shutdown or in a test the object may already be gone.
    if (s_MotionVectorMaterial != nullptr && Object::IDToPointer(s_MotionVectorMaterialID) == s_MotionVectorMaterial)
        DestroyObjectChecked(s_MotionVectorMaterial, true);
    // Pointer and ID are cleared together, so a later release does not look up an ID that belongs
    // to a material already gone.
    s_MotionVectorMaterial = nullptr;
    s_MotionVectorMaterialID = 0;
}

// Answers from the settings and the device capabilities alone, without creating the material, so
// it can be asked before any work is done.
bool IsMotionVectorRenderingSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return false;
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    if (slot.m_Mode == 0)
        return false;
    const Shader* shader = slot.m_Shader;
    return shader != nullptr && shader->IsSupported() && GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGHalf];
}

// Leaves out the projection's jitter, which would otherwise show up as motion in a still scene.
Matrix4x4f GetNonJitteredViewProjection(Camera& camera)
{
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    const bool openGL = GetGraphicsCaps().usesOpenGLTextureCoords;
    // Converts the matrix in place, which is why the projection was copied into a local first.
    MotionDevice().CalculateDeviceProjectionMatrix(projection, openGL, !openGL);
    Matrix4x4f result;
    // The view matrix applies first, then the projection, so the result takes a world position
    // straight to clip space.
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), result);
    return result;
}

// Decides whether the full-screen pass is enough for an object. Mode none wins over everything;
// last-position data or a motion pass of its own comes next; then a changed matrix. An unmoved
// object in neither special mode is left out, since the camera's motion already describes its
// pixels.
bool ShouldDrawObjectMotion(const RenderNode& node, bool hasOwnMotionPass)
{
    const uint32_t flags = node.rendererData.rendererFlags;
    const int mode = int((flags & kRendererMotionVectorMask) >> kRendererMotionVectorShift);
    if (mode == kMotionModeNone)
        return false;
    if ((flags & kLastPositionDataBit) != 0 || hasOwnMotionPass)
        return true;
    const float* now = node.rendererData.worldMatrix.m_Data;
    const float* before = node.rendererData.prevWorldMatrix.m_Data;
    // All sixteen elements are compared, so rotation and scale count as well as translation.
    for (int e = 0; e < 16; ++e)
        if (std::fabs(now[e] - before[e]) > kMovedThreshold)
            return true;
    return mode == kMotionModeAlways;
}

// The records must be complete here, because the order takes its size from them. The sort job gets
// a bare pointer without a reference, so the caller has to keep the job object alive until the
// fence is done.
void ScheduleMotionVectorSort(JobGroupFence& fence, MotionVectorJob& job)
{
    job.order.resize_uninitialized(job.records.size());
    SubmitJob(fence, &MotionVectorSortJob, &job);
}

// Splits the sorted records into render jobs and passes them to the device. The global shader
// state must exist, which the caller has checked.
void MotionVectorJob::Execute(const JobGroupFence& sortFence)
{
    GfxDevice& device = MotionDevice();
    ShaderStateContext& state = *GetGlobalShaderState();
    const int count = int(records.size());
    const int workers = std::max(GetRenderJobWorkerCount(), 1);
    // Adding 1 keeps the number of chunks within the worker count: 1000 records on 4 workers give
    // chunks of 251 and four jobs, the last with 247. Small counts are held to 128 per chunk, so
    // 300 records give three jobs of 128, 128 and 44.
    const int chunk = std::max(count / workers + 1, 128);
    dynamic_array<RenderJobData*> jobs(kMemTempJobAlloc);
    for (int begin = 0; begin < count; begin += chunk)
    {
        auto* job = NIMBO_NEW(MotionVectorRenderJobData, kMemTempJobAlloc);
        // This reference and the context's below are released by the render job data's destructor.
        AddRef();
        job->job = this;
        context->AddRef();
        job->context = context;
        // A copy, so that one job's property writes do not reach another job or the global state.
        job->passContext = state;
        job->begin = begin;
        job->end = std::min(begin + chunk, count);
        jobs.push_back(job);
    }
    if (jobs.empty())
    {
        // Even with nothing to draw, the sort job has been submitted and uses this object, so it
        // has to finish first.
        WaitForFenceKeep(sortFence);
        return;
    }
    // The sort fence goes along because the render jobs read the order that the sort writes.
    device.ExecuteRenderJobs(int(jobs.size()), &RenderMotionVectorJob, jobs.data(), nullptr, sortFence);
    // A device that runs them later holds its own references.
    for (RenderJobData* job : jobs)
        job->Release();
}

void RenderCameraMotionVectors(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    const uint32_t wanted = Camera::kDepthTexMotionVectorsBit | Camera::kDepthTexDepthBit;
    // Both bits are required: a camera that asks for motion vectors without depth gets none.
    if ((camera.GetDepthTextureMode() & wanted) != wanted || !IsMotionVectorRenderingSupported())
        return;
    Material* material = GetMotionVectorMaterial();
    ShaderStateContext* statePtr = GetGlobalShaderState();
    if (material == nullptr || statePtr == nullptr)
        return;
    ShaderStateContext& state = *statePtr;
    Shader* motionShader = material->GetShader();
    ShaderPass* motionPass = nullptr;
    int motionPassIndex = -1;
    if (!FindMotionVectorPass(motionShader, motionPass, motionPassIndex))
        return;
    // The starting point for every object's record: the built-in shader's motion pass with the
    // camera's two matrices. The loop below fills in the object's index and previous matrix, and
    // replaces the pass where the object's shader has its own.
    MotionVectorDrawRecord templateRecord{};
    templateRecord.shader = motionShader;
    templateRecord.pass = motionPass;
    templateRecord.passIndex = motionPassIndex;
    templateRecord.objectIndex = 0;
    templateRecord.previousViewProjection = camera.GetPreviousViewProjectionMatrix();
    templateRecord.nonJitteredViewProjection = GetNonJitteredViewProjection(camera);

    // A target of its own depth can be drawn into; an anti-aliased one cannot share its depth.
    RenderTexture* target = camera.GetCurrentRenderTexture();
    // This choice decides the texture's size, whether it gets a depth buffer, which depth surface
    // is bound and which full-screen pass runs.
    const bool ownDepth = target == nullptr || target->GetAntiAliasing() > 1;
    TempBufferManager* pool = GetTempBufferManager();
    TempBufferDesc desc;
    if (ownDepth)
    {
        const RectInt rect = camera.GetPixelRectInt();
        // An empty pixel rectangle still gives a texture of 1 by 1.
        desc.width = std::max(1, rect.width);
        desc.height = std::max(1, rect.height);
        desc.depthFormat = kDepthFormat24;
    }
    else
    {
        // Colour and depth are bound together further down, so the size follows the target whose
        // depth is borrowed.
        desc.width = target->GetWidth();
        desc.height = target->GetHeight();
        desc.depthFormat = kDepthFormatNone;
    }
    desc.colorFormat = kRTFormatRGHalf;
    desc.readWrite = 0;
    desc.antiAliasing = 1;
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(desc) : nullptr;
    if (texture == nullptr || !texture->Create())
    {
        LogMotionTextureFailure(camera);
        // A buffer that was obtained but could not be created goes back to the pool; if none was
        // obtained there is nothing to return.
        if (texture != nullptr)
            pool->ReleaseTempBuffer(texture);
        return;
    }
    context.owner->SetBuiltinTexture(kBuiltinSlotMotionVectors, texture);

    GfxDevice& device = MotionDevice();
    RenderSurfaceHandle color = texture->GetColorSurface();
    RenderTexture* textures[1] = {texture};
    RenderTexture::SetActiveSurfaces(1, &color, ownDepth ? texture->GetDepthSurface() : target->GetDepthSurface(),
                                     textures, 0, -1, 0, 0);

    const MotionVectorNames& names = MotionNames();
    {
        // Limited to this block, so the orthographic matrices of the full-screen quad are gone
        // before the objects are drawn.
        DeviceMatricesState saved(device);
        LoadFullScreenOrtho(device, 0.0f, camera.GetFar());
        // Set before SetPass, so that the full-screen pass sees this frame's matrices.
        material->SetMatrix(names.previousVP, templateRecord.previousViewProjection);
        material->SetMatrix(names.nonJitteredVP, templateRecord.nonJitteredViewProjection);
        const int cameraPass = ownDepth ? kMotionCameraPassOwnDepth : kMotionCameraPassTargetDepth;
        const RuntimeShader* runtime = motionShader->GetRuntimeShader();
        const uint32_t* channels =
            material->SetPass(cameraPass, state, runtime != nullptr ? MotionActiveSubShader(*runtime) : 0, true);
        // Without channels the pass was not applied and the quad is left out; the objects are
        // still drawn.
        if (channels != nullptr)
            DrawFullScreenLightQuad(device, camera, channels,
                                    Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight())),
                                    camera.GetNear());
    }

    // The job holds the material's data as it is now, with this frame's matrices.
    auto* job = NIMBO_NEW(MotionVectorJob, kMemTempJobAlloc, context);
    job->sharedMaterial = material->AcquireSharedData();
    // The records borrow this pointer; the job object owns the reference and releases it in its
    // destructor.
    templateRecord.material = job->sharedMaterial;
    // The job gets its own copy, so the object indices in the records do not depend on the
    // context's list.
    job->objects.assign(context.opaqueObjects.begin(), context.opaqueObjects.end());
    job->records.reserve(job->objects.size());
    const RenderNodeQueue& queue = *context.nodeQueue;
    for (size_t i = 0; i < job->objects.size(); ++i)
    {
        const RenderObjectData& object = job->objects[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        ShaderPass* ownPass = nullptr;
        int ownPassIndex = -1;
        const bool ownMotionPass = FindMotionVectorPass(object.shader, ownPass, ownPassIndex);
        if (!ShouldDrawObjectMotion(node, ownMotionPass))
            continue;
        MotionVectorDrawRecord record = templateRecord;
        record.objectIndex = int32_t(i);
        record.previousWorld = node.rendererData.prevWorldMatrix;
        if (ownMotionPass)
        {
            // The object's own pass needs the object's own material. A node without materials, or
            // a slot at or beyond the material count, gives null, and the render job skips that
            // record.
            record.material = node.materials != nullptr && object.materialSlot < node.materialCount
                                  ? const_cast<SharedMaterialData*>(static_cast<const SharedMaterialData*>(
                                        node.materials[object.materialSlot].sharedMaterialData))
                                  : nullptr;
            record.shader = object.shader;
            record.pass = ownPass;
            record.passIndex = ownPassIndex;
        }
        job->records.push_back(record);
    }
    JobGroupFence sorted;
    ScheduleMotionVectorSort(sorted, *job);
    job->Execute(sorted);
    // The sort job holds no reference to the job object, so it must be done before the release
    // below.
    WaitForFence(sorted);
    job->Release();

    // The camera's target becomes active again before the motion texture is offered to shaders, so
    // it is no longer the one being drawn into.
    RenderTexture::SetActive(camera.GetCurrentRenderTexture());
    // On success the texture is not returned to the pool here, because the global property and the
    // built-in slot go on referring to it.
    SetGlobalTexture(names.texture.index, texture);
}
