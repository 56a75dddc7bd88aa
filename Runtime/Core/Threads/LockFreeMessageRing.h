#pragma once
// A ring of length-prefixed messages for many writers and one reader. A writer reserves room,
// fills it and commits; messages are read strictly in reservation order, each exactly once.
// Each message takes a 4-byte header and its payload padded to a multiple of 4, wrapping around
// the buffer end; the header holds the size, and its top bit (kReadyMark) once the message is
// committed. Commits never wait for each other: a writer publishes its own header, and the
// reader stops at the first header that is not ready yet, so a writer paused between Reserve
// and Commit holds back only what is read after it, never another writer. The reader zeroes the
// bytes it consumed before handing them back, so every header starts out not ready. One slot
// always stays free, so a full ring never looks empty. Reserve, Write and Commit may be called
// from any thread; Read only from the one reader.
#include <atomic>
#include <cstdint>

class LockFreeMessageRing
{
public:
    // Set in a header when its message is committed; sizes stay below it.
    static constexpr uint32_t kReadyMark = 0x80000000u;

    // capacity: a power of two, at least 8 bytes; buffer: 4-byte aligned, cleared here.
    LockFreeMessageRing(uint8_t* buffer, uint32_t capacity);
    LockFreeMessageRing(const LockFreeMessageRing&) = delete;
    LockFreeMessageRing& operator=(const LockFreeMessageRing&) = delete;

    // Room for a message of size bytes; null when it would overrun unread messages (the writer
    // decides whether to drop or retry).
    void* Reserve(uint32_t size);
    // Copies the payload into a reserved slot.
    void Write(void* slot, const void* data, uint32_t size);
    // Writes data when given, then makes the message readable once every earlier reservation is
    // committed too; returns at once. size is the one given to Reserve.
    void Commit(void* slot, const void* data, uint32_t size);
    // Copies the oldest message's padded payload into buffer and consumes it; false when there
    // is none or it is not committed yet. A message larger than bufferSize is dropped and
    // reported. messageSize, when given, receives the message's unpadded size.
    bool Read(void* buffer, uint32_t bufferSize, uint32_t* messageSize = nullptr);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint8_t* GetBuffer() const { return m_Buffer; }

private:
    static uint32_t Padded(uint32_t size) { return (size + 3u) & ~3u; }
    uint32_t OffsetOf(const void* slot) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(slot) - m_Buffer);
    }
    std::atomic_ref<uint32_t> HeaderAt(uint32_t offset) const;
    void CopyIn(uint32_t offset, const void* data, uint32_t size);
    void CopyOut(uint32_t offset, void* data, uint32_t size) const;
    void Clear(uint32_t offset, uint32_t size);

    uint8_t* m_Buffer;
    uint32_t m_Capacity;
    // Absolute byte positions, masked only to index the buffer.
    alignas(64) std::atomic<uint32_t> m_ReadOffset{0};
    alignas(64) std::atomic<uint32_t> m_ReserveOffset{0};
};

// A ring with its own buffer (label "Thread", 16-byte aligned); null when memory is exhausted
// or the capacity is not a power of two of at least 8.
LockFreeMessageRing* CreateLockFreeMessageRing(uint32_t capacity);
void DestroyLockFreeMessageRing(LockFreeMessageRing* ring);
