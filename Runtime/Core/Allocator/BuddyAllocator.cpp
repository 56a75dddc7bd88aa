/*
 * Keeps one bitmap of free ranges per level, level 0 holding the smallest size and each level
 * above it ranges twice as large. Allocate turns a size into a level and takes a free bit there,
 * or splits a range from above through TakeRange. Free walks the other way, joining a range with
 * its free buddy until the buddy is in use or the top level is reached. A range in use has no bit
 * set at its own level, so the caller's handle is the one record of it.
 */
#include "Runtime/Core/Allocator/BuddyAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <atomic>
#include <bit>
#include <new>

namespace
{
// Gives 1 for 0 and 512 for 300.
uint32_t NextPow2(uint64_t value)
{
    return static_cast<uint32_t>(std::bit_ceil(value < 1 ? uint64_t(1) : value));
}

std::atomic_ref<uint32_t> Word(dynamic_array<uint32_t>& bits, uint32_t word)
{
    return std::atomic_ref<uint32_t>(bits[word]);
}
} // namespace

BuddyAllocator::BuddyAllocator(MemoryLabel label, uint32_t minSize, uint32_t maxSize, uint32_t topBlocks)
    : m_Label(label)
{
    m_MinBlockSize = NextPow2(minSize);
    m_MaxBlockSize = NextPow2(maxSize < m_MinBlockSize ? m_MinBlockSize : maxSize);
    m_TopBlockCount = topBlocks < 1 ? 1 : topBlocks;
    m_MinShift = static_cast<uint32_t>(std::countr_zero(m_MinBlockSize));
    m_MaxShift = static_cast<uint32_t>(std::countr_zero(m_MaxBlockSize));
    // Sizes 256 and 4096 give shifts 8 and 12, so a level count of 4 and five levels, 0 to 4.
    m_LevelCount = m_MaxShift - m_MinShift;

    // Three top blocks of 4096 over a minimum of 256 round up from 12288 to 16384 bytes, or 64
    // level-0 bits. The top level then has four bits, of which the loop below sets three; the
    // fourth range is never handed out.
    const uint64_t levelZeroBits = std::bit_ceil(uint64_t(m_MaxBlockSize) * m_TopBlockCount) / m_MinBlockSize;
    m_Levels = static_cast<Level*>(NIMBO_MALLOC(label, sizeof(Level) * (m_LevelCount + 1)));
    for (uint32_t level = 0; level <= m_LevelCount; ++level)
    {
        Level* record = new (&m_Levels[level]) Level(label);
        const uint64_t bits = levelZeroBits >> level;
        record->wordCount = static_cast<uint32_t>((bits + 31) / 32);
        record->bits.resize(record->wordCount, true);
    }
    Level& top = m_Levels[m_LevelCount];
    for (uint32_t i = 0; i < m_TopBlockCount; ++i)
        top.bits[i / 32] |= 1u << (i % 32);
    top.freeCount.store(static_cast<int>(m_TopBlockCount));
}

BuddyAllocator::~BuddyAllocator()
{
    for (uint32_t level = 0; level <= m_LevelCount; ++level)
        m_Levels[level].~Level();
    NIMBO_FREE(m_Label, m_Levels);
}

int BuddyAllocator::GetFreeCount(uint32_t level) const
{
    return level <= m_LevelCount ? m_Levels[level].freeCount.load(std::memory_order_relaxed) : 0;
}

bool BuddyAllocator::TakeBit(uint32_t level, uint32_t& index)
{
    Level& record = m_Levels[level];
    // A quick way out for an empty level; the bits themselves decide who gets a range.
    if (record.freeCount.load(std::memory_order_acquire) == 0)
        return false;
    const uint32_t hint = record.hint.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i <= record.wordCount; ++i)
    {
        // The hint word first, then every word in order.
        const uint32_t word = i == 0 ? (hint < record.wordCount ? hint : 0) : i - 1;
        std::atomic_ref<uint32_t> bits = Word(record.bits, word);
        uint32_t current = bits.load(std::memory_order_acquire);
        while (current != 0)
        {
            const uint32_t lowest = current & (~current + 1);
            // A failed exchange reloads current, so the next round picks from the bits as they now
            // are. The thread whose exchange clears the bit owns the range.
            if (bits.compare_exchange_weak(current, current & ~lowest, std::memory_order_acq_rel))
            {
                record.freeCount.fetch_sub(1, std::memory_order_relaxed);
                index = word * 32 + static_cast<uint32_t>(std::countr_zero(lowest));
                return true;
            }
        }
    }
    return false;
}

