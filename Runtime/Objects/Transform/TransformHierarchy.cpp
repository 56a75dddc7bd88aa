/*
 * Stores trees of transforms as index-based blocks and moves them between blocks. Building a block
 * finds the root, counts the subtree, allocates, fills the arrays in pre-order and only then binds
 * the transforms to it through the installed TransformLinks. A subtree is a contiguous run of the
 * used chain, deepChildCounts long, so copying, marking and rebinding follow nextIndices for that
 * many steps without recursion. Changing the capacity copies into a fresh block, rebinds and frees
 * the old one. Changed bits are filtered by what each transform's systems watch and summed up in
 * combinedSystemChanged, which the dispatch reads to decide on queueing.
 */
#include "Runtime/Objects/Transform/TransformHierarchy.h"

#include "Runtime/Core/Allocator/ArrayBlockPlanner.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cmath>
#include <cstddef>

namespace
{
// Borrowed, not owned: the table must stay alive while installed. While it is null, no transform
// is seen as having a hierarchy.
const TransformLinks* gTransformLinks = nullptr;

uint32_t ParentChangeMask()
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr ? dispatch->GetInterestMask(kInterestParent) : 0u;
}

// With replace, the mask becomes both the watched and the changed bits and the source's are
// ignored. Without it, the source's bits carry over and the mask is added only where watched:
// interested 6, changed 2 and mask 5 give changed 2 | 4 = 6, and bit 1 is dropped.
void CopySystemBits(const TransformHierarchy& s, int32_t si, TransformHierarchy& d, int32_t di, uint32_t mask,
                    bool replace)
{
    if (replace)
    {
        d.systemInterested[di] = mask;
        d.systemChanged[di] = mask;
        return;
    }
    d.systemInterested[di] = s.systemInterested[si];
    d.systemChanged[di] = s.systemChanged[si] | (mask & s.systemInterested[si]);
    d.combinedSystemChanged |= d.systemChanged[di];
}

// Walks over links that may come from a file: a child counts only when it names the walked
// transform as its father and is not the walk's root, so a child listed under a foreign parent,
// a cycle or a self-link ends the walk instead of looping; nulls are skipped. The walk keeps its
// own small stack (no recursion: a deep chain must not exhaust the thread's stack).
class SubtreeWalk
{
public:
    SubtreeWalk(const TransformLinks& links, Transform* root)
        : m_Links(links), m_Root(root), m_Heap(kMemTempAlloc)
    {
    }

    // visit (transform, parent index) -> own index; leave (own index) after its subtree.
    template <typename Visit, typename Leave>
    void Run(Visit visit, Leave leave)
    {
        // The transform is visited before its frame is pushed, so its index is known by the time
        // its children ask for their parent's.
        Push(m_Root, visit(m_Root, -1));
        while (m_Depth != 0)
        {
            Frame& top = Top();
            if (top.next < m_Links.getChildCount(top.transform))
            {
                // The cursor advances before the checks, so a skipped child is not looked at
                // again.
                Transform* child = m_Links.getChild(top.transform, top.next++);
                if (child == nullptr || child == m_Root || m_Links.getFather(child) != top.transform)
                    continue;
                // Taken out before Push, which may grow m_Heap and move the frame top refers to.
                const int32_t parent = top.index;
                Push(child, visit(child, parent));
            }
            else
            {
                leave(top.index);
                Pop();
            }
        }
    }

private:
    struct Frame
    {
        Transform* transform;
        int32_t index;
        int next;
    };
    static constexpr size_t kLocalFrames = 64;

