/*
 * Carries a bundle load from its source to the step that builds the bundle object. A file load
 * tries OpenArchive first and converts only on answer 1; a memory load goes straight to FeedData
 * and FinishConversion, and a cache load to LoadFromCache. While data is fed, the converter calls
 * back into the operation, which chooses the target folder and opens the output there. Synchronous
 * loads end in FinishSync and background jobs in QueueForIntegration; both give up the reference
 * held for the pending work, so a load must reach exactly one of them, once. A result code other
 * than 0 makes the conversion steps refuse further work.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/BackgroundWorkers.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PositionedFile.h"

#include <algorithm>

namespace
{
// Size of the window in which VerifyCRC reads the contents, so that a large bundle is not held in
// memory at once.
constexpr uint32_t kCRCBufferSize = 32768;
constexpr uint64_t kConvertChunkSize = 131072;
// Block size of the new container that OnHeaderRead opens; it is independent of the read size
// above, although the two values are equal.
constexpr uint32_t kConvertedBlockSize = 131072;
constexpr const char* kCrcMismatchFormat =
    "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";

AssetBundleUnloadFunction g_UnloadFunction = nullptr;
} // namespace

void SetAssetBundleUnloadFunction(AssetBundleUnloadFunction function)
{
    g_UnloadFunction = function;
}

AssetBundleUnloadFunction GetAssetBundleUnloadFunction()
{
    return g_UnloadFunction;
}

// -----------------------------------------------------------------------------------------------
AssetBundleCreateOperation::AssetBundleCreateOperation(const core::string& name) : m_Name(name)
{
    // This is the reference of the pending work, on top of the one the requester holds.
    // QueueForIntegration or FinishSync releases it.
    Retain();
}

// The derived destructors have already run here, so the converter and the lock file are gone
// before the folder is unlocked or deleted.
AssetBundleCreateOperation::~AssetBundleCreateOperation()
{
    CloseReader();
    // A created bundle took the folder over; only a failed load still holds one.
    if (!m_TargetFolder.empty())
    {
        // A cache folder stays on disk and only loses its lock. A memory folder is deleted with
        // its contents, and the release pairs with the AcquireMemoryFileSystem of
        // PrepareMemoryFolder.
        if (m_InCache)
            GetCachingManager().UnlockFolder(m_TargetFolder);
        else if (FileSystem* fileSystem = GetFileSystem())
        {
            fileSystem->Delete(m_TargetFolder.c_str(), true);
            fileSystem->ReleaseMemoryFileSystem();
        }
    }
}

// An error or a cancel counts as done at once, even while a background job still holds the
// operation. Being done therefore does not mean that the pending work has let go of it.
bool AssetBundleCreateOperation::IsDone() const
{
    return m_Result.load() != kAssetBundleLoadOk || PreloadManagerOperation::IsDone();
}

void AssetBundleCreateOperation::IntegrateMainThread()
{
    if (!LoadFromStorage())
        LogResult();
}

// The exchange succeeds only while the code is still 0, and only the winner writes the message, so
// the two belong together. If OnHeaderRead has stored 3 and FeedData then reports 9, the second
// call returns early and the cache message stays. Passing kAssetBundleLoadOk changes nothing, so a
// failure cannot be reset here.
void AssetBundleCreateOperation::SetResult(int code, const char* message)
{
    int expected = kAssetBundleLoadOk;
    if (code == kAssetBundleLoadOk || !m_Result.compare_exchange_strong(expected, code))
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Mutex::AutoLock lock(m_ResultMutex);
    m_ResultMessage = message != nullptr ? core::string(message) : AssetBundleLoadErrorMessage(code);
}

core::string AssetBundleCreateOperation::GetResultMessage() const
{
    Mutex::AutoLock lock(m_ResultMutex);
    return m_ResultMessage;
}

// Each format takes exactly one string, the operation's name; a new text must keep to that,
// because all of them go through the single Format call at the end. Codes without a case get the
// internal error text.
core::string AssetBundleCreateOperation::AssetBundleLoadErrorMessage(int code) const
{
    const char* format;
    switch (code)
    {
    case kAssetBundleLoadOk: return core::string();
    case kAssetBundleLoadCancelled: format = "Cancelled loading AssetBundle '%s'."; break;
    case kAssetBundleLoadCrcMismatch: format = "AssetBundle '%s' has invalid crc!"; break;
    case kAssetBundleLoadCacheFailed: format = "Failed to initialize cache for the AssetBundle '%s'."; break;
    case kAssetBundleLoadNotABundle: format = "The '%s' file is not a valid AssetBundle."; break;
    case kAssetBundleLoadNoSerializedData:
        format = "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
        break;
    case kAssetBundleLoadIncompatible:
        format = "The AssetBundle '%s' can't be loaded because it was not built with the right version or build "
                 "target.";
        break;
    case kAssetBundleLoadAlreadyLoaded:
        format = "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
                 "loaded.";
        break;
    case kAssetBundleLoadReadFailed: format = "Failed to read data for the AssetBundle '%s'."; break;
    case kAssetBundleLoadDecompressFailed: format = "Failed to decompress data for the AssetBundle '%s'."; break;
    default: format = "The AssetBundle '%s' can't be loaded because of internal error."; break;
    }
    return Format(format, m_Name.c_str());
}

void AssetBundleCreateOperation::LogResult()
{
    const int code = m_Result.load();
    if (code == kAssetBundleLoadOk || code == kAssetBundleLoadCancelled)
        return;
    Mutex::AutoLock lock(m_ResultMutex);
    ErrorString(m_ResultMessage);
}

// A failed open answers -1 and leaves the result code as it was, while a CRC mismatch answers -1
// with the code already set by VerifyCRC. The reader is kept only for answer 0.
int AssetBundleCreateOperation::OpenArchive(const core::string& path, uint64_t offset)
{
    CloseReader();
    m_Reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (m_Reader->InitializeFromPath(path, offset) != kArchiveReadOk)
    {
        CloseReader();
        return -1;
    }
    if (m_Reader->IsDirectoryKnown() && !m_Reader->HasStreamedCompressedBlocks())
    {
        if (!VerifyCRC())
        {
            CloseReader();
            return -1;
        }
        // The mount opens it again on demand.
        m_Reader->CloseFile();
        return 0;
    }
    // The reader has to go before a conversion: FeedData and FinishConversion both refuse to work
    // while m_Reader is set.
    CloseReader();
    return 1;
}

// The CRC runs over the uncompressed contents of all blocks in order, so the container's
// compression does not affect it. An expected value of 0 means that no check was asked for, and
// nothing is read.
bool AssetBundleCreateOperation::VerifyCRC()
{
    if (m_Reader == nullptr)
        return false;
    if (m_ExpectedCRC == 0)
        return true;
    uint64_t total = 0;
    for (const ArchiveBlock& block : m_Reader->GetBlocks().blocks)
        total += block.uncompressedSize;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(kCRCBufferSize);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t offset = 0;
    while (offset < total)
    {
        // The last window is cut to what is left: 70000 bytes are read as 32768, 32768 and 4464.
        const uint64_t size = std::min<uint64_t>(kCRCBufferSize, total - offset);
        uint64_t read = 0;
        // A failed or empty read ends the loop early. The CRC then covers only the bytes read so
        // far, and the comparison below decides.
        if (!m_Reader->Read(offset, size, buffer.data(), &read) || read == 0)
            break;
        crc = CRC32Update(crc, buffer.data(), static_cast<size_t>(read));
        // Advances by the bytes actually read, so a short read continues where it stopped.
        offset += read;
    }
    crc = CRC32Finalize(crc);
    if (crc == m_ExpectedCRC)
        return true;
    SetResult(kAssetBundleLoadCrcMismatch, Format(kCrcMismatchFormat, m_ExpectedCRC, crc, m_Name.c_str()).c_str());
    return false;
}

// Gives up the operation's reference and clears the pointer, so a repeated call does nothing.
void AssetBundleCreateOperation::CloseReader()
{
    if (m_Reader != nullptr)
        m_Reader->Release();
    m_Reader = nullptr;
}

// Looks the object up by its stored id at each call instead of keeping a pointer. The answer is
// null when the id finds no object or one of another type.
AssetBundle* AssetBundleCreateOperation::GetCreatedAssetBundle() const
{
    Object* object = InstanceIDToObject(m_CreatedBundle.load());
    return object != nullptr && object->IsDerivedFrom(*TypeOf<AssetBundle>()) ? static_cast<AssetBundle*>(object)
                                                                              : nullptr;
}

// Queueing comes before the release: if the requester has already dropped its reference, releasing
// first would destroy the operation before it is queued. A job must not touch the operation after
// this call.
void AssetBundleCreateOperation::QueueForIntegration()
{
    GetPreloadManager().AddToQueue(this);
    Release();
}

// Does the final step directly on the calling thread instead of through the preload queue, so it
// has to be the main thread. The requester's reference remains, which keeps the operation readable
// until Destroy.
void AssetBundleCreateOperation::FinishSync()
{
    if (!LoadFromStorage())
        LogResult();
    Release();
}

// -----------------------------------------------------------------------------------------------
AssetBundleStreamCreateOperation::AssetBundleStreamCreateOperation(const core::string& name)
    : AssetBundleCreateOperation(name)
{
}

AssetBundleStreamCreateOperation::~AssetBundleStreamCreateOperation()
{
    // The converter holds this operation as its listener and writes into the target folder, so it
    // is deleted first, while both still exist.
    if (m_Converter != nullptr)
        NIMBO_DELETE(m_Converter, kMemFile);
    DiscardTemporaryCacheFolder();
    if (m_CacheLockFile != nullptr)
        NIMBO_DELETE(m_CacheLockFile, kMemFile);
}

// Conversion makes up nine tenths of the progress and the base operation the last tenth. A half
// converted bundle with a base progress of 0 shows 0.45; 1.0 is certain once the bundle object
// exists.
float AssetBundleStreamCreateOperation::GetProgress() const
{
    if (m_CreatedBundle.load() != 0)
        return 1.0f;
    return 0.9f * m_ConversionProgress.load(std::memory_order_relaxed) + 0.1f * PreloadManagerOperation::GetProgress();
}

// The converter is created only at the first FeedData, which hands it the priority current at that
// time; later changes have to be passed on here.
void AssetBundleStreamCreateOperation::SetPriority(int32_t priority)
{
    PreloadManagerOperation::SetPriority(priority);
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(priority);
}

// Takes the next piece of the container, in order. A call with null data or size 0 is accepted: it
// creates the converter if needed and refreshes the progress. False means that the load has failed
// or already has a reader, and the caller should stop feeding.
bool AssetBundleStreamCreateOperation::FeedData(const uint8_t* data, uint32_t size)
{
    if (m_Result.load() != kAssetBundleLoadOk || m_Reader != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        // The threading choice reaches the converter only here, so changing m_ThreadedConversion
        // after the first piece has no effect on it.
        m_Converter = NIMBO_NEW(ArchiveStorageConverter, kMemFile, this, m_ThreadedConversion);
        m_Converter->SetThreadPriority(GetPriority());
    }
    if (data != nullptr && size != 0 && m_Converter->AddData(data, size) < 0)
    {
        // If a converter callback has already stored a more precise code, that one stays.
        SetResult(kAssetBundleLoadDecompressFailed, nullptr);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_relaxed);
    return true;
}

uint64_t AssetBundleStreamCreateOperation::GetIncomingArchiveSize() const
{
    return m_Converter != nullptr ? m_Converter->GetIncomingArchiveSize() : 0;
}

// A container whose directory lists no serialized file is rejected here as not being an asset
// bundle; one such node is enough to go on.
bool AssetBundleStreamCreateOperation::OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader& reader)
{
    for (const ArchiveNode& node : reader.GetNodes())
        if ((node.flags & kNodeFlagSerializedFile) != 0)
            return true;
    SetResult(kAssetBundleLoadNotABundle, nullptr);
    return false;
}

// Prepares the place for the converted container, then the lock, then the output file. Each
// failure stores its code and answers false to the converter.
bool AssetBundleStreamCreateOperation::OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    // The cache folder is tried only when a cache name is set. Without a name, or when that
    // attempt fails, the bundle is converted in memory instead, so a cache problem alone does not
    // fail the load.
    const bool prepared = (!m_CacheName.empty() && PrepareCacheFolder()) || PrepareMemoryFolder();
    if (!prepared)
    {
        SetResult(kAssetBundleLoadCacheFailed, nullptr);
        return false;
    }
    SetFileFlags(m_TargetFolder, 3, 3);

    // Held open while the item is written, so that another process leaves the folder alone. The
    // memory file system cannot reopen a file; the open alone holds it there.
    if (m_CacheLockFile == nullptr)
        m_CacheLockFile = NIMBO_NEW(PositionedFile, kMemFile);
    if (!m_CacheLockFile->Open(JoinPath(m_TargetFolder, "__lock").c_str(), kFileWrite, 0))
    {
        SetResult(kAssetBundleLoadCacheFailed, nullptr);
        return false;
    }
    m_CacheLockFile->Reopen(kFileReadWrite);

    // The caching manager's compression setting applies to the memory folder as well as to a cache
    // folder.
    const CompressionType type = GetCachingManager().GetCompressionEnabled() ? kCompressionLz4 : kCompressionNone;
    if (!converter.OpenOutput(JoinPath(m_TargetFolder, "__data"), type, kConvertedBlockSize))
    {
        SetResult(kAssetBundleLoadDecompressFailed, nullptr);
        return false;
    }
    return true;
}

bool AssetBundleStreamCreateOperation::PrepareMemoryFolder()
{
    // After a failed cache attempt the name is still set; clearing it marks the load as one
    // without a cache item.
    m_CacheName.clear();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || fileSystem->AcquireMemoryFileSystem() == nullptr)
        return false;
    m_TargetFolder = CreateTemporaryCacheDirectory(GetAssetBundleCacheFolderName("mem:/"), 100);
    m_InCache = false;
    if (m_TargetFolder.empty())
    {
        // The reference must be given back here, because the destructor releases the memory file
        // system only when a target folder is set.
        fileSystem->ReleaseMemoryFileSystem();
        return false;
    }
    return true;
}

// Call it once after the last piece of data. If the load has already failed, it returns false
// without running FinishCaching, and the earlier code stays.
bool AssetBundleStreamCreateOperation::FinishConversion()
{
    if (m_Result.load() != kAssetBundleLoadOk || m_Reader != nullptr)
        return false;
    if (!FinishCaching())
    {
        SetResult(kAssetBundleLoadDecompressFailed, nullptr);
        return false;
    }
    m_ConversionProgress.store(1.0f, std::memory_order_relaxed);
    return true;
}

// -----------------------------------------------------------------------------------------------
AssetBundleFileCreateOperation::AssetBundleFileCreateOperation(const core::string& path, uint64_t offset,
                                                               uint32_t crc)
    : AssetBundleStreamCreateOperation(path), m_Path(path), m_Offset(offset)
{
    m_ExpectedCRC = crc;
}

bool AssetBundleFileCreateOperation::ConvertFile()
{
    File file;
    if (!file.Open(FileEntry(m_Path), kFileRead))
    {
        file.Close();
        return false;
    }
    file.Seek(static_cast<int64_t>(m_Offset), kSeekBegin);
    // A file smaller than the chunk size gets a buffer of its own size. An empty file gives 0,
    // which skips the loop and goes straight to FinishConversion.
    const uint64_t chunk = std::min<uint64_t>(file.Size(), kConvertChunkSize);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(static_cast<size_t>(chunk));
    // This thread does the conversion.
    m_ThreadedConversion = false;
    // The chunk size does not change, so the loop ends through a read that fails or brings
    // nothing, or through a refused piece. A 300000 byte file from offset 0 is fed as 131072,
    // 131072 and 37856 bytes.
    while (chunk != 0)
    {
        uint64_t read = 0;
        if (!file.Read(chunk, buffer.data(), &read) || read == 0)
            break;
        if (!FeedData(buffer.data(), static_cast<uint32_t>(read)))
        {
            file.Close();
            return false;
        }
    }
    file.Close();
    return FinishConversion();
}

// FinishSync runs whatever the outcome of the steps before, since it logs the error and releases
// the work reference.
void AssetBundleFileCreateOperation::LoadSync()
{
    if (OpenArchive(m_Path, m_Offset) == 1)
        ConvertFile();
    FinishSync();
}

void AssetBundleFileCreateOperation::StartAsync()
{
    // The job gets a bare pointer; the work reference keeps the operation alive until the job
    // chain queues it, even if the requester lets go earlier.
    GetBackgroundWorkers()->Enqueue(&OpenFileJob, this);
}

void OpenFileJob(void* userData)
{
    auto* operation = static_cast<AssetBundleFileCreateOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled &&
        operation->OpenArchive(operation->GetPath(), operation->GetOffset()) == 1)
    {
        // The conversion is a job of its own and takes over the work reference, so this job must
        // return without queueing the operation.
        GetBackgroundWorkers()->Enqueue(&ConvertFileJob, operation);
        return;
    }
    // Cancelled and failed loads are queued too; otherwise the work reference would never be
    // released.
    operation->QueueForIntegration();
}

void ConvertFileJob(void* userData)
{
    auto* operation = static_cast<AssetBundleFileCreateOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->ConvertFile();
    operation->QueueForIntegration();
}

// -----------------------------------------------------------------------------------------------
AssetBundleMemoryCreateOperation::AssetBundleMemoryCreateOperation(uint32_t crc)
    : AssetBundleStreamCreateOperation("Memory")
{
    m_ExpectedCRC = crc;
    // Unlike ConvertFile, which turns threading off, this asks the converter for its threaded
    // mode.
    m_ThreadedConversion = true;
}

void AssetBundleMemoryCreateOperation::LoadSync(const uint8_t* bytes, uint32_t size)
{
    if (FeedData(bytes, size))
        FinishConversion();
    FinishSync();
}

// The bytes are fed on the calling thread before this returns; only the finishing is left to a
// worker. If feeding fails there is nothing to finish, and the operation goes directly to the
// queue.
void AssetBundleMemoryCreateOperation::StartAsync(const uint8_t* bytes, uint32_t size)
{
    if (FeedData(bytes, size))
        GetBackgroundWorkers()->Enqueue(&FinishConversionJob, this);
    else
        QueueForIntegration();
}

void FinishConversionJob(void* userData)
{
    auto* operation = static_cast<AssetBundleStreamCreateOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->FinishConversion();
    operation->QueueForIntegration();
}

// -----------------------------------------------------------------------------------------------
AssetBundleCacheCreateOperation::AssetBundleCacheCreateOperation(const core::string& url, const Hash128& hash,
                                                                 uint32_t crc)
    : AssetBundleStreamCreateOperation(url), m_Hash(hash), m_URL(url)
{
    m_ExpectedCRC = crc;
    m_ThreadedConversion = true;
}

void AssetBundleCacheCreateOperation::StartAsync()
{
    // The name is made at the start and not in the constructor, because SetVersionHash may still
    // change the hash until then. Having a name is also what lets OnHeaderRead try a cache folder.
    m_CacheName = Cache::GenerateCacheName(m_URL, m_Hash);
    GetBackgroundWorkers()->Enqueue(&OpenCachedJob, this);
}

void OpenCachedJob(void* userData)
{
    auto* operation = static_cast<AssetBundleCacheCreateOperation*>(userData);
    // The answer of LoadFromCache is not needed here, as the operation is queued either way.
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->LoadFromCache();
    operation->QueueForIntegration();
}

// -----------------------------------------------------------------------------------------------
AssetBundle* LoadAssetBundleFromFile(const core::string& path, uint32_t crc, uint64_t offset)
{
    auto* operation = new AssetBundleFileCreateOperation(path, offset, crc);
    operation->LoadSync();
    // The bundle has to be fetched before Destroy, which deletes the operation although the
    // requester's reference is still counted. The bundle is an object of its own and outlives it.
    AssetBundle* bundle = operation->GetCreatedAssetBundle();
    operation->Destroy();
    return bundle;
}

AssetBundle* LoadAssetBundleFromMemory(const uint8_t* bytes, uint32_t size, uint32_t crc)
{
    auto* operation = new AssetBundleMemoryCreateOperation(crc);
    operation->LoadSync(bytes, size);
    AssetBundle* bundle = operation->GetCreatedAssetBundle();
    operation->Destroy();
    return bundle;
}

AssetBundleFileCreateOperation* LoadAssetBundleFromFileAsync(const core::string& path, uint32_t crc, uint64_t offset)
{
    auto* operation = new AssetBundleFileCreateOperation(path, offset, crc);
    // StartAsync uses up only the work reference, so the returned pointer stays valid until the
    // caller releases its own.
    operation->StartAsync();
    return operation;
}

AssetBundleMemoryCreateOperation* LoadAssetBundleFromMemoryAsync(const uint8_t* bytes, uint32_t size, uint32_t crc)
{
    auto* operation = new AssetBundleMemoryCreateOperation(crc);
    operation->StartAsync(bytes, size);
    return operation;
}
