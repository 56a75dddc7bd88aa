// Loading levels of 1k, 10k and 100k objects the way the player loads them: the builder writes
// a data folder to /tmp whose "level0" holds that many objects (root game objects, each with a
// child, every game object with its Transform), and each iteration loads it and unloads it
// again, once through the persistent manager alone (the whole file, published and awakened) and
// once as the first scene through the scene manager. The figure to read is the time per object
// (the "per_object" counter): it should stay flat from 1k to 100k objects. Each iteration
// checks that every object was loaded and that the unload left none.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// A data folder on the local disk with the player's file system, reads and persistent manager.
class LevelFolder
{
public:
    explicit LevelFolder(int objects) : m_Objects(objects)
    {
        EnsurePlayerClassesInitialized();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        std::string pattern = TemporaryPath("nimbo-level-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_Folder = pattern.c_str();
        CreateAsyncReadManager();
        m_IDsBeforeFolder = LiveHandedOutIDs();
        m_PreviousManager = SetPersistentManager(nullptr);
        CreatePersistentManager(m_Folder);

        DataFolderDescription description;
        description.rootCount = objects / 4; // a root and its child: two game objects, two Transforms
        description.childrenPerRoot = 1;
        core::string error;
        if (!WriteDataFolder(m_Folder, description, &error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        m_Level = m_Folder + "/level0";
        m_Shared = m_Folder + "/sharedassets0.assets";
    }

    ~LevelFolder()
    {
        StopPreloadManager();
        UnloadFolderObjects();
        DestroyPreloadManager();
        DestroyPersistentManager();
        SetPersistentManager(m_PreviousManager);
        DestroyAsyncReadManager();
        DestroyArchiveRedirectFileSystemHandler();
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    // Destroys what this folder's manager loaded and is still live. The next folder's manager
    // hands out the same instance ids again: an object left over (the level's LightmapSettings
    // after a load outside the scene manager, the shared assets' PreloadData after a scene) would
    // stand in for the next level's object of that id. A scene's objects let go of their file,
    // so the manager-given id is what marks them, not being persistent.
    void UnloadFolderObjects() const
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Object>(), objects);
        std::vector<InstanceID> ids;
        for (Object* object : objects)
        {
            const InstanceID id = object->GetInstanceID();
            if (object->IsPersistent() || (IsHandedOutByManager(id) && m_IDsBeforeFolder.count(id) == 0))
                ids.push_back(id);
        }
        // Game objects first, with their components and children, then what is left.
        for (InstanceID id : ids)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
                DestroyObjectChecked(gameObject, true);
        for (InstanceID id : ids)
            DeleteObjectImmediate(Object::IDToPointer(id));
    }

    int Objects() const { return m_Objects; }
    const core::string& Level() const { return m_Level; }
    const core::string& Shared() const { return m_Shared; }

private:
    // Objects made at run time count their ids down from zero; a persistent manager hands out
    // positive ones.
    static bool IsHandedOutByManager(InstanceID id) { return id > 0; }
    static std::set<InstanceID> LiveHandedOutIDs()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Object>(), objects);
        std::set<InstanceID> ids;
        for (Object* object : objects)
            if (IsHandedOutByManager(object->GetInstanceID()))
                ids.insert(object->GetInstanceID());
        return ids;
    }

    int m_Objects;
    core::string m_Folder, m_Level, m_Shared;
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
    // Objects with manager-given ids that were there before this folder's manager: not ours.
    std::set<InstanceID> m_IDsBeforeFolder;
};

// One folder at a time: a new size replaces the previous one, whose files and manager go.
LevelFolder& FolderOf(int objects)
{
    static std::unique_ptr<LevelFolder> folder;
    if (!folder || folder->Objects() != objects)
    {
        folder.reset();
        folder = std::make_unique<LevelFolder>(objects);
    }
    return *folder;
}

size_t LiveCount(const TypeRecord* type)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*type, found);
    return found.size();
}

void DestroyLoadedHierarchies()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Transform>(), found);
    dynamic_array<GameObject*> roots(kMemTempAlloc);
    for (Object* object : found)
    {
        Transform* transform = static_cast<Transform*>(object);
        if (transform->GetParent() == nullptr && transform->GetGameObjectPtr())
            roots.push_back(transform->GetGameObjectPtr());
    }
    for (GameObject* root : roots)
        DestroyGameObjectHierarchy(*root);
}

void SetObjectCounters(benchmark::State& state, int objects)
{
    state.SetItemsProcessed(state.iterations() * objects);
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * objects,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole level file through the persistent manager: read, published, awakened.
void LoadFileThroughPersistentManager(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    LevelFolder& folder = FolderOf(objects);
    PathTablePersistentManager& manager = *GetPersistentManager();
    LogCapture log;
    for (auto _ : state)
    {
        if (manager.LoadFileCompletely(folder.Level().c_str()) != 0)
        {
            state.SkipWithError("the level did not load");
            break;
        }
        state.PauseTiming();
        const size_t loaded = LiveCount(TypeOf<GameObject>()) + LiveCount(TypeOf<Transform>());
        DestroyLoadedHierarchies();
        manager.UnloadStream(folder.Level(), true);
        const size_t left = LiveCount(TypeOf<GameObject>()) + LiveCount(TypeOf<Transform>());
        // The level's other objects (its LightmapSettings) outlive the stream: every iteration
        // loads the whole file afresh.
        folder.UnloadFolderObjects();
        state.ResumeTiming();
        if (loaded != static_cast<size_t>(objects) || left != 0)
        {
            state.SkipWithError("not every object was loaded, or some outlived the unload");
            break;
        }
    }
    SetObjectCounters(state, objects);
}

// The level as the first scene: its shared assets and level file through the scene manager,
// the scene's roots gathered, the awake queue run.
void LoadFirstScene(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    LevelFolder& folder = FolderOf(objects);
    SceneManager& scenes = *GetSceneManager();
    LogCapture log;
    for (auto _ : state)
    {
        Scene* scene = scenes.LoadSceneByFilesBlocking("Assets/Main.nimbo", folder.Level(), folder.Shared(), 0,
                                                       kLoadSceneFirstScene);
        state.PauseTiming();
        const bool whole = scene && scene->GetLoadingState() == kLoaded && scene->GetRootCount() == objects / 4 &&
                           LiveCount(TypeOf<GameObject>()) + LiveCount(TypeOf<Transform>()) ==
                               static_cast<size_t>(objects);
        if (scene)
        {
            scenes.UnloadSceneInternal(scene);
            scenes.RemoveScene(scene);
        }
        StopPreloadManager();
        const bool empty = LiveCount(TypeOf<GameObject>()) + LiveCount(TypeOf<Transform>()) == 0;
        state.ResumeTiming();
        if (!whole || !empty)
        {
            state.SkipWithError("the scene did not load whole, or some objects outlived its unload");
            break;
        }
    }
    SetObjectCounters(state, objects);
}
} // namespace

BENCHMARK(LoadFileThroughPersistentManager)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadFirstScene)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
