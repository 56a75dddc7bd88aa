#pragma once
// What other subsystems reach of the animation module, until the module exists: its interface
// object (published in the module interface slot GetAnimationInterface) and the generic binding
// interface through which a class lets curves drive its own values. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Object;
class SharedMeshData;

// A curve bound to an object: the object the curve's value goes to, and for classes that
// bind through a table the table index of the bound property (-1 for none).
struct BoundCurve
{
    Object* targetObject = nullptr;
    int32_t customBindingIndex = -1;
};

// What a curve binds to: the CRC-32 of the path below the animated root, the CRC-32 of its
// attribute name (or a class's own id of the property), the script of a script property, the
// class and custom binding type, and whether the curve holds object references rather than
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

// A class's own curve handling, registered with the module per class id and binding kind.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t value) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    virtual bool GenerateBinding(const core::string& attribute, bool pptrCurve,
                                 GenericBinding& outBinding) const = 0;
    // The binding kind of a binding this class generated, or -1.
    virtual int BindingKind(const GenericBinding& binding) const = 0;
    virtual core::string SerializedPropertyPathToCurveAttribute(const char* path) const = 0;
    virtual core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const = 0;
    // The same two with the bound object at hand, for classes whose names depend on it (the
    // blend-shape channels of a skinned renderer's mesh); by default the object plays no part.
    virtual core::string SerializedPathToCurveAttributeOf(Object& target, const char* path) const
    {
        (void)target;
        return SerializedPropertyPathToCurveAttribute(path);
    }
    virtual core::string CurveAttributeToSerializedPathOf(Object& target, const GenericBinding& binding) const
    {
        (void)target;
        return CurveAttributeToSerializedPath(binding);
    }
    // Resolves a generated binding for one target: fills bound (the target, and the class's own
    // index of what was bound) and answers the value type (100001 bool, 100002 float, a class id
    // for object references), -1 when the target has no such property.
    virtual int BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
    {
        bound.targetObject = &target;
        return BindingKind(binding);
    }
};

// The record of one skin-matrix job over an animator-driven skeleton: mode 0 writes skin
// matrices (bone world matrices times the bind poses of the shared mesh data, relative to the
// root node), mode 1 the bones' world matrices. The caller allocates it ("TempJobAlloc") and the
// job frees it; a shared mesh data reference in it is released by the job.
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
    virtual ~AnimationModuleInterface() = default;
    // The module uses binding for curves on objects of the class; the caller keeps binding alive
    // while the module runs.
    virtual void RegisterGenericBinding(int32_t classID, int bindingKind, IAnimationBinding* binding) = 0;

    // Bone binding of skinned meshes: resolves name hashes to the animator's skeleton node
    // indices; false when any does not resolve (or the module keeps no skeletons).
    virtual bool BindSkeletonNodes(Object& animator, const uint32_t* hashes, int count, uint16_t* outIndices)
    {
        (void)animator;
        (void)hashes;
        (void)count;
        (void)outIndices;
        return false;
    }
    // The fence of the animator's pose job this frame (empty when none is pending).
    virtual JobGroupFence GetPoseFence(Object& animator)
    {
        (void)animator;
        return JobGroupFence();
    }
    // The job that fills an AnimatorSkinJobRecord, published at module start; null without one.
    virtual JobFunc GetSkinMatrixJob() { return nullptr; }
};
