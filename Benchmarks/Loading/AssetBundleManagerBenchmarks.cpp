// The loaded-bundle registry beside the standard containers: a streamed scene found by path and
// by name among 10^4 registered scenes (beside std::unordered_map<std::string, ...> lookups of
// the same keys), and a preload list of 10^5 ids put into file order (beside std::sort of the
// same records). The ids belong to real serialized files on disk, whose classes and keys the
// persistent manager answers.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFileLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Times the loaded-bundle registry against standard containers on the same keys and records. One
// static world is built on first use and shared: it installs the file system, read manager and
// persistent manager in that order, registers a bundle of scenes, then writes serialized files and
// collects an id and a sort record for each object. Ids and records are shuffled in step, so both
// sorts start from the same disorder. The hash map cases need no world and build their own tables
// from the same name functions. Queries and tables are made before the timed loops.
constexpr int kScenes = 10000;
constexpr int kFiles = 10;
constexpr int kIdsPerFile = 10000;

// Numbers are not padded, so keys run from 6 characters (Level0) to 9 (Level9999).
std::string SceneName(int i)
{
    return "Level" + std::to_string(i);
}
// Scene 100 gives 100 % 37 = 26, so its path is Assets/Scenes/Group26/Level100.nimbo. The last
// part without its extension equals SceneName(i), which is what the lookups by name ask for.
std::string ScenePath(int i)
{
    return "Assets/Scenes/Group" + std::to_string(i % 37) + "/" + SceneName(i) + ".nimbo";
}

// Builds everything in its constructor and aborts on a failed step, so a benchmark never runs on
// half a world.
struct AssetBundleManagerWorld
{
    std::string folder;
    FileSystem* fs = nullptr;
    AssetBundle* bundle = nullptr;
    // Entry k here and entry k of records describe the same object; anything that reorders one
    // must reorder the other.
    std::vector<InstanceID> ids; // shuffled
    std::vector<PreloadSortEntry> records;

    AssetBundleManagerWorld()
    {
        EnsureLoadingInitialized();
        std::string pattern = TemporaryPath("nimbo-bundle-bench-XXXXXX");
        // mkdtemp fills in the X's inside the string it is given, so the folder name is taken from
        // pattern after the call.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(fs);
        CreateAsyncReadManager();
        CreatePersistentManager(folder.c_str());

        // One streamed-scene bundle holding every scene, its archive's first node a CAB.
        bundle = static_cast<AssetBundle*>(
            Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        bundle->SetName("scenes");
        bundle->m_IsStreamedSceneAssetBundle = true;
        // The values stay default, since the scene lookups are about the keys. RebuildLookups runs
        // once after the loop, when the container is complete, and before the bundle is
        // registered.
        for (int i = 0; i < kScenes; ++i)
            bundle->m_Container.emplace(ScenePath(i).c_str(), AssetInfo{});
        bundle->RebuildLookups();
        const archivetest::Bytes container = archivetest::BuildArchive({{"CAB-bench", archivetest::PatternBytes(64, 1)}});
        const std::string containerPath = folder + "/scenes.bundle";
        Write(containerPath, container);
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        if (reader->InitializeFromPath(containerPath.c_str(), 0) != kArchiveReadOk)
            std::abort();
        bundle->SetArchiveStorageReader(reader);
        GetAssetBundleManager().RegisterAssetBundle(bundle);

        // Serialized files whose objects are every tenth a script.
        PathTablePersistentManager& manager = *GetPersistentManager();
        // 10 files of 10,000 objects give the 100,000 ids to sort.
        for (int f = 0; f < kFiles; ++f)
        {
            SerializedFileLayout file;
            file.typeTrees = false;
            SerializedFileLayoutType data, script;
            data.classID = 150;
            script.classID = 115;
            // The objects below refer to a type by its index in this list, so data must stay at 0
            // and script at 1.
            file.types = {data, script};
            for (int i = 0; i < kIdsPerFile; ++i)
            {
                SerializedFileLayoutObject object;
                object.localIdentifier = i + 1;
                // Taken before data grows by the object's 8 bytes, so objects start at 0, 8, 16
                // and so on without overlap.
                object.start = static_cast<uint32_t>(file.data.size());
                object.size = 8;
                object.type = i % 10 == 0 ? 1 : 0;
                file.objects.push_back(object);
                file.data.resize(file.data.size() + 8, 0);
            }
            const std::string path = folder + "/file" + std::to_string(f);
            Write(path, file.Build());
            for (int i = 0; i < kIdsPerFile; ++i)
            {
                // The local identifier must be the i + 1 given to the object above; they start at
                // 1, not 0.
                const InstanceID id = manager.SerializedObjectKeyToInstanceID(path.c_str(), i + 1);
                ids.push_back(id);
                // Scripts get rank -1 and the rest 0, so an ascending sort puts scripts first. The
                // i % 10 test has to match the one that chose the object's type.
                records.push_back({id, f, i + 1, i % 10 == 0 ? -1 : 0});
            }
        }
        // A fixed shuffle, so each run sorts the same disorder.
        uint32_t state = 12345;
        // A Fisher-Yates shuffle from the back: position i swaps with some j in 0..i. It stops at
        // 1 because position 0 has nothing left to swap with.
        for (size_t i = ids.size() - 1; i > 0; --i)
        {
            // Unsigned arithmetic wraps at 2^32, as this kind of generator needs. Its low bits
            // repeat with short periods, so the next line drops eight of them before taking the
            // remainder.
            state = state * 1103515245u + 12345u;
            const size_t j = (state >> 8) % (i + 1);
            std::swap(ids[i], ids[j]);
            std::swap(records[i], records[j]);
        }
    }

    ~AssetBundleManagerWorld()
    {
        // The overload with an error code reports a failed removal without throwing, which matters
        // in a destructor that runs at program exit.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Replaces any file at path. A short write aborts, since a truncated file would make the later
    // results meaningless.
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            std::abort();
        std::fclose(out);
    }
};

// The world is built by the first call, so benchmarks call this ahead of their timed loop to keep
// the set-up out of the figures.
AssetBundleManagerWorld& GetWorld()
{
    static AssetBundleManagerWorld world;
    return world;
}

void FindStreamedSceneByPath(benchmark::State& state)
{
    GetWorld();
    std::vector<core::string> queries;
    // 7919 shares no factor with 10,000, so the walk visits every scene once in a scattered order:
    // 0, 7919, 5838, 3757. The largest product, 9999 * 7919, still fits in an int.
    for (int i = 0; i < kScenes; ++i)
        queries.push_back(ScenePath((i * 7919) % kScenes).c_str());
    core::string scenePath, levelPath;
    size_t i = 0;
    for (auto _ : state)
    {
        if (!GetAssetBundleManager().FindStreamedScene(queries[i], scenePath, levelPath))
            state.SkipWithError("scene not found");
        i = (i + 1) % queries.size();
        benchmark::DoNotOptimize(levelPath.data());
    }
}
BENCHMARK(FindStreamedSceneByPath);

// Makes the same registry call as the path case, but with a bare name that has neither folder nor
// extension.
void FindStreamedSceneByName(benchmark::State& state)
{
    GetWorld();
    std::vector<core::string> queries;
    for (int i = 0; i < kScenes; ++i)
        queries.push_back(SceneName((i * 7919) % kScenes).c_str());
    core::string scenePath, levelPath;
    size_t i = 0;
    for (auto _ : state)
    {
        if (!GetAssetBundleManager().FindStreamedScene(queries[i], scenePath, levelPath))
            state.SkipWithError("scene not found");
        i = (i + 1) % queries.size();
        benchmark::DoNotOptimize(levelPath.data());
    }
}
BENCHMARK(FindStreamedSceneByName);

// The baseline for the path lookup: one hash and compare per query, in the same scattered order.
// The mapped value is the scene's index, read so that the lookup has a used result.
void UnorderedMapFindByPath(benchmark::State& state)
{
    std::unordered_map<std::string, int> scenes;
    for (int i = 0; i < kScenes; ++i)
        scenes.emplace(ScenePath(i), i);
    std::vector<std::string> queries;
    for (int i = 0; i < kScenes; ++i)
        queries.push_back(ScenePath((i * 7919) % kScenes));
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = scenes.find(queries[i]);
        if (it == scenes.end())
            state.SkipWithError("scene not found");
        benchmark::DoNotOptimize(it->second);
        i = (i + 1) % queries.size();
    }
}
BENCHMARK(UnorderedMapFindByPath);

