#pragma once
// A byte stream from one writer thread to one reader thread (mode 0, a ring that both sides
// wait on), a reader over memory the stream does not own (mode 1), or a growable buffer that
// one thread writes and reads back (mode 2). Positions are offsets inside the buffer; each side
// keeps its own base, the absolute offset of the buffer start, which grows by the buffer size
// each time that side wraps. A request that would pass the buffer end moves to offset 0, so
// the reader must make the same requests (sizes and alignments) as the writer did.
// Waiting sides spin first (spinCount polls) and then sleep on their semaphore. Exactly one
// thread writes and one reads; set-up and Destroy happen while neither side is active.
#include "Runtime/Core/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class CrossThreadStream
{
public:
    enum Mode : int
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };
    static constexpr uint32_t kGrowStep = 8192;
    static constexpr uint32_t kSpinCount = 10000;
    static constexpr uint32_t kBlockMarker = 1234;

    struct ReaderHooks
    {
        void (*blocking)(int blocked) = nullptr; // 1 before the reader sleeps, 0 after
        bool (*spin)() = nullptr;                // true restarts the spin count
    };
    struct WriterHooks
    {
        void (*blocking)(int blocked) = nullptr;
    };

    CrossThreadStream() = default;
    ~CrossThreadStream() { Destroy(); }
    CrossThreadStream(const CrossThreadStream&) = delete;
    CrossThreadStream& operator=(const CrossThreadStream&) = delete;

    // Allocates a buffer of size bytes when size > 0; false when memory is exhausted or the
    // arguments make no stream (a threaded stream needs a buffer).
    bool Create(int mode, uint32_t size);
    // Reads memory the caller owns and keeps alive: all size bytes are readable at once.
    void InitReadOnly(const void* memory, uint32_t size);
    void ResetWriter();
    void Destroy();

    void SetReaderHooks(const ReaderHooks& hooks) { m_ReaderHooks = hooks; }
    void SetWriterHooks(const WriterHooks& hooks) { m_WriterHooks = hooks; }
    void SetSpinCount(uint32_t spinCount) { m_SpinCount = spinCount; }

    // Reader side. Waits until [pos, end) is readable; pos and end move to the buffer start
    // when end passes the buffer end. False when the range can never become readable (longer
    // than the buffer, or past the data of a stream no other thread writes).
    bool WaitForReadableBytes(uint32_t& pos, uint32_t& end);
    // Makes everything read so far free for the writer.
    void ReleaseRead();

    // Writer side. Waits until [pos, end) is free (or grows the buffer in mode 2); the range
    // moves as for the reader. False when it can never become free.
    bool WaitForWritableSpace(uint32_t& pos, uint32_t& end);
    // Makes everything written so far readable.
    void PublishWritten();

    // Chunked block transfer: a 4-byte total size, then per chunk of at most chunkSize bytes
    // the data (aligned, padded to max(alignment, 4)) and a 4-byte marker, published chunk by
    // chunk. A null destination skips the data. False when a chunk cannot be transferred.
    bool WriteBlock(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    bool ReadBlock(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Sequential access: the next size bytes (waiting as needed); null when unavailable. The
    // device client asks for a few bytes at a time, so bytes already known to be readable or
    // free are handed out here and only the rest goes to the waiting path. Forced inline: left to
    // itself the compiler calls them from the device client's larger commands.
    [[gnu::always_inline]] void* ReadBytes(uint32_t size)
    {
        const uint32_t pos = m_Reader.pos;
        if (pos <= m_Reader.limit && size <= m_Reader.limit - pos)
        {
            m_Reader.pos = pos + size;
            return m_Buffer + pos;
        }
        return ReadBytesWaiting(size);
    }
    [[gnu::always_inline]] void* WriteBytes(uint32_t size)
    {
        const uint32_t pos = m_Writer.pos;
        if (pos <= m_Writer.limit && size <= m_Writer.limit - pos)
        {
            m_Writer.pos = pos + size;
            return m_Buffer + pos;
        }
        return WriteBytesWaiting(size);
    }
    // Moves a side's position up to a multiple of alignment.
    void AlignReader(uint32_t alignment);
    void AlignWriter(uint32_t alignment);

    // Releases the reader when it sleeps.
    void WakeReader();

    // Bytes of data held: what was written in mode 2, the buffer size otherwise.
    uint32_t GetDataSize() const;
    // Half the buffer: the largest single transfer the graphics device sends in one piece.
    uint32_t GetMaxTransferSize() const { return m_Size / 2; }

    int GetMode() const { return m_Mode; }
    uint32_t GetSize() const { return m_Size; }
    const uint8_t* GetBuffer() const { return m_Buffer; }
    double GetReaderWaitSeconds() const { return m_ReaderWaitSeconds; }
    double GetWriterWaitSeconds() const { return m_WriterWaitSeconds; }
    // Each side zeroes its own total (a frame's statistics count only that frame's waits).
    void ResetReaderWaitSeconds() { m_ReaderWaitSeconds = 0.0; }
    void ResetWriterWaitSeconds() { m_WriterWaitSeconds = 0.0; }
    uint32_t GetReaderPosition() const { return m_Reader.pos; }
    uint32_t GetWriterPosition() const { return m_Writer.pos; }

private:
    struct alignas(64) SideState
    {
        uint32_t pos = 0;
        uint32_t limit = 0;
        uint32_t base = 0;
    };

    void ClearPositions();
    void* ReadBytesWaiting(uint32_t size);
    void* WriteBytesWaiting(uint32_t size);
    bool GrowBuffer(uint32_t minimumGrowth);
    void Block(Semaphore& own, std::atomic<int>& ownWaiting, std::atomic<uint32_t>& watched, uint32_t seen,
               Semaphore& other, std::atomic<int>& otherWaiting, void (*blocking)(int), double& waitSeconds);
    static void WakeIfWaiting(std::atomic<int>& waiting, Semaphore& semaphore);

    int m_Mode = kModeReadOnly;
    uint8_t* m_Buffer = nullptr;
    uint32_t m_Size = 0;
    bool m_OwnsBuffer = false;
    uint32_t m_GrowStep = kGrowStep;
    uint32_t m_SpinCount = kSpinCount;
    Semaphore m_WriterSemaphore;
    Semaphore m_ReaderSemaphore;
    std::atomic<int> m_WriterWaiting{0};
    std::atomic<int> m_ReaderWaiting{0};
    ReaderHooks m_ReaderHooks;
    WriterHooks m_WriterHooks;
    double m_ReaderWaitSeconds = 0.0;
    double m_WriterWaitSeconds = 0.0;

    alignas(64) std::atomic<uint32_t> m_PublishedReadPos{0};
    alignas(64) std::atomic<uint32_t> m_PublishedWritePos{0};
    SideState m_Reader;
    SideState m_Writer;
};
