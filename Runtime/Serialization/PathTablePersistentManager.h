#pragma once
// The persistent manager proper: the registry of serialized files by path (one file index per
// path, letter case folded, never reused), lazy opening with resource sidecars, the file-id maps
// that turn (file id, local identifier) references into instance ids through the remapper, and
// loading objects on demand or on the loading thread. Objects read on a thread wait in the
// activation queue, unpublished, until the integrating thread enters them into the id map and
// awakes them.
//
// Locks, always in this order: the manager lock (files, maps, remapper, the file being read),
// the activation lock (the activation queue), the object lock of the id map. The external-stream
// lock is innermost. All are recursive; a PPtr dereferenced inside a read on the reading thread is
// told apart from another thread waiting by the file index being read, and answered with null.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/InstanceIdRemapper.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

class AwakeFromLoadQueue;
class SerializedFile;
struct FileIdentifier;
struct TypeRecord;

// A sidecar file read whole into memory (label "Resource").
class ResourceImage
{
public:
    ResourceImage(void* data, size_t size) : m_Data(data), m_Size(size) {}
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;
    const void* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    void* m_Data;
    size_t m_Size;
};

struct SerializedFileEntry
{
    SerializedFile* file = nullptr;
    dynamic_array<int64_t>* destroyed = nullptr; // local identifiers destroyed while loaded
    int32_t loadResult = 0;
    bool fromExternalStream = false;
    ResourceImageGroup images; // owned while the file is open
};

// (key, value) pairs sorted by key.
class FileIdMap
{
public:
    // False when absent.
    bool Find(int32_t key, int32_t& value) const;
    // Keeps the first value of a key.
    void Insert(int32_t key, int32_t value);
    void Clear() { m_Pairs.clear(); }
    size_t Size() const { return m_Pairs.size(); }

private:
    std::vector<std::pair<int32_t, int32_t>> m_Pairs;
};

struct ActivationEntry
{
    InstanceID instanceID = 0;
    Object* object = nullptr;
    bool dataReadStarted = false;
    bool completed = false;
};

inline constexpr size_t kActivationQueueMinBuckets = 32;
inline constexpr size_t kSerializedFileCacheBlockSize = 7168;
inline constexpr uint32_t kIgnoreEngineVersionFileOption = 0x1000000;

class PathTablePersistentManager : public PersistentManager
{
public:
    PathTablePersistentManager();
    ~PathTablePersistentManager() override;

    // Registry of paths. No lock: the manager's own operations call them under the manager lock.
    int32_t PathToFileIndex(const core::string& path, bool create);
    core::string FileIndexToPath(int32_t fileIndex) const;
    int32_t FileIdentifierToFileIndex(const FileIdentifier& identifier, bool create);
    FileIdentifier FileIndexToFileIdentifier(int32_t fileIndex) const;

    bool IsStreamLoaded(const core::string& path);
    bool IsExternalStream(const core::string& path);
    bool InstanceIDToSerializedObjectKey(InstanceID id, SerializedObjectKey& key);
    InstanceID SerializedObjectKeyToInstanceID(const core::string& path, int64_t localIdentifier);
    // Relative to the file being written; the player writes none, so (0, 0) without one.
    SerializedObjectIdentifier InstanceIDToLocalIdentifier(InstanceID id);

    // Opens the file on first use; null for an index that was never given.
    SerializedFileEntry* GetSerializedFile(int32_t fileIndex);
    SerializedFile* GetSerializedFileByPath(const core::string& path);
    // Empty when the file reads; else a sentence naming it (as the data folder names it) and why
    // not: "'sharedassets0.assets' is missing." or "'level0' could not be read: it is truncated: ...".
    core::string DescribeUnreadableFile(const core::string& path);
    // When the file does not read: logs that sentence and the consequence, once a frame for the
    // file (later reports are counted, see TakeRepeatedCause).
    void ReportUnreadableFile(const core::string& path, const char* consequence);
    core::string GetPathInDataFolder(const core::string& path);
    // Null, after logging once which file and why, when the file is missing or unreadable.
    SerializedFile* GetFileContainingObject(int32_t fileIndex, int64_t localIdentifier);
    const TypeRecord* GetSerializedClass(const core::string& path, int64_t localIdentifier);
    const TypeRecord* GetSerializedClassOfInstanceID(InstanceID id);
    void GetLocalIdentifiersInFile(const core::string& path, dynamic_array<int64_t>& out);
    void GetObjectsAndClassesInFile(const core::string& path, dynamic_array<int64_t>& localIdentifiers,
                                    dynamic_array<const TypeRecord*>& types);
    void GetLoadedObjectsOfFile(const core::string& path, std::set<Object*>& objects);
    // Empty, or the message for a file that would not open.
    core::string LoadFile(const core::string& path);

    bool LoadExternalStream(const core::string& path, const core::string& streamPath, uint32_t flags,
                            uint64_t offset, int64_t size);
    void UnloadStream(const core::string& path, bool dropDestroyedList);
    // Answers how many files it closed.
    int UnloadStreams();
    bool ForgetFileInstanceIDs(const core::string& path);
    void SetPathRemap(const core::string& path, const core::string& target);
    core::string RemapPath(const core::string& path);

