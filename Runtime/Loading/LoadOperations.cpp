/*
 * Carries out loads and unloads in two halves: Perform reads on the loading thread, then the
 * time-sliced and main-thread steps publish and awake the result. While a read runs,
 * OnObjectLoaded puts ids into the operation's two streams, and IntegrationStreams::Integrate
 * drains them on the main thread, uploads first. A scene load splits what it reads: asset classes
 * travel through the streams, while the scene's own objects wait in m_Queue and awake together in
 * IntegrateMainThread. The loading thread must have finished writing before that last step,
 * because it frees the stream chunks.
 */
#include "Runtime/Loading/LoadOperations.h"

#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Loading/AsyncUploadManager.h"

#include <cstring>
#include <set>

namespace
{
// Persistent ids of the classes a load integrates early.
constexpr int32_t kMaterialClassIDLoadOperations = 21;
constexpr int32_t kTextureClassID = 27;
constexpr int32_t kMeshClassIDLoadOperations = 43;
constexpr int32_t kAnimationClipClassID = 74;
constexpr int32_t kSpriteClassIDLoadOperations = 213;
// The physics manager's manager slot.
constexpr int32_t kPhysicsManagerSlot = 9;

// Doubles from 1 until the value is reached: 4096 stays 4096, 12288 becomes 16384, and 0 gives 1,
// so a chunk's capacity is never zero in the modulo operations below.
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Derived classes match too. A null type, or a class id with no registered type, counts as no
// match, so callers need no checks of their own.
bool IsOfClass(const TypeRecord* type, int32_t classID)
{
    const TypeRecord* base = FindTypeByPersistentID(classID);
    return type != nullptr && base != nullptr && type->IsDerivedFrom(*base);
}

// Objects whose integration is worth doing as soon as they are read.
bool IsEarlyIntegratedClass(const TypeRecord* type)
{
    return IsOfClass(type, kAnimationClipClassID) || IsOfClass(type, kTextureClassID) ||
           IsOfClass(type, kMeshClassIDLoadOperations);
}

// The result keeps its fraction, so 2,500,000 ns gives 2.5 and a budget of 2 ms is already spent.
// The start must not lie after the current tick count, since the tick difference would wrap if the
// count is unsigned.
double MillisecondsSince(uint64_t start)
{
    return static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks() - start)) / 1000000.0;
}

// Publishes and awakes one threaded object; false when the loading thread holds the activation
// lock, which the main thread never waits for.
bool TryIntegrate(InstanceID id)
{
    // With no manager there is nothing to publish into. Reporting success lets the caller consume
    // the record instead of offering it again on each step.
    PathTablePersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return true;
    if (!manager->GetActivationLock().TryLock())
        return false;
    manager->IntegrateThreadedObject(id); // releases the lock
    return true;
}

} // namespace

// Wider than IsEarlyIntegratedClass: materials and sprites count here as well, so a scene load
// keeps them out of m_Queue even though OnObjectLoaded does not stream them as they are read.
bool IsLoadedAssetClass(const TypeRecord* type)
{
    return IsOfClass(type, kMaterialClassIDLoadOperations) || IsOfClass(type, kSpriteClassIDLoadOperations) ||
           IsOfClass(type, kAnimationClipClassID) || IsOfClass(type, kTextureClassID) ||
           IsOfClass(type, kMeshClassIDLoadOperations);
}

// ---- IntegrationStream

IntegrationStream::IntegrationStream(uint32_t chunkBytes, uint32_t recordBytes)
    : m_Capacity(RoundUpToPowerOfTwo(chunkBytes)), m_RecordBytes(recordBytes)
{
}

// Returns null when either allocation fails, and then leaves nothing allocated. The new chunk
// belongs to no list until Write links it.
IntegrationStream::StreamChunk* IntegrationStream::NewChunk()
{
    StreamChunk* chunk = NIMBO_NEW(StreamChunk, kMemSerialization);
    if (chunk == nullptr)
        return nullptr;
    chunk->storage = static_cast<uint8_t*>(NIMBO_MALLOC(kMemSerialization, m_Capacity));
    if (chunk->storage == nullptr)
    {
        NIMBO_DELETE(chunk, kMemSerialization);
        return nullptr;
    }
    chunk->capacity = m_Capacity;
    return chunk;
}

