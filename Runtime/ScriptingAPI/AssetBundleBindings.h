#pragma once
// The internal calls of the managed AssetBundle class that ask a bundle what it holds, until the
// scripting API lands: each answers native values that the binding converts (a missing bundle
// answers false, nothing or null). Main thread only.
#include "Runtime/Loading/AssetBundles/AssetBundle.h"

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
