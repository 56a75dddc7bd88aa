#pragma once
// The scripting host's services for unused-asset unloading: a walk over the live managed objects
// deriving from a class, reported in batches; the native objects that one managed object's
// fields (and the managed objects it keeps) reference; and the step a script component runs
// before it is unloaded. The host fills the table when its root domain starts
// (ScriptingLiveness.h, MonoBehaviourRuntime.h); tests of the lower libraries install doubles.
// With none installed the walk reports nothing and there is nothing to mark. Main thread only.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstddef>
#include <cstdint>

struct LiveManagedObjectsWalk; // the host's walk state
class MonoBehaviour;

// One batch of live objects: (objects, count, user state).
using LiveManagedObjectsCallback = void (*)(ScriptingObjectPtr* objects, int32_t count, void* userData);
// The walk's own memory.
using ManagedWalkAllocateCallback = void* (*)(size_t size);
using ManagedWalkFreeCallback = void (*)(void* memory);
// A native object reached from a managed one, by instance id.
using ManagedReferenceCallback = void (*)(int32_t instanceID, void* userData);

struct ManagedObjectWalkRuntime
{
    // The managed class of the engine's base object; null without a domain.
    ScriptingClassPtr (*engineObjectClass)();
    LiveManagedObjectsWalk* (*walkLiveManagedObjects)(ScriptingClassPtr klass,
                                                      LiveManagedObjectsCallback callback, void* userData,
                                                      ManagedWalkAllocateCallback allocate,
                                                      ManagedWalkFreeCallback release);
    void (*finishWalk)(LiveManagedObjectsWalk* walk);
    void (*releaseWalk)(LiveManagedObjectsWalk* walk);
    void (*markManagedReferences)(ScriptingObjectPtr object, ManagedReferenceCallback callback,
                                  void* userData);
    void (*willUnload)(MonoBehaviour& behaviour);
};

inline ManagedObjectWalkRuntime& GetManagedObjectWalkRuntime()
{
    static ManagedObjectWalkRuntime runtime{};
    return runtime;
}

inline ScriptingClassPtr GetEngineObjectScriptingClass()
{
    const ManagedObjectWalkRuntime& runtime = GetManagedObjectWalkRuntime();
    return runtime.engineObjectClass ? runtime.engineObjectClass() : nullptr;
}
// Null when there is no host or nothing to walk; the batches may come before it returns.
inline LiveManagedObjectsWalk* WalkLiveManagedObjects(ScriptingClassPtr klass,
                                                      LiveManagedObjectsCallback callback, void* userData,
                                                      ManagedWalkAllocateCallback allocate,
                                                      ManagedWalkFreeCallback release)
{
    const ManagedObjectWalkRuntime& runtime = GetManagedObjectWalkRuntime();
    return klass && callback && runtime.walkLiveManagedObjects
               ? runtime.walkLiveManagedObjects(klass, callback, userData, allocate, release)
               : nullptr;
}
// Ends the walk (no batch follows); releasing it frees its state. Both ignore null.
inline void FinishLiveManagedObjectsWalk(LiveManagedObjectsWalk* walk)
{
    if (walk && GetManagedObjectWalkRuntime().finishWalk)
        GetManagedObjectWalkRuntime().finishWalk(walk);
}
inline void ReleaseLiveManagedObjectsWalk(LiveManagedObjectsWalk* walk)
{
    if (walk && GetManagedObjectWalkRuntime().releaseWalk)
        GetManagedObjectWalkRuntime().releaseWalk(walk);
}
inline void MarkManagedReferences(ScriptingObjectPtr object, ManagedReferenceCallback callback,
                                  void* userData)
{
    const ManagedObjectWalkRuntime& runtime = GetManagedObjectWalkRuntime();
    if (object && callback && runtime.markManagedReferences)
        runtime.markManagedReferences(object, callback, userData);
}
