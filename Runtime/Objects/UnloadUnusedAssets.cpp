/*
 * Collects the loaded objects into a table of pointer plus info word, marks the entries that roots
 * can reach and deletes the rest as one batch. The phases share one State and depend on their
 * order: FindLiveObjects settles the table and queues roots as indices into it,
 * CreateObjectMapping turns ids into those indices, and marking uses both. MarkReference pushes
 * newly marked entries on the functor's stack, DrainMarks pops them, and Traverse feeds their
 * references back in. DeleteObjects works from what is still unmarked.
 */
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/BatchDeleteObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ManagedObjectWalk.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
namespace unloadIDs = UnloadUnusedAssetsClassIDs;
enum : int32_t
{
    kGameObjectClassID = unloadIDs::kGameObject,
    kTransformClassID = unloadIDs::kTransform,
    kMaterialClassID = unloadIDs::kMaterial,
    kMeshRendererClassID = unloadIDs::kMeshRenderer,
    kMeshFilterClassID = unloadIDs::kMeshFilter,
    kMeshColliderClassID = unloadIDs::kMeshCollider,
    kBoxColliderClassID = unloadIDs::kBoxCollider,
    kMonoBehaviourClassID = unloadIDs::kMonoBehaviour,
    kAssetBundleClassID = unloadIDs::kAssetBundle,
};

// Marked but never traversed: nothing they hold keeps another object alive.
constexpr int32_t kLeafClassIDs[] = {unloadIDs::kTexture,         unloadIDs::kTexture2D,      unloadIDs::kMesh,
                                     unloadIDs::kTagManager,      unloadIDs::kRenderTexture,  unloadIDs::kCubemap,
                                     unloadIDs::kMonoScript,      unloadIDs::kTexture3D,      unloadIDs::kAssetBundle,
                                     unloadIDs::kResourceManager, 149,                  unloadIDs::kPreloadData,
                                     158,                   unloadIDs::kSparseTexture,  unloadIDs::kTexture2DArray,
                                     unloadIDs::kCubemapArray};

// Masks the flag bits off first, so marking does not change the answer. An unlisted class counts
// as a possible holder, which costs a traversal rather than risking a lost reference.
bool MayHoldReferences(uint32_t info)
{
    const int32_t classID = static_cast<int32_t>(info & UnloadUnusedAssets::kClassIDMask);
    for (int32_t leaf : kLeafClassIDs)
        if (leaf == classID)
            return false;
    return true;
}

using State = UnloadUnusedAssets::State;
using MarkingFunctor = UnloadUnusedAssets::MarkingFunctor;

void MarkRoot(State& state, int32_t index)
{
    UnloadUnusedAssets::Entry& entry = state.table[index];
    entry.info |= UnloadUnusedAssets::kMarkedBit;
    if (MayHoldReferences(entry.info))
        state.rootStack.push_back(index);
}

// Works in two passes: the first copies the instance map into the table, the second drops entries
// the run must not delete and marks the roots. With no instance map the table stays empty, so
// nothing is deleted.
void FindLiveObjects(State& state)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    state.table.reserve(map->size());
    for (const auto& bucket : *map)
    {
        if (bucket.first == kInstanceIDMapEmptyKey || bucket.first == kInstanceIDMapDeletedKey ||
            bucket.second == nullptr)
            continue;
        Object* object = bucket.second;
        // Packs class id and flags into one word: a persistent Texture2D (28, or 0x1c) with the
        // don't-unload flag becomes 0xc000001c, bits 30 and 31 above the 29-bit id.
        uint32_t info = static_cast<uint32_t>(object->GetTypeRecord()->persistentTypeID) &
                        UnloadUnusedAssets::kClassIDMask;
        if (object->IsPersistent())
            info |= UnloadUnusedAssets::kPersistentBit;
        if ((object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0)
            info |= UnloadUnusedAssets::kDontUnloadBit;
        state.table.push_back({object, info});
    }

    const TypeRecord& component = *TypeOf<Component>();
    // The index advances only when an entry stays. A dropped entry is overwritten by the last one,
    // which has not been looked at yet, so the same index is examined again. Entries below i no
    // longer move, which keeps the indices already on rootStack valid.
    for (size_t i = 0; i < state.table.size();)
    {
        const UnloadUnusedAssets::Entry entry = state.table[i];
        const int32_t classID = static_cast<int32_t>(entry.info & UnloadUnusedAssets::kClassIDMask);
        const bool persistent = (entry.info & UnloadUnusedAssets::kPersistentBit) != 0;
        // Scene game objects and transforms go with their scene, bundles through their own API.
        if ((!persistent && (classID == kGameObjectClassID || classID == kTransformClassID)) ||
            classID == kAssetBundleClassID)
        {
            state.table[i] = state.table.back();
            state.table.pop_back();
            continue;
        }
        // MonoBehaviour derives from Component even when it sits on no game object, so the
        // derived-type test alone would make a free-standing script a root.
        const bool attachedScript =
            classID == kMonoBehaviourClassID &&
            static_cast<const Component*>(entry.object)->GetGameObjectPtr() != nullptr;
        const bool sceneComponent =
            !persistent &&
            (classID == kMonoBehaviourClassID ? attachedScript : entry.object->IsDerivedFrom(component));
        // Flagged objects become roots just like scene components, so what they reference is kept
        // with them.
        if (sceneComponent || (entry.info & UnloadUnusedAssets::kDontUnloadBit) != 0)
            MarkRoot(state, static_cast<int32_t>(i));
        ++i;
    }
    state.pending.store(static_cast<int32_t>(state.rootStack.size()));
}

