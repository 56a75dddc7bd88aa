/*
 * Connects the managed asset bundle, request, async operation and manifest classes to the native
 * loaders. Synchronous loads answer wrappers of the loaded objects. Asynchronous loads create an
 * operation and hand its reference to a new managed request, whose pointer field later calls read
 * back through Operation. That reference stays with the request until InternalDestroy clears the
 * field and releases it; from then on, property calls on the request raise an exception. Asset
 * loads pass through NativeBundle first, which turns streamed-scene bundles away.
 */
#include "Runtime/ScriptingAPI/AssetBundleRequestBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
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

// The bundle of an asset load: a streamed-scene bundle holds no assets to load.
AssetBundle& NativeBundle(ScriptingObjectPtr self)
{
    // The asset loads call this before they convert the name or type, so a scene bundle raises
    // before any loading starts. Contains, Unload, get_mainAsset and the name lists resolve the
    // bundle directly and accept scene bundles too.
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    if (bundle.m_IsStreamedSceneAssetBundle)
        RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
    return bundle;
}

// Keeps the order of the native list, one wrapper per object. The array's element class is the
// engine's base object class, whatever type was asked for, or null while the common classes are
// not there.
ScriptingArrayPtr ObjectArray(const std::vector<Object*>& objects)
{
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(objects.size());
    for (Object* object : objects)
        wrappers.push_back(ScriptingWrapperFor(object));
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(), classes != nullptr ? classes->engineObject : nullptr);
}

// Accepts a null class, so callers need to test just the field. The lookup goes by name on the
// class given, so one function serves every kind of request.
ScriptingFieldPtr RequestPointerField(ScriptingClassHandle klass)
{
    return klass != nullptr ? ScriptingClassGetFieldFromName(klass, kRequestPointerField) : nullptr;
}

// A new managed request of that class holding the operation's reference (always stored as the
// base operation, which every reader of the field takes it for); null (the reference released,
// an error logged) when the engine assembly's class cannot hold one.
ScriptingObjectPtr WrapOperation(ScriptingClassHandle klass, const char* className, AsyncOperation* operation)
{
    // An operation that was never created gives the script a null request, with no error logged
    // here.
    if (operation == nullptr)
        return nullptr;
    // The field is looked up before the object is made, so no request is created that could not
    // hold its operation.
    ScriptingFieldPtr field = RequestPointerField(klass);
    ScriptingObjectPtr request = field != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (request == nullptr)
    {
        // The request would have taken over this reference. Without the release here nobody would
        // own it and the operation would leak.
        operation->Release();
        ErrorString(Format("%s cannot hold its operation: the engine assembly lacks its native pointer field.", className));
        return nullptr;
    }
    // Writes the pointer itself into the managed object at the field's offset. No reference is
    // added: the one the caller passed in moves to the request, and InternalDestroy gives it back.
    // The parameter type has already converted the pointer to AsyncOperation*, the type that
    // Operation and InternalDestroy copy out; storing a derived pointer could give them a wrong
    // address.
    std::memcpy(reinterpret_cast<uint8_t*>(request) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
    return request;
}

// Missing common classes are passed on as a null class instead of returning early, so that
// WrapOperation still releases the operation and logs the error.
ScriptingObjectPtr WrapRequest(AssetBundleAssetLoadOperation* operation)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return WrapOperation(classes != nullptr ? classes->assetBundleRequest : nullptr, "AssetBundleRequest", operation);
}

// The counterpart of WrapRequest for bundle loads. The class chosen here is what later makes the
// cast in CreateOperation valid.
ScriptingObjectPtr WrapCreateRequest(AssetBundleCreateOperation* operation)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return WrapOperation(classes != nullptr ? classes->assetBundleCreateRequest : nullptr, "AssetBundleCreateRequest",
                         operation);
}

