#pragma once
// Native forms of the AssetBundle and AssetBundleCreateRequest script calls, for the loading tests
// and the bundle fuzzer, which run without a managed runtime: each answers native values (a
// missing bundle answers false, nothing or null). The registered calls, which convert for
// scripts, are in AssetBundleRequestBindings. Main thread only.
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"

#include <vector>

// "NimboEngine.AssetBundle::Contains"
inline bool AssetBundle_Contains(const AssetBundle* bundle, const core::string& name)
{
    return bundle != nullptr && bundle->Contains(name);
}
// "NimboEngine.AssetBundle::GetAllAssetNames"
inline std::vector<core::string> AssetBundle_GetAllAssetNames(const AssetBundle* bundle)
{
    return bundle != nullptr ? bundle->GetAllAssetNames() : std::vector<core::string>();
}
// "NimboEngine.AssetBundle::GetAllScenePaths"
inline std::vector<core::string> AssetBundle_GetAllScenePaths(const AssetBundle* bundle)
{
    return bundle != nullptr ? bundle->GetAllScenePaths() : std::vector<core::string>();
}
// "NimboEngine.AssetBundle::get_mainAsset"
inline Object* AssetBundle_Get_MainAsset(AssetBundle* bundle)
{
    return bundle != nullptr ? bundle->GetMainAsset() : nullptr;
}

// "NimboEngine.AssetBundle::LoadFromFile"
inline AssetBundle* AssetBundle_LoadFromFile(const core::string& path, uint32_t crc, uint64_t offset)
{
    return LoadAssetBundleFromFile(path, crc, offset);
}
// "NimboEngine.AssetBundle::LoadFromMemory"; a null array loads nothing.
inline AssetBundle* AssetBundle_LoadFromMemory(const uint8_t* bytes, uint32_t size, uint32_t crc)
{
    return LoadAssetBundleFromMemory(bytes, bytes != nullptr ? size : 0, crc);
}
// "NimboEngine.AssetBundle::LoadFromFileAsync": the request holds the answered operation's
// reference and releases it when disposed.
inline AssetBundleCreateOperation* AssetBundle_LoadFromFileAsync(const core::string& path, uint32_t crc,
                                                                 uint64_t offset)
{
    return LoadAssetBundleFromFileAsync(path, crc, offset);
}
// "NimboEngine.AssetBundle::LoadFromMemoryAsync"
inline AssetBundleCreateOperation* AssetBundle_LoadFromMemoryAsync(const uint8_t* bytes, uint32_t size,
                                                                   uint32_t crc)
{
    return LoadAssetBundleFromMemoryAsync(bytes, bytes != nullptr ? size : 0, crc);
}
// "NimboEngine.AssetBundleCreateRequest::get_assetBundle": lets the preload manager integrate
// until the operation is done.
inline AssetBundle* AssetBundleCreateRequest_Get_AssetBundle(AssetBundleCreateOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    while (!operation->IsDone())
        GetPreloadManager().UpdatePreloading();
    return operation->GetCreatedAssetBundle();
}
// "NimboEngine.AssetBundleCreateRequest::DisableCompatibilityChecks"
inline void AssetBundleCreateRequest_DisableCompatibilityChecks(AssetBundleCreateOperation* operation)
{
    if (operation != nullptr)
        operation->DisableCompatibilityChecks();
}
// "NimboEngine.AssetBundle::Unload"
// The player installs the unload with its classes; without it nothing is unloaded.
inline void AssetBundle_Unload(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (AssetBundleUnloadFunction unload = GetAssetBundleUnloadFunction())
        unload(bundle, unloadAllLoadedObjects);
}
