#include "Runtime/Mono/ManagedList.h"

#include <cstring>

namespace
{
template <typename T>
T LoadAt(ScriptingObjectPtr object, uint32_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

template <typename T>
void StoreAt(ScriptingObjectPtr object, uint32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}
} // namespace

ManagedList::ManagedList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        return;
    ScriptingClassHandle klass = ScriptingObjectGetClass(list);
    ScriptingFieldPtr items = GetGenericListItemsField(klass);
    ScriptingFieldPtr size = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_size") : nullptr;
    ScriptingFieldPtr version = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_version") : nullptr;
    if (size == nullptr || version == nullptr)
        return;
    m_Object = list;
    m_ItemsOffset = ScriptingFieldGetOffset(items);
    m_SizeOffset = ScriptingFieldGetOffset(size);
    m_VersionOffset = ScriptingFieldGetOffset(version);
}

ScriptingArrayPtr ManagedList::GetArray() const
{
    return m_Object != nullptr ? LoadAt<ScriptingArrayPtr>(m_Object, m_ItemsOffset) : nullptr;
}

void ManagedList::SetArray(ScriptingArrayPtr array)
{
    if (m_Object != nullptr)
        StoreAt(m_Object, m_ItemsOffset, array);
}

int32_t ManagedList::GetSize() const
{
    return m_Object != nullptr ? LoadAt<int32_t>(m_Object, m_SizeOffset) : 0;
}

void ManagedList::SetSize(int32_t size)
{
    if (m_Object != nullptr)
        StoreAt(m_Object, m_SizeOffset, size);
}

int32_t ManagedList::GetVersion() const
{
    return m_Object != nullptr ? LoadAt<int32_t>(m_Object, m_VersionOffset) : 0;
}

void ManagedList::SetVersion(int32_t version)
{
    if (m_Object != nullptr)
        StoreAt(m_Object, m_VersionOffset, version);
}