// The same baseline with keys of at most 9 characters, which common standard libraries keep inside
// the string object, so a compare seldom leaves the node.
void UnorderedMapFindByName(benchmark::State& state)
{
    std::unordered_map<std::string, int> scenes;
    for (int i = 0; i < kScenes; ++i)
        scenes.emplace(SceneName(i), i);
    std::vector<std::string> queries;
    for (int i = 0; i < kScenes; ++i)
        queries.push_back(SceneName((i * 7919) % kScenes));
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = scenes.find(queries[i]);
        if (it == scenes.end())
            state.SkipWithError("scene not found");
        benchmark::DoNotOptimize(it->second);
        i = (i + 1) % queries.size();
    }
}
BENCHMARK(UnorderedMapFindByName);

void SortPreloadObjects(benchmark::State& state)
{
    AssetBundleManagerWorld& world = GetWorld();
    dynamic_array<InstanceID> list(kMemDynamicArray);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The sort works in place, so each iteration needs the shuffled order back; otherwise
        // later ones would time sorted input. The copy is made with the clock paused.
        list.assign(world.ids.data(), world.ids.data() + world.ids.size());
        state.ResumeTiming();
        // Only ids go in here, whereas the std::sort case below is handed finished records with
        // rank, file and local identifier already filled in.
        GetAssetBundleManager().SortPreloadObjects(nullptr, {}, false, list);
        benchmark::DoNotOptimize(list.data());
    }
    // Checks the length after the last iteration, so a lost or added id is noticed; the order
    // itself is not checked.
    if (list.size() != world.ids.size())
        state.SkipWithError("wrong length");
}
BENCHMARK(SortPreloadObjects)->Unit(benchmark::kMillisecond);

void StdSortOfTheSameRecords(benchmark::State& state)
{
    AssetBundleManagerWorld& world = GetWorld();
    std::vector<PreloadSortEntry> records;
    for (auto _ : state)
    {
        state.PauseTiming();
        records = world.records;
        state.ResumeTiming();
        // Compares rank, then file, then local identifier: a script in file 3 comes before a plain
        // object in file 0. No two records share both file and identifier, so there are no ties
        // and an unstable sort still has one possible result.
        std::sort(records.begin(), records.end(),
                  [](const PreloadSortEntry& a, const PreloadSortEntry& b)
                  {
                      if (a.scriptRank != b.scriptRank)
                          return a.scriptRank < b.scriptRank;
                      if (a.serializedFileIndex != b.serializedFileIndex)
                          return a.serializedFileIndex < b.serializedFileIndex;
                      return a.localIdentifier < b.localIdentifier;
                  });
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(StdSortOfTheSameRecords)->Unit(benchmark::kMillisecond);
} // namespace
