#pragma once
// Loading an asset bundle from a file, a byte array, a download or the bundle cache. A container
// that can be read in place is opened straight from its file; anything else (legacy forms,
// streamed compressed blocks, bytes in memory, downloads) is first converted into a new container
// in a "mem:/" folder or a cache folder and opened from there. Opening, CRC checks and conversion
// run on the caller (synchronous loads) or on the background workers; the final step (mount,
// streams, compatibility, the bundle object) always runs on the main thread.
//
// The result code is set once: the first non-zero code stays (compare-and-exchange from 0). Its
// message is guarded by the operation's mutex. The created bundle id is published with a full
// fence, since other threads poll it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Loading/Archive/ArchiveStorageConverter.h"
#include "Runtime/Loading/PreloadManager.h"

#include <atomic>
#include <cstdint>
#include <vector>

class AssetBundle;
class ArchiveStorageReader;

enum AssetBundleLoadResult : int
{
    kAssetBundleLoadOk = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadCrcMismatch = 2,
    kAssetBundleLoadCacheFailed = 3,
    kAssetBundleLoadNotABundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatible = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
};

class AssetBundleCreateOperation : public PreloadManagerOperation
{
public:
    // Reference count 2: one for the request or synchronous caller, one for the pending work.
    explicit AssetBundleCreateOperation(const core::string& name);

    bool IsDone() const override;
    void Perform() override {}
    void IntegrateMainThread() override;

    // Keeps the first non-zero code; a null message takes the code's default text.
    void SetResult(int code, const char* message);
    int GetResult() const { return m_Result.load(); }
    core::string GetResultMessage() const;
    core::string AssetBundleLoadErrorMessage(int code) const;
    // Errors other than "cancelled" are logged.
    void LogResult();

    // -1 failure, 0 usable in place (CRC verified), 1 must be converted.
    int OpenArchive(const core::string& path, uint64_t offset);
    bool VerifyCRC();
    void CloseReader();

    bool LoadFromStorage();
    bool CreateBundleObject(const std::vector<core::string>& paths);

    void QueueForIntegration();
    void FinishSync();

    InstanceID GetCreatedBundle() const { return m_CreatedBundle.load(); }
    // The created bundle, or null.
    AssetBundle* GetCreatedAssetBundle() const;
    const core::string& GetName() const { return m_Name; }
    // Before the operation starts: the name its messages give the bundle.
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetTargetFolder() const { return m_TargetFolder; }
    bool IsTargetFolderInCache() const { return m_InCache; }
    ArchiveStorageReader* GetReader() const { return m_Reader; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    bool GetCompatibilityChecks() const { return m_CompatibilityChecks; }
    void DisableCompatibilityChecks() { m_CompatibilityChecks = false; }

    // Destroys the operation outright, whatever its count (synchronous callers).
    void Destroy() { delete this; }

protected:
    ~AssetBundleCreateOperation() override;

    core::string m_TargetFolder;
    bool m_InCache = false;
    ArchiveStorageReader* m_Reader = nullptr;
    std::atomic<InstanceID> m_CreatedBundle{0};
    uint32_t m_ExpectedCRC = 0;
    std::atomic<int> m_Result{0};
    core::string m_ResultMessage;
    mutable Mutex m_ResultMutex;
    core::string m_Name;
    bool m_CompatibilityChecks = true;
};

class AssetBundleStreamCreateOperation : public AssetBundleCreateOperation,
                                         public ArchiveStorageConverterListener
{
public:
    explicit AssetBundleStreamCreateOperation(const core::string& name);

    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    bool FeedData(const uint8_t* data, uint32_t size);
    bool FinishConversion();
    uint64_t GetIncomingArchiveSize() const;

    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

    bool PrepareCacheFolder();
    bool PrepareMemoryFolder();
    core::string GetAssetBundleCacheFolderName(const core::string& prefix) const;
    bool FinishCaching();
    bool CommitToCache();

    void SetThreadedConversion(bool threaded) { m_ThreadedConversion = threaded; }
    bool GetThreadedConversion() const { return m_ThreadedConversion; }
    const core::string& GetCacheName() const { return m_CacheName; }
    void SetCacheName(const core::string& name) { m_CacheName = name; }

protected:
    ~AssetBundleStreamCreateOperation() override;
    // A cache item written into "Temp" and never committed is deleted with its lock.
    void DiscardTemporaryCacheFolder();

    ArchiveStorageConverter* m_Converter = nullptr;
    std::atomic<float> m_ConversionProgress{0.0f};
    class PositionedFile* m_CacheLockFile = nullptr;
    core::string m_CacheName;
    bool m_ThreadedConversion = false;
    bool m_TemporaryCacheFolder = false;
};

class AssetBundleFileCreateOperation : public AssetBundleStreamCreateOperation
{
public:
    AssetBundleFileCreateOperation(const core::string& path, uint64_t offset, uint32_t crc);

    bool ConvertFile();
    void LoadSync();
    void StartAsync();

    const core::string& GetPath() const { return m_Path; }
    uint64_t GetOffset() const { return m_Offset; }

private:
    core::string m_Path;
    uint64_t m_Offset;
};

class AssetBundleMemoryCreateOperation : public AssetBundleStreamCreateOperation
{
public:
    explicit AssetBundleMemoryCreateOperation(uint32_t crc);

    void LoadSync(const uint8_t* bytes, uint32_t size);
    void StartAsync(const uint8_t* bytes, uint32_t size);
};

class AssetBundleCacheCreateOperation : public AssetBundleStreamCreateOperation
{
public:
    AssetBundleCacheCreateOperation(const core::string& url, const Hash128& hash, uint32_t crc);

    void StartAsync();
    bool LoadFromCache();

    const core::string& GetURL() const { return m_URL; }
    const Hash128& GetVersionHash() const { return m_Hash; }
    // Before the operation starts: the version whose cache item it opens.
    void SetVersionHash(const Hash128& hash) { m_Hash = hash; }

private:
    Hash128 m_Hash;
    core::string m_URL;
};

// Background jobs; the operation is the user data.
void OpenFileJob(void* operation);
void ConvertFileJob(void* operation);
void FinishConversionJob(void* operation);
void OpenCachedJob(void* operation);

// The final step's helpers.
bool CheckTypeHashes(const core::string& path, const core::string& name, core::string& error);
bool CheckRuntimeCompatibility(AssetBundle* bundle, const core::string& name, core::string& error);
void UnloadSerializedFiles(const std::vector<core::string>& paths);

// The entry points of scripts: the created bundle, or null.
AssetBundle* LoadAssetBundleFromFile(const core::string& path, uint32_t crc, uint64_t offset);
AssetBundle* LoadAssetBundleFromMemory(const uint8_t* bytes, uint32_t size, uint32_t crc);
// The operation with the request's reference; the caller releases it.
AssetBundleFileCreateOperation* LoadAssetBundleFromFileAsync(const core::string& path, uint32_t crc,
                                                             uint64_t offset);
AssetBundleMemoryCreateOperation* LoadAssetBundleFromMemoryAsync(const uint8_t* bytes, uint32_t size,
                                                                 uint32_t crc);

// Unloading a bundle belongs to the player (it destroys objects of files); it installs the
// function here. Without one, the loader cannot undo a created bundle.
using AssetBundleUnloadFunction = void (*)(AssetBundle* bundle, bool unloadAllLoadedObjects);
void SetAssetBundleUnloadFunction(AssetBundleUnloadFunction function);
AssetBundleUnloadFunction GetAssetBundleUnloadFunction();
