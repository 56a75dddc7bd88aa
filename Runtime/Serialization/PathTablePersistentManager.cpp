/*
 * Maps instance ids to objects stored in serialized files and loads those objects. A path becomes
 * an index into parallel tables, GetSerializedFile opens the file behind an index when it is first
 * needed, and the remapper ties an instance id to a file index and a local identifier. An object
 * is produced, put in m_ActivationQueue, filled from its file, marked completed, then registered
 * and awoken. m_ManagerLock covers tables and reads, m_ActivationLock the queue. Where both are
 * held the manager lock comes first, and methods lock either again on the same thread.
 */
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/ConversionRegistry.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>

namespace
{
// A path as the data folder names it (relative paths resolve against that folder), for messages.
core::string PathInDataFolder(const core::string& absolute)
{
    // The folder is found by resolving a one-letter name and cutting the letter off. If "x"
    // resolves to "/game/Data/x", base is "/game/Data/" and "/game/Data/level0" is shown as
    // "level0".
    const core::string probe = ResolvePath("x");
    const core::string base = probe.substr(0, probe.size() - 1);
    // A base of one character, or one that does not end in a slash, is not cut off. The path must
    // also be longer than the base, so that the result is not empty.
    if (base.size() > 1 && base.back() == '/' && absolute.size() > base.size() &&
        absolute.compare(0, base.size(), base) == 0)
        return absolute.substr(base.size());
    return absolute;
}

PathTablePersistentManager* s_Manager = nullptr;

// Makes the key for path and remap lookups, so that "Level0" and "level0" are one file. Only the
// letters A to Z change; the bytes of letters outside ASCII stay as they are.
core::string FoldCase(const core::string& path)
{
    core::string folded = path;
    for (size_t i = 0; i < folded.size(); ++i)
        if (folded[i] >= 'A' && folded[i] <= 'Z')
            folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    return folded;
}

// Each slot is taken by reference and cleared once its image is gone, so a second call finds
// nothing to delete. CloseEntry needs this, because the destructor also calls it for entries that
// UnloadStream has closed before.
void ReleaseImages(ResourceImageGroup& images)
{
    for (ResourceImage*& image : images.resourceImages)
    {
        if (image != nullptr)
            NIMBO_DELETE(image, kMemSerialization);
        image = nullptr;
    }
}

// Releases the activation lock on every way out.
class ActivationUnlock
{
public:
    // Takes over a lock the caller already holds; it does not lock by itself.
    explicit ActivationUnlock(Mutex& lock) : m_Lock(lock) {}
    ~ActivationUnlock() { m_Lock.Unlock(); }

private:
    Mutex& m_Lock;
};
} // namespace

// The image owns its bytes, which is why ReleaseImages only has to delete the image.
ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemResource);
}

// A binary search, which needs the pairs sorted by key. On a miss value is left untouched, so the
// result must be tested before value is used.
bool FileIdMap::Find(int32_t key, int32_t& value) const
{
    auto it =
        std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                         [](const std::pair<int32_t, int32_t>& pair, int32_t k) { return pair.first < k; });
    if (it == m_Pairs.end() || it->first != key)
        return false;
    value = it->second;
    return true;
}

// Inserts at the sorted position that Find depends on. The first value of a key stays: after
// Insert(7, 1), a call of Insert(7, 3) changes nothing.
void FileIdMap::Insert(int32_t key, int32_t value)
{
    auto it =
        std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                         [](const std::pair<int32_t, int32_t>& pair, int32_t k) { return pair.first < k; });
    if (it != m_Pairs.end() && it->first == key)
        return;
    m_Pairs.insert(it, {key, value});
}

PathTablePersistentManager::PathTablePersistentManager()
    : m_Remapper(NIMBO_NEW(InstanceIdRemapper, kMemSerialization)),
      m_ActivationQueue(kActivationQueueMinBuckets, kMemSerialization)
{
    // The map uses these two keys to mark empty and erased slots and needs them before the first
    // insert. An object with id -1 or -2 can therefore not be queued.
    m_ActivationQueue.set_empty_key(-1);
    m_ActivationQueue.set_deleted_key(-2);
}

PathTablePersistentManager::~PathTablePersistentManager()
{
    Mutex::AutoLock lock(m_ManagerLock);
    // The destroyed lists are freed too, since they can outlive the closing of their file.
    for (size_t i = 0; i < m_Files.size(); ++i)
        CloseEntry(static_cast<int32_t>(i), true);
    NIMBO_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
}

// ---- Registry -------------------------------------------------------------------------------

int32_t PathTablePersistentManager::PathToFileIndex(const core::string& path, bool create)
{
    const core::string folded = FoldCase(path);
    auto it = m_PathToIndex.find(folded);
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    // The index is the position in m_PathTable, m_Files and both id map lists, so all four must
    // grow together. Growing may move their elements: a reference into m_Files taken before a call
    // with create set has to be taken again afterwards.
    const int32_t index = static_cast<int32_t>(m_PathTable.size());
    m_PathToIndex.emplace(folded, index);
    // The table keeps the spelling that came first; only the key in m_PathToIndex is folded.
    m_PathTable.push_back(path);
    m_Files.push_back(SerializedFileEntry());
    m_FileIndexToFileID.emplace_back();
    m_FileIDToFileIndex.emplace_back();
    return index;
}

// An index out of range, such as the -1 of an unknown path, gives an empty path.
core::string PathTablePersistentManager::FileIndexToPath(int32_t fileIndex) const
{
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_PathTable.size())
        return core::string();
    return m_PathTable[fileIndex];
}

// Only the path name decides, so identifiers whose paths differ just in ASCII case share one
// index.
int32_t PathTablePersistentManager::FileIdentifierToFileIndex(const FileIdentifier& identifier, bool create)
{
    return PathToFileIndex(identifier.pathName, create);
}

FileIdentifier PathTablePersistentManager::FileIndexToFileIdentifier(int32_t fileIndex) const
{
    FileIdentifier identifier;
    identifier.pathName = FileIndexToPath(fileIndex);
    return identifier;
}

bool PathTablePersistentManager::IsStreamLoaded(const core::string& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    // Looked up without creating, so that a mere question neither adds the path to the table nor
    // opens the file.
    const int32_t index = PathToFileIndex(path, false);
    return index >= 0 && m_Files[index].file != nullptr;
}