    // Needs a depth of at least 1. Depth 64 reads m_Local[63], depth 65 reads m_Heap[0].
    Frame& Top()
    {
        return m_Depth <= kLocalFrames ? m_Local[m_Depth - 1] : m_Heap[m_Depth - 1 - kLocalFrames];
    }
    // Pop leaves m_Heap at its size, so a walk that returns to an earlier depth overwrites the old
    // frame, and push_back runs only when a new greatest depth is reached.
    void Push(Transform* transform, int32_t index)
    {
        const Frame frame{transform, index, 0};
        if (m_Depth < kLocalFrames)
            m_Local[m_Depth] = frame;
        else if (m_Depth - kLocalFrames < m_Heap.size())
            m_Heap[m_Depth - kLocalFrames] = frame;
        else
            m_Heap.push_back(frame);
        ++m_Depth;
    }
    void Pop() { --m_Depth; }

    const TransformLinks& m_Links;
    Transform* m_Root;
    Frame m_Local[kLocalFrames];
    dynamic_array<Frame> m_Heap;
    size_t m_Depth = 0;
};

// Uses the same walk as AssignSubtree, so the count matches the indices handed out there as long
// as the links don't change in between.
uint32_t CountSubtree(const TransformLinks& links, Transform* root)
{
    uint32_t count = 0;
    SubtreeWalk(links, root)
        .Run([&](Transform*, int32_t) { return static_cast<int32_t>(count++); }, [](int32_t) {});
    return count;
}

// Values come from the transform's current block if it has one, since the serialized fields may be
// behind it, and otherwise from the serialized fields. The old block must therefore still be alive
// and the transform still bound to it.
void AssignOne(const TransformLinks& links, TransformHierarchy& h, Transform* t, int32_t parent,
               int32_t index)
{
    h.parentIndices[index] = parent;
    h.transforms[index] = t;
    h.pendingChangeFlags[index] = 0;
    const TransformAccess old = links.getAccess(t);
    if (old.hierarchy != nullptr)
    {
        const TransformHierarchy& o = *old.hierarchy;
        h.localTransforms[index] = o.localTransforms[old.index];
        h.transformTypes[index] = o.transformTypes[old.index];
        h.SetChangeHandlerBit(index, o.GetChangeHandlerBit(old.index));
        h.systemChanged[index] = o.systemChanged[old.index];
        h.systemInterested[index] = o.systemInterested[old.index];
        h.combinedSystemChanged |= h.systemChanged[index];
    }
    else
    {
        Vector3f lt, ls;
        Quaternionf lq;
        links.getSerializedTRS(t, lt, lq, ls);
        h.SetLocalTRS(index, Vector4f(lt.x, lt.y, lt.z, 0.0f), lq, Vector4f(ls.x, ls.y, ls.z, 0.0f));
        h.SetChangeHandlerBit(index, links.hasChangeHandler(t));
        // A new transform starts as changed for hasChanged.
        h.systemChanged[index] = GetHasChangedSystemBit();
        h.systemInterested[index] = GetHasChangedSystemBit();
        h.combinedSystemChanged |= h.systemChanged[index];
    }
}

// Pre-order from the root: each transform takes the next index, its children follow in list order.
void AssignSubtree(const TransformLinks& links, TransformHierarchy& h, Transform* root)
{
    // On leaving a transform, pos has moved past its whole subtree, so the difference is the
    // subtree's size including itself. For a root with children A and C, where A has a child B,
    // the indices are root 0, A 1, B 2, C 3; leaving A gives 3 - 1 = 2 and leaving the root 4 - 0
    // = 4.
    int32_t pos = 0;
    SubtreeWalk(links, root)
        .Run(
            [&](Transform* t, int32_t parent)
            {
                AssignOne(links, h, t, parent, pos);
                return pos++;
            },
            [&](int32_t index) { h.deepChildCounts[index] = static_cast<uint32_t>(pos - index); });
}

