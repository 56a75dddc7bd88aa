/*
 * Serves reads at any offset of a container's decoded data stream, decoding only the blocks a read
 * touches. Initialize must succeed first: it loads the tables and turns block sizes into running
 * offsets. Read maps an offset to a block, and ReadFromBlock copies from the file for raw blocks
 * or from a cache entry filled whole or window by window. Threads share entries through their
 * users and busy fields. Where locks nest, the order is file, cache, decompressor mutex.
 * ArchiveNodeStream offers one node's byte range as a stream and holds the reader open until
 * closed.
 */
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ShardedCounter.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/MemoryFileData.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>

namespace
{
// Slots are indexed by compression type. Slot 0 stays empty, as GetDecompressor answers null for
// uncompressed data.
constexpr int kDecompressorSlots = 5;
// The stated position a web stream's reader skips its 8-byte length field after.
constexpr uint64_t kWebLengthFieldPosition = 5;
constexpr uint64_t kWebLengthFieldSize = 8;

// A stream never reaches further back than the bytes it produces, so a dictionary larger than
// the block decodes the same as one of the block's size; the stated size is the stream's own
// and would otherwise be allocated as it stands.
void CapLzmaDictionary(uint8_t* properties, size_t available, uint32_t uncompressedSize)
{
    // The dictionary size is the little-endian 32-bit value after the first property byte. For a
    // block of 100000 bytes (0x186A0) stating 64 MB, bytes 1 to 4 become A0 86 01 00. The cap
    // never goes below 4096.
    if (available < 5)
        return;
    const uint32_t stated = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) |
                            (uint32_t(properties[3]) << 16) | (uint32_t(properties[4]) << 24);
    const uint32_t cap = std::max<uint32_t>(uncompressedSize, 4096);
    if (stated <= cap)
        return;
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = static_cast<uint8_t>(cap >> (8 * i));
}
} // namespace

// One decoded block, or the current window of a streamed block.
struct StorageBlockCacheEntry
{
    // The block this entry belongs to, or -1 for none. It changes only under the cache mutex while
    // busy is set, but FindFilledEntry reads it without the mutex.
    std::atomic<int> blockIndex{-1};
    // Position within the decoded block of the window's first byte. It stays 0 for a block decoded
    // whole.
    uint32_t windowStart = 0;
    dynamic_array<uint8_t> window{kMemDynamicArray};
    // Readers holding the entry: those sharing one cached block each count on their own line,
    // so a read of a cached block writes nothing another reader's core holds.
    ShardedCounter users;
    // 1 while the entry is being filled or considered for reuse. For a streamed block it stays 1
    // for the reader's whole hold, because reading moves the window and so cannot be shared.
    std::atomic<int> busy{0};
    // Stamp taken from the rising m_UseCounter. The free entry with the smallest stamp is reused
    // first.
    std::atomic<int> lastUse{0};
    // The streaming state and the type of the decoder it belongs to.
    void* streamState = nullptr;
    int streamType = -1;
    dynamic_array<uint8_t> compressed{kMemDynamicArray};
    // compressedConsumed counts bytes of the current input buffer already given to the decoder,
    // while compressedFetched counts bytes read from the block's stored data since its start.
    uint32_t compressedConsumed = 0;
    uint32_t compressedFetched = 0;
};

ArchiveStorageReader::ArchiveStorageReader(MemoryLabel label)
    : SharedObject(label), m_UncompressedOffsets(kMemFile), m_CompressedOffsets(kMemFile), m_BlockBufferHint(0),
      m_DirectoryCollector(nullptr), m_DirectoryKnown(false), m_File(nullptr), m_DataPosition(0), m_OpenCount(0),
      m_WebHeaderSkip(false), m_CacheEntries(kMemFile), m_FilledEntries(kMemFile), m_UseCounter(0), m_Decompressors(), m_DecodeCount(0)
{
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    // Must come before the decompressors are deleted, since open streaming states are ended
    // through them.
    FreeCacheEntries();
    for (Decompressor*& decompressor : m_Decompressors)
    {
        NIMBO_DELETE(decompressor, kMemFile);
        decompressor = nullptr;
    }
    NIMBO_DELETE(m_File, kMemFile);
    NIMBO_DELETE(m_DirectoryCollector, kMemFile);
}

int ArchiveStorageReader::InitializeFromPath(const core::string& path, uint64_t start)
{
    return Initialize(FileEntry(path.c_str()), start);
}