bool PathTablePersistentManager::IsExternalStream(const core::string& path)
{
    // The set has a lock of its own, so this question does not wait for a thread that holds the
    // manager lock during a long read.
    Mutex::AutoLock lock(m_ExternalStreamLock);
    return m_ExternalStreams.count(path) != 0;
}

bool PathTablePersistentManager::InstanceIDToSerializedObjectKey(InstanceID id, SerializedObjectKey& key)
{
    Mutex::AutoLock lock(m_ManagerLock);
    return m_Remapper->InstanceIDToSerializedObjectKey(id, key);
}

SerializedObjectIdentifier PathTablePersistentManager::InstanceIDToSerializedObjectIdentifier(InstanceID id)
{
    SerializedObjectKey key{-1, 0};
    if (!InstanceIDToSerializedObjectKey(id, key))
        return SerializedObjectIdentifier{0, 0};
    // The first field is the index in this manager's own table, not a file id relative to some
    // file as InstanceIDToLocalIdentifier returns it.
    return SerializedObjectIdentifier{key.serializedFileIndex, key.localIdentifier};
}

InstanceID PathTablePersistentManager::SerializedObjectKeyToInstanceID(const core::string& path,
                                                                       int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_ManagerLock);
    // A new path is added but its file is not opened, so an object can get its instance id before
    // the file is read, or even before it exists.
    const int32_t index = PathToFileIndex(path, true);
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectKey{index, localIdentifier});
}

InstanceID PathTablePersistentManager::GetInstanceIDFromPathAndFileID(const char* path, int64_t localFileID)
{
    // Local identifier 0 means no object, and so does the instance id 0 returned for it.
    if (path == nullptr || localFileID == 0)
        return 0;
    return SerializedObjectKeyToInstanceID(path, localFileID);
}

InstanceID PathTablePersistentManager::LocalIdentifierToInstanceIDInFile(int32_t fileIndex, int32_t fileID,
                                                                         int64_t localIdentifier)
{
    if (localIdentifier == 0 || fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Files.size())
        return 0;
    // File id 0 is the file itself and needs no lookup. Other ids go through the map that
    // RegisterFileIds filled: if the second external of file 3 has index 8, file id 2 in file 3
    // leads to index 8. An id the file does not list gives 0, a null reference.
    int32_t target = fileIndex;
    if (fileID != 0 && !m_FileIDToFileIndex[fileIndex].Find(fileID, target))
        return 0;
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectKey{target, localIdentifier});
}

// File ids have a meaning only relative to a file, so this works while ReadIntoEntry is reading
// one: m_FileIndexBeingRead says whose externals are meant.
InstanceID PathTablePersistentManager::LocalIdentifierToInstanceID(int32_t fileID, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_ManagerLock);
    return LocalIdentifierToInstanceIDInFile(m_FileIndexBeingRead, fileID, localIdentifier);
}

SerializedObjectIdentifier PathTablePersistentManager::InstanceIDToLocalIdentifier(InstanceID id)
{
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedObjectKey key{-1, 0};
    // With no object, no file being written or no stored place for the object, the reference comes
    // out as the null pair 0, 0.
    if (id == 0 || m_FileIndexBeingWritten < 0 || !m_Remapper->InstanceIDToSerializedObjectKey(id, key))
        return SerializedObjectIdentifier{0, 0};
    const int32_t written = m_FileIndexBeingWritten;
    int32_t fileID = 0;
    if (!m_FileIndexToFileID[written].Find(key.serializedFileIndex, fileID))
    {
        // The first reference to another file makes it an external. Its id is the size of the list
        // after adding: with two externals present the new one gets 3, which agrees with the i + 1
        // in RegisterFileIds. Filling both maps lets the next reference to that file use the same
        // id.
        SerializedFile* file = m_Files[written].file;
        if (file == nullptr)
            return SerializedObjectIdentifier{0, 0};
        file->AddExternalRef(FileIndexToFileIdentifier(key.serializedFileIndex));
        fileID = static_cast<int32_t>(file->GetExternals().size());
        m_FileIndexToFileID[written].Insert(key.serializedFileIndex, fileID);
        m_FileIDToFileIndex[written].Insert(fileID, key.serializedFileIndex);
    }
    return SerializedObjectIdentifier{fileID, key.localIdentifier};
}

// ---- Opening and closing files --------------------------------------------------------------

void PathTablePersistentManager::RegisterFileIds(int32_t fileIndex, SerializedFile& file)
{
    // Externals are numbered from 1 in the order the file lists them. If the first and third name
    // the same path, with index 7, then ids 1 and 3 both lead to 7, while 7 leads back to 1,
    // because Insert keeps the first value.
    const std::vector<FileIdentifier>& externals = file.GetExternals();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const int32_t index = FileIdentifierToFileIndex(externals[i], true);
        const int32_t fileID = static_cast<int32_t>(i + 1);
        m_FileIndexToFileID[fileIndex].Insert(index, fileID);
        m_FileIDToFileIndex[fileIndex].Insert(fileID, index);
    }
    // Id 0 is kept for the file itself; the loop cannot give it, as it starts at 1.
    m_FileIndexToFileID[fileIndex].Insert(fileIndex, 0);
    m_FileIDToFileIndex[fileIndex].Insert(0, fileIndex);
}

