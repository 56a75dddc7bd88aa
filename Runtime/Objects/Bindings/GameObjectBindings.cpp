/*
 * Adds components and creates game objects on behalf of scripts. The functions in
 * GameObjectBindings only translate: they resolve the managed object, convert strings to UTF-8,
 * call the global functions and wrap the result. The global functions hold the checks and the
 * logging, so native callers meet the same refusals. Script classes and native engine types part
 * ways in AddComponentWithType and meet again in AddComponentWithChecks.
 */
#include "Runtime/Objects/Bindings/GameObjectBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <iterator>

namespace
{
constexpr int32_t kScriptBehaviourClassID = 114;

// The logged file and line are those of this helper for every message, so the text and the context
// object must identify the cause.
void LogBindingError(const core::string& message, int32_t mode, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, GetInstanceIDSafe(context), 0, 0);
}

} // namespace

// Logs whenever no component results, even if the error text is empty. The variant that takes a
// type stays silent in that case.
Component* AddComponentInternal(GameObject& go, const char* className)
{
    core::string error;
    Component* component = AddComponentByName(go, className, &error);
    if (component == nullptr)
        LogBindingError(error, kLogModeLog, &go);
    return component;
}

Component* AddComponentWithType(GameObject& go, ScriptingTypePtr type)
{
    ScriptingClassPtr klass = ScriptingTypeToClass(type);
    if (klass == nullptr)
    {
        LogBindingError("AddComponent asking for invalid type", kLogModeWarning, &go);
        return nullptr;
    }
    ScriptingClassPtr monoBehaviour = GetMonoBehaviourScriptingClass();
    // MonoBehaviour itself is turned away before the subclass test, which sends only its derived
    // classes down the script path.
    if (klass == monoBehaviour)
    {
        LogBindingError("AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                        "MonoBehaviour and add it instead.",
                        kLogModeError, &go);
        return nullptr;
    }
    core::string error;
    Component* component = nullptr;
    if (ScriptingClassIsSubclassOf(klass, monoBehaviour))
    {
        // The script for the class has to exist before the component is added, so it is created
        // when the lookup finds none.
        if (GetScriptForClass(klass) == nullptr)
            CreateScriptForClass(klass);
        component = AddComponentWithChecks(go, kScriptBehaviourClassID, klass, &error);
    }
    else
    {
        // A class outside MonoBehaviour is matched to an engine type by name, then added by that
        // type's ID with no script class.
        const TypeRecord* native = FindTypeByName(ScriptingClassGetName(klass));
        if (native == nullptr)
        {
            LogBindingError(Format("AddComponent asking for \"%s\" which is not a Nimbo engine type.",
                                   ScriptingClassGetName(klass)),
                            kLogModeWarning, &go);
            return nullptr;
        }
        component = AddComponentWithChecks(go, native->persistentTypeID, nullptr, &error);
    }
    // The earlier refusals have logged and returned, so this reports only what
    // AddComponentWithChecks explained.
    if (component == nullptr && !error.empty())
        LogBindingError(error, kLogModeLog, &go);
    return component;
}

// Only a null name gets the default; an empty one is kept. The final null ends the list of
// component names.
GameObject* CreateGameObjectForScript(const char* name)
{
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

namespace GameObjectBindings
{
ScriptingObjectPtr AddComponentInternal(ScriptingObjectPtr self, ICallString className)
{
    GameObject& go = ScriptingSelf<GameObject>(self);
    const core::string name = className.ToUTF8();
    // The leading :: selects the global function of the same name.
    return ScriptingWrapperFor(::AddComponentInternal(go, name.c_str()));
}

ScriptingObjectPtr Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    return ScriptingWrapperFor(AddComponentWithType(ScriptingSelf<GameObject>(self), type));
}

void Internal_CreateGameObject(ScriptingObjectPtr self, ICallString name)
{
    const core::string text = name.ToUTF8();
    // The null test looks at the managed string, because the converted text can't tell null from
    // empty.
    AttachScriptingWrapper(self, CreateGameObjectForScript(name.string != nullptr ? text.c_str() : nullptr));
}
} // namespace GameObjectBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(GameObject,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GameObject", GameObjectBindings,
                                                             AddComponentInternal,
                                                             Internal_AddComponentWithType,
                                                             Internal_CreateGameObject))
