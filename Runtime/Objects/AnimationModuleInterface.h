#pragma once
// What other subsystems reach of the animation module, until the module exists: its interface
// object (published in the module interface slot GetAnimationInterface) and the generic binding
// interface through which a class lets curves drive its own values. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Object;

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
    // Resolves a generated binding for one target: fills bound (the target, and the class's own
    // index of what was bound) and answers the value type (100001 bool, 100002 float, a class id
    // for object references), -1 when the target has no such property.
    virtual int BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
    {
        bound.targetObject = &target;
        return BindingKind(binding);
    }
};

class AnimationModuleInterface
{
public:
    virtual ~AnimationModuleInterface() = default;
    // The module uses binding for curves on objects of the class; the caller keeps binding alive
    // while the module runs.
    virtual void RegisterGenericBinding(int32_t classID, int bindingKind, IAnimationBinding* binding) = 0;
};
