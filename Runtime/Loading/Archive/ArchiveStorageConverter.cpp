/*
 * Turns an archive that arrives in pieces into an archive file, either copying its bytes unchanged
 * or decoding and re-encoding them. AddData appends to a shared buffer; ProcessData, on the
 * caller's thread or on a worker, reads header and directory, tells the listener and moves on as
 * far as the bytes allow. The listener has to call OpenOutput from one of its callbacks, or the
 * conversion fails. Consumed input is released on the way, so it can be read only once. Finish
 * ends the input, joins the worker, completes what is left and closes the output.
 */
#include "Runtime/Loading/Archive/ArchiveStorageConverter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveStorageWriter.h"
#include "Runtime/Loading/MemoryFileData.h"
#include "Runtime/Loading/MemoryFileStream.h"
#include "Runtime/Loading/StreamFileSystemHandler.h"

#include <algorithm>

namespace
{
// Fewer bytes cannot hold any signature and format word.
constexpr uint64_t kMinimumHeaderBytes = 12;
constexpr int kCompressionLevel = 1;

// Needing data is not an error: all progress is kept in members, and the next ProcessData call
// goes on from there.
enum ProcessResult
{
    kProcessDone = 0,
    kProcessNeedsData = 1,
    kProcessFailed = -1,
};
} // namespace

ArchiveStorageConverter::ArchiveStorageConverter(ArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Incoming(NIMBO_NEW(StreamedMemoryFileData, kMemFile, kMemFile)),
      m_IncomingStream(nullptr), m_Position(0), m_Reader(nullptr), m_BytesNeeded(0), m_Processed(0), m_Total(0),
      m_HeaderRead(false), m_DirectoryReported(false), m_RawOutput(nullptr), m_Writer(nullptr),
      m_Transfer(kMemFile), m_BlockSize(0), m_WorkerStarted(false), m_Threaded(threaded), m_Finished(false),
      m_Failed(false), m_InputEnded(false), m_IncomingChunkLimit(0), m_Priority(kNormalPriority), m_FailedOpenSize(0),
      m_FailedHeaderSize(0)
{
    if (!m_Threaded)
    {
        // Producer and consumer are one thread: waiting for bytes could never end.
        m_Incoming->SetReaderIsProducer(true);
        m_Incoming->SetBlocking(false);
    }
    // This stream reads the very buffer that AddData writes to. The header parser and the archive
    // reader reach it through the entry, so its position tells how far they have read.
    m_IncomingStream = NIMBO_NEW(MemoryFileStream, kMemFile, kMemFile, m_Incoming, kFileRead);
    MakeFileEntryForStream(m_IncomingEntry, kMemFile, m_IncomingStream, false);
}

// The order is fixed by who uses what: the worker stops first because it touches everything else,
// the reader goes before the stream it reads through, and the buffer goes last.
ArchiveStorageConverter::~ArchiveStorageConverter()
{
    if (m_WorkerStarted)
    {
        // The worker may be waiting for bytes that will not come; ending the waits first lets it
        // return, or the join would never finish.
        m_Incoming->SetBlocking(false);
        m_Worker.StopAndJoin(true);
        m_WorkerStarted = false;
    }
    if (m_RawOutput)
    {
        m_RawOutput->Close();
        NIMBO_DELETE(m_RawOutput, kMemFile);
    }
    NIMBO_DELETE(m_Writer, kMemFile);
    if (m_Reader)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
    }
    // Unbinding the entry frees its handler; the stream is ours.
    m_IncomingEntry = FileEntry();
    NIMBO_DELETE(m_IncomingStream, kMemFile);
    m_Incoming->Release();
}

// Without a worker the conversion advances inside this call and its result is returned. With one,
// done means only that the bytes were accepted; a failure shows in a later call or in Finish.
int ArchiveStorageConverter::AddData(const uint8_t* data, uint32_t size)
{
    if (m_Threaded && m_Failed.load(std::memory_order_acquire))
        return kProcessFailed;
    if (m_InputEnded.load(std::memory_order_acquire))
        return kProcessFailed;
    // A size of zero writes nothing but still drives the conversion on or starts the worker. With
    // a worker and a bounded buffer the write can wait until chunks are released.
    if (size != 0 && m_Incoming->Write(0, size, data) != size)
        return kProcessFailed;
    if (!m_Threaded)
        return ProcessData();
    // Asked again after the write, since the worker may have failed in the meantime.
    if (m_Finished.load(std::memory_order_acquire) && m_Failed.load(std::memory_order_acquire))
        return kProcessFailed;
    if (!m_WorkerStarted)
    {
        m_WorkerStarted = true;
        m_Worker.SetName("ArchiveStorageConverter");
        m_Worker.SetPriority(static_cast<ThreadPriority>(m_Priority));
        m_Worker.Start(&ArchiveStorageConverter::ConverterWorker, this);
    }
    return kProcessDone;
}