// Returns null only for an index out of range. A file that is missing or broken still gives its
// entry, with file left null, so callers must test both. The pointer holds only until the file
// table grows.
SerializedFileEntry* PathTablePersistentManager::GetSerializedFile(int32_t fileIndex)
{
    Mutex::AutoLock lock(m_ManagerLock);
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Files.size())
        return nullptr;
    SerializedFileEntry& entry = m_Files[fileIndex];
    // An open file and one that has failed before are both answered without touching the disk. A
    // missing file is not remembered as failed, so it is looked for again at the next call.
    if (entry.file != nullptr || m_FileFailures.count(fileIndex) != 0)
        return &entry;
    const core::string& path = m_PathTable[fileIndex];
    if (path.empty())
        return &entry;
    const core::string resolved = RemapPath(path);
    if (!FileExists(resolved))
        return &entry;

    // Compared by the path in the table, not by the place a remap leads to, so these two keep
    // their option wherever they are stored.
    const core::string folded = FoldCase(path);
    const uint32_t options =
        folded == "library/nimbo default resources" || folded == "library/nimbo editor resources"
            ? kIgnoreEngineVersionFileOption
            : 0;
    SerializedFile* file = NIMBO_NEW(SerializedFile, kMemSerialization);

    // Streamed sidecars ("resS") are read by their users on demand, never here.
    ResourceImageGroup images;
    static const char* const kSidecars[] = {"resG", "res", "resS"};
    for (int i = 0; i < 3; ++i)
    {
        const core::string sidecar = resolved + "." + kSidecars[i];
        if (i == 2 || !FileExists(sidecar))
            continue;
        size_t size = 0;
        // A sidecar that cannot be read only leaves its slot unset; Init still gets its try.
        void* data = ReadResourceImage(sidecar, &size);
        if (data != nullptr)
            images.resourceImages[i] = NIMBO_NEW(ResourceImage, kMemSerialization, data, size);
    }

    entry.loadResult = file->Init(resolved, images, kSerializedFileCacheBlockSize, options, 0, -1);
    if (entry.loadResult != kSerializedFileOK)
    {
        // A file read once and found broken stays broken: every object asked of it would read it
        // again and log its reader's message again.
        m_FileFailures[fileIndex] = file->GetFailureReason();
        // Nothing has been handed to the entry yet, so the file and its images are both let go
        // here.
        file->Release();
        ReleaseImages(images);
        return &entry;
    }
    // From here on the entry owns the file and the images, and CloseEntry is what releases them.
    entry.file = file;
    entry.images = images;
    entry.fromExternalStream = false;
    // Registering the externals may grow the file table: the entry moves.
    RegisterFileIds(fileIndex, *file);
    return &m_Files[fileIndex];
}

SerializedFile* PathTablePersistentManager::GetSerializedFileByPath(const core::string& path)
{
    // Adds an unknown path to the table and tries to open it, so a null result means the file
    // could not be opened.
    SerializedFileEntry* entry = GetSerializedFile(PathToFileIndex(path, true));
    return entry != nullptr ? entry->file : nullptr;
}

// A linear search through the identifiers that MakeObjectUnpersistent recorded. The list does not
// exist until the first one is recorded, so null means none.
bool PathTablePersistentManager::IsDestroyed(const SerializedFileEntry& entry, int64_t localIdentifier) const
{
    if (entry.destroyed == nullptr)
        return false;
    return std::find(entry.destroyed->begin(), entry.destroyed->end(), localIdentifier) !=
           entry.destroyed->end();
}

// Opens the file if needed and returns it only if it holds the object and the object is not marked
// as destroyed. A file that cannot be opened is reported here, while an object absent from a
// readable file gives null without a message.
SerializedFile* PathTablePersistentManager::GetFileContainingObject(int32_t fileIndex,
                                                                    int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedFileEntry* entry = GetSerializedFile(fileIndex);
    if (entry != nullptr && entry->file == nullptr)
        ReportUnreadableFile(fileIndex, "The objects other files refer to in it are not loaded.");
    if (entry == nullptr || entry->file == nullptr || !entry->file->HasObject(localIdentifier) ||
        IsDestroyed(*entry, localIdentifier))
        return nullptr;
    return entry->file;
}

void PathTablePersistentManager::ReportUnreadableFile(int32_t fileIndex, const char* consequence)
{
    // An entry with an empty path has no name to show, and GetSerializedFile does not try to open
    // it either.
    if (m_PathTable[fileIndex].empty())
        return;
    const core::string shown = PathInDataFolder(RemapPath(m_PathTable[fileIndex]));
    // Once per file and frame, however many objects are asked of it; the player logs the count.
    if (TakeRepeatedCause("unreadable file " + shown, Format("The error about '%s'", shown.c_str()),
                          kLogModeError))
        ErrorString(DescribeFailure(shown, fileIndex) + " " + consequence);
}

void PathTablePersistentManager::ReportUnreadableFile(const core::string& path, const char* consequence)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t index = PathToFileIndex(path, true);
    // Opening is tried first, so a file that simply has not been asked for yet is not reported as
    // unreadable.
    const SerializedFileEntry* entry = GetSerializedFile(index);
    if (entry != nullptr && entry->file == nullptr)
        ReportUnreadableFile(index, consequence);
}

core::string PathTablePersistentManager::GetPathInDataFolder(const core::string& path)
{
    return PathInDataFolder(RemapPath(path));
}

core::string PathTablePersistentManager::DescribeFailure(const core::string& shown, int32_t fileIndex) const
{
    // A recorded reason means that the file was found but Init turned it down. With no reason on
    // record it is described as missing.
    auto failure = m_FileFailures.find(fileIndex);
    if (failure != m_FileFailures.end())
        return Format("'%s' could not be read: %s.", shown.c_str(), failure->second.c_str());
    return Format("'%s' is missing.", shown.c_str());
}

core::string PathTablePersistentManager::DescribeUnreadableFile(const core::string& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t index = PathToFileIndex(path, true);
    const SerializedFileEntry* entry = GetSerializedFile(index);
    // An empty text means there is nothing to describe, because the file is open.
    if (entry == nullptr || entry->file != nullptr)
        return core::string();
    return DescribeFailure(PathInDataFolder(RemapPath(path)), index);
}

const TypeRecord* PathTablePersistentManager::GetSerializedClass(const core::string& path,
                                                                 int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_ManagerLock);
    // The type comes from the file alone; no object is produced or queued for the answer.
    SerializedFile* file = GetFileContainingObject(PathToFileIndex(path, true), localIdentifier);
    return file != nullptr ? file->GetTypeRecordOfObject(localIdentifier) : nullptr;
}

const TypeRecord* PathTablePersistentManager::GetSerializedClassOfInstanceID(InstanceID id)
{
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedObjectKey key{-1, 0};
    if (!m_Remapper->InstanceIDToSerializedObjectKey(id, key))
        return nullptr;
    SerializedFile* file = GetFileContainingObject(key.serializedFileIndex, key.localIdentifier);
    return file != nullptr ? file->GetTypeRecordOfObject(key.localIdentifier) : nullptr;
}

// Finding the type opens the file, so this can read from disk. An object passes if its file holds
// it, it is not marked as destroyed and its type is known and not abstract.
bool PathTablePersistentManager::CanLoadObject(InstanceID id)
{
    const TypeRecord* type = GetSerializedClassOfInstanceID(id);
    return type != nullptr && !type->isAbstract;
}

