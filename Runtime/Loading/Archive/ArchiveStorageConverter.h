#pragma once
// Turns a container that arrives piece by piece (a download) into a container file on disk while
// it arrives. As soon as the header and block info are there, an ArchiveStorageReader opens over
// the incoming bytes and the listener chooses the output (OpenOutput): the incoming container is
// then either copied unchanged, or its data is re-encoded through ArchiveStorageWriter into a new
// "NimboFS" container with LZ4 blocks or one uncompressed block.
//
// The incoming bytes are hostile: every size taken from them goes through the container readers'
// checks, and nothing is allocated for a size they claim before those bytes have arrived. The
// incoming buffer grows only with the bytes received, in 32 KB chunks that are recycled once
// consumed; in threaded re-encoding it is bounded, so a producer faster than the conversion
// waits for recycled chunks instead of growing memory.
//
// One producer thread calls AddData, then Finish. Threaded, one worker thread consumes; the
// incoming buffer is the only state both touch. The listener is called on the consuming thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Loading/FileSystem.h"

#include <atomic>
#include <cstdint>

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveStorageWriter;
class MemoryFileStream;
class StreamedMemoryFileData;

class ArchiveStorageConverterListener
{
public:
    virtual ~ArchiveStorageConverterListener() = default;
    // The header and block info are read: open the output here. False stops the conversion.
    virtual bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    // The node list is complete. False stops the conversion.
    virtual bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

class ArchiveStorageConverter
{
public:
    static constexpr uint32_t kTransferSize = 65536;
    static constexpr uint32_t kIncomingChunkSize = 32768;

    ArchiveStorageConverter(ArchiveStorageConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 accepted (threaded) or done, 1 more data needed (not threaded), -1 failure.
    int AddData(const uint8_t* data, uint32_t size);
    // From OnHeaderRead, once.
    bool OpenOutput(const core::string& path, CompressionType type, uint32_t blockSize);
    // After the last byte: completes the output file; the checksum is the writer's (0 for a copy).
    bool Finish(uint32_t* checksum);

    // The reader once its node list is known, else null.
    ArchiveStorageReader* GetReader() const;
    float GetProgress() const;
    uint64_t GetEstimatedSize() const;
    // The archive size the incoming header states; 0 until the header is read.
    uint64_t GetIncomingArchiveSize() const;
    void SetThreadPriority(int priority);
    bool NeedsRecompression(CompressionType type) const;

    // The incoming buffer's chunks allocated so far and its bound (0 while unbounded).
    uint32_t GetIncomingChunkCount() const;
    uint32_t GetIncomingChunkLimit() const { return m_IncomingChunkLimit.load(std::memory_order_acquire); }

private:
    int TryReadHeader();
    int ProcessData();
    int ReportDirectoryWhenKnown();
    int CopyRaw();
    int Reencode();
    void WaitForMoreData(uint64_t seen);
    void LiftBoundWhenFull();
    void ReleaseIncomingBefore(uint64_t position);
    static void* ConverterWorker(void* converter);

    ArchiveStorageConverterListener* m_Listener;
    StreamedMemoryFileData* m_Incoming;
    MemoryFileStream* m_IncomingStream;
    FileEntry m_IncomingEntry;
    std::atomic<uint64_t> m_Position;
    ArchiveStorageReader* m_Reader;
    std::atomic<uint64_t> m_BytesNeeded;
    std::atomic<uint64_t> m_Processed;
    std::atomic<uint64_t> m_Total;
    std::atomic<bool> m_HeaderRead;
    bool m_DirectoryReported;
    File* m_RawOutput;
    ArchiveStorageWriter* m_Writer;
    dynamic_array<uint8_t> m_Transfer;
    uint32_t m_BlockSize;
    Thread m_Worker;
    bool m_WorkerStarted;
    bool m_Threaded;
    std::atomic<bool> m_Finished;
    std::atomic<bool> m_Failed;
    // The producer marked the end of the incoming data.
    std::atomic<bool> m_InputEnded;
    std::atomic<uint32_t> m_IncomingChunkLimit;
    int m_Priority;
    // Incoming bytes at the last open of the reader that came up short.
    uint64_t m_FailedOpenSize;
    // Incoming bytes at the last header read that came up short.
    uint64_t m_FailedHeaderSize;
};
