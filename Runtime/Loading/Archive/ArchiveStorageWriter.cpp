/*
 * Writes an archive container piece by piece: Open, then blocks of data, then nodes that name
 * ranges of that data, then Finish. AddData cuts the input into blocks, compresses and writes
 * them, and notes each in a block table that Finish stores together with the node directory. With
 * the tables at the end, data goes straight into the final file behind space kept for the header.
 * With the tables at the start, their size is unknown until the end, so data goes to a .tmp file
 * that Finish copies in behind them. In both layouts the header is written last.
 */
#include "Runtime/Loading/Archive/ArchiveStorageWriter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kDefaultLevel = 5;
// Block sizes are kept in 32 bits, so this is the most one block can count.
constexpr uint64_t kMaxStreamedBlockSize = 0xFFFFFFFFu;
} // namespace

ArchiveStorageWriter::ArchiveStorageWriter()
    : m_FileOpen(false), m_UncompressedTotal(0), m_CompressedTotal(0), m_DataStart(0), m_Checksum(0),
      m_Level(kDefaultLevel), m_BlockSize(0), m_Compressor(nullptr), m_Staging(kMemFile), m_Output(kMemFile),
      m_CurrentBlock{0, 0, 0}, m_InBlock(false)
{
}

// Only closes the file. The header is written by Finish alone, so a file given up before that has
// none.
ArchiveStorageWriter::~ArchiveStorageWriter()
{
    CloseOutput();
    NIMBO_DELETE(m_Compressor, kMemFile);
}

// Ignores the result of closing, so Finish calls Close on the file itself where the result
// matters. The flag makes a second call do nothing.
void ArchiveStorageWriter::CloseOutput()
{
    if (m_FileOpen)
        m_File.Close();
    m_FileOpen = false;
}

// Treats a short write as a failure. A size of 0 succeeds without touching the file, so data may
// then be null.
bool ArchiveStorageWriter::WriteAll(const void* data, uint64_t size)
{
    uint64_t written = 0;
    return size == 0 || (m_File.Write(size, data, &written) && written == size);
}

// Drops all state of an earlier archive, so one writer can be used several times. The compressor
// survives and is reused if the next block has the same type.
bool ArchiveStorageWriter::Open(const core::string& path, bool blocksInfoAtStart)
{
    CloseOutput();
    m_Path = path;
    m_NodeNames.clear();
    m_Header = ArchiveStorageHeader();
    m_Blocks = ArchiveBlockTable();
    m_Nodes.clear();
    m_UncompressedTotal = m_CompressedTotal = m_DataStart = 0;
    m_Staging.clear();
    m_InBlock = false;
    m_Header.flags = blocksInfoAtStart ? 0u : static_cast<uint32_t>(kArchiveBlockInfoAtEnd);
    // The checksum covers only the layout with the tables at the start. In the other it stays 0,
    // and that is what Finish hands out.
    m_Checksum = blocksInfoAtStart ? 0xFFFFFFFFu : 0;

    const core::string target = blocksInfoAtStart ? path + ".tmp" : path;
    // Set before the attempt, so that CloseOutput also closes the file object after a failed
    // opening.
    m_FileOpen = true;
    if (!m_File.Open(FileEntry(target), kFileWrite))
    {
        CloseOutput();
        ErrorString(Format("Unable to open archive file for writing: '%s'", path.c_str()));
        return false;
    }
    // Growing the file to the header's length and moving to its end puts the first data byte right
    // behind the header, which Finish fills in later.
    if (!blocksInfoAtStart &&
        (!m_File.SetLength(ComputeArchiveHeaderLength(m_Header)) || !m_File.Seek(0, kSeekEnd)))
    {
        ErrorString(Format("Unable to reserve header in the archive file: '%s'", path.c_str()));
        return false;
    }
    return true;
}

bool ArchiveStorageWriter::BeginBlock(CompressionType type, int level, uint32_t blockSize)
{
    return BeginBlockOfKind(false, type, level, blockSize);
}

bool ArchiveStorageWriter::BeginStreamedBlock(CompressionType type, int level)
{
    return BeginBlockOfKind(true, type, level, 0xFFFFFFFFu);
}

