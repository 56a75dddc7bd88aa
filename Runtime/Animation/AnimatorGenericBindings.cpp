/*
 * Connects an animation set's bindings to scene objects and writes evaluated values into them. The
 * two creators resolve path hashes, carve the binding arrays out of one memory block and attach a
 * controller memory with value layout, defaults and skeleton indices. A transform binding stores
 * no value index: creators and writers both count bindings of the same kind in order, so entries
 * may be emptied but not removed or reordered. Targets are raw pointers, kept valid by a destroy
 * event that clears them. The block's address is registered with those events, so it must stay put
 * until DestroyAnimatorGenericBindings unsubscribes it.
 */
#include "Runtime/Animation/AnimatorGenericBindings.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The block starts on this boundary, and the arrays inside it on the smaller one below.
constexpr size_t kGenericBindingsAlignment = 64;
constexpr size_t kGenericBindingsArrayAlignment = 16;
// Largest absolute difference at which a constant counts as equal to the current value. It applies
// in the value's own unit, which for Euler angles is degrees.
constexpr float kConstantTolerance = 1e-5f;
constexpr float kRadiansToDegrees = 57.2957763671875f;

// Rounds up to a multiple of 16, which the mask can do because 16 is a power of two: 20 becomes
// 32, 32 stays 32 and 0 stays 0.
size_t GenericBindingsAlignUp(size_t bytes)
{
    return (bytes + kGenericBindingsArrayAlignment - 1) & ~(kGenericBindingsArrayAlignment - 1);
}

// The block is sized for every array it holds, so carving never runs out.
void* GenericBindingsCarve(FixedBlockAllocator& bump, size_t bytes)
{
    // An empty array gets a null pointer. That is harmless because its count is zero and the loops
    // over it do not run.
    if (bytes == 0)
        return nullptr;
    void* memory = bump.Allocate(bytes, kGenericBindingsArrayAlignment);
    // Reaching this means that the carving and AnimatorGenericBindingsBlockSize disagree, a
    // programming error and not a lack of memory.
    if (memory == nullptr)
        std::abort();
    return memory;
}

// The value kind slot of a transform attribute code: 0 position, 1 rotation, 2 scale, -1 none.
int GenericBindingsSlotOf(uint32_t attribute)
{
    switch (attribute)
    {
    case kBindTransformPosition: return 0;
    case kBindTransformRotation:
    // Euler bindings share the rotation slot, since both kinds take their values from the
    // quaternion array and must be counted together.
    case kBindTransformEuler: return 1;
    case kBindTransformScale: return 2;
    default: return -1;
    }
}

void GenericBindingsOnEvent(void* userData, Object* sender, int32_t kind)
{
    if (kind != kEventWillDestroy)
        return;
    AnimatorGenericBindings& bindings = *static_cast<AnimatorGenericBindings*>(userData);
    // The attribute code stays: the writers' running indices depend on it.
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
        if (bindings.transformEntries[i].transform == sender)
            bindings.transformEntries[i].transform = nullptr;
    // A float's array index is also its value index, so a lost curve is reset in place and its
    // neighbours keep their values.
    for (uint32_t i = 0; i < bindings.floatCount; ++i)
        if (bindings.floatCurves[i].targetObject == sender)
            bindings.floatCurves[i] = BoundCurve();
    for (uint32_t i = 0; i < bindings.pptrCount; ++i)
        if (bindings.pptrCurves[i].targetObject == sender)
            bindings.pptrCurves[i] = BoundCurve();
    // Nothing refers to the sender any more, so teardown will not reach it to unsubscribe.
    sender->RemoveEvent(&GenericBindingsOnEvent, userData);
}

// One object can be the target of several bindings, for example position and rotation of the same
// transform. The check registers it once, so the single RemoveEvent in the handler is enough.
void GenericBindingsSubscribe(AnimatorGenericBindings& bindings, Object* object)
{
    if (object != nullptr && !object->HasEvent(&GenericBindingsOnEvent, &bindings))
        object->AddEvent(&GenericBindingsOnEvent, &bindings);
}

// Teardown may meet the same object several times; after the first removal the check turns the
// others into no-ops.
void GenericBindingsUnsubscribe(AnimatorGenericBindings& bindings, Object* object)
{
    if (object != nullptr && object->HasEvent(&GenericBindingsOnEvent, &bindings))
        object->RemoveEvent(&GenericBindingsOnEvent, &bindings);
}

// Runs after the targets are resolved. Unresolved bindings hold null and are passed over by
// GenericBindingsSubscribe.
void GenericBindingsSubscribeAll(AnimatorGenericBindings& bindings)
{
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
        GenericBindingsSubscribe(bindings, bindings.transformEntries[i].transform);
    for (uint32_t i = 0; i < bindings.floatCount; ++i)
        GenericBindingsSubscribe(bindings, bindings.floatCurves[i].targetObject);
    for (uint32_t i = 0; i < bindings.pptrCount; ++i)
        GenericBindingsSubscribe(bindings, bindings.pptrCurves[i].targetObject);
}

