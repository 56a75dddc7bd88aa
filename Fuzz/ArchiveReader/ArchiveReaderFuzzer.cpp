// Hostile bytes as an archive container: the reader opens them from memory and every node is read
// whole through its node stream (a legacy web stream's directory is learned from a first read).
// A container that states more than the harness's memory budget is skipped: its blocks are sized
// by the container itself.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr uint64_t kMaximumBlock = 16u << 20;
constexpr uint64_t kMaximumData = 64u << 20;

bool WithinBudget(const ArchiveStorageReader& reader)
{
    uint64_t total = 0;
    for (const ArchiveBlock& block : reader.GetBlocks().blocks)
    {
        if (block.uncompressedSize > kMaximumBlock)
            return false;
        total += block.uncompressedSize;
    }
    return total <= kMaximumData;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FileSystem* s_FileSystem = []
    {
        FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(fileSystem);
        return fileSystem;
    }();
    (void)s_FileSystem;

    std::vector<uint8_t> bytes(data, data + size);
    FileEntry entry;
    MakeMemoryFileEntry(entry, kMemFile, kFileRead, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->Initialize(entry, 0) == 0 && WithinBudget(*reader))
    {
        std::vector<uint8_t> out(4096);
        uint64_t got = 0;
        if (!reader->IsDirectoryKnown())
            reader->Read(0, out.size(), out.data(), &got);
        const ArchiveNodeList nodes = reader->GetNodes();
        for (const ArchiveNode& node : nodes)
        {
            ArchiveNodeStream stream(reader, node);
            while (stream.Read(out.size(), out.data(), &got) && got != 0)
            {
            }
        }
        reader->CloseFile();
    }
    reader->Release();
    return 0;
}
