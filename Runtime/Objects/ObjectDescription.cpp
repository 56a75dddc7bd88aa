#include "Runtime/Objects/ObjectDescription.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"

namespace
{
constexpr int32_t kMonoBehaviourPersistentID = 114;

// Joined rather than formatted, so that long names are never cut.
core::string Describe(const char* name, const char* typeName, const char* typePrefix)
{
    core::string text = name;
    text += " (";
    text += typePrefix;
    text += typeName;
    text += ')';
    return text;
}
} // namespace

core::string GetObjectDescription(const Object* object)
{
    if (object == nullptr)
        return "null";
    // Only the exact script class names its script: engine classes derived from it keep their
    // own class name.
    if (object->GetTypeRecord()->persistentTypeID == kMonoBehaviourPersistentID)
    {
        return Describe(object->GetName(),
                        static_cast<const MonoBehaviour*>(object)->GetScriptFullClassName().c_str(), "");
    }
    return Describe(object->GetName(), object->GetClassName(), "NimboEngine.");
}

core::string GetHierarchyPath(Object* object)
{
    core::string path;
    for (const Transform* level = static_cast<Transform*>(GetTransformOfObject(object)); level != nullptr;
         level = level->GetParent())
    {
        const GameObject* go = level->GetGameObjectPtr();
        core::string prefix = go != nullptr ? go->GetName() : "";
        if (!path.empty())
        {
            prefix += '/';
            prefix += path;
        }
        path = prefix;
    }
    return path;
}

core::string GetSceneHierarchyPathText(Object* object)
{
    const core::string path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    core::string text = "Scene hierarchy path \"";
    text += path;
    text += '"';
    return text;
}
