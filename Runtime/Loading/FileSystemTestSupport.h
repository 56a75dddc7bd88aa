#pragma once
// Test doubles of the file system: a handler that records every call and answers from a small
// table of files, and a fixture that installs a fresh FileSystem over the local disk with a
// temporary folder that it removes again.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

class RecordingFileSystemHandler : public FileSystemHandler
{
public:
    // Claims the paths that begin with the prefix (none when it is empty).
    explicit RecordingFileSystemHandler(std::string prefix = "") : m_Prefix(std::move(prefix)) {}

    int Calls(const std::string& operation) const
    {
        auto it = m_Calls.find(operation);
        return it == m_Calls.end() ? 0 : it->second;
    }
    void AddFile(const std::string& path, uint64_t size) { m_Files[path] = size; }

    std::string lastPath;
    bool openResult = false;

    bool Open(FileEntry& entry, FileOpenMode, int) override
    {
        Record("Open", entry);
        if (openResult)
            entry.SetHandlerAndAccessor(this, this);
        return openResult;
    }
    bool Read(FileEntry& entry, uint64_t, void*, uint64_t*) override { return Record("Read", entry), true; }
    bool Close(FileEntry& entry) override { return Record("Close", entry), true; }
    uint64_t Size(FileEntry& entry) override
    {
        Record("Size", entry);
        auto it = m_Files.find(entry.GetPath());
        return it == m_Files.end() ? 0 : it->second;
    }
    bool Exists(FileEntry& entry) override
    {
        Record("Exists", entry);
        return m_Files.count(entry.GetPath()) != 0;
    }
    bool Move(FileEntry& entry, FileEntry*) override { return Record("Move", entry), true; }
    bool Enumerate(FileEntry& entry, FileEnumerationList&, bool, uintptr_t, uint32_t) override
    {
        return Record("Enumerate", entry), true;
    }
    bool CanHandlePath(const char* path) override
    {
        return !m_Prefix.empty() && std::string(path).rfind(m_Prefix, 0) == 0;
    }
    core::string ToAbsolutePath(const char* path) override { return path; }
    void Resolve(FileEntry& entry) override
    {
        ++m_Calls["Resolve"];
        FileSystemHandler::Resolve(entry);
    }
    void Release(FileEntry&) override { ++m_Calls["Release"]; }
    const char* GetName() const override { return "Recording"; }

private:
    void Record(const char* operation, FileEntry& entry)
    {
        ++m_Calls[operation];
        lastPath = entry.GetPath();
    }

    std::string m_Prefix;
    std::map<std::string, int> m_Calls;
    std::map<std::string, uint64_t> m_Files;
};

// A FileSystem over the local disk, installed for the test's lifetime, and an empty temporary
// folder (Folder()) removed with everything in it afterwards.
class FileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetFileSystem();
        m_FileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_FileSystem);
        std::string pattern = TemporaryPath("nimbo-fs-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        if (!m_Folder.empty())
            m_FileSystem->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_Previous);
        NIMBO_DELETE(m_FileSystem, kMemFile);
    }

    FileSystem& Fs() { return *m_FileSystem; }
    const std::string& Folder() const { return m_Folder; }
    std::string PathIn(const std::string& name) const { return m_Folder + "/" + name; }
    // Writes the text into a new file through the file system.
    void WriteFile(const std::string& name, const std::string& text)
    {
        File file;
        ASSERT_TRUE(file.Open(FileEntry(PathIn(name).c_str()), kFileWrite));
        uint64_t written = 0;
        ASSERT_TRUE(file.Write(text.size(), text.data(), &written));
        ASSERT_TRUE(file.Close());
    }

private:
    FileSystem* m_Previous = nullptr;
    FileSystem* m_FileSystem = nullptr;
    std::string m_Folder;
};

// What a test that loads files it wrote brings up beside its own fixture: a FileSystem over the
// local disk, an empty temporary folder, the read manager and a path-table persistent manager.
// Start from SetUp; Stop (a no-op unless started) from TearDown, after the loaded objects went.
// Going out of scope stops it too, so a test that ends early at a failed ASSERT (or never calls
// Stop) still leaves no folder behind and the file system as it found it.
class LocalAssetFolder
{
public:
    LocalAssetFolder() = default;
    ~LocalAssetFolder() { Stop(); }
    LocalAssetFolder(const LocalAssetFolder&) = delete;
    LocalAssetFolder& operator=(const LocalAssetFolder&) = delete;

    // pattern ends in "XXXXXX", as mkdtemp takes it. False when no folder could be made.
    bool Start(const std::string& pattern)
    {
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        std::string folder = pattern;
        if (mkdtemp(folder.data()) == nullptr)
            return false;
        m_Folder = folder;
        CreateAsyncReadManager();
        m_Manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
        m_PreviousManager = SetPersistentManager(m_Manager);
        return true;
    }
    void Stop()
    {
        if (m_Fs == nullptr)
            return;
        if (m_Manager != nullptr)
        {
            SetPersistentManager(m_PreviousManager);
            NIMBO_DELETE(m_Manager, kMemManager);
            m_Manager = nullptr;
            DestroyAsyncReadManager();
        }
        if (!m_Folder.empty())
            m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
        m_Fs = nullptr;
    }

    const std::string& Folder() const { return m_Folder; }
    PathTablePersistentManager& Manager() { return *m_Manager; }

private:
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    std::string m_Folder;
    PathTablePersistentManager* m_Manager = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
};