// On success the open made here stays counted, so the file and the cache live until a matching
// CloseFile. Each failure path gives that open back. The members describing the container are set
// only after all checks have passed.
int ArchiveStorageReader::Initialize(const FileEntry& entry, uint64_t start)
{
    m_Entry = entry;
    if (!OpenFile())
    {
        // OpenFile counts the attempt even when it fails, so the count must be taken back here
        // too.
        CloseFile();
        return kArchiveFormatError;
    }

    ArchiveStorageTables tables;
    int result;
    {
        Mutex::AutoLock lock(m_FileMutex);
        result = ReadArchiveStorageTables(*m_File, start, tables);
    }
    // Keeps the sum in m_DataPosition below from wrapping to a small position.
    if (result == kArchiveReadOk && tables.dataOffset > std::numeric_limits<uint64_t>::max() - start)
        result = kArchiveReadFailed;
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveFormatError)
            ErrorString(Format("Unable to read header from archive file: %s", m_Entry.GetPath()));
        CloseFile();
        return result;
    }

    // A block's stated size sizes its decoding buffer: it must be one its stored bytes can decode to.
    for (const ArchiveBlock& block : tables.blocks.blocks)
    {
        const int type = block.GetCompressionType();
        const bool raw = type == kCompressionNone || (!block.IsStreamed() && block.compressedSize == block.uncompressedSize);
        if (!raw && !ArchiveDecodedSizeIsPossible(type, block.compressedSize, block.uncompressedSize, !block.IsStreamed()))
        {
            ErrorString(Format("Unable to read header from archive file: %s", m_Entry.GetPath()));
            CloseFile();
            return kArchiveFormatError;
        }
    }

    m_Header = tables.header;
    m_Blocks = tables.blocks;
    m_Nodes.swap(tables.nodes);
    m_DirectoryKnown.store(tables.directoryKnown, std::memory_order_release);
    m_DataPosition = start + tables.dataOffset;
    dynamic_array<ArchiveBlock>& blocks = m_Blocks.blocks;
    if (m_Header.signature == "NimboWeb" && !blocks.empty() && blocks[0].compressedSize >= 9)
    {
        // A legacy web stream has an 8-byte length between its 5 property bytes and the coded
        // data, and the decoder is not given it. The block therefore counts as 8 bytes shorter and
        // ReadCompressed jumps the gap. The minimum of 9 leaves at least one byte, so the
        // subtraction cannot wrap.
        m_WebHeaderSkip = true;
        blocks[0].compressedSize -= kWebLengthFieldSize;
    }

    // One entry more than there are blocks, the last being the total. Decoded sizes 1024, 1024 and
    // 428 give 0, 1024, 2048, 2476, so block i covers offsets [i] up to [i + 1].
    m_UncompressedOffsets.resize_uninitialized(blocks.size() + 1);
    m_CompressedOffsets.resize_uninitialized(blocks.size() + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + blocks[i].uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + blocks[i].compressedSize;
    }
    m_FilledEntries.clear();
    m_FilledEntries.resize_initialized(blocks.size(), nullptr);

    // Estimates the decoded size of the largest stored block (at least 64 KB) at the best
    // compression ratio found. With 65536 stored bytes and a ratio of 0.5 the hint is 131072. With
    // no blocks the ratio stays FLT_MAX and the hint becomes 0.
    double hint = 65536.0;
    double ratio = FLT_MAX;
    for (const ArchiveBlock& block : blocks)
    {
        if (!block.IsStreamed())
            hint = std::max(hint, static_cast<double>(block.compressedSize));
        if (block.uncompressedSize != 0)
            ratio = std::min(ratio, static_cast<double>(static_cast<float>(block.compressedSize) /
                                                        static_cast<float>(block.uncompressedSize)));
    }
    // A block that stores nothing for its bytes would make the hint unbounded.
    const double scaled = ratio > 0.0 ? hint / ratio : static_cast<double>(UINT32_MAX);
    m_BlockBufferHint = static_cast<uint64_t>(std::min(scaled, static_cast<double>(UINT32_MAX)));
    return kArchiveReadOk;
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const ArchiveBlock& block : m_Blocks.blocks)
    {
        if (block.IsStreamed() && block.GetCompressionType() != kCompressionNone)
            return true;
    }
    return false;
}

// Opens are counted and only the first touches the file. The count rises even on failure, so every
// call needs its CloseFile, whatever it returned.
bool ArchiveStorageReader::OpenFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount++ != 0)
        return m_File != nullptr;
    m_File = NIMBO_NEW(File, kMemFile);
    if (!m_File->Open(m_Entry, kFileRead))
    {
        ErrorString(Format("Unable to open archive file: %s", m_Entry.GetPath()));
        NIMBO_DELETE(m_File, kMemFile);
        m_File = nullptr;
        return false;
    }
    return true;
}

