/*
 * Serves script requests to load assets by path, fetch built-in resources and read text assets. A
 * synchronous load turns the script type into a class, runs the loader, waits for procedural
 * materials and only then wraps the results. The asynchronous calls start a native operation and
 * hand its reference to a managed object, which the script can then poll. Argument checks come
 * before native containers and strings are built, because a raise into managed code does not run
 * destructors.
 */
#include "Runtime/ScriptingAPI/ResourcesBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/ScriptingAPI/LoadingBindings.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// A managed object of klass made without its constructor, its "m_Ptr" taking over the caller's
// reference on the operation; null (the reference dropped) when the class is not available.
ScriptingObjectPtr WrapOperation(ScriptingClassPtr klass, AsyncOperation* operation)
{
    // The operation must not be null, since the failure path below calls Release on it without a
    // test.
    ScriptingObjectPtr managed = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (managed == nullptr || !SetScriptNativePointer(managed, operation))
    {
        // Reached when no managed object could be made or its pointer field could not be set.
        // Nothing else would hold the caller's reference then, so it ends here and the caller must
        // not touch the operation again.
        operation->Release();
        return nullptr;
    }
    return managed;
}

// After the walk, found or not: what the loaded procedural materials generate is ready.
void WaitForProceduralMaterials()
{
    // With no substance system there is nothing to wait for.
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->WaitForCompletion();
}

// Writes a managed reference straight into the object's memory, at the offset of the field found
// by name. It copies the pointer itself, not what it points to. A class without that field is left
// untouched and no error is reported.
void StoreReferenceField(ScriptingObjectPtr object, const char* name, void* value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name))
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(value));
}
} // namespace

namespace ResourcesBindings
{
ScriptingObjectPtr Load(ICallString path, ScriptingTypePtr systemTypeInstance)
{
    // A null type raises before anything is loaded. The path has no such check here, unlike in
    // LoadAll.
    RaiseNullReferenceIfNull(systemTypeInstance);
    Object* found = LoadResource(path.ToUTF8(), ScriptingTypeToClass(systemTypeInstance));
    WaitForProceduralMaterials();
    return ScriptingWrapperFor(found);
}

ScriptingArrayPtr LoadAll(ICallString path, ScriptingTypePtr systemTypeInstance)
{
    // Tested before the type, so a call with both arguments null raises the argument exception and
    // not the null reference.
    if (path.string == nullptr)
        RaiseArgumentException("Input path is null.");
    RaiseNullReferenceIfNull(systemTypeInstance);
    // Declared after the checks on purpose of order: a raise skips destructors, so a vector alive
    // at that point would leak.
    std::vector<Object*> found;
    LoadAllResources(path.ToUTF8(), ScriptingTypeToClass(systemTypeInstance), found);
    WaitForProceduralMaterials();
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(found.size());
    for (Object* object : found)
        wrappers.push_back(ScriptingWrapperFor(object));
    // The array's element class is the engine's base object class and not the requested type, so a
    // managed caller wanting a typed array has to convert it.
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(), classes != nullptr ? classes->engineObject : nullptr);
}

ScriptingObjectPtr GetBuiltinResource(ScriptingTypePtr type, ICallString path)
{
    RaiseNullReferenceIfNull(type);
    // Null and empty paths are refused with the same message.
    if (path.string == nullptr || path.GetLength() == 0)
        RaiseArgumentException("Invalid path");
    const core::string name = path.ToUTF8();
    ScriptingClassHandle klass = ScriptingTypeToClass(type);
    // The manager looks resources up by native type. A class with no native counterpart cannot be
    // searched for, so it is logged and the result stays null.
    const TypeRecord* native = ScriptingClassToNativeType(klass);
    Object* resource = nullptr;
    if (native == nullptr)
        ErrorString(Format("The resource %s could not be loaded from the resource file!", name.c_str()));
    else if (BuiltinResourceManager* manager = GetBuiltinResourceManager())
        resource = manager->GetResource(*native, name.c_str());
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(resource);
    if (wrapper == nullptr)
        return nullptr;
    // Unlike a load by path, an interface the resource implements does not make it fit.
    ScriptingClassHandle actual = ScriptingObjectGetClass(wrapper);
    // The resource fits if its class is the requested one or derives from it. Being a base class
    // of the requested type is not enough, and the script then gets null.
    return actual == klass || ScriptingClassIsSubclassOfNoInterfaces(actual, klass) ? wrapper : nullptr;
}

ScriptingArrayPtr FindObjectsOfTypeAll(ScriptingTypePtr type)
{
    return FindAllObjectsOfType(type, kFindAllObjects);
}

ScriptingObjectPtr LoadAsync(ICallString path, ScriptingTypePtr type)
{
    // The type is not part of the preload; it is only recorded on the request below.
    LoadObjectsOperation* operation = Resources_LoadAsync(path.ToUTF8());
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingObjectPtr request = WrapOperation(classes != nullptr ? classes->resourceRequest : nullptr, operation);
    if (request != nullptr)
    {
        // The path exactly as the script passed it: the request's asset loads it again.
        StoreReferenceField(request, "m_Path", path.string);
        // Both fields are filled only once a request exists; when wrapping failed, the operation
        // has already been released and null is returned.
        StoreReferenceField(request, "m_Type", type);
    }
    return request;
}

ScriptingObjectPtr UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = Resources_UnloadUnusedAssets();
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return WrapOperation(classes != nullptr ? classes->asyncOperation : nullptr, operation);
}
} // namespace ResourcesBindings

namespace TextAssetBindings
{
ScriptingStringPtr get_text(ScriptingObjectPtr self)
{
    // Passed as a C string, so the length is lost: for the five bytes 'a', 'b', 0, 'c', 'd' the
    // text is "ab", while get_bytes returns all five.
    return ScriptingStringNew(ScriptingSelf<TextAsset>(self).GetScript().c_str());
}

ScriptingArrayPtr get_bytes(ScriptingObjectPtr self)
{
    const core::string& content = ScriptingSelf<TextAsset>(self).GetScript();
    ScriptingArrayPtr bytes =
        ScriptingArrayNew(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte"), 1, content.size());
    // An empty asset still yields an array, of length zero. The copy is skipped because that array
    // has no element 0 to take the address of.
    if (bytes != nullptr && !content.empty())
        std::memcpy(ScriptingArrayElementAddress(bytes, 0, 1), content.data(), content.size());
    return bytes;
}
} // namespace TextAssetBindings

// One table covers two managed classes, so text asset calls are registered together with those of
// Resources.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Resources,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Resources", ResourcesBindings, Load, LoadAll,
                                 GetBuiltinResource, FindObjectsOfTypeAll, LoadAsync, UnloadUnusedAssets),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.TextAsset", TextAssetBindings, get_text, get_bytes))
