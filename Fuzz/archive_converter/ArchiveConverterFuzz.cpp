// A download that arrives as hostile bytes, given to the archive converter in pieces whose sizes
// come from the input, then finished, as the bundle cache drives it. The first byte chooses the
// mode (bit 0 threaded) and the output (bits 1-2: LZ4 blocks, one uncompressed block, or LZ4
// blocks of 4 KB); the next four give the piece sizes, used in turn; the rest is the container.
// A container that states more than the harness's memory budget is refused by the listener: its
// blocks are sized by the container itself.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/Archive/ArchiveStorageConverter.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveStorageWriter.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Limits on decoded sizes: 16 MiB for one block and 64 MiB for the whole container. Both are
// inclusive, so four blocks of 16 MiB pass and one more byte is refused.
constexpr uint64_t kMaximumBlock = 16u << 20;
constexpr uint64_t kMaximumData = 64u << 20;
// One mode byte plus four piece sizes. The seed writer uses the same constant, so the two layouts
// stay in step.
constexpr size_t kControlBytes = 5;

std::string s_Folder;

void InitializeOnce()
{
    // The folder name doubles as the "already done" flag, so the file system is installed once per
    // process even though the target and the seed writer both call this.
    if (!s_Folder.empty())
        return;
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    s_Folder = MakeScratchFolderForFuzzing("archive-converter");
}

class BudgetListener : public ArchiveStorageConverterListener
{
public:
    BudgetListener(std::string path, CompressionType type, uint32_t blockSize)
        : m_Path(std::move(path)), m_Type(type), m_BlockSize(blockSize)
    {
    }
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override
    {
        // Each block is checked before it is added, so the sum grows by at most 16 MiB a step and
        // does not wrap in 64 bits.
        uint64_t total = 0;
        for (const ArchiveBlock& block : reader.GetBlocks().blocks)
        {
            if (block.uncompressedSize > kMaximumBlock)
                return false;
            total += block.uncompressedSize;
        }
        // The budget test comes first, so an oversized container never gets an output opened. A
        // failed open is reported as a refusal too.
        return total <= kMaximumData && converter.OpenOutput(m_Path.c_str(), m_Type, m_BlockSize);
    }
    bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        // The estimate is dropped; the call is here to run that calculation on the directory just
        // read.
        converter.GetEstimatedSize();
        return converter.GetReader() != nullptr;
    }

private:
    std::string m_Path;
    CompressionType m_Type;
    uint32_t m_BlockSize;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    if (size < kControlBytes)
        return 0;
    const bool threaded = (data[0] & 1) != 0;
    // A first byte of 5 (binary 101) means threaded with output 2, LZ4 in 4096-byte blocks. Output
    // 3 has no case of its own and acts like 0: LZ4 in 131072-byte blocks.
    const int output = (data[0] >> 1) & 3;
    const CompressionType type = output == 1 ? kCompressionNone : kCompressionLz4;
    const uint32_t blockSize = output == 2 ? 4096 : 131072;
    uint32_t pieces[4];
    // Sizes run from 1 (byte 0) to 24736 (byte 255). The added 1 matters: a zero piece would leave
    // the feeding loop below without progress.
    for (int i = 0; i < 4; ++i)
        pieces[i] = 1 + data[1 + i] * 97u;

    const std::string path = s_Folder + "/out.bundle";
    // Declared before the converter and on the stack, so the listener outlives the converter that
    // holds its address.
    BudgetListener listener(path, type, blockSize);
    ArchiveStorageConverter* converter = NIMBO_NEW(ArchiveStorageConverter, kMemFile, &listener, threaded);
    const uint8_t* container = data + kControlBytes;
    const size_t length = size - kControlBytes;
    for (size_t at = 0, i = 0; at < length; ++i)
    {
        // The last piece is cut to what remains, so no read passes the end of the input.
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(pieces[i % 4], length - at));
        const int result = converter->AddData(container + at, piece);
        at += piece;
        if (result < 0)
            break;
        converter->GetProgress();
    }
    uint32_t checksum = 0;
    // Finish also runs after a negative AddData result and when the container is empty, so ending
    // early is exercised as well.
    converter->Finish(&checksum);
    NIMBO_DELETE(converter, kMemFile);
    // The converter is deleted before its output is removed. A refused container may have left no
    // file, so the result is ignored.
    std::remove(path.c_str());
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    using namespace archivetest;
    InitializeOnce();
    const std::vector<Node> nodes = {{"CAB-main", PatternBytes(3000, 1)},
                                     {"CAB-main.resS", PatternBytes(20000, 2), 0},
                                     {"folder", {}, kNodeFlagDirectory},
                                     {"folder/CAB-main.resource", PatternBytes(500, 3), 0}};
    std::vector<std::pair<std::string, Bytes>> containers;

    // Containers our writer produces, in both layouts and both block kinds.
    ArchiveNodeList directory;
    const Bytes stream = DataStream(nodes, directory);
    for (int variant = 0; variant < 3; ++variant)
    {
        const std::string path = s_Folder + "/seed.bundle";
        ArchiveStorageWriter writer;
        // Variant 0 is LZ4 with the flag off, 1 is LZ4 with it on, and 2 is one streamed
        // uncompressed block with it off.
        const bool atStart = variant == 1;
        const bool ok = writer.Open(path.c_str(), atStart) &&
                        (variant == 2 ? writer.BeginStreamedBlock(kCompressionNone, 1)
                                      : writer.BeginBlock(kCompressionLz4, 1, 16384)) &&
                        writer.AddData(stream.data(), static_cast<uint32_t>(stream.size()));
        for (const ArchiveNode& node : directory)
            if (!ok || !writer.AddNode(node.path, node.flags, node.offset, node.size))
                std::exit(1);
        if (!writer.Finish(nullptr))
            std::exit(1);
        // Read back only after Finish, and within the loop, because the next variant writes to the
        // same path.
        std::ifstream in(path, std::ios::binary);
        containers.emplace_back("writer-" + std::to_string(variant),
                                Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // The forms that force re-encoding.
    Options lzma;
    lzma.blockType = kCompressionLzma;
    lzma.blockSize = 16384;
    containers.emplace_back("lzma", BuildArchive(nodes, lzma));
    // The same options object is reused, so this container keeps the LZMA type and the 16384 block
    // size set above.
    lzma.streamed = true;
    lzma.infoAtEnd = true;
    containers.emplace_back("lzma-streamed-info-at-end", BuildArchive(nodes, lzma));
    containers.emplace_back("legacy-web", BuildLegacyWeb(nodes, false, 3));
    containers.emplace_back("legacy-raw", BuildLegacyWeb(nodes, true, 2));

    // Traced through the target, the first row gives pieces of 24736, 292, 3881 and 1 bytes,
    // unthreaded. The third row asks for an uncompressed block fed one byte at a time.
    const uint8_t modes[][kControlBytes] = {{0, 255, 3, 40, 0}, {1, 10, 200, 0, 7}, {2, 0, 0, 0, 0}, {5, 90, 1, 33, 2}};
    int index = 0;
    for (const auto& container : containers)
    {
        // Rows are dealt out in turn, so "lzma" gets the fourth and the next container the first
        // again. Inserting a container shifts the row of those after it.
        const uint8_t* mode = modes[index++ % 4];
        Bytes seed(mode, mode + kControlBytes);
        seed.insert(seed.end(), container.second.begin(), container.second.end());
        WriteSeedFile(folder, container.first, seed);
    }
}