// Leaves out roots, since they are marked already and a reference to one needs no further work.
// Must run after FindLiveObjects, whose removals move entries, and before marking, which looks ids
// up here.
void CreateObjectMapping(State& state)
{
    state.mapping.resize_delta(state.table.size() * 2);
    for (size_t i = 0; i < state.table.size(); ++i)
        if ((state.table[i].info & UnloadUnusedAssets::kMarkedBit) == 0)
            state.mapping.insert({state.table[i].object->GetInstanceID(), static_cast<int32_t>(i)});
}

// The marking transfer of the classes whose owner reference counts only for persistent
// components.
void MarkThroughTransfer(Object& object, MarkingFunctor& functor, uint32_t extraFlags)
{
    RemapTransfer transfer(kUnloadMarkingTransferFlags | extraFlags, false);
    transfer.SetFunctor(&functor);
    object.VirtualTransfer(transfer);
}

void MarkManagedReference(int32_t instanceID, void* userData)
{
    UnloadUnusedAssets::MarkReference(instanceID, *static_cast<MarkingFunctor*>(userData));
}

// Reports the direct references of one marked entry to the functor, which queues what it newly
// marks. Objects are not visited recursively, so a long reference chain does not deepen the call
// stack.
void Traverse(State& state, int32_t index, MarkingFunctor& functor)
{
    const UnloadUnusedAssets::Entry entry = state.table[index];
    const bool persistent = (entry.info & UnloadUnusedAssets::kPersistentBit) != 0;
    Object& object = *entry.object;
    switch (static_cast<int32_t>(entry.info & UnloadUnusedAssets::kClassIDMask))
    {
    case kGameObjectClassID:
        if (persistent)
            static_cast<GameObject&>(object).MarkComponentsForUnload(functor);
        break;
    case kTransformClassID:
    {
        Transform& transform = static_cast<Transform&>(object);
        if (persistent)
            transform.MarkGameObjectForUnload(functor);
        // Following both parent and children means that one reached transform keeps its whole
        // persistent hierarchy. Scene transforms have no entry, so marking their ids does nothing.
        functor(transform.GetParent());
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            functor(&transform.GetChild(i));
        break;
    }
    case kMaterialClassID:
        // The material reports its shader and textures through its transfer.
        MarkThroughTransfer(object, functor, 0);
        break;
    case kMeshRendererClassID:
    case kMeshFilterClassID:
    case kMeshColliderClassID:
    case kBoxColliderClassID:
        // Reaching one component of a prefab keeps its game object, and through that the other
        // components. The owner is reported here, so the transfer below skips it.
        if (persistent)
            static_cast<Component&>(object).MarkGameObjectForUnload(functor);
        MarkThroughTransfer(object, functor, kSkipOwnerReferences);
        break;
    case kMonoBehaviourClassID:
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
        if (persistent)
            behaviour.MarkGameObjectForUnload(functor);
        functor(behaviour.GetScriptReference());
        // References in script fields come from the managed object here, not from a native
        // transfer.
        MarkManagedReferences(behaviour.GetCachedScriptingObject(), &MarkManagedReference, &functor);
        break;
    }
    default:
        MarkThroughTransfer(object, functor, 0);
        break;
    }
}

// May be called several times per run, and again while the walk finishes. An object reported twice
// changes nothing, as the second mark finds the bit set.
void MarkLiveManagedObjects(ScriptingObjectPtr* objects, int32_t count, void* userData)
{
    if (objects == nullptr)
        return;
    MarkingFunctor& functor = *static_cast<MarkingFunctor*>(userData);
    for (int32_t i = 0; i < count; ++i)
        functor(ScriptingObjectToNative<Object>(objects[i]));
}

void* AllocateManagedWalkMemory(size_t size)
{
    return AllocateWithLabel(size, kMemScriptManager, kDefaultMemoryAlignment, __FILE__, __LINE__);
}
void FreeManagedWalkMemory(void* memory)
{
    FreeWithLabel(memory, kMemScriptManager);
}

void DrainMarks(State& state, MarkingFunctor& functor);