// Surplus calls are ignored. The last close also drops the decoded blocks, taking the cache mutex
// while holding the file mutex. Code holding the cache mutex must therefore not take the file
// mutex.
void ArchiveStorageReader::CloseFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0 || --m_OpenCount != 0)
        return;
    NIMBO_DELETE(m_File, kMemFile);
    m_File = nullptr;
    // Decoded blocks live only while the container is open.
    FreeCacheEntries();
}

// Deletes entries without looking at users or busy, so no read may be running when the last close
// happens.
void ArchiveStorageReader::FreeCacheEntries()
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (StorageBlockCacheEntry* entry : m_CacheEntries)
    {
        if (entry->streamState != nullptr)
        {
            if (Decompressor* decompressor = GetDecompressor(entry->streamType))
                decompressor->EndStreaming(entry->streamState);
        }
        NIMBO_DELETE(entry, kMemFile);
    }
    m_CacheEntries.clear();
    for (StorageBlockCacheEntry*& filled : m_FilledEntries)
        std::atomic_ref<StorageBlockCacheEntry*>(filled).store(nullptr, std::memory_order_relaxed);
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_CacheEntries.size();
}

// Creates the decompressor for a type on first use and keeps it until the reader is destroyed. If
// creation yields none, the slot stays null and the next call tries again.
Decompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type <= kCompressionNone || type >= kDecompressorSlots)
        return nullptr;
    Mutex::AutoLock lock(m_DecompressorMutex);
    if (m_Decompressors[type] == nullptr)
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}

// Counts from the given stored offset to the end of the file, not of the block. The file size is
// asked for each time, because a container may still be arriving.
uint64_t ArchiveStorageReader::StoredBytesAvailable(uint64_t offset)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_File == nullptr)
        return 0;
    const uint64_t size = m_File->Size();
    const uint64_t skip = m_WebHeaderSkip && offset >= kWebLengthFieldPosition ? kWebLengthFieldSize : 0;
    const uint64_t at = m_DataPosition + offset + skip;
    return at < size ? size - at : 0;
}

// Reads stored bytes at an offset relative to the first block. A short read is still true with
// fewer bytes in bytesRead, while false means the file is not open or a read failed. Callers tell
// "not there yet" from an error by this.
bool ArchiveStorageReader::ReadCompressed(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    Mutex::AutoLock lock(m_FileMutex);
    if (m_File == nullptr)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (m_WebHeaderSkip)
    {
        // The stream's properties lie below the skipped length field, everything else after it.
        if (offset < kWebLengthFieldPosition)
        {
            // With the length field skipped, a read of 20 bytes at 0 takes 5 bytes from 0 to 4 and
            // the other 15 from position 13 on.
            const uint64_t head = std::min(size, kWebLengthFieldPosition - offset);
            uint64_t got = 0;
            if (!m_File->ReadAt(m_DataPosition + offset, head, out, &got))
                return false;
            *bytesRead = got;
            // After a short head the rest is not tried: its bytes would land behind a gap in the
            // buffer.
            if (got < head || head == size)
                return true;
            out += head;
            size -= head;
            offset += head;
        }
        offset += kWebLengthFieldSize;
    }
    uint64_t got = 0;
    if (!m_File->ReadAt(m_DataPosition + offset, size, out, &got))
        return false;
    *bytesRead += got;
    return true;
}

// Fails for an offset at or past the end of the stream, but a read that merely runs past the end
// is true with fewer bytes. When a block fails, bytesRead still gives what the earlier blocks
// delivered.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_UncompressedOffsets.empty() || offset >= m_UncompressedOffsets.back())
        return false;
    const size_t blockCount = m_Blocks.blocks.size();
    // Takes the last block starting at or before the offset. With offsets 0, 1024, 2048, offset
    // 1024 gives index 2 and so block 1. Empty blocks repeat an offset and the search lands behind
    // the repeats, so the first block is never an empty one.
    size_t block = std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), offset) -
                   m_UncompressedOffsets.begin() - 1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    bool first = true;
    for (; done < size && block < blockCount; ++block, first = false)
    {
        const uint64_t blockStart = m_UncompressedOffsets[block];
        const uint64_t blockSize = m_UncompressedOffsets[block + 1] - blockStart;
        if (blockSize == 0)
            continue;
        // Only the first block is entered in its middle; the later ones continue from their start.
        const uint32_t inBlock = first ? static_cast<uint32_t>(offset - blockStart) : 0;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(blockSize - inBlock, size - done));
        uint32_t copied = 0;
        if (!ReadFromBlock(block, inBlock, want, out + done, &copied))
        {
            if (bytesRead)
                *bytesRead = done;
            return false;
        }
        done += copied;
        // Bytes not there yet end the read: what follows cannot be contiguous with it.
        if (copied < want)
            break;
    }
    // A legacy web stream keeps its node list at the start of its decoded data, so reads made for
    // other reasons fill in the directory as they pass over it.
    if (done > 0 && !IsDirectoryKnown())
        CollectDirectory(offset, out, done);
    if (bytesRead)
        *bytesRead = done;
    return true;
}

