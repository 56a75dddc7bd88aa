/*
 * Merges the bindings of a list of animation clips into one set of values and records, for each
 * clip, which of its curves feeds which value. CreateAnimationSetBindings does this in numbered
 * passes whose order matters: merging decides constancy, sorting by constancy fixes the indices,
 * and the per-clip arrays, value constant and layer masks are built from those indices. The other
 * creation functions prepare its arguments, and the controller one then narrows the layer masks.
 * Working data ends with the call, while the result comes from the caller's allocator and goes
 * back to it in DestroyAnimationSetBindings.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/PPtr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
bool SetBindingIsTransformBinding(const GenericBinding& binding)
{
    return binding.classID == kBindingTransformClassID;
}

// Such a binding gets no value index and enters no list, but its curve still counts in the clip's
// curve numbering.
bool SetBindingIsAnimatorBuiltin(const GenericBinding& binding)
{
    return binding.classID == kBindingAnimatorClassID && binding.customType == kAnimatorBuiltinCurveCustomType;
}

// The per-clip pointers live on the stack while they take fewer than 2000 bytes.
template <typename T>
class SetBindingTempClipArray
{
public:
    explicit SetBindingTempClipArray(uint32_t count)
    {
        // With 8-byte pointers a SetBindingClipSource takes 16 bytes, so 123 clips (1968 bytes)
        // fit the stack buffer and 124 (1984 bytes) are allocated. A count of zero also uses the
        // buffer, so element 0 still has an address.
        if (count * sizeof(T) < sizeof(m_Stack))
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
            m_Data = static_cast<T*>(AllocateWithLabel(count * sizeof(T), kMemTempAlloc, 16, __FILE__, __LINE__));
        // The zero fill stands in for constructors: the sources of skipped clips read as null
        // pointers in the later passes.
        std::memset(static_cast<void*>(m_Data), 0, count * sizeof(T));
    }
    ~SetBindingTempClipArray()
    {
        if (m_Data != reinterpret_cast<T*>(m_Stack))
            FreeWithLabel(m_Data, kMemTempAlloc);
    }
    // A copy would point into the other object's stack buffer or free the same block twice.
    SetBindingTempClipArray(const SetBindingTempClipArray&) = delete;
    SetBindingTempClipArray& operator=(const SetBindingTempClipArray&) = delete;
    T& operator[](size_t i) { return m_Data[i]; }

private:
    alignas(16) unsigned char m_Stack[1984];
    T* m_Data;
};

// Both pointers are borrowed from the clip and are set together or stay null, so testing bindings
// is enough before using muscle.
struct SetBindingClipSource
{
    const AnimationClipBindingConstant* bindings;
    const ClipMuscleConstant* muscle;
};

using SetBindingBindingSet = HashMap<GenericBinding, BindingSetEntry, GenericBindingHash, GenericBindingEqual>;
// A copy of one table item, so that sorting leaves the hash table alone. inSet leads back to the
// original entry, which must receive the kind and index once they are known.
struct SetBindingSortedBinding
{
    GenericBinding first;
    BindingSetEntry second;
    BindingSetEntry* inSet;
};

// Marks an unused slot of the hash table, so no clip binding may compare equal to it.
GenericBinding SetBindingEmptyBindingKey()
{
    GenericBinding key;
    key.path = 0xFFFFFFFFu;
    key.attribute = 0xFFFFFFFFu;
    key.classID = 0xFFFF;
    key.customType = 0xFF;
    key.isPPtrCurve = 0xFF;
    return key;
}

// A count of zero gives null. No binding has that kind then, so the curve pass never writes
// through the pointer.
uint16_t* SetBindingNewIndexArray(RuntimeAllocator& allocator, uint32_t count, uint16_t fill)
{
    if (count == 0)
        return nullptr;
    auto* indices = static_cast<uint16_t*>(allocator.Allocate(sizeof(uint16_t) * count, 16));
    // Both fills (0xFFFF and 0) are one repeated byte.
    std::memset(indices, fill & 0xFF, sizeof(uint16_t) * count);
    return indices;
}

template <typename T>
T* SetBindingCopyToAllocator(RuntimeAllocator& allocator, const dynamic_array<T>& items)
{
    if (items.empty())
        return nullptr;
    T* copy = static_cast<T*>(allocator.Allocate(sizeof(T) * items.size(), 16));
    std::memcpy(static_cast<void*>(copy), items.data(), sizeof(T) * items.size());
    return copy;
}

// Picks the value array a binding writes to. Rotation and euler curves share the quaternion kind,
// so a value can be fed by either form. A binding of kind none gets index -1, yet a transform with
// an unlisted attribute still enters the transform list.
int32_t SetBindingKindOf(const GenericBinding& binding)
{
    if (SetBindingIsTransformBinding(binding))
    {
        switch (binding.attribute)
        {
        case kBindTransformPosition: return kValueTypePosition;
        case kBindTransformRotation:
        case kBindTransformEuler: return kValueTypeQuaternion;
        case kBindTransformScale: return kValueTypeScale;
        default: return kBindingKindNone;
        }
    }
    if (binding.isPPtrCurve != 0)
        return kValueTypeInt;
    if (SetBindingIsAnimatorBuiltin(binding))
        return kBindingKindNone;
    return kValueTypeFloat;
}

// Fills one layer's mask: floats always, transforms and object references by the skeleton mask.
void SetBindingFillLayerMask(ValueArrayMask& mask, const ValueArrayConstant& constant, const SkeletonMask* skeletonMask)
{
    // A missing or empty skeleton mask lets everything through. The flag then starts true, which
    // also stops the loop below from touching a null mask.
    const bool open = skeletonMask == nullptr || skeletonMask->m_Data.size() == 0;
    for (uint32_t i = 0; i < constant.m_ValueArray.size(); ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        bool flag = open || value.m_Type == kValueTypeFloat;
        for (uint32_t e = 0; !flag && e < skeletonMask->m_Data.size(); ++e)
        {
            const SkeletonMaskElement& element = skeletonMask->m_Data[e];
            // One element with a positive weight is enough. A value with ID 0 matches whichever
            // element has such a weight, while others need their own hash.
            flag = element.m_Weight > 0.0f && (value.m_ID == 0 || element.m_PathHash == value.m_ID);
        }
        BlobArray<bool>* target = nullptr;
        switch (value.m_Type)
        {
        case kValueTypeFloat: target = &mask.m_FloatMask; break;
        case kValueTypeInt: target = &mask.m_IntMask; break;
        case kValueTypePosition: target = &mask.m_PositionMask; break;
        case kValueTypeQuaternion: target = &mask.m_QuaternionMask; break;
        case kValueTypeScale: target = &mask.m_ScaleMask; break;
        default: break;
        }
        if (target != nullptr && value.m_Index < target->size())
            (*target)[value.m_Index] = flag;
    }
}
} // namespace

// Sorts transforms before everything else. Between two transforms only the normalized attribute
// and then the path count, so values of one attribute lie together across all paths. Other
// bindings are grouped by class first and compare the attribute last.
bool GenericBindingLess(const GenericBinding& a, const GenericBinding& b)
{
    const bool aTransform = SetBindingIsTransformBinding(a);
    const bool bTransform = SetBindingIsTransformBinding(b);
    if (aTransform && bTransform)
    {
        if (NormalizedBindingAttribute(a) != NormalizedBindingAttribute(b))
            return NormalizedBindingAttribute(a) < NormalizedBindingAttribute(b);
        return a.path < b.path;
    }
    if (aTransform != bTransform)
        return aTransform;
    if (a.classID != b.classID)
        return static_cast<int32_t>(a.classID) < static_cast<int32_t>(b.classID);
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return NormalizedBindingAttribute(a) < NormalizedBindingAttribute(b);
}

// Tells how many consecutive curves a binding occupies in its clip. Every pass that walks a clip's
// bindings adds this up to find the next binding's first curve: position, rotation, float start at
// curves 0, 3 and 7.
uint32_t GenericBindingCurveCount(const GenericBinding& binding)
{
    if (!SetBindingIsTransformBinding(binding))
        return 1;
    switch (binding.attribute)
    {
    case kBindTransformPosition:
    case kBindTransformScale:
    case kBindTransformEuler: return 3;
    case kBindTransformRotation: return 4;
    default: return 1;
    }
}

AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                                 const ValueArrayConstant* controllerValues,
                                                 RuntimeAllocator& allocator)
{
    const uint32_t controllerValueCount = controllerValues != nullptr ? controllerValues->m_ValueArray.size() : 0;
    AnimationSet* set = CreateAnimationSet(clipCount, layerCount, controllerValueCount, allocator);
    if (set == nullptr)
        return nullptr;

    // 1. The clips and their binding constants.
    SetBindingTempClipArray<SetBindingClipSource> sources(clipCount);
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        AnimationClip* clip = clips[c];
        // The clip is recorded even when it is null or has no muscle data, so slot numbers match
        // the caller's list. Such a clip keeps a null source and adds no bindings.
        set->m_ClipConstant[c].m_Clip = clip;
        const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        if (muscle == nullptr)
            continue;
        sources[c] = SetBindingClipSource{&clip->m_ClipBindingConstant, muscle};
        // A single used entry among the first seven, in a single clip, turns root motion on for
        // the whole set.
        for (int i = 0; i < 7; ++i)
            if (muscle->m_IndexArray[i] != -1)
                set->m_HasRootMotion = true;
    }

    // 2. Merge every clip's bindings and follow their constancy.
    size_t total = 0;
    // Bindings shared by several clips are counted once per clip, so the total is an upper bound
    // for the merged table and the exact length of entryOfBinding.
    for (uint32_t c = 0; c < clipCount; ++c)
        if (sources[c].bindings != nullptr)
            total += sources[c].bindings->genericBindings.size();
    SetBindingBindingSet merged(0, kMemTempAlloc);
    merged.set_empty_key(SetBindingEmptyBindingKey());
    merged.resize_delta(total);
    // The table does not grow after this, so its entries stay put: each clip binding keeps its
    // entry and the later passes need no look-up.
    dynamic_array<BindingSetEntry*> entryOfBinding(kMemTempAlloc);
    entryOfBinding.reserve(total);
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        if (sources[c].bindings == nullptr)
            continue;
        const Clip* data = sources[c].muscle->m_Clip.Get();
        // Curves are numbered through the streamed, dense and constant parts in that order, so a
        // curve at or above this sum lies in the constant part.
        const uint32_t sampled = data != nullptr ? data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount : 0;
        const uint32_t constantCount = data != nullptr ? data->m_ConstantClip.data.size() : 0;
        uint32_t curve = 0;
        for (const GenericBinding& binding : sources[c].bindings->genericBindings)
        {
            const uint32_t size = GenericBindingCurveCount(binding);
            // Inserting a binding that is already present returns the existing entry, through
            // which the clips share one constancy state.
            BindingSetEntry& entry = merged.insert(std::make_pair(binding, BindingSetEntry())).first->second;
            entryOfBinding.push_back(&entry);
            // With 7 sampled curves and 7 constants, a position at curve 7 reads constants 0 to 2
            // and a rotation at curve 10 reads 3 to 6, since 3 + 4 <= 7. A clip without data has
            // no constants, so its bindings all become varying.
            const bool inConstants = curve >= sampled && curve - sampled + size <= constantCount;
            // Only transforms can be constant. Varying is final: once one clip samples the
            // binding, no later clip can turn it back.
            if (!SetBindingIsTransformBinding(binding) || !inConstants)
                entry.constancy = kBindingVarying;
            else if (entry.constancy != kBindingVarying)
            {
                const float* values = data->m_ConstantClip.data.begin() + (curve - sampled);
                // The first constant clip stores its values and later ones must match them bit for
                // bit, so 0.0 against -0.0 already counts as varying. Clips that lack the binding
                // have no say.
                if (entry.constancy == kBindingNotConstant)
                {
                    entry.constancy = kBindingConstant;
                    std::memcpy(entry.constantValue, values, sizeof(float) * size);
                }
                else if (std::memcmp(entry.constantValue, values, sizeof(float) * size) != 0)
                    entry.constancy = kBindingVarying;
            }
            curve += size;
        }
    }

    // 3. Varying first, then constant, each in the binding order.
    dynamic_array<SetBindingSortedBinding> sorted(kMemDynamicArray);
    sorted.reserve(merged.size());
    for (auto& item : merged)
        sorted.push_back(SetBindingSortedBinding{item.first, item.second, &item.second});
    std::sort(sorted.begin(), sorted.end(), [](const SetBindingSortedBinding& a, const SetBindingSortedBinding& b) {
        // The descending comparison relies on kBindingVarying being greater than kBindingConstant.
        // After the merge no entry is left in the initial state, so there are just these two
        // groups.
        if (a.second.constancy != b.second.constancy)
            return a.second.constancy > b.second.constancy;
        return GenericBindingLess(a.first, b.first);
    });

    // 4-5. Kinds, indices and the lists.
    uint32_t counts[kBindingKindNone + 1] = {};
    dynamic_array<GenericBinding> floats(kMemTempAlloc), pptrs(kMemTempAlloc);
    dynamic_array<TransformBindingRecord> transforms(kMemTempAlloc);
    dynamic_array<float> constants(kMemTempAlloc);
    uint32_t animatedTransformCount = 0;
    for (SetBindingSortedBinding& item : sorted)
    {
        const GenericBinding& binding = item.first;
        BindingSetEntry& entry = item.second;
        entry.kind = SetBindingKindOf(binding);
        // Indices count up separately for each kind in sorted order. Varying position A, varying
        // rotation A and constant position B get position 0, quaternion 0 and position 1.
        entry.index = entry.kind == kBindingKindNone ? -1 : static_cast<int32_t>(counts[entry.kind]++);
        if (SetBindingIsTransformBinding(binding))
        {
            transforms.push_back(TransformBindingRecord{binding.path, binding.attribute});
            // Varying transforms come first, so this ends as the length of that prefix. The
            // constant ones append their floats in list order: with the three transforms above the
            // count is 2 and constants holds the 3 floats of position B.
            if (entry.constancy == kBindingVarying)
                animatedTransformCount = static_cast<uint32_t>(transforms.size());
            else
                for (uint32_t k = 0; k < GenericBindingCurveCount(binding); ++k)
                    constants.push_back(entry.constantValue[k]);
        }
        else if (binding.isPPtrCurve != 0)
            pptrs.push_back(binding);
        else if (!SetBindingIsAnimatorBuiltin(binding))
            floats.push_back(binding);
        *item.inSet = entry;
    }
    set->m_ValueCounts.positions = counts[kValueTypePosition];
    set->m_ValueCounts.quaternions = counts[kValueTypeQuaternion];
    set->m_ValueCounts.scales = counts[kValueTypeScale];
    set->m_ValueCounts.floats = counts[kValueTypeFloat];
    set->m_ValueCounts.ints = counts[kValueTypeInt];

    // 6. Each clip's curve of each value.
    size_t gathered = 0;
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        // Clips must be skipped exactly as in the merge pass, because gathered steps through
        // entryOfBinding in the order that pass filled it.
        if (sources[c].bindings == nullptr)
            continue;
        AnimationSet::Clip& record = set->m_ClipConstant[c];
        uint16_t* positions = SetBindingNewIndexArray(allocator, counts[kValueTypePosition], kAnimationSetNoCurve);
        uint16_t* rotations = SetBindingNewIndexArray(allocator, counts[kValueTypeQuaternion], kAnimationSetNoCurve);
        uint16_t* eulers = SetBindingNewIndexArray(allocator, counts[kValueTypeQuaternion], kAnimationSetNoCurve);
        uint16_t* orders = SetBindingNewIndexArray(allocator, counts[kValueTypeQuaternion], 0);
        uint16_t* scales = SetBindingNewIndexArray(allocator, counts[kValueTypeScale], kAnimationSetNoCurve);
        uint16_t* floatCurves = SetBindingNewIndexArray(allocator, counts[kValueTypeFloat], kAnimationSetNoCurve);
        uint16_t* ints = SetBindingNewIndexArray(allocator, counts[kValueTypeInt], kAnimationSetNoCurve);
        record.m_PositionIndex = positions;
        record.m_RotationIndex = rotations;
        record.m_EulerIndex = eulers;
        record.m_EulerRotationOrder = orders;
        record.m_ScaleIndex = scales;
        record.m_FloatIndex = floatCurves;
        record.m_IntIndex = ints;
        // An object-reference curve's value is a key index into the clip's mapping of instance ids.
        static_assert(sizeof(PPtr<Object>) == sizeof(int32_t));
        const dynamic_array<PPtr<Object>>& mapping = sources[c].bindings->pptrCurveMapping;
        // This points into the clip's own mapping and copies nothing, so the clip must keep that
        // array unchanged while the set is in use. The size check above is what lets the
        // references be read as 32-bit integers.
        record.m_IntMapping = mapping.empty() ? nullptr : reinterpret_cast<const int32_t*>(mapping.data());
        record.m_IntMappingCount = static_cast<uint32_t>(mapping.size());
        uint32_t curve = 0;
        uint32_t toEvaluate = 0;
        for (const GenericBinding& binding : sources[c].bindings->genericBindings)
        {
            const BindingSetEntry& entry = *entryOfBinding[gathered++];
            const uint16_t index16 = static_cast<uint16_t>(curve);
            switch (entry.kind)
            {
            case kValueTypePosition: positions[entry.index] = index16; break;
            case kValueTypeQuaternion:
                // The clip's own binding decides between the two arrays, not the merged key. The
                // slot in the other array keeps the no-curve mark unless another binding of this
                // clip fills it.
                if (binding.attribute == kBindTransformEuler)
                {
                    eulers[entry.index] = index16;
                    // The order is carried in customType with an offset of 10, so 10 is stored as
                    // 0 and 12 as 2.
                    orders[entry.index] = static_cast<uint16_t>(binding.customType - 10);
                }
                else
                    rotations[entry.index] = index16;
                break;
            case kValueTypeScale: scales[entry.index] = index16; break;
            case kValueTypeFloat: floatCurves[entry.index] = index16; break;
            case kValueTypeInt: ints[entry.index] = index16; break;
            default: break;
            }
            curve += GenericBindingCurveCount(binding);
            // Constancy is that of the whole set, so a curve that is constant here but varying in
            // another clip is still evaluated. A varying position and float followed by a constant
            // rotation give 4 of 8 curves.
            if (entry.constancy == kBindingVarying)
                toEvaluate = curve;
        }
        for (int i = 0; i < kClipMuscleIndexCount; ++i)
        {
            const int32_t builtin = sources[c].muscle->m_IndexArray[i];
            // Muscle curves have no value entry but must be evaluated too: a curve index of 12
            // raises the count to at least 13.
            if (builtin != -1)
                toEvaluate = std::max(toEvaluate, static_cast<uint32_t>(builtin) + 1);
        }
        record.m_CurveCountToEvaluate = toEvaluate;
    }

    // 7. The value constant: floats, object references, then transforms.
    const uint32_t transformValues =
        counts[kValueTypePosition] + counts[kValueTypeQuaternion] + counts[kValueTypeScale];
    ValueArrayConstant* constant = CreateValueArrayConstant(
        0, static_cast<uint32_t>(floats.size() + pptrs.size()) + transformValues, allocator);
    uint32_t next = 0;
    for (uint32_t i = 0; i < floats.size(); ++i)
        constant->m_ValueArray[next++] = ValueConstant{floats[i].attribute, kValueTypeFloat, i};
    for (uint32_t i = 0; i < pptrs.size(); ++i)
        constant->m_ValueArray[next++] = ValueConstant{pptrs[i].attribute, kValueTypeInt, i};
    // Counting again over the transform list gives the same indices as before, because the list
    // kept the sorted order. Position, rotation, position yields 0, 0, 1.
    uint32_t running[kBindingKindNone + 1] = {};
    for (const TransformBindingRecord& transform : transforms)
    {
        // For a transform the kind depends on class and attribute alone, so the other fields of
        // the probe do not matter.
        GenericBinding probe;
        probe.classID = kBindingTransformClassID;
        probe.attribute = transform.attribute;
        const int32_t kind = SetBindingKindOf(probe);
        if (kind == kBindingKindNone)
            continue;
        constant->m_ValueArray[next++] = ValueConstant{transform.path, static_cast<uint32_t>(kind), running[kind]++};
    }
    set->m_ValueConstant = constant;

    // 8. Float curves on the animator that drive controller values.
    for (uint32_t i = 0; i < floats.size() && controllerValues != nullptr; ++i)
    {
        if (floats[i].classID != kBindingAnimatorClassID)
            continue;
        // Negative means the controller has no value with this ID. If two animator floats find the
        // same value, the later index stays.
        const int value = FindValueIndex(controllerValues, floats[i].attribute);
        if (value >= 0)
            set->m_ControllerValueToFloat[value] = static_cast<int32_t>(i);
    }

    // 9. The gravity weight.
    const uint32_t gravityWeight = ComputeCRC32OfString("GravityWeight");
    for (uint32_t i = 0; i < floats.size(); ++i)
        if (floats[i].attribute == gravityWeight)
        {
            set->m_GravityWeightIndex = static_cast<int32_t>(i);
            break;
        }

    for (uint32_t layer = 0; layer < layerCount; ++layer)
    {
        // Masks take their sizes from the finished value constant, so this must follow step 7.
        // Passing no skeleton mask opens every value; a controller's layers are filled again
        // afterwards.
        set->m_LayerMasks[layer] = CreateValueArrayMask(*constant, allocator);
        SetBindingFillLayerMask(*set->m_LayerMasks[layer], *constant, nullptr);
    }

    // 10. The record.
    auto* bindings = static_cast<AnimationSetBindings*>(allocator.Allocate(sizeof(AnimationSetBindings), 16));
    // The lists are copied because the temporary arrays end with this call. An empty list gives a
    // count of zero and a null pointer.
    bindings->floatCount = static_cast<uint32_t>(floats.size());
    bindings->floatBindings = SetBindingCopyToAllocator(allocator, floats);
    bindings->pptrCount = static_cast<uint32_t>(pptrs.size());
    bindings->pptrBindings = SetBindingCopyToAllocator(allocator, pptrs);
    bindings->animatedTransformCount = animatedTransformCount;
    bindings->transformCount = static_cast<uint32_t>(transforms.size());
    bindings->transformBindings = SetBindingCopyToAllocator(allocator, transforms);
    bindings->constantValueCount = static_cast<uint32_t>(constants.size());
    bindings->constantValues = SetBindingCopyToAllocator(allocator, constants);
    bindings->animationSet = set;
    return bindings;
}

// Builds the set with one mask per controller layer, then fills each mask again from that layer's
// skeleton mask. A layer without a constant or mask stays fully open. A null controller gives null
// before anything is allocated.
AnimationSetBindings* CreateAnimationSetBindingsForController(const ControllerConstant* controller,
                                                              AnimationClip* const* clips, uint32_t clipCount,
                                                              RuntimeAllocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    const uint32_t layerCount = controller->m_LayerArray.size();
    AnimationSetBindings* bindings =
        CreateAnimationSetBindings(clips, clipCount, layerCount, controller->m_Values.Get(), allocator);
    if (bindings == nullptr)
        return nullptr;
    AnimationSet& set = *bindings->animationSet;
    for (uint32_t layer = 0; layer < layerCount; ++layer)
    {
        const LayerConstant* layerConstant = controller->m_LayerArray[layer].Get();
        const SkeletonMask* mask = layerConstant != nullptr ? layerConstant->m_SkeletonMask.Get() : nullptr;
        SetBindingFillLayerMask(*set.m_LayerMasks[layer], *set.m_ValueConstant, mask);
    }
    return bindings;
}

AnimationSetBindings* CreateAnimationSetBindingsFromClipList(const ControllerConstant* controller,
                                                             const InstanceID* clipIDs, uint32_t clipCount,
                                                             RuntimeAllocator& allocator)
{
    SetBindingTempClipArray<AnimationClip*> clips(clipCount);
    // An ID of 0 becomes a null clip rather than being dropped, so the set's clip slots keep the
    // numbering of the ID list.
    for (uint32_t i = 0; i < clipCount; ++i)
        clips[i] = clipIDs[i] != 0 ? static_cast<AnimationClip*>(PPtr<AnimationClip>::FromInstanceID(clipIDs[i]))
                                   : nullptr;
    // The temporary pointer array may end with this call, since the set stores each clip pointer
    // itself.
    return CreateAnimationSetBindingsForController(controller, &clips[0], clipCount, allocator);
}

// Without a controller there is a single, fully open layer and no mapping from controller values
// to floats.
AnimationSetBindings* CreateAnimationSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount,
                                                         RuntimeAllocator& allocator)
{
    return CreateAnimationSetBindings(clips, clipCount, 1, nullptr, allocator);
}

// Needs the allocator that created the record. The arrays and the set go first because their
// pointers live in the record; the clips are left alone. Null is accepted, as are the null arrays
// of empty lists.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (void* array : {static_cast<void*>(bindings->floatBindings), static_cast<void*>(bindings->pptrBindings),
                        static_cast<void*>(bindings->transformBindings), static_cast<void*>(bindings->constantValues)})
        if (array != nullptr)
            allocator.Deallocate(array);
    DestroyAnimationSet(bindings->animationSet, allocator);
    allocator.Deallocate(bindings);
}
