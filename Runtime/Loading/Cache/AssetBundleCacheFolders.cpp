// Where a converted bundle is written and how a cached item is opened again: an item is written
// into a unique folder under the cache root's "Temp", held by its "__lock", and only moved into
// the item folder once its data is complete and checked, so a reader never sees half an item.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/Cache/CachedFileInfo.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PositionedFile.h"

#include <algorithm>
#include <ctime>

namespace
{
constexpr const char* kCachedCrcMismatchFormat =
    "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";

// Item times are stored as signed 32-bit decimals in "__info", so the clock is narrowed here,
// once, for both callers.
int32_t NowSeconds()
{
    return static_cast<int32_t>(std::time(nullptr));
}

// A path with nothing there counts as success, so callers can ask for the removal without testing
// first.
bool DeleteFolder(const core::string& path)
{
    FileEntry entry(path);
    return !entry.Exists() || entry.Delete(true);
}
} // namespace

// False means a miss, and the bundle then has to come from its source. A hit needs an item whose
// "__info" parses and whose "__data" opens; an item failing either test is removed before
// returning.
bool AssetBundleCacheCreateOperation::LoadFromCache()
{
    Cache* cache = GetCachingManager().GetActiveCache();
    if (m_CacheName.empty() || cache == nullptr)
        return false;
    const core::string folder = cache->GetCachePath(m_CacheName, false);
    if (folder.empty())
        return false;
    int32_t time = 0;
    std::vector<core::string> files;
    // The name list is read so that it can be written back unchanged: refreshing the last-used
    // time rewrites the whole "__info" text, and the count and names must survive that.
    if (ReadCachedFileInfo(folder, time, files))
    {
        const int32_t now = NowSeconds();
        WriteCachedFileInfo(folder, files, now);
        // The cache object gets the same second that went into the file, so its own record and the
        // text on disk agree on when the item was last used.
        cache->UpdateTimestamp(folder, static_cast<uint64_t>(now));
        if (OpenArchive(JoinPath(folder, "__data"), 0) == 0)
        {
            // The lock is taken only once the archive is open, so an item that turns out damaged
            // can be deleted below without a lock of ours on it.
            cache->LockFolder(folder);
            m_TargetFolder = folder;
            m_InCache = true;
            return true;
        }
    }
    // Damaged, mismatching or half-present: thrown away, so the next download writes it anew.
    DeleteFolder(folder);
    return false;
}

// Picks the folder the converter will write into. The members are set only after every step has
// succeeded, so a false return leaves m_TargetFolder, m_InCache and m_TemporaryCacheFolder as they
// were.
bool AssetBundleStreamCreateOperation::PrepareCacheFolder()
{
    Cache* cache = GetCachingManager().GetActiveCache();
    if (m_CacheName.empty() || cache == nullptr)
        return false;
    const core::string item = cache->GetCachePath(m_CacheName, false);
    if (item.empty())
        return false;
    // An older item of the same name goes before anything is written, because the finished folder
    // is later moved to exactly this path.
    FileEntry existing(item);
    if (existing.DirectoryExists() && !existing.Delete(true))
    {
        WarningString(Format("Couldn't remove existing cached file '%s'.", item.c_str()));
        return false;
    }
    const uint64_t estimated = m_Converter != nullptr ? m_Converter->GetEstimatedSize() : 0;
    // Clamped rather than cut: an estimate of 5 GiB (5368709120) becomes 4294967295, where a plain
    // cast would wrap to 1073741824 and ask for far too little. Without a converter the estimate
    // is 0.
    const uint32_t needed = static_cast<uint32_t>(std::min<uint64_t>(estimated, 0xFFFFFFFFu));
    // FreeSpace is asked to make room only when the space at hand is too small, so a cache with
    // enough room is left alone.
    if (cache->GetFreeSpace() < needed && !cache->FreeSpace(needed))
    {
        WarningString("Not enough space in cache to write file.");
        return false;
    }
    const core::string target = GetTempCachePath();
    if (target.empty())
    {
        WarningString(Format("Couldn't create temporary cache directory '%s'!", GetCachePath("Temp", false).c_str()));
        return false;
    }
    m_TargetFolder = target;
    m_InCache = true;
    // This flag hands the folder to DiscardTemporaryCacheFolder until CommitToCache has moved it
    // into place.
    m_TemporaryCacheFolder = true;
    return true;
}

core::string AssetBundleStreamCreateOperation::GetAssetBundleCacheFolderName(const core::string& prefix) const
{
    // The node name comes from the incoming bytes: it becomes one folder name, never a path.
    ArchiveStorageReader* reader = m_Converter != nullptr ? m_Converter->GetReader() : nullptr;
    if (reader != nullptr && !reader->GetNodes().empty())
    {
        core::string node = reader->GetNodes().front().path;
        // Separators and the drive colon are replaced one for one, so "a/b:c" becomes "a_b_c" and
        // stays a single path component.
        for (char& c : node)
            if (c == '/' || c == '\\' || c == ':')
                c = '_';
        // "." and ".." contain no separator and pass the loop unchanged, so they are refused by
        // name. A zero byte would end the path early wherever it is used as a C string. A name
        // over 128 bytes is not shortened; the fixed name below is used instead.
        const bool usable = !node.empty() && node != "." && node != ".." && node.find('\0') == core::string::npos &&
                            node.size() <= 128;
        if (usable)
            return prefix + node;
    }
    return prefix + "NimboAssetBundle";
}

