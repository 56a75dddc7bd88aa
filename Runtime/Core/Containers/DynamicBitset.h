#pragma once
// A resizable bit set in 32-bit words with a memory label. Bit i is bit (i % 32) of word i / 32;
// the bits above the last valid one in the last word are always 0. Not synchronised.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class DynamicBitset
{
public:
    explicit DynamicBitset(MemoryLabel label = kMemDynamicArray)
        : m_Label(label), m_Words(nullptr), m_BitCount(0), m_WordCount(0)
    {
    }
    DynamicBitset(const DynamicBitset&) = delete;
    DynamicBitset& operator=(const DynamicBitset&) = delete;
    ~DynamicBitset() { Resize(0, false); }

    // New bits (those from the old count on) take the given value.
    void Resize(size_t bits, bool value);

    bool Test(size_t i) const { return (m_Words[i / 32] >> (i % 32)) & 1u; }
    void Set(size_t i, bool value)
    {
        const uint32_t mask = 1u << (i % 32);
        m_Words[i / 32] = value ? (m_Words[i / 32] | mask) : (m_Words[i / 32] & ~mask);
    }

    size_t GetBitCount() const { return m_BitCount; }
    size_t GetWordCount() const { return m_WordCount; }
    const uint32_t* GetWords() const { return m_Words; }

private:
    MemoryLabel m_Label;
    uint32_t* m_Words;
    size_t m_BitCount;
    size_t m_WordCount;
};
