/*
 * Maps property names to getter and setter functions through parallel arrays that share one index.
 * Register fills the entries. FindBinding turns a name into its CRC32 hash, BindValue turns that
 * hash into an index kept in the curve's handler word, and the float accessors then use the index
 * without searching again.
 */
#include "Runtime/Objects/PropertyBindingTable.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"

// Duplicates are not checked: a name registered twice takes two entries, and lookups find the
// first. A typeCode of -1 would read as "not found" in BindProperty.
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
    // Object reference curves are refused, since the table's values are floats.
    if (isPPtrCurve)
        return false;
    const uint32_t hash = ComputeCRC32OfString(propertyName.c_str());
    if (FindIndex(hash) < 0)
        return false;
    // Only the attribute is written; the caller fills the other fields.
    outBinding.attribute = hash;
    return true;
}

int32_t PropertyBindingTable::BindProperty(const GenericBinding& binding, int32_t& outIndex) const
{
    // On -1 outIndex is left untouched.
    if (binding.isPPtrCurve)
        return -1;
    const int index = FindIndex(binding.attribute);
    if (index < 0)
        return -1;
    outIndex = index;
    return m_TypeCode[index];
}

int32_t PropertyBindingTable::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    int32_t index = -1;
    const int32_t type = BindProperty(binding, index);
    // An unbound curve keeps its handler word as it was.
    if (type != -1)
        SetBoundCurveHandlerWord(bound, static_cast<uint32_t>(index));
    return type;
}

bool PropertyBindingTable::IsBound(const BoundCurve& bound) const
{
    // The comparison is unsigned: with 3 entries the words 0 to 2 pass, and an index of -1 stored
    // as a word fails.
    return bound.targetObject != nullptr && GetBoundCurveHandlerWord(bound) < static_cast<uint32_t>(m_Count);
}

float PropertyBindingTable::GetFloatValue(const BoundCurve& bound) const
{
    // IsBound is tested first, so the word is in range before it indexes the array.
    if (!IsBound(bound) || m_Getter[GetBoundCurveHandlerWord(bound)] == nullptr)
        return 0.0f;
    return m_Getter[GetBoundCurveHandlerWord(bound)](*bound.targetObject);
}

void PropertyBindingTable::SetFloatValue(const BoundCurve& bound, float value) const
{
    // A null setter makes the property read-only: writes are dropped silently.
    if (!IsBound(bound) || m_Setter[GetBoundCurveHandlerWord(bound)] == nullptr)
        return;
    m_Setter[GetBoundCurveHandlerWord(bound)](*bound.targetObject, value);
}