// Copies from one block and may deliver less than asked. True with a short count means the
// remaining bytes are not available, while false means reading or decoding failed.
bool ArchiveStorageReader::ReadFromBlock(size_t blockIndex, uint32_t inBlockOffset, uint32_t size,
                                         uint8_t* destination, uint32_t* copied)
{
    *copied = 0;
    const ArchiveBlock& block = m_Blocks.blocks[blockIndex];
    if (block.GetCompressionType() == kCompressionNone)
    {
        // Stored raw: never read past the bytes the block itself stores.
        const uint32_t stored = inBlockOffset < block.compressedSize ? block.compressedSize - inBlockOffset : 0;
        uint64_t got = 0;
        const bool ok =
            ReadCompressed(m_CompressedOffsets[blockIndex] + inBlockOffset, std::min(size, stored), destination, &got);
        *copied = static_cast<uint32_t>(got);
        return ok;
    }

    const bool streamed = block.IsStreamed();
    int status = kFillOk;
    // Only blocks decoded whole appear in the lock-free table. A streamed entry has one moving
    // window and must be claimed through AcquireEntry.
    StorageBlockCacheEntry* entry = streamed ? nullptr : FindFilledEntry(blockIndex);
    if (entry == nullptr)
        entry = AcquireEntry(blockIndex, inBlockOffset, &status);
    // Stored bytes that have not arrived are not an error: the read succeeds with nothing copied
    // and can be repeated later.
    if (entry == nullptr)
        return status == kFillIncomplete;

    uint64_t position = inBlockOffset;
    bool incomplete = false;
    // A whole block is served by one pass. A streamed block advances window by window: those
    // before the position are decoded and passed over, and those overlapping it are copied. The
    // position never lies before the window, because AcquireEntry hands out no such entry.
    while (*copied < size)
    {
        const uint64_t windowStart = entry->windowStart;
        const uint64_t windowEnd = windowStart + entry->window.size();
        if (position >= windowStart && position < windowEnd)
        {
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(windowEnd - position, size - *copied));
            std::memcpy(destination + *copied, entry->window.data() + (position - windowStart), count);
            *copied += count;
            position += count;
            continue;
        }
        // An incomplete window is still copied from once, and the loop then ends here instead of
        // asking the decoder again for bytes that are not there.
        if (!streamed || incomplete || windowEnd >= block.uncompressedSize)
            break;
        status = DecompressStreamedWindow(*entry);
        if (status < 0)
            break;
        incomplete = status == kFillIncomplete;
    }
    // Gives back what FindFilledEntry or AcquireEntry took. A shared block needs only the user
    // count lowered, while a streamed entry must also clear busy or nobody could claim it again.
    entry->users.Subtract();
    if (streamed)
        entry->busy.store(0, std::memory_order_release);
    return status >= 0;
}