// The top of the father chain; when the chain comes back on itself, the transform asked about
// stands as the root (the walk below then stops where the cycle closes).
Transform* FindRoot(const TransformLinks& links, Transform* transform)
{
    // Two walkers climb the chain, one at twice the speed. On a proper chain the fast one reaches
    // the top first; in a cycle they must meet, which ends the loop without any extra memory. If A
    // and B are each other's father, starting at A they meet in the second round and A is
    // returned.
    Transform* slow = transform;
    Transform* fast = transform;
    for (;;)
    {
        Transform* next = links.getFather(fast);
        if (next == nullptr)
            return fast;
        fast = links.getFather(next);
        if (fast == nullptr)
            return next;
        slow = links.getFather(slow);
        if (slow == fast)
            return transform;
    }
}

// A non-null result also proves that gTransformLinks is set, which callers rely on when they
// dereference it afterwards.
TransformHierarchy* TransformHierarchyOf(const Transform* transform)
{
    return gTransformLinks != nullptr && transform != nullptr
               ? gTransformLinks->getAccess(transform).hierarchy
               : nullptr;
}
} // namespace

TransformHierarchy* AllocateTransformHierarchy(uint32_t capacity)
{
    if (capacity == 0)
        capacity = 1;
    TransformHierarchy* h = nullptr;
    ArrayBlockPlanner planner;
    // The planner collects every array first and Commit makes one block of them, storing each
    // pointer in the header field given by its offset. One NIMBO_FREE of the header therefore
    // releases everything.
    const int header = planner.AddArray(&h, 1);
    const size_t n = capacity;
    planner.AddArray(offsetof(TransformHierarchy, localTransforms), header, sizeof(TransformTRS), n, 16);
    planner.AddArray(offsetof(TransformHierarchy, parentIndices), header, sizeof(int32_t), n, 4);
    planner.AddArray(offsetof(TransformHierarchy, deepChildCounts), header, sizeof(uint32_t), n, 4);
    // One bit per transform, rounded up to whole words: 33 transforms need (33 + 31) / 32 = 2.
    planner.AddArray(offsetof(TransformHierarchy, changeHandlerBits), header, sizeof(uint32_t), (n + 31) / 32,
                     4);
    planner.AddArray(offsetof(TransformHierarchy, transforms), header, sizeof(Transform*), n,
                     alignof(Transform*));
    planner.AddArray(offsetof(TransformHierarchy, pendingChangeFlags), header, sizeof(uint8_t), n, 1);
    planner.AddArray(offsetof(TransformHierarchy, transformTypes), header, sizeof(uint32_t), n, 4);
    planner.AddArray(offsetof(TransformHierarchy, systemChanged), header, sizeof(uint32_t), n, 4);
    planner.AddArray(offsetof(TransformHierarchy, systemInterested), header, sizeof(uint32_t), n, 4);
    planner.AddArray(offsetof(TransformHierarchy, nextIndices), header, sizeof(int32_t), n, 4);
    planner.AddArray(offsetof(TransformHierarchy, prevIndices), header, sizeof(int32_t), n, 4);
    // A capacity whose arrays pass 4 GB was refused (and logged) by the planner: no block.
    if (planner.HasFailed() || planner.Commit(kMemDefault) == nullptr)
        return nullptr;

    // A capacity of 4 gives next 1, 2, 3, -1 and prev -1, 0, 1, 2. The numeric order matters:
    // TakeFreeIndices(count - 1) on a fresh block relies on it to claim exactly 0 to count - 1.
    h->capacity = capacity;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h->prevIndices[i] = static_cast<int32_t>(i) - 1;
        h->nextIndices[i] = static_cast<int32_t>(i) + 1;
    }
    // The loop left the capacity itself here, one past the last valid index.
    h->nextIndices[capacity - 1] = -1;
    h->firstFree = 0;
    h->dispatchQueueIndex = -1;
    h->combinedSystemChanged = 0;
    h->positionInterest = h->rotationInterest = h->scaleInterest = h->otherInterest = 0;
    // Partial words would otherwise leave stray handler bits on indices written bit by bit.
    for (size_t w = 0; w < (n + 31) / 32; ++w)
        h->changeHandlerBits[w] = 0;
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->InitializeHierarchyMasks(*h);
    return h;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // The queue holds plain pointers, so an entry left behind would dangle once the block is
    // freed.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->RemoveHierarchy(*hierarchy);
    NIMBO_FREE(kMemDefault, hierarchy);
}