// The operation a managed operation holds; "GetRef" for a null object or one without.
AsyncOperation& Operation(ScriptingObjectPtr self)
{
    // Starts as null so that a null object, a class without the field and a request already
    // destroyed all end in the same test and the same exception.
    AsyncOperation* operation = nullptr;
    if (self != nullptr)
        if (ScriptingFieldPtr field = RequestPointerField(ScriptingObjectGetClass(self)))
            std::memcpy(&operation, reinterpret_cast<uint8_t*>(self) + ScriptingFieldGetOffset(field),
                        sizeof(operation));
    if (operation == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *operation;
}

// The managed class of each request tells which operation it holds.
AssetBundleAssetLoadOperation& RequestOperation(ScriptingObjectPtr self)
{
    // The cast is unchecked. It holds only for objects made by WrapRequest, so a call that uses it
    // must be registered on AssetBundleRequest and not on the AsyncOperation base.
    return static_cast<AssetBundleAssetLoadOperation&>(Operation(self));
}

// Unchecked in the same way: valid only for objects made by WrapCreateRequest, thus for calls
// registered on AssetBundleCreateRequest.
AssetBundleCreateOperation& CreateOperation(ScriptingObjectPtr self)
{
    return static_cast<AssetBundleCreateOperation&>(Operation(self));
}

// The bytes of a managed byte array, in place.
const uint8_t* ArrayBytes(ScriptingArrayPtr binary, uint32_t& size)
{
    size = static_cast<uint32_t>(GetScriptingArrayLength(binary));
    // An empty array has no element 0 to address, so it answers null with size 0. Otherwise the
    // pointer leads into the managed array itself and is good only as long as that array is.
    return size != 0 ? static_cast<const uint8_t*>(ScriptingArrayElementAddress(binary, 0, 1)) : nullptr;
}
} // namespace

namespace AssetBundleRequestBindings
{
ScriptingObjectPtr LoadFromFileAsync(ICallString path, uint32_t crc, uint64_t offset)
{
    // The path is converted to UTF-8 for the loader, and the new operation's reference goes
    // straight into the request.
    return WrapCreateRequest(LoadAssetBundleFromFileAsync(path.ToUTF8(), crc, offset));
}

ScriptingObjectPtr LoadFromFile(ICallString path, uint32_t crc, uint64_t offset)
{
    return ScriptingWrapperFor(LoadAssetBundleFromFile(path.ToUTF8(), crc, offset));
}

ScriptingObjectPtr LoadFromMemoryAsync(ScriptingArrayPtr binary, uint32_t crc)
{
    // A null array answers a null request without reaching the loader, while an empty one does
    // reach it, as null bytes of size 0.
    if (binary == nullptr)
        return nullptr;
    uint32_t size = 0;
    const uint8_t* bytes = ArrayBytes(binary, size);
    return WrapCreateRequest(LoadAssetBundleFromMemoryAsync(bytes, size, crc));
}

ScriptingObjectPtr LoadFromMemory(ScriptingArrayPtr binary, uint32_t crc)
{
    // Null and empty arrays are told apart as in LoadFromMemoryAsync, but the answer is the
    // bundle's wrapper, with no request in between.
    if (binary == nullptr)
        return nullptr;
    uint32_t size = 0;
    const uint8_t* bytes = ArrayBytes(binary, size);
    return ScriptingWrapperFor(LoadAssetBundleFromMemory(bytes, size, crc));
}

ScriptingObjectPtr get_mainAsset(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<AssetBundle>(self).GetMainAsset());
}

bool get_isStreamedSceneAssetBundle(ScriptingObjectPtr self)
{
    return ScriptingSelf<AssetBundle>(self).m_IsStreamedSceneAssetBundle;
}

bool Contains(ScriptingObjectPtr self, ICallString name)
{
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    return bundle.Contains(name.ToUTF8());
}

ScriptingObjectPtr Load(ScriptingObjectPtr, ICallString, ScriptingTypePtr)
{
    return nullptr;
}

ScriptingObjectPtr LoadAsync(ScriptingObjectPtr, ICallString, ScriptingTypePtr)
{
    return nullptr;
}

ScriptingArrayPtr LoadAll(ScriptingObjectPtr, ScriptingTypePtr)
{
    return nullptr;
}

void Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects)
{
    // The bundle is resolved before the unload function is looked up, so the object is examined
    // even in a process that unloads nothing.
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    // The player installs the unloading; a process without it keeps the bundle.
    if (AssetBundleUnloadFunction unload = GetAssetBundleUnloadFunction())
        unload(&bundle, unloadAllLoadedObjects);
}