void PathTablePersistentManager::GetLocalIdentifiersInFile(const core::string& path,
                                                           dynamic_array<int64_t>& out)
{
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedFileEntry* entry = GetSerializedFile(PathToFileIndex(path, true));
    // The list is added to and never cleared, so it stays as the caller gave it when the file
    // cannot be opened.
    if (entry == nullptr || entry->file == nullptr)
        return;
    dynamic_array<int64_t> all(kMemTempAlloc);
    entry->file->GetAllLocalIdentifiersWithRegisteredType(all);
    for (int64_t localIdentifier : all)
        if (!IsDestroyed(*entry, localIdentifier))
            out.push_back(localIdentifier);
}

void PathTablePersistentManager::GetObjectsAndClassesInFile(const core::string& path,
                                                            dynamic_array<int64_t>& localIdentifiers,
                                                            dynamic_array<const TypeRecord*>& types)
{
    Mutex::AutoLock lock(m_ManagerLock);
    // The caller's list may already hold identifiers, so types are added only for those from here
    // on. If the file cannot be opened nothing is added, and the loop does not run on the null
    // file.
    const size_t first = localIdentifiers.size();
    GetLocalIdentifiersInFile(path, localIdentifiers);
    SerializedFile* file = GetSerializedFileByPath(path);
    for (size_t i = first; i < localIdentifiers.size(); ++i)
        types.push_back(file->GetTypeRecordOfObject(localIdentifiers[i]));
}

void PathTablePersistentManager::GetLoadedObjectsOfFile(const core::string& path, std::set<Object*>& objects)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t index = PathToFileIndex(path, false);
    if (index < 0)
        return;
    // The object lock is taken inside the manager lock, the same order ProduceObject follows under
    // its callers.
    Mutex::AutoLock objectLock(GetObjectLock());
    m_Remapper->GetLoadedObjectsOfFile(index, objects);
}

core::string PathTablePersistentManager::LoadFile(const core::string& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedFileEntry* entry = GetSerializedFile(PathToFileIndex(path, true));
    if (entry == nullptr)
        return core::string();
    // Only a newer file version and a failed read give a message; every other result returns an
    // empty string.
    if (entry->loadResult == kSerializedFileNewer)
        return Format(
            "Failed to load '%s' because its serialized file version is higher than what this version of "
            "Nimbo supports.",
            path.c_str());
    if (entry->loadResult == kSerializedFileFailed)
        return Format("Unknown error occurred while loading '%s'.", path.c_str());
    return core::string();
}

// Opens part of streamPath, from offset on, under the name path. Ids and references made with path
// then lead to the stream, and GetSerializedFile finds the entry open and does not look for a file
// of that name.
bool PathTablePersistentManager::LoadExternalStream(const core::string& path, const core::string& streamPath,
                                                    uint32_t flags, uint64_t offset, int64_t size)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t index = PathToFileIndex(path, true);
    SerializedFileEntry& entry = m_Files[index];
    if (entry.file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(streamPath))
        return false;
    SerializedFile* file = NIMBO_NEW(SerializedFile, kMemSerialization);
    entry.loadResult =
        file->Init(streamPath, ResourceImageGroup(), kSerializedFileCacheBlockSize, flags, offset, size);
    if (entry.loadResult != kSerializedFileOK)
    {
        // The failure is not put into m_FileFailures, so another call for the same path tries
        // again.
        file->Release();
        return false;
    }
    entry.file = file;
    entry.fromExternalStream = true;
    // This may grow the file table and move the entry, so entry is complete by now and not used
    // again.
    RegisterFileIds(index, *file);
    Mutex::AutoLock streamLock(m_ExternalStreamLock);
    m_ExternalStreams.insert(path);
    return true;
}

// Closes the file but keeps its path and index, so keys in the remapper stay valid and the file
// can be opened again under the same index. The destroyed list goes only if freeDestroyed is set.
// Closing an entry that is already closed does no harm.
void PathTablePersistentManager::CloseEntry(int32_t fileIndex, bool freeDestroyed)
{
    SerializedFileEntry& entry = m_Files[fileIndex];
    if (freeDestroyed && entry.destroyed != nullptr)
    {
        NIMBO_DELETE(entry.destroyed, kMemSerialization);
        entry.destroyed = nullptr;
    }
    if (entry.file != nullptr)
        entry.file->Release();
    entry.file = nullptr;
    entry.fromExternalStream = false;
    ReleaseImages(entry.images);
    m_FileFailures.erase(fileIndex);
    // File ids belong to the externals of the file just closed; RegisterFileIds fills both maps
    // again at the next opening.
    m_FileIndexToFileID[fileIndex].Clear();
    m_FileIDToFileIndex[fileIndex].Clear();
}

// With dropDestroyedList false the list stays in the entry, so objects marked as destroyed remain
// hidden when the file is opened again. With true they can be loaded again.
void PathTablePersistentManager::UnloadStream(const core::string& path, bool dropDestroyedList)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t index = PathToFileIndex(path, false);
    if (index < 0 || m_Files[index].file == nullptr)
        return;
    CloseEntry(index, dropDestroyedList);
    Mutex::AutoLock streamLock(m_ExternalStreamLock);
    m_ExternalStreams.erase(path);
}

int PathTablePersistentManager::UnloadStreams()
{
    Mutex::AutoLock lock(m_ManagerLock);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        SerializedFileEntry& entry = m_Files[i];
        if (entry.file == nullptr)
            continue;
        // A stream cannot be opened again from its path alone, since its offset and source are not
        // kept here. A file with destroyed objects stays because closing it here would free the
        // list and let those objects load again.
        if (entry.fromExternalStream || (entry.destroyed != nullptr && !entry.destroyed->empty()))
        {
            ++kept;
            continue;
        }
        CloseEntry(static_cast<int32_t>(i), true);
        ++closed;
    }
    PrintToConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, kept);
    return closed;
}

// Returns whether the path is known, not whether it had any ids. The removed ids are collected
// because RemoveCompleteFile hands them out; nothing here uses them.
bool PathTablePersistentManager::ForgetFileInstanceIDs(const core::string& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t index = PathToFileIndex(path, false);
    if (index < 0)
        return false;
    dynamic_array<InstanceID> removed(kMemTempAlloc);
    m_Remapper->RemoveCompleteFile(index, removed);
    return true;
}

