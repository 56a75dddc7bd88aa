#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <dirent.h>
#include <fstream>
#include <iterator>

namespace
{
// Every kept fuzzer input goes through the fuzzer's own path: open from memory, learn a legacy
// directory, read every node whole. Each must end without a crash, a hang or a huge allocation.
class ArchiveFuzzRegressions : public FileSystemFixture
{
};

TEST_F(ArchiveFuzzRegressions, OpenAndReadWithoutFaults)
{
    DIR* folder = opendir(ARCHIVE_FUZZ_REGRESSIONS);
    ASSERT_NE(folder, nullptr) << ARCHIVE_FUZZ_REGRESSIONS;
    int replayed = 0;
    while (dirent* item = readdir(folder))
    {
        if (item->d_name[0] == '.')
            continue;
        std::ifstream in(std::string(ARCHIVE_FUZZ_REGRESSIONS) + "/" + item->d_name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
        ++replayed;
    }
    closedir(folder);
    EXPECT_GT(replayed, 0);
}
} // namespace
