#pragma once
// One block per tree of transforms: a header and one array per attribute, indexed by a
// transform's index in the tree. The root is index 0; used indices form one pre-order chain
// from 0 through nextIndices/prevIndices, free indices a second chain from firstFree. Local
// translation, rotation and scale live here and nowhere else. No lock: structural changes run
// on the main thread, and readers elsewhere must not overlap them.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class Transform;
struct TransformHierarchy;

// Direct access to one transform's entries, for animation, canvas UI and cloning.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;
};

// Bit set: 1 uniform scale other than one, 2 non-uniform, 4 mirroring (odd negative count).
enum TransformType : uint32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4
};

// Translation (x, y, z, 0), rotation quaternion, scale (x, y, z, 0).
struct alignas(16) TransformTRS
{
    Vector4f t;
    Quaternionf q;
    Vector4f s;
};
static_assert(sizeof(TransformTRS) == 48);

struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    uint32_t* deepChildCounts;
    uint32_t* changeHandlerBits;
    Transform** transforms;
    uint8_t* pendingChangeFlags;
    int32_t dispatchQueueIndex;
    uint32_t combinedSystemChanged;
    uint32_t positionInterest;
    uint32_t rotationInterest;
    uint32_t scaleInterest;
    uint32_t otherInterest;
    uint32_t* systemChanged;
    uint32_t* systemInterested;
    uint32_t* transformTypes;
    int32_t* nextIndices;
    int32_t* prevIndices;

    void TakeFreeIndices(int32_t lastIndex);
    void ReleaseChain(int32_t first, int32_t last);
    void UnlinkChain(int32_t first, int32_t last);
    void LinkChainAfter(int32_t after, int32_t first, int32_t last);
    void AddToDeepChildCounts(int32_t index, int delta);

    static void CopyElement(const TransformHierarchy& source, int32_t sourceIndex,
                            TransformHierarchy& destination, int32_t destinationIndex);
    static void CopySubtreeToFreeIndices(const TransformHierarchy& source, int32_t sourceIndex,
                                         TransformHierarchy& destination, int32_t& outFirst, int32_t& outLast,
                                         uint32_t mask, bool replace);
    static void CopySubtreeToNewHierarchy(const TransformHierarchy& source, int32_t sourceIndex,
                                          TransformHierarchy& destination, uint32_t mask, bool replace);
    void RebindSubtree(int32_t first);

    void SetLocalTRS(int32_t index, const Vector4f& t, const Quaternionf& q, const Vector4f& s);
    void UpdateTransformType(int32_t index);
    void MarkSubtreeChanged(int32_t index, uint32_t mask);
    void MarkAncestorsChanged(int32_t index, uint32_t mask);
    void SetSystemChanged(int32_t index, uint32_t systemBit, bool value);

    bool GetChangeHandlerBit(int32_t index) const
    {
        return (changeHandlerBits[index / 32] >> (index % 32) & 1u) != 0;
    }
    void SetChangeHandlerBit(int32_t index, bool value)
    {
        const uint32_t bit = 1u << (index % 32);
        changeHandlerBits[index / 32] =
            value ? changeHandlerBits[index / 32] | bit : changeHandlerBits[index / 32] & ~bit;
    }
};

// Capacity at least 1. One allocation with label Default; the whole block starts as one free
// chain in numeric order and takes the dispatch's interest masks.
TransformHierarchy* AllocateTransformHierarchy(uint32_t capacity);
// Leaves the dispatch queue first. Null is allowed.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

TransformType TransformTypeOfScale(const Vector4f& scale);
// The index's own type combined along its parents.
TransformType ComputeTransformType(const TransformHierarchy& hierarchy, int32_t index);

// What the hierarchy needs of a Transform: its hierarchy binding, parent, children, serialized
// local values and whether its game object handles "OnTransformChanged". The Transform class
// installs these; until it exists, tests install a double.
struct TransformLinks
{
    TransformAccess (*getAccess)(const Transform* transform);
    void (*setAccess)(Transform* transform, TransformAccess access);
    Transform* (*getFather)(const Transform* transform);
    int (*getChildCount)(const Transform* transform);
    Transform* (*getChild)(const Transform* transform, int childIndex);
    void (*getSerializedTRS)(const Transform* transform, Vector3f& t, Quaternionf& q, Vector3f& s);
    void (*setSerializedTRS)(Transform* transform, const Vector3f& t, const Quaternionf& q,
                             const Vector3f& s);
    bool (*hasChangeHandler)(const Transform* transform);
};
void SetTransformLinks(const TransformLinks* links);
const TransformLinks* GetTransformLinks();

// The capacity operations of a Transform's hierarchy (Transform forwards to these).
uint32_t GetHierarchyCapacity(const Transform* transform);
uint32_t GetHierarchyCount(const Transform* transform);
// Reallocates and compacts when n differs from the capacity; n is at least the count. False,
// with the hierarchy as it was, when the block cannot be had (the planner or the memory manager
// logged why): a script's capacity of int.MaxValue is refused that way.
bool SetHierarchyCapacity(Transform* transform, uint32_t capacity);
// Grows to twice what is needed when count + extra does not fit.
void EnsureHierarchyCapacity(Transform* transform, uint32_t extra);
// A hierarchy of exactly the tree's size for the tree containing the transform.
TransformHierarchy* BuildHierarchyFromRoot(Transform* transform);
void EnsureHierarchy(Transform* transform);
// Writes local values back to every member's serialized fields and frees the hierarchy.
void ReleaseHierarchy(Transform* transform);
