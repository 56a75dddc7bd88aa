/*
 * Keeps the table from instance id to live object and takes objects through creation, lookup and
 * deletion around it. Produce gets an object from its type's factory, gives it an id and, in most
 * cases, enters it in the map; lookups and type searches read the map, and some fall back to the
 * persistent manager. PrepareObjectForDeletion undoes the registration before the destructor runs.
 * The object lock guards the map and the id counter; the NoLock and Unlocked functions, the plain
 * lookups and the type searches do not take it, so their callers must.
 */
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectIDMapRemovals.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <new>

TypeRecord Object::s_TypeRecord{};

namespace
{
// Null before CreateObjectRegistries and after DestroyObjectRegistries. Lookups then find nothing
// and insertions are dropped.
InstanceIDMap* s_InstanceIDMap = nullptr;
// Goes up by one for an erased entry and by one when the whole map goes, so it tells that
// something left, not how many entries.
std::atomic<uint64_t> s_IDMapRemovals{0};
std::atomic<uint64_t> s_IDMapInsertions{0};
// Lowered by 2 before each use, so the first id handed out is -12, the next -14. Runtime ids thus
// stay negative, apart from the positive ids that the persistent manager loads.
InstanceID s_InstanceIDCounter = -10;
uint32_t s_RestrictedOperations = 0;

// Raw aligned bytes rather than a Mutex object, so no destructor is registered for exit;
// GetObjectLock constructs the mutex in place on first use.
alignas(Mutex) unsigned char s_ObjectLockStorage[sizeof(Mutex)];

void RegisterObjectClass()
{
    TypeRegistrationDesc desc{};
    desc.init.factory = &ProduceAbstractObject;
    desc.init.className = "Object";
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = 0;
    desc.init.size = sizeof(Object);
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.init.isAbstract = 1;
    desc.typeRecordStorage = &Object::s_TypeRecord;
    GetTypeRegistry()->RegisterType(desc);
}

// The registry and the id map come into being together, before any other class registers.
void CreateObjectRegistries(void*)
{
    if (GetTypeRegistry() != nullptr)
        return;
    // Must come before RegisterObjectClass, which registers through GetTypeRegistry.
    CreateGlobalTypeRegistry();
    s_InstanceIDMap = NIMBO_NEW(InstanceIDMap, kMemBaseObject, kInstanceIDMapInitialBuckets, kMemSTL);
    // The hash table marks free and erased buckets with these two keys. Both must be set before
    // the first insertion, and neither may ever be an object's id.
    s_InstanceIDMap->set_empty_key(kInstanceIDMapEmptyKey);
    s_InstanceIDMap->set_deleted_key(kInstanceIDMapDeletedKey);
    RegisterObjectClass();
}

void DestroyObjectRegistries(void*)
{
    // The map's destructor frees its bucket array before the map record goes.
    NIMBO_DELETE(s_InstanceIDMap, kMemBaseObject);
    // Code that runs later tests this pointer: deletion then skips the erase and lookups return
    // null instead of touching freed memory.
    s_InstanceIDMap = nullptr;
    s_IDMapRemovals.fetch_add(1, std::memory_order_relaxed);
    DestroyGlobalTypeRegistry();
}

RuntimeStaticRegistrar s_ObjectRegistriesStatic =
    RegisterRuntimeStaticUnnamed(CreateObjectRegistries, DestroyObjectRegistries, 0, nullptr);

void InsertIntoMap(InstanceID id, Object* object)
{
    if (s_InstanceIDMap == nullptr)
        return;
    // Makes room for one more entry first. The buckets may move, so an iterator into the map must
    // not be kept across an insertion.
    s_InstanceIDMap->resize_delta(1);
    s_InstanceIDMap->insert({id, object});
    s_IDMapInsertions.fetch_add(1, std::memory_order_relaxed);
}

void DestructAndFree(Object* object)
{
    // The label lives in the object's own flags, so it has to be read before the destructor ends
    // the object.
    const MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}
} // namespace

