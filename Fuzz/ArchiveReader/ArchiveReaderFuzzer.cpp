// Hostile bytes as an archive container: the reader opens them from memory and every node is read
// whole through its node stream (a legacy web stream's directory is learned from a first read).
// Nothing is skipped: the reader itself refuses sizes its stored bytes cannot decode to, so the
// smoke run's memory limit holds for any input.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <vector>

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
    if (reader->Initialize(entry, 0) == 0)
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
