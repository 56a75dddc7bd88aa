// LoadAsset of 1,000 small text assets, one name at a time, out of one loaded bundle our builder
// wrote, beside the persistent manager reading the same objects by file and local id from a
// plain serialized file of the same content (the goal: within 1.5x of it). Every iteration loads
// all 1,000 from disk; the loaded objects are deleted, with the timing paused, before the next.
// The managed type of the lookup is a stand-in class table (no runtime in this process).
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kAssets = 1000;
constexpr int64_t kFirstLocalIdentifier = 2;

struct TextWorld
{
    std::string folder;
    core::string bundlePath;
    core::string plainPath;
    std::unique_ptr<FakeScriptingHost> host;
    ScriptingClassPtr objectClass = nullptr;
    AssetBundle* bundle = nullptr;
    std::vector<core::string> names;

    TextWorld()
    {
        EnsurePlayerClassesInitialized();
        std::string pattern = TemporaryPath("nimbo-bundle-assets-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        CreateAsyncReadManager();
        CreatePersistentManager(folder.c_str());
        host = std::make_unique<FakeScriptingHost>();
        objectClass = host->MakeEngineClass(TypeOf<Object>(), nullptr);

        // The same objects into both files.
        std::vector<TextAsset*> texts;
        DataFolderAssetBundle description;
        description.name = "texts.bundle";
        SerializedFileBuilder plain;
        for (int i = 0; i < kAssets; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "text%04d", i);
            TextAsset* text = static_cast<TextAsset*>(
                Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            text->SetName(name);
            text->SetScriptText(std::string(48, static_cast<char>('a' + i % 26)).c_str());
            texts.push_back(text);
            names.push_back(name);
            description.assets.push_back({core::string("assets/texts/") + name + ".txt", text});
            plain.AddObject(kFirstLocalIdentifier + i, *text);
        }
        bundlePath = (folder + "/texts.bundle").c_str();
        plainPath = (folder + "/texts.assets").c_str();
        if (!WriteAssetBundle(bundlePath, description) || !plain.WriteToFile(plainPath))
            std::abort();
        for (TextAsset* text : texts)
            DeleteObjectLocked(text);
        bundle = LoadAssetBundleFromFile(bundlePath, 0, 0);
        if (bundle == nullptr)
            std::abort();
    }
    ~TextWorld() { std::filesystem::remove_all(folder); }

    // Deletes the loaded assets; their ids stay with their files, so the next read loads them.
    void DeleteLoadedAssets(const std::vector<InstanceID>& ids) const
    {
        for (InstanceID id : ids)
            if (Object* object = Object::IDToPointer(id))
                DeleteObjectLocked(object);
    }
};

TextWorld& World()
{
    static TextWorld world;
    return world;
}

void BM_BundleLoadAsset(benchmark::State& state)
{
    TextWorld& world = World();
    std::vector<InstanceID> ids(kAssets);
    for (auto _ : state)
    {
        for (int i = 0; i < kAssets; ++i)
        {
            Object* asset = LoadAssetFromBundle(*world.bundle, world.names[i], world.objectClass);
            benchmark::DoNotOptimize(asset);
            ids[i] = asset != nullptr ? asset->GetInstanceID() : 0;
        }
        state.PauseTiming();
        world.DeleteLoadedAssets(ids);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_BundleLoadAsset)->Unit(benchmark::kMillisecond);

void BM_Peer_PersistentManagerPlainFile(benchmark::State& state)
{
    TextWorld& world = World();
    PathTablePersistentManager& manager = *GetPersistentManager();
    std::vector<InstanceID> ids(kAssets);
    for (int i = 0; i < kAssets; ++i)
        ids[i] = manager.GetInstanceIDFromPathAndFileID(world.plainPath.c_str(), kFirstLocalIdentifier + i);
    for (auto _ : state)
    {
        for (int i = 0; i < kAssets; ++i)
            benchmark::DoNotOptimize(InstanceIDToObject(ids[i]));
        state.PauseTiming();
        world.DeleteLoadedAssets(ids);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_Peer_PersistentManagerPlainFile)->Unit(benchmark::kMillisecond);
} // namespace
