/*
 * Orders the draws of a camera render and runs its depth-texture and replacement-shader passes.
 * The two forward comparators rank pass entries through the objects and nodes their data points
 * to, while pass lists carry a packed 64-bit key made as each entry is added. A pass function
 * creates a list, adds an entry for each node slot that qualifies and calls Execute, which sorts
 * on a job, cuts the entries into ranges and has render jobs draw them through a batcher. The list
 * keeps a reference on the shared scene data, so the node queue outlives the jobs' use of the
 * list. Entries must all be added before Execute, which also gives up the caller's reference.
 */
#include "Runtime/Rendering/RenderObjectSorting.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <atomic>

// Picks the sub-shader to draw with, or -1 when the object is to be left out. Without a
// replacement it is the material shader's active one. With one, the object's value for the tag
// must equal that of a replacement sub-shader, and the first match wins.
int GetReplacementSubShaderIndex(const Shader* replacement, int tagID, const Shader* materialShader,
                                 const SharedMaterialData* material)
{
    if (replacement == nullptr)
    {
        const RuntimeShader* own = materialShader != nullptr ? materialShader->GetRuntimeShader() : nullptr;
        return own != nullptr && own->GetSubShaderCount() > 0 ? own->GetActiveSubShaderIndex() : -1;
    }
    const RuntimeShader* runtime = replacement->GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    // No tag asked for: every object takes the replacement's first sub-shader, whatever its own
    // shader is.
    if (tagID < 0)
        return 0;
    // The material's override goes before the shader's own tag. A negative override counts as none
    // and falls through to the shader.
    int value = -1;
    if (material != nullptr)
        for (const auto& [tag, overridden] : material->tagOverrides)
            if (tag == tagID)
                value = overridden;
    if (value < 0)
    {
        const RuntimeShader* own = materialShader != nullptr ? materialShader->GetRuntimeShader() : nullptr;
        value = own != nullptr ? own->GetTag(tagID, true) : -1;
    }
    // An object without the tag is not drawn at all. Returning here also keeps -1 from matching a
    // replacement sub-shader that lacks the tag too.
    if (value < 0)
        return -1;
    for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
        if (runtime->GetSubShader(i).GetTag(tagID) == value)
            return i;
    return -1;
}

int GetReplacementSubShaderIndex(const Shader* replacement, int tagID, const Shader* materialShader)
{
    return GetReplacementSubShaderIndex(replacement, tagID, materialShader, nullptr);
}

namespace
{
constexpr int kDepthListShadowsOnly = 3;
constexpr int kMinEntriesPerPassBatchJob = 256;
constexpr int kMinForwardChunk = 128;

// Packs both indices into one word so that a single comparison covers them. The second index sits
// in the high half and so weighs more: the pair (5, 1) gives 0x10005 and sorts after (9, 0), which
// gives 9.
uint32_t LightmapIndices(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex[0]) | (uint32_t(node.rendererData.lightmapIndex[1]) << 16);
}

// Keeps the low 16 bits of the mesh key only. That is enough to bring equal meshes together, but
// equal results do not prove the same mesh, so use it for ordering and not as an identity test.
uint16_t MeshIdentity(const RenderNode& node)
{
    return uint16_t(node.meshKey);
}

bool IsStaticBatched(const RenderNode& node)
{
    return node.rendererData.staticBatchInfo.subMeshCount != 0;
}

int32_t InstanceIDOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

} // namespace

