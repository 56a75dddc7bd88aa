#pragma once
// A corlib generic list as native code fills it: its backing array, size and version fields,
// read and written in place. Main thread only, while the list object is reachable.
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class ManagedList
{
public:
    // Invalid (every getter 0 or null, setters do nothing) for null or anything but a List`1.
    explicit ManagedList(ScriptingObjectPtr list);

    bool IsValid() const { return m_Object != nullptr; }
    ScriptingObjectPtr GetObject() const { return m_Object; }
    ScriptingArrayPtr GetArray() const;
    void SetArray(ScriptingArrayPtr array);
    int32_t GetSize() const;
    void SetSize(int32_t size);
    int32_t GetVersion() const;
    void SetVersion(int32_t version);

private:
    ScriptingObjectPtr m_Object = nullptr;
    uint32_t m_ItemsOffset = 0;
    uint32_t m_SizeOffset = 0;
    uint32_t m_VersionOffset = 0;
};

// Filling a managed list with n values, as the bindings whose names end in InternalList or
// ForListInternal do: a backing array shorter than n is replaced by a new array of elementClass
// with n elements; the values are stored into elements 0..n-1; the version goes up by 1 and the
// size becomes n. False (the list untouched) for null or anything but a List`1, or when the new
// array cannot be made.
// The value form copies n elements of elementSize bytes as one block.
bool FillManagedList(ScriptingObjectPtr list, ScriptingClassHandle elementClass, const void* values, size_t elementSize,
                     size_t count);
// The object form stores references (wrappers, strings) and sets the elements of a longer
// backing array past n to null.
bool FillManagedListWithObjects(ScriptingObjectPtr list, ScriptingClassHandle elementClass,
                                const ScriptingObjectPtr* objects, size_t count);
// The pre-sized form: the managed caller sized the backing array beforehand and it is never
// grown; the objects that fit are stored, the version goes up by 1 and the size becomes the
// number stored (never more than the array holds).
bool FillPresizedManagedListWithObjects(ScriptingObjectPtr list, const ScriptingObjectPtr* objects, size_t count);
