#pragma once
// Common ground of the tests that load what the builder wrote: the local disk as the file system,
// a fresh folder under /tmp, the asynchronous reads and a persistent manager over that folder, all
// put back afterwards so the next test starts from the same state.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Kept apart from the test class so fixtures with another base (the OpenGL ones) share it too.
class LocalDiskFolder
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
        UnloadPersistentObjects();
        DestroyPersistentManager();
        SetPersistentManager(m_PreviousManager);
        DestroyAsyncReadManager();
        DestroyArchiveRedirectFileSystemHandler();
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    // What a test left loaded from the folder keeps instance ids the next manager hands out again:
    // a later test's load would find those objects in place of its own.
    static void UnloadPersistentObjects()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Object>(), objects);
        std::vector<InstanceID> ids;
        for (Object* object : objects)
            if (object->IsPersistent())
                ids.push_back(object->GetInstanceID());
        // Game objects first, with their components and children, then what is left.
        for (InstanceID id : ids)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
                DestroyObjectChecked(gameObject, true);
        for (InstanceID id : ids)
            DeleteObjectImmediate(Object::IDToPointer(id));
    }

    core::string m_Folder;
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
};

class LocalDiskTest : public ::testing::Test, protected LocalDiskFolder
{
};
