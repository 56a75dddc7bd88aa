#pragma once
// Immutable text that is either one of the serializer's common strings (never counted, never
// freed) or a shared block: an atomic reference count, the block's label, the characters and a
// NUL, with the pointer 8 bytes in. Copies share the block; the last release frees it with its
// label. Holders on different threads may copy and release the same text; assignment to one
// object is not synchronised.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>

class SharedConstString
{
public:
    SharedConstString(); // the empty common string
    SharedConstString(const SharedConstString& other);
    SharedConstString& operator=(const SharedConstString& other);
    ~SharedConstString();

    void assign(const char* text, MemoryLabel label);
    void clear();

    const char* c_str() const { return m_Text; }
    bool empty() const { return m_Text == nullptr || m_Text[0] == 0; }
    // True when the text lies in the common-strings buffer.
    bool IsCommon() const;

private:
    void Release();

    const char* m_Text;
};