    // Object loading.
    Object* ReadObjectThreaded(InstanceID id);
    Object* FindOrProduceObjectThreaded(InstanceID id);
    // Called with the activation lock held; releases it.
    Object* IntegrateThreadedObject(InstanceID id);
    void IntegrateAllThreadedObjects();
    void AwakeAllThreadedObjects();
    void WriteIntegrationOrder(dynamic_array<InstanceID>& stream);
    void ExtractObjectsFromActivationQueue(const InstanceID* ids, int32_t count, AwakeFromLoadQueue& queue);
    void LoadObjectsThreaded(const InstanceID* ids, int32_t count, LoadProgress* progress);
    // count -1: every object of the file (identifiers and ids may then be null). 0 on success,
    // 1 when the file does not open.
    int LoadFileCompletelyThreaded(const core::string& path, int64_t* localIdentifiers, InstanceID* ids,
                                   int32_t count, bool preallocate, LoadProgress* progress);
    bool ReloadFromDisk(Object* object);
    void RequestStop(bool stop) { m_Stop.store(stop); }
    size_t GetActivationQueueSize();

    Mutex& GetManagerLock() { return m_ManagerLock; }
    Mutex& GetActivationLock() { return m_ActivationLock; }
    InstanceIdRemapper& GetRemapper() { return *m_Remapper; }

    // PersistentManager
    Object* LoadObject(InstanceID id) override;
    bool CanLoadObject(InstanceID id) override;
    SerializedObjectIdentifier InstanceIDToSerializedObjectIdentifier(InstanceID id) override;
    InstanceID LocalIdentifierToInstanceID(int32_t fileID, int64_t localIdentifier) override;
    Object* LoadObjectThreadSafe(InstanceID id) override { return FindOrProduceObjectThreaded(id); }
    Object* FindPendingObject(InstanceID id) override;
    void MakeObjectUnpersistent(InstanceID id, int mode) override;
    InstanceID GetInstanceIDFromPathAndFileID(const char* path, int64_t localFileID) override;
    void LoadObjects(const InstanceID* ids, int32_t count, LoadProgress* progress) override
    {
        LoadObjectsThreaded(ids, count, progress);
    }
    int LoadFileCompletely(const char* path) override;

private:
    void ReportUnreadableFile(int32_t fileIndex, const char* consequence);
    core::string DescribeFailure(const core::string& shown, int32_t fileIndex) const;
    using ActivationQueue = HashMap<InstanceID, ActivationEntry>;

    void RegisterFileIds(int32_t fileIndex, SerializedFile& file);
    void CloseEntry(int32_t fileIndex, bool freeDestroyed);
    bool IsDestroyed(const SerializedFileEntry& entry, int64_t localIdentifier) const;
    InstanceID LocalIdentifierToInstanceIDInFile(int32_t fileIndex, int32_t fileID, int64_t localIdentifier);
    Object* ProduceObject(InstanceID id, int32_t fileIndex, int64_t localIdentifier);
    Object* GetOrProduceQueuedObject(InstanceID id, int32_t fileIndex, int64_t localIdentifier);
    void ReadIntoEntry(Object& object, SerializedFile& file, int32_t fileIndex, int64_t localIdentifier,
                       bool persistent);
    void CompleteActivationEntry(InstanceID id, Object& object);
    void LoadRemainingQueuedObjects();
    void FilterAlreadyLoadedIds(InstanceID* ids, int32_t count);
    void CollectActivationQueue(AwakeFromLoadQueue& queue);
    void ResetActivationQueue();
    void PublishPass(bool loadDependencies);

    dynamic_array<SerializedFileEntry> m_Files{kMemDynamicArray};
    std::vector<FileIdMap> m_FileIndexToFileID;
    std::vector<FileIdMap> m_FileIDToFileIndex;
    InstanceIdRemapper* m_Remapper;
    std::vector<std::pair<core::string, core::string>> m_PathRemaps; // sorted, case folded
    // Why a file index's file could not be read; a file that failed is not read again until closed.
    std::map<int32_t, core::string> m_FileFailures;
    int32_t m_FileIndexBeingRead = -1;
    int32_t m_FileIndexBeingWritten = -1;
    std::set<core::string> m_ExternalStreams;
    Mutex m_ManagerLock;
    Mutex m_ActivationLock;
    Mutex m_ExternalStreamLock;
    ActivationQueue m_ActivationQueue;
    std::atomic<bool> m_Stop{false};

    std::map<core::string, int32_t> m_PathToIndex; // lower-cased path
    std::vector<core::string> m_PathTable;         // as first given
};

// The installed real manager, or null (a test double may be installed behind the interface).
PathTablePersistentManager* GetPersistentManager();
// Start-up: the manager (label "Manager") with the built-in resource remaps under the data folder.
void CreatePersistentManager(const core::string& dataFolder);
void DestroyPersistentManager();
