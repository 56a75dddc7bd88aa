// The script calls that hand a particle system's collision events and trigger particles of the
// current frame to scripts (filling corlib lists in place), and turn an event's collider id back
// into a component. Also the process's cache of the particle script classes those lists need.
#include "Runtime/ParticleSystem/Bindings/ParticleCollisionEventBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <new>

namespace
{
ParticleScriptClassCache* s_ParticleScriptClassCache = nullptr;

// The persistent id of the collider base class, which lives in the physics module.
constexpr int32_t kColliderPersistentTypeID = 56;

// The list a call fills; a null list (or anything but a List`1) raises as a null self does.
ManagedList CheckedList(ScriptingObjectPtr list)
{
    ManagedList managed(list);
    if (!managed.IsValid())
        RaiseNullReferenceException();
    return managed;
}

// Makes the list's size count (growing its items to exactly count elements of elementClass when
// they are shorter) and bumps its version, as a list that was refilled. Returns the items.
ScriptingArrayPtr ResizeList(ManagedList& list, ScriptingClassHandle elementClass, int elementSize, int32_t count)
{
    const size_t needed = static_cast<size_t>(std::max(count, 0));
    if (GetScriptingArrayLength(list.GetArray()) < needed)
    {
        if (elementClass == nullptr)
            RaiseEngineException("The particle script classes are not available");
        ScriptingArrayPtr items = ScriptingArrayNew(elementClass, elementSize, needed);
        if (items == nullptr)
            RaiseEngineException("The particle script classes are not available");
        list.SetArray(items);
    }
    list.SetSize(static_cast<int32_t>(needed));
    list.SetVersion(list.GetVersion() + 1);
    return list.GetArray();
}

template <typename Record>
Record* Elements(ScriptingArrayPtr items, size_t count)
{
    return count == 0 ? nullptr : static_cast<Record*>(ScriptingArrayElementAddress(items, 0, sizeof(Record)));
}
} // namespace

void BuildParticleScriptClassCache()
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(ParticleScriptClassCache), 16);
    if (memory == nullptr)
        return;
    auto* cache = new (memory) ParticleScriptClassCache();
    cache->particle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "Particle");
    cache->particleCollisionEvent = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ParticleCollisionEvent");
    cache->particleSystemParticle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ParticleSystem/Particle");
    ReleaseParticleScriptClassCache();
    s_ParticleScriptClassCache = cache;
}

void ReleaseParticleScriptClassCache()
{
    if (s_ParticleScriptClassCache == nullptr)
        return;
    s_ParticleScriptClassCache->~ParticleScriptClassCache();
    NIMBO_FREE(kMemScriptManager, s_ParticleScriptClassCache);
    s_ParticleScriptClassCache = nullptr;
}

const ParticleScriptClassCache* GetParticleScriptClassCache()
{
    if (s_ParticleScriptClassCache == nullptr)
    {
        BuildParticleScriptClassCache();
        // Once: every domain start rebuilds the cache and every teardown frees it.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildParticleScriptClassCache))
            RegisterScriptingDomainCallbacks(&BuildParticleScriptClassCache, &ReleaseParticleScriptClassCache);
    }
    return s_ParticleScriptClassCache;
}

