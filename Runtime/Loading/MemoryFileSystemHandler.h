#pragma once
// The handler of in-memory files under "mem:/". Until the memory file store exists it claims
// the paths under its prefix and answers every file operation as unsupported
// (kFileErrorNotSupported); path queries are plain refusals. Any thread may call.
#include "Runtime/Loading/FileSystemHandler.h"

class MemoryFileSystemHandler : public FileSystemHandler
{
public:
    // Keeps the prefix without one trailing '/' ("mem:/" becomes "mem:").
    explicit MemoryFileSystemHandler(const char* prefix);

    const core::string& GetPrefix() const { return m_Prefix; }

    bool Open(FileEntry& entry, FileOpenMode, int) override { return Unsupported(entry); }
    bool CreateAsFile(FileEntry& entry) override { return Unsupported(entry); }
    bool CreateAsDirectory(FileEntry& entry) override { return Unsupported(entry); }
    bool Delete(FileEntry& entry, bool) override { return Unsupported(entry); }
    bool Move(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool Copy(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool CanHandlePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return CanHandlePath(path); }
    const char* GetName() const override { return "Memory"; }

private:
    core::string m_Prefix;
};
