/*
 * Lookups are answered from maps keyed by id, and each call leaves a trace, either a counter or a
 * copy of its arguments. A test fills the public tables, runs code that reaches the manager
 * through GetPersistentManagerPtr, then compares the traces. The maps hold plain pointers that the
 * class never deletes, so the objects stay the test's to free.
 */
#pragma once
// A persistent manager for tests: answers from tables the test fills in and counts every call.
// Installed for its lifetime; the manager installed before comes back afterwards.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CountingPersistentManager : public PersistentManager
{
public:
    // Managers may nest but must be destroyed in reverse order of construction, because each puts
    // back the pointer it found; destroying the outer one first would let the inner one reinstall
    // a dead manager.
    CountingPersistentManager() { m_Previous = SetPersistentManager(this); }
    ~CountingPersistentManager() override { SetPersistentManager(m_Previous); }

    Object* LoadObject(InstanceID id) override
    {
        ++loadObjectCalls;
        // Uses find because loadable[id] would insert a null entry, which CanLoadObject would then
        // count as loadable.
        auto it = loadable.find(id);
        return it != loadable.end() ? it->second : nullptr;
    }
    bool CanLoadObject(InstanceID id) override
    {
        ++canLoadObjectCalls;
        return loadable.count(id) != 0 || canLoad.count(id) != 0;
    }
    SerializedObjectIdentifier InstanceIDToSerializedObjectIdentifier(InstanceID id) override
    {
        ++identifierCalls;
        auto it = identifiers.find(id);
        return it != identifiers.end() ? it->second : SerializedObjectIdentifier{0, 0};
    }
    InstanceID LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) override
    {
        ++localIdentifierCalls;
        // A linear scan in ascending id order, so when two ids share an identifier the lower id
        // wins.
        for (const auto& entry : identifiers)
            if (entry.second.serializedFileIndex == fileID && entry.second.localIdentifierInFile == pathID)
                return entry.first;
        return 0;
    }
    Object* LoadObjectThreadSafe(InstanceID id) override
    {
        ++threadSafeCalls;
        {
            Mutex::AutoLock lock(GetObjectLock());
            if (Object* live = Object::IDToPointer(id))
                return live;
        }
        // Reached only when no live object has the id; an id in both tables gets its pending
        // entry.
        auto it = pending.find(id);
        if (it != pending.end())
            return it->second;
        auto loaded = loadable.find(id);
        return loaded != loadable.end() ? loaded->second : nullptr;
    }
    Object* FindPendingObject(InstanceID id) override
    {
        ++pendingCalls;
        auto it = pending.find(id);
        return it != pending.end() ? it->second : nullptr;
    }
    void MakeObjectUnpersistent(InstanceID id, int mode) override
    {
        // Recorded before the persistence check, so calls that change nothing are listed too; mode
        // has no other effect.
        unpersistCalls.emplace_back(id, mode);
        Object* live = Object::IDToPointer(id);
        if (live != nullptr && !live->IsPersistent())
            return;
        if (live != nullptr)
            live->SetIsPersistent(false);
    }

    void ReleaseObjectFromFile(InstanceID id, int flag) override { releaseCalls.emplace_back(id, flag); }

    InstanceID GetInstanceIDFromPathAndFileID(const char* path, int64_t localFileID) override
    {
        pathLookups.emplace_back(path, localFileID);
        // An unknown pair gets 0 and no new id is made, so the test must enter the ids it expects.
        auto it = pathIDs.find({path, localFileID});
        return it != pathIDs.end() ? it->second : 0;
    }
    void LoadObjects(const InstanceID* ids, int32_t count, LoadProgress* progress) override
    {
        // The ids are copied, so the caller's array may go away. Nothing is loaded and no callback
        // runs: with three ids both counts become 3 at once while done stays as it was.
        loadObjectsCalls.emplace_back(ids, ids + count);
        if (progress != nullptr)
            progress->totalCount = progress->loadedCount = count;
    }
    int LoadFileCompletely(const char* path) override
    {
        loadFileCalls.emplace_back(path);
        return loadFileResult;
    }

    std::map<InstanceID, Object*> loadable; // what LoadObject answers
    std::set<InstanceID> canLoad;           // further ids CanLoadObject accepts
    std::map<InstanceID, Object*> pending;  // read by a loading thread, not integrated
    std::map<InstanceID, SerializedObjectIdentifier> identifiers;

    int loadObjectCalls = 0;
    int canLoadObjectCalls = 0;
    int identifierCalls = 0;
    int localIdentifierCalls = 0;
    int threadSafeCalls = 0;
    int pendingCalls = 0;
    std::vector<std::pair<InstanceID, int>> unpersistCalls;
    std::vector<std::pair<InstanceID, int>> releaseCalls;

    std::map<std::pair<std::string, int64_t>, InstanceID> pathIDs; // (path, local file id) -> id
    int loadFileResult = 0;                                        // what LoadFileCompletely answers
    std::vector<std::pair<std::string, int64_t>> pathLookups;
    std::vector<std::vector<InstanceID>> loadObjectsCalls;
    std::vector<std::string> loadFileCalls;

private:
    PersistentManager* m_Previous = nullptr;
};
