#pragma once
// The root of every engine object: the object header (instance id, packed flags word, event
// list, managed wrapper), the instance-id map from id to live object, production by type,
// lookup by id and the deletion sequence.
//
// Threads: objects are made and deleted on the main thread; the persistent manager produces
// the objects it reads with RegisterLater (possibly on the loading thread) and registers them
// later. Every insertion into and removal from the id map that can race runs under the
// ObjectLock (recursive); the NoLock/Unlocked variants are for callers that hold it or run
// alone. Plain lookups and the queries take no lock and belong to the main thread. A thread
// that needs both takes the persistent manager's lock before the ObjectLock.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

using InstanceID = int32_t;

class SafeReadTransfer;
class SwappedStreamReadTransfer;
class TypeTreeTransfer;
class RemapTransfer;
class StreamReadTransfer;
class StreamWriteTransfer;

enum class ObjectCreationMode : int32_t
{
    RegisterLocked = 0,   // new id, inserted under the ObjectLock
    RegisterLater = 1,    // a given id is stored; the loader inserts it later
    RegisterUnlocked = 2, // as RegisterLocked, for callers that hold the lock or run alone
};

enum AwakeFromLoadMode : int32_t
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromCode = 4,
    kActivateAwakeFromLoad = 8,
};

// Bits of the restricted-operations mask.
enum RestrictedOperationFlags : uint32_t
{
    kRestrictComponentDestroyImmediate = 1, // physics and animation callbacks, validation
    kRestrictSendMessage = 4,               // the first awake pass
};

// Buckets {id, object}; -1 empty, -2 deleted.
using InstanceIDMap = HashMap<InstanceID, Object*>;
inline constexpr InstanceID kInstanceIDMapEmptyKey = -1;
inline constexpr InstanceID kInstanceIDMapDeletedKey = -2;
inline constexpr size_t kInstanceIDMapInitialBuckets = 0x20000;

class Object
{
public:
    // Layout of the flags word.
    static constexpr uint32_t kMemLabelMask = 0x7ff;
    static constexpr int kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7f;
    static constexpr uint32_t kIsPersistentBit = 0x100000;
    static constexpr int kTypeIndexShift = 21;
    static constexpr uint32_t kTypeIndexMask = 0xffe00000;
    static constexpr uint32_t kUncachedTypeIndex = kTypeIndexMask >> kTypeIndexShift; // 2047

    Object(MemoryLabel label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations, in slot order; derived classes append theirs after these.
    virtual ~Object();
    virtual void CleanupOnMainThread() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    virtual void PostLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void PostReset() {}
    virtual const TypeRecord* GetTypeRecord() const { return &s_TypeRecord; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    // Slots whose use other subsystems settle; the defaults answer false, 0 and nothing.
    virtual bool GetVirtualFlag() const { return false; }
    virtual void SetHideFlags(uint32_t flags);
    virtual int32_t GetVirtualInteger() const { return 0; }
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual bool HasPerInstanceTypeTree() const { return false; }
    virtual void VirtualHook(void*) {}
    virtual void VirtualTransfer(SafeReadTransfer&) {}
    virtual void VirtualTransfer(SwappedStreamReadTransfer&) {}
    virtual void VirtualTransfer(TypeTreeTransfer&) {}
    virtual void VirtualTransfer(RemapTransfer&) {}
    virtual void VirtualTransfer(StreamReadTransfer&) {}
    virtual void VirtualTransfer(StreamWriteTransfer&) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    // For loaders that bind an id before registering; the map is not touched.
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Flags & kMemLabelMask); }
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kTypeIndexShift; }
    uint32_t GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Flags & kIsPersistentBit) != 0; }
    void SetIsPersistent(bool persistent)
    {
        m_Flags = persistent ? (m_Flags | kIsPersistentBit) : (m_Flags & ~kIsPersistentBit);
    }
    void CacheRuntimeTypeIndex()
    {
        m_Flags = (GetTypeRecord()->runtimeTypeIndex << kTypeIndexShift) | (m_Flags & ~kTypeIndexMask);
    }
    bool IsDerivedFrom(const TypeRecord& type) const
    {
        return GetRuntimeTypeIndex() - type.runtimeTypeIndex < type.descendantCount;
    }
    const char* GetClassName() const;

    EventNode* GetEventList() const { return m_EventList; }
    uint32_t GetScriptingGCHandle() const { return m_ScriptingGCHandle; }
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }

    // Events of this object (main thread).
    void AddEvent(EventCallback callback, void* userData);
    void RemoveEvent(EventCallback callback, void* userData);
    bool HasEvent(EventCallback callback, void* userData) const;
    void InvokeEvent(int32_t kind);

    // Null for a null type, an abstract type or a failed factory; nothing is logged.
    static Object* Produce(const TypeRecord* type, InstanceID instanceID, MemoryLabel label,
                           ObjectCreationMode mode);

    static void AssignNewInstanceID(Object* object);
    static void AssignNewInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);

    // The live object of an id in the map, or null; never loads.
    static Object* IDToPointer(InstanceID id);

    static void FindObjectsOfType(const TypeRecord& type, dynamic_array<Object*>& out, bool sorted = false);
    static void FindInstanceIDsOfType(const TypeRecord& type, dynamic_array<InstanceID>& out,
                                      bool sorted = false);
    // The list of types ends with null.
    static void FindInstanceIDsOfTypes(dynamic_array<InstanceID>& out, const TypeRecord* type, ...);
    static void ClearLoadedInstanceIDs(InstanceID* ids, int count);

    static TypeRecord s_TypeRecord;