// Works in two stages: first the header alone tells where the tables end, then, once that many
// bytes are there, a reader is opened over them. A non-zero m_BytesNeeded marks the first stage as
// done, so later calls skip it.
int ArchiveStorageConverter::TryReadHeader()
{
    while (m_BytesNeeded.load(std::memory_order_relaxed) == 0 && m_Incoming->Size() > kMinimumHeaderBytes)
    {
        // A header is read from its start each time: after a short read, read it again only once
        // the bytes have doubled (or all have come), so a long header arriving in small pieces
        // costs in proportion to its bytes, not their square.
        const uint64_t arrived = m_Incoming->Size();
        // For example, a header that could not be read from 100 bytes is tried again at 200. Once
        // the input has ended no more bytes can come, so the wait is dropped and one last try
        // made.
        if (m_FailedHeaderSize != 0 && arrived < 2 * m_FailedHeaderSize && !m_InputEnded.load(std::memory_order_acquire))
            return kProcessNeedsData;
        File file;
        ArchiveStorageHeader header;
        int result = kArchiveReadFailed;
        if (file.Open(m_IncomingEntry, kFileRead))
            result = ReadArchiveHeader(file, 0, header);
        file.Close();
        // A format error is final, as more bytes cannot mend it. Any other failed read counts as a
        // header that has not fully arrived.
        if (result == kArchiveFormatError)
            return kProcessFailed;
        const uint64_t needed = result == kArchiveReadOk ? GetTablesEndOffset(header) : 0;
        if (needed == 0)
        {
            m_FailedHeaderSize = arrived;
            return kProcessNeedsData;
        }
        m_BytesNeeded.store(needed, std::memory_order_relaxed);
    }
    const uint64_t needed = m_BytesNeeded.load(std::memory_order_relaxed);
    const uint64_t arrived = m_Incoming->Size();
    if (needed == 0 || arrived < needed)
        return kProcessNeedsData;
    // A legacy stream's node list may lie past the tables: after a short read, try again only
    // once the bytes have doubled, so a list that never completes costs no more than its bytes.
    if (m_FailedOpenSize != 0 && arrived < 2 * m_FailedOpenSize && !m_InputEnded.load(std::memory_order_acquire))
        return kProcessNeedsData;

    // Each attempt gets a fresh reader, and one that failed is released, so m_Reader never points
    // to a half-opened archive.
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    const int result = reader->Initialize(m_IncomingEntry, 0);
    if (result != kArchiveReadOk)
    {
        reader->Release();
        m_FailedOpenSize = arrived;
        return result == kArchiveFormatError ? kProcessFailed : kProcessNeedsData;
    }
    m_Reader = reader;
    m_Position.store(m_IncomingStream->Position(), std::memory_order_relaxed);
    m_Processed.store(0, std::memory_order_relaxed);
    // The length of the decoded data, which is right for re-encoding. OpenOutput replaces it with
    // the container's own size when the bytes are copied unchanged.
    m_Total.store(reader->GetDataLength(), std::memory_order_relaxed);
    // Stored last and with release order: m_Reader is a plain pointer, and other threads may touch
    // it only after an acquiring load has seen this flag set.
    m_HeaderRead.store(true, std::memory_order_release);
    return kProcessDone;
}

// Tells the listener about the directory at most once. A directory still unknown also returns
// done, so callers can take any other result as the listener's refusal.
int ArchiveStorageConverter::ReportDirectoryWhenKnown()
{
    if (m_DirectoryReported || !m_Reader->IsDirectoryKnown())
        return kProcessDone;
    m_DirectoryReported = true;
    if (m_Listener && !m_Listener->OnDirectoryRead(*this, *m_Reader))
        return kProcessFailed;
    return kProcessDone;
}

int ArchiveStorageConverter::ProcessData()
{
    if (!m_HeaderRead.load(std::memory_order_acquire))
    {
        const int result = TryReadHeader();
        if (result != kProcessDone)
            return result;
        if (m_Listener && !m_Listener->OnHeaderRead(*this, *m_Reader))
            return kProcessFailed;
    }
    if (ReportDirectoryWhenKnown() != kProcessDone)
        return kProcessFailed;
    if (m_RawOutput)
        return CopyRaw();
    if (m_Writer)
        return Reencode();
    // The listener has had its callbacks and opened no output, so there is nowhere for the data to
    // go.
    return kProcessFailed;
}