// Three-way comparison shared by both forward orders: negative when a goes first, 0 when the
// caller must go on to its next key. Statically batched nodes go before the others, then are
// grouped by material, mesh and first sub-mesh, so that neighbours in the combined mesh become
// neighbours in the draw order.
int CompareStaticBatches(const RenderNode& na, const RenderObjectData& oa, const RenderNode& nb,
                         const RenderObjectData& ob)
{
    const bool sa = IsStaticBatched(na), sb = IsStaticBatched(nb);
    if (sa != sb)
        return sa ? -1 : 1;
    // Here both nodes are of the same sort, so neither is batched and there is nothing to group
    // by.
    if (!sa)
        return 0;
    // Compared as unsigned, which puts negative instance ids after the positive ones: -2 becomes
    // 0xFFFFFFFE.
    if (oa.materialInstanceID != ob.materialInstanceID)
        return uint32_t(oa.materialInstanceID) < uint32_t(ob.materialInstanceID) ? -1 : 1;
    if (MeshIdentity(na) != MeshIdentity(nb))
        return MeshIdentity(na) < MeshIdentity(nb) ? -1 : 1;
    const uint16_t fa = na.rendererData.staticBatchInfo.firstSubMesh, fb = nb.rendererData.staticBatchInfo.firstSubMesh;
    if (fa != fb)
        return fa < fb ? -1 : 1;
    return 0;
}

namespace
{

// Returns from the enclosing comparator when the keys differ and falls through when they are
// equal. Both arguments are evaluated twice, so they must have no side effects. The do-while
// wrapper lets it stand as the single statement of an if.
#define ORDER_BY(x, y)                                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((x) != (y))                                                                                                \
            return (x) < (y);                                                                                          \
    } while (0)

// Falls back to the main device when the calling thread has no current one.
GfxDevice* PassBatchDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device : &GetMainGfxDevice();
}
} // namespace

// Strict ordering for opaque entries. State that is costly to change is compared before the exact
// distance, so the order favours long runs of equal state, and distance only separates what is
// left.
bool ForwardOpaqueLess::operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
{
    const RenderObjectData& oa = data->objects[a.objectIndex];
    const RenderObjectData& ob = data->objects[b.objectIndex];
    const RenderNode& na = data->nodes[oa.nodeIndex];
    const RenderNode& nb = data->nodes[ob.nodeIndex];
    ORDER_BY(na.rendererData.sortingKey, nb.rendererData.sortingKey);
    ORDER_BY(oa.renderQueue, ob.renderQueue);
    // Entries flagged as first pass go before all others of the same sorting key and queue.
    const bool fa = (a.flags & kForwardFirstPass) != 0, fb = (b.flags & kForwardFirstPass) != 0;
    if (fa != fb)
        return fa;
    if (const int s = CompareStaticBatches(na, oa, nb, ob))
        return s < 0;
    // The top 8 bits of a float are its sign and the upper 7 exponent bits, so a bucket spans a
    // factor of four: 2.0 up to just below 8.0 all give 0x40, and 8.0 gives 0x41. This yields a
    // rough depth order while leaving objects of one bucket free to be grouped by state.
    if (data->coarseDistance)
        ORDER_BY(FloatBits(oa.distance) >> 24, FloatBits(ob.distance) >> 24);
    ORDER_BY(LightmapIndices(na), LightmapIndices(nb));
    // The pointer test spares reading the ids when both entries use the same shader, the common
    // case within a run.
    if (oa.shader != ob.shader)
        ORDER_BY(InstanceIDOf(oa.shader), InstanceIDOf(ob.shader));
    ORDER_BY(oa.materialInstanceID, ob.materialInstanceID);
    ORDER_BY(GetForwardPassIndex(a.flags), GetForwardPassIndex(b.flags));
    if (oa.meshWord != ob.meshWord)
        return oa.meshWord > ob.meshWord;
    // Larger distances go first here, the reverse of the transparent order.
    if (oa.distance != ob.distance)
        return oa.distance > ob.distance;
    if (na.subOrder != nb.subOrder)
        return na.subOrder > nb.subOrder;
    // The object index settles full ties. Without it, equal entries could come out in a different
    // order from one sort to the next, as an introsort is not stable.
    return a.objectIndex < b.objectIndex;
}

