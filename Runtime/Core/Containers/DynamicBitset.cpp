/*
 * Resizes the bit set by building a new word block, copying what survives and freeing the old
 * block last. Any change of the bit count reallocates, even within the same word, so pointers from
 * GetWords go stale.
 */
#include "Runtime/Core/Containers/DynamicBitset.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

void DynamicBitset::Resize(size_t bits, bool value)
{
    if (bits == m_BitCount)
        return;
    if (bits == 0)
    {
        NIMBO_FREE(m_Label, m_Words);
        m_Words = nullptr;
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }

    const size_t words = (bits + 31) / 32;
    uint32_t* block =
        static_cast<uint32_t*>(NIMBO_MALLOC_ALIGNED(m_Label, words * sizeof(uint32_t), kDefaultMemoryAlignment));
    if (bits < m_BitCount)
        std::memcpy(block, m_Words, words * sizeof(uint32_t));
    else
    {
        if (m_WordCount != 0)
            std::memcpy(block, m_Words, m_WordCount * sizeof(uint32_t));
        std::memset(block + m_WordCount, value ? 0xFF : 0x00, (words - m_WordCount) * sizeof(uint32_t));
        // The tail of the old last word was kept clear; it now holds new bits.
        const size_t tail = m_BitCount % 32;
        if (tail != 0)
        {
            // With 5 old bits the mask is 0xFFFFFFE0, covering bits 5-31.
            const uint32_t newBits = ~((1u << tail) - 1u);
            uint32_t& last = block[m_WordCount - 1];
            last = value ? (last | newBits) : (last & ~newBits);
        }
    }
    NIMBO_FREE(m_Label, m_Words);
    m_Words = block;
    m_BitCount = bits;
    m_WordCount = words;
    // Restores the zero tail after a fill or a shrink. Multiples of 32 are skipped because their
    // mask would be 0 and wipe a full word.
    if (bits % 32 != 0)
        m_Words[words - 1] &= (1u << (bits % 32)) - 1u;
}
