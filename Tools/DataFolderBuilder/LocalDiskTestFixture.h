#pragma once
// Common ground of the tests that load what the builder wrote: the local disk as the file system,
// a fresh folder under /tmp, the asynchronous reads and a persistent manager over that folder, all
// put back afterwards so the next test starts from the same state.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class LocalDiskTest : public ::testing::Test
{
protected:
    // folderPattern is a mkdtemp pattern, "/tmp/<name>-XXXXXX".
    void SetUpLocalDisk(const char* folderPattern)
    {
        EnsurePlayerClassesInitialized();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        std::string pattern = folderPattern;
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern.c_str();
        CreateAsyncReadManager();
        m_PreviousManager = SetPersistentManager(nullptr);
        CreatePersistentManager(m_Folder);
    }

    void TearDownLocalDisk()
    {
        DestroyPersistentManager();
        SetPersistentManager(m_PreviousManager);
        DestroyAsyncReadManager();
        DestroyArchiveRedirectFileSystemHandler();
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    core::string m_Folder;
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
};
