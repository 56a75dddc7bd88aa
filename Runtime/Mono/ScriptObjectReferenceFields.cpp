/*
 * Converts between managed references and the instance ids that serialization stores, for one
 * reference or a whole array. An array is flattened into one record per element, and the way back
 * resolves each record through InstanceIDToScriptingObject, so single fields and array elements
 * share the same class check. Nothing is kept between calls: results go into the caller's records
 * or slot.
 */
#include "Runtime/Mono/ScriptObjectReferenceFields.h"

#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/PersistentManager.h"

core::string ScriptObjectReferenceTypeName(ScriptingClassHandle klass)
{
    core::string name("PPtr<$");
    if (klass != nullptr)
        if (const char* simple = ScriptingClassGetName(klass))
            name += simple;
    name += '>';
    return name;
}

ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID id, ScriptingClassHandle fieldClass, uint32_t transferFlags)
{
    if (id == 0)
        return nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    if (transferFlags & kLoadedByPersistentManager)
    {
        // The loading thread may be reading this object: take it from the map, else from the load
        // in progress, never through a plain dereference.
        Object* object = nullptr;
        // The lock spans both the lookup and the fetching of the wrapper, so the pointer from the
        // map is dereferenced only under it. It is released before any load starts; after that the
        // pointer is only compared with null.
        LockObjectRegistry();
        object = Object::IDToPointer(id);
        if (object != nullptr)
            wrapper = ScriptingWrapperFor(object);
        UnlockObjectRegistry();
        if (object == nullptr)
            if (PersistentManager* manager = GetPersistentManagerPtr())
                wrapper = ScriptingWrapperFor(manager->LoadObjectThreadSafe(id));
    }
    else
        wrapper = ScriptingWrapperForInstanceID(id);
    // A field never receives an object it cannot hold.
    if (wrapper != nullptr && fieldClass != nullptr &&
        !ScriptingClassIsOrDerivesFrom(ScriptingObjectGetClass(wrapper), fieldClass))
        return nullptr;
    return wrapper;
}

void ScriptArrayToInstanceIDs(const ScriptArraySlot& slot, dynamic_array<ScriptReferenceRecord>& records)
{
    // A null array or a count of zero or less gives no records.
    const size_t count = slot.array != nullptr && slot.count > 0 ? static_cast<size_t>(slot.count) : 0;
    records.resize_initialized(count, ScriptReferenceRecord{});
    for (size_t i = 0; i < count; ++i)
        records[i].instanceID = ScriptingObjectToInstanceID(ScriptingArrayGetRef(slot.array, i));
}

void InstanceIDsToScriptArray(ScriptArraySlot& slot, ScriptingClassHandle elementClass,
                              const dynamic_array<ScriptReferenceRecord>& records, uint32_t transferFlags)
{
    // A null array is replaced even when there are no records, so an empty result is an array of
    // length 0, not null.
    if (slot.array == nullptr || slot.count != static_cast<int64_t>(records.size()))
    {
        slot.array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), records.size());
        slot.count = static_cast<int64_t>(records.size());
    }
    for (size_t i = 0; i < records.size(); ++i)
        ScriptingArraySetRef(slot.array, i, InstanceIDToScriptingObject(records[i].instanceID, elementClass, transferFlags));
}