void ArchiveStorageConverter::ReleaseIncomingBefore(uint64_t position)
{
    m_Position.store(position, std::memory_order_relaxed);
    m_Incoming->ReleaseBefore(position);
}

// Here m_Processed is an offset in the stored container, the same scale as the buffer, so it
// serves as read position and release point at once. A short read is written as it is and the loop
// goes on behind it; only a read of nothing waits for more input.
int ArchiveStorageConverter::CopyRaw()
{
    m_Transfer.resize_uninitialized(kTransferSize);
    uint64_t processed = m_Processed.load(std::memory_order_relaxed);
    const uint64_t total = m_Total.load(std::memory_order_relaxed);
    while (processed < total)
    {
        const uint64_t want = std::min<uint64_t>(kTransferSize, total - processed);
        uint64_t got = 0;
        if (!m_IncomingStream->ReadAt(processed, want, m_Transfer.data(), &got))
            return kProcessFailed;
        if (got == 0)
            return kProcessNeedsData;
        uint64_t written = 0;
        if (!m_RawOutput->Write(got, m_Transfer.data(), &written) || written != got)
            return kProcessFailed;
        processed += got;
        m_Processed.store(processed, std::memory_order_relaxed);
        ReleaseIncomingBefore(processed);
    }
    return kProcessDone;
}

// Here m_Processed counts decoded bytes. With 250 bytes in all and a block size of 100 the loop
// asks for 100, 100 and 50; a read that gives nothing means that the stored bytes behind the next
// part have not arrived, and a later call resumes at the same offset.
int ArchiveStorageConverter::Reencode()
{
    m_Transfer.resize_uninitialized(m_BlockSize);
    uint64_t processed = m_Processed.load(std::memory_order_relaxed);
    const uint64_t total = m_Total.load(std::memory_order_relaxed);
    while (processed < total)
    {
        const uint64_t want = std::min<uint64_t>(m_BlockSize, total - processed);
        uint64_t got = 0;
        if (!m_Reader->Read(processed, want, m_Transfer.data(), &got))
            return kProcessFailed;
        if (got == 0)
            return kProcessNeedsData;
        if (!m_Writer->AddData(m_Transfer.data(), static_cast<uint32_t>(got)))
            return kProcessFailed;
        processed += got;
        m_Processed.store(processed, std::memory_order_relaxed);
        // Release goes by the stream's position, not by processed: the buffer holds stored bytes,
        // and a decoded offset would free too much or too little of it.
        ReleaseIncomingBefore(m_IncomingStream->Position());
        // A legacy web stream learns its node list from the first bytes decoded.
        if (ReportDirectoryWhenKnown() != kProcessDone)
            return kProcessFailed;
    }
    return kProcessDone;
}

// Decides between copying and re-encoding; a single unsuitable block is enough for the latter. An
// archive without blocks needs no re-encoding, and without a reader the answer is true because
// nothing is known yet.
bool ArchiveStorageConverter::NeedsRecompression(CompressionType type) const
{
    if (m_Reader == nullptr)
        return true;
    for (const ArchiveBlock& block : m_Reader->GetBlocks().blocks)
    {
        const int blockType = block.GetCompressionType();
        if (block.IsStreamed() && blockType != kCompressionNone)
            return true;
        // LZ4HC output has the same format as LZ4 and is read by the same decoder, so HC blocks
        // satisfy a request for LZ4. The reverse does not hold: a request for HC re-encodes plain
        // LZ4 blocks.
        const bool matches = blockType == type || (type == kCompressionLz4 && blockType == kCompressionLz4HC);
        if (!matches)
            return true;
    }
    return false;
}