// Climbs until some level has a free range, then on the way back keeps the left half and frees the
// right one. The first Allocate(300) on sizes 256 to 4096 wants level 1, takes range 0 at level 4
// and marks range 1 free at levels 3, 2 and 1.
bool BuddyAllocator::TakeRange(uint32_t level, uint32_t& index)
{
    if (level > m_LevelCount)
        return false;
    if (TakeBit(level, index))
        return true;
    uint32_t parent = 0;
    if (!TakeRange(level + 1, parent))
        return false;
    index = parent * 2;
    MarkFree(level, index + 1);
    return true;
}

void BuddyAllocator::MarkFree(uint32_t level, uint32_t index)
{
    Level& record = m_Levels[level];
    Word(record.bits, index / 32).fetch_or(1u << (index % 32), std::memory_order_acq_rel);
    // The bit is already visible here, so another thread may take it and lower the count first;
    // the signed count can dip below zero for a moment.
    record.freeCount.fetch_add(1, std::memory_order_release);
    record.hint.store(index / 32, std::memory_order_relaxed);
}

uint32_t BuddyAllocator::Allocate(uint32_t size)
{
    uint32_t level = 0;
    if (size > m_MinBlockSize)
    {
        // For 300 with minimum 256, bit_width(299) is 9 and the level is 1, a 512-byte range. A
        // size above the maximum gives a level past the top, which TakeRange refuses.
        const uint32_t shift = static_cast<uint32_t>(std::bit_width(size - 1)); // ceil(log2(size))
        level = shift - m_MinShift;
    }
    uint32_t index = 0;
    if (!TakeRange(level, index))
        return 0;
    return (index << (level + m_MinShift)) | ((level + 1) << kLevelShift);
}

void BuddyAllocator::Free(uint32_t handle)
{
    // Only a zero level field marks a non-handle: the level-0 range at offset 0 is exactly 2^26.
    const uint32_t levelField = handle >> kLevelShift;
    if (levelField == 0 || levelField - 1 > m_LevelCount)
        return;
    uint32_t level = levelField - 1;
    uint32_t index = (handle & kOffsetMask) >> (level + m_MinShift);
    // Rejects an offset whose word would lie outside this level's bitmap.
    if ((uint64_t(index) >> 5) >= m_Levels[level].wordCount)
        return;
    while (level < m_LevelCount)
    {
        Level& record = m_Levels[level];
        std::atomic_ref<uint32_t> bits = Word(record.bits, index / 32);
        const uint32_t own = 1u << (index % 32);
        // Buddies are ranges 2k and 2k + 1, so they share a word and one exchange can settle both.
        const uint32_t buddy = 1u << ((index ^ 1) % 32);
        uint32_t current = bits.load(std::memory_order_acquire);
        bool merged = false;
        for (;;)
        {
            merged = (current & buddy) != 0;
            // On a merge the buddy's bit is cleared and this range's bit is not set: the pair now
            // belongs to this thread, which offers it one level up. Were this done in two steps,
            // two buddies freed at once could each miss the other and stay split.
            const uint32_t next = merged ? current & ~buddy : current | own;
            if (bits.compare_exchange_weak(current, next, std::memory_order_acq_rel))
                break;
        }
        if (!merged)
        {
            record.freeCount.fetch_add(1, std::memory_order_release);
            return;
        }
        record.freeCount.fetch_sub(1, std::memory_order_relaxed);
        record.hint.store(index / 32, std::memory_order_relaxed);
        index /= 2;
        ++level;
    }
    // Ranges of the top level have no buddy to join.
    MarkFree(level, index);
}

uint32_t BuddyAllocator::GetBlockSize(uint32_t handle) const
{
    const uint32_t levelField = handle >> kLevelShift;
    if (levelField == 0 || levelField - 1 > m_LevelCount)
        return 0;
    return 1u << (levelField - 1 + m_MinShift);
}