// An empty target takes the remap away and a second target for the same path replaces the first.
// The pairs stay sorted by folded path for the binary search in RemapPath.
void PathTablePersistentManager::SetPathRemap(const core::string& path, const core::string& target)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const core::string key = FoldCase(path);
    auto it = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), key,
                               [](const std::pair<core::string, core::string>& pair, const core::string& k)
                               { return pair.first < k; });
    const bool found = it != m_PathRemaps.end() && it->first == key;
    if (target.empty())
    {
        if (found)
            m_PathRemaps.erase(it);
    }
    else if (found)
        it->second = target;
    else
        m_PathRemaps.insert(it, {key, target});
}

core::string PathTablePersistentManager::RemapPath(const core::string& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const core::string key = FoldCase(path);
    auto it = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), key,
                               [](const std::pair<core::string, core::string>& pair, const core::string& k)
                               { return pair.first < k; });
    // A remap target is used exactly as it was given; only paths without a remap are resolved
    // against the data folder.
    if (it != m_PathRemaps.end() && it->first == key)
        return it->second;
    return ResolvePath(path);
}

// ---- Loading objects ------------------------------------------------------------------------

Object* PathTablePersistentManager::ProduceObject(InstanceID id, int32_t fileIndex, int64_t localIdentifier)
{
    // Makes the object without reading its data. RegisterLater leaves its id unregistered, so
    // Object::IDToPointer does not find it until integration; up to then it is reached through the
    // activation queue.
    SerializedFile* file = m_Files[fileIndex].file;
    int32_t classID = -1;
    int32_t label = kMemBaseObject;
    LocalSerializedObjectIdentifier script;
    if (file == nullptr || !file->GetObjectTypeInfo(localIdentifier, classID, script, label))
        return nullptr;
    const TypeRecord* type = classID >= 0 ? FindTypeByPersistentID(classID) : nullptr;
    Object* object =
        Object::Produce(type, id, static_cast<MemoryLabel>(label), ObjectCreationMode::RegisterLater);
    if (object == nullptr)
    {
        ErrorString(Format("Could not produce class with ID %d.", classID));
        return nullptr;
    }
    // The script instance has to exist before ReadIntoEntry fills the behaviour, so the script is
    // looked up here, ahead of the data.
    if (script.localIdentifierInFile != 0 && object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        const InstanceID scriptID = LocalIdentifierToInstanceIDInFile(
            fileIndex, script.localSerializedFileIndex, script.localIdentifierInFile);
        behaviour->SetScriptReference(scriptID);
        Object* scriptObject = nullptr;
        {
            // A script loaded but not yet integrated is known only to the queue, so the queue is
            // asked before the registered objects.
            Mutex::AutoLock activation(m_ActivationLock);
            auto it = m_ActivationQueue.find(scriptID);
            if (it != m_ActivationQueue.end())
                scriptObject = it->second.object;
        }
        if (scriptObject == nullptr)
        {
            Mutex::AutoLock objectLock(GetObjectLock());
            scriptObject = Object::IDToPointer(scriptID);
        }
        // When the script is not loaded, or the id belongs to something else, the behaviour gets
        // an empty instance and can still be read.
        if (scriptObject != nullptr && scriptObject->IsDerivedFrom(*TypeOf<MonoScript>()))
        {
            MonoScript* monoScript = static_cast<MonoScript*>(scriptObject);
            behaviour->CreateScriptInstance(monoScript->GetScriptingClass(), monoScript);
        }
        else
            behaviour->CreateScriptInstance(nullptr, nullptr);
    }
    return object;
}

// Returns the queued object or produces and queues one, in both cases marked as being read. The
// caller must therefore go on to ReadIntoEntry and CompleteActivationEntry, because
// LoadRemainingQueuedObjects will pass the entry over.
Object* PathTablePersistentManager::GetOrProduceQueuedObject(InstanceID id, int32_t fileIndex,
                                                             int64_t localIdentifier)
{
    {
        // The lock is left while the object is produced, as ProduceObject takes it itself. No
        // other thread can queue the same id meanwhile, because adding to the queue happens under
        // the manager lock, which the callers hold.
        Mutex::AutoLock activation(m_ActivationLock);
        auto it = m_ActivationQueue.find(id);
        if (it != m_ActivationQueue.end())
        {
            it->second.dataReadStarted = true;
            return it->second.object;
        }
    }
    Object* object = ProduceObject(id, fileIndex, localIdentifier);
    if (object == nullptr)
        return nullptr;
    Mutex::AutoLock activation(m_ActivationLock);
    // The map never grows on insert: without room made first, entries past its capacity are lost.
    m_ActivationQueue.resize_delta(1);
    m_ActivationQueue.insert({id, ActivationEntry{id, object, true, false}});
    return object;
}

void PathTablePersistentManager::ReadIntoEntry(Object& object, SerializedFile& file, int32_t fileIndex,
                                               int64_t localIdentifier, bool persistent)
{
    // The previous index is put back instead of -1, so a read that starts inside another leaves
    // the outer one resolving its file ids against the right file.
    const int32_t previous = m_FileIndexBeingRead;
    m_FileIndexBeingRead = fileIndex;
    file.ReadObject(localIdentifier, 1, persistent, nullptr, nullptr, object);
    m_FileIndexBeingRead = previous;
}

// PostLoadThreaded runs before completed is set, with the lock held throughout. FindPendingObject
// and IntegrateThreadedObject on another thread therefore never get an object that has not been
// through it.
void PathTablePersistentManager::CompleteActivationEntry(InstanceID id, Object& object)
{
    Mutex::AutoLock activation(m_ActivationLock);
    object.PostLoadThreaded();
    auto it = m_ActivationQueue.find(id);
    if (it != m_ActivationQueue.end())
        it->second.completed = true;
}

