/*
 * Implements the managed GameObject calls that create, find and inspect game objects. Instance
 * calls turn the managed self into a native reference through ScriptingSelf, and results go back
 * as wrappers, where a null native pointer stands for nothing found. Tag names are translated to
 * numbers on the way in and back to names on the way out, and game objects hold only the number.
 * The order of the tag and self tests decides which error a script sees, so keep it when editing.
 */
#include "Runtime/ScriptingAPI/GameObjectAPIBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Primitives.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/ScriptingTags.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <vector>

namespace
{
// The file and line recorded are those of this helper, not of its caller; the message text and the
// context id tell the cases apart.
void LogTagError(const core::string& message, InstanceID context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, context, 0, 0);
}
} // namespace

namespace GameObjectAPIBindings
{
ScriptingObjectPtr CreatePrimitive(int32_t type)
{
    return ScriptingWrapperFor(::CreatePrimitive(type));
}

ScriptingObjectPtr Find(ICallString name)
{
    // Held in a named local because the search receives a raw pointer into it.
    const core::string path = name.ToUTF8();
    Transform* found = FindTransformByRootPath(path.c_str());
    return ScriptingWrapperFor(found != nullptr ? found->GetGameObjectPtr() : nullptr);
}

ScriptingObjectPtr FindGameObjectWithTag(ICallString tag)
{
    return ScriptingWrapperFor(::FindGameObjectWithTag(static_cast<uint16_t>(ScriptingStringToTag(tag.string))));
}

ScriptingArrayPtr FindGameObjectsWithTag(ICallString tag)
{
    // The tag is resolved before the list is created, so a raise for a bad tag leaves no temporary
    // allocation behind.
    const uint16_t number = static_cast<uint16_t>(ScriptingStringToTag(tag.string));
    dynamic_array<GameObject*> found(kMemTempAlloc);
    ::FindGameObjectsWithTag(number, found);
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(found.size());
    for (GameObject* gameObject : found)
        wrappers.push_back(ScriptingWrapperFor(gameObject));
    // The element class is given explicitly, so the array has the GameObject type even when it has
    // no elements.
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(),
                                   GetScriptingClassForNativeType(TypeOf<GameObject>()));
}

ScriptingObjectPtr get_transform(ScriptingObjectPtr self)
{
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    // The component at index 0 is taken as the transform, so this relies on the transform staying
    // first in the component list. A game object without components gives null.
    return ScriptingWrapperFor(gameObject.GetComponentCount() > 0 ? &gameObject.GetComponentAtIndex(0) : nullptr);
}

int32_t get_layer(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingSelf<GameObject>(self).GetLayer());
}

void set_layer(ScriptingObjectPtr self, int32_t layer)
{
    ScriptingSelf<GameObject>(self).SetLayer(layer);
}

bool get_active(ScriptingObjectPtr self)
{
    return ScriptingSelf<GameObject>(self).IsActive();
}

bool get_activeInHierarchy(ScriptingObjectPtr self)
{
    // Same query as get_active: an active object under an inactive parent reads false here but
    // true from get_activeSelf.
    return ScriptingSelf<GameObject>(self).IsActive();
}

void set_active(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<GameObject>(self).SetActive(value);
}

void SetActive(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<GameObject>(self).SetActive(value);
}

bool get_activeSelf(ScriptingObjectPtr self)
{
    return ScriptingSelf<GameObject>(self).IsSelfActive();
}

void SetActiveRecursively(ScriptingObjectPtr self, bool state)
{
    ScriptingSelf<GameObject>(self).SetActiveRecursively(state);
}

bool get_isStatic(ScriptingObjectPtr self)
{
    // The returned reference is dropped on purpose; the call is kept because it raises for a null
    // or destroyed self.
    ScriptingSelf<GameObject>(self);
    return false;
}

bool get_isStaticBatchable(ScriptingObjectPtr self)
{
    ScriptingSelf<GameObject>(self);
    return false;
}

void set_isStatic(ScriptingObjectPtr self, bool)
{
    ScriptingSelf<GameObject>(self);
}

ScriptingStringPtr get_tag(ScriptingObjectPtr self)
{
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    ScriptingStringPtr name = nullptr;
    {
        const TagManager* tags = GetTagManager();
        // A missing TagManager gives empty text, which ends in the same exception as a tag without
        // a name.
        const core::string text = tags != nullptr ? tags->NameFromTag(gameObject.GetTag()) : core::string();
        if (!text.empty())
            name = ScriptingStringNew(text.c_str());
    }
    // Raised only after the inner block has closed, so the native string is already destroyed at
    // this point.
    if (name == nullptr)
        RaiseEngineException("GameObject has undefined tag!");
    return name;
}

void set_tag(ScriptingObjectPtr self, ICallString value)
{
    // Taken without raising, so that the tag errors below can be logged even when self has no
    // native object.
    const InstanceID context = GetInstanceIDSafe(ScriptingObjectToNative<GameObject>(self));
    if (value.string == nullptr)
    {
        LogTagError("Tag: tag name is null.", context);
        return;
    }
    int32_t tag = -1;
    {
        const core::string text = value.ToUTF8();
        const TagManager* tags = GetTagManager();
        tag = tags != nullptr ? tags->TagFromName(text) : -1;
        // Covers an unknown name and a missing TagManager, as both leave -1. Returning here also
        // keeps -1 from reaching the cast below, where it would become tag 65535.
        if (tag < 0)
        {
            LogTagError(Format("Tag: %s is not defined.", text.c_str()), context);
            return;
        }
    }
    // Self is resolved last and outside the block, when the UTF-8 text no longer exists.
    ScriptingSelf<GameObject>(self).SetTag(static_cast<uint16_t>(tag));
}

bool CompareTag(ScriptingObjectPtr self, ICallString tag)
{
    // The name is looked up first, so a bad tag raises before a bad self does.
    const int32_t number = ScriptingStringToTag(tag.string);
    return ScriptingSelf<GameObject>(self).GetTag() == number;
}

void INTERNAL_get_scene(ScriptingObjectPtr self, int32_t* sceneHandle)
{
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    const Transform* transform = static_cast<const Transform*>(gameObject.FindTransform());
    // The scene is reached through the transform; without a transform or a scene the handle
    // written is 0.
    const Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    *sceneHandle = scene != nullptr ? scene->GetHandle() : 0;
}
} // namespace GameObjectAPIBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    GameObjectAPI,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GameObject", GameObjectAPIBindings, CreatePrimitive, Find,
                                 FindGameObjectWithTag, FindGameObjectsWithTag, get_transform, get_layer,
                                 set_layer, get_active, get_activeInHierarchy, set_active, SetActive,
                                 get_activeSelf, SetActiveRecursively, get_isStatic, get_isStaticBatchable,
                                 set_isStatic, get_tag, set_tag, CompareTag, INTERNAL_get_scene))
