#include "Runtime/Objects/PropertyBindingTable.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"

bool PropertyBindingTable::Register(const char* name, int32_t typeCode, Getter getter, Setter setter)
{
    if (m_Count >= kMaxProperties)
    {
        ErrorString(
            Format("Property binding table is full: cannot register '%s'", name != nullptr ? name : ""));
        return false;
    }
    m_NameHash[m_Count] = ComputeCRC32OfString(name);
    m_Getter[m_Count] = getter;
    m_Setter[m_Count] = setter;
    m_TypeCode[m_Count] = typeCode;
    ++m_Count;
    return true;
}

int PropertyBindingTable::FindIndex(uint32_t hash) const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_NameHash[i] == hash)
            return i;
    return -1;
}

bool PropertyBindingTable::FindBinding(const core::string& propertyName, bool isPPtrCurve,
                                       GenericBinding& outBinding) const
{
    if (isPPtrCurve)
        return false;
    const uint32_t hash = ComputeCRC32OfString(propertyName.c_str());
    if (FindIndex(hash) < 0)
        return false;
    outBinding.attribute = hash;
    return true;
}

int32_t PropertyBindingTable::BindProperty(const GenericBinding& binding, int32_t& outIndex) const
{
    if (binding.isPPtrCurve)
        return -1;
    const int index = FindIndex(binding.attribute);
    if (index < 0)
        return -1;
    outIndex = index;
    return m_TypeCode[index];
}

bool PropertyBindingTable::IsBound(const BoundCurve& bound) const
{
    return bound.targetObject != nullptr && bound.customBindingIndex >= 0 &&
           bound.customBindingIndex < m_Count;
}

float PropertyBindingTable::GetFloatValue(const BoundCurve& bound) const
{
    if (!IsBound(bound) || m_Getter[bound.customBindingIndex] == nullptr)
        return 0.0f;
    return m_Getter[bound.customBindingIndex](*bound.targetObject);
}

void PropertyBindingTable::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (!IsBound(bound) || m_Setter[bound.customBindingIndex] == nullptr)
        return;
    m_Setter[bound.customBindingIndex](*bound.targetObject, value);
}