// Reads one object into the queue without awaking it. Returns null if the id has no stored place
// or its file cannot supply the object.
Object* PathTablePersistentManager::ReadObjectThreaded(InstanceID id)
{
    Mutex::AutoLock lock(m_ManagerLock);
    {
        Mutex::AutoLock activation(m_ActivationLock);
        auto it = m_ActivationQueue.find(id);
        // Reading has already begun, perhaps further up this call stack. Returning the object as
        // it is ends a cycle in which A needs B and B needs A, so the result may be only partly
        // read.
        if (it != m_ActivationQueue.end() && it->second.dataReadStarted)
            return it->second.object;
    }
    SerializedObjectKey key{-1, 0};
    if (!m_Remapper->InstanceIDToSerializedObjectKey(id, key))
        return nullptr;
    SerializedFile* file = GetFileContainingObject(key.serializedFileIndex, key.localIdentifier);
    if (file == nullptr)
        return nullptr;
    Object* object = GetOrProduceQueuedObject(id, key.serializedFileIndex, key.localIdentifier);
    if (object == nullptr)
        return nullptr;
    ReadIntoEntry(*object, *file, key.serializedFileIndex, key.localIdentifier, true);
    CompleteActivationEntry(id, *object);
    return object;
}

// Gives a pointer for a reference without reading the object's data: a live object, a queued one,
// or a new one queued as unread. LoadRemainingQueuedObjects reads it later, so a long chain of
// references does not become deep recursion.
Object* PathTablePersistentManager::FindOrProduceObjectThreaded(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Mutex::AutoLock lock(m_ManagerLock);
    {
        // Both lookups happen under one hold of the activation lock. IntegrateThreadedObject
        // erases from the queue and registers under the same lock, so an object on its way from
        // one to the other is not missed and produced twice.
        Mutex::AutoLock activation(m_ActivationLock);
        {
            Mutex::AutoLock objectLock(GetObjectLock());
            if (Object* live = Object::IDToPointer(id))
                return live;
        }
        auto it = m_ActivationQueue.find(id);
        if (it != m_ActivationQueue.end())
            return it->second.object;
    }
    SerializedObjectKey key{-1, 0};
    if (!m_Remapper->InstanceIDToSerializedObjectKey(id, key) ||
        GetFileContainingObject(key.serializedFileIndex, key.localIdentifier) == nullptr)
        return nullptr;
    Object* object = ProduceObject(id, key.serializedFileIndex, key.localIdentifier);
    if (object == nullptr)
        return nullptr;
    Mutex::AutoLock activation(m_ActivationLock);
    // The map never grows on insert: without room made first, entries past its capacity are lost.
    m_ActivationQueue.resize_delta(1);
    m_ActivationQueue.insert({id, ActivationEntry{id, object, false, false}});
    return object;
}

// Unlike FindOrProduceObjectThreaded, this gives only objects that are fully read, and null for
// those still waiting.
Object* PathTablePersistentManager::FindPendingObject(InstanceID id)
{
    Mutex::AutoLock activation(m_ActivationLock);
    auto it = m_ActivationQueue.find(id);
    return it != m_ActivationQueue.end() && it->second.completed ? it->second.object : nullptr;
}

size_t PathTablePersistentManager::GetActivationQueueSize()
{
    Mutex::AutoLock activation(m_ActivationLock);
    return m_ActivationQueue.size();
}

// Reads whatever was queued without data, until nothing is left. If A is read and queues B, and B
// in turn queues C, the first round reads B, the second reads C and the third finds nothing.
void PathTablePersistentManager::LoadRemainingQueuedObjects()
{
    Mutex::AutoLock lock(m_ManagerLock);
    for (;;)
    {
        // The ids are copied out first, because reading can insert into the map and would
        // invalidate an iterator over it.
        std::vector<InstanceID> pending;
        {
            Mutex::AutoLock activation(m_ActivationLock);
            for (auto& pair : m_ActivationQueue)
                if (!pair.second.dataReadStarted)
                    pending.push_back(pair.first);
        }
        if (pending.empty())
            return;
        for (InstanceID id : pending)
        {
            // A stop leaves the other entries queued and unread.
            if (m_Stop.load())
                return;
            if (ReadObjectThreaded(id) == nullptr)
            {
                // Not readable after all: keep the loop from finding it again.
                Mutex::AutoLock activation(m_ActivationLock);
                auto it = m_ActivationQueue.find(id);
                if (it != m_ActivationQueue.end())
                    it->second.dataReadStarted = true;
            }
        }
    }
}

// Must be called with the activation lock held, and returns with it released, whether or not the
// object was ready.
Object* PathTablePersistentManager::IntegrateThreadedObject(InstanceID id)
{
    Object* object = nullptr;
    {
        ActivationUnlock unlock(m_ActivationLock);
        auto it = m_ActivationQueue.find(id);
        if (it == m_ActivationQueue.end() || !it->second.completed)
            return nullptr;
        object = it->second.object;
        // Erasing and registering under one hold of the lock means other threads holding it find
        // the object in one place or the other.
        m_ActivationQueue.erase(id);
        Object::RegisterInstanceID(object);
    }
    // Awoken after the activation lock is left: an awake that loads another object takes the
    // manager lock, which the loading thread holds while it waits for the activation lock.
    CallAwakeFromLoadOutsideLoading(*object, kDidLoadFromDisk);
    return object;
}

