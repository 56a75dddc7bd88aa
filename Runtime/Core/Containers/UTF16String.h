#pragma once
// UTF-16 text handed to the managed runtime or the GUI: units (not NUL-terminated), their count,
// whether the buffer is owned, and the label it was taken with (users pass "UTF16String").
// A buffer pointed at a managed string's characters is not owned and never freed.
// Not synchronised.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>
#include <cstdint>

class UTF16String
{
public:
    explicit UTF16String(MemoryLabel label = kMemUTF16String);
    // Converts UTF-8; text with an invalid sequence gives length 0.
    UTF16String(const char* utf8, MemoryLabel label);
    UTF16String(const UTF16String& other, MemoryLabel label);
    UTF16String(const UTF16String& other) : UTF16String(other, other.m_Label) {}
    UTF16String& operator=(const UTF16String& other)
    {
        assign(other);
        return *this;
    }
    ~UTF16String();

    void assign(const UTF16String& other);
    void SetExternal(ScriptingStringPtr string);
    // Null for empty text.
    ScriptingStringPtr ToScriptingString() const;

    const uint16_t* GetData() const { return m_Data; }
    size_t GetLength() const { return m_Length; }
    bool OwnsData() const { return m_Owns; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    void FreeOwned();
    void CopyFrom(const uint16_t* units, size_t length);

    uint16_t* m_Data;
    size_t m_Length;
    bool m_Owns;
    MemoryLabel m_Label;
};
