/*
 * Writes native values straight into a managed list by finding its three fields once and then
 * using their byte offsets. Each fill function wraps the object, gives up if it is not a usable
 * list, obtains a backing array, stores the elements and publishes the new version and size last.
 * A failure before the storing leaves the list as it was.
 */
#include "Runtime/Mono/ManagedList.h"

#include <algorithm>
#include <cstring>

namespace
{
// The offset counts bytes from the start of the managed object, header included. memcpy avoids
// reading the field through an unrelated pointer type.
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
    // Set only after all three fields were found, so a valid list has usable offsets and the
    // accessors need to test just this pointer.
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

namespace
{
// The backing array with room for count elements: the list's own, else a new one stored in it.
ScriptingArrayPtr ArrayWithRoom(ManagedList& list, ScriptingClassHandle elementClass, size_t elementSize, size_t count)
{
    ScriptingArrayPtr items = list.GetArray();
    if (items != nullptr && GetScriptingArrayLength(items) >= count)
        return items;
    // The new array has exactly count elements and the old ones are not carried over, since the
    // caller overwrites them. An array of 4 serves a count of 3, but a count of 6 makes a new
    // array of 6.
    items = ScriptingArrayNew(elementClass, static_cast<int>(elementSize), count);
    if (items != nullptr)
        list.SetArray(items);
    return items;
}

// The version change makes a managed enumerator already running over the list throw instead of
// going on over replaced elements.
void Publish(ManagedList& list, size_t count)
{
    list.SetVersion(list.GetVersion() + 1);
    list.SetSize(static_cast<int32_t>(count));
}
} // namespace

bool FillManagedList(ScriptingObjectPtr object, ScriptingClassHandle elementClass, const void* values, size_t elementSize,
                     size_t count)
{
    ManagedList list(object);
    if (!list.IsValid())
        return false;
    ScriptingArrayPtr items = ArrayWithRoom(list, elementClass, elementSize, count);
    if (items == nullptr)
        return false;
    // With nothing to copy, values may be null and element 0 may not exist.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(items, 0, elementSize), values, count * elementSize);
    Publish(list, count);
    return true;
}

bool FillManagedListWithObjects(ScriptingObjectPtr object, ScriptingClassHandle elementClass,
                                const ScriptingObjectPtr* objects, size_t count)
{
    ManagedList list(object);
    if (!list.IsValid())
        return false;
    ScriptingArrayPtr items = ArrayWithRoom(list, elementClass, sizeof(ScriptingObjectPtr), count);
    if (items == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i)
        ScriptingArraySetRef(items, i, objects[i]);
    // References left past the new size would keep their objects alive for the collector.
    for (size_t i = count; i < GetScriptingArrayLength(items); ++i)
        ScriptingArraySetRef(items, i, nullptr);
    Publish(list, count);
    return true;
}

bool FillPresizedManagedListWithObjects(ScriptingObjectPtr object, const ScriptingObjectPtr* objects, size_t count)
{
    ManagedList list(object);
    if (!list.IsValid())
        return false;
    ScriptingArrayPtr items = list.GetArray();
    // Five objects for an array of three store three, and the size becomes 3. Elements past the
    // stored ones keep their old references here.
    const size_t stored = std::min(count, GetScriptingArrayLength(items));
    for (size_t i = 0; i < stored; ++i)
        ScriptingArraySetRef(items, i, objects[i]);
    Publish(list, stored);
    return true;
}
