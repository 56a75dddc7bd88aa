#pragma once
// The asynchronous loads the preload manager runs: a list of objects (Resources loads), a scene,
// a scene unload and the unloading of unused assets. Perform runs on the loading thread only;
// everything that publishes or awakes objects, or touches scenes, managers and scripts, runs in
// the main-thread steps. Objects read on the thread reach the main thread through two
// single-producer, single-consumer streams, so they can be integrated a few at a time while the
// thread is still reading.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <atomic>
#include <cstdint>

class Object;
class Scene;

// A byte stream of fixed-size records from one writer thread to one reader thread: a list of
// chunks, each a ring of bytes. A record never wraps: the writer skips the bytes left before the
// ring's end and the reader skips the same. A full ring gets a new chunk linked behind it; a
// drained chunk with a successor is freed by the reader.
class IntegrationStream
{
public:
    IntegrationStream(uint32_t chunkBytes, uint32_t recordBytes);
    ~IntegrationStream() { FreeChunks(); }
    IntegrationStream(const IntegrationStream&) = delete;
    IntegrationStream& operator=(const IntegrationStream&) = delete;

    // Writer side; false only when memory is exhausted.
    bool Write(const void* record);
    // Reader side: copies the next record out without consuming it.
    bool Peek(void* record);
    void Consume();
    bool IsEmpty();
    // Frees every chunk; neither side may be active.
    void FreeChunks();

    uint32_t GetChunkCapacity() const { return m_Capacity; }
    int GetChunkCount() const;

private:
    struct StreamChunk
    {
        uint8_t* storage = nullptr;
        bool owned = true;
        MemoryLabel label = kMemSerialization;
        uint32_t capacity = 0;
        std::atomic<StreamChunk*> next{nullptr};
        std::atomic<uint64_t> written{0}; // published by the writer
        std::atomic<uint64_t> read{0};    // published by the reader
    };

    StreamChunk* NewChunk();
    // The reader's position of the next record in its head chunk; false when none is readable.
    bool NextReadable(uint64_t& position);

    uint32_t m_Capacity;
    uint32_t m_RecordBytes;
    // The reader's chunk; the writer publishes the first one, the reader alone moves it on.
    std::atomic<StreamChunk*> m_Head{nullptr};
    StreamChunk* m_Tail = nullptr; // the writer's chunk
};

// The id stream (4-byte instance ids) and the upload stream ({two upload words, instance id}).
struct IntegrationStreams
{
    static constexpr uint32_t kIDChunkBytes = 4096;
    static constexpr uint32_t kUploadChunkBytes = 12288;
    struct UploadRecord
    {
        uint32_t first;
        uint32_t second;
        InstanceID instanceID;
    };
    static_assert(sizeof(UploadRecord) == 12);

    IntegrationStreams()
        : ids(kIDChunkBytes, sizeof(InstanceID)), uploads(kUploadChunkBytes, sizeof(UploadRecord))
    {
    }
    // Publishes and awakes what is ready within budgetMs; true once both streams are drained.
    bool Integrate(int32_t budgetMs);
    void FreeChunks()
    {
        ids.FreeChunks();
        uploads.FreeChunks();
    }

    IntegrationStream ids;
    IntegrationStream uploads;
};

class LoadObjectsOperation : public PreloadManagerOperation
{
public:
    LoadObjectsOperation();

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override { m_Streams.FreeChunks(); }
    core::string GetDebugName() const override { return m_Name; }

    void SetDebugName(const core::string& name) { m_Name = name; }
    dynamic_array<InstanceID>& GetInstanceIDs() { return m_IDs; }
    IntegrationStreams& GetIntegrationStreams() { return m_Streams; }

    // Per object read on the loading thread (userData: the streams): a pending texture upload
    // goes to the upload stream, a clip, texture or mesh to the id stream.
    static void OnObjectLoaded(Object* object, void* userData);

protected:
    ~LoadObjectsOperation() override = default;

    dynamic_array<InstanceID> m_IDs;
    IntegrationStreams m_Streams;
    core::string m_Name;
};

enum LoadSceneMode : int32_t
{
    kLoadSceneSingle = 0,
    kLoadSceneAdditive = 1,
    kLoadSceneFirstScene = 2,
};

class LoadSceneOperation : public LoadObjectsOperation
{
public:
    // Takes a reference on the scene.
    LoadSceneOperation(Scene* scene, const core::string& levelPath, int32_t mode);

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }
    void SetMustCompleteNextFrame(bool must) { m_MustCompleteNextFrame = must; }
    void ReportTimings(float performMs, float integrationMs, float timeSlicedMs, float totalMs) override;

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override;

    Scene* GetScene() const { return m_Scene; }
    // The loaded scene's handle, kept after activation dropped the scene reference.
    int32_t GetSceneHandleForTests() const { return m_SceneHandle; }

    // Called with the four timings (Perform, integration, time-sliced, total, in ms) and the
    // debug name of every integrated scene load.
    using LoadTimingCallbacks = CallbackArray<const float*, const core::string&>;
    static LoadTimingCallbacks& GetLoadTimingCallbacks();

protected:
    ~LoadSceneOperation() override;

private:
    void AwakeSceneObjects();
    void ActivateReplacingScenes();

    Scene* m_Scene;
    int32_t m_SceneHandle;
    core::string m_LevelPath;
    AwakeFromLoadQueue m_Queue;
    int32_t m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_HeldBackStepTaken = false;
    bool m_MustCompleteNextFrame = false;
};

class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    explicit UnloadSceneOperation(int32_t sceneHandle) : m_SceneHandle(sceneHandle) {}
    void Perform() override {}
    void IntegrateMainThread() override;

protected:
    ~UnloadSceneOperation() override = default;

private:
    int32_t m_SceneHandle;
};

// Closes the files nobody needs on the loading thread, then holds the thread until the main
// thread has unloaded the unused assets.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(int32_t argument) : m_Argument(argument) {}
    void Perform() override;
    void IntegrateMainThread() override;
    bool CanContinueBeforeIntegration() const override { return false; }
    int32_t GetArgument() const { return m_Argument; }

protected:
    ~UnloadUnusedAssetsOperation() override = default;

private:
    int32_t m_Argument;
};

// The resources whose container path is the lower-cased path (every resource for an empty
// path) with their dependencies; done at once and never queued when none matches.
LoadObjectsOperation* CreateResourcesLoadOperation(const core::string& path);

// Whether a class is one of the asset classes a scene load integrates through the streams.
bool IsLoadedAssetClass(const TypeRecord* type);