// Splits the free chain behind lastIndex; everything up to it becomes a separate chain, already
// linked in order. With four free indices and lastIndex 2, firstFree becomes 3 and 0, 1, 2 are
// taken. Taking them all leaves firstFree at -1.
void TransformHierarchy::TakeFreeIndices(int32_t lastIndex)
{
    firstFree = nextIndices[lastIndex];
    if (firstFree != -1)
        prevIndices[firstFree] = -1;
    nextIndices[lastIndex] = -1;
}

// Puts the chain in front of the free ones, so its indices are reused first. prevIndices[first]
// isn't written and should already be -1, as UnlinkChain leaves it.
void TransformHierarchy::ReleaseChain(int32_t first, int32_t last)
{
    const int32_t old = firstFree;
    firstFree = first;
    nextIndices[last] = old;
    if (old != -1)
        prevIndices[old] = last;
}

// The chain must not start at the root: its predecessor is used unchecked, and index 0 has none.
// Cutting 1 to 2 out of 0, 1, 2, 3 sets next[0] = 3 and prev[3] = 0. Ancestor counts are left to
// AddToDeepChildCounts.
void TransformHierarchy::UnlinkChain(int32_t first, int32_t last)
{
    const int32_t before = prevIndices[first];
    const int32_t after = nextIndices[last];
    prevIndices[first] = -1;
    nextIndices[before] = after;
    nextIndices[last] = -1;
    if (after != -1)
        prevIndices[after] = before;
}

// Expects a detached chain. Pre-order holds only if the caller picks the right spot: directly
// behind the parent for a first child, or behind the last index of the preceding sibling's
// subtree.
void TransformHierarchy::LinkChainAfter(int32_t after, int32_t first, int32_t last)
{
    const int32_t old = nextIndices[after];
    nextIndices[after] = first;
    prevIndices[first] = after;
    nextIndices[last] = old;
    if (old != -1)
        prevIndices[old] = last;
}

// Includes the given index and climbs to the root, so parentIndices must be valid up to there. The
// 64-bit sum lets a negative delta subtract: 5 with -2 gives 3.
void TransformHierarchy::AddToDeepChildCounts(int32_t index, int delta)
{
    for (int32_t i = index; i != -1; i = parentIndices[i])
        deepChildCounts[i] = static_cast<uint32_t>(static_cast<int64_t>(deepChildCounts[i]) + delta);
}

// Leaves out the parent index and chain links, which are only meaningful within one block, and the
// system bits, which CopySystemBits handles. Pending flags start at zero in the new place.
void TransformHierarchy::CopyElement(const TransformHierarchy& s, int32_t si, TransformHierarchy& d,
                                     int32_t di)
{
    d.localTransforms[di] = s.localTransforms[si];
    d.transformTypes[di] = s.transformTypes[si];
    d.deepChildCounts[di] = s.deepChildCounts[si];
    d.transforms[di] = s.transforms[si];
    d.SetChangeHandlerBit(di, s.GetChangeHandlerBit(si));
    d.pendingChangeFlags[di] = 0;
}