// Works only once the header has been read, and only until an output is open. On failure neither
// output member is set, so the call can be made again.
bool ArchiveStorageConverter::OpenOutput(const core::string& path, CompressionType type, uint32_t blockSize)
{
    if (m_Reader == nullptr || m_RawOutput != nullptr || m_Writer != nullptr)
        return false;
    if (NeedsRecompression(type))
    {
        m_BlockSize = blockSize == 0 ? kTransferSize : blockSize;
        ArchiveStorageWriter* writer = NIMBO_NEW(ArchiveStorageWriter, kMemFile);
        // The block is begun only if the file could be opened. Uncompressed data goes out as one
        // streamed block, compressed data in blocks of m_BlockSize.
        const bool begun = writer->Open(path, false) &&
                           (type != kCompressionNone ? writer->BeginBlock(type, kCompressionLevel, m_BlockSize)
                                                     : writer->BeginStreamedBlock(kCompressionNone, kCompressionLevel));
        if (!begun)
        {
            NIMBO_DELETE(writer, kMemFile);
            return false;
        }
        m_Writer = writer;
        // Only a separate producer can be made to wait. On a single thread a full buffer would
        // stop the very call that has to empty it.
        if (m_Threaded)
        {
            const uint64_t hint = m_Reader->GetBlockBufferHint();
            const uint64_t bytes = std::max<uint64_t>(m_BlockSize, 3 * hint) * 2;
            // With a block size of 100, a hint of 50 and chunks of 100 bytes, the larger of 100
            // and 150 is doubled to 300, which gives 300 / 100 + 2 = 5 chunks. The two extra ones
            // cover the remainder that the division drops, and the cap keeps the cast in range.
            const uint64_t chunks = std::min<uint64_t>(bytes / kIncomingChunkSize + 2, UINT32_MAX);
            m_IncomingChunkLimit.store(static_cast<uint32_t>(chunks), std::memory_order_release);
            m_Incoming->SetBlockLimit(static_cast<uint32_t>(chunks));
            m_Incoming->SetUnlimited(false);
        }
        return true;
    }

    File* output = NIMBO_NEW(File, kMemFile);
    if (!output->Open(FileEntry(path), kFileWrite))
    {
        output->Close();
        NIMBO_DELETE(output, kMemFile);
        ErrorString(Format("Unable to open archive file for writing: '%s'", path.c_str()));
        return false;
    }
    m_RawOutput = output;
    // The incoming container goes out unchanged, from its first byte.
    m_Total.store(m_Reader->GetHeader().archiveSize, std::memory_order_relaxed);
    return true;
}

// The byte read is thrown away and the result ignored, as the caller looks at the buffer afresh in
// any case.
void ArchiveStorageConverter::WaitForMoreData(uint64_t seen)
{
    // Returns once a byte past what was there is readable, or the input ended, or waits stopped.
    uint8_t byte;
    m_Incoming->Read(seen, 1, &byte);
}

void ArchiveStorageConverter::LiftBoundWhenFull()
{
    // Blocks that need more stored bytes than the bound holds (the tables claim what they like)
    // would leave the producer waiting for chunks and the worker for bytes: let the buffer grow
    // with what arrives instead.
    const uint32_t limit = m_IncomingChunkLimit.load(std::memory_order_acquire);
    if (limit == 0)
        return;
    // Memory is freed in whole chunks, so the position is rounded down to one. With chunks of 100,
    // a limit of 5 and position 250, two chunks are gone; at a size of 600 that leaves 400 held,
    // and 400 + 100 reaches 500, so the bound is lifted with one chunk still free.
    const uint64_t releasedChunk = m_Position.load(std::memory_order_relaxed) / kIncomingChunkSize;
    const uint64_t held = m_Incoming->Size() - releasedChunk * kIncomingChunkSize;
    if (held + kIncomingChunkSize >= uint64_t(limit) * kIncomingChunkSize)
    {
        // A limit of 0 marks the bound as lifted for good; later calls return at once.
        m_IncomingChunkLimit.store(0, std::memory_order_release);
        m_Incoming->SetUnlimited(true);
    }
}

void* ArchiveStorageConverter::ConverterWorker(void* argument)
{
    ArchiveStorageConverter& converter = *static_cast<ArchiveStorageConverter*>(argument);
    bool failed = false;
    bool completed = false;
    while (!converter.m_Worker.IsQuitRequested())
    {
        // Taken before processing, so bytes that arrive meanwhile lie past it and the wait below
        // returns at once instead of missing them.
        const uint64_t seen = converter.m_Incoming->Size();
        const int result = converter.ProcessData();
        if (result == kProcessDone)
        {
            completed = true;
            break;
        }
        if (result == kProcessFailed)
        {
            failed = true;
            break;
        }
        // Whatever is still missing can only come after what was there.
        if (converter.m_InputEnded.load(std::memory_order_acquire))
            break;
        converter.LiftBoundWhenFull();
        converter.WaitForMoreData(seen);
    }
    if (failed)
        converter.m_Failed.store(true, std::memory_order_release);
    // Leaving the loop because the input ended or a quit was requested sets neither flag; Finish
    // then does the remaining work on its own thread.
    if (failed || completed)
    {
        // Nothing reads the incoming bytes any more: a producer must never wait for chunks again.
        converter.m_Incoming->SetUnlimited(true);
        converter.m_Incoming->ReleaseBefore(UINT64_MAX);
    }
    // Stored after m_Failed, so a thread that sees the worker finished also sees whether it
    // failed.
    converter.m_Finished.store(true, std::memory_order_release);
    return nullptr;
}