// Ends the conversion, checks the checksum, moves the folder into the cache and opens the archive
// from its final place. The converter is destroyed whatever Finish returned, so a second call
// returns false at the first test.
bool AssetBundleStreamCreateOperation::FinishCaching()
{
    if (m_Converter == nullptr)
        return false;
    uint32_t checksum = 0;
    const bool finished = m_Converter->Finish(&checksum);
    NIMBO_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
    if (!finished || m_TargetFolder.empty())
        return false;

    const core::string data = JoinPath(m_TargetFolder, "__data");
    // An expected CRC of 0 means that none was given, and the whole check is skipped.
    if (m_ExpectedCRC != 0)
    {
        if (checksum == 0)
        {
            // The writer computes none when its block info goes last: check the data itself.
            if (OpenArchive(data, 0) != 0)
                return false;
            // The archive was opened just for the check and must be closed again, since
            // CommitToCache moves the folder that holds it.
            CloseReader();
        }
        else if (checksum != m_ExpectedCRC)
        {
            SetResult(kAssetBundleLoadCrcMismatch,
                      Format(kCachedCrcMismatchFormat, m_ExpectedCRC, checksum, m_Name.c_str()).c_str());
            return false;
        }
        m_ExpectedCRC = 0;
    }
    if (!CommitToCache())
        return false;
    // The path is joined anew because CommitToCache has pointed m_TargetFolder at the item folder;
    // the earlier path no longer exists after the move.
    return OpenArchive(JoinPath(m_TargetFolder, "__data"), 0) == 0;
}

// Turns the temporary folder into a cache item. Without a cache name there is nothing to move: it
// succeeds and the data stays where it was written. On failure m_TemporaryCacheFolder is
// unchanged, so a temporary folder can still be discarded.
bool AssetBundleStreamCreateOperation::CommitToCache()
{
    if (m_CacheName.empty())
        return true;
    Cache* cache = GetCachingManager().GetActiveCache();
    if (cache == nullptr)
    {
        SetResult(kAssetBundleLoadCacheFailed, nullptr);
        return false;
    }
    // "__info" is written before the move, so the item appears at its final path with both of its
    // files.
    const size_t infoBytes = WriteCachedFileInfo(m_TargetFolder, {"__data"}, NowSeconds());
    if (infoBytes == 0)
    {
        SetResult(kAssetBundleLoadCacheFailed,
                  Format("Couldn't write cache header file when caching AssetBundle '%s'.", m_Name.c_str()).c_str());
        return false;
    }
    // The item counts with both files: a 10-digit time gives 23 bytes of info ("-1", the time, "1"
    // and "__data", each with its line end), so 1000 bytes of data are entered as 1023.
    const uint64_t size = infoBytes + FileEntry(JoinPath(m_TargetFolder, "__data")).Size();

    // The folder moves with nothing of ours open in it; the item folder gets its own lock.
    if (m_CacheLockFile != nullptr)
    {
        m_CacheLockFile->Reopen(kReopenCloseOnly);
        m_CacheLockFile->Close();
    }
    FileEntry(JoinPath(m_TargetFolder, "__lock")).Delete(false);

    if (cache->GetCachePath("", true).empty())
    {
        SetResult(kAssetBundleLoadCacheFailed, Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.",
                                                      m_TargetFolder.c_str(), m_Name.c_str())
                                                   .c_str());
        return false;
    }
    const core::string item = cache->GetCachePath(m_CacheName, false);
    if (item.empty() || !MoveCacheFolder(m_TargetFolder, item))
    {
        SetResult(kAssetBundleLoadCacheFailed,
                  Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                         m_TargetFolder.c_str(), item.c_str(), m_Name.c_str())
                      .c_str());
        return false;
    }
    // From here the folder belongs to the cache, and a later discard must not delete it.
    m_TemporaryCacheFolder = false;
    cache->LockFolder(item);
    cache->AddToCache(item, static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu)));
    m_TargetFolder = item;
    m_InCache = true;
    return true;
}

// Clearing the flag first makes a second call do nothing. The reader and the lock file are closed
// before the deletion because Windows refuses to delete files that are still open without delete
// sharing.
void AssetBundleStreamCreateOperation::DiscardTemporaryCacheFolder()
{
    if (!m_TemporaryCacheFolder)
        return;
    m_TemporaryCacheFolder = false;
    CloseReader();
    if (m_CacheLockFile != nullptr)
        m_CacheLockFile->Close();
    DeleteFolder(m_TargetFolder);
    m_TargetFolder.clear();
    m_InCache = false;
}