// Strict ordering for transparent entries. Blending depends on draw order, so the exact distance,
// sub-order and material slot are decided before any state; the state keys only group entries that
// are equal in all of these.
bool ForwardTransparentLess::operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
{
    const RenderObjectData& oa = data->objects[a.objectIndex];
    const RenderObjectData& ob = data->objects[b.objectIndex];
    const RenderNode& na = data->nodes[oa.nodeIndex];
    const RenderNode& nb = data->nodes[ob.nodeIndex];
    ORDER_BY(na.rendererData.sortingKey, nb.rendererData.sortingKey);
    ORDER_BY(oa.renderQueue, ob.renderQueue);
    // Ascending and unbucketed. Moving a state key above this line would let objects blend in the
    // wrong order.
    ORDER_BY(oa.distance, ob.distance);
    ORDER_BY(na.subOrder, nb.subOrder);
    // The slot decides whatever the materials: compared only when they differ, three entries
    // could order in a ring, and equal-distance objects would draw in whatever order the sort
    // algorithm happened to leave them.
    ORDER_BY(oa.materialSlot, ob.materialSlot);
    const bool fa = (a.flags & kForwardFirstPass) != 0, fb = (b.flags & kForwardFirstPass) != 0;
    if (fa != fb)
        return fa;
    if (const int s = CompareStaticBatches(na, oa, nb, ob))
        return s < 0;
    if (data->coarseDistance)
        ORDER_BY(FloatBits(oa.distance) >> 24, FloatBits(ob.distance) >> 24);
    ORDER_BY(LightmapIndices(na), LightmapIndices(nb));
    ORDER_BY(InstanceIDOf(oa.shader), InstanceIDOf(ob.shader));
    ORDER_BY(oa.materialInstanceID, ob.materialInstanceID);
    ORDER_BY(GetForwardPassIndex(a.flags), GetForwardPassIndex(b.flags));
    return a.objectIndex < b.objectIndex;
}

#undef ORDER_BY

// Mode 1 turns coarse sorting on, mode 0 leaves it to the hardware, and other values turn it off.
// A GPU with hidden surface removal rejects covered opaque pixels by itself, so depth sorting
// gains little there.
bool UseCoarseDistanceSort(int opaqueSortMode, bool hiddenSurfaceRemovalGPU)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !hiddenSurfaceRemovalGPU);
}

// Builds the sort key of a pass entry, most significant first: sub-shader (8 bits), static batch
// mesh (14), depth (10), material (8), first sub-mesh (8), mesh (16). The fields are truncated, so
// equal keys only mean a likely match; the depth job compares the real material and shader before
// it continues a run.
uint64_t MakePassBatchKey(int subShaderIndex, const RenderNode& node, float depth, int32_t materialInstanceID)
{
    const uint32_t mesh = MeshIdentity(node);
    // Nodes outside a static batch share the highest value, so they sort behind the batched ones
    // of their sub-shader and are then ordered by depth rather than by mesh.
    const uint32_t batchMesh = IsStaticBatched(node) ? (mesh & 0x3FFFu) : 0x3FFFu;
    // The ten depth bits are sign, exponent and one mantissa bit: 1.0 gives 0xFE and 1.5 gives
    // 0xFF. For sub-shader 0 and an unbatched node at depth 1.0 the high word is 0x00FFFCFE.
    const uint32_t high = (uint32_t(subShaderIndex & 0xFF) << 24) | (batchMesh << 10) | ((FloatBits(depth) >> 22) & 0x3FFu);
    // The lowest bit of the material id is dropped and the next eight are kept, so ids 10 and 11
    // both give 5. With first sub-mesh 0 and mesh 0x12 the low word is then 0x05000012.
    const uint32_t low = ((uint32_t(materialInstanceID >> 1) & 0xFFu) << 24) |
                         (uint32_t(node.rendererData.staticBatchInfo.firstSubMesh & 0xFFu) << 16) | mesh;
    return (uint64_t(high) << 32) | low;
}

