#include "Runtime/Mono/ComponentQuery.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
struct QueryTarget
{
    ComponentQueryKind kind = kComponentQueryScriptClass;
    ScriptingClassHandle klass = nullptr;
    const TypeRecord* nativeType = nullptr;
};

QueryTarget TargetOf(ScriptingClassHandle klass)
{
    QueryTarget target;
    target.klass = klass;
    target.nativeType = static_cast<const TypeRecord*>(ScriptingClassGetUserData(klass));
    if (target.nativeType != nullptr)
        target.kind = kComponentQueryNativeType;
    else if (ScriptingClassIsInterface(klass))
        target.kind = kComponentQueryInterface;
    return target;
}

bool Matches(const QueryTarget& target, Component& component, uint32_t typeIndex)
{
    if (target.kind == kComponentQueryNativeType)
        return target.nativeType->GetRange().Contains(typeIndex);
    const bool isBehaviour = TypeOf<MonoBehaviour>()->GetRange().Contains(typeIndex);
    if (target.kind == kComponentQueryScriptClass)
    {
        if (!isBehaviour)
            return false;
        ScriptingClassHandle script = static_cast<MonoBehaviour&>(component).GetScriptingClass();
        return script != nullptr &&
               (script == target.klass || ScriptingClassIsSubclassOfNoInterfaces(script, target.klass));
    }
    ScriptingClassHandle managed = isBehaviour ? static_cast<MonoBehaviour&>(component).GetScriptingClass()
                                               : GetScriptingClassForTypeIndex(typeIndex);
    // Interfaces of the class and of its bases count.
    return ScriptingClassIsOrDerivesFrom(managed, target.klass);
}

// Adds the object's matching components in component order; true once a single search is done.
bool SearchObject(const GameObject& gameObject, const QueryTarget& target, bool single,
                  dynamic_array<Component*>& found)
{
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
        if (pair.component != nullptr && Matches(target, *pair.component, pair.typeIndex))
        {
            found.push_back(pair.component);
            if (single)
                return true;
        }
    return false;
}

Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.QueryComponentByType(*TypeOf<Transform>()));
}

// Depth first in pre-order, children in order; a child's subtree only when its own active flag is
// set or inactive objects are wanted. The start object is searched whatever its activity.
void SearchChildren(GameObject& root, const QueryTarget& target, const ComponentQuery& query,
                    dynamic_array<Component*>& found)
{
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        GameObject* gameObject = pending.back();
        pending.pop_back();
        if (SearchObject(*gameObject, target, query.single, found))
            return;
        const Transform* transform = TransformOf(*gameObject);
        if (transform == nullptr)
            continue;
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            if (child != nullptr && (query.includeInactive || child->IsSelfActive()))
                pending.push_back(child);
        }
    }
}

// The object, then each parent's game object up to the root; inactive ones are skipped unless
// inactive objects are wanted.
void SearchParents(GameObject& start, const QueryTarget& target, const ComponentQuery& query,
                   dynamic_array<Component*>& found)
{
    GameObject* gameObject = &start;
    while (gameObject != nullptr)
    {
        if ((query.includeInactive || gameObject->IsActive()) && SearchObject(*gameObject, target, query.single, found))
            return;
        const Transform* transform = TransformOf(*gameObject);
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

ScriptingObjectPtr FillResults(const ComponentQuery& query, ScriptingClassHandle searched,
                               const dynamic_array<Component*>& found)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassHandle elementClass = query.typedResult || common == nullptr ? searched : common->component;
    const size_t count = found.size();
    ManagedList list(query.resultList);
    if (list.IsValid())
    {
        ScriptingArrayPtr items = list.GetArray();
        const size_t capacity = GetScriptingArrayLength(items);
        if (items == nullptr || capacity < count)
        {
            items = ScriptingArrayNew(elementClass, sizeof(void*), count);
            list.SetArray(items);
        }
        for (size_t i = 0; i < count; ++i)
            ScriptingArraySetRef(items, i, ScriptingWrapperFor(found[i]));
        for (size_t i = count; i < GetScriptingArrayLength(items); ++i)
            ScriptingArraySetRef(items, i, nullptr);
        list.SetSize(static_cast<int32_t>(count));
        list.SetVersion(list.GetVersion() + 1);
        return nullptr;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(void*), count);
    for (size_t i = 0; i < count; ++i)
        ScriptingArraySetRef(array, i, ScriptingWrapperFor(found[i]));
    return reinterpret_cast<ScriptingObjectPtr>(array);
}
} // namespace

ScriptingObjectPtr FindComponentsByManagedType(const ComponentQuery& query)
{
    if (query.type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    ScriptingClassHandle klass = ScriptingTypeToClass(query.type);
    const QueryTarget target = TargetOf(klass);
    dynamic_array<Component*> found(kMemTempAlloc);
    if (query.gameObject != nullptr)
    {
        if (!query.recursive)
            SearchObject(*query.gameObject, target, query.single, found);
        else if (query.direction == 0)
            SearchChildren(*query.gameObject, target, query, found);
        else
            SearchParents(*query.gameObject, target, query, found);
    }
    if (query.single)
        return found.empty() ? nullptr : ScriptingWrapperFor(found[0]);
    return FillResults(query, klass, found);
}

ScriptingObjectPtr FindComponentByManagedType(GameObject& gameObject, ScriptingTypePtr type, bool recursive,
                                              bool includeInactive, int32_t direction)
{
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.recursive = recursive;
    query.single = true;
    query.includeInactive = includeInactive;
    query.direction = direction;
    query.typedResult = true;
    return FindComponentsByManagedType(query);
}

namespace
{
// The native type of an engine class, remembered per runtime type record: turning a System.Type
// into its class and asking for the class's user data are runtime calls, the latter under a lock.
// The record of a plain class lives inside the class, so an entry holds exactly while the class
// table still names that class for the native type; a reloaded domain's new classes miss.
struct FastPathEntry
{
    ScriptingRuntimeTypePtr runtimeType;
    ScriptingClassHandle klass;
    const TypeRecord* native;
};
constexpr size_t kFastPathEntries = 16;
thread_local FastPathEntry s_FastPathEntries[kFastPathEntries] = {};

const TypeRecord* NativeTypeOfEngineClass(ScriptingTypePtr type)
{
    ScriptingRuntimeTypePtr runtimeType = ScriptingTypeGetRuntimeType(type);
    FastPathEntry& entry = s_FastPathEntries[(reinterpret_cast<uintptr_t>(runtimeType) >> 4) % kFastPathEntries];
    if (runtimeType != nullptr && entry.runtimeType == runtimeType &&
        GetScriptingClassForTypeIndex(entry.native->runtimeTypeIndex) == entry.klass)
        return entry.native;
    ScriptingClassHandle klass = type != nullptr ? ScriptingTypeToClass(type) : nullptr;
    const auto* native = static_cast<const TypeRecord*>(ScriptingClassGetUserData(klass));
    if (native != nullptr && runtimeType != nullptr && ScriptingClassGetType(klass) == runtimeType &&
        GetScriptingClassForTypeIndex(native->runtimeTypeIndex) == klass)
        entry = FastPathEntry{runtimeType, klass, native};
    return native;
}
} // namespace

ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingTypePtr type)
{
    if (const TypeRecord* native = NativeTypeOfEngineClass(type))
        return ScriptingWrapperFor(gameObject.QueryComponentByType(*native));
    return FindComponentByManagedType(gameObject, type, false, true, 0);
}