// Current value of a transform binding as the clips store constants (Euler angles in degrees).
uint32_t GenericBindingsReadValue(uint32_t attribute, const float3& t, const float4& q, const float3& s, float out[4])
{
    // The return value tells how many floats of out were filled. An unknown attribute gives 0, so
    // the caller compares nothing.
    switch (attribute)
    {
    case kBindTransformPosition:
        out[0] = t.x, out[1] = t.y, out[2] = t.z;
        return 3;
    case kBindTransformRotation:
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return 4;
    case kBindTransformScale:
        out[0] = s.x, out[1] = s.y, out[2] = s.z;
        return 3;
    case kBindTransformEuler:
    {
        const Vector3f euler = QuaternionToEuler(Quaternionf(q.x, q.y, q.z, q.w), kOrderZXY);
        // The angles arrive in radians, so a quarter turn of about 1.5708 becomes 90 before it is
        // compared with a stored constant.
        out[0] = euler.x * kRadiansToDegrees, out[1] = euler.y * kRadiansToDegrees, out[2] = euler.z * kRadiansToDegrees;
        return 3;
    }
    default: return 0;
    }
}

uint32_t GenericBindingsCurveCount(uint32_t attribute)
{
    // A temporary transform binding is enough to ask for the number of floats per attribute, which
    // keeps the stride here in line with GenericBindingCurveCount.
    GenericBinding binding;
    binding.classID = kBindingTransformClassID;
    binding.attribute = attribute;
    return GenericBindingCurveCount(binding);
}

// readCurrent(i, t, q, s) answers false to skip binding i.
template <typename ReadCurrent>
uint32_t GenericBindingsCountToWrite(const AnimationSetBindings& set, ReadCurrent readCurrent)
{
    // Animated bindings come first and are written regardless; constants follow them. The result
    // is the length of a prefix, so it ends after the last constant that differs. With 4 animated
    // bindings and constants at 4 to 7 of which only 6 differs, the result is 7: bindings 4 and 5
    // are written too, and 7 is dropped.
    uint32_t result = set.animatedTransformCount;
    uint32_t offset = 0;
    for (uint32_t i = set.animatedTransformCount; i < set.transformCount; ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        const uint32_t size = GenericBindingsCurveCount(attribute);
        float3 t, s;
        float4 q;
        float current[4] = {};
        // A binding that cannot be read, or whose constants would run past the array, does not by
        // itself force a write.
        if (offset + size <= set.constantValueCount && readCurrent(i, t, q, s))
        {
            const uint32_t count = GenericBindingsReadValue(attribute, t, q, s, current);
            // The negated comparison also treats NaN as different, which a plain greater-than test
            // would miss.
            for (uint32_t k = 0; k < count; ++k)
                if (!(std::fabs(current[k] - set.constantValues[offset + k]) <= kConstantTolerance))
                {
                    result = i + 1;
                    break;
                }
        }
        // The offset moves on for skipped bindings as well, or the later ones would read their
        // neighbours' constants. After a position of 3 floats and a rotation of 4, the next
        // binding starts at 7.
        offset += size;
    }
    return result;
}

AnimatorGenericBindings* GenericBindingsAllocateBlock(RuntimeAllocator& allocator, uint32_t transforms,
                                                      uint32_t floats, uint32_t pptrs, uint32_t exposed)
{
    // The size must come from the same counts that are carved below. On allocation failure the
    // function returns null with nothing to undo.
    const size_t size = AnimatorGenericBindingsBlockSize(transforms, floats, pptrs, exposed);
    void* block = allocator.Allocate(size, kGenericBindingsAlignment);
    if (block == nullptr)
        return nullptr;
    // Clearing the block leaves pointers null and flags zero, so only fields with another starting
    // value are set afterwards.
    std::memset(block, 0, size);
    FixedBlockAllocator bump(block, size);
    auto* bindings = static_cast<AnimatorGenericBindings*>(GenericBindingsCarve(bump, sizeof(AnimatorGenericBindings)));
    bindings->transformCount = transforms;
    bindings->transformEntries =
        static_cast<TransformBindingEntry*>(GenericBindingsCarve(bump, sizeof(TransformBindingEntry) * transforms));
    bindings->floatCount = floats;
    bindings->floatCurves = static_cast<BoundCurve*>(GenericBindingsCarve(bump, sizeof(BoundCurve) * floats));
    bindings->pptrCount = pptrs;
    bindings->pptrCurves = static_cast<BoundCurve*>(GenericBindingsCarve(bump, sizeof(BoundCurve) * pptrs));
    bindings->exposedCount = exposed;
    bindings->exposedScaleFlags = static_cast<uint8_t*>(GenericBindingsCarve(bump, exposed));
    // The curves are constructed properly instead of relying on the zero fill for their unbound
    // state.
    for (uint32_t i = 0; i < floats; ++i)
        new (&bindings->floatCurves[i]) BoundCurve();
    for (uint32_t i = 0; i < pptrs; ++i)
        new (&bindings->pptrCurves[i]) BoundCurve();
    // The value -1 marks a root without such a binding, since 0 is a valid value index.
    bindings->rootPositionIndex = bindings->rootRotationIndex = bindings->rootScaleIndex = -1;
    bindings->blockSize = static_cast<uint32_t>(size);
    return bindings;
}

void BindGenericCurve(const GenericBinding& binding, Transform* target, bool pptr, BoundCurve& out)
{
    // The result is reset first, so a missing target leaves an unbound curve.
    out = BoundCurve();
    if (target == nullptr)
        return;
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    const int32_t result = pptr ? registry.BindPPtrCurve(binding, *target, out) : registry.BindCurve(binding, *target, out);
    // Whatever the registry wrote before giving up is discarded, so the curve is either fully
    // bound or in its default state.
    if (result == kNotBound)
        out = BoundCurve();
}