namespace ParticleSystemExtensionsImplBindings
{
namespace
{
ScriptingClassHandle CachedClass(ScriptingClassPtr ParticleScriptClassCache::*member)
{
    const ParticleScriptClassCache* cache = GetParticleScriptClassCache();
    return cache != nullptr ? cache->*member : nullptr;
}
} // namespace

int32_t GetSafeCollisionEventSize(ScriptingObjectPtr ps)
{
    return ScriptingSelf<ParticleSystem>(ps).GetCollisionEventCount();
}

// The list's size is all the system's events while only go's are copied: the elements past the
// returned count keep what they held.
int32_t GetCollisionEvents(ScriptingObjectPtr ps, ScriptingObjectPtr go, ScriptingObjectPtr events)
{
    ManagedList list = CheckedList(events);
    const ParticleSystem& system = ScriptingSelf<ParticleSystem>(ps);
    const int32_t count = system.GetCollisionEventCount();
    ScriptingArrayPtr items = ResizeList(list, CachedClass(&ParticleScriptClassCache::particleCollisionEvent),
                                         sizeof(ParticleCollisionEvent), count);
    const GameObject* owner = ScriptingObjectToNative<GameObject>(go);
    if (owner == nullptr)
        RaiseNullReferenceException();
    return system.GetCollisionEvents(owner->GetInstanceID(),
                                     Elements<ParticleCollisionEvent>(items, static_cast<size_t>(count)), count);
}

// A null array counts as an empty one.
int32_t GetCollisionEventsDeprecated(ScriptingObjectPtr ps, ScriptingObjectPtr go, ScriptingArrayPtr events)
{
    const ParticleSystem& system = ScriptingSelf<ParticleSystem>(ps);
    const GameObject* owner = ScriptingObjectToNative<GameObject>(go);
    if (owner == nullptr)
        RaiseNullReferenceException();
    const size_t length = std::min<size_t>(GetScriptingArrayLength(events), INT32_MAX);
    return system.GetCollisionEvents(owner->GetInstanceID(), Elements<ParticleCollisionEvent>(events, length),
                                     static_cast<int32_t>(length));
}

int32_t GetSafeTriggerParticlesSize(ScriptingObjectPtr ps, int32_t type)
{
    return ScriptingSelf<ParticleSystem>(ps).GetTriggerParticleCount(type);
}

int32_t GetTriggerParticles(ScriptingObjectPtr ps, int32_t type, ScriptingObjectPtr particles)
{
    ManagedList list = CheckedList(particles);
    ParticleSystem& system = ScriptingSelf<ParticleSystem>(ps);
    // The records are read from the live buffer, which the particle jobs write.
    ParticleSystem::SyncJobs(true);
    const int32_t count = system.GetTriggerParticleCount(type);
    ScriptingArrayPtr items = ResizeList(list, CachedClass(&ParticleScriptClassCache::particleSystemParticle),
                                         sizeof(ParticleSystemParticle), count);
    return system.GetTriggerParticles(type, Elements<ParticleSystemParticle>(items, static_cast<size_t>(count)),
                                      count);
}

// At most the list's size (and never past its items); the system refuses entries outside what
// it collected, a negative offset included.
void SetTriggerParticles(ScriptingObjectPtr ps, int32_t type, ScriptingObjectPtr particles, int32_t offset,
                         int32_t count)
{
    ManagedList list = CheckedList(particles);
    ParticleSystem& system = ScriptingSelf<ParticleSystem>(ps);
    const size_t size = std::min<size_t>(static_cast<size_t>(std::max(list.GetSize(), 0)),
                                         GetScriptingArrayLength(list.GetArray()));
    const int32_t n = std::min(static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)), count);
    if (n <= 0)
        return;
    ParticleSystem::SyncJobs(true);
    system.SetTriggerParticles(type, Elements<const ParticleSystemParticle>(list.GetArray(), static_cast<size_t>(n)),
                               offset, n);
}
} // namespace ParticleSystemExtensionsImplBindings

namespace ParticleCollisionEventBindings
{
// Loaded when needed; null for an object that is not a collider.
ScriptingObjectPtr InstanceIDToCollider(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    const TypeRecord* collider = FindTypeByPersistentID(kColliderPersistentTypeID);
    if (object == nullptr || collider == nullptr || !object->IsDerivedFrom(*collider))
        return nullptr;
    return ScriptingWrapperFor(object);
}
} // namespace ParticleCollisionEventBindings

ScriptingObjectPtr InstanceIDToColliderComponent(int32_t instanceID)
{
    return InstanceIDToScriptingObject(instanceID, 0);
}

namespace
{
const ScriptingInternalCall kParticleCollisionEventInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ParticleSystemExtensionsImpl", ParticleSystemExtensionsImplBindings,
                                 GetSafeCollisionEventSize, GetCollisionEvents, GetCollisionEventsDeprecated,
                                 GetSafeTriggerParticlesSize, GetTriggerParticles, SetTriggerParticles),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ParticleCollisionEvent", ParticleCollisionEventBindings,
                            InstanceIDToCollider),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.ParticleCollisionEvent::InstanceIDToColliderComponent",
                                  InstanceIDToColliderComponent),
    SCRIPTING_INTERNAL_CALLS_END,
};
} // namespace

const ScriptingInternalCall* GetParticleCollisionEventInternalCalls(size_t& count)
{
    count = std::size(kParticleCollisionEventInternalCalls) - 1;
    return kParticleCollisionEventInternalCalls;
}

void RegisterParticleCollisionEventInternalCalls()
{
    ScriptingRegisterInternalCalls(kParticleCollisionEventInternalCalls);
}
