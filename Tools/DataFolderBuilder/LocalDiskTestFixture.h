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
#include <set>
#include <string>

// Kept apart from the test class so fixtures with another base (the OpenGL ones) share it too.
class LocalDiskFolder
{
protected:
    // folderPattern is a mkdtemp pattern, TemporaryPath("<name>-XXXXXX").
    void SetUpLocalDisk(const std::string& folderPattern)
    {
        EnsurePlayerClassesInitialized();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        std::string pattern = folderPattern;
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern.c_str();
        CreateAsyncReadManager();
        m_IDsBeforeFolder = LiveHandedOutIDs();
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
    // a later test's load would find those objects in place of its own. That is every persistent
    // object, and the objects a scene load read from a level file: they let go of the file (and so
    // are no longer persistent) but keep the id the folder's manager gave them.
    void UnloadPersistentObjects() const
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Object>(), objects);
        std::vector<InstanceID> ids;
        for (Object* object : objects)
        {
            const InstanceID id = object->GetInstanceID();
            if (object->IsPersistent() || (IsHandedOutByManager(id) && m_IDsBeforeFolder.count(id) == 0))
                ids.push_back(id);
        }
        // Game objects first, with their components and children, then what is left.
        for (InstanceID id : ids)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
                DestroyObjectChecked(gameObject, true);
        for (InstanceID id : ids)
            DeleteObjectImmediate(Object::IDToPointer(id));
    }

    // Objects made at run time count their ids down from zero; a persistent manager hands out
    // positive ones.
    static bool IsHandedOutByManager(InstanceID id) { return id > 0; }
    static std::set<InstanceID> LiveHandedOutIDs()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Object>(), objects);
        std::set<InstanceID> ids;
        for (Object* object : objects)
            if (IsHandedOutByManager(object->GetInstanceID()))
                ids.insert(object->GetInstanceID());
        return ids;
    }

    core::string m_Folder;
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
    // Objects with manager-given ids that were there before this folder's manager: not ours.
    std::set<InstanceID> m_IDsBeforeFolder;
};

class LocalDiskTest : public ::testing::Test, protected LocalDiskFolder
{
};