// The factory of an abstract class: Produce sees the null and returns before it takes an id or
// touches the map.
Object* ProduceAbstractObject(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

// The label takes its bits of the flags and the type index starts with all its bits set, meaning
// not cached yet. The registering functions cache the index before inserting, because type
// searches read it from each object in the map.
Object::Object(MemoryLabel label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags((static_cast<uint32_t>(label) & kMemLabelMask) | kTypeIndexMask),
      m_EventList(nullptr), m_ScriptingGCHandle(0), m_CachedScriptingObject(nullptr)
{
}

Object::~Object() = default;

void Object::SetHideFlags(uint32_t flags)
{
    // The new value is masked before the shift, so stray high bits cannot spill into the
    // neighbouring fields of the same word.
    m_Flags =
        (m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

// Null unbinds, and the wrapper already bound is left alone, so its handle is not freed and made
// again.
void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object == m_CachedScriptingObject)
        return;
    if (m_CachedScriptingObject != nullptr)
    {
        // Binding over a bound wrapper would leak its pinned handle: release it first.
        SetScriptingWrapperNativePointer(m_CachedScriptingObject, nullptr);
        // Freed only after the wrapper's native pointer was cleared: the pinned handle is what
        // keeps the wrapper alive and in place for that write.
        ScriptingGCHandleFree(m_ScriptingGCHandle);
        m_ScriptingGCHandle = 0;
        m_CachedScriptingObject = nullptr;
    }
    if (object != nullptr)
    {
        m_ScriptingGCHandle = ScriptingGCHandleNewPinned(object);
        m_CachedScriptingObject = object;
    }
}

const char* Object::GetClassName() const
{
    return PersistentIDToClassName(GetTypeRecord()->persistentTypeID);
}

void Object::AddEvent(EventCallback callback, void* userData)
{
    // The manager returns the list's new head, which must be stored back, or the object would keep
    // an outdated list.
    m_EventList = GetEventManager().AddEvent(callback, userData, m_EventList);
}

void Object::RemoveEvent(EventCallback callback, void* userData)
{
    m_EventList = GetEventManager().RemoveEvent(m_EventList, callback, userData);
}

bool Object::HasEvent(EventCallback callback, void* userData) const
{
    return GetEventManager().HasEvent(m_EventList, callback, userData);
}

void Object::InvokeEvent(int32_t kind)
{
    GetEventManager().InvokeEvent(m_EventList, this, kind);
}

// RegisterLocked takes the object lock here, while RegisterUnlocked relies on the caller holding
// it. With a given id, any other mode only stores the id and leaves the object out of the map
// until it is registered; with id 0 the object gets a new id and is always registered.
Object* Object::Produce(const TypeRecord* type, InstanceID instanceID, MemoryLabel label,
                        ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->CacheRuntimeTypeIndex();
        if (mode == ObjectCreationMode::RegisterLocked)
            RegisterInstanceID(object);
        else if (mode == ObjectCreationMode::RegisterUnlocked)
            RegisterInstanceIDNoLock(object);
    }
    else if (mode == ObjectCreationMode::RegisterUnlocked)
        AssignNewInstanceIDNoLock(object);
    else
        AssignNewInstanceID(object);
    return object;
}

void Object::AssignNewInstanceID(Object* object)
{
    Mutex::AutoLock lock(GetObjectLock());
    AssignNewInstanceIDNoLock(object);
}

void Object::AssignNewInstanceIDNoLock(Object* object)
{
    s_InstanceIDCounter -= 2;
    object->m_InstanceID = s_InstanceIDCounter;
    object->CacheRuntimeTypeIndex();
    InsertIntoMap(object->m_InstanceID, object);
}

void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(GetObjectLock());
    // The index may still be unset when the loader only stored the id.
    object->CacheRuntimeTypeIndex();
    InsertIntoMap(object->m_InstanceID, object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    object->CacheRuntimeTypeIndex();
    InsertIntoMap(object->m_InstanceID, object);
}

uint64_t GetObjectIDMapRemovals()
{
    // Relaxed, so the number orders nothing else: reading the map itself still needs the object
    // lock.
    return s_IDMapRemovals.load(std::memory_order_relaxed);
}

uint64_t GetObjectIDMapInsertions()
{
    return s_IDMapInsertions.load(std::memory_order_relaxed);
}

// Finds only objects in memory and never loads; InstanceIDToObject adds the loading.
Object* Object::IDToPointer(InstanceID id)
{
    if (s_InstanceIDMap == nullptr)
        return nullptr;
    auto it = s_InstanceIDMap->find(id);
    return it != s_InstanceIDMap->end() ? it->second : nullptr;
}

void Object::FindObjectsOfType(const TypeRecord& type, dynamic_array<Object*>& out, bool sorted)
{
    if (s_InstanceIDMap == nullptr)
        return;
    // Results are appended, and only the part from here on is sorted. Without sorting they come in
    // hash order; sorted ids ascend, so of two runtime objects the newer comes first (-14 before
    // -12).
    const size_t first = out.size();
    const TypeRange range = type.GetRange();
    for (const auto& entry : *s_InstanceIDMap)
        if (entry.second != nullptr && range.Contains(entry.second->GetRuntimeTypeIndex()))
            out.push_back(entry.second);
    if (sorted)
        std::sort(out.begin() + first, out.end(),
                  [](const Object* a, const Object* b) { return a->m_InstanceID < b->m_InstanceID; });
}

void Object::FindInstanceIDsOfType(const TypeRecord& type, dynamic_array<InstanceID>& out, bool sorted)
{
    if (s_InstanceIDMap == nullptr)
        return;
    const size_t first = out.size();
    const TypeRange range = type.GetRange();
    for (const auto& entry : *s_InstanceIDMap)
        if (entry.second != nullptr && range.Contains(entry.second->GetRuntimeTypeIndex()))
            out.push_back(entry.first);
    if (sorted)
        std::sort(out.begin() + first, out.end());
}

// The arguments must end with a null TypeRecord pointer, which is the only thing that stops the
// loop.
void Object::FindInstanceIDsOfTypes(dynamic_array<InstanceID>& out, const TypeRecord* type, ...)
{
    dynamic_array<TypeRange> ranges(kMemTempAlloc);
    va_list args;
    va_start(args, type);
    for (const TypeRecord* t = type; t != nullptr; t = va_arg(args, const TypeRecord*))
        ranges.push_back(t->GetRange());
    va_end(args);
    if (s_InstanceIDMap == nullptr || ranges.empty())
        return;
    for (const auto& entry : *s_InstanceIDMap)
    {
        if (entry.second == nullptr)
            continue;
        const uint32_t index = entry.second->GetRuntimeTypeIndex();
        for (const TypeRange& range : ranges)
            if (range.Contains(index))
            {
                out.push_back(entry.first);
                // An object that falls into several of the ranges is still listed once.
                break;
            }
    }
}

// Zeroes the ids whose objects are in memory and keeps the others in their places, so what remains
// non-zero is what is not loaded.
void Object::ClearLoadedInstanceIDs(InstanceID* ids, int count)
{
    if (ids == nullptr || s_InstanceIDMap == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (s_InstanceIDMap->find(ids[i]) != s_InstanceIDMap->end())
            ids[i] = 0;
}

Mutex& GetObjectLock()
{
    // Never destroyed: exit-time code may still delete objects.
    static Mutex* lock = new (s_ObjectLockStorage) Mutex();
    return *lock;
}

void LockObjectRegistry()
{
    GetObjectLock().Lock();
}

void UnlockObjectRegistry()
{
    GetObjectLock().Unlock();
}

InstanceIDMap* GetInstanceIDMap()
{
    return s_InstanceIDMap;
}

// Reserves an id without an object. It shares the counter with AssignNewInstanceIDNoLock and takes
// no lock, so the caller must hold the object lock.
InstanceID TakeNextNegativeInstanceID()
{
    s_InstanceIDCounter -= 2;
    return s_InstanceIDCounter;
}

Object* LoadPersistentObjectByInstanceID(InstanceID id)
{
    // Runtime ids are negative and have no file behind them, so the manager is not asked.
    if (id <= 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObject(id) : nullptr;
}

Object* InstanceIDToObject(InstanceID id)
{
    if (id == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(id))
        return object;
    return LoadPersistentObjectByInstanceID(id);
}

Object* InstanceIDToObjectThreadSafe(InstanceID id, bool threaded)
{
    if (!threaded)
        return InstanceIDToObject(id);
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
        return manager->LoadObjectThreadSafe(id);
    // No files to load from: the live object is all there is.
    Mutex::AutoLock lock(GetObjectLock());
    return Object::IDToPointer(id);
}

Object* InstanceIDToObjectOrPending(InstanceID id, bool includePending)
{
    if (!includePending)
        return InstanceIDToObject(id);
    {
        // The scope drops the object lock before the manager is asked, in keeping with the order
        // of the two locks: the manager's first.
        Mutex::AutoLock lock(GetObjectLock());
        if (Object* object = Object::IDToPointer(id))
            return object;
    }
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindPendingObject(id) : nullptr;
}

// True also for an object that could be loaded but is not in memory; asking does not load it.
bool InstanceIDExists(InstanceID id)
{
    if (Object::IDToPointer(id) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->CanLoadObject(id);
}

bool DoesObjectWithInstanceIDExist(InstanceID id)
{
    Mutex::AutoLock lock(GetObjectLock());
    return InstanceIDExists(id);
}

SerializedObjectIdentifier InstanceIDToLocalIdentifier(InstanceID id)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->InstanceIDToSerializedObjectIdentifier(id)
                              : SerializedObjectIdentifier{0, 0};
}

InstanceID LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LocalIdentifierToInstanceID(fileID, pathID) : 0;
}

// Expects the object lock to be held. The order matters: event callbacks run while the object can
// still be found by its id, and the id is cleared only after the erase that needs it as the key.
void PrepareObjectForDeletion(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        object->InvokeEvent(kEventWillDestroy);
        // Callbacks may have changed the list: release the one the object holds now.
        GetEventManager().RemoveAllEvents(object->m_EventList);
        object->m_EventList = nullptr;
    }
    // An object that was never registered erases nothing, and the removal count then stays as it
    // is.
    if (s_InstanceIDMap != nullptr && s_InstanceIDMap->erase(object->m_InstanceID) != 0)
        s_IDMapRemovals.fetch_add(1, std::memory_order_relaxed);
    object->CleanupOnMainThread();
    object->m_InstanceID = 0;
    if (object->m_CachedScriptingObject != nullptr)
        object->SetCachedScriptingObject(nullptr);
}

void DeleteObjectImmediate(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager's lock comes before the ObjectLock.
    if (object->IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    Mutex::AutoLock lock(GetObjectLock());
    PrepareObjectForDeletion(object);
    DestructAndFree(object);
}

// The manager is told before the lookup, so the id is made unpersistent even when no object is in
// memory under it.
void DeleteObjectByInstanceID(InstanceID id)
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->MakeObjectUnpersistent(id, 0);
    Mutex::AutoLock lock(GetObjectLock());
    Object* object = Object::IDToPointer(id);
    if (object == nullptr)
        return;
    PrepareObjectForDeletion(object);
    DestructAndFree(object);
}

// Unlike DeleteObjectImmediate, this does not tell the persistent manager.
void DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(GetObjectLock());
    PrepareObjectForDeletion(object);
    DestructAndFree(object);
}

// For callers that already hold the object lock, for example while deleting a batch.
void DeleteObjectUnlocked(Object* object)
{
    if (object == nullptr)
        return;
    PrepareObjectForDeletion(object);
    DestructAndFree(object);
}

// Only destructs and frees. PrepareObjectForDeletion must have run before, or the map would keep a
// pointer to freed memory.
void DestroyObjectMemory(Object* object)
{
    if (object == nullptr)
        return;
    DestructAndFree(object);
}

uint32_t GetRestrictedOperations()
{
    return s_RestrictedOperations;
}

// Replaces the whole mask and returns the old one, so a caller can put it back when its restricted
// section ends.
uint32_t SetRestrictedOperations(uint32_t mask)
{
    const uint32_t previous = s_RestrictedOperations;
    s_RestrictedOperations = mask;
    return previous;
}