// The positions written and read count bytes since the chunk was created and are never reduced to
// an offset, so their difference is the fill level. The modulo with the capacity gives the place
// in the ring.
bool IntegrationStream::Write(const void* record)
{
    if (m_Tail == nullptr)
    {
        StreamChunk* first = NewChunk();
        if (first == nullptr)
            return false;
        m_Tail = first;
        // The release store makes the chunk's fields visible to the reader, which loads m_Head
        // with acquire. Until then the reader sees null and takes the stream as empty.
        m_Head.store(first, std::memory_order_release);
    }
    StreamChunk* chunk = m_Tail;
    uint64_t position = chunk->written.load(std::memory_order_relaxed);
    // Skips a tail too short for a record. With 12-byte records in 16384 bytes, 1365 records end
    // at 16380; the 4 bytes left are passed over and the next record starts at position 16384,
    // offset 0.
    const uint32_t offset = static_cast<uint32_t>(position % chunk->capacity);
    if (chunk->capacity - offset < m_RecordBytes)
        position += chunk->capacity - offset;
    // The skipped tail counts as used space. Continuing the example, position 16384 needs 16396
    // bytes in all: with read at 0 that exceeds 16384 and a new chunk is made, but once one record
    // is consumed (read at 12) it just fits.
    if (position + m_RecordBytes - chunk->read.load(std::memory_order_acquire) > chunk->capacity)
    {
        StreamChunk* next = NewChunk();
        if (next == nullptr)
            return false;
        // The record and its written count go in before the link is published, so a reader that
        // follows next finds a filled chunk. The copy is not checked against the capacity, so a
        // record must never be larger than a chunk.
        std::memcpy(next->storage, record, m_RecordBytes);
        next->written.store(m_RecordBytes, std::memory_order_release);
        chunk->next.store(next, std::memory_order_release);
        // From here on the writer leaves the old chunk alone, even if the reader frees room in it.
        // The reader relies on this when it frees a drained chunk that has a successor.
        m_Tail = next;
        return true;
    }
    std::memcpy(chunk->storage + position % chunk->capacity, record, m_RecordBytes);
    // Publishes the record: the release store orders the copy above before the new count, which
    // the reader loads with acquire.
    chunk->written.store(position + m_RecordBytes, std::memory_order_release);
    return true;
}

// Besides finding a position, this moves m_Head past drained chunks and frees them, so it must run
// on the reader's thread. The position handed back already includes a skipped tail and belongs to
// the chunk m_Head points to afterwards.
bool IntegrationStream::NextReadable(uint64_t& position)
{
    for (StreamChunk* chunk = m_Head.load(std::memory_order_acquire); chunk != nullptr;
         chunk = m_Head.load(std::memory_order_relaxed))
    {
        position = chunk->read.load(std::memory_order_relaxed);
        const uint32_t offset = static_cast<uint32_t>(position % chunk->capacity);
        if (chunk->capacity - offset < m_RecordBytes)
            position += chunk->capacity - offset;
        if (position + m_RecordBytes <= chunk->written.load(std::memory_order_acquire))
            return true;
        // The link is loaded before the written count is checked a second time. A record added
        // between the first check and the link would otherwise be freed along with its chunk.
        StreamChunk* next = chunk->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        // The writer has moved on for good; only a record published before the link may be left.
        if (position + m_RecordBytes <= chunk->written.load(std::memory_order_acquire))
            return true;
        // The head moves on before the old chunk is freed, so m_Head never points at released
        // memory. The last chunk has no successor and is kept for reuse.
        m_Head.store(next, std::memory_order_relaxed);
        NIMBO_FREE(chunk->label, chunk->storage);
        NIMBO_DELETE(chunk, kMemSerialization);
    }
    return false;
}

bool IntegrationStream::Peek(void* record)
{
    uint64_t position;
    if (!NextReadable(position))
        return false;
    // The head is loaded again because NextReadable may have moved it to a later chunk.
    const StreamChunk* head = m_Head.load(std::memory_order_relaxed);
    std::memcpy(record, head->storage + position % head->capacity, m_RecordBytes);
    return true;
}

// Advances past the record that Peek returned, including a skipped tail. The release store tells
// the writer that the copy is finished and the bytes may be overwritten. On an empty stream it
// does nothing.
void IntegrationStream::Consume()
{
    uint64_t position;
    if (NextReadable(position))
        m_Head.load(std::memory_order_relaxed)
            ->read.store(position + m_RecordBytes, std::memory_order_release);
}

bool IntegrationStream::IsEmpty()
{
    uint64_t position;
    return !NextReadable(position);
}

