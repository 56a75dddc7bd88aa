#pragma once
// The handler of in-memory files under "mem:/": a case-insensitive tree of files and directories
// kept in one ordered map from key to node. A file may be open by several readers and one
// writer at a time (a writer is refused only while another writer holds the file; readers then
// see the new bytes). Copied files share their bytes until one side is opened for writing.
//
// One mutex guards the map and every node; open streams work on their data outside it. Any
// thread may call. Nothing is logged; failures are results, with kFileErrorFailed for an open
// whose stream could not be set up.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Loading/FileStreamHandler.h"

#include <map>

class MemoryFileData;

struct MemoryFileNode
{
    enum State : uint32_t
    {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kIdle = 8,
    };

    // Null for a directory.
    MemoryFileData* data = nullptr;
    int64_t lastModified = 0;
    uint32_t state = kIdle;
    uint32_t flags = 0;
    // The data is also held by another node.
    bool shared = false;
    // The path with the letter case it was created with, when that differs from the key.
    core::string name;
};

class MemoryFileSystemHandler : public FileStreamHandler
{
public:
    // Keeps the prefix without one trailing '/' ("mem:/" becomes "mem:").
    explicit MemoryFileSystemHandler(const char* prefix);
    ~MemoryFileSystemHandler() override;

    const core::string& GetPrefix() const { return m_Prefix; }

    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;
    bool CanHandlePath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Memory"; }
    bool GetParentDirectory(const char* path, core::string* parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsHidden(FileEntry& entry) override;
    int64_t GetLastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Copy(FileEntry& entry, FileEntry* destination) override;
    bool Move(FileEntry& entry, FileEntry* destination) override;
    bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t context,
                   uint32_t flags) override;
    bool Exists(FileEntry& entry) override;
    bool IsSymLink(FileEntry&) override { return false; }
    bool MoveToTrash(FileEntry&) override { return false; }
    bool GetCanonicalPath(FileEntry&, FileEntry*) override { return false; }
    bool ExistsForRead(FileEntry&, bool) override { return false; }
    bool ReopenFile(FileEntry&, int) override { return false; }
    bool Touch(FileEntry&) override { return false; }

    // The map key of a path: past the prefix and its separators, without one trailing
    // separator, A-Z in lower case.
    core::string GetKey(const char* path) const;

private:
    using NodeMap = std::map<core::string, MemoryFileNode>;

    // The path past the prefix and separators, with its letter case.
    core::string StripPath(const char* path) const;
    MemoryFileNode& GetOrCreateNode(const char* path, bool directory);
    MemoryFileNode* FindNode(const char* path);
    static void ReleaseNodeData(MemoryFileNode& node);
    // The keys inside a directory key, in map order: all keys for the root.
    NodeMap::iterator FirstInside(const core::string& directoryKey);
    static bool IsInside(const core::string& key, const core::string& directoryKey);

    NodeMap m_Nodes;
    Mutex m_Mutex;
    core::string m_Prefix;
};