// Same choice as GetReplacementSubShaderIndex, but from the shader's tag alone: material tag
// overrides are not consulted. Both Add methods of the pass list use this one.
int GetSortingReplacementSubShaderIndex(const Shader* replacement, int tagID, const Shader* materialShader)
{
    if (replacement == nullptr)
    {
        const RuntimeShader* own = materialShader != nullptr ? materialShader->GetRuntimeShader() : nullptr;
        return own != nullptr && own->GetSubShaderCount() != 0 ? own->GetActiveSubShaderIndex() : -1;
    }
    const RuntimeShader* runtime = replacement->GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    if (tagID < 0)
        return 0;
    const RuntimeShader* own = materialShader != nullptr ? materialShader->GetRuntimeShader() : nullptr;
    const int value = own != nullptr ? own->GetTag(tagID, true) : -1;
    if (value < 0)
        return -1;
    for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
        if (runtime->GetSubShader(i).GetTag(tagID) == value)
            return i;
    return -1;
}

// ---- PassBatchList

PassBatchList::PassBatchList(Kind kind, SharedSceneRenderData& data, const Matrix4x4f& matrix)
    : SharedObject(kMemTempJobAlloc), sharedData(&data), worldToCamera(matrix), m_Kind(kind)
{
    data.AddRef();
}

PassBatchList::~PassBatchList()
{
    sharedData->Release(kMemTempJobAlloc);
}

namespace
{
struct SlotShader
{
    const SharedMaterialData* material;
    Shader* shader;
};

// Null material and shader for a node without materials or a slot out of range. A material can
// also come back with a null shader, so callers test the two separately.
SlotShader ShaderOfSlot(const RenderNode& node, int slot)
{
    if (node.materials == nullptr || slot < 0 || slot >= node.materialCount)
        return {nullptr, nullptr};
    const auto* data = static_cast<const SharedMaterialData*>(node.materials[slot].sharedMaterialData);
    return {data, data != nullptr ? data->shader : nullptr};
}
} // namespace

// Adds a slot to the depth list if it belongs in the depth texture. False means it was left out,
// which is an ordinary outcome that the pass functions ignore.
bool PassBatchList::AddDepthEntry(int nodeIndex, int slot, float depth, const Shader* replacement, int tagID)
{
    const RenderNode& node = sharedData->nodeQueue.GetNode(nodeIndex);
    const SlotShader slotShader = ShaderOfSlot(node, slot);
    // The slot's custom queue wins; a negative one defers to the shader, and 2000 stands in when
    // there is no shader to ask.
    int queue = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].customRenderQueue : -1;
    if (queue < 0)
    {
        const RuntimeShader* runtime = slotShader.shader != nullptr ? slotShader.shader->GetRuntimeShader() : nullptr;
        queue = runtime != nullptr ? runtime->GetRenderQueue() : 2000;
    }
    // Slots queued behind the opaque range are left out of the depth texture.
    if (queue > kRenderQueueOpaqueLast)
        return false;
    const int subShader = GetSortingReplacementSubShaderIndex(replacement, tagID, slotShader.shader);
    if (subShader < 0)
        return false;
    Shader* shader = replacement != nullptr ? const_cast<Shader*>(replacement) : slotShader.shader;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The depth job draws with the shadow caster pass and uses its index unchecked, so a
    // sub-shader without one must be turned away here.
    if (runtime == nullptr || subShader >= runtime->GetSubShaderCount() ||
        runtime->GetSubShader(subShader).GetShadowCasterPassIndex() < 0)
        return false;
    // A slot without a material can still get this far under a replacement shader. It is keyed
    // with material 0, and the job skips it when drawing.
    const uint64_t key =
        MakePassBatchKey(subShader, node, depth, slotShader.material != nullptr ? slotShader.material->owner : 0);
    m_DepthEntries.push_back({uint32_t(key), uint32_t(key >> 32), nodeIndex, subShader, shader, slot});
    return true;
}

