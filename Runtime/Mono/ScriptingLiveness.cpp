/*
 * Wraps the runtime's liveness calls and builds two searches on them: a walk from static fields
 * that the caller begins, finishes and releases in separate steps, and a one-shot marking from a
 * single object. Both get a state from ScriptingLivenessBegin, feed it roots and have to end it,
 * because the last partial batch is delivered only then. InstallScriptingLiveness publishes these
 * functions in the managed-walk table, through which the unloading reaches them.
 */
#include "Runtime/Mono/ScriptingLiveness.h"

#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ManagedObjectWalk.h"

#include <new>

void* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessCallback callback,
                             void* userData)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    // A missing export gives a null state, which the other three wrappers turn into no work.
    if (runtime.mono_nimbo_liveness_calculation_begin == nullptr)
        return nullptr;
    return runtime.mono_nimbo_liveness_calculation_begin(reinterpret_cast<MonoClass*>(filter), maxCount,
                                                         reinterpret_cast<void*>(callback), userData);
}

void ScriptingLivenessEnd(void* state)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    if (state != nullptr && runtime.mono_nimbo_liveness_calculation_end != nullptr)
        runtime.mono_nimbo_liveness_calculation_end(state);
}

void ScriptingLivenessFromRoot(ScriptingObjectPtr root, void* state)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    if (state != nullptr && runtime.mono_nimbo_liveness_calculation_from_root != nullptr)
        runtime.mono_nimbo_liveness_calculation_from_root(reinterpret_cast<MonoObject*>(root), state);
}

void ScriptingLivenessFromStatics(void* state)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    if (state != nullptr && runtime.mono_nimbo_liveness_calculation_from_statics != nullptr)
        runtime.mono_nimbo_liveness_calculation_from_statics(state);
}

// The walk's record lives in the memory the unloading gives it; the runtime keeps its own.
struct LiveManagedObjectsWalk
{
    void* state;
    ManagedWalkFreeCallback release;
};

namespace
{
constexpr int kBatchSize = 1024;

ScriptingClassPtr EngineObjectClass()
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    return common != nullptr ? common->engineObject : nullptr;
}

LiveManagedObjectsWalk* WalkLive(ScriptingClassPtr klass, LiveManagedObjectsCallback callback, void* userData,
                                 ManagedWalkAllocateCallback allocate, ManagedWalkFreeCallback release)
{
    if (allocate == nullptr || release == nullptr)
        return nullptr;
    void* state = ScriptingLivenessBegin(klass, kBatchSize, reinterpret_cast<ScriptingLivenessCallback>(callback),
                                         userData);
    if (state == nullptr)
        return nullptr;
    void* memory = allocate(sizeof(LiveManagedObjectsWalk));
    // The calculation is already open at this point, so a failed allocation has to end it before
    // giving up.
    if (memory == nullptr)
    {
        ScriptingLivenessEnd(state);
        return nullptr;
    }
    LiveManagedObjectsWalk* walk = new (memory) LiveManagedObjectsWalk{state, release};
    // Full batches can reach the callback during this call, before the caller holds the walk; the
    // remainder waits for the end of the state.
    ScriptingLivenessFromStatics(state);
    return walk;
}

void FinishWalk(LiveManagedObjectsWalk* walk)
{
    ScriptingLivenessEnd(walk->state);
    // Cleared because ReleaseWalk ends the state as well; a null state makes that second call do
    // nothing.
    walk->state = nullptr;
}

void ReleaseWalk(LiveManagedObjectsWalk* walk)
{
    ScriptingLivenessEnd(walk->state);
    // Copied out first, since the record holding it is destroyed before its memory is given back.
    const ManagedWalkFreeCallback release = walk->release;
    walk->~LiveManagedObjectsWalk();
    release(walk);
}

struct MarkContext
{
    ManagedReferenceCallback callback;
    void* userData;
};

void MarkBatch(ScriptingObjectPtr* objects, int count, void* userData)
{
    const MarkContext& context = *static_cast<const MarkContext*>(userData);
    // Objects without an instance id (0) are passed over, so the callback gets only non-zero ids.
    for (int i = 0; i < count; ++i)
        if (const int32_t id = ScriptingObjectToInstanceID(objects[i]); id != 0)
            context.callback(id, context.userData);
}

void MarkReferences(ScriptingObjectPtr object, ManagedReferenceCallback callback, void* userData)
{
    // The context may live on this stack frame because the state is ended before the function
    // returns, and the last batch arrives during that end. With a null state nothing is reported.
    MarkContext context{callback, userData};
    void* state = ScriptingLivenessBegin(EngineObjectClass(), kBatchSize, &MarkBatch, &context);
    ScriptingLivenessFromRoot(object, state);
    ScriptingLivenessEnd(state);
}
} // namespace

void InstallScriptingLiveness()
{
    ManagedObjectWalkRuntime& runtime = GetManagedObjectWalkRuntime();
    runtime.engineObjectClass = &EngineObjectClass;
    runtime.walkLiveManagedObjects = &WalkLive;
    runtime.finishWalk = &FinishWalk;
    runtime.releaseWalk = &ReleaseWalk;
    runtime.markManagedReferences = &MarkReferences;
}

// Resets the same five hooks that InstallScriptingLiveness sets; a hook added there has to be
// cleared here too.
void UninstallScriptingLiveness()
{
    ManagedObjectWalkRuntime& runtime = GetManagedObjectWalkRuntime();
    runtime.engineObjectClass = nullptr;
    runtime.walkLiveManagedObjects = nullptr;
    runtime.finishWalk = nullptr;
    runtime.releaseWalk = nullptr;
    runtime.markManagedReferences = nullptr;
}