bool ArchiveStorageWriter::BeginBlockOfKind(bool streamed, int type, int level, uint32_t blockSize)
{
    // The open block must end before the compressor is exchanged below, since its staged bytes are
    // still to be compressed with the old one.
    if (m_InBlock && !EndBlock(true))
        return false;
    // The compressors of this player cannot stream, so a streamed block keeps none.
    if (m_Compressor && (m_Compressor->GetCompressionType() != type || streamed))
    {
        NIMBO_DELETE(m_Compressor, kMemFile);
        m_Compressor = nullptr;
    }
    // With a block size of 0, AddData would take 0 bytes per round and loop without end.
    m_BlockSize = blockSize == 0 ? 1 : blockSize;
    m_Level = level;
    if (type != kCompressionNone)
    {
        if (m_Compressor == nullptr)
            m_Compressor = CreateCompressor(type, kMemFile);
        // A refused block leaves m_InBlock false, so AddData and EndBlock report an error until a
        // block is begun properly.
        if (m_Compressor == nullptr || streamed)
            return false;
    }
    // These flags serve as the pattern for each block cut from the data that follows; the sizes
    // start at 0.
    m_CurrentBlock = ArchiveBlock{0, 0, static_cast<uint16_t>((type & kBlockFlagCompressionMask) |
                                                              (streamed ? kBlockFlagStreamed : 0))};
    m_Staging.clear();
    m_InBlock = true;
    return true;
}