// Whether a layer's state machine reaches a clip with root motion curves.
bool GenericBindingsLayerReachesRootMotion(const ControllerConstant& controller, const LayerConstant& layer,
                                           const AnimationSet& set)
{
    // The search goes from the layer to its state machine, to the blend tree that each state uses
    // for the layer's motion set, and from the tree's nodes to their clips. An index out of range
    // or a null link ends only the branch it belongs to.
    if (layer.m_StateMachineIndex >= controller.m_StateMachineArray.size())
        return false;
    const StateMachineConstant* machine = controller.m_StateMachineArray[layer.m_StateMachineIndex].Get();
    if (machine == nullptr)
        return false;
    const uint32_t motionSet = layer.m_StateMachineMotionSetIndex;
    for (uint32_t s = 0; s < machine->m_StateConstantArray.size(); ++s)
    {
        const StateConstant* state = machine->m_StateConstantArray[s].Get();
        if (state == nullptr || motionSet >= state->m_BlendTreeConstantIndexArray.size())
            continue;
        const int32_t treeIndex = state->m_BlendTreeConstantIndexArray[motionSet];
        // A negative index means that the state has no blend tree for this motion set.
        if (treeIndex < 0 || static_cast<uint32_t>(treeIndex) >= state->m_BlendTreeConstantArray.size())
            continue;
        const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[treeIndex].Get();
        for (uint32_t n = 0; tree != nullptr && n < tree->m_NodeArray.size(); ++n)
        {
            const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr || node->m_ClipID >= set.m_ClipCount)
                continue;
            const AnimationClip* clip = set.m_ClipConstant[node->m_ClipID].m_Clip;
            const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
            // An entry of -1 marks an absent curve, and a single present one among the first seven
            // is enough for the whole layer.
            for (int i = 0; muscle != nullptr && i < 7; ++i)
                if (muscle->m_IndexArray[i] != -1)
                    return true;
        }
    }
    return false;
}

// Builds the value layout, its default values, the per-node value indices and the per-layer root
// motion flags. The count passed in shortens the copied layout when trailing constants are
// skipped. Avatar, controller and animation set are stored as pointers without a copy, so they
// must outlive the returned memory.
ControllerBindingMemory* CreateControllerBindingMemory(const AnimationSetBindings& set, uint32_t valueCount,
                                                       const AvatarConstant* avatar,
                                                       const ControllerConstant* controller,
                                                       RuntimeAllocator& allocator)
{
    auto* memory = static_cast<ControllerBindingMemory*>(allocator.Allocate(sizeof(ControllerBindingMemory), 16));
    std::memset(memory, 0, sizeof(ControllerBindingMemory));
    memory->valueConstant = CopyValueArrayConstant(*set.animationSet->m_ValueConstant, valueCount, allocator);
    memory->defaultValues = CreateValueArray(*memory->valueConstant, allocator);
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    memory->skeletonNodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    if (memory->skeletonNodeCount != 0)
    {
        memory->skeletonValueIndices = static_cast<SkeletonValueIndices*>(
            allocator.Allocate(sizeof(SkeletonValueIndices) * memory->skeletonNodeCount, 16));
        // Nodes that no written binding drives keep -1 in all three places, which readers take as
        // having no animated value.
        for (uint32_t i = 0; i < memory->skeletonNodeCount; ++i)
            memory->skeletonValueIndices[i] = SkeletonValueIndices{-1, -1, -1};
    }
    memory->avatar = avatar;
    memory->controller = controller;
    memory->animationSet = set.animationSet;
    // Without a controller, the layer count and the flag array keep their cleared values.
    if (controller == nullptr)
        return memory;

    memory->layerCount = controller->m_LayerArray.size();
    if (memory->layerCount != 0)
        memory->layerRootMotion = static_cast<uint8_t*>(allocator.Allocate(memory->layerCount, 16));
    // The id stays 0 unless the avatar names a root motion bone within the skeleton's range.
    uint32_t rootMotionID = 0;
    if (skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
        static_cast<uint32_t>(avatar->m_RootMotionBoneIndex) < skeleton->m_Count)
        rootMotionID = skeleton->m_ID[avatar->m_RootMotionBoneIndex];
    for (uint32_t l = 0; l < memory->layerCount; ++l)
    {
        // By default only the first layer carries root motion. A mask entry for the root motion
        // bone then decides by its weight: 0.5 turns an upper layer on, 0 turns the first layer
        // off.
        uint8_t flag = l == 0 ? 1 : 0;
        const LayerConstant* layer = controller->m_LayerArray[l].Get();
        const SkeletonMask* mask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
        for (uint32_t e = 0; mask != nullptr && e < mask->m_Data.size(); ++e)
            if (mask->m_Data[e].m_PathHash == rootMotionID)
            {
                flag = mask->m_Data[e].m_Weight > 0.0f ? 1 : 0;
                break;
            }
        // This step can only raise the flag. A layer masked out above still gets root motion when
        // one of its clips has such curves.
        if (flag == 0 && layer != nullptr && GenericBindingsLayerReachesRootMotion(*controller, *layer, *set.animationSet))
            flag = 1;
        memory->layerRootMotion[l] = flag;
    }
    return memory;
}