// Gathers managers, managed objects and event listeners' objects as starting points, then drains.
// The functor is the walk's user data and is used again while the walk finishes, so it must
// outlive that call.
void MarkObjects(State& state)
{
    MarkingFunctor functor(state);
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        functor(GetManagerFromContext(slot));

    LiveManagedObjectsWalk* walk =
        WalkLiveManagedObjects(GetEngineObjectScriptingClass(), &MarkLiveManagedObjects, &functor,
                               &AllocateManagedWalkMemory, &FreeManagedWalkMemory);
    GetEngineEventCallbacks().markUnusedAssetsRoots.InvokeWithArg(static_cast<EngineEventArg>(&functor));

    DrainMarks(state, functor);
    FinishLiveManagedObjectsWalk(walk);
    // Batches the walk reports while finishing are traversed too.
    DrainMarks(state, functor);
    ReleaseLiveManagedObjectsWalk(walk);
}

// Empties the functor's own stack before taking another root. With three roots, pending goes 3, 2,
// 1 and yields indices 2, 1, 0; the fourth take yields -1 and the counter is put back to 0. A
// second call therefore handles just the newly pushed entries.
void DrainMarks(State& state, MarkingFunctor& functor)
{
    dynamic_array<int32_t>& local = functor.GetStack();
    for (;;)
    {
        if (!local.empty())
        {
            const int32_t index = local.back();
            local.pop_back();
            Traverse(state, index, functor);
            continue;
        }
        const int32_t taken = state.pending.fetch_sub(1) - 1;
        if (taken < 0)
        {
            state.pending.store(0);
            break;
        }
        Traverse(state, state.rootStack[taken], functor);
    }
}

// Collects ids first, lets the scripts among them run WillUnload, and only then deletes, so those
// steps run before the batch removes anything.
void DeleteObjects(State& state)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (const UnloadUnusedAssets::Entry& entry : state.table)
        if ((entry.info & UnloadUnusedAssets::kMarkedBit) == 0)
            ids.push_back(entry.object->GetInstanceID());
    // Nothing is deleted yet, but a will-unload step may destroy other objects: resolve again.
    for (InstanceID id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
            static_cast<MonoBehaviour*>(object)->WillUnload();
    }
    BatchDeleteObjectsByInstanceID(ids.data(), static_cast<int32_t>(ids.size()));
}

int32_t LoadedObjectCount()
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr ? static_cast<int32_t>(map->size()) : 0;
}
} // namespace

// Stays in double down to seconds and narrows to float after that: 1500000 ns become 0.0015 s and
// then 1.5 ms.
float TicksToMilliseconds(uint64_t ticks)
{
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(ticks)) * 1e-9) * 1000.0f;
}

UnloadUnusedAssets::State::State()
    : table(kMemTempAlloc), rootStack(kMemDynamicArray), mapping(0, kMemTempAlloc)
{
    mapping.set_empty_key(-1);
    mapping.set_deleted_key(-2);
}

void UnloadUnusedAssets::MarkReference(InstanceID id, MarkingFunctor& functor)
{
    if (id == 0)
        return;
    State& state = functor.GetState();
    auto it = state.mapping.find(id);
    // An id without an entry can belong to a root, a dropped scene object or bundle, or something
    // loaded after the table was built.
    if (it == state.mapping.end())
        return;
    Entry& entry = state.table[it->second];
    if ((entry.info & kMarkedBit) != 0)
        return;
    // Marking before pushing makes reference cycles end: when A and B point at each other, the
    // second visit to A finds the bit set and stops.
    entry.info |= kMarkedBit;
    if (MayHoldReferences(entry.info))
        functor.GetStack().push_back(it->second);
}

// Shares its name with the class. Before :: the lookup considers types and namespaces but not
// functions, so UnloadUnusedAssets::State still names the nested struct.
void UnloadUnusedAssets()
{
    const int32_t loadedBefore = LoadedObjectCount();
    const uint64_t start = GetTimeSinceStartupTicks();
    UnloadUnusedAssets::State state;

    FindLiveObjects(state);
    const uint64_t afterFind = GetTimeSinceStartupTicks();
    CreateObjectMapping(state);
    const uint64_t afterMapping = GetTimeSinceStartupTicks();
    MarkObjects(state);
    const uint64_t afterMark = GetTimeSinceStartupTicks();

    // Compared before deletion, while the count should still equal the starting one. The run goes
    // on after the error; objects loaded in between have no table entry and are not in the delete
    // batch.
    if (LoadedObjectCount() != loadedBefore)
        ErrorString(
            "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
            "crashes.");

    DeleteObjects(state);
    const uint64_t end = GetTimeSinceStartupTicks();

    // The printed number is the net drop in loaded objects: with 10 at the start, one loaded
    // during the run and two deleted, 9 remain and the line says 1.
    const int32_t loadedNow = LoadedObjectCount();
    PrintToConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                   loadedBefore - loadedNow, loadedNow);
    PrintToConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
                   "DeleteObjects: %f ms)\n\n",
                   TicksToMilliseconds(end - start), TicksToMilliseconds(afterFind - start),
                   TicksToMilliseconds(afterMapping - afterFind),
                   TicksToMilliseconds(afterMark - afterMapping), TicksToMilliseconds(end - afterMark));
}
