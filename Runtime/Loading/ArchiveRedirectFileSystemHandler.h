#pragma once
// The "archive:/" handler of the contents of loaded asset bundles. It never keeps an entry:
// Resolve hands every entry to its inner archive handler (or to the local disk while there is
// none), where all later operations go. It is mounted while at least one bundle storage is added
// and unmounted when the last one is removed.
//
// Threads: mounting goes through the file system's write lock; storages are added and removed by
// the thread that loads or unloads the bundle.
#include "Runtime/Loading/FileSystemHandler.h"

class ArchiveFileSystemHandler;
class ArchiveStorageReader;

class ArchiveRedirectFileSystemHandler : public FileSystemHandler
{
public:
    explicit ArchiveRedirectFileSystemHandler(const char* prefix);
    ~ArchiveRedirectFileSystemHandler() override;

    // Mounts this handler when it is not mounted, creates the inner handler when missing and adds
    // the storage's nodes to it. Answers true.
    bool AddStorage(ArchiveStorageReader* reader);
    // Unmounts this handler when the inner handler has no storage left.
    void RemoveStorage(ArchiveStorageReader* reader);

    bool IsMounted() const { return m_Mounted; }
    ArchiveFileSystemHandler* GetInnerHandler() const { return m_Inner; }

    bool CanHandlePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    void Resolve(FileEntry& entry) override;
    const char* GetName() const override { return "ArchiveRedirect"; }
    bool IsHidden(FileEntry& entry) override { return Unsupported(entry); }
    bool IsSymLink(FileEntry& entry) override { return Unsupported(entry); }
    int64_t GetLastModified(FileEntry& entry) override
    {
        Unsupported(entry);
        return 0;
    }
    bool IsLocked(FileEntry& entry) override { return Unsupported(entry); }
    bool GetCanonicalPath(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool ReopenFile(FileEntry& entry, int) override { return Unsupported(entry); }
    bool Copy(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool Move(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool ExistsForRead(FileEntry& entry, bool) override { return Unsupported(entry); }
    bool Touch(FileEntry& entry) override { return Unsupported(entry); }

private:
    core::string m_Prefix;
    ArchiveFileSystemHandler* m_Inner;
    bool m_Mounted;
};

// The one redirect handler, created on first call with the prefix "archive:/" and destroyed at
// engine shutdown by a runtime-static cleanup.
ArchiveRedirectFileSystemHandler& GetArchiveRedirectFileSystemHandler();
// Destroys the handler now (the shutdown cleanup; tests). Unmounts it first when mounted.
void DestroyArchiveRedirectFileSystemHandler();