ScriptingArrayPtr GetAllAssetNames(ScriptingObjectPtr self)
{
    return StringVectorToScriptingArray(ScriptingSelf<AssetBundle>(self).GetAllAssetNames());
}

ScriptingArrayPtr GetAllScenePaths(ScriptingObjectPtr self)
{
    return StringVectorToScriptingArray(ScriptingSelf<AssetBundle>(self).GetAllScenePaths());
}

// Blocks the calling thread until the bundle is there, so a script may read it right after
// starting the load. An operation already done skips the loop and answers at once.
ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self)
{
    AssetBundleCreateOperation& operation = CreateOperation(self);
    while (!operation.IsDone())
    {
        // Sleeping alone would not be enough: the operation finishes through integration, and this
        // thread has to drive that itself while the script waits.
        GetPreloadManager().UpdatePreloading();
        // Until the background workers hand the bundle over there is nothing to integrate: give
        // them the processor rather than spin.
        if (!operation.IsDone())
            Thread::Sleep(0.001);
    }
    return ScriptingWrapperFor(operation.GetCreatedAssetBundle());
}

void DisableCompatibilityChecks(ScriptingObjectPtr self)
{
    CreateOperation(self).DisableCompatibilityChecks();
}

ScriptingObjectPtr LoadAsset_Internal(ScriptingObjectPtr self, ICallString name, ScriptingTypePtr type)
{
    AssetBundle& bundle = NativeBundle(self);
    return ScriptingWrapperFor(LoadAssetFromBundle(bundle, name.ToUTF8(), ScriptingTypeToClass(type)));
}

// Collects the matches in a local list, which ObjectArray turns into the managed array; finding
// none still goes through that conversion with zero wrappers.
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
    // The last argument is the sole difference from LoadAssetWithSubAssetsAsync_Internal: false
    // asks for the named asset without its sub-assets.
    return WrapRequest(CreateAssetBundleAssetLoadOperation(bundle, name.ToUTF8(), ScriptingTypeToClass(type), false));
}

ScriptingObjectPtr LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ICallString name,
                                                        ScriptingTypePtr type)
{
    AssetBundle& bundle = NativeBundle(self);
    // True makes the operation gather sub-assets too, which the script reads through
    // get_allAssets.
    return WrapRequest(CreateAssetBundleAssetLoadOperation(bundle, name.ToUTF8(), ScriptingTypeToClass(type), true));
}

// Has no wait loop of its own, unlike get_assetBundle; the answer is whatever the operation's
// GetAsset gives at this moment.
ScriptingObjectPtr get_asset(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(RequestOperation(self).GetAsset());
}

ScriptingArrayPtr get_allAssets(ScriptingObjectPtr self)
{
    AssetBundleAssetLoadOperation& operation = RequestOperation(self);
    std::vector<Object*> found;
    operation.GetAllAssets(found);
    return ObjectArray(found);
}

} // namespace AssetBundleRequestBindings

namespace AsyncOperationBindings
{
// Ends the request's ownership of its operation. A null object or a class without the field is
// ignored here, where Operation would raise, so disposal stays quiet for a request that holds
// nothing.
void InternalDestroy(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    ScriptingFieldPtr field = RequestPointerField(ScriptingObjectGetClass(self));
    if (field == nullptr)
        return;
    AsyncOperation* operation = nullptr;
    uint8_t* slot = reinterpret_cast<uint8_t*>(self) + ScriptingFieldGetOffset(field);
    std::memcpy(&operation, slot, sizeof(operation));
    // The field is cleared before the release. A second call then finds null and releases nothing,
    // and a later property call raises "GetRef" instead of reaching an operation that may be gone.
    std::memset(slot, 0, sizeof(operation));
    if (operation != nullptr)
        operation->Release();
}

// Serves both kinds of request, since it needs no more than the base operation. After
// InternalDestroy it raises rather than answering true or false.
bool get_isDone(ScriptingObjectPtr self)
{
    return Operation(self).IsDone();
}

float get_progress(ScriptingObjectPtr self)
{
    return Operation(self).GetProgress();
}

int32_t get_priority(ScriptingObjectPtr self)
{
    return Operation(self).GetPriority();
}

void set_priority(ScriptingObjectPtr self, int32_t priority)
{
    // A negative value is logged and replaced, not refused: -5 sets priority 0. The test comes
    // before the operation is resolved, so a destroyed request given -5 logs the error and then
    // raises.
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    Operation(self).SetPriority(priority);
}

bool get_allowSceneActivation(ScriptingObjectPtr self)
{
    return Operation(self).GetAllowSceneActivation();
}

void set_allowSceneActivation(ScriptingObjectPtr self, bool allow)
{
    Operation(self).SetAllowSceneActivation(allow);
}
} // namespace AsyncOperationBindings