void IntegrationStream::FreeChunks()
{
    for (StreamChunk* chunk = m_Head.load(std::memory_order_acquire); chunk != nullptr;)
    {
        StreamChunk* next = chunk->next.load(std::memory_order_relaxed);
        if (chunk->owned)
            NIMBO_FREE(chunk->label, chunk->storage);
        NIMBO_DELETE(chunk, kMemSerialization);
        chunk = next;
    }
    m_Head.store(nullptr, std::memory_order_relaxed);
    // With head and tail both null the stream is as new, and the next Write starts a first chunk
    // again.
    m_Tail = nullptr;
}

int IntegrationStream::GetChunkCount() const
{
    int count = 0;
    for (StreamChunk* chunk = m_Head.load(std::memory_order_acquire); chunk != nullptr;
         chunk = chunk->next.load(std::memory_order_acquire))
        ++count;
    return count;
}

// The time is checked before each record, not during one, so a slow awake can run past the budget.
// A budget of 0 integrates nothing and returns true just when both streams were already empty.
bool IntegrationStreams::Integrate(int32_t budgetMs)
{
    if (ids.IsEmpty() && uploads.IsEmpty())
        return true;
    const uint64_t start = GetTimeSinceStartupTicks();
    UploadRecord upload;
    while (MillisecondsSince(start) < budgetMs && uploads.Peek(&upload))
    {
        // The record is only peeked at this point, so stopping here leaves it first in line for
        // the next call. An unfinished upload also holds back the id stream for this call, because
        // the loop below is not reached.
        if (!IsTextureUploadDone(upload.first, upload.second) || !TryIntegrate(upload.instanceID))
            return false;
        uploads.Consume();
    }
    InstanceID id;
    while (MillisecondsSince(start) < budgetMs && ids.Peek(&id))
    {
        if (!TryIntegrate(id))
            return false;
        ids.Consume();
    }
    // Checked afresh, since the loops also end when time runs out and the loading thread may have
    // written more in the meantime.
    return ids.IsEmpty() && uploads.IsEmpty();
}

// ---- LoadObjectsOperation

LoadObjectsOperation::LoadObjectsOperation() : m_IDs(kMemDynamicArray) {}

void LoadObjectsOperation::OnObjectLoaded(Object* object, void* userData)
{
    if (object == nullptr)
        return;
    IntegrationStreams& streams = *static_cast<IntegrationStreams*>(userData);
    const PendingTextureUpload pending = GetPendingTextureUpload(*object);
    const InstanceID id = object->GetInstanceID();
    // A nonzero second word marks an upload still under way. Such an object goes to the upload
    // stream alone; through the id stream it could be awakened before its texture data has
    // arrived.
    if (pending.second != 0)
    {
        const IntegrationStreams::UploadRecord record{pending.first, pending.second, id};
        streams.uploads.Write(&record);
    }
    else if (IsEarlyIntegratedClass(object->GetTypeRecord()))
        streams.ids.Write(&id);
}

void LoadObjectsOperation::Perform()
{
    // Counted before the read begins; IntegrateTimeSliced later waits until the same system is no
    // longer busy.
    if (SubstanceSystem* substance = GetSubstanceSystem())
        ++substance->m_StartedLoads;
    PathTablePersistentManager* manager = GetPersistentManager();
    if (manager != nullptr)
    {
        LoadProgress progress;
        progress.output = GetProgressOutput();
        // Reading accounts for nine tenths of the progress; the rest is added by SetProgress at
        // the end.
        progress.weight = 0.9f;
        progress.total = static_cast<float>(m_IDs.size());
        progress.callbacks.push_back({&LoadObjectsOperation::OnObjectLoaded, &m_Streams});
        manager->LoadObjectsThreaded(m_IDs.data(), static_cast<int32_t>(m_IDs.size()), &progress);

        dynamic_array<InstanceID> order(kMemTempAlloc);
        // These ids land behind the ones OnObjectLoaded wrote during the read, and the stream
        // keeps that order.
        manager->WriteIntegrationOrder(order);
        for (InstanceID id : order)
            m_Streams.ids.Write(&id);
    }
    m_IDs.clear_dealloc();
    SetProgress(1.0f);
}

bool LoadObjectsOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    // Both conditions must hold before the operation may go on: drained streams and an idle
    // substance system. Without a substance system the streams alone decide.
    if (!m_Streams.Integrate(budgetMs))
        return false;
    SubstanceSystem* substance = GetSubstanceSystem();
    return substance == nullptr || !substance->IsBusy();
}