// Needs the allocator that created the memory. The two index arrays may be null, for a character
// without skeleton nodes or layers, and the struct itself goes last because it holds the other
// pointers.
void DestroyControllerBindingMemory(ControllerBindingMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyValueRecord(memory->defaultValues, allocator);
    DestroyValueRecord(memory->valueConstant, allocator);
    if (memory->skeletonValueIndices != nullptr)
        allocator.Deallocate(memory->skeletonValueIndices);
    if (memory->layerRootMotion != nullptr)
        allocator.Deallocate(memory->layerRootMotion);
    allocator.Deallocate(memory);
}

// Defaults of floats, object references and the controller's mapped parameters.
void FillCurveAndControllerDefaults(AnimatorGenericBindings& bindings, const AnimationSet& set,
                                    const ControllerConstant* controller)
{
    // The order matters: values read from bound curves are stored first, and mapped controller
    // parameters then overwrite those at the same float index.
    ValueArray& defaults = *bindings.controllerBindings->defaultValues;
    for (uint32_t i = 0; i < bindings.floatCount && i < defaults.m_FloatValues.size(); ++i)
        if (bindings.floatCurves[i].bindType != kUnbound)
            defaults.m_FloatValues[i] = GetBoundCurveFloatValue(bindings.floatCurves[i]);
    for (uint32_t i = 0; i < bindings.pptrCount && i < defaults.m_IntValues.size(); ++i)
        if (bindings.pptrCurves[i].bindType != kUnbound)
            defaults.m_IntValues[i] = GetBoundCurvePPtrValue(bindings.pptrCurves[i]);
    if (controller == nullptr || controller->m_Values.IsNull() || controller->m_DefaultValues.IsNull())
        return;
    const ValueArrayConstant& values = *controller->m_Values;
    const ValueArray& controllerDefaults = *controller->m_DefaultValues;
    for (uint32_t v = 0; v < set.m_ControllerValueCount && v < values.m_ValueArray.size(); ++v)
    {
        // Maps controller value v to a slot in the float array; a negative entry means that no
        // float curve belongs to it.
        const int32_t floatIndex = set.m_ControllerValueToFloat[v];
        if (floatIndex < 0 || static_cast<uint32_t>(floatIndex) >= defaults.m_FloatValues.size())
            continue;
        const ValueConstant& value = values.m_ValueArray[v];
        // The float array also receives the other parameter types in converted form: an int 3
        // becomes 3.0, a bool or trigger that is set becomes 1.0. With another type, or an index
        // past its array, the slot stays as it was.
        float f = 0.0f;
        if (value.m_Type == kValueTypeFloat && value.m_Index < controllerDefaults.m_FloatValues.size())
            f = controllerDefaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == kValueTypeInt && value.m_Index < controllerDefaults.m_IntValues.size())
            f = static_cast<float>(controllerDefaults.m_IntValues[value.m_Index]);
        else if ((value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger) &&
                 value.m_Index < controllerDefaults.m_BoolValues.size())
            f = controllerDefaults.m_BoolValues[value.m_Index] ? 1.0f : 0.0f;
        else
            continue;
        defaults.m_FloatValues[floatIndex] = f;
    }
}

// The written transform binding i's value index within its kind, counted in order.
void GenericBindingsNodeValueIndex(SkeletonValueIndices& slot, uint32_t attribute, int32_t index)
{
    // If two bindings drive the same node and kind, the later one's index stays.
    switch (GenericBindingsSlotOf(attribute))
    {
    case 0: slot.position = index; break;
    case 1: slot.rotation = index; break;
    case 2: slot.scale = index; break;
    default: break;
    }
}
} // namespace

// Lists the same pieces that GenericBindingsAllocateBlock carves, each rounded up separately: 5
// exposed flags take 16 bytes, none take 0. An array added in one place must be added in the
// other, or carving aborts.
size_t AnimatorGenericBindingsBlockSize(uint32_t transforms, uint32_t floats, uint32_t pptrs, uint32_t exposed)
{
    return GenericBindingsAlignUp(sizeof(AnimatorGenericBindings)) +
           GenericBindingsAlignUp(sizeof(TransformBindingEntry) * transforms) +
           GenericBindingsAlignUp(sizeof(BoundCurve) * floats) + GenericBindingsAlignUp(sizeof(BoundCurve) * pptrs) +
           GenericBindingsAlignUp(exposed);
}

// Compares the constants with the live local values of the transforms. The pointer array runs
// parallel to the transform bindings, and a null entry does not force a write.
uint32_t CountTransformBindingsToWrite(const AnimationSetBindings& setBindings, Transform* const* transforms)
{
    return GenericBindingsCountToWrite(setBindings, [&](uint32_t i, float3& t, float4& q, float3& s) {
        const Transform* transform = transforms[i];
        if (transform == nullptr)
            return false;
        const Vector3f p = transform->GetLocalPosition();
        const Quaternionf r = transform->GetLocalRotation();
        const Vector3f c = transform->GetLocalScale();
        t = float3(p.x, p.y, p.z);
        q = float4(r.x, r.y, r.z, r.w);
        s = float3(c.x, c.y, c.z);
        return true;
    });
}