// Unlike the depth variant this filters neither by render queue nor by pass: whatever finds a
// sub-shader is added. The entry also carries the node's LOD fade, sorting key and sub-order.
bool PassBatchList::AddReplacementEntry(int nodeIndex, int slot, float depth, const Shader* replacement, int tagID)
{
    const RenderNode& node = sharedData->nodeQueue.GetNode(nodeIndex);
    const SlotShader slotShader = ShaderOfSlot(node, slot);
    const int subShader = GetSortingReplacementSubShaderIndex(replacement, tagID, slotShader.shader);
    if (subShader < 0)
        return false;
    Shader* shader = replacement != nullptr ? const_cast<Shader*>(replacement) : slotShader.shader;
    const uint64_t key =
        MakePassBatchKey(subShader, node, depth, slotShader.material != nullptr ? slotShader.material->owner : 0);
    m_ReplacementEntries.push_back({uint32_t(key), uint32_t(key >> 32), nodeIndex, subShader, shader, slot,
                                    node.lodFade, node.rendererData.sortingKey, node.subOrder});
    return true;
}

void PassBatchList::SortEntries()
{
    if (m_Kind == kDepth)
        IntroSort(m_DepthEntries.begin(), m_DepthEntries.end(), DepthPassEntryLess());
    else
        IntroSort(m_ReplacementEntries.begin(), m_ReplacementEntries.end(), ReplacementPassEntryLess());
}

namespace
{
// Negative means no override. Relaxed order is enough, as no other data is published through this
// value.
std::atomic<int> s_WorkerCountOverride{-1};
}

int GetRenderJobWorkerCount()
{
    const int forced = s_WorkerCountOverride.load(std::memory_order_relaxed);
    return forced >= 0 ? forced : GetWorkerThreadCount();
}

// A negative count restores the real one. Zero is a valid setting; the job counts below treat it
// as one thread.
void SetRenderJobWorkerCountForTests(int workers)
{
    s_WorkerCountOverride.store(workers, std::memory_order_relaxed);
}

// One job for each started block of 256 entries, capped at the thread count: 600 entries make 3
// jobs with 4 workers and 2 jobs with 2. The result is at least 1, so Execute can divide by it.
int GetPassBatchJobCount(int entryCount, int workerCount, bool graphicsJobs)
{
    const int threads = graphicsJobs ? std::max(workerCount, 1) : 1;
    return std::min(threads, entryCount / kMinEntriesPerPassBatchJob + 1);
}

// The added 1 makes the chunks slightly too large rather than too small, so the job count never
// exceeds the threads. 1000 entries on 4 workers give chunks of 251; 300 entries would give 76 and
// are raised to 128.
int GetForwardRenderChunkSize(int entryCount, int workerCount, bool graphicsJobs)
{
    const int threads = graphicsJobs ? std::max(workerCount, 1) : 1;
    return std::max(entryCount / threads + 1, kMinForwardChunk);
}

int GetForwardRenderJobCount(int entryCount, int workerCount, bool graphicsJobs)
{
    if (entryCount <= 0)
        return 0;
    const int chunk = GetForwardRenderChunkSize(entryCount, workerCount, graphicsJobs);
    // Rounds up so that the last, shorter chunk gets a job: 300 entries in chunks of 128 need 3.
    return (entryCount + chunk - 1) / chunk;
}

namespace
{
// The LOD fade mode of a node's state word: 0 no fade, 1 positive, 3 negative.
uint32_t LODFadeMode(float fade)
{
    return fade == 0.0f ? 0u : fade > 0.0f ? 1u : 3u;
}

// One range of a list, with end exclusive. It carries its own copy of the shader state context,
// because jobs switch keywords while others run.
struct PassBatchJob final : public RenderJobData
{
    PassBatchJob() : RenderJobData(kMemTempJobAlloc) {}
    PassBatchList* list = nullptr;
    ShaderStateContext passContext;
    int begin = 0;
    int end = 0;
};

// Maps a material slot to the sub-mesh to draw. A static batch numbers its parts within the
// combined mesh, and slots past the last part repeat it: with first sub-mesh 5 and 2 parts, slot 3
// draws sub-mesh 6.
int PassBatchSubMesh(const RenderNode& node, int slot)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    return batch.subMeshCount != 0 ? batch.firstSubMesh + std::min(slot, int(batch.subMeshCount) - 1) : slot;
}

