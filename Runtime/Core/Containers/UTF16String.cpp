/*
 * Holds UTF-16 text either in a heap block of its own or by pointing at a managed string's
 * characters. Filling always starts from the empty state that the first constructor or FreeOwned
 * sets, because CopyFrom overwrites the fields without releasing anything. m_Owns alone decides
 * whether destruction or reassignment frees the buffer.
 */
#include "Runtime/Core/Containers/UTF16String.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"

#include <cstring>

UTF16String::UTF16String(MemoryLabel label) : m_Data(nullptr), m_Length(0), m_Owns(false), m_Label(label) {}

UTF16String::UTF16String(const char* utf8, MemoryLabel label) : UTF16String(label)
{
    const size_t bytes = utf8 ? std::strlen(utf8) : 0;
    if (bytes == 0)
        return;
    // One 2-byte unit per UTF-8 byte is enough: sequences of one to three bytes give one unit and
    // four bytes give two, so a 3-byte character reserves 6 bytes and uses 2.
    m_Data = static_cast<uint16_t*>(NIMBO_MALLOC_ALIGNED(label, bytes * 2, 16));
    m_Owns = true;
    size_t units = 0;
    if (!ConvertUTF8ToUTF16(utf8, bytes, m_Data, units))
        units = 0;
    m_Length = units;
}

UTF16String::UTF16String(const UTF16String& other, MemoryLabel label) : UTF16String(label)
{
    CopyFrom(other.m_Data, other.m_Length);
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

void UTF16String::FreeOwned()
{
    if (m_Owns)
        NIMBO_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::CopyFrom(const uint16_t* units, size_t length)
{
    if (units == nullptr || length == 0)
        return;
    m_Data = static_cast<uint16_t*>(NIMBO_MALLOC_ALIGNED(m_Label, length * 2, 16));
    std::memcpy(m_Data, units, length * 2);
    m_Length = length;
    m_Owns = true;
}

void UTF16String::assign(const UTF16String& other)
{
    // On self-assignment FreeOwned would release the very units that are about to be copied.
    if (this == &other)
        return;
    FreeOwned();
    CopyFrom(other.m_Data, other.m_Length);
}

void UTF16String::SetExternal(ScriptingStringPtr string)
{
    FreeOwned();
    const int32_t length = ScriptingStringLength(string);
    if (length <= 0)
        return;
    m_Data = const_cast<uint16_t*>(ScriptingStringChars(string));
    m_Length = m_Data ? static_cast<size_t>(length) : 0;
}

ScriptingStringPtr UTF16String::ToScriptingString() const
{
    if (m_Data == nullptr || m_Length == 0)
        return nullptr;
    // The stored text has no terminator, so a temporary copy one unit longer supplies it.
    uint16_t* terminated = new uint16_t[m_Length + 1];
    std::memcpy(terminated, m_Data, m_Length * 2);
    terminated[m_Length] = 0;
    ScriptingStringPtr result = ScriptingStringFromUTF16(terminated);
    delete[] terminated;
    return result;
}
