#pragma once
// Serves the nodes of archive containers as read-only files under a prefix. Until the archive
// reader exists this handler knows its prefix and the readers added to it, claims the paths
// under its prefix, and cannot mount an archive file nor open a node: Mount answers false and
// every path operation is a plain refusal.
//
// Threads: the storage list is guarded by the table mutex; any thread may call.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Loading/FileSystemHandler.h"

class ArchiveStorageReader;

class ArchiveFileSystemHandler : public FileSystemHandler
{
public:
    // Keeps the prefix without one trailing '/'.
    explicit ArchiveFileSystemHandler(const char* prefix);

    // Mounts an archive file under the mount name.
    bool Mount(const char* archivePath, const char* mountName);
    bool AddStorage(ArchiveStorageReader* reader);
    bool RemoveStorage(ArchiveStorageReader* reader);
    bool HasStorages();

    const core::string& GetPrefix() const { return m_Prefix; }

    // The prefix occurs anywhere in the path.
    bool CanHandlePath(const char* path) override;
    // The path begins with the prefix.
    bool IsAbsolutePath(const char* path) override;
    // The prefix joined with the path, also for a path that is absolute already.
    core::string ToAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Archive"; }

private:
    core::string m_Prefix;
    dynamic_array<ArchiveStorageReader*> m_Storages;
    Mutex m_TableMutex;
};
