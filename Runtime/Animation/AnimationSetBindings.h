#pragma once
// The layout of the value array an animator evaluates its clips into: every clip's generic
// bindings are merged (equal bindings once), ordered (varying transforms first, then constant
// transforms, then the rest), given a value kind and an index within it, and described by the
// animation set's value constant; each clip records which of its curves feeds which value.
// Bindings whose value is the same constant in every clip are found so that the animator can
// skip sampling and writing them. Built once per controller or clip list; nothing is logged.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Objects/CoreClassIDs.h"
#include "Runtime/Animation/Controller/AnimationSet.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

struct ControllerConstant;

// Value kinds: the value array types plus 10 for a binding outside the value array.
inline constexpr int32_t kBindingKindNone = 10;
inline constexpr uint8_t kBindingNotConstant = 0;
inline constexpr uint8_t kBindingConstant = 2;
inline constexpr uint8_t kBindingVarying = 3;
inline constexpr uint16_t kBindingTransformClassID = uint16_t(CoreClassPersistentID("Transform"));
inline constexpr uint16_t kBindingAnimatorClassID = uint16_t(AnimationClassPersistentID("Animator"));

struct BindingSetEntry
{
    int32_t kind = kBindingKindNone;
    int32_t index = -1;
    uint8_t constancy = kBindingNotConstant;
    float constantValue[4] = {};
};

// The set's hash and equality: attribute code 4 of a transform counts as 2, and the two
// rotation codes match whatever their custom type (the Euler rotation order). Inline: the merge
// calls them for every probe.
inline uint32_t NormalizedBindingAttribute(const GenericBinding& binding)
{
    return binding.classID == kBindingTransformClassID && binding.attribute == kBindTransformEuler
               ? static_cast<uint32_t>(kBindTransformRotation)
               : binding.attribute;
}
inline bool IsRotationBinding(const GenericBinding& binding)
{
    return binding.classID == kBindingTransformClassID &&
           (binding.attribute == kBindTransformRotation || binding.attribute == kBindTransformEuler);
}
struct GenericBindingHash
{
    size_t operator()(const GenericBinding& binding) const
    {
        return binding.path ^ (NormalizedBindingAttribute(binding) * 0x10001u);
    }
};
struct GenericBindingEqual
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        return a.path == b.path && NormalizedBindingAttribute(a) == NormalizedBindingAttribute(b) &&
               a.script.GetInstanceID() == b.script.GetInstanceID() && a.classID == b.classID &&
               a.isPPtrCurve == b.isPPtrCurve &&
               (a.customType == b.customType || (IsRotationBinding(a) && IsRotationBinding(b)));
    }
};
// The binding order: transforms first (by normalized code, then path), then class (signed),
// object-reference flag, custom type, path, script and normalized attribute.
bool GenericBindingLess(const GenericBinding& a, const GenericBinding& b);
uint32_t GenericBindingCurveCount(const GenericBinding& binding);

struct TransformBindingRecord
{
    uint32_t path;
    uint32_t attribute;
};

struct AnimationSetBindings
{
    uint32_t floatCount;
    GenericBinding* floatBindings;
    uint32_t pptrCount;
    GenericBinding* pptrBindings;
    uint32_t animatedTransformCount;
    uint32_t transformCount;
    TransformBindingRecord* transformBindings;
    uint32_t constantValueCount;
    float* constantValues;
    AnimationSet* animationSet;
};

AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                                 const ValueArrayConstant* controllerValues,
                                                 RuntimeAllocator& allocator);
// Null for a null controller; each layer's value mask follows its skeleton mask.
AnimationSetBindings* CreateAnimationSetBindingsForController(const ControllerConstant* controller,
                                                              AnimationClip* const* clips, uint32_t clipCount,
                                                              RuntimeAllocator& allocator);
// Clips by instance id, loaded from their files when needed (0 stays null).
AnimationSetBindings* CreateAnimationSetBindingsFromClipList(const ControllerConstant* controller,
                                                             const InstanceID* clipIDs, uint32_t clipCount,
                                                             RuntimeAllocator& allocator);
// One layer, no controller values.
AnimationSetBindings* CreateAnimationSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount,
                                                         RuntimeAllocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeAllocator& allocator);
