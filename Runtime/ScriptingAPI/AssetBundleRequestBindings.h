#pragma once
// The internal calls of AssetBundle (loading a bundle from a file or bytes, at once or in the
// background; what it holds; loading assets out of it; unloading it), of its two requests, of
// AssetBundleManifest and of AsyncOperation. A null or destroyed bundle or manifest raises
// System.NullReferenceException with an empty message; a request or operation without its
// native operation raises it with "GetRef"; a streamed-scene bundle refuses every asset load with
// System.InvalidOperationException. Main thread only, except InternalDestroy (the finalizer
// thread). AssetBundleCreateRequest::get_assetBundle waits for the loading threads: the scripting
// host binds it in the form that lets a collection proceed while it waits.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace AssetBundleRequestBindings
{
ScriptingObjectPtr LoadFromFileAsync(ICallString path, uint32_t crc, uint64_t offset);
ScriptingObjectPtr LoadFromFile(ICallString path, uint32_t crc, uint64_t offset);
ScriptingObjectPtr LoadFromMemoryAsync(ScriptingArrayPtr binary, uint32_t crc);
ScriptingObjectPtr LoadFromMemory(ScriptingArrayPtr binary, uint32_t crc);
ScriptingObjectPtr get_mainAsset(ScriptingObjectPtr self);
bool get_isStreamedSceneAssetBundle(ScriptingObjectPtr self);
bool Contains(ScriptingObjectPtr self, ICallString name);
// The obsolete loads answer null.
ScriptingObjectPtr Load(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingObjectPtr LoadAsync(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingArrayPtr LoadAll(ScriptingObjectPtr self, ScriptingTypePtr type);
void Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects);
ScriptingArrayPtr GetAllAssetNames(ScriptingObjectPtr self);
ScriptingArrayPtr GetAllScenePaths(ScriptingObjectPtr self);
// AssetBundleCreateRequest: runs the preload manager's integration until the load is done.
ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self);
void DisableCompatibilityChecks(ScriptingObjectPtr self);

ScriptingObjectPtr LoadAsset_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingArrayPtr LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingObjectPtr LoadAssetAsync_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type);
ScriptingObjectPtr LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ICallString name,
                                                        ScriptingTypePtr type);
// AssetBundleRequest
ScriptingObjectPtr get_asset(ScriptingObjectPtr self);
ScriptingArrayPtr get_allAssets(ScriptingObjectPtr self);
} // namespace AssetBundleRequestBindings

namespace AsyncOperationBindings
{
// Releases the managed operation's reference to its native one, once: its finalizer calls it,
// on the runtime's finalizer thread.
void InternalDestroy(ScriptingObjectPtr self);
bool get_isDone(ScriptingObjectPtr self);
float get_progress(ScriptingObjectPtr self);
int32_t get_priority(ScriptingObjectPtr self);
// A negative priority logs an error and 0 is used.
void set_priority(ScriptingObjectPtr self, int32_t priority);
bool get_allowSceneActivation(ScriptingObjectPtr self);
void set_allowSceneActivation(ScriptingObjectPtr self, bool allow);
} // namespace AsyncOperationBindings

namespace AssetBundleManifestBindings
{
void INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ICallString assetBundleName, Hash128* value);
ScriptingArrayPtr GetAllAssetBundles(ScriptingObjectPtr self);
ScriptingArrayPtr GetAllAssetBundlesWithVariant(ScriptingObjectPtr self);
ScriptingArrayPtr GetDirectDependencies(ScriptingObjectPtr self, ICallString assetBundleName);
ScriptingArrayPtr GetAllDependencies(ScriptingObjectPtr self, ICallString assetBundleName);
} // namespace AssetBundleManifestBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(AssetBundleRequest);
