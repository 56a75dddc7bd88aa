#pragma once
// A component class's small table of float properties that animation curves may drive, found
// by the CRC-32 of the property name (so lookups are case-sensitive) and read or written
// through the class's own getter and setter. A table holds at most kMaxProperties; the class
// fills it once at start-up and registers it with the animation module as the handler of its
// custom type, which then uses it on the main thread only.
#include "Runtime/Objects/AnimationModuleInterface.h"

#include <cstdint>

class PropertyBindingTable : public CustomBindingHandler
{
public:
    static constexpr int kMaxProperties = 16;

    using Getter = float (*)(Object& target);
    using Setter = void (*)(Object& target, float value);

    // Appends a property; a registration past kMaxProperties is refused with an error.
    bool Register(const char* name, int32_t typeCode, Getter getter, Setter setter);

    // False for a reference curve or an unknown name; else the name's hash goes into the record.
    bool FindBinding(const core::string& propertyName, bool isPPtrCurve, GenericBinding& outBinding) const;
    // The property's type code with its index in outIndex, or -1 for a reference curve or an
    // unregistered hash.
    int32_t BindProperty(const GenericBinding& binding, int32_t& outIndex) const;

    // A curve without a target or without a valid bound index reads 0 and writes nothing.
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;

    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve,
                         GenericBinding& outBinding) const override
    {
        return FindBinding(attribute, pptrCurve, outBinding);
    }
    // Keeps the property's index in the bound record's handler word.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;

    int GetCount() const { return m_Count; }

private:
    int FindIndex(uint32_t hash) const;
    bool IsBound(const BoundCurve& bound) const;

    uint32_t m_NameHash[kMaxProperties] = {};
    Getter m_Getter[kMaxProperties] = {};
    Setter m_Setter[kMaxProperties] = {};
    int32_t m_TypeCode[kMaxProperties] = {};
    int m_Count = 0;
};
