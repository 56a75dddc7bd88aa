#include "Runtime/ScriptingAPI/AssetBundleRequestBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// The field of the managed request that holds its native operation.
constexpr const char* kRequestPointerField = "m_Ptr";

AssetBundle& NativeBundle(ScriptingObjectPtr self)
{
    AssetBundle* bundle = ScriptingObjectToNative<AssetBundle>(self);
    if (bundle == nullptr)
        RaiseNullReferenceException();
    if (bundle->m_IsStreamedSceneAssetBundle)
        RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
    return *bundle;
}

AssetBundleManifest& NativeManifest(ScriptingObjectPtr self)
{
    AssetBundleManifest* manifest = ScriptingObjectToNative<AssetBundleManifest>(self);
    if (manifest == nullptr)
        RaiseNullReferenceException();
    return *manifest;
}

ScriptingArrayPtr ObjectArray(const std::vector<Object*>& objects)
{
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(objects.size());
    for (Object* object : objects)
        wrappers.push_back(ScriptingWrapperFor(object));
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(), classes != nullptr ? classes->engineObject : nullptr);
}

ScriptingFieldPtr RequestPointerField(ScriptingClassHandle klass)
{
    return klass != nullptr ? ScriptingClassGetFieldFromName(klass, kRequestPointerField) : nullptr;
}

// A new managed request holding the operation's reference; null (the reference released, an
// error logged) when the engine assembly's request class cannot hold one.
ScriptingObjectPtr WrapRequest(AssetBundleAssetLoadOperation* operation)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingClassHandle klass = classes != nullptr ? classes->assetBundleRequest : nullptr;
    ScriptingFieldPtr field = RequestPointerField(klass);
    ScriptingObjectPtr request = field != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (request == nullptr)
    {
        operation->Release();
        ErrorString("AssetBundleRequest cannot hold its operation: the engine assembly lacks its native pointer field.");
        return nullptr;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(request) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
    return request;
}

AssetBundleAssetLoadOperation* RequestOperation(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    ScriptingFieldPtr field = RequestPointerField(ScriptingObjectGetClass(self));
    AssetBundleAssetLoadOperation* operation = nullptr;
    if (field != nullptr)
        std::memcpy(&operation, reinterpret_cast<uint8_t*>(self) + ScriptingFieldGetOffset(field), sizeof(operation));
    return operation;
}
} // namespace

namespace AssetBundleRequestBindings
{
ScriptingObjectPtr LoadAsset_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type)
{
    AssetBundle& bundle = NativeBundle(self);
    return ScriptingWrapperFor(LoadAssetFromBundle(bundle, name.ToUTF8(), ScriptingTypeToClass(type)));
}

ScriptingArrayPtr LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type)
{
    AssetBundle& bundle = NativeBundle(self);
    std::vector<Object*> found;
    LoadAssetsFromBundle(bundle, name.ToUTF8(), ScriptingTypeToClass(type), found);
    return ObjectArray(found);
}

ScriptingObjectPtr LoadAssetAsync_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type)
{
    AssetBundle& bundle = NativeBundle(self);
    return WrapRequest(CreateAssetBundleAssetLoadOperation(bundle, name.ToUTF8(), ScriptingTypeToClass(type), false));
}

ScriptingObjectPtr LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ICallString name,
                                                        ScriptingTypePtr type)
{
    AssetBundle& bundle = NativeBundle(self);
    return WrapRequest(CreateAssetBundleAssetLoadOperation(bundle, name.ToUTF8(), ScriptingTypeToClass(type), true));
}

ScriptingObjectPtr get_asset(ScriptingObjectPtr self)
{
    AssetBundleAssetLoadOperation* operation = RequestOperation(self);
    return operation != nullptr ? ScriptingWrapperFor(operation->GetAsset()) : nullptr;
}

ScriptingArrayPtr get_allAssets(ScriptingObjectPtr self)
{
    AssetBundleAssetLoadOperation* operation = RequestOperation(self);
    std::vector<Object*> found;
    if (operation != nullptr)
        operation->GetAllAssets(found);
    return ObjectArray(found);
}

void InternalDestroy(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    ScriptingFieldPtr field = RequestPointerField(ScriptingObjectGetClass(self));
    if (field == nullptr)
        return;
    AssetBundleAssetLoadOperation* operation = nullptr;
    uint8_t* slot = reinterpret_cast<uint8_t*>(self) + ScriptingFieldGetOffset(field);
    std::memcpy(&operation, slot, sizeof(operation));
    std::memset(slot, 0, sizeof(operation));
    if (operation != nullptr)
        operation->Release();
}
} // namespace AssetBundleRequestBindings

namespace AssetBundleManifestBindings
{
void INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ICallString assetBundleName, Hash128* value)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    const Hash128 hash = manifest.GetAssetBundleHash(assetBundleName.ToUTF8());
    if (value != nullptr)
        *value = hash;
}

ScriptingArrayPtr GetAllAssetBundles(ScriptingObjectPtr self)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<core::string> names;
    manifest.GetAllAssetBundles(names);
    return StringVectorToScriptingArray(names);
}

ScriptingArrayPtr GetAllAssetBundlesWithVariant(ScriptingObjectPtr self)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<core::string> names;
    manifest.GetAllAssetBundlesWithVariant(names);
    return StringVectorToScriptingArray(names);
}

ScriptingArrayPtr GetDirectDependencies(ScriptingObjectPtr self, ICallString assetBundleName)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<core::string> names;
    manifest.GetDirectDependencies(assetBundleName.ToUTF8(), names);
    return StringVectorToScriptingArray(names);
}

ScriptingArrayPtr GetAllDependencies(ScriptingObjectPtr self, ICallString assetBundleName)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<core::string> names;
    manifest.GetAllDependencies(assetBundleName.ToUTF8(), names);
    return StringVectorToScriptingArray(names);
}
} // namespace AssetBundleManifestBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(AssetBundleRequest,
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAsset_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAssetWithSubAssets_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAssetAsync_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings,
                            LoadAssetWithSubAssetsAsync_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleRequest", AssetBundleRequestBindings, get_asset),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleRequest", AssetBundleRequestBindings, get_allAssets),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleRequest", AssetBundleRequestBindings, InternalDestroy),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings,
                            INTERNAL_CALL_GetAssetBundleHash),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings, GetAllAssetBundles),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings,
                            GetAllAssetBundlesWithVariant),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings, GetDirectDependencies),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings, GetAllDependencies))