// Cuts the input into blocks of m_BlockSize and keeps the rest in m_Staging. With a block size of
// 1000, adding 2500 bytes writes two blocks and stages 500. Adding 600 more takes 500 to fill the
// third block, writes it and stages the last 100.
bool ArchiveStorageWriter::AddData(const void* data, uint32_t size)
{
    if (!m_InBlock)
    {
        ErrorString(Format("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (m_CurrentBlock.IsStreamed())
    {
        if (!m_Staging.empty())
        {
            ErrorString("Compression buffer must not be used for the streamed block!");
            return false;
        }
        // A streamed block counts its bytes in 32 bits: what does not fit goes on in a new one.
        while (uint64_t(m_CurrentBlock.uncompressedSize) + size > kMaxStreamedBlockSize)
        {
            // With 0xFFFFFFF0 bytes counted and 0x20 to add, 0xF fit and close the block, and the
            // other 0x11 open the next. The loop adds in 64 bits, as a 32-bit sum would wrap and
            // look small.
            const uint32_t fits = static_cast<uint32_t>(kMaxStreamedBlockSize - m_CurrentBlock.uncompressedSize);
            const uint16_t flags = m_CurrentBlock.flags;
            if (!StreamStep(in, fits, true))
                return false;
            m_CurrentBlock = ArchiveBlock{0, 0, flags};
            in += fits;
            size -= fits;
        }
        return StreamStep(in, size, false);
    }

    uint32_t left = size;
    while (left > 0)
    {
        const uint32_t staged = static_cast<uint32_t>(m_Staging.size());
        // Staging is emptied as soon as it is full, so it holds less than a block here and at
        // least one byte is taken.
        const uint32_t take = std::min(left, m_BlockSize - staged);
        if (staged == 0 && take == m_BlockSize)
        {
            // A whole block of the caller's bytes: compressed from where it lies.
            if (!FlushBlock(in, take))
                return false;
        }
        else
        {
            m_Staging.resize_uninitialized(staged + take);
            std::memcpy(m_Staging.data() + staged, in, take);
            if (m_Staging.size() == m_BlockSize)
            {
                if (!FlushBlock(m_Staging.data(), static_cast<uint32_t>(m_Staging.size())))
                    return false;
                m_Staging.clear();
            }
        }
        in += take;
        left -= take;
    }
    return true;
}

// Writes one block and adds its entry to the table, in the same order as the data. An empty block
// is neither written nor entered, so ending a block without staged bytes is harmless.
bool ArchiveStorageWriter::FlushBlock(const uint8_t* data, uint32_t size)
{
    if (size == 0)
        return true;
    // Taken over the bytes before compression, so it does not depend on how well or with what they
    // were compressed.
    if (!InfoAtEnd())
        m_Checksum = CRC32Update(m_Checksum, data, size);

    int type = m_CurrentBlock.GetCompressionType();
    const uint8_t* chosen = data;
    size_t chosenSize = size;
    if (m_Compressor)
    {
        // Room for no more than the input: a result that would not be smaller is not kept.
        m_Output.resize_uninitialized(size);
        size_t produced = size;
        // For 1000 bytes, a result of 999 is kept. If compression fails or gives no gain, the
        // input is stored as it is and only this block is marked as uncompressed.
        if (m_Compressor->Compress(data, size, m_Output.data(), &produced) && produced < size)
        {
            chosen = m_Output.data();
            chosenSize = produced;
        }
        else
            type = kCompressionNone;
    }
    if (!WriteAll(chosen, chosenSize))
    {
        ErrorString(Format("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    m_UncompressedTotal += size;
    m_CompressedTotal += chosenSize;
    ArchiveBlock block = m_CurrentBlock;
    block.uncompressedSize = size;
    block.compressedSize = static_cast<uint32_t>(chosenSize);
    block.flags = static_cast<uint16_t>((block.flags & ~kBlockFlagCompressionMask) | type);
    m_Blocks.blocks.push_back(block);
    // The flags stay, so the next block tries the chosen compression again even if this one was
    // stored raw.
    m_CurrentBlock.uncompressedSize = m_CurrentBlock.compressedSize = 0;
    return true;
}

// Adds bytes to the streamed block and, when end is set, enters it in the table. Sizes grow only
// after a successful write, and a block without bytes gets no entry.
bool ArchiveStorageWriter::StreamStep(const uint8_t* data, uint32_t size, bool end)
{
    // Only uncompressed streams exist here: the bytes are written as they come.
    if (size != 0)
    {
        if (!InfoAtEnd())
            m_Checksum = CRC32Update(m_Checksum, data, size);
        if (!WriteAll(data, size))
        {
            ErrorString(Format("Failed to write compressed stream to the archive '%s'!", m_Path.c_str()));
            return false;
        }
        m_UncompressedTotal += size;
        m_CompressedTotal += size;
        m_CurrentBlock.uncompressedSize += size;
        m_CurrentBlock.compressedSize += size;
    }
    if (end && m_CurrentBlock.uncompressedSize != 0)
    {
        m_Blocks.blocks.push_back(m_CurrentBlock);
        m_CurrentBlock.uncompressedSize = m_CurrentBlock.compressedSize = 0;
    }
    return true;
}

// Writes out staged bytes as a block that may be shorter than the others. Unless final is set the
// block stays open and AddData may go on; for a streamed block such a call changes nothing.
bool ArchiveStorageWriter::EndBlock(bool final)
{
    if (!m_InBlock)
    {
        ErrorString(Format("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    if (!m_CurrentBlock.IsStreamed())
    {
        if (!FlushBlock(m_Staging.data(), static_cast<uint32_t>(m_Staging.size())))
            return false;
        m_Staging.clear();
    }
    else if (!StreamStep(nullptr, 0, final))
        return false;
    if (final)
        m_InBlock = false;
    return true;
}

// Refuses a path already in use and a range that overlaps an earlier node, leaving the directory
// unchanged in both cases.
bool ArchiveStorageWriter::AddNode(const core::string& path, uint32_t flags, uint64_t offset, uint64_t size)
{
    if (m_NodeNames.count(path) != 0)
    {
        ErrorString(Format("Node '%s' already exists in the archive", path.c_str()));
        return false;
    }
    // A range that would run past 64 bits ends at the largest value instead of wrapping to a small
    // one, which would hide an overlap.
    const uint64_t end = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    for (const ArchiveNode& node : m_Nodes)
    {
        const uint64_t nodeEnd = node.size > UINT64_MAX - node.offset ? UINT64_MAX : node.offset + node.size;
        // Each starts before the other ends: an empty node strictly inside another overlaps it,
        // one at its start (a directory entry) does not.
        if (offset < nodeEnd && node.offset < end)
        {
            ErrorString(Format("Node '%s' overlaps with existing node '%s' in the archive", path.c_str(),
                               node.path.c_str()));
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    // The size before the push is the index the node is about to get.
    m_NodeNames.emplace(path, m_Nodes.size());
    m_Nodes.push_back(node);
    return true;
}

// Can only succeed once per Open, as it closes the file. The checksum pointer may be null.
bool ArchiveStorageWriter::Finish(uint32_t* checksum)
{
    const char* path = m_Path.c_str();
    if (m_InBlock && !EndBlock(true))
    {
        ErrorString(Format("Unable to process final block of to archive file: '%s'", path));
        return false;
    }
    const bool infoAtStart = !InfoAtEnd();
    const uint64_t headerSize = ComputeArchiveHeaderLength(m_Header);
    if (infoAtStart)
    {
        // The .tmp file must be closed, and closed without error, before its content is read back
        // below. The same file object then opens the final path.
        if (!m_File.Close())
        {
            m_FileOpen = false;
            ErrorString(Format("Failed to close temporary archive file: '%s'", path));
            return false;
        }
        m_FileOpen = true;
        if (!m_File.Open(FileEntry(m_Path), kFileWrite))
        {
            CloseOutput();
            ErrorString(Format("Unable to open final archive file for writing: %s", path));
            return false;
        }
        if (!m_File.SetLength(headerSize) || !m_File.Seek(0, kSeekEnd))
        {
            ErrorString(Format("Unable to reserve header in the archive file: '%s'", path));
            return false;
        }
        m_Checksum = CRC32Finalize(m_Checksum);
    }

    std::vector<uint8_t> info;
    // Table and directory share one buffer, stored uncompressed, which is why both sizes in the
    // header are equal. It lands behind the header in one layout and behind the data in the other.
    WriteBlockTable(m_Blocks, info);
    WriteNodeDirectory(m_Nodes, info);
    if (!WriteAll(info.data(), info.size()))
    {
        ErrorString(Format("Unable to write directory to archive file: '%s'", path));
        return false;
    }
    // Keeps just the layout bit and states that the directory follows the block table.
    m_Header.flags = (m_Header.flags & kArchiveBlockInfoAtEnd) | kArchiveDirectoryInBlockInfo;
    m_Header.compressedBlocksInfoSize = static_cast<uint32_t>(info.size());
    m_Header.uncompressedBlocksInfoSize = static_cast<uint32_t>(info.size());
    m_Header.archiveSize = info.size() + headerSize + m_CompressedTotal;

    if (infoAtStart)
    {
        const core::string temporary = m_Path + ".tmp";
        File source;
        if (!source.Open(FileEntry(temporary), kFileRead))
        {
            source.Close();
            ErrorString(Format("Unable to open temporary archive file for reading: '%s'", path));
            return false;
        }
        std::vector<uint8_t> chunk(kCopyChunkSize);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t got = 0;
            if (!source.Read(chunk.size(), chunk.data(), &got) || got == 0)
                break;
            if (!WriteAll(chunk.data(), got))
                break;
            copied += got;
        }
        source.Close();
        // The loop ends alike on a read error, a write error and the end of the file; comparing
        // the total with the bytes written earlier tells a full copy from the rest.
        if (copied != m_CompressedTotal)
        {
            ErrorString(Format("Copying data failed when creating archive file: '%s'", path));
            return false;
        }
        // Deleted only after the whole copy has succeeded.
        FileEntry(temporary).Delete(false);
    }

    std::vector<uint8_t> header;
    WriteArchiveHeader(m_Header, header);
    // Overwrites the space kept at the front, so the file does not grow and the size check below
    // still holds.
    if (!m_File.Seek(0, kSeekBegin))
    {
        ErrorString(Format("Unable to seek archive file: '%s'", path));
        return false;
    }
    if (!WriteAll(header.data(), header.size()))
    {
        ErrorString(Format("Unable to write header to archive file: '%s'", path));
        return false;
    }
    const uint64_t expected = headerSize + info.size() + m_CompressedTotal;
    const uint64_t actual = m_File.Size();
    if (actual != expected)
    {
        ErrorString(Format("Mismatching archive size: '%s'. Expected %llu, got %llu", path,
                           static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual)));
        return false;
    }
    const bool closed = m_File.Close();
    // Cleared whatever the result, so the destructor does not close the file a second time.
    m_FileOpen = false;
    if (!closed)
    {
        ErrorString(Format("Failed to close archive file: '%s'", path));
        return false;
    }
    m_DataStart = headerSize + info.size();
    if (checksum)
        *checksum = m_Checksum;
    return true;
}