// The destination needs at least as many free indices as the subtree has members, because the loop
// doesn't test for the chain's end. The free indices may be in any numeric order. The result is a
// detached chain from outFirst to outLast: it still has to be linked in, its ancestors' counts
// raised and its members rebound.
void TransformHierarchy::CopySubtreeToFreeIndices(const TransformHierarchy& s, int32_t si,
                                                  TransformHierarchy& d, int32_t& outFirst, int32_t& outLast,
                                                  uint32_t mask, bool replace)
{
    const uint32_t count = s.deepChildCounts[si];
    int32_t source = si;
    int32_t destination = d.firstFree;
    int32_t last = destination;
    for (uint32_t k = 0; k < count; ++k)
    {
        CopyElement(s, source, d, destination);
        CopySystemBits(s, source, d, destination, mask, replace);
        last = destination;
        source = s.nextIndices[source];
        destination = d.nextIndices[destination];
    }
    outFirst = d.firstFree;
    outLast = last;
    // Must be read before nextIndices[last] is cut below, or the remaining free indices would be
    // lost.
    d.firstFree = d.nextIndices[last];
    if (d.firstFree != -1)
        d.prevIndices[d.firstFree] = -1;
    d.nextIndices[last] = -1;
}

// Expects a freshly allocated destination with room for the subtree. The k-th member along the
// source chain lands at index k, which closes gaps: a source chain 0, 5, 2 becomes 0, 1, 2.
void TransformHierarchy::CopySubtreeToNewHierarchy(const TransformHierarchy& s, int32_t si,
                                                   TransformHierarchy& d, uint32_t mask, bool replace)
{
    const uint32_t count = s.deepChildCounts[si];
    d.TakeFreeIndices(static_cast<int32_t>(count) - 1);
    int32_t source = si;
    for (uint32_t k = 0; k < count; ++k)
    {
        CopyElement(s, source, d, static_cast<int32_t>(k));
        CopySystemBits(s, source, d, static_cast<int32_t>(k), mask, replace);
        source = s.nextIndices[source];
    }
}

// Follows pre-order, so a father inside the subtree is already bound to its new index when its
// child looks it up. If first isn't 0, its own father must be bound to this block beforehand.
// Index 0 is the root and asks for no father.
void TransformHierarchy::RebindSubtree(int32_t first)
{
    const TransformLinks& links = *gTransformLinks;
    const uint32_t count = deepChildCounts[first];
    int32_t i = first;
    for (uint32_t k = 0; k < count; ++k, i = nextIndices[i])
    {
        Transform* t = transforms[i];
        links.setAccess(t, TransformAccess{this, i});
        if (i == 0)
            parentIndices[0] = -1;
        else
            parentIndices[i] = links.getAccess(links.getFather(t)).index;
    }
}

// Keeps the cached type in step with the scale. No system is marked as changed here; that takes a
// separate Mark call.
void TransformHierarchy::SetLocalTRS(int32_t index, const Vector4f& t, const Quaternionf& q,
                                     const Vector4f& s)
{
    localTransforms[index] = TransformTRS{t, q, s};
    UpdateTransformType(index);
}

void TransformHierarchy::UpdateTransformType(int32_t index)
{
    transformTypes[index] = TransformTypeOfScale(localTransforms[index].s);
}

void TransformHierarchy::MarkSubtreeChanged(int32_t index, uint32_t mask)
{
    // Animators nested in one hierarchy write their transforms from several job threads at once,
    // and a written transform marks its whole subtree: the marks are atomic, and a transform no
    // system watches is not written at all.
    const uint32_t count = deepChildCounts[index];
    // Gathers the bits really set, so the shared summary word is touched at most once per call,
    // after the loop.
    uint32_t combined = 0;
    int32_t e = index;
    for (uint32_t k = 0; k < count; ++k, e = nextIndices[e])
    {
        const uint32_t bits = mask & systemInterested[e];
        if (bits == 0)
            continue;
        // Only the bits themselves are protected from lost updates; relaxed order makes no promise
        // about when other threads see the values written beside them.
        std::atomic_ref<uint32_t>(systemChanged[e]).fetch_or(bits, std::memory_order_relaxed);
        combined |= bits;
    }
    // Reading first avoids a contended write when the bits are already there, the usual case when
    // many writes mark the same systems.
    std::atomic_ref<uint32_t> all(combinedSystemChanged);
    if ((all.load(std::memory_order_relaxed) & combined) != combined)
        all.fetch_or(combined, std::memory_order_relaxed);
}

