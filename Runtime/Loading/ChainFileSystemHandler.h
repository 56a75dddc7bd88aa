#pragma once
// A handler that asks a list of handlers in turn, newest member first: the player-data archive
// sits in front of the local disk this way. A member's successful Open rebinds the entry to that
// member, so reads, writes and the close of an open file never reach the chain.
//
// No lock of its own: members are added before the chain is installed and never change after.
#include "Runtime/Loading/FileSystemHandler.h"

class ChainFileSystemHandler : public FileSystemHandler
{
public:
    ChainFileSystemHandler() : m_Members(kMemFile) {}

    // Appends a member (not owned).
    void AddHandler(FileSystemHandler* handler);

    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;
    bool CanHandlePath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Chain"; }
    bool GetParentDirectory(const char* path, core::string* parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsHidden(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    int64_t GetLastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool GetCanonicalPath(FileEntry& entry, FileEntry* out) override;
    bool ReopenFile(FileEntry& entry, int mode) override;
    bool Copy(FileEntry& entry, FileEntry* destination) override;
    bool Move(FileEntry& entry, FileEntry* destination) override;
    bool ExistsForRead(FileEntry& entry, bool flag) override;
    bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t context,
                   uint32_t flags) override;
    bool Exists(FileEntry& entry) override;

private:
    // The newest member that has the entry, or null.
    FileSystemHandler* FirstMemberWith(FileEntry& entry);

    dynamic_array<FileSystemHandler*> m_Members;
};