// Draws a range of depth entries, applying a pass only when a run of compatible entries ends.
// Entries in between are just added to the batcher.
void RenderDepthPassJob(RenderJobData* base, void*)
{
    auto& job = *static_cast<PassBatchJob*>(base);
    PassBatchList& list = *job.list;
    GfxDevice& device = job.device != nullptr ? *job.device : *PassBatchDevice();
    ScopedRenderJobDevice jobDevice(device);
    RenderNodeQueue& queue = list.sharedData->nodeQueue;
    BatchRenderer batcher(job.passContext, queue, list.dynamicBatching, list.instancing);
    LODFadeSetter lodFade;
    lodFade.Init(batcher, device);
    device.SetViewMatrix(list.worldToCamera);
    // Camera depth is drawn with the shadow caster pass, so a bias left on the device from a
    // light's shadows must not shift it.
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias,
                                                  Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetDirectionalHardShadowKeywords(job.passContext.keywords, list.shadowProjection == 1);
    const SharedObject* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    uint32_t lastWord = ~0u;
    bool hasPrevious = false;
    for (int i = job.begin; i < job.end; ++i)
    {
        const DepthPassEntry& entry = list.GetDepthEntries()[size_t(i)];
        const RenderNode& node = queue.GetNode(entry.nodeIndex);
        const SlotShader slot = ShaderOfSlot(node, entry.materialSlot);
        if (slot.material == nullptr)
            continue;
        const bool mirrored = (node.rendererData.transformType & kTransformMirror) != 0;
        // State that forces a new run: sub-shader in bits 0-14, mirroring in bit 15, fade mode
        // from bit 16. Sub-shader 2, mirrored, fading at -0.5 gives 0x38002.
        const uint32_t word = (uint32_t(entry.subShaderIndex) & 0x7FFFu) | ((mirrored ? 1u : 0u) << 15) |
                              (LODFadeMode(node.lodFade) << 16);
        // The word above holds only the sign of the fade, so the value itself is handed over for
        // each entry, even when the run goes on.
        lodFade.Set(node.lodFade);
        if (!hasPrevious || slot.material != lastMaterial || entry.shader != lastShader || word != lastWord ||
            !batcher.CanBatch(node, node.batchingFlags))
        {
            // The pending nodes belong to the previous pass and must be drawn before keywords,
            // transform sign or pass change below.
            batcher.Flush();
            hasPrevious = true;
            lastMaterial = slot.material;
            lastShader = entry.shader;
            lastWord = word;
            SetLODFadeKeywords(job.passContext, GetLODFadeKeywordMode(node.lodFade));
            SetMirroredTransformSign(device, mirrored);
            const SubShader& subShader = entry.shader->GetRuntimeShader()->GetSubShader(entry.subShaderIndex);
            const int casterPass = subShader.GetShadowCasterPassIndex();
            batcher.ApplyPass(job.passContext, *const_cast<SharedMaterialData*>(slot.material), entry.shader,
                              subShader.GetPass(casterPass), casterPass, node.batchingFlags, false, nullptr);
        }
        batcher.Add(entry.nodeIndex, PassBatchSubMesh(node, entry.materialSlot));
    }
    // The loop flushes only when a new run starts, so the last run is still pending here.
    batcher.Flush();
    job.passContext.keywords.Disable(kKeywordInstancingOn);
}