// Starts with the index itself and climbs to the root. The writes are plain, unlike those in
// MarkSubtreeChanged, so no other thread may be marking the same block meanwhile.
void TransformHierarchy::MarkAncestorsChanged(int32_t index, uint32_t mask)
{
    for (int32_t e = index; e != -1; e = parentIndices[e])
    {
        const uint32_t bits = mask & systemInterested[e];
        systemChanged[e] |= bits;
        combinedSystemChanged |= bits;
    }
}

// Clearing leaves combinedSystemChanged alone, since another transform may still hold the bit. The
// summary can thus name systems that no transform has pending any more. Setting isn't filtered by
// systemInterested.
void TransformHierarchy::SetSystemChanged(int32_t index, uint32_t systemBit, bool value)
{
    if (value)
    {
        systemChanged[index] |= systemBit;
        combinedSystemChanged |= systemBit;
    }
    else
        systemChanged[index] &= ~systemBit;
}

// Scale (2, 2, 2) gives 1 and (1, 2, 1) gives 2. Mirroring always brings the non-uniform bit
// along, so (-1, -1, -1) gives 6, while (-1, -1, 1) has an even count and gives 2 for its unequal
// axes. signbit also counts -0.0 as negative.
TransformType TransformTypeOfScale(const Vector4f& s)
{
    const bool negative = (std::signbit(s.x) ^ std::signbit(s.y) ^ std::signbit(s.z)) != 0;
    const float kEpsilon = 0.0001f;
    const bool nonUniform =
        std::fabs(s.z - s.x) > kEpsilon || std::fabs(s.x - s.y) > kEpsilon || std::fabs(s.y - s.z) > kEpsilon;
    uint32_t type = 0;
    if (negative)
        type |= kOddNegativeScaleTransform;
    if (negative || nonUniform)
        type |= kNonUniformScaleTransform;
    else if (std::fabs(s.x - 1.0f) > kEpsilon && std::fabs(s.y - 1.0f) > kEpsilon &&
             std::fabs(s.z - 1.0f) > kEpsilon)
        type |= kUniformScaleTransform;
    return static_cast<TransformType>(type);
}

TransformType ComputeTransformType(const TransformHierarchy& h, int32_t index)
{
    uint32_t a = h.transformTypes[index];
    for (int32_t p = h.parentIndices[index]; p != -1; p = h.parentIndices[p])
    {
        const uint32_t b = h.transformTypes[p];
        // Bits accumulate, except that two mirrorings cancel: 6 with 6 gives 6 ^ 4 = 2, while 6
        // with 1 gives 7.
        a = (a | b) ^ (a & b & kOddNegativeScaleTransform);
    }
    // Non-uniform wins over uniform, so the 7 above ends as 6.
    if ((a & kNonUniformScaleTransform) != 0)
        a &= ~static_cast<uint32_t>(kUniformScaleTransform);
    return static_cast<TransformType>(a);
}

void SetTransformLinks(const TransformLinks* links)
{
    gTransformLinks = links;
}

const TransformLinks* GetTransformLinks()
{
    return gTransformLinks;
}

uint32_t GetHierarchyCapacity(const Transform* transform)
{
    const TransformHierarchy* h = TransformHierarchyOf(transform);
    return h != nullptr ? h->capacity : 0u;
}

// The root's count includes itself, so this is the number of transforms in the whole tree.
uint32_t GetHierarchyCount(const Transform* transform)
{
    const TransformHierarchy* h = TransformHierarchyOf(transform);
    return h != nullptr ? h->deepChildCounts[0] : 0u;
}