LoadObjectsOperation* CreateResourcesLoadOperation(const core::string& path)
{
    LoadObjectsOperation* operation = new LoadObjectsOperation();
    bool any = false;
    if (const ResourceManager* resources = GetResourceManager())
    {
        const ResourceManager::range candidates = path.empty() ? resources->GetAll() : resources->GetPathRange(path);
        for (auto it = candidates.first; it != candidates.second; ++it)
        {
            // Fills the very list that Perform later hands to the manager. For that reason the
            // operation is queued after the loop, when the list is complete.
            resources->CollectDependencies(it->second.GetInstanceID(), operation->GetInstanceIDs());
            any = true;
        }
    }
    if (!any)
        operation->CompleteImmediately();
    else
        GetPreloadManager().AddToQueue(operation);
    return operation;
}

// ---- LoadSceneOperation

LoadSceneOperation::LoadTimingCallbacks& LoadSceneOperation::GetLoadTimingCallbacks()
{
    static LoadTimingCallbacks callbacks;
    return callbacks;
}

LoadSceneOperation::LoadSceneOperation(Scene* scene, const core::string& levelPath, int32_t mode)
    : m_Scene(scene), m_SceneHandle(scene != nullptr ? scene->GetHandle() : 0), m_LevelPath(levelPath),
      m_Queue(kMemSerialization), m_LoadMode(mode)
{
    if (m_Scene != nullptr)
        m_Scene->Retain();
}

LoadSceneOperation::~LoadSceneOperation()
{
    // Drops the reference if the operation ends without integration. IntegrateMainThread sets
    // m_Scene to null after its own release, so the reference is given back once.
    if (m_Scene != nullptr)
        m_Scene->Release();
}

void LoadSceneOperation::ReportTimings(float performMs, float integrationMs, float timeSlicedMs,
                                       float totalMs)
{
    // The array and the name are temporaries that last for this call, so a callback has to copy
    // what it wants to keep.
    const float timings[4] = {performMs, integrationMs, timeSlicedMs, totalMs};
    GetLoadTimingCallbacks().InvokeWithTwoArgs(static_cast<const float*>(timings), GetDebugName());
}