// The optimized form has no transform for every bone, so the avatar's skeleton pose serves as the
// current value. A path outside the skeleton, or a node without a pose entry, is skipped.
uint32_t CountTransformBindingsToWrite(const AnimationSetBindings& setBindings, const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    return GenericBindingsCountToWrite(setBindings, [&](uint32_t i, float3& t, float4& q, float3& s) {
        if (skeleton == nullptr || pose == nullptr)
            return false;
        const int32_t node = FindNodeByID(*skeleton, setBindings.transformBindings[i].path);
        if (node < 0 || static_cast<uint32_t>(node) >= pose->m_Count)
            return false;
        t = pose->m_X[node].t;
        q = pose->m_X[node].q;
        s = pose->m_X[node].s;
        return true;
    });
}

// Builds bindings for a character whose bones are transforms. The steps depend on each other: the
// number of written bindings sizes both the block and the value layout, and the table matches from
// the first step supply the node indices later. It returns null if the block cannot be allocated.
// The caller owns the result and gives it back to DestroyAnimatorGenericBindings with the same
// allocator.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& setBindings, Transform& root,
                                                       const AvatarConstant* avatar,
                                                       const ControllerConstant* controller,
                                                       bool allowConstantSkipping, RuntimeAllocator& allocator)
{
    // 1-2. The transform at each transform binding's path; human bones follow the humanoid pose.
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    dynamic_array<TransformPathEntry> table(kMemTempAlloc);
    CollectTransformPathHashes(root, table, skeleton, true);
    const bool humanoid = avatar != nullptr && IsHumanoidAvatar(*avatar);
    dynamic_array<int32_t> found(kMemTempAlloc);
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    // The value -1 stands for no match; both arrays keep the order of the transform bindings.
    found.resize_initialized(setBindings.transformCount, -1);
    transforms.resize_initialized(setBindings.transformCount, nullptr);
    for (uint32_t i = 0; i < setBindings.transformCount; ++i)
    {
        // The first table entry with the hash wins when several transforms share a path.
        for (uint32_t e = 0; e < table.size(); ++e)
            if (table[e].pathHash == setBindings.transformBindings[i].path)
            {
                found[i] = static_cast<int32_t>(e);
                break;
            }
        if (found[i] == -1)
            continue;
        const int32_t node = table[found[i]].index;
        // Clearing the match keeps a human bone out of both the transform entries and the skeleton
        // indices below. The binding still holds its place, so the values after it are not
        // shifted.
        if (humanoid && node >= 0 && static_cast<uint32_t>(node) < avatar->m_HumanSkeletonReverseIndexArray.size() &&
            avatar->m_HumanSkeletonReverseIndexArray[node] != -1)
            found[i] = -1;
        else
            transforms[i] = table[found[i]].transform;
    }

    // 3-4. How many to write, and the block.
    const uint32_t written = allowConstantSkipping ? CountTransformBindingsToWrite(setBindings, transforms.data())
                                                   : setBindings.transformCount;
    // No exposed transforms are requested, because the scale flags belong to the optimized form.
    AnimatorGenericBindings* bindings =
        GenericBindingsAllocateBlock(allocator, written, setBindings.floatCount, setBindings.pptrCount, 0);
    if (bindings == nullptr)
        return nullptr;
    // True only if the whole constant tail was dropped. With 10 animated bindings out of 15,
    // writing 10 sets it and writing 11 does not.
    bindings->allConstantsSkipped = allowConstantSkipping && written == setBindings.animatedTransformCount;

    // 5. Transform entries, the change mask and the root's indices.
    int32_t running[3] = {};
    // Indexed by slot, so the loop below can record the root's position, rotation and scale
    // indices with one statement.
    int32_t* rootIndices[3] = {&bindings->rootPositionIndex, &bindings->rootRotationIndex, &bindings->rootScaleIndex};
    for (uint32_t i = 0; i < written; ++i)
    {
        TransformBindingEntry& entry = bindings->transformEntries[i];
        entry.attribute = setBindings.transformBindings[i].attribute;
        entry.transform = transforms[i];
        const int slot = GenericBindingsSlotOf(entry.attribute);
        // Unresolved bindings add nothing to the mask, as no transform will change through them.
        if (entry.transform != nullptr)
            bindings->changeFlags |= slot == 2 ? kAnimatedTransformChangesWithScale : kAnimatedTransformChanges;
        if (slot < 0)
            continue;
        // The index is taken before the counter moves. For the position of a bone, its rotation
        // and then the root's position, the root position index becomes 1.
        if (entry.transform == &root)
            *rootIndices[slot] = running[slot];
        // Counting includes unresolved transforms, because their values still occupy a place in
        // the evaluated arrays.
        ++running[slot];
    }

    // 6. Floats and object references through the registry.
    auto targetOf = [&](uint32_t path) -> Transform* {
        // This lookup goes by path alone, so floats and references on human bones bind even though
        // their transform bindings were left out above.
        for (const TransformPathEntry& e : table)
            if (e.pathHash == path)
                return e.transform;
        return nullptr;
    };
    for (uint32_t i = 0; i < setBindings.floatCount; ++i)
        BindGenericCurve(setBindings.floatBindings[i], targetOf(setBindings.floatBindings[i].path), false,
                         bindings->floatCurves[i]);
    for (uint32_t i = 0; i < setBindings.pptrCount; ++i)
        BindGenericCurve(setBindings.pptrBindings[i], targetOf(setBindings.pptrBindings[i].path), true,
                         bindings->pptrCurves[i]);

    // 7-8. The controller memory and each skeleton node's value indices.
    const uint32_t valueCount =
        setBindings.animationSet->m_ValueConstant->m_ValueArray.size() - (setBindings.transformCount - written);
    // The count passed here leaves out the skipped bindings: 20 values with 15 transform bindings,
    // of which 10 are written, give 15.
    bindings->controllerBindings = CreateControllerBindingMemory(setBindings, valueCount, avatar, controller, allocator);
    ControllerBindingMemory& memory = *bindings->controllerBindings;
    // Counts again from zero in the same order as step 5, so the indices stored per node agree
    // with the ones used by the writers.
    int32_t kindIndex[3] = {};
    for (uint32_t i = 0; i < written; ++i)
    {
        const uint32_t attribute = setBindings.transformBindings[i].attribute;
        const int slot = GenericBindingsSlotOf(attribute);
        if (slot < 0)
            continue;
        // The table entry carries the skeleton node of its transform. Unmatched bindings and human
        // bones give -1 and leave the node table untouched.
        const int32_t node = found[i] >= 0 ? table[found[i]].index : -1;
        if (node >= 0 && static_cast<uint32_t>(node) < memory.skeletonNodeCount)
            GenericBindingsNodeValueIndex(memory.skeletonValueIndices[node], attribute, kindIndex[slot]);
        ++kindIndex[slot];
    }

    // 9. Listen to every bound object.
    GenericBindingsSubscribeAll(*bindings);

    // 10-11. Defaults from the scene, the bound curves and the controller.
    ValueArray& defaults = *memory.defaultValues;
    int32_t index[3] = {};
    for (uint32_t i = 0; i < written; ++i)
    {
        const TransformBindingEntry& entry = bindings->transformEntries[i];
        const int slot = GenericBindingsSlotOf(entry.attribute);
        if (slot < 0)
            continue;
        // The index is consumed before the null test, which keeps the following defaults in their
        // own slots.
        const uint32_t k = static_cast<uint32_t>(index[slot]++);
        if (entry.transform == nullptr)
            continue;
        if (slot == 0 && k < defaults.m_PositionValues.size())
        {
            const Vector3f p = entry.transform->GetLocalPosition();
            defaults.m_PositionValues[k] = float3(p.x, p.y, p.z);
        }
        else if (slot == 1 && k < defaults.m_QuaternionValues.size())
        {
            // Covers Euler bindings too, whose default is likewise kept as a quaternion.
            const Quaternionf r = entry.transform->GetLocalRotation();
            defaults.m_QuaternionValues[k] = float4(r.x, r.y, r.z, r.w);
        }
        else if (slot == 2 && k < defaults.m_ScaleValues.size())
        {
            const Vector3f s = entry.transform->GetLocalScale();
            defaults.m_ScaleValues[k] = float3(s.x, s.y, s.z);
        }
    }
    // Runs after the curves are bound, since it reads their current values from the target
    // objects.
    FillCurveAndControllerDefaults(*bindings, *setBindings.animationSet, controller);
    return bindings;
}

