// A download's bytes, hostile, fed to a cache download job in chunks whose sizes come from the
// input, as a download's thread feeds it: converted into a temporary cache, checked and moved
// into place, or into a "mem:/" folder. The first byte chooses caching (bit 0), compression
// (bit 1) and whether the download ends early instead of with its last chunk (bit 2); the next
// four give the chunk sizes, used in turn; the rest is the container. A container whose blocks
// state more than the harness's memory budget is skipped: its blocks are sized by the container.
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/Cache/CacheDownloadJob.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/MemoryFileStream.h"
#include "Runtime/Loading/PlayerFolders.h"

#include <algorithm>

namespace
{
constexpr uint64_t kMaximumBlock = 16u << 20;
constexpr uint64_t kMaximumData = 64u << 20;
constexpr size_t kControlBytes = 5;

std::string s_Base;

void InitializeOnce()
{
    if (!s_Base.empty())
        return;
    InitializeFileSystemForFuzzing();
    s_Base = MakeScratchFolderForFuzzing("cache-download-job");
    PlayerFolderServices services;
    services.getCompanyName = [] { return core::string("Fuzz"); };
    services.getProductName = [] { return core::string("Cache"); };
    services.getPersistentBaseFolder = [] { return core::string(s_Base.c_str()); };
    services.generateHash = &GenerateHash;
    SetPlayerFolderServices(services);
}

bool WithinBudget(const uint8_t* data, size_t size)
{
    FileEntry entry;
    MakeMemoryFileEntry(entry, kMemFile, kFileRead, const_cast<uint8_t*>(data), size, false);
    File file;
    if (!file.Open(entry, kFileRead))
        return false;
    ArchiveStorageTables tables;
    const int result = ReadArchiveStorageTables(file, 0, tables);
    file.Close();
    if (result != kArchiveReadOk)
        return true;
    uint64_t total = 0;
    for (const ArchiveBlock& block : tables.blocks.blocks)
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
    InitializeOnce();
    if (size < kControlBytes)
        return 0;
    const uint8_t* container = data + kControlBytes;
    const size_t length = size - kControlBytes;
    if (!WithinBudget(container, length))
        return 0;
    const bool useCache = (data[0] & 1) != 0;
    const bool endsEarly = (data[0] & 4) != 0;
    CachingManager& caching = GetCachingManager();
    caching.SetCompressionEnabled((data[0] & 2) != 0);
    uint32_t chunks[4];
    for (int i = 0; i < 4; ++i)
        chunks[i] = 1 + data[1 + i] * 97u;

    Hash128 hash;
    hash.bytes[0] = data[0];
    CacheDownloadJob* job = CacheDownloadJob::Create("https://fuzz.example/b.bundle", "b.bundle", hash, 0, useCache);
    // The download's reference; the list keeps its own until the job is integrated.
    job->AddRef();
    for (size_t at = 0, i = 0; at < length; ++i)
    {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(chunks[i % 4], length - at));
        job->OnReceiveData(container + at, chunk, !endsEarly && at + chunk == length);
        at += chunk;
        job->GetArchiveSize();
    }
    if (endsEarly || length == 0)
        job->OnDownloadEnded("ended early");
    WaitForJob(job);
    FinishCacheDownloadJobs();
    job->Release();
    DestroyCacheDownloadJobs();
    if (Cache* cache = caching.GetActiveCache())
        cache->CleanCache();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    using namespace archivetest;
    InitializeOnce();
    const std::vector<Node> nodes = {{"CAB-main", PatternBytes(3000, 1)},
                                     {"CAB-main.resS", PatternBytes(150000, 2), 0}};
    std::vector<std::pair<std::string, Bytes>> containers;
    containers.emplace_back("lz4", BuildArchive(nodes));
    Options lzma;
    lzma.blockType = kCompressionLzma;
    lzma.blockSize = 65536;
    containers.emplace_back("lzma", BuildArchive(nodes, lzma));
    lzma.streamed = true;
    lzma.infoAtEnd = true;
    containers.emplace_back("lzma-streamed-info-at-end", BuildArchive(nodes, lzma));
    Options stored;
    stored.blockType = kCompressionNone;
    containers.emplace_back("stored", BuildArchive({{"dir/sub:node", PatternBytes(2000, 3)}}, stored));
    containers.emplace_back("legacy-web", BuildLegacyWeb(nodes, false, 3));

    const uint8_t modes[][kControlBytes] = {{1, 255, 3, 40, 0}, {3, 10, 200, 0, 7}, {0, 0, 0, 0, 0}, {7, 90, 1, 33, 2}};
    int index = 0;
    for (const auto& container : containers)
    {
        const uint8_t* mode = modes[index++ % 4];
        Bytes seed(mode, mode + kControlBytes);
        seed.insert(seed.end(), container.second.begin(), container.second.end());
        WriteSeedFile(folder, container.first, seed);
    }
}