private:
    friend void PrepareObjectForDeletion(Object* object);

    InstanceID m_InstanceID;
    uint32_t m_Flags;
    EventNode* m_EventList;
    uint32_t m_ScriptingGCHandle;
    ScriptingObjectPtr m_CachedScriptingObject;
};

// A class's static record: T::s_TypeRecord.
template <typename T>
const TypeRecord* TypeOf()
{
    return &T::s_TypeRecord;
}

// Factory of a concrete class: its instance with the given label (alignment 16).
template <typename T>
Object* ProduceObjectOfClass(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = AllocateWithLabel(sizeof(T), label, kDefaultMemoryAlignment, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T(label, mode) : nullptr;
}
// Factory of an abstract class.
Object* ProduceAbstractObject(MemoryLabel label, ObjectCreationMode mode);

inline InstanceID GetInstanceIDSafe(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

Mutex& GetObjectLock();
// Enter and leave the object lock around a lookup of an object another thread may destroy.
void LockObjectRegistry();
void UnlockObjectRegistry();
// The process-wide id map; null before the runtime statics ran.
InstanceIDMap* GetInstanceIDMap();

// The counter minus 2, stored back; no lock.
InstanceID TakeNextNegativeInstanceID();

// Lookups by id. A non-positive id is never loaded.
Object* LoadPersistentObjectByInstanceID(InstanceID id);
// The map, else a load for positive ids: what dereferencing a persistent pointer does.
Object* InstanceIDToObject(InstanceID id);
Object* InstanceIDToObjectThreadSafe(InstanceID id, bool threaded);
Object* InstanceIDToObjectOrPending(InstanceID id, bool includePending);
bool InstanceIDExists(InstanceID id);
// InstanceIDExists under the ObjectLock.
bool DoesObjectWithInstanceIDExist(InstanceID id);
struct SerializedObjectIdentifier;
SerializedObjectIdentifier InstanceIDToLocalIdentifier(InstanceID id);
InstanceID LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID);

// Deletion: events fired, map entry removed, CleanupOnMainThread, id 0, wrapper released.
void PrepareObjectForDeletion(Object* object);
void DeleteObjectImmediate(Object* object);
void DeleteObjectByInstanceID(InstanceID id);
void DeleteObjectLocked(Object* object);
void DeleteObjectUnlocked(Object* object);
// Destructs and frees an object prepared earlier.
void DestroyObjectMemory(Object* object);

uint32_t GetRestrictedOperations();
// Answers the previous mask; the caller restores it when its callback context ends.
uint32_t SetRestrictedOperations(uint32_t mask);

// The six VirtualTransfer overrides of a serializable class; defined in its .cpp with
// IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS (Runtime/Objects/ObjectTransfer.h).
#define DECLARE_OBJECT_VIRTUAL_TRANSFERS()                                                                   \
    void VirtualTransfer(SafeReadTransfer& transfer) override;                                               \
    void VirtualTransfer(SwappedStreamReadTransfer& transfer) override;                                      \
    void VirtualTransfer(TypeTreeTransfer& transfer) override;                                               \
    void VirtualTransfer(RemapTransfer& transfer) override;                                                  \
    void VirtualTransfer(StreamReadTransfer& transfer) override;                                             \
    void VirtualTransfer(StreamWriteTransfer& transfer) override