Object* PathTablePersistentManager::LoadObject(InstanceID id)
{
    // Locked by hand because IntegrateThreadedObject releases it on every way out. It must be free
    // again before the manager lock is taken, as the order elsewhere is manager lock first.
    m_ActivationLock.Lock();
    if (Object* object = IntegrateThreadedObject(id))
        return object;
    Mutex::AutoLock lock(m_ManagerLock);
    // Reads happen under the manager lock, so with that lock held here an index other than -1
    // means this very thread is in the middle of one, for instance in a constructor called by it.
    if (m_FileIndexBeingRead != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = ReadObjectThreaded(id);
    if (object == nullptr)
        return nullptr;
    // Everything queued is integrated, not just this object, so the objects it refers to are
    // registered and awoken as well.
    IntegrateAllThreadedObjects();
    return object;
}

// Adds the objects without removing them from the map and takes no lock; both callers hold the
// activation lock.
void PathTablePersistentManager::CollectActivationQueue(AwakeFromLoadQueue& queue)
{
    for (auto& pair : m_ActivationQueue)
        queue.Add(pair.second.object);
}

void PathTablePersistentManager::ResetActivationQueue()
{
    // A new map has no marker keys, so both must be set again before the swap. The old map, with
    // its grown buckets, goes away with fresh.
    ActivationQueue fresh(kActivationQueueMinBuckets, kMemSerialization);
    fresh.set_empty_key(-1);
    fresh.set_deleted_key(-2);
    m_ActivationQueue.swap(fresh);
}

// Registers and awakes everything in the queue. With loadDependencies the pass first reads what is
// still unread, and it is repeated while awaking objects queues more. Without it there is one
// pass, and objects queued during it stay for a later one.
void PathTablePersistentManager::PublishPass(bool loadDependencies)
{
    // The manager lock first: the dependency step reads files.
    Mutex::AutoLock lock(m_ManagerLock);
    Mutex::AutoLock activation(m_ActivationLock);
    do
    {
        if (loadDependencies)
            LoadRemainingQueuedObjects();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        CollectActivationQueue(queue);
        // The map is emptied before anything is awoken, so an object queued by an awake lands in
        // the new map and is not lost in a later reset.
        ResetActivationQueue();
        // All ids are registered before the first awake, so objects of one pass can find each
        // other by id whatever order they are awoken in.
        queue.RegisterObjectInstanceIDs();
        queue.AwakeAllLoaded();
    } while (loadDependencies && !m_ActivationQueue.empty());
}

void PathTablePersistentManager::IntegrateAllThreadedObjects()
{
    PublishPass(true);
}

void PathTablePersistentManager::AwakeAllThreadedObjects()
{
    PublishPass(false);
}

// Sorts the queued objects into a temporary queue only to read their ids bucket by bucket. Nothing
// is registered or awoken, and the activation queue keeps its entries.
void PathTablePersistentManager::WriteIntegrationOrder(dynamic_array<InstanceID>& stream)
{
    Mutex::AutoLock activation(m_ActivationLock);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    CollectActivationQueue(queue);
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetItems(bucket))
            stream.push_back(item.instanceID);
}

// Moves the named objects from the activation queue to the caller's queue, which from then on is
// the one to register and awake them. Ids that are not queued are passed over.
void PathTablePersistentManager::ExtractObjectsFromActivationQueue(const InstanceID* ids, int32_t count,
                                                                   AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock activation(m_ActivationLock);
    for (int32_t i = 0; i < count; ++i)
    {
        auto it = m_ActivationQueue.find(ids[i]);
        if (it == m_ActivationQueue.end())
            continue;
        queue.Add(it->second.object);
        m_ActivationQueue.erase(ids[i]);
    }
}

// Ids are set to 0 in place and not removed, so that each position still matches the caller's
// other arrays.
void PathTablePersistentManager::FilterAlreadyLoadedIds(InstanceID* ids, int32_t count)
{
    {
        // The queue is checked before the registered objects. An object integrated between the two
        // checks has left the queue for the registry, so the second check finds it; in the reverse
        // order it could slip past both.
        Mutex::AutoLock activation(m_ActivationLock);
        for (int32_t i = 0; i < count; ++i)
            if (ids[i] != 0 && m_ActivationQueue.find(ids[i]) != m_ActivationQueue.end())
                ids[i] = 0;
    }
    Mutex::AutoLock objectLock(GetObjectLock());
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] != 0 && Object::IDToPointer(ids[i]) != nullptr)
            ids[i] = 0;
}

void PathTablePersistentManager::LoadObjectsThreaded(const InstanceID* ids, int32_t count,
                                                     LoadProgress* progress)
{
    if (count <= 0 || ids == nullptr)
        return;
    Mutex::AutoLock lock(m_ManagerLock);
    // Filtering sets ids to 0, so it works on a copy and the caller's array stays as it was.
    std::vector<InstanceID> todo(ids, ids + count);
    FilterAlreadyLoadedIds(todo.data(), count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (m_Stop.load())
            break;
        // Skipped ids count as steps as well, so the progress reaches its end even when much is
        // already loaded.
        if (progress != nullptr)
            progress->Step();
        SerializedObjectKey key{-1, 0};
        if (todo[i] == 0 || !m_Remapper->InstanceIDToSerializedObjectKey(todo[i], key))
            continue;
        SerializedFile* file = GetFileContainingObject(key.serializedFileIndex, key.localIdentifier);
        if (file == nullptr)
            continue;
        Object* object = GetOrProduceQueuedObject(todo[i], key.serializedFileIndex, key.localIdentifier);
        if (object == nullptr)
            continue;
        ReadIntoEntry(*object, *file, key.serializedFileIndex, key.localIdentifier, true);
        CompleteActivationEntry(todo[i], *object);
        if (progress != nullptr)
            progress->ObjectRead(object);
    }
    // Reads the objects that the ones above queued but did not read. After a stop it returns at
    // its first check.
    LoadRemainingQueuedObjects();
}