// Returns true only if the output is complete and closed. The checksum is zeroed first and filled
// in only when re-encoding; after an unchanged copy it stays 0.
bool ArchiveStorageConverter::Finish(uint32_t* checksum)
{
    if (checksum)
        *checksum = 0;
    m_Incoming->Finish();
    m_InputEnded.store(true, std::memory_order_release);
    if (m_WorkerStarted)
    {
        m_Incoming->SetBlocking(false);
        m_Worker.StopAndJoin(true);
        m_WorkerStarted = false;
        if (m_Failed.load(std::memory_order_acquire))
            return false;
    }
    // Picks up whatever the worker left undone. If it had already completed, m_Processed equals
    // m_Total, the copy loop does not run and this returns done without touching the released
    // input.
    if (ProcessData() != kProcessDone)
        return false;

    if (m_RawOutput)
    {
        // The result of closing counts, since buffered data may fail to reach the disk only now.
        // The pointer is cleared so that the destructor does not close the file again.
        const bool closed = m_RawOutput->Close();
        NIMBO_DELETE(m_RawOutput, kMemFile);
        m_RawOutput = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        return true;
    }
    if (m_Writer == nullptr || !m_Reader->IsDirectoryKnown())
        return false;
    // Nodes are added at the end because a legacy stream may reveal them only while it is decoded.
    // Their offsets refer to the decoded data, which was written in the same order, so they carry
    // over unchanged.
    for (const ArchiveNode& node : m_Reader->GetNodes())
    {
        if (!m_Writer->AddNode(node.path, node.flags, node.offset, node.size))
            return false;
    }
    return m_Writer->Finish(checksum);
}

// Gives null until the directory is known too, so a caller never sees a reader whose node list is
// still being filled in.
ArchiveStorageReader* ArchiveStorageConverter::GetReader() const
{
    return m_HeaderRead.load(std::memory_order_acquire) && m_Reader->IsDirectoryKnown() ? m_Reader : nullptr;
}

// The share is of stored bytes for an unchanged copy and of decoded bytes for re-encoding. An
// archive with no data counts as complete, which also avoids a division by zero.
float ArchiveStorageConverter::GetProgress() const
{
    if (!m_HeaderRead.load(std::memory_order_acquire))
        return 0.0f;
    const uint64_t total = m_Total.load(std::memory_order_relaxed);
    if (total == 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(m_Processed.load(std::memory_order_relaxed)) /
                              static_cast<double>(total));
}

uint64_t ArchiveStorageConverter::GetIncomingArchiveSize() const
{
    return m_HeaderRead.load(std::memory_order_acquire) ? m_Reader->GetHeader().archiveSize : 0;
}

// With 1000 bytes of data, a header of 50, two blocks and one node with a 5-byte path, the sum is
// 1050 + 40 + 4 + 26 = 1120. Data counts at its decoded length, so savings from compression are
// not allowed for.
uint64_t ArchiveStorageConverter::GetEstimatedSize() const
{
    if (!m_HeaderRead.load(std::memory_order_acquire))
        return 0;
    // What a re-encoded copy holds: the data, the header, the block table and the directory.
    uint64_t size = m_Reader->GetDataLength() + ComputeArchiveHeaderLength(m_Reader->GetHeader());
    size += 20 + 10 * uint64_t(m_Reader->GetBlocks().blocks.size());
    size += 4;
    // A legacy web stream's node list is filled in on the consuming thread until it is known.
    if (m_Reader->IsDirectoryKnown())
    {
        for (const ArchiveNode& node : m_Reader->GetNodes())
            size += 21 + node.path.size();
    }
    return size;
}

// Before the worker exists the value is only kept, and AddData applies it at the start.
void ArchiveStorageConverter::SetThreadPriority(int priority)
{
    m_Priority = priority;
    if (m_WorkerStarted)
        m_Worker.SetPriority(static_cast<ThreadPriority>(priority));
}

uint32_t ArchiveStorageConverter::GetIncomingChunkCount() const
{
    return m_Incoming->GetAllocatedBlockCount();
}