// Builds bindings for a character whose bones live only in the skeleton. The block holds no
// transform entries and the root indices stay -1, so the transform and root writers find nothing
// to do. Animated bone values are reached through the per-node indices instead, and exposed
// transforms get a scale flag. It returns null if the block cannot be allocated; ownership is as
// in CreateAnimatorGenericBindings.
AnimatorGenericBindings* CreateOptimizedAnimatorGenericBindings(const AnimationSetBindings& setBindings,
                                                                Transform& root, const AvatarConstant& avatar,
                                                                const ControllerConstant* controller,
                                                                const AvatarTransformBindings& avatarBindings,
                                                                bool allowConstantSkipping,
                                                                RuntimeAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    dynamic_array<TransformPathEntry> table(kMemTempAlloc);
    CollectTransformPathHashes(root, table, &avatar, false);

    const uint32_t written = allowConstantSkipping ? CountTransformBindingsToWrite(setBindings, avatar)
                                                   : setBindings.transformCount;
    AnimatorGenericBindings* bindings = GenericBindingsAllocateBlock(
        allocator, 0, setBindings.floatCount, setBindings.pptrCount, avatarBindings.exposedCount);
    if (bindings == nullptr)
        return nullptr;
    bindings->allConstantsSkipped = allowConstantSkipping && written == setBindings.animatedTransformCount;
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    // Without a skeleton every path resolves to -1, the same answer as for an unknown node.
    auto nodeOf = [&](uint32_t path) { return skeleton != nullptr ? FindNodeByID(*skeleton, path) : -1; };

    // Scale flags: nodes under an animated scale, not passing through a human bone.
    dynamic_array<uint8_t> scaled(kMemTempAlloc);
    scaled.resize_initialized(nodeCount, 0);
    // Only written bindings count, so a constant scale that was skipped marks no node.
    for (uint32_t i = 0; i < written; ++i)
        if (setBindings.transformBindings[i].attribute == kBindTransformScale)
        {
            const int32_t node = nodeOf(setBindings.transformBindings[i].path);
            if (node >= 0)
                scaled[node] = 1;
        }
    const bool humanoid = IsHumanoidAvatar(avatar);
    // One forward pass carries the marks down, which requires parents to have lower indices than
    // their children.
    for (uint32_t n = 1; n < nodeCount; ++n)
    {
        if (humanoid && n < avatar.m_HumanSkeletonReverseIndexArray.size() &&
            avatar.m_HumanSkeletonReverseIndexArray[n] != -1)
            scaled[n] = 0;
        else
        {
            const int32_t parent = skeleton->m_Node[n].m_ParentId;
            if (parent >= 0 && scaled[parent] != 0)
                scaled[n] = 1;
        }
    }
    for (uint32_t i = 0; i < avatarBindings.exposedCount; ++i)
    {
        // An exposed transform without a valid skeleton node gets no scale flag.
        const int32_t node = avatarBindings.exposedTransforms[i].skeletonIndex;
        bindings->exposedScaleFlags[i] = node >= 0 && static_cast<uint32_t>(node) < nodeCount ? scaled[node] : 0;
    }

    // Floats and object references bind only on skeleton nodes.
    auto targetOf = [&](uint32_t path) -> Transform* {
        const int32_t node = nodeOf(path);
        if (node < 0)
            return nullptr;
        // A node is not guaranteed a transform here. If the table has none for it, the target is
        // null and the curve stays unbound.
        for (const TransformPathEntry& e : table)
            if (e.index == node)
                return e.transform;
        return nullptr;
    };
    for (uint32_t i = 0; i < setBindings.floatCount; ++i)
        BindGenericCurve(setBindings.floatBindings[i], targetOf(setBindings.floatBindings[i].path), false,
                         bindings->floatCurves[i]);
    for (uint32_t i = 0; i < setBindings.pptrCount; ++i)
        BindGenericCurve(setBindings.pptrBindings[i], targetOf(setBindings.pptrBindings[i].path), true,
                         bindings->pptrCurves[i]);

    // Drops one value for each skipped transform binding, although the block itself stores no
    // transform entries.
    const uint32_t valueCount =
        setBindings.animationSet->m_ValueConstant->m_ValueArray.size() - (setBindings.transformCount - written);
    bindings->controllerBindings = CreateControllerBindingMemory(setBindings, valueCount, &avatar, controller, allocator);
    ControllerBindingMemory& memory = *bindings->controllerBindings;
    int32_t kindIndex[3] = {};
    for (uint32_t i = 0; i < written; ++i)
    {
        const uint32_t attribute = setBindings.transformBindings[i].attribute;
        const int slot = GenericBindingsSlotOf(attribute);
        if (slot < 0)
            continue;
        // The path hash leads straight to the skeleton node, with no detour through the scene.
        const int32_t node = nodeOf(setBindings.transformBindings[i].path);
        if (node >= 0 && static_cast<uint32_t>(node) < memory.skeletonNodeCount)
            GenericBindingsNodeValueIndex(memory.skeletonValueIndices[node], attribute, kindIndex[slot]);
        // The counter also moves for paths without a node, because their values still take up a
        // place.
        ++kindIndex[slot];
    }
    // With no transform entries, only the targets of float and reference curves are listened to.
    GenericBindingsSubscribeAll(*bindings);

    // Skeleton defaults from the avatar's pose.
    ValueArray& defaults = *memory.defaultValues;
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    // The pose takes the place of reading transforms. Walking by node visits only the values that
    // a node refers to; the others keep what they were created with.
    for (uint32_t n = 0; pose != nullptr && n < memory.skeletonNodeCount && n < pose->m_Count; ++n)
    {
        const SkeletonValueIndices& slot = memory.skeletonValueIndices[n];
        if (slot.position >= 0 && static_cast<uint32_t>(slot.position) < defaults.m_PositionValues.size())
            defaults.m_PositionValues[slot.position] = pose->m_X[n].t;
        if (slot.rotation >= 0 && static_cast<uint32_t>(slot.rotation) < defaults.m_QuaternionValues.size())
            defaults.m_QuaternionValues[slot.rotation] = pose->m_X[n].q;
        if (slot.scale >= 0 && static_cast<uint32_t>(slot.scale) < defaults.m_ScaleValues.size())
            defaults.m_ScaleValues[slot.scale] = pose->m_X[n].s;
    }
    FillCurveAndControllerDefaults(*bindings, *setBindings.animationSet, controller);
    return bindings;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, RuntimeAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Unsubscribing comes first, because the events carry the block's address and must not fire
    // once it is freed. Targets that were destroyed earlier are already null here.
    for (uint32_t i = 0; i < bindings->transformCount; ++i)
        GenericBindingsUnsubscribe(*bindings, bindings->transformEntries[i].transform);
    for (uint32_t i = 0; i < bindings->floatCount; ++i)
        GenericBindingsUnsubscribe(*bindings, bindings->floatCurves[i].targetObject);
    for (uint32_t i = 0; i < bindings->pptrCount; ++i)
        GenericBindingsUnsubscribe(*bindings, bindings->pptrCurves[i].targetObject);
    // The pointer to the controller memory lives inside the block, so it is used before the block
    // is released.
    DestroyControllerBindingMemory(bindings->controllerBindings, allocator);
    allocator.Deallocate(bindings);
}

