#pragma once
// What the object model asks of the persistent manager: loading objects by instance id,
// telling whether an id can be loaded, the id <-> (file, local identifier) mapping of the
// remapper, the thread-safe and pending lookups of the loading thread, and forgetting an
// object's file binding, and the start-up loads of whole files and asset lists. The manager that reads
// serialized files implements this interface and installs itself; until one is installed, nothing can be
// loaded and every answer is null, false or a zeroed identifier. The manager takes its own lock before the
// ObjectLock.
#include <cstdint>
#include <atomic>
#include <vector>

class Object;
using InstanceID = int32_t;

// Where an object lives: the index of its serialized file and its identifier in that file.
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex;
    int64_t localIdentifierInFile;
};

// Filled in by LoadObjects as it goes: each object read advances done (up to total), writes
// weight x done / total to the output when one is set, and runs the callbacks with the object.
struct LoadProgress
{
    struct Callback
    {
        void (*function)(Object* object, void* userData);
        void* userData;
    };

    int32_t loadedCount = 0;
    int32_t totalCount = 0;
    // Read by other threads while the loading thread writes it.
    std::atomic<float>* output = nullptr;
    float weight = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    std::vector<Callback> callbacks;

    void Step()
    {
        done = done + 1 < total ? done + 1 : total;
        ++loadedCount;
        if (output != nullptr)
            output->store(total == 0 ? 1.0f : weight * done / total, std::memory_order_relaxed);
    }
    void ObjectRead(Object* object)
    {
        for (const Callback& callback : callbacks)
            callback.function(object, callback.userData);
    }
};

class PersistentManager
{
public:
    virtual ~PersistentManager() = default;

    // Loads the object of a positive id from its file; null when it cannot be loaded.
    virtual Object* LoadObject(InstanceID id) = 0;
    virtual bool CanLoadObject(InstanceID id) = 0;
    // A zeroed identifier for ids the remapper does not know.
    virtual SerializedObjectIdentifier InstanceIDToSerializedObjectIdentifier(InstanceID id) = 0;
    // (file id, path id) of the file being read -> instance id.
    virtual InstanceID LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) = 0;
    // Under the manager's lock and the ObjectLock: the live object, else one being loaded, else
    // the object read from its file; null when none.
    virtual Object* LoadObjectThreadSafe(InstanceID id) = 0;
    // An object a loading thread has produced and read but not integrated yet; never loads.
    virtual Object* FindPendingObject(InstanceID id) = 0;
    // Forgets the object's file binding (mode 1 also marks it destroyed in its file) and clears
    // its persistent bit; returns at once when the id's live object is not persistent.
    virtual void MakeObjectUnpersistent(InstanceID id, int mode) = 0;
    // Detaches a persistent object from its file just before it is deleted with its hierarchy
    // (flag 1). Nothing by default: a manager that keeps no file bindings has none to drop.
    virtual void ReleaseObjectFromFile(InstanceID id, int flag)
    {
        (void)id;
        (void)flag;
    }

    // The id of the object at a local file id of a file, made when new; 0 for no object.
    virtual InstanceID GetInstanceIDFromPathAndFileID(const char* path, int64_t localFileID)
    {
        (void)path;
        (void)localFileID;
        return 0;
    }
    // Loads each listed id from its file, counting in progress (which may be null).
    virtual void LoadObjects(const InstanceID* ids, int32_t count, LoadProgress* progress)
    {
        (void)ids;
        (void)count;
        (void)progress;
    }
    // Loads every object of a file; non-zero on failure.
    virtual int LoadFileCompletely(const char* path)
    {
        (void)path;
        return 1;
    }
};

namespace PersistentManagerDetail
{
inline PersistentManager* s_Instance = nullptr;
}

// The installed manager, or null.
inline PersistentManager* GetPersistentManagerPtr()
{
    return PersistentManagerDetail::s_Instance;
}
// Installs a manager (null removes it); returns the one installed before. Main thread, while
// no loading runs.
inline PersistentManager* SetPersistentManager(PersistentManager* manager)
{
    PersistentManager* previous = PersistentManagerDetail::s_Instance;
    PersistentManagerDetail::s_Instance = manager;
    return previous;
}