void LoadSceneOperation::Perform()
{
    if (SubstanceSystem* substance = GetSubstanceSystem())
        ++substance->m_StartedLoads;
    PathTablePersistentManager* manager = GetPersistentManager();
    if (manager == nullptr || m_Scene == nullptr)
    {
        // Nothing is read, yet the operation still goes on to integration, which copes with a null
        // scene and an empty queue.
        SetProgress(0.9f);
        return;
    }
    const core::string sharedAssets = m_Scene->GetSharedAssetsPath();

    dynamic_array<InstanceID> preload(kMemTempAlloc);
    if (!sharedAssets.empty())
    {
        // Object 1 of the shared assets file is expected to be the preload list. The type check
        // below ignores it if it is something else.
        const InstanceID id = manager->SerializedObjectKeyToInstanceID(sharedAssets, 1);
        Object* object = nullptr;
        {
            // The main thread may be inserting into the id map meanwhile.
            Mutex::AutoLock objectLock(GetObjectLock());
            object = Object::IDToPointer(id);
        }
        if (object == nullptr)
            object = manager->ReadObjectThreaded(id);
        if (object != nullptr && object->IsDerivedFrom(*TypeOf<PreloadData>()))
        {
            PreloadData& data = static_cast<PreloadData&>(*object);
            data.GetAssetInstanceIDs(preload);
            AssetBundleManager::Dependencies dependencies(data.m_Dependencies.size());
            for (size_t i = 0; i < dependencies.size(); ++i)
                dependencies[i].assign(data.m_Dependencies[i].c_str(), kMemString);
            GetAssetBundleManager().SortPreloadObjects(nullptr, dependencies, false, preload);
        }
    }

    // An empty message means success. A failure is logged and the method carries on, so the scene
    // still reaches its main-thread step.
    const core::string message = manager->LoadFile(m_LevelPath);
    if (!message.empty())
    {
        ErrorString(message);
        manager->ReportUnreadableFile(m_LevelPath, "The scene's objects are not loaded.");
    }

    // Held to the end of the method, so listing the objects, reading them, filling m_Queue and
    // closing the files happen under one hold of the lock.
    Mutex::AutoLock managerLock(manager->GetManagerLock());
    dynamic_array<int64_t> objects(kMemTempAlloc);
    dynamic_array<int32_t> sceneObjectPositions(kMemTempAlloc);
    {
        dynamic_array<int64_t> localIdentifiers(kMemTempAlloc);
        dynamic_array<const TypeRecord*> types(kMemTempAlloc);
        manager->GetObjectsAndClassesInFile(m_LevelPath, localIdentifiers, types);
        const TypeRecord* globalManager = TypeOf<GlobalGameManager>();
        for (size_t i = 0; i < localIdentifiers.size(); ++i)
        {
            const TypeRecord* type = types[i];
            // The global managers come from their own file; a copy in a level is never loaded.
            if (type != nullptr && type->IsDerivedFrom(*globalManager))
                continue;
            objects.push_back(localIdentifiers[i]);
            // Positions index the filtered list, not the file. For a global manager, a scene
            // object, a texture and another scene object, objects holds the last three and the
            // positions are 0 and 2. An entry with an unknown type is still read but gets no
            // position.
            if (type != nullptr && !IsLoadedAssetClass(type))
                sceneObjectPositions.push_back(static_cast<int32_t>(objects.size() - 1));
        }
    }

    LoadProgress progress;
    progress.output = GetProgressOutput();
    progress.weight = 0.9f;
    progress.total = static_cast<float>(objects.size() + preload.size());
    progress.callbacks.push_back({&LoadObjectsOperation::OnObjectLoaded, &m_Streams});

    manager->LoadObjectsThreaded(preload.data(), static_cast<int32_t>(preload.size()), &progress);
    preload.clear_dealloc();

    dynamic_array<InstanceID> order(kMemTempAlloc);
    if (!sharedAssets.empty())
        manager->LoadFileCompletelyThreaded(sharedAssets, nullptr, nullptr, -1, false, &progress);
    manager->WriteIntegrationOrder(order);

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Sized to match objects, so that ids[i] is the instance id of objects[i]; the positions
    // gathered above depend on this.
    ids.resize(objects.size());
    if (!objects.empty())
        manager->LoadFileCompletelyThreaded(m_LevelPath, objects.data(), ids.data(),
                                            static_cast<int32_t>(objects.size()), true, &progress);
    dynamic_array<InstanceID> sceneIDs(kMemTempAlloc);
    for (int32_t position : sceneObjectPositions)
        sceneIDs.push_back(ids[position]);
    // The scene's own objects move to m_Queue before the integration order is written for the last
    // time, so they awake with the scene and not one by one through the streams.
    manager->ExtractObjectsFromActivationQueue(sceneIDs.data(), static_cast<int32_t>(sceneIDs.size()),
                                               m_Queue);
    manager->WriteIntegrationOrder(order);
    for (InstanceID id : order)
        m_Streams.ids.Write(&id);

    // Bundle scenes keep their files: the bundle owns them.
    if (!manager->IsExternalStream(m_LevelPath))
        manager->UnloadStream(m_LevelPath, true);
    if (!sharedAssets.empty() && !manager->IsExternalStream(sharedAssets))
        manager->UnloadStream(sharedAssets, true);
    SetProgress(0.9f);
}

