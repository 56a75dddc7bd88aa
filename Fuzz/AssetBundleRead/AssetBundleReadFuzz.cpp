// A bundle object as a downloaded bundle's serialized file stores it, read with the stream
// readers (either byte order) or the tolerant reader over a stored tree, then asked what a
// loaded bundle is asked: names, preload slices and the registry's sort over its dependencies.
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a stored tree
// blob followed by the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"

#include <vector>

namespace
{
AssetBundle* NewBundle()
{
    return static_cast<AssetBundle*>(
        Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void Query(AssetBundle& bundle)
{
    for (const char* name : {"cube", "Assets/A/Cube.prefab", "CUBE.fbx", "a.b", "", "x/"})
        bundle.FindAssetsByName(name);
    bundle.GetAllAssetNames();
    bundle.GetAllScenePaths();
    bundle.Contains("Hero");

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (const auto& entry : bundle.m_Container)
    {
        bundle.GetPreloadObjects(entry.second.asset.GetInstanceID(), ids);
        bundle.AppendPreloadRange(entry.second.preloadIndex, ids, entry.second.preloadSize);
    }
    bundle.AppendMainAssetPreloadData(ids);

    // Registered, its own name among its dependencies: the sort walks its preload data.
    AssetBundleManager& registry = GetAssetBundleManager();
    registry.RegisterAssetBundle(&bundle);
    dynamic_array<InstanceID> sorted = ids;
    registry.SortPreloadObjects(&bundle, bundle.m_Dependencies, false, sorted);
    AssetBundleManager::Dependencies self(1);
    self[0] = bundle.m_AssetBundleName;
    sorted = ids;
    registry.SortPreloadObjects(&bundle, self, true, sorted);
    core::string scenePath, levelPath;
    for (const core::string& path : bundle.GetAllScenePaths())
        registry.FindStreamedScene(path, scenePath, levelPath);
    registry.UnregisterAssetBundle(&bundle);
}

// The seed bundle: sub-assets, preload slices, a dependency and a streamed-scene twin.
AssetBundle* SeedBundle(bool streamedScenes)
{
    AssetBundle* bundle = NewBundle();
    bundle->SetName("seed");
    bundle->m_AssetBundleName.assign("seed", kMemString);
    for (InstanceID id : {2, 4, 6, 8})
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
    bundle->m_Container.emplace(streamedScenes ? "Assets/A/Level1.nimbo" : "assets/a/cube.prefab",
                                AssetInfo{0, 2, PPtr<Object>::FromInstanceID(4)});
    bundle->m_Container.emplace(streamedScenes ? "Assets/B/Level1.nimbo" : "assets/a/cube.prefab",
                                AssetInfo{2, 2, PPtr<Object>::FromInstanceID(8)});
    bundle->m_Container.emplace("assets/b/cube.fbx", AssetInfo{1, 3, PPtr<Object>::FromInstanceID(6)});
    bundle->m_MainAsset = AssetInfo{0, 2, PPtr<Object>::FromInstanceID(4)};
    bundle->m_Dependencies.resize(2);
    bundle->m_Dependencies[0].assign("seed", kMemString);
    bundle->m_Dependencies[1].assign("other", kMemString);
    bundle->m_IsStreamedSceneAssetBundle = streamedScenes;
    return bundle;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    AssetBundle* bundle = NewBundle();
    FuzzReadObject(*bundle, mode, cursor, end);
    Query(*bundle);
    DeleteObjectLocked(bundle);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    for (bool streamed : {false, true})
    {
        AssetBundle* bundle = SeedBundle(streamed);
        WriteObjectFuzzSeeds(folder, streamed ? "scenes" : "assets", *bundle, sizeof(AssetBundle));
        DeleteObjectLocked(bundle);
    }
}