// Draws every pass of the chosen sub-shader for one entry before moving to the next. Fade,
// transform sign and pass are set for each entry, with no run tracking as in the depth job.
void RenderReplacementPassJob(RenderJobData* base, void*)
{
    auto& job = *static_cast<PassBatchJob*>(base);
    PassBatchList& list = *job.list;
    GfxDevice& device = job.device != nullptr ? *job.device : *PassBatchDevice();
    ScopedRenderJobDevice jobDevice(device);
    RenderNodeQueue& queue = list.sharedData->nodeQueue;
    BatchRenderer batcher(job.passContext, queue, list.dynamicBatching, true);
    device.SetViewMatrix(list.worldToCamera);
    for (int i = job.begin; i < job.end; ++i)
    {
        const ReplacementPassEntry& entry = list.GetReplacementEntries()[size_t(i)];
        const RenderNode& node = queue.GetNode(entry.nodeIndex);
        const SlotShader slot = ShaderOfSlot(node, entry.materialSlot);
        if (slot.material == nullptr)
            continue;
        SetLODFadeAndKeywords(device, job.passContext, entry.lodFade);
        SetMirroredTransformSign(device, (node.rendererData.transformType & kTransformMirror) != 0);
        // Needs no null checks: an entry is only added once a sub-shader was found in this
        // shader's runtime shader.
        const SubShader& subShader = entry.shader->GetRuntimeShader()->GetSubShader(entry.subShaderIndex);
        const int subMesh = PassBatchSubMesh(node, entry.materialSlot);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            batcher.ApplyPassAndDraw(job.passContext, *const_cast<SharedMaterialData*>(slot.material),
                                     entry.shader, subShader.GetPass(p), p, nullptr, entry.nodeIndex, subMesh,
                                     false);
    }
    job.passContext.keywords.Disable(kKeywordInstancingOn);
}

void SortPassBatchListJob(void* data)
{
    static_cast<PassBatchList*>(data)->SortEntries();
}
} // namespace

// Sorts and draws the list, then drops the reference its creator held, also when the list is
// empty. The caller must not touch the list afterwards.
void PassBatchList::Execute(ShaderStateContext& passContext, int workerCount)
{
    const int count = m_Kind == kDepth ? int(m_DepthEntries.size()) : int(m_ReplacementEntries.size());
    if (count == 0)
    {
        Release();
        return;
    }
    JobGroupFence sorted;
    // The sort may overlap the setup below, since the ranges depend only on the entry count. The
    // render jobs receive the fence as their dependency, so none reads entries that are still
    // moving.
    SubmitJob(sorted, &SortPassBatchListJob, this);
    const int jobs = GetPassBatchJobCount(count, workerCount, passContext.graphicsJobs);
    const int each = count / jobs;
    dynamic_array<RenderJobData*> records(kMemTempJobAlloc);
    for (int j = 0; j < jobs; ++j)
    {
        auto* job = NIMBO_NEW(PassBatchJob, kMemTempJobAlloc);
        job->list = this;
        job->passContext = passContext;
        job->begin = j * each;
        // The last job takes the remainder of the division: 1000 entries in 3 jobs become 0-333,
        // 333-666 and 666-1000.
        job->end = j == jobs - 1 ? count : (j + 1) * each;
        records.push_back(job);
    }
    PassBatchDevice()->ExecuteRenderJobs(jobs, m_Kind == kDepth ? &RenderDepthPassJob : &RenderReplacementPassJob,
                                records.data(), nullptr, sorted);
    ClearFence(sorted);
    for (RenderJobData* job : records)
        job->Release();
    Release();
}

namespace
{
// Returns a list with one reference, which Execute gives up. Dynamic batching is left off under
// graphics jobs, whatever the caller asks for.
PassBatchList* NewDepthList(SharedSceneRenderData& sharedData, bool disableDynamicBatching,
                            const ShaderStateContext& passContext, const Matrix4x4f& worldToCamera)
{
    auto* list = NIMBO_NEW(PassBatchList, kMemTempJobAlloc, PassBatchList::kDepth, sharedData, worldToCamera);
    list->dynamicBatching = !disableDynamicBatching && !passContext.graphicsJobs;
    list->instancing = true;
    return list;
}
} // namespace

// Depth pass over objects that already have a slot and a distance. Rejected ones simply add no
// entry, and Execute copes with a list left empty.
void RenderObjectsIntoDepthTexture(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData& sharedData,
                                   const Shader* replacement, int tagID, bool disableDynamicBatching,
                                   ShaderStateContext& passContext, const Matrix4x4f& worldToCamera)
{
    if (objects.empty())
        return;
    PassBatchList* list = NewDepthList(sharedData, disableDynamicBatching, passContext, worldToCamera);
    for (const RenderObjectData& object : objects)
        list->AddDepthEntry(object.nodeIndex, object.materialSlot, object.distance, replacement, tagID);
    list->Execute(passContext, GetRenderJobWorkerCount());
}

