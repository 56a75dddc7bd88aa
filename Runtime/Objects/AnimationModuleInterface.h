#pragma once
// What other subsystems reach of the animation module: the record a curve names its target by
// (GenericBinding), the record binding turns it into (BoundCurve), the handler interface through
// which a class makes its own values animatable (CustomBindingHandler), and the module's
// interface object (published in the module interface slot GetAnimationInterface at module
// initialization, null without the module), through which classes register their handlers at
// class initialization. Declared here, below the classes that register; the animation library
// implements it. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Object;
class CustomBindingHandler;
class SharedMeshData;

// What a curve binds to: the CRC-32 of the path below the animated root (0 the root itself), the
// CRC-32 of its attribute name (a transform attribute code for class 4, whatever a custom handler
// stored for a custom binding), the script of a script property, the class, the custom handler
// slot (0 for ordinary bindings) and whether the curve holds object references rather than
// floats. Stored in a clip's binding constant as these 16 bytes.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static constexpr const char* GetTypeString() { return "GenericBinding"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};
static_assert(sizeof(GenericBinding) == 16, "a generic binding is 16 bytes");

// Transform attribute codes (the attribute of a class-4 binding). For the Euler code the custom
// type holds 10 + the rotation order.
enum TransformBindingAttribute : uint32_t
{
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
};

// Kinds of bound values (BoundCurve::bindType); any other value is the custom type of the handler
// that serves the curve.
enum BoundCurveType : int32_t
{
    kUnbound = 0,
    kBindFloat = 5,                 // a 32-bit float field
    kBindFloatToBool = 6,           // a boolean byte field
    kBindGameObjectActive = 7,      // the active state of a game object
    kBindScriptObjectReference = 9, // a script field holding a managed object reference
};

// Binding results: -1 not bound; a boolean or float value; for an object-reference binding the
// persistent type id the referenced objects must have; a custom handler answers its own code.
inline constexpr int32_t kNotBound = -1;
inline constexpr int32_t kBindingValueBool = 100001;
inline constexpr int32_t kBindingValueFloat = 100002;

// Custom type of the animator's built-in curves (the attribute is the curve's table index).
inline constexpr uint8_t kAnimatorBuiltinCurveCustomType = 8;
inline constexpr int kCustomBindingSlotCount = 31;

// The address and kind of the value a curve writes: targetAddress is null for kinds that work
// through the target object (a custom handler may keep a word of its own there), targetObject
// the engine object that owns the value (the game object for the active state).
struct BoundCurve
{
    void* targetAddress = nullptr;
    int32_t bindType = kUnbound;
    CustomBindingHandler* customBinding = nullptr;
    Object* targetObject = nullptr;
};

// A handler's own word in targetAddress (an index, a property id): handlers keep what they bound
// there, since the record has no other room.
inline void SetBoundCurveHandlerWord(BoundCurve& bound, uint32_t word)
{
    bound.targetAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}
inline uint32_t GetBoundCurveHandlerWord(const BoundCurve& bound)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.targetAddress));
}

// A class's own curves, registered with the module per class and custom type. The binding layer
// calls the first six operations; the last two serve tools that map curve attributes to
// serialized paths.
class CustomBindingHandler
{
public:
    virtual ~CustomBindingHandler() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, InstanceID value) const = 0;
    virtual InstanceID GetPPtrValue(const BoundCurve& bound) const = 0;
    // Accepts or refuses an attribute of its class; may rewrite the binding's attribute.
    virtual bool GenerateBinding(const core::string& attribute, bool pptrCurve,
                                 GenericBinding& outBinding) const = 0;
    // Decides a binding on one target: bound arrives as {null, custom type, this, target} and may
    // be filled further; answers a binding result, or -1 (the caller then keeps its own record).
    virtual int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const = 0;
    virtual core::string SerializedPropertyPathToCurveAttribute(const char* path) const { return path; }
    virtual core::string CurveAttributeToSerializedPath(const GenericBinding&) const { return {}; }
};

// The record a skinned renderer fills for the module's skinning callback over an optimized
// animator's evaluated skeleton: per bone the skeleton node (from CheckAvatarBones), the node of
// the renderer's root, the mesh's reference-counted bind poses (or null) and the output
// matrices. globalSpace delivers the bones' animator-space matrices without root inverse and
// bind poses. The renderer allocates it ("TempJobAlloc"); the callback frees it and drops one
// reference of the bind poses.
struct OptimizedSkinningJob
{
    Object* animator = nullptr;
    const uint16_t* boneSkeletonIndices = nullptr;
    uint16_t rootNodeIndex = 0;
    int32_t boneCount = 0;
    SharedMeshData* bindPoses = nullptr;
    bool globalSpace = false;
    Matrix4x4f* outputMatrices = nullptr;
};

// The skinned renderer's own record of the same job (mode 0 skin matrices, 1 bone world
// matrices); GetSkinMatrixJob runs the skinning callback over it.
struct AnimatorSkinJobRecord
{
    Object* animator = nullptr;
    const uint16_t* boneIndices = nullptr;
    uint16_t rootIndex = 0;
    int32_t count = 0;
    SharedMeshData* sharedMeshData = nullptr;
    int32_t mode = 0;
    Matrix4x4f* output = nullptr;
};

// The animator's object event raised when its bound skeleton becomes invalid.
inline constexpr int kAnimatorSkeletonInvalidatedEvent = 3;

class AnimationModuleInterface
{
public:
    // Resolves bone name hashes to node indices of the optimized animator's avatar skeleton;
    // false (the first missing one stored as 0xFFFF) when a bone is missing, the animator keeps
    // real transforms or has no skeleton.
    virtual bool CheckAvatarBones(Object& animator, const uint32_t* boneHashes, int boneCount,
                                  uint16_t* outSkeletonIndices)
    {
        (void)animator;
        (void)boneHashes;
        (void)boneCount;
        (void)outSkeletonIndices;
        return false;
    }
    // The handler serves bindings of the class (and its derived classes) whose custom type is
    // customType (1 to 30); the caller keeps it alive while the module runs.
    virtual void RegisterCustomBinding(int32_t classID, int32_t customType,
                                       CustomBindingHandler* handler) = 0;
    // The animator's job fence: a skinning job waits on it and stores its own fence there.
    virtual JobGroupFence* GetAnimatorJobFence(Object& animator)
    {
        (void)animator;
        return nullptr;
    }
    virtual ~AnimationModuleInterface() = default;

    // The skinned renderer's older entry points, over the three above.
    virtual bool BindSkeletonNodes(Object& animator, const uint32_t* hashes, int count, uint16_t* outIndices)
    {
        return CheckAvatarBones(animator, hashes, count, outIndices);
    }
    // The fence of the animator's pose job this frame (empty when none is pending).
    virtual JobGroupFence GetPoseFence(Object& animator)
    {
        JobGroupFence* fence = GetAnimatorJobFence(animator);
        return fence != nullptr ? *fence : JobGroupFence();
    }
    // The job that fills an AnimatorSkinJobRecord; null without one.
    virtual JobFunc GetSkinMatrixJob() { return nullptr; }
};

// The skinned-mesh code's slot for the module's skinning callback (an OptimizedSkinningJob* as
// its data), filled at module initialization and cleared at its clean-up; null without the
// module.
inline JobFunc& OptimizedSkinningCallbackSlot()
{
    static JobFunc callback = nullptr;
    return callback;
}