// A filled block is shared without the cache mutex. Counting oneself a user and then seeing the
// entry still filled with this block pairs with an eviction's marking it busy and then seeing no
// users: whichever comes second in the one order of these operations sees the other and backs off.
StorageBlockCacheEntry* ArchiveStorageReader::FindFilledEntry(size_t blockIndex)
{
    // The pointer may be out of date, but entries are reused and not deleted while the container
    // is open, so reading through it is valid. The checks below find out whether it still holds
    // this block.
    StorageBlockCacheEntry* entry =
        std::atomic_ref<StorageBlockCacheEntry*>(m_FilledEntries[blockIndex]).load(std::memory_order_acquire);
    if (entry == nullptr)
        return nullptr;
    entry->users.Add();
    if (entry->blockIndex.load(std::memory_order_seq_cst) != static_cast<int>(blockIndex) ||
        entry->busy.load(std::memory_order_seq_cst) != 0)
    {
        // Backing off costs little: the caller goes on to AcquireEntry, which settles the matter
        // under the mutex.
        entry->users.Subtract();
        return nullptr;
    }
    // The last-use stamp moves only when another entry was used since: readers sharing the most
    // recent block write nothing.
    if (entry->lastUse.load(std::memory_order_relaxed) != m_UseCounter.load(std::memory_order_relaxed))
        entry->lastUse.store(m_UseCounter.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return entry;
}

// Returns an entry with the caller counted as a user, and for a streamed block with busy still
// set; ReadFromBlock undoes both. A null result leaves the reason in status. Several entries may
// stream the same block at different positions, but a whole block is held by one entry.
StorageBlockCacheEntry* ArchiveStorageReader::AcquireEntry(size_t blockIndex, uint32_t inBlockOffset, int* status)
{
    const int block = static_cast<int>(blockIndex);
    const bool streamed = m_Blocks.blocks[blockIndex].IsStreamed();
    for (;;)
    {
        // Finding and claiming happen under one hold of the cache mutex, so two readers of a
        // block that is not cached yet never both decode it.
        m_CacheMutex.Lock();
        bool retry = false;
        for (StorageBlockCacheEntry* entry : m_CacheEntries)
        {
            if (entry->blockIndex != block)
                continue;
            if (!streamed)
            {
                // Counted before busy is looked at, so the entry cannot be given to another block
                // between the end of its filling and our use of it.
                entry->users.Add();
                if (entry->busy.load(std::memory_order_seq_cst) == 0)
                {
                    // Filled already, and a failed filling frees the entry before it clears busy:
                    // stamped in this hold of the mutex, without the wait's second one.
                    entry->lastUse.store(++m_UseCounter, std::memory_order_relaxed);
                    m_CacheMutex.Unlock();
                    return entry;
                }
                // The wait must not hold the mutex: a filler whose decoding failed needs it to
                // clear busy, and both threads would wait forever.
                m_CacheMutex.Unlock();
                while (entry->busy.load(std::memory_order_acquire) != 0)
                    Thread::Sleep(0.01);
                m_CacheMutex.Lock();
                if (entry->blockIndex != block)
                {
                    // Its filling failed: try to fill one ourselves.
                    entry->users.Subtract();
                    retry = true;
                    break;
                }
                entry->lastUse.store(++m_UseCounter, std::memory_order_relaxed);
                m_CacheMutex.Unlock();
                return entry;
            }
            int expected = 0;
            if (entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            {
                // The decoder only moves forward, so an offset before the window cannot be served.
                // With a window at 1000 of 500 bytes, offsets 1000 to 1500 are accepted. 1500 is
                // included because a sequential read goes on with the next window; 999 and 1501
                // start over from the block's beginning.
                if (entry->windowStart <= inBlockOffset &&
                    inBlockOffset <= uint64_t(entry->windowStart) + entry->window.size())
                {
                    entry->users.Add();
                    entry->lastUse.store(++m_UseCounter, std::memory_order_relaxed);
                    m_CacheMutex.Unlock();
                    return entry;
                }
                entry->busy.store(0, std::memory_order_release);
            }
        }
        if (retry)
        {
            m_CacheMutex.Unlock();
            continue;
        }

        // Looks for the least recently used entry that nobody holds. Each candidate is marked busy
        // while compared and only the best so far stays marked. One reader moving from block to
        // block therefore keeps reusing a single entry.
        StorageBlockCacheEntry* chosen = nullptr;
        for (StorageBlockCacheEntry* entry : m_CacheEntries)
        {
            int expected = 0;
            if (entry->users.AnyNonZero() || !entry->busy.compare_exchange_strong(expected, 1, std::memory_order_seq_cst))
                continue;
            // The second look is needed: a lock-free reader may have counted itself between the
            // first look and the marking. Having marked first, we see that reader here, or it sees
            // busy and leaves.
            if (entry->users.AnyNonZero())
            {
                entry->busy.store(0, std::memory_order_release);
                continue;
            }
            if (chosen == nullptr || entry->lastUse.load(std::memory_order_relaxed) < chosen->lastUse.load(std::memory_order_relaxed))
            {
                if (chosen)
                    chosen->busy.store(0, std::memory_order_release);
                chosen = entry;
            }
            else
                entry->busy.store(0, std::memory_order_release);
        }
        // A new entry is made only when none could be claimed, so the cache grows with the number
        // of simultaneous holders and not with the number of blocks.
        if (chosen == nullptr)
        {
            chosen = NIMBO_NEW(StorageBlockCacheEntry, kMemFile);
            if (chosen == nullptr)
            {
                m_CacheMutex.Unlock();
                *status = kFillDecodeFailed;
                return nullptr;
            }
            chosen->busy.store(1, std::memory_order_relaxed);
            chosen->lastUse.store(++m_UseCounter, std::memory_order_relaxed);
            m_CacheEntries.push_back(chosen);
        }
        // The block index is set while the mutex is held and busy is 1, so other readers of a
        // whole block find this entry and wait instead of decoding it again.
        AssignCacheEntry(*chosen, block);
        chosen->users.Add();
        m_CacheMutex.Unlock();

        // Decoding runs outside the cache mutex, since it takes the file mutex and may last long.
        // Busy keeps the entry ours meanwhile.
        const int result = streamed ? DecompressStreamedWindow(*chosen) : DecompressBlock(*chosen);
        // A partly filled window is usable and its decoder can continue, so it is kept. A whole
        // block with bytes missing counts as a failed filling and is tried again by the next read.
        if (result == kFillOk || (result == kFillIncomplete && streamed))
        {
            if (!streamed)
            {
                // Busy is cleared before the entry is published, so readers coming through the
                // table do not meet it and fall back to the mutex. Our own user count prevents
                // reuse in between.
                chosen->busy.store(0, std::memory_order_release);
                std::atomic_ref<StorageBlockCacheEntry*>(m_FilledEntries[blockIndex]).store(chosen, std::memory_order_release);
            }
            return chosen;
        }
        m_CacheMutex.Lock();
        // The index goes to -1 before busy is cleared. Waiting readers see busy end, find the
        // index changed and try a filling of their own.
        AssignCacheEntry(*chosen, -1);
        chosen->users.Subtract();
        chosen->busy.store(0, std::memory_order_release);
        m_CacheMutex.Unlock();
        *status = result;
        return nullptr;
    }
}

// Ties the entry to a block, or to none with -1, and empties its buffers. The caller holds the
// cache mutex and has the entry marked busy.
void ArchiveStorageReader::AssignCacheEntry(StorageBlockCacheEntry& entry, int block)
{
    int newStreamType = -1;
    if (block >= 0)
    {
        const ArchiveBlock& info = m_Blocks.blocks[block];
        if (info.IsStreamed() && info.GetCompressionType() != kCompressionNone)
            newStreamType = info.GetCompressionType();
    }
    // A streaming state is kept only if the next block streams with the same type. Otherwise it is
    // ended by the decoder type that made it.
    if (entry.streamState != nullptr && entry.streamType != newStreamType)
    {
        if (Decompressor* decompressor = GetDecompressor(entry.streamType))
            decompressor->EndStreaming(entry.streamState);
        entry.streamState = nullptr;
        entry.streamType = -1;
    }
    // Shared readers find the entry through its block no more; those that found it before see
    // the new index (or busy) and back off.
    const int previous = entry.blockIndex.load(std::memory_order_relaxed);
    if (previous >= 0)
    {
        // The slot is cleared only if it still points to this entry. For a streamed block it was
        // never set, and the exchange simply fails.
        StorageBlockCacheEntry* expected = &entry;
        std::atomic_ref<StorageBlockCacheEntry*>(m_FilledEntries[previous])
            .compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
    }
    entry.blockIndex.store(block, std::memory_order_seq_cst);
    entry.windowStart = 0;
    entry.window.resize_uninitialized(0);
    if (newStreamType >= 0)
    {
        // The decoder resets a state it already made.
        Decompressor* decompressor = GetDecompressor(newStreamType);
        if (decompressor && decompressor->StartStreaming(&entry.streamState))
            entry.streamType = newStreamType;
    }
    entry.compressed.resize_uninitialized(0);
    entry.compressedConsumed = 0;
    entry.compressedFetched = 0;
    entry.lastUse.store(++m_UseCounter, std::memory_order_relaxed);
}

// Decodes a whole block into the window in one go. Entry and buffers belong to the caller through
// busy, so no lock is held across the decoding.
int ArchiveStorageReader::DecompressBlock(StorageBlockCacheEntry& entry)
{
    const ArchiveBlock& block = m_Blocks.blocks[entry.blockIndex];
    const int type = block.GetCompressionType();
    Decompressor* decompressor = GetDecompressor(type);
    if (decompressor == nullptr && type != kCompressionNone)
        return kFillDecodeFailed;
    // Equal stored and decoded sizes mean the block was stored as it is, even though its flags
    // name a compression type.
    const bool raw = decompressor == nullptr || block.compressedSize == block.uncompressedSize;
    if (!raw && !ArchiveDecodedSizeIsPossible(type, block.compressedSize, block.uncompressedSize, true))
        return kFillDecodeFailed;

    const uint64_t storedAt = m_CompressedOffsets[entry.blockIndex];
    // Nothing is allocated for a block whose stored bytes are not all in the file yet.
    if (StoredBytesAvailable(storedAt) < block.compressedSize)
        return kFillIncomplete;
    if (!entry.window.try_resize_uninitialized(block.uncompressedSize))
        return kFillDecodeFailed;
    uint64_t got = 0;
    if (raw)
    {
        if (!ReadCompressed(storedAt, block.compressedSize, entry.window.data(), &got))
            return kFillReadFailed;
        if (got < block.compressedSize)
            return kFillIncomplete;
    }
    else
    {
        if (!entry.compressed.try_resize_uninitialized(block.compressedSize))
            return kFillDecodeFailed;
        if (!ReadCompressed(storedAt, block.compressedSize, entry.compressed.data(), &got))
            return kFillReadFailed;
        if (got < block.compressedSize)
            return kFillIncomplete;
        size_t sourceSize = block.compressedSize;
        size_t produced = block.uncompressedSize;
        // Exactly the stated size is required. The running offsets are built from it, and a
        // shorter result would leave uninitialised bytes at the window's end.
        if (!decompressor->Decompress(entry.compressed.data(), &sourceSize, entry.window.data(), &produced) ||
            produced != block.uncompressedSize)
            return kFillDecodeFailed;
    }
    entry.windowStart = 0;
    m_DecodeCount.fetch_add(1, std::memory_order_relaxed);
    return kFillOk;
}

// Replaces the window with the one after it. Input buffer, counters and decoder state carry over
// between calls, so windows must be taken in order. After an incomplete call the next one resumes
// right behind the bytes produced.
int ArchiveStorageReader::DecompressStreamedWindow(StorageBlockCacheEntry& entry)
{
    const ArchiveBlock& block = m_Blocks.blocks[entry.blockIndex];
    Decompressor* decompressor = GetDecompressor(block.GetCompressionType());
    if (decompressor == nullptr || entry.streamState == nullptr)
        return kFillDecodeFailed;
    // A new entry has an empty window and so starts at 0. If the last window began at 1000 and got
    // only 300 bytes, the next begins at 1300.
    entry.windowStart += static_cast<uint32_t>(entry.window.size());
    const uint32_t left = block.uncompressedSize - entry.windowStart;
    const uint32_t length = std::min<uint32_t>(left, kStreamWindowSize);
    const bool completesBlock = length == left;
    entry.window.resize_uninitialized(length);
    const uint64_t storedAt = m_CompressedOffsets[entry.blockIndex];

    uint32_t produced = 0;
    int status = kFillOk;
    while (produced < length)
    {
        // Input is fetched only once the buffer is used up, because the new bytes overwrite it.
        if (entry.compressedConsumed == entry.compressed.size())
        {
            // All stored bytes are used but the block is still short of its stated size, so the
            // window ends with what was produced.
            if (entry.compressedFetched >= block.compressedSize)
            {
                status = kFillIncomplete;
                break;
            }
            const uint32_t want = std::min<uint32_t>(block.compressedSize - entry.compressedFetched, kStreamWindowSize);
            entry.compressed.resize_uninitialized(want);
            uint64_t got = 0;
            if (!ReadCompressed(storedAt + entry.compressedFetched, want, entry.compressed.data(), &got))
            {
                entry.window.resize_uninitialized(produced);
                return kFillReadFailed;
            }
            // Cut to the bytes really read, or the decoder would be fed uninitialised ones after a
            // short read.
            entry.compressed.resize_uninitialized(static_cast<size_t>(got));
            // Only the first fetch begins with the LZMA properties; later input is coded data and
            // must not be altered.
            if (entry.compressedFetched == 0 && block.GetCompressionType() == kCompressionLzma)
                CapLzmaDictionary(entry.compressed.data(), entry.compressed.size(), block.uncompressedSize);
            entry.compressedConsumed = 0;
            entry.compressedFetched += static_cast<uint32_t>(got);
            // Nothing has arrived beyond this point. The empty buffer makes the next call fetch
            // again from the same stored position.
            if (got == 0)
            {
                status = kFillIncomplete;
                break;
            }
        }
        // Both sizes go in as the room offered and come back as the amounts taken and produced.
        size_t sourceSize = entry.compressed.size() - entry.compressedConsumed;
        size_t destinationSize = length - produced;
        // The decoder is told of the end only when the last stored byte is fetched and this window
        // reaches the end of the block. An earlier window still has output to follow.
        const bool end = entry.compressedFetched == block.compressedSize && completesBlock;
        if (!decompressor->DecompressStreaming(entry.streamState, entry.compressed.data() + entry.compressedConsumed,
                                               &sourceSize, entry.window.data() + produced, &destinationSize, end))
        {
            entry.window.resize_uninitialized(produced);
            return kFillDecodeFailed;
        }
        // With neither input taken nor output made, another round would do the same, so the loop
        // would not end.
        if (sourceSize == 0 && destinationSize == 0)
        {
            status = kFillIncomplete;
            break;
        }
        entry.compressedConsumed += static_cast<uint32_t>(sourceSize);
        produced += static_cast<uint32_t>(destinationSize);
    }
    entry.window.resize_uninitialized(produced);
    m_DecodeCount.fetch_add(1, std::memory_order_relaxed);
    return status;
}

// Gathers the decoded start of a legacy web stream until its node list can be parsed. Reads may
// come from several threads and in any order, so the known flag is checked again under the mutex.
void ArchiveStorageReader::CollectDirectory(uint64_t offset, const uint8_t* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_DirectoryMutex);
    if (IsDirectoryKnown())
        return;
    ArchiveNodeList nodes;
    // If the first read already covers the whole list, it is parsed in place and no collector is
    // made.
    if (m_DirectoryCollector == nullptr && offset == 0 && ReadLegacyNodeList(bytes, size, nodes) == kArchiveReadOk)
    {
        m_Nodes.swap(nodes);
        // Set after the swap and with release order, so a thread that sees the flag through an
        // acquire load also sees the finished list.
        m_DirectoryKnown.store(true, std::memory_order_release);
        return;
    }
    if (m_DirectoryCollector == nullptr)
        m_DirectoryCollector = NIMBO_NEW(MemoryFileStream, kMemFile, kMemFile, nullptr, kFileReadWrite);
    // The list is parsed from a gap-free start: bytes beyond what was gathered are left out.
    if (offset > m_DirectoryCollector->Size())
        return;
    uint64_t written = 0;
    m_DirectoryCollector->WriteAt(offset, size, bytes, &written);
    MemoryFileData* data = m_DirectoryCollector->GetData();
    void* gathered = nullptr;
    if (data == nullptr || !data->Lock(&gathered))
        return;
    // Parses from the beginning again after each addition. Any result but success keeps the bytes
    // gathered for the next attempt.
    const int result = ReadLegacyNodeList(static_cast<const uint8_t*>(gathered), data->Size(), nodes);
    data->Unlock(gathered);
    if (result != kArchiveReadOk)
        return;
    m_Nodes.swap(nodes);
    m_DirectoryKnown.store(true, std::memory_order_release);
    NIMBO_DELETE(m_DirectoryCollector, kMemFile);
    m_DirectoryCollector = nullptr;
}

// ---------------------------------------------------------------------------------------------
// ArchiveNodeStream

ArchiveNodeStream::ArchiveNodeStream(ArchiveStorageReader* reader, const ArchiveNode& node)
    : m_Reader(reader), m_Offset(node.offset), m_Size(node.size), m_Position(0)
{
    if (m_Reader == nullptr)
        return;
    // The reference keeps the reader alive and the open keeps its file and cache. If opening fails
    // both are given back and the null reader makes every later read fail.
    m_Reader->AddRef();
    if (!m_Reader->OpenFile())
    {
        m_Reader->CloseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
}

ArchiveNodeStream::~ArchiveNodeStream()
{
    Close();
}

bool ArchiveNodeStream::Close()
{
    if (m_Reader == nullptr)
        return true;
    // The file is closed before the reference is released, since the release may destroy the
    // reader. The pointer is then cleared, so a second Close or the destructor does nothing.
    m_Reader->CloseFile();
    m_Reader->Release();
    m_Reader = nullptr;
    return true;
}

bool ArchiveNodeStream::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

// Reads relative to the node and moves the stream position to the end of what was read, so it also
// affects a following Read. A failed read leaves the position as it was. Nothing guards the
// position, so threads need a stream each.
bool ArchiveNodeStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_Reader == nullptr || position > m_Size)
        return false;
    // A node that claims bytes past the end of the data stream is refused whole.
    if (m_Offset > m_Reader->GetDataLength() || m_Size > m_Reader->GetDataLength() - m_Offset)
        return false;
    const uint64_t count = std::min(size, m_Size - position);
    uint64_t got = 0;
    // A read at the node's very end gives 0 bytes and succeeds. It must not reach the reader,
    // which refuses an offset equal to the data length, as it would be for the last node.
    if (count != 0 && !m_Reader->Read(m_Offset + position, count, buffer, &got))
        return false;
    m_Position = position + got;
    if (bytesRead)
        *bytesRead = got;
    return true;
}

// From the end, the offset counts backwards: 100 in a node of 500 bytes gives 400. The target must
// lie below the size, so seeking to the exact end is refused, and in an empty node every seek
// fails. A refused seek leaves the position unchanged.
bool ArchiveNodeStream::Seek(int64_t offset, int origin)
{
    // Wide arithmetic: no offset can wrap the position around.
    __int128 position;
    if (origin == kSeekCurrent)
        position = static_cast<__int128>(m_Position) + offset;
    else if (origin == kSeekEnd)
        position = static_cast<__int128>(m_Size) - offset;
    else
        position = offset;
    if (position < 0 || position >= static_cast<__int128>(m_Size))
        return false;
    m_Position = static_cast<uint64_t>(position);
    return true;
}