// Depth pass straight from the node queue, for when no object list exists: it walks each material
// slot of each node and works out the depth itself.
void RenderNodeQueueIntoDepthTexture(SharedSceneRenderData& sharedData, const Shader* replacement, int tagID,
                                     bool disableDynamicBatching, ShaderStateContext& passContext,
                                     const Matrix4x4f& worldToCamera)
{
    RenderNodeQueue& queue = sharedData.nodeQueue;
    if (queue.GetNodeCount() == 0)
        return;
    PassBatchList* list = NewDepthList(sharedData, disableDynamicBatching, passContext, worldToCamera);
    const float* m = worldToCamera.m_Data;
    for (int n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const uint32_t flags = node.rendererData.rendererFlags;
        // Renderers that only cast shadows are not seen by the camera, so they must not appear in
        // its depth.
        if (int((flags & kRendererShadowCastingMask) >> kRendererShadowCastingShift) == kDepthListShadowsOnly)
            continue;
        const Vector3f c = node.rendererData.worldAABB.m_Center;
        // View-space z of the bounds' centre, from the third row of the column-major matrix. With
        // m[10] = 1, m[14] = -5 and the other two terms zero, a centre at z = 2 gives -3.
        const float viewZ = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
        for (int slot = 0; slot < node.materialCount; ++slot)
            list->AddDepthEntry(n, slot, viewZ, replacement, tagID);
    }
    list->Execute(passContext, GetRenderJobWorkerCount());
}

namespace
{
PassBatchList* NewReplacementList(SharedSceneRenderData& sharedData, const ShaderStateContext& passContext,
                                  const Matrix4x4f& worldToCamera)
{
    auto* list = NIMBO_NEW(PassBatchList, kMemTempJobAlloc, PassBatchList::kReplacement, sharedData, worldToCamera);
    list->dynamicBatching = !passContext.graphicsJobs;
    list->instancing = true;
    return list;
}

// A null or empty name, or a missing registry, gives -1, which the sub-shader choice reads as "no
// tag": everything is drawn with the replacement's first sub-shader.
int TagIDOf(const char* tagName)
{
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    return tagName != nullptr && tagName[0] != '\0' && registry != nullptr ? registry->GetTagID(tagName) : -1;
}
} // namespace

void RenderObjectsWithReplacement(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData& sharedData,
                                  const Shader* replacement, const char* tagName, ShaderStateContext& passContext,
                                  const Matrix4x4f& worldToCamera)
{
    if (objects.empty())
        return;
    const int tagID = TagIDOf(tagName);
    PassBatchList* list = NewReplacementList(sharedData, passContext, worldToCamera);
    for (const RenderObjectData& object : objects)
        list->AddReplacementEntry(object.nodeIndex, object.materialSlot, object.distance, replacement, tagID);
    list->Execute(passContext, GetRenderJobWorkerCount());
}

void RenderNodeQueueWithReplacement(SharedSceneRenderData& sharedData, const Shader* replacement, const char* tagName,
                                    ShaderStateContext& passContext, const Matrix4x4f& worldToCamera)
{
    RenderNodeQueue& queue = sharedData.nodeQueue;
    if (queue.GetNodeCount() == 0)
        return;
    // The name is looked up once here, so the loop compares integer ids only.
    const int tagID = TagIDOf(tagName);
    PassBatchList* list = NewReplacementList(sharedData, passContext, worldToCamera);
    const float* m = worldToCamera.m_Data;
    for (int n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const Vector3f c = node.rendererData.worldAABB.m_Center;
        const float viewZ = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
        for (int slot = 0; slot < node.materialCount; ++slot)
            list->AddReplacementEntry(n, slot, viewZ, replacement, tagID);
    }
    list->Execute(passContext, GetRenderJobWorkerCount());
}