// Drained streams before Perform has finished yield true without using up the extra step. After
// it, the first drained call returns false and the next one true.
bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    if (!LoadObjectsOperation::IntegrateTimeSliced(budgetMs))
        return false;
    if (m_HeldBackStepTaken)
        return true;
    if (GetStatus() == kPreloadOperationPerformed)
    {
        // One more frame between the last streamed object and activation.
        m_HeldBackStepTaken = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::IntegrateMainThread()
{
    SceneManager* scenes = GetSceneManager();
    if (scenes != nullptr && m_Scene != nullptr)
        scenes->PushIntegratingScene(m_Scene);
    m_Streams.FreeChunks();

    // Modes 0 and 2 replace the loaded scenes, while 1 and 5 add to them. With another mode no
    // object is registered or awakened, but the clean-up below still runs.
    switch (m_LoadMode)
    {
    case kLoadSceneSingle:
    case kLoadSceneFirstScene:
        ActivateReplacingScenes();
        if (m_LoadMode == kLoadSceneFirstScene)
            if (Object* physics = GetManagerFromContext(kPhysicsManagerSlot))
                physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        break;
    case kLoadSceneAdditive:
    case 5:
        m_Queue.RegisterObjectInstanceIDs();
        AwakeSceneObjects();
        break;
    default:
        break;
    }

    if (scenes != nullptr && m_Scene != nullptr)
        scenes->FinishIntegratingScene(m_Scene);
    if (m_Scene != nullptr)
    {
        // Must come after FinishIntegratingScene, which still uses the scene.
        m_Scene->Release();
        m_Scene = nullptr;
    }
    m_Queue.Clear();
    m_Streams.FreeChunks();
    SetProgress(1.0f);
}

void LoadSceneOperation::AwakeSceneObjects()
{
    if (m_Scene != nullptr)
    {
        // The level managers are taken from the queue before the objects awake. In the additive
        // modes they are installed but not activated, so the managers already active stay in
        // force.
        m_Scene->InstallLevelManagers(m_Queue);
        if (m_LoadMode != kLoadSceneAdditive && m_LoadMode != 5)
            m_Scene->ActivateLevelManagers();
    }
    void* handle =
        reinterpret_cast<void*>(static_cast<intptr_t>(m_Scene != nullptr ? m_Scene->GetHandle() : 0));
    void* mode = reinterpret_cast<void*>(static_cast<intptr_t>(m_LoadMode));
    // Listeners get the handle (0 without a scene), the queue's address and the mode packed into
    // pointers. The queue is cleared at the end of integration, so its address must not be kept.
    GetEngineEventCallbacks().sceneLoadedBeforeAwake.InvokeWithThreeArgs(handle, static_cast<void*>(&m_Queue),
                                                                         mode);
    m_Queue.AwakeAllLoaded();
    GetEngineEventCallbacks().sceneLoadedAfterAwake.InvokeWithThreeArgs(handle, static_cast<void*>(&m_Queue),
                                                                        mode);
}

void LoadSceneOperation::ActivateReplacingScenes()
{
    std::set<Object*> survivors;
    if (SceneManager* scenes = GetSceneManager())
        scenes->CollectDontDestroyOnLoadObjects(survivors);
    dynamic_array<InstanceID> marked(kMemTempAlloc);
    // Marks the survivors for the length of the unload. Those already carrying the flag are not
    // recorded, so the loop that clears it leaves their flag as it was.
    for (Object* object : survivors)
        if ((object->GetHideFlags() & kHideFlagProtectedFromSceneUnload) == 0)
        {
            object->SetHideFlags(object->GetHideFlags() | kHideFlagProtectedFromSceneUnload);
            marked.push_back(object->GetInstanceID());
        }

    if (AudioModuleInterface* audio = GetAudioModule())
        audio->PauseVideoTextures();

    UnloadSceneObjects();

    // Ids are kept instead of pointers because an object may be gone after the unload; the lookup
    // then gives null and is skipped.
    for (InstanceID id : marked)
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagProtectedFromSceneUnload);
    ResetInputAxes();

    // The new objects are registered once the old scenes are unloaded, and before
    // AwakeSceneObjects, the same order as in the additive case.
    m_Queue.RegisterObjectInstanceIDs();
    AwakeSceneObjects();

    ResetEngineAfterSceneLoad();

    // The first scene sends no message, though the callbacks below run for it too. The message
    // carries the build index, or -1 without a scene.
    if (m_LoadMode != kLoadSceneFirstScene)
    {
        MessageData data;
        data.SetData(m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1, kOnLevelWasLoaded.parameterType);
        BroadcastMessageToAllGameObjects(kOnLevelWasLoaded, data);
    }

    GetEngineEventCallbacks().afterLoadedMessageSent.Invoke();
    if (TimeManager* time = GetTimeManager())
        time->NotifySceneLoaded();
}

// ---- Unloads

void UnloadSceneOperation::IntegrateMainThread()
{
    // The scene is looked up by handle at this late point, so one that has gone in the meantime is
    // skipped and the operation still completes.
    if (SceneManager* scenes = GetSceneManager())
        if (Scene* scene = scenes->GetSceneByHandle(m_SceneHandle))
        {
            scenes->UnloadSceneInternal(scene);
            scenes->RemoveScene(scene);
        }
    m_SceneHandle = 0;
    SetProgress(1.0f);
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PathTablePersistentManager* manager = GetPersistentManager())
        manager->UnloadStreams();
}

// Runs after Perform has closed the unneeded files, and completes the progress, which Perform
// leaves untouched.
void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets();
    SetProgress(1.0f);
}