void WriteFloatBindings(const AnimatorGenericBindings& bindings, const ValueArray& values)
{
    Object* lastChanged = nullptr;
    // The shorter of both arrays sets the limit, so a mismatch leaves the surplus curves or values
    // unused.
    const uint32_t count = bindings.floatCount < values.m_FloatValues.size() ? bindings.floatCount : values.m_FloatValues.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundCurve& curve = bindings.floatCurves[i];
        if (curve.bindType == kUnbound)
            continue;
        // Notifications are grouped by runs of the same target. If curves on A, A and B change, A
        // is notified once when B is reached and B after the loop. The order A, B, A would notify
        // A twice.
        if (SetBoundCurveFloatValue(curve, values.m_FloatValues[i]) && curve.targetObject != lastChanged)
        {
            if (lastChanged != nullptr)
                NotifyAnimatedTarget(*lastChanged);
            lastChanged = curve.targetObject;
        }
    }
    // The last run has no successor to trigger its notification, so it is sent here.
    if (lastChanged != nullptr)
        NotifyAnimatedTarget(*lastChanged);
}

void WritePPtrBindings(const AnimatorGenericBindings& bindings, const ValueArray& values)
{
    Object* lastChanged = nullptr;
    // Object references travel through the integer value array and, like floats, use their own
    // array index.
    const uint32_t count = bindings.pptrCount < values.m_IntValues.size() ? bindings.pptrCount : values.m_IntValues.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundCurve& curve = bindings.pptrCurves[i];
        if (curve.bindType == kUnbound)
            continue;
        // Uses the same grouping as WriteFloatBindings: a target is notified when a change on a
        // different one follows, or after the loop.
        if (SetBoundCurvePPtrValue(curve, values.m_IntValues[i]) && curve.targetObject != lastChanged)
        {
            if (lastChanged != nullptr)
                NotifyAnimatedTarget(*lastChanged);
            lastChanged = curve.targetObject;
        }
    }
    if (lastChanged != nullptr)
        NotifyAnimatedTarget(*lastChanged);
}

void WriteTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* skip)
{
    // One running index per kind, repeating the counting done at creation.
    uint32_t position = 0, rotation = 0, scale = 0;
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
    {
        const TransformBindingEntry& entry = bindings.transformEntries[i];
        // A skipped transform is treated like a missing one: nothing is stored, but its counter
        // still advances. Leaving the entry out altogether would hand its value to the next
        // binding of that kind.
        Transform* transform = entry.transform != skip ? entry.transform : nullptr;
        switch (GenericBindingsSlotOf(entry.attribute))
        {
        case 0:
            if (transform != nullptr && position < values.m_PositionValues.size())
            {
                const float3& v = values.m_PositionValues[position];
                // The setters used here do not notify, so the changes stay pending until
                // DispatchAnimatedTransformChanges or another send on the hierarchy.
                transform->SetLocalPositionNoNotify(Vector3f(v.x, v.y, v.z));
            }
            ++position;
            break;
        case 1:
            if (transform != nullptr && rotation < values.m_QuaternionValues.size())
            {
                const float4& q = values.m_QuaternionValues[rotation];
                transform->SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
            }
            ++rotation;
            break;
        case 2:
            if (transform != nullptr && scale < values.m_ScaleValues.size())
            {
                const float3& v = values.m_ScaleValues[scale];
                transform->SetLocalScaleNoNotify(Vector3f(v.x, v.y, v.z));
            }
            ++scale;
            break;
        default: break;
        }
    }
}

void WriteRootTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root,
                                bool skipPositionAndRotation)
{
    // Stores and sends in one go. Callers that want to send later, together with other changes,
    // use StoreRootTransformBindings directly.
    StoreRootTransformBindings(bindings, values, root, skipPositionAndRotation);
    root.SendPendingChanges();
}

void StoreRootTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root,
                                bool skipPositionAndRotation)
{
    if (!skipPositionAndRotation)
    {
        const int32_t p = bindings.rootPositionIndex;
        const int32_t r = bindings.rootRotationIndex;
        // An index of -1 means that the root has no such binding; the size test guards against a
        // shorter value array.
        const bool hasPosition = p >= 0 && static_cast<uint32_t>(p) < values.m_PositionValues.size();
        const bool hasRotation = r >= 0 && static_cast<uint32_t>(r) < values.m_QuaternionValues.size();
        if (hasPosition && hasRotation)
        {
            // The usual root of a clip: both in one store, so the subtree's marks are walked once.
            const float3& v = values.m_PositionValues[p];
            const float4& q = values.m_QuaternionValues[r];
            root.SetLocalPositionAndRotationNoNotify(Vector3f(v.x, v.y, v.z), Quaternionf(q.x, q.y, q.z, q.w));
        }
        else if (hasPosition)
        {
            const float3& v = values.m_PositionValues[p];
            root.SetLocalPositionNoNotify(Vector3f(v.x, v.y, v.z));
        }
        else if (hasRotation)
        {
            const float4& q = values.m_QuaternionValues[r];
            root.SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
    // Scale is written whatever the skip flag says, since the flag covers position and rotation
    // only.
    const int32_t s = bindings.rootScaleIndex;
    if (s >= 0 && static_cast<uint32_t>(s) < values.m_ScaleValues.size())
    {
        const float3& v = values.m_ScaleValues[s];
        root.SetLocalScaleNoNotify(Vector3f(v.x, v.y, v.z));
    }
}

// Answers from the recorded indices alone, under the same skip rule as StoreRootTransformBindings.
// The value arrays are not consulted, so true means that a binding exists, not that a value will
// be stored.
bool HasRootTransformBindings(const AnimatorGenericBindings& bindings, bool skipPositionAndRotation)
{
    if (bindings.rootScaleIndex != -1)
        return true;
    return !skipPositionAndRotation && (bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1);
}

void DispatchAnimatedTransformChanges(Transform& root)
{
    // Meant to follow a batch of silent writes, so that listeners hear of them together and not
    // after each setter.
    root.SendPendingChanges();
}
