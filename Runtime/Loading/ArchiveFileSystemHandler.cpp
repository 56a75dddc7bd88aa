/*
 * Serves file calls for paths under a prefix from the nodes of registered archives. Mount creates
 * a reader and keeps it until the destructor, while AddStorage registers a reader that this class
 * does not release. Both fill one node table, keyed by mount name plus node path, which lookups
 * search under m_TableMutex. Open places an ArchiveNodeStream in the file entry, and Close deletes
 * it. The table holds plain pointers into the readers' node lists, so a reader must outlive its
 * entries.
 */
#include "Runtime/Loading/ArchiveFileSystemHandler.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
ArchiveNodeStream* StreamOf(FileEntry& entry)
{
    // The stored value becomes a FileStream pointer first and is then cast down, which lets the
    // compiler adjust the address if the base is not at offset 0. A state of 0 gives null, meaning
    // not open.
    return static_cast<ArchiveNodeStream*>(reinterpret_cast<FileStream*>(entry.GetOpenState()));
}
} // namespace

ArchiveFileSystemHandler::ArchiveFileSystemHandler(const char* prefix)
    : m_Prefix(prefix ? prefix : ""), m_Storages(kMemDynamicArray)
{
    // Dropping the slash gives one stored form for "archive:" and "archive:/", so Enumerate can
    // add its own "/" without doubling it.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

ArchiveFileSystemHandler::~ArchiveFileSystemHandler()
{
    // Cleared first because its entries point into the readers released next.
    m_NodeTable.clear();
    for (auto& mounted : m_MountedArchives)
        mounted.second->Release();
    m_MountedArchives.clear();
}

// The caller must hold m_TableMutex. The table keeps the address of each node, so the reader's
// node list must not change while it is registered.
void ArchiveFileSystemHandler::AddNodesLocked(ArchiveStorageReader* reader)
{
    m_Storages.push_back(reader);
    // The storage added last wins a key both hold.
    for (const ArchiveNode& node : reader->GetNodes())
        m_NodeTable[reader->GetMountName() + node.path] = NodeRef{reader, &node};
}

bool ArchiveFileSystemHandler::Mount(const char* archivePath, const char* mountName)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->InitializeFromPath(archivePath, 0) != kArchiveReadOk)
    {
        reader->Release();
        return false;
    }
    // Must come before AddNodesLocked, which builds the keys from it. No separator is inserted
    // there: "dlc/" and "level0" make "dlc/level0".
    reader->SetMountName(mountName ? mountName : "");

    Mutex::AutoLock lock(m_TableMutex);
    // An archive path can be mounted once, even if the second call gives another mount name; the
    // reader just created is then released.
    if (!m_MountedArchives.emplace(archivePath, reader).second)
    {
        reader->Release();
        return false;
    }
    AddNodesLocked(reader);
    // The container file stays open only while one of its nodes is.
    reader->CloseFile();
    return true;
}

bool ArchiveFileSystemHandler::AddStorage(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_TableMutex);
    AddNodesLocked(reader);
    return true;
}

bool ArchiveFileSystemHandler::RemoveStorage(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_TableMutex);
    ArchiveStorageReader** found = std::find(m_Storages.begin(), m_Storages.end(), reader);
    // Removing a reader that is not registered counts as success.
    if (found == m_Storages.end())
        return true;
    for (const ArchiveNode& node : reader->GetNodes())
        m_NodeTable.erase(reader->GetMountName() + node.path);
    m_Storages.erase(found);
    return true;
}

bool ArchiveFileSystemHandler::HasStorages()
{
    Mutex::AutoLock lock(m_TableMutex);
    return !m_Storages.empty();
}

// With prefix "archive:", the paths "archive:/level0", "/level0" and "level0" all give the key
// "level0". One leading slash is dropped, and null gives an empty key.
core::string ArchiveFileSystemHandler::MapPathToKey(const char* path) const
{
    if (path == nullptr)
        return core::string();
    if (std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0)
        path += m_Prefix.size();
    if (*path == '/')
        ++path;
    return path;
}

// The reference is copied out and used after the lock is released, so the reader has to stay alive
// until the caller is done with it.
bool ArchiveFileSystemHandler::FindNode(const char* path, NodeRef* out)
{
    const core::string key = MapPathToKey(path);
    Mutex::AutoLock lock(m_TableMutex);
    auto it = m_NodeTable.find(key);
    if (it == m_NodeTable.end())
        return false;
    *out = it->second;
    return true;
}

