#include "Runtime/ScriptingAPI/ResourcesBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/BuiltinResourceManager.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <iterator>
#include <vector>

namespace ResourcesBindings
{
ScriptingObjectPtr Load(ICallString path, ScriptingTypePtr systemTypeInstance)
{
    RaiseNullReferenceIfNull(systemTypeInstance);
    const core::string text = path.ToUTF8();
    return ScriptingWrapperFor(LoadResource(text, ScriptingTypeToClass(systemTypeInstance)));
}

ScriptingArrayPtr LoadAll(ICallString path, ScriptingTypePtr systemTypeInstance)
{
    if (path.string == nullptr)
        RaiseArgumentException("Input path is null.");
    RaiseNullReferenceIfNull(systemTypeInstance);
    std::vector<Object*> found;
    LoadAllResources(path.ToUTF8(), ScriptingTypeToClass(systemTypeInstance), found);
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(found.size());
    for (Object* object : found)
        wrappers.push_back(ScriptingWrapperFor(object));
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(), classes != nullptr ? classes->engineObject : nullptr);
}

ScriptingObjectPtr GetBuiltinResource(ScriptingTypePtr type, ICallString path)
{
    RaiseNullReferenceIfNull(type);
    if (path.string == nullptr || path.GetLength() == 0)
        RaiseArgumentException("Invalid path");
    const core::string name = path.ToUTF8();
    ScriptingClassHandle klass = ScriptingTypeToClass(type);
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
    return actual == klass || ScriptingClassIsSubclassOfNoInterfaces(actual, klass) ? wrapper : nullptr;
}
} // namespace ResourcesBindings

#define RESOURCES_INTERNAL_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Resources", ResourcesBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(Resources,
    RESOURCES_INTERNAL_CALL(Load),
    RESOURCES_INTERNAL_CALL(LoadAll),
    RESOURCES_INTERNAL_CALL(GetBuiltinResource))
#undef RESOURCES_INTERNAL_CALL
