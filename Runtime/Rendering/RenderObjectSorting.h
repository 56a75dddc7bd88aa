#pragma once
// The draw orders of the render loops: the forward loop's pass entries with their two strict
// orders (opaque and transparent), the packed 64-bit keys of the depth and replacement pass
// batches, the in-place introspective sort they all use, and how a sorted list is split into
// render jobs. Both orders end on the object index, so they are total and any correct sort gives
// the same result. Sorting runs on one worker job; the comparators only read the lists and the
// node queue, which nobody changes while the sort runs.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstdint>
#include <cstring>
#include <utility>

class Shader;
class ShaderPass;
class SharedMaterialData;
class SharedSceneRenderData;
struct ShaderStateContext;

// One accepted shader pass of one object of the forward loop.
struct ForwardPassEntry
{
    ShaderPass* pass;
    uint32_t objectIndex;
    uint32_t flags;
};

enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardLightModeShift = 8,
    kForwardLightModeMask = 0xFFu << 8,
    kForwardFirstPass = 1u << 24,
    kForwardMultiPass = 1u << 25,
    kForwardGrabAccepted = 1u << 26,
    kForwardLitByLightmapsOrProbes = 1u << 27,
};

inline int GetForwardPassIndex(uint32_t flags)
{
    return int(flags & kForwardPassIndexMask);
}
inline int GetForwardLightMode(uint32_t flags)
{
    return int((flags & kForwardLightModeMask) >> kForwardLightModeShift);
}

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What both forward orders read besides the entries.
struct ForwardSortData
{
    const RenderObjectData* objects = nullptr;
    const RenderNode* nodes = nullptr;
    // Coarse distance buckets (camera opaque sort mode 1, or 0 without a hidden-surface-removal GPU).
    bool coarseDistance = false;
};

struct ForwardOpaqueLess
{
    const ForwardSortData* data;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};

struct ForwardTransparentLess
{
    const ForwardSortData* data;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};

// The static-batch step of the opaque orders: a static-batched node first; both batched, by
// material instance id (unsigned), mesh identity, then first sub-mesh. -1 when a goes first, 1
// when b does, 0 when this step does not decide.
int CompareStaticBatches(const RenderNode& na, const RenderObjectData& oa, const RenderNode& nb,
                         const RenderObjectData& ob);

// Whether coarse distance sorting is on for a camera opaque sort mode.
bool UseCoarseDistanceSort(int opaqueSortMode, bool hiddenSurfaceRemovalGPU);

// In-place introspective sort: quicksort with a median of three, insertion sort below 32
// elements, heap sort when the depth budget (shrinking to 3/4 per level) runs out.
namespace introsort_detail
{
constexpr ptrdiff_t kInsertionThreshold = 32;

template <typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template <typename T, typename Less>
void SiftDown(T* base, ptrdiff_t start, ptrdiff_t count, Less& less)
{
    T value = std::move(base[start]);
    ptrdiff_t hole = start;
    for (;;)
    {
        ptrdiff_t child = 2 * hole + 1;
        if (child >= count)
            break;
        if (child + 1 < count && less(base[child], base[child + 1]))
            ++child;
        if (!less(value, base[child]))
            break;
        base[hole] = std::move(base[child]);
        hole = child;
    }
    base[hole] = std::move(value);
}

template <typename T, typename Less>
void HeapSort(T* first, T* last, Less& less)
{
    const ptrdiff_t count = last - first;
    for (ptrdiff_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(first, i, count, less);
    for (ptrdiff_t end = count - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, less);
    }
}

template <typename T, typename Less>
void IntroSortLoop(T* first, T* last, ptrdiff_t budget, Less& less)
{
    while (last - first > kInsertionThreshold)
    {
        if (budget <= 0)
        {
            HeapSort(first, last, less);
            return;
        }
        budget = budget * 3 / 4;
        // Median of three into the first slot, then Hoare partition around it.
        T* mid = first + (last - first) / 2;
        T* back = last - 1;
        if (less(*mid, *first))
            std::swap(*mid, *first);
        if (less(*back, *mid))
        {
            std::swap(*back, *mid);
            if (less(*mid, *first))
                std::swap(*mid, *first);
        }
        std::swap(*first, *mid);
        T* i = first;
        T* j = last;
        for (;;)
        {
            do
                ++i;
            while (i < last && less(*i, *first));
            do
                --j;
            while (less(*first, *j));
            if (i >= j)
                break;
            std::swap(*i, *j);
        }
        std::swap(*first, *j);
        // Recurse into the smaller half, loop over the larger.
        T* pivot = j;
        if (pivot - first < last - (pivot + 1))
        {
            IntroSortLoop(first, pivot, budget, less);
            first = pivot + 1;
        }
        else
        {
            IntroSortLoop(pivot + 1, last, budget, less);
            last = pivot;
        }
    }
    InsertionSort(first, last, less);
}
} // namespace introsort_detail

template <typename T, typename Less>
void IntroSort(T* first, T* last, Less less)
{
    if (last - first < 2)
        return;
    ptrdiff_t budget = last - first;
    introsort_detail::IntroSortLoop(first, last, budget, less);
}