bool ArchiveFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, int)
{
    if (mode != kFileRead)
        return false;
    const core::string key = MapPathToKey(entry.GetPath());
    Mutex::AutoLock lock(m_TableMutex);
    auto it = m_NodeTable.find(key);
    if (it == m_NodeTable.end())
        return false;
    // Created under the lock, so RemoveStorage cannot take the entry away between the lookup and
    // the opening of the stream.
    ArchiveNodeStream* stream = NIMBO_NEW(ArchiveNodeStream, kMemFile, it->second.reader, *it->second.node);
    if (!stream->IsOpen())
    {
        NIMBO_DELETE(stream, kMemFile);
        entry.SetError(kFileErrorFailed);
        return false;
    }
    entry.SetHandlerAndAccessor(this, this);
    SetOpenStream(entry, stream);
    return true;
}





bool ArchiveFileSystemHandler::Close(FileEntry& entry)
{
    ArchiveNodeStream* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    NIMBO_DELETE(stream, kMemFile);
    entry.SetError(kFileErrorNone);
    // With the state back at 0, a second Close finds no stream and returns false instead of
    // deleting it again.
    entry.SetOpenState(0);
    return true;
}



// An open entry answers from its stream without taking the lock. For a closed one, 0 can mean an
// empty node or none at all.
uint64_t ArchiveFileSystemHandler::Size(FileEntry& entry)
{
    if (ArchiveNodeStream* stream = StreamOf(entry))
        return stream->Size();
    NodeRef ref;
    return FindNode(entry.GetPath(), &ref) ? ref.node->size : 0;
}

// The prefix may appear anywhere in the path here, while IsAbsolutePath wants it at the start. An
// empty prefix accepts any path that is not null.
bool ArchiveFileSystemHandler::CanHandlePath(const char* path)
{
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

bool ArchiveFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string ArchiveFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Prefix, path ? path : "");
}

// The parent path is stored even when the result is false; the result tells whether that path is
// itself a node in the table.
bool ArchiveFileSystemHandler::GetParentDirectory(const char* path, core::string* parent)
{
    const core::string result = GetParentPath(path ? path : "");
    if (parent)
        *parent = result;
    NodeRef ref;
    return FindNode(result.c_str(), &ref);
}

bool ArchiveFileSystemHandler::IsDirectory(FileEntry& entry)
{
    NodeRef ref;
    return FindNode(entry.GetPath(), &ref) && (ref.node->flags & kNodeFlagDirectory) != 0;
}

bool ArchiveFileSystemHandler::Exists(FileEntry& entry)
{
    NodeRef ref;
    return FindNode(entry.GetPath(), &ref);
}

bool ArchiveFileSystemHandler::Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t,
                                         uint32_t flags)
{
    core::string directory = MapPathToKey(entry.GetPath());
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();
    const bool absolute = IsAbsolutePath(entry.GetPath());

    Mutex::AutoLock lock(m_TableMutex);
    auto it = m_NodeTable.begin();
    if (!directory.empty())
    {
        // A directory can be listed only if it has a node of its own. The walk starts right after
        // that key and relies on the table being sorted.
        it = m_NodeTable.find(directory);
        if (it == m_NodeTable.end())
            return false;
        ++it;
    }
    // Index of the first character behind "directory/". For directory "a" it is 2, so without
    // recursion "a/b" is listed and "a/b/c" is skipped because of the slash at 3.
    const size_t nestedFrom = directory.empty() ? 0 : directory.size() + 1;
    FileEnumerationEntry record;
    for (; it != m_NodeTable.end(); ++it)
    {
        const core::string& key = it->first;
        if (!directory.empty() && key.compare(0, directory.size(), directory) != 0)
            break;
        if (!recursive && key.size() > nestedFrom && key.find('/', nestedFrom) != core::string::npos)
            continue;
        // Results take the form of the question: a path given with the prefix gets prefixed
        // results, any other gets bare keys.
        const core::string path = absolute ? m_Prefix + "/" + key : key;
        SetFileEnumerationEntry(record, path.c_str(), 0, (it->second.node->flags & kNodeFlagDirectory) != 0, false,
                                false);
        if (!IsRejectedByEnumerateFlags(record, flags))
            list.push_back(record);
    }
    return true;
}
