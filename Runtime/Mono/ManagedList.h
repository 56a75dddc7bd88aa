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
