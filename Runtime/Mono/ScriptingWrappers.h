#pragma once
// The bridge between engine objects and the managed objects that stand for them: binding a
// wrapper to its native object under the object lock, the managed class of a native type and the
// native type of a managed class, wrappers kept in GC handle slots, and method lookups by name.
// Lookups answer null (or the null handle) rather than failing, without a message.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

// 0 for a null wrapper or one whose native object is gone.
int32_t ScriptingObjectToInstanceID(ScriptingObjectPtr wrapper);
// The native object the wrapper's first instance field holds; null for null.
Object* ScriptingWrapperGetNativeObject(ScriptingObjectPtr wrapper);
// Writes the wrapper's first instance field.
void ScriptingWrapperSetNativePointer(ScriptingObjectPtr wrapper, void* native);
// Resolves the id (loading on demand), then as ScriptingWrapperFor.
ScriptingObjectPtr ScriptingWrapperForInstanceID(InstanceID instanceID);
// Under the object lock: binds the new wrapper unless the object has one; answers the kept one.
ScriptingObjectPtr AttachScriptingWrapperLocked(ScriptingObjectPtr wrapper, Object* object);

// The class-table entry of the type, else of its nearest base that has one; the walk stops
// before the Object record (null).
ScriptingClassHandle GetScriptingClassForNativeType(const TypeRecord* type);
ScriptingClassHandle GetScriptingClassForExactNativeType(const TypeRecord* type);
// A script class named like an engine class maps to MonoBehaviour, an engine class to itself,
// a class outside the engine's Object hierarchy to null.
const TypeRecord* ScriptingClassToNativeType(ScriptingClassHandle klass);
ScriptingArrayPtr ScriptingObjectsToArray(ScriptingObjectPtr const* objects, size_t count, ScriptingClassHandle klass);
// Stores the managed object of each listed native object (null for null) from start on, sets the
// elements after them to null and returns the list's count; what the array cannot hold is left
// out. Nothing for a null array.
int ScriptingArrayFillObjects(ScriptingArrayPtr array, Object* const* objects, size_t count, size_t start);
template <typename T>
int ScriptingArrayFillObjects(ScriptingArrayPtr array, const dynamic_array<T*>& objects, size_t start)
{
    dynamic_array<Object*> list(kMemTempAlloc);
    list.reserve(objects.size());
    for (T* object : objects)
        list.push_back(object);
    return ScriptingArrayFillObjects(array, list.begin(), list.size(), start);
}

// For a native record that keeps its wrapper in a GC handle slot: null for a null slot, the live
// target, else a new object of the class (no constructor) pinned in the slot, whose native
// pointer field then holds the slot's address.
ScriptingObjectPtr GetOrCreateHandleWrapper(uint32_t* slot, ScriptingClassHandle klass);
// The same for a record whose first member is that slot (a uint32_t GC handle, 0 for none): the
// wrapper's native pointer field then holds the record's address.
template <typename Record>
ScriptingObjectPtr GetOrCreateRecordWrapper(Record* record, ScriptingClassHandle klass)
{
    static_assert(sizeof(Record) >= sizeof(uint32_t), "the record's first word holds the wrapper's handle");
    return record != nullptr ? GetOrCreateHandleWrapper(reinterpret_cast<uint32_t*>(record), klass) : nullptr;
}

// Any parameter count; the null handle for a null class.
ScriptingMethodHandle ScriptingFindMethodByNameInClass(ScriptingClassHandle klass, const char* name);
// ScriptingFindMethod with the flags in the class, then (unless kScriptingFindDontSearchParents)
// in each parent in turn.
ScriptingMethodHandle ScriptingFindMethodInHierarchy(ScriptingClassHandle klass, const char* name, int flags);
// The class and then its ancestors, each alone; nothing once the next one is the stop class.
ScriptingMethodHandle ScriptingFindMethodBelow(const char* name, ScriptingClassHandle klass, ScriptingClassHandle stop);
// The first class up from klass that is neither generic nor an inflated generic instance, or the
// stop class when the walk reaches it.
ScriptingClassHandle ScriptingGetFirstNonGenericAncestor(ScriptingClassHandle klass, ScriptingClassHandle stop);

// Fills the lower libraries' wrapper and invocation tables; called once the runtime's object
// layout is measured. Uninstall empties the entries again.
void InstallScriptingWrappersAndInvocation();
void UninstallScriptingWrappersAndInvocation();