// True also when there is nothing to do: no hierarchy, or the capacity already matches, in which
// case no compaction happens either. With 5 transforms and a capacity of 8, a request for 3
// becomes 5.
bool SetHierarchyCapacity(Transform* transform, uint32_t capacity)
{
    TransformHierarchy* old = TransformHierarchyOf(transform);
    if (old == nullptr || capacity == old->capacity)
        return true;
    // Never drop transforms: a request below the count keeps the count.
    if (capacity < old->deepChildCounts[0])
        capacity = old->deepChildCounts[0];
    TransformHierarchy* fresh = AllocateTransformHierarchy(capacity);
    if (fresh == nullptr)
        return false;
    // The copy goes through completely before any binding changes, and the old block is freed only
    // once no transform of the tree points at it. Freeing it also drops its queue entry, so the
    // new block, which inherited the changed bits and gained the parent change, has to be queued
    // itself.
    TransformHierarchy::CopySubtreeToNewHierarchy(*old, 0, *fresh, ParentChangeMask(), false);
    fresh->RebindSubtree(0);
    DestroyTransformHierarchy(old);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(*fresh);
    return true;
}

void EnsureHierarchyCapacity(Transform* transform, uint32_t extra)
{
    const TransformHierarchy* h = TransformHierarchyOf(transform);
    if (h == nullptr)
        return;
    // The factor of two spares a reallocation for each added transform: 5 present and 4 extra need
    // 9, so a capacity of 8 grows to 18.
    const uint32_t needed = h->deepChildCounts[0] + extra;
    if (h->capacity < needed)
        SetHierarchyCapacity(transform, needed * 2);
}

// Works for any member of the tree, since it climbs to the root first. When the block can't be
// allocated it returns null before any binding has changed.
TransformHierarchy* BuildHierarchyFromRoot(Transform* transform)
{
    if (gTransformLinks == nullptr || transform == nullptr)
        return nullptr;
    const TransformLinks& links = *gTransformLinks;
    Transform* root = FindRoot(links, transform);
    const uint32_t count = CountSubtree(links, root);
    TransformHierarchy* h = AllocateTransformHierarchy(count);
    if (h == nullptr)
        return nullptr;
    // On a fresh block the free chain runs 0, 1, 2 and so on, the same order in which
    // AssignSubtree hands out indices, so the taken chain is already the pre-order chain.
    h->TakeFreeIndices(static_cast<int32_t>(count) - 1);
    // Fetched before the binding loop, which overwrites the root's access and with it the way to
    // the old block.
    TransformHierarchy* previous = links.getAccess(root).hierarchy;
    AssignSubtree(links, *h, root);
    // Bind only after every old value was read: members may share the previous block.
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i)
        links.setAccess(h->transforms[i], TransformAccess{h, i});
    DestroyTransformHierarchy(previous);
    return h;
}

// Leaves an existing hierarchy untouched, so its capacity and values survive repeated calls.
void EnsureHierarchy(Transform* transform)
{
    if (gTransformLinks != nullptr && transform != nullptr && TransformHierarchyOf(transform) == nullptr)
        BuildHierarchyFromRoot(transform);
}

void ReleaseHierarchy(Transform* transform)
{
    TransformHierarchy* h = TransformHierarchyOf(transform);
    if (h == nullptr)
        return;
    const TransformLinks& links = *gTransformLinks;
    // Follows the chain instead of counting up, because used indices may have gaps after subtrees
    // were moved. The whole tree is released, whichever member was passed in.
    for (int32_t i = 0; i != -1; i = h->nextIndices[i])
    {
        const TransformTRS& trs = h->localTransforms[i];
        // These fields are what AssignOne reads when the tree is built again, so local values
        // survive the release. Changed and watched bits do not; a rebuilt transform starts with
        // hasChanged alone.
        links.setSerializedTRS(h->transforms[i], Vector3f(trs.t.x, trs.t.y, trs.t.z), trs.q,
                               Vector3f(trs.s.x, trs.s.y, trs.s.z));
        links.setAccess(h->transforms[i], TransformAccess{nullptr, -1});
    }
    DestroyTransformHierarchy(h);
}
