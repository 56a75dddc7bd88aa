#pragma once
// Serves the nodes of archive containers as read-only files under a prefix. Each container is
// read by an ArchiveStorageReader; the handler keeps one table from node key (the reader's mount
// name followed by the node's path) to (reader, node) for every container added to it. A path
// names a key by dropping the prefix and then one '/'; keys match exactly, case-sensitively.
//
// The node table holds no references: whoever adds a storage keeps its reader alive while its
// nodes are in the table. Readers mounted by Mount are held by the handler until it is destroyed.
//
// Threads: the table mutex guards storages, mounted archives and the node table, so nodes can be
// opened on any thread while others add or remove storages. Reads of an open node go through
// its stream and the reader's own locks.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Loading/FileStreamHandler.h"

#include <map>

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileSystemHandler : public FileStreamHandler
{
public:
    // Keeps the prefix without one trailing '/'.
    explicit ArchiveFileSystemHandler(const char* prefix);
    ~ArchiveFileSystemHandler() override;

    // Opens the archive file and adds its nodes under the mount name; false when it cannot be
    // read or is mounted already.
    bool Mount(const char* archivePath, const char* mountName);
    bool AddStorage(ArchiveStorageReader* reader);
    // Removes every key the reader's nodes name, whichever storage now serves it.
    bool RemoveStorage(ArchiveStorageReader* reader);
    bool HasStorages();

    const core::string& GetPrefix() const { return m_Prefix; }

    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;
    // The prefix occurs anywhere in the path.
    bool CanHandlePath(const char* path) override;
    // The path begins with the prefix.
    bool IsAbsolutePath(const char* path) override;
    // The prefix joined with the path, also for a path that is absolute already.
    core::string ToAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Archive"; }
    bool GetParentDirectory(const char* path, core::string* parent) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileEntry& entry) override;
    int64_t GetLastModified(FileEntry&) override { return 0; }
    bool Move(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t context,
                   uint32_t flags) override;
    bool Exists(FileEntry& entry) override;

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };

    core::string MapPathToKey(const char* path) const;
    // Copies the node the path names; false when there is none. Takes the table mutex.
    bool FindNode(const char* path, NodeRef* out);
    void AddNodesLocked(ArchiveStorageReader* reader);

    core::string m_Prefix;
    dynamic_array<ArchiveStorageReader*> m_Storages;
    std::map<core::string, ArchiveStorageReader*> m_MountedArchives;
    Mutex m_TableMutex;
    std::map<core::string, NodeRef> m_NodeTable;
};