// The 64-bit batch key of a depth or replacement entry (high word first when compared):
// sub-shader, static-batch mesh, coarse depth, then material bits, first sub-mesh and mesh.
uint64_t MakePassBatchKey(int subShaderIndex, const RenderNode& node, float depth, int32_t materialInstanceID);

struct DepthPassEntry
{
    uint32_t keyLow;
    uint32_t keyHigh;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;

    uint64_t Key() const { return (uint64_t(keyHigh) << 32) | keyLow; }
};

struct ReplacementPassEntry
{
    uint32_t keyLow;
    uint32_t keyHigh;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    float lodFade;
    uint32_t sortingKey;
    int16_t subOrder;

    uint64_t Key() const { return (uint64_t(keyHigh) << 32) | keyLow; }
};

struct DepthPassEntryLess
{
    bool operator()(const DepthPassEntry& a, const DepthPassEntry& b) const { return a.Key() < b.Key(); }
};

struct ReplacementPassEntryLess
{
    bool operator()(const ReplacementPassEntry& a, const ReplacementPassEntry& b) const
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.Key() != b.Key())
            return a.Key() < b.Key();
        return a.subOrder < b.subOrder;
    }
};

// The replacement's sub-shader for a material shader: the replacement's first sub-shader when
// no tag is given, else the first whose tag value equals the material shader's; without a
// replacement the material shader's own active sub-shader. -1 when none.
int GetReplacementSubShaderIndex(const Shader* replacement, int tagID, const Shader* materialShader);
// The same, the tag's value looked up in the material's override tags before the shader's.
int GetReplacementSubShaderIndex(const Shader* replacement, int tagID, const Shader* materialShader,
                                 const SharedMaterialData* material);

// Pass batches of one kind of pass over many nodes: the shadow-caster pass into the camera depth
// texture, or the passes of a replacement shader. Reference-counted ("TempJobAlloc"); the last
// release frees it.
class PassBatchList : public SharedObject
{
public:
    enum Kind
    {
        kDepth,
        kReplacement,
    };
    PassBatchList(Kind kind, SharedSceneRenderData& sharedData, const Matrix4x4f& worldToCamera);

    // One entry for slot j of node n; false when the slot adds nothing (queue above 2500 for a
    // depth entry, no sub-shader, or no shadow-caster pass).
    bool AddDepthEntry(int nodeIndex, int slot, float depth, const Shader* replacement, int replacementTagID);
    bool AddReplacementEntry(int nodeIndex, int slot, float depth, const Shader* replacement, int replacementTagID);

    // Sorts the entries and draws them on render jobs through the current device; drops the
    // reference the caller held.
    void Execute(ShaderStateContext& passContext, int workerCount);

    Kind GetKind() const { return m_Kind; }
    dynamic_array<DepthPassEntry>& GetDepthEntries() { return m_DepthEntries; }
    dynamic_array<ReplacementPassEntry>& GetReplacementEntries() { return m_ReplacementEntries; }
    void SortEntries();

    SharedSceneRenderData* sharedData;
    Matrix4x4f worldToCamera;
    int shadowProjection = 0;
    bool dynamicBatching = false;
    bool instancing = true;

protected:
    ~PassBatchList() override;

private:
    Kind m_Kind;
    dynamic_array<DepthPassEntry> m_DepthEntries{kMemTempJobAlloc};
    dynamic_array<ReplacementPassEntry> m_ReplacementEntries{kMemTempJobAlloc};
};

// The worker count render jobs are split for: the job system's unless a test set one (-1 goes
// back to the job system's).
int GetRenderJobWorkerCount();
void SetRenderJobWorkerCountForTests(int workers);

// Render jobs of a pass batch list: min(workers with graphics jobs else 1, entries / 256 + 1).
int GetPassBatchJobCount(int entryCount, int workerCount, bool graphicsJobs);

// The forward loop's split: j = workers with graphics jobs else 1, chunks of
// max(entries / j + 1, 128) taken in turn; the number of jobs that gives.
int GetForwardRenderChunkSize(int entryCount, int workerCount, bool graphicsJobs);
int GetForwardRenderJobCount(int entryCount, int workerCount, bool graphicsJobs);

// Builds a depth list of the object list's records (one entry each) and executes it; the node
// queue variant tries every slot of every node that is not shadows-only.
void RenderObjectsIntoDepthTexture(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData& sharedData,
                                   const Shader* replacement, int replacementTagID, bool disableDynamicBatching,
                                   ShaderStateContext& passContext, const Matrix4x4f& worldToCamera);
void RenderNodeQueueIntoDepthTexture(SharedSceneRenderData& sharedData, const Shader* replacement,
                                     int replacementTagID, bool disableDynamicBatching,
                                     ShaderStateContext& passContext, const Matrix4x4f& worldToCamera);

// Builds a replacement list (the tag name turned into its id, -1 when empty) and executes it: every
// pass of the replacement's matching sub-shader for each slot; the object variant takes each
// record's own slot, the queue variant every slot of every node.
void RenderObjectsWithReplacement(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData& sharedData,
                                  const Shader* replacement, const char* tagName, ShaderStateContext& passContext,
                                  const Matrix4x4f& worldToCamera);
void RenderNodeQueueWithReplacement(SharedSceneRenderData& sharedData, const Shader* replacement, const char* tagName,
                                    ShaderStateContext& passContext, const Matrix4x4f& worldToCamera);
