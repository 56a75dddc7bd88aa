#pragma once
// The internal calls that load assets out of a bundle (the AssetBundle class's four loads and
// the AssetBundleRequest results) and those of AssetBundleManifest. A null bundle or manifest
// raises System.NullReferenceException; a streamed-scene bundle refuses every asset load with
// System.InvalidOperationException. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>

namespace AssetBundleRequestBindings
{
ScriptingObjectPtr LoadAsset_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingArrayPtr LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingObjectPtr LoadAssetAsync_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingObjectPtr LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ICallString name,
                                                        ScriptingTypePtr type);
// AssetBundleRequest
ScriptingObjectPtr get_asset(ScriptingObjectPtr self);
ScriptingArrayPtr get_allAssets(ScriptingObjectPtr self);
// Releases the request's reference to its operation; the managed request calls it once.
void InternalDestroy(ScriptingObjectPtr self);
} // namespace AssetBundleRequestBindings

namespace AssetBundleManifestBindings
{
void INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ICallString assetBundleName, Hash128* value);
ScriptingArrayPtr GetAllAssetBundles(ScriptingObjectPtr self);
ScriptingArrayPtr GetAllAssetBundlesWithVariant(ScriptingObjectPtr self);
ScriptingArrayPtr GetDirectDependencies(ScriptingObjectPtr self, ICallString assetBundleName);
ScriptingArrayPtr GetAllDependencies(ScriptingObjectPtr self, ICallString assetBundleName);
} // namespace AssetBundleManifestBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(AssetBundleRequest);