namespace AssetBundleManifestBindings
{
// The hash goes back through a pointer supplied by the caller. The manifest is resolved and
// searched even when that pointer is null; just the final store is skipped.
void INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ICallString assetBundleName, Hash128* value)
{
    AssetBundleManifest& manifest = ScriptingSelf<AssetBundleManifest>(self);
    const Hash128 hash = manifest.GetAssetBundleHash(assetBundleName.ToUTF8());
    if (value != nullptr)
        *value = hash;
}

// The manifest fills a local list of names, which is then copied into a managed string array. The
// other list calls of the manifest work the same way.
ScriptingArrayPtr GetAllAssetBundles(ScriptingObjectPtr self)
{
    AssetBundleManifest& manifest = ScriptingSelf<AssetBundleManifest>(self);
    std::vector<core::string> names;
    manifest.GetAllAssetBundles(names);
    return StringVectorToScriptingArray(names);
}

ScriptingArrayPtr GetAllAssetBundlesWithVariant(ScriptingObjectPtr self)
{
    AssetBundleManifest& manifest = ScriptingSelf<AssetBundleManifest>(self);
    std::vector<core::string> names;
    manifest.GetAllAssetBundlesWithVariant(names);
    return StringVectorToScriptingArray(names);
}

ScriptingArrayPtr GetDirectDependencies(ScriptingObjectPtr self, ICallString assetBundleName)
{
    AssetBundleManifest& manifest = ScriptingSelf<AssetBundleManifest>(self);
    std::vector<core::string> names;
    manifest.GetDirectDependencies(assetBundleName.ToUTF8(), names);
    return StringVectorToScriptingArray(names);
}

ScriptingArrayPtr GetAllDependencies(ScriptingObjectPtr self, ICallString assetBundleName)
{
    AssetBundleManifest& manifest = ScriptingSelf<AssetBundleManifest>(self);
    std::vector<core::string> names;
    manifest.GetAllDependencies(assetBundleName.ToUTF8(), names);
    return StringVectorToScriptingArray(names);
}
} // namespace AssetBundleManifestBindings

// One table covers five managed classes. The class named in each entry is what keeps the unchecked
// casts valid: get_asset and get_allAssets belong to AssetBundleRequest, get_assetBundle and
// DisableCompatibilityChecks to AssetBundleCreateRequest. Calls that need just the base operation
// are registered once, on AsyncOperation, and work for both requests.
DEFINE_SCRIPTING_INTERNAL_CALLS(AssetBundleRequest,
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadFromFileAsync),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadFromFile),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadFromMemoryAsync),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadFromMemory),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, get_mainAsset),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, get_isStreamedSceneAssetBundle),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, Contains),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, Load),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAsync),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAll),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAsset_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAssetWithSubAssets_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, LoadAssetAsync_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings,
                            LoadAssetWithSubAssetsAsync_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, Unload),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, GetAllAssetNames),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundle", AssetBundleRequestBindings, GetAllScenePaths),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleCreateRequest", AssetBundleRequestBindings, get_assetBundle),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleCreateRequest", AssetBundleRequestBindings,
                            DisableCompatibilityChecks),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleRequest", AssetBundleRequestBindings, get_asset),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleRequest", AssetBundleRequestBindings, get_allAssets),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, InternalDestroy),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, get_isDone),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, get_progress),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, get_priority),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, set_priority),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, get_allowSceneActivation),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AsyncOperation", AsyncOperationBindings, set_allowSceneActivation),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings,
                            INTERNAL_CALL_GetAssetBundleHash),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings, GetAllAssetBundles),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings,
                            GetAllAssetBundlesWithVariant),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings, GetDirectDependencies),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AssetBundleManifest", AssetBundleManifestBindings, GetAllDependencies))
