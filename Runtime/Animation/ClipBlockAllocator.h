#pragma once
// The memory of one clip's muscle data: a chain of blocks from the memory manager (label
// "Animation", alignment 16), handed out by moving a cursor. Nothing is freed singly; Release
// frees the whole chain. The records inside point at each other by OffsetPtrs, so a clip's
// muscle data is kept in one block: a read reserves the stored size first and, while bounded,
// refuses an allocation that does not fit instead of opening a second block (two blocks may lie
// further apart than an offset can reach). Main thread, or the loading thread of the clip.
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

class ClipBlockAllocator final : public RuntimeAllocator
{
public:
    static constexpr size_t kMinimumBlockSize = 4096;

    ClipBlockAllocator() = default;
    ~ClipBlockAllocator() override { Release(); }
    ClipBlockAllocator(const ClipBlockAllocator&) = delete;
    ClipBlockAllocator& operator=(const ClipBlockAllocator&) = delete;

    // size bytes aligned to alignment; null only while bounded and the current block is full.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Opens a block of size usable bytes (exactly size for the first block).
    void Reserve(size_t size);
    // Frees every block and clears the fields.
    void Release();

    // While bounded, an allocation that does not fit the current block fails and marks the
    // allocator failed.
    void SetBounded(bool bounded) { m_Bounded = bounded; }
    bool IsBounded() const { return m_Bounded; }

    // Whether [p, p + size) lies inside the usable bytes of one block; returns that block's
    // index through blockIndex.
    bool Contains(const void* p, size_t size, size_t* blockIndex = nullptr) const;
    // Points field at target when both lie in the same block and the distance fits a signed
    // 32-bit offset; otherwise leaves the field null, marks the allocator failed, returns false.
    template <typename T>
    bool SetOffset(OffsetPtr<T>& field, T* target)
    {
        if (target == nullptr)
        {
            field.Set(nullptr);
            return true;
        }
        size_t fieldBlock = 0, targetBlock = 0;
        const std::ptrdiff_t distance = reinterpret_cast<const char*>(target) - reinterpret_cast<const char*>(&field);
        if (!Contains(&field, sizeof(field), &fieldBlock) || !Contains(target, sizeof(T), &targetBlock) ||
            fieldBlock != targetBlock || distance < INT32_MIN || distance > INT32_MAX)
        {
            field.Set(nullptr);
            Fail("an offset points outside its block");
            return false;
        }
        field.Set(target);
        return true;
    }

    // Bytes handed out or skipped for alignment, over every block.
    size_t GetUsedSize() const;
    size_t GetBlockCount() const;
    size_t GetBlockUsableSize(size_t index) const;

private:
    struct Block
    {
        Block* next;
        char* first;
        size_t usableSize;
    };
    // Room for the header, keeping the first usable address 16-aligned.
    static constexpr size_t kHeaderSize = (sizeof(Block) + 15) & ~static_cast<size_t>(15);

    Block* NewBlock(size_t usableSize);

    Block* m_FirstBlock = nullptr;
    Block* m_CurrentBlock = nullptr;
    char* m_Cursor = nullptr;
    size_t m_MinimumBlockSize = kMinimumBlockSize;
    bool m_Bounded = false;
};