int PathTablePersistentManager::LoadFileCompletelyThreaded(const core::string& path,
                                                           int64_t* localIdentifiers, InstanceID* ids,
                                                           int32_t count, bool preallocate,
                                                           LoadProgress* progress)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int32_t fileIndex = PathToFileIndex(path, true);
    SerializedFileEntry* entry = GetSerializedFile(fileIndex);
    // The result is 1 when the file cannot be opened and 0 otherwise, even if single objects could
    // not be loaded.
    if (entry == nullptr || entry->file == nullptr)
        return 1;
    // The reference is to the file itself, not to its entry, so it stays good when the file table
    // grows.
    SerializedFile& file = *entry->file;

    dynamic_array<int64_t> allIdentifiers(kMemTempAlloc);
    std::vector<InstanceID> allIds;
    // A count of -1 means every object of the file. The caller's arrays are then ignored, and
    // local ones take their place for the rest of the method.
    if (count == -1)
    {
        GetLocalIdentifiersInFile(path, allIdentifiers);
        count = static_cast<int32_t>(allIdentifiers.size());
        allIds.assign(count, 0);
        localIdentifiers = allIdentifiers.data();
        ids = allIds.data();
        if (progress != nullptr)
            progress->total += static_cast<float>(count);
    }
    if (count <= 0 || localIdentifiers == nullptr || ids == nullptr)
        return 0;

    InstanceID firstID = 0;
    InstanceID lastID = 0;
    // If no range can be had, the ids are made one by one as if none had been asked for.
    if (preallocate &&
        !m_Remapper->PreallocateRange(file.GetHighestLocalIdentifier(), fileIndex, firstID, lastID))
        preallocate = false;
    for (int32_t i = 0; i < count; ++i)
    {
        // Ids in the range go up by 2. With firstID 1000 and lastID 1020, local identifier 3
        // becomes 1006 and 10 becomes 1020. Identifier 11 lies beyond (1020 - 1000) / 2 and gets
        // 0, which skips the object below.
        if (preallocate)
            ids[i] = localIdentifiers[i] >= 0 && localIdentifiers[i] <= (lastID - firstID) / 2
                         ? static_cast<InstanceID>(firstID + 2 * localIdentifiers[i])
                         : 0;
        else
            ids[i] = m_Remapper->GetOrCreateInstanceID(SerializedObjectKey{fileIndex, localIdentifiers[i]});
    }
    // Ids from a preallocated range are new, so only ids made or found through the remapper can
    // belong to objects already loaded.
    if (!preallocate)
        FilterAlreadyLoadedIds(ids, count);

    for (int32_t i = 0; i < count; ++i)
    {
        if (m_Stop.load())
            break;
        if (progress != nullptr)
            progress->Step();
        // Reads may open other files and so move the entries.
        if (ids[i] == 0 || !file.HasObject(localIdentifiers[i]) ||
            IsDestroyed(m_Files[fileIndex], localIdentifiers[i]))
            continue;
        Object* object = GetOrProduceQueuedObject(ids[i], fileIndex, localIdentifiers[i]);
        if (object == nullptr)
            continue;
        // Objects of a preallocated range are read with persistent set to false.
        ReadIntoEntry(*object, file, fileIndex, localIdentifiers[i], !preallocate);
        CompleteActivationEntry(ids[i], *object);
        if (progress != nullptr)
            progress->ObjectRead(object);
    }
    LoadRemainingQueuedObjects();
    // The range is given up last, because the reads of the remaining queued objects still look up
    // ids in the remapper.
    if (preallocate)
        m_Remapper->ClearPreallocatedRange();
    return 0;
}

int PathTablePersistentManager::LoadFileCompletely(const char* path)
{
    if (path == nullptr)
        return 1;
    // Held over both steps, so no other thread can queue or read objects between the load and the
    // awake.
    Mutex::AutoLock lock(m_ManagerLock);
    const int result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr);
    AwakeAllThreadedObjects();
    return result;
}

// Reads the stored data over a live object. The object is not in the activation queue, so the
// steps the queue would bring, PostLoadThreaded and the awake, are made here by hand and in the
// same order.
bool PathTablePersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedObjectKey key{-1, 0};
    if (!m_Remapper->InstanceIDToSerializedObjectKey(object->GetInstanceID(), key))
    {
        ReportLogMessage("Trying to reload asset from disk that is not stored on disk", 0, __FILE__, __LINE__,
                         kLogModeError, object->GetInstanceID(), 0, 0);
        return false;
    }
    SerializedFile* file = GetFileContainingObject(key.serializedFileIndex, key.localIdentifier);
    if (file == nullptr)
    {
        ReportLogMessage("Trying to reload asset but can't find object on disk", 0, __FILE__, __LINE__,
                         kLogModeError, object->GetInstanceID(), 0, 0);
        return false;
    }
    ReadIntoEntry(*object, *file, key.serializedFileIndex, key.localIdentifier, true);
    object->PostLoadThreaded();
    CallAwakeFromLoadOutsideLoading(*object, kDidLoadFromDisk);
    // The read may have queued other objects, which are loaded and awoken here.
    IntegrateAllThreadedObjects();
    return true;
}

// Cuts the tie between an object and its stored data. The object itself stays alive, and an id
// without a live object still loses its mapping.
void PathTablePersistentManager::MakeObjectUnpersistent(InstanceID id, int mode)
{
    Object* live = nullptr;
    {
        // The object lock is left before the manager lock is taken, since elsewhere the manager
        // lock comes first.
        Mutex::AutoLock objectLock(GetObjectLock());
        live = Object::IDToPointer(id);
        if (live != nullptr && !live->IsPersistent())
            return;
    }
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedObjectKey key{-1, 0};
    if (m_Remapper->InstanceIDToSerializedObjectKey(id, key))
    {
        // Mode 1 also hides the stored object, so that it cannot be loaded again while the list
        // exists. Such a list also keeps UnloadStreams from closing the file. Other modes only
        // drop the id.
        if (mode == 1 && key.serializedFileIndex >= 0 &&
            static_cast<size_t>(key.serializedFileIndex) < m_Files.size())
        {
            SerializedFileEntry& entry = m_Files[key.serializedFileIndex];
            if (entry.file != nullptr && entry.file->HasObject(key.localIdentifier))
            {
                if (entry.destroyed == nullptr)
                    entry.destroyed = NIMBO_NEW(dynamic_array<int64_t>, kMemSerialization, kMemSerialization);
                entry.destroyed->push_back(key.localIdentifier);
            }
        }
        m_Remapper->RemoveInstanceID(id);
    }
    if (live != nullptr)
        live->SetIsPersistent(false);
}

// ---- The global manager ---------------------------------------------------------------------

PathTablePersistentManager* GetPersistentManager()
{
    // Gives null when some other manager has been installed through SetPersistentManager, so
    // callers never get one that is not the current manager.
    return s_Manager != nullptr && GetPersistentManagerPtr() == s_Manager ? s_Manager : nullptr;
}

void CreatePersistentManager(const core::string& dataFolder)
{
    // A second call changes nothing, not even the data folder.
    if (s_Manager != nullptr)
        return;
    s_Manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
    // Both remaps are in place before the manager is published, so whoever gets it finds the
    // built-in files in the data folder.
    s_Manager->SetPathRemap(kBuiltinDefaultResourcesPath,
                            JoinPath(dataFolder, "Resources/nimbo default resources"));
    s_Manager->SetPathRemap("resources/nimbo_builtin_extra",
                            JoinPath(dataFolder, "Resources/nimbo_builtin_extra"));
    SetPersistentManager(s_Manager);
    // Stored fields of another type than their class's are converted only while these exist.
    RegisterAllowedConversions();
}

void DestroyPersistentManager()
{
    if (s_Manager == nullptr)
        return;
    // The global pointer is cleared before the manager is deleted, so it never points at freed
    // memory, and only if it is still this manager.
    if (GetPersistentManagerPtr() == s_Manager)
        SetPersistentManager(nullptr);
    NIMBO_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
    CleanupAllowedConversions();
}
