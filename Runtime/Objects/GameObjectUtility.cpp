/*
 * Adds components to game objects, and decides beforehand whether adding or removing one is
 * allowed. Adding has two phases: CanAddComponentRecursive checks every rule and builds a list of
 * the requested component and what it requires, without touching the object, and then
 * AddComponentWithChecks creates the entries in that order through AddSingleComponent. Adding by
 * name and the helpers that create game objects end in the same path, while AddComponentUnchecked
 * skips the planning. Refusals are reported as text through an optional error string. The
 * remaining code tests whether other components still depend on one that is to be removed.
 */
#include "Runtime/Objects/CoreClassIDs.h"
#include "Runtime/Objects/GameObjectUtility.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"

#include <cstdarg>
#include <cstring>

namespace
{
constexpr int32_t kComponentClassID = CoreClassPersistentID("Component");
constexpr int32_t kPlainTransformClassID = 4;
// The class id used for every script component added here. Which script it is comes from the
// separate script class, so code that compares components must not rely on this id alone.
constexpr int32_t kBehaviourClassID = 114;
constexpr int32_t kRectTransformClassID = CoreClassPersistentID("RectTransform");
// Tested together with IsPersistent when a component is added. The bit alone does not block
// anything.
constexpr uint32_t kGeneratedPrefabHideFlag = 8;
constexpr char kEnginePrefix[] = "NimboEngine.";

// Callers that do not want a message pass null. Existing text is replaced, not extended, which
// matters to callers that collect several messages.
void SetError(core::string* error, const core::string& text)
{
    if (error != nullptr)
        *error = text;
}

// An unknown class id gives the undefined index, so callers need no null check of their own.
uint32_t TypeIndexOfClass(int32_t classID)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    return type != nullptr ? type->runtimeTypeIndex : kUndefinedRuntimeTypeIndex;
}

// True for the class itself and its descendants, because a type range covers a whole branch of the
// class tree.
bool ClassInRangeOf(int32_t classID, int32_t rangeClassID)
{
    return TypeRangeByPersistentID(rangeClassID).Contains(TypeIndexOfClass(classID));
}

// Reads the type index stored in each pair, so the components themselves are not touched. A
// derived component counts as a match.
bool HasComponentInRange(const GameObject& go, int32_t classID)
{
    const TypeRange range = TypeRangeByPersistentID(classID);
    for (const ComponentPair& pair : go.GetComponentContainer())
        if (range.Contains(pair.typeIndex))
            return true;
    return false;
}

const char* GameObjectName(const GameObject& go)
{
    return go.GetName();
}

// Checked downcast that also accepts null. The type test comes first because static_cast would not
// notice a wrong type.
MonoBehaviour* AsMonoBehaviour(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(*TypeOf<MonoBehaviour>())
               ? static_cast<MonoBehaviour*>(component)
               : nullptr;
}
const MonoBehaviour* AsMonoBehaviour(const Component* component)
{
    return AsMonoBehaviour(const_cast<Component*>(component));
}

// The managed class that stands for a component: its script class, else its native class's.
ScriptingClassPtr ManagedClassOfComponent(const Component& component)
{
    if (const MonoBehaviour* behaviour = AsMonoBehaviour(&component))
        if (behaviour->GetScriptingClass() != nullptr)
            return behaviour->GetScriptingClass();
    return GetScriptingClassForTypeIndex(component.GetRuntimeTypeIndex());
}

// Tells whether a planned entry would meet a managed requirement, either by its script class or by
// the managed class that stands for its native type.
bool EntryProvides(const ComponentPlanEntry& entry, ScriptingClassPtr type)
{
    if (ScriptingClassIsOrDerivesFrom(entry.scriptClass, type))
        return true;
    return ScriptingClassIsOrDerivesFrom(
        GetScriptingClassForTypeIndex(TypeIndexOfClass(entry.classID)), type);
}

// "'A' or 'B'": the concrete classes that could satisfy an abstract requirement.
core::string ConcreteDescendantNames(int32_t classID)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindAllDerivedClassIDs(classID, ids, true);
    core::string names;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i != 0)
            names += " or ";
        names += Format("'%s'", PersistentIDToClassName(ids[i]));
    }
    return names;
}

// An abstract requirement cannot be created automatically, so the error lists concrete classes the
// user could add first. An unknown class passes here and is rejected later, in
// CanAddComponentRecursive.
bool CheckRequiredClassNotAbstract(const GameObject& go, int32_t classID, core::string* error)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    if (type == nullptr || !type->isAbstract)
        return true;
    SetError(
        error,
        Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
               ConcreteDescendantNames(classID).c_str(), GameObjectName(go)));
    return false;
}

// Folds just A to Z and leaves other bytes as they are. Different lengths need no special case:
// for "ab" and "abc" the third step compares 0 with 'c' and returns false. Both pointers must be
// non-null.
bool EqualsIgnoringASCIICase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

// Finding a type by name is not enough, since the name may belong to something that is not a
// component. That case gives null as well.
const TypeRecord* ComponentClassNamed(const char* name)
{
    const TypeRecord* type = FindTypeByName(name);
    return type != nullptr && type->IsDerivedFrom(*TypeOf<Component>()) ? type : nullptr;
}

// Handles the managed requirements of a script. Each must be met by an entry in visited or by a
// component on the object; otherwise it is planned through CanAddComponentRecursive, which may
// call back into this function. The script being added is already in visited, so it can meet its
// own requirement.
bool CheckScriptRequiredComponents(GameObject& go, ScriptingClassPtr scriptClass, ComponentPlan& plan,
                                   ComponentPlan& visited, core::string* error)
{
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    // A script without requirements has nothing to check, so this counts as success.
    if (!GetRequiredManagedTypes(scriptClass, required))
        return true;
    for (ScriptingClassPtr type : required)
    {
        if (type == nullptr)
            continue;
        bool provided = false;
        for (const ComponentPlanEntry& entry : visited)
            provided = provided || EntryProvides(entry, type);
        for (const ComponentPair& pair : go.GetComponentContainer())
            provided =
                provided || (pair.component != nullptr &&
                             ScriptingClassIsOrDerivesFrom(ManagedClassOfComponent(*pair.component), type));
        if (provided)
            continue;

        int32_t classID;
        ScriptingClassPtr requiredScriptClass = nullptr;
        // A required type is taken as native only if its namespace matches the engine's, ignoring
        // case, and its name is a registered component class. Everything else is looked up as a
        // script.
        const TypeRecord* native = EqualsIgnoringASCIICase(ScriptingClassGetNamespace(type), "NimboEngine")
                                       ? ComponentClassNamed(ScriptingClassGetName(type))
                                       : nullptr;
        if (native != nullptr)
            classID = native->persistentTypeID;
        else
        {
            MonoScript* script = GetScriptForClass(type);
            // Without a MonoScript there is nothing to create, so the requirement is passed over
            // and the add goes on.
            if (script == nullptr)
                continue;
            classID = kBehaviourClassID;
            requiredScriptClass = GetScriptingClassOfScript(script);
        }
        // The abstract check runs first because its message names usable classes, while the
        // recursive call would merely say that the class is abstract.
        if (!CheckRequiredClassNotAbstract(go, classID, error) ||
            !CanAddComponentRecursive(go, classID, requiredScriptClass, plan, visited, error))
            return false;
    }
    return true;
}

// Reads names up to a null pointer. A name that fails is logged as an error and the next is still
// tried, so one bad name does not block the others. The caller owns the va_start and va_end pair.
void AddComponentsByNameV(GameObject& go, const char* first, va_list names)
{
    if (first == nullptr)
        return;
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        core::string error;
        if (AddComponentByName(go, name, &error) == nullptr)
            ReportLogMessage(error, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    }
}

// Shared by both creation functions. The name is set after Reset, and activation comes last, so
// the object has its defaults and name and has been through AwakeFromLoad before it becomes
// active. Returns null if the object cannot be produced.
GameObject* NewGameObject(const char* name, bool activate, bool setHideFlags, uint32_t hideFlags)
{
    GameObject* go = static_cast<GameObject*>(
        Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (go == nullptr)
        return nullptr;
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name);
    go->AwakeFromLoad(kDidLoadFromCode);
    if (activate)
        go->Activate();
    return go;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Rules against the existing components

Component* GameObject::FindConflictingComponent(int32_t classID) const
{
    // The outer loop runs over the components, so the result is the first conflicting one in list
    // order. A conflict entry also covers classes derived from it.
    const std::vector<int32_t>& conflicts = GetConflictingComponents(classID);
    for (const ComponentPair& pair : m_Component)
        for (int32_t conflict : conflicts)
            if (TypeRangeByPersistentID(conflict).Contains(pair.typeIndex))
                return pair.component;
    return nullptr;
}

bool GameObject::CanAddAnotherComponent(int32_t classID) const
{
    // Derived classes count as duplicates: a RectTransform on the object blocks a second Transform
    // unless multiples are allowed. The reverse does not hold, since a plain Transform lies
    // outside the RectTransform range.
    if (HasComponentInRange(*this, classID) && !IsMultipleComponentAllowed(classID))
        return false;
    return FindConflictingComponent(classID) == nullptr;
}

// Walks the hierarchy depth first, parent before children, and appends to out without clearing it.
// An inactive object contributes nothing when includeInactive is false, but its children are still
// visited and judged by their own state. Without a transform the walk ends here.
void GameObject::GetComponentsInChildren(bool includeInactive, const TypeRecord& type,
                                         dynamic_array<Component*>& out) const
{
    if (includeInactive || IsActive())
        for (const ComponentPair& pair : m_Component)
            if (type.GetRange().Contains(pair.typeIndex))
                out.push_back(pair.component);
    if (const Transform* transform = static_cast<const Transform*>(FindTransform()))
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (const GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->GetComponentsInChildren(includeInactive, type, out);
}

// ---------------------------------------------------------------------------------------------
// Planning

bool CheckScriptCanBeAdded(const MonoScript& script, core::string* error)
{
    const int32_t code = script.GetScriptCheckCode();
    const char* name = script.GetName();
    const char* format = nullptr;
    if (code == kScriptUsable)
        return true;
    if (code == kScriptFileNameMismatch)
        format = "Can't add script behaviour %s. The scripts file name does not match the name of the class "
                 "defined "
                 "in the script!";
    else if (script.IsEditorScript())
        format =
            "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be "
            "outside the 'Editor' folder.";
    else if (code == kScriptNotCompiled)
        format =
            "Script %s has not finished compilation yet. Please wait until compilation of the script has "
            "finished and try again.";
    else if (code == kScriptAbstract)
        format = "Can't add script behaviour %s. The script class can't be abstract!";
    else if (code == kScriptInterface)
        format = "Can't add script behaviour %s. The script can't be an interface!";
    else if (code == kScriptGeneric)
        format = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    else
        format = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    // Every format above takes exactly one %s, the script name. A new message has to keep to that.
    SetError(error, Format(format, name));
    return false;
}

// Enforces classes that allow one instance per object. The restriction may come from a base class,
// so siblings block each other: if Base restricts, and A and B derive from it, adding B next to A
// is refused.
bool CheckDisallowMultipleScript(const GameObject& go, ScriptingClassPtr scriptClass, core::string* error)
{
    ScriptingClassPtr restricting = GetOneInstanceRestrictingClass(scriptClass);
    if (restricting == nullptr)
        return true;
    for (const ComponentPair& pair : go.GetComponentContainer())
    {
        const MonoBehaviour* existing = AsMonoBehaviour(pair.component);
        if (existing == nullptr || !ScriptingClassIsOrDerivesFrom(existing->GetScriptingClass(), restricting))
            continue;
        const char* scriptName = ScriptingClassGetName(scriptClass);
        const char* existingName = ScriptingClassGetName(existing->GetScriptingClass());
        // The longer text is for restrictions that the existing component inherits. With A present
        // and Base restricting, A differs from Base, so the message also names Base as the class
        // limited to one.
        if (existing->GetScriptingClass() == restricting)
            SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                   scriptName, go.GetName(), existingName));
        else
            SetError(error,
                     Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA "
                            "GameObject can only contain one '%s' component.",
                            scriptName, go.GetName(), existingName, ScriptingClassGetName(restricting)));
        return false;
    }
    return true;
}

// Checks one component, then everything it requires, depth first. visited holds entries that have
// been started and plan those that are finished, so plan lists requirements before the components
// that need them. On failure both lists may be partly filled and should be thrown away.
bool CanAddComponentRecursive(GameObject& go, int32_t classID, ScriptingClassPtr scriptClass,
                              ComponentPlan& plan, ComponentPlan& visited, core::string* error)
{
    const char* className = PersistentIDToClassName(classID);
    const char* goName = GameObjectName(go);
    if (go.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    const TypeRecord* type = FindTypeByPersistentID(classID);
    if (type == nullptr || !ClassInRangeOf(classID, kComponentClassID))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className));
        return false;
    }
    if (const Component* existing = go.FindConflictingComponent(classID))
    {
        SetError(error,
                 Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived "
                        "component!",
                        className, goName, existing->GetClassName()));
        return false;
    }
    // The check above covers components already on the object. This one covers components planned
    // in the same request, which are not attached yet.
    for (const ComponentPlanEntry& entry : visited)
        for (int32_t conflict : GetConflictingComponents(classID))
            if (ClassInRangeOf(entry.classID, conflict))
            {
                SetError(error,
                         Format("Can't add component '%s' to %s because it conflicts with the '%s' derived "
                                "component!",
                                className, goName, PersistentIDToClassName(conflict)));
                return false;
            }
    // Conflicts with existing components were ruled out above, so a refusal here means a duplicate
    // of a class that allows just one.
    if (!go.CanAddAnotherComponent(classID))
    {
        SetError(error,
                 Format("Can't add component '%s' to %s because such a component is already added to the "
                        "game object!",
                        className, goName));
        return false;
    }
    if (go.IsPersistent() && (go.GetHideFlags() & kGeneratedPrefabHideFlag) != 0)
    {
        SetError(
            error,
            Format("Can't add component '%s' to %s because the game object is a generated prefab and can "
                   "only be modified through an AssetPostprocessor.",
                   className, goName));
        return false;
    }
    if (type->isAbstract)
    {
        SetError(error,
                 Format("Cannot add component of type '%s' because it is abstract. Add component of type "
                        "that is derived from '%s' instead.",
                        className, className));
        return false;
    }

    // Recorded before the requirements are examined, so that circular ones end. If A requires B
    // and B requires A, then adding A visits A and B, B finds A in visited, and the plan becomes
    // B, A.
    visited.push_back({classID, scriptClass});

    // A requirement is met by the class or a descendant, on the object or in visited. A
    // RectTransform, for instance, satisfies a need for Transform.
    for (int32_t required : GetRequiredComponents(classID))
    {
        if (HasComponentInRange(go, required))
            continue;
        bool planned = false;
        for (const ComponentPlanEntry& entry : visited)
            planned = planned || ClassInRangeOf(entry.classID, required);
        if (planned)
            continue;
        if (!CheckRequiredClassNotAbstract(go, required, error))
            return false;
        if (!CanAddComponentRecursive(go, required, nullptr, plan, visited, error))
            return false;
    }

    // Script rules apply to this class id alone. If no MonoScript is found for the class, the
    // usability check is skipped, but the single-instance and requirement checks still run.
    if (classID == kBehaviourClassID)
    {
        if (const MonoScript* script = GetScriptForClass(scriptClass))
            if (!CheckScriptCanBeAdded(*script, error))
                return false;
        if (!CheckDisallowMultipleScript(go, scriptClass, error))
            return false;
        if (!CheckScriptRequiredComponents(go, scriptClass, plan, visited, error))
            return false;
    }
    // Added after all requirements, which puts the component first asked for at the end of the
    // plan. AddComponentWithChecks relies on that for its return value.
    plan.push_back({classID, scriptClass});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Creating

Component* CreateComponentOfClass(int32_t classID, core::string* error)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    Object* object = type != nullptr && type->IsDerivedFrom(*TypeOf<Component>())
                         ? Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)
                         : nullptr;
    if (object == nullptr)
    {
        SetError(error, Format("Failure to create component of type '%s' (0x%08X)",
                               PersistentIDToClassName(classID), static_cast<uint32_t>(classID)));
        return nullptr;
    }
    object->Reset();
    return static_cast<Component*>(object);
}

// Attaches a component with no rule checks, no required components and no kOnDidAddComponent
// message. Callers have to make sure that the addition is valid. Returns null if creation fails.
Component* AddComponentUnchecked(GameObject& go, int32_t classID)
{
    Component* component = CreateComponentOfClass(classID, nullptr);
    if (component == nullptr)
        return nullptr;
    go.AttachComponent(*component);
    // CreateComponentOfClass has already reset the component once. This second Reset runs with the
    // component attached to its game object.
    component->Reset();
    component->PostReset();
    component->AwakeFromLoad(kDidLoadFromCode);
    return component;
}

// Carries out one plan entry. The order is attach, assign the script, reset, settle the
// transforms, announce, awake. Returns null if creation fails or the component disappears while
// its script is being assigned.
Component* AddSingleComponent(GameObject& go, int32_t classID, ScriptingClassPtr scriptClass,
                              MonoScript* script, core::string* error)
{
    // An exact query, so just a plain Transform blocks here. A RectTransform on the object does
    // not.
    if (classID == kPlainTransformClassID && go.QueryComponentExactType(*TypeOf<Transform>()) != nullptr)
    {
        SetError(error, Format("Can't add a %s component because one is already added.",
                               PersistentIDToClassName(classID)));
        return nullptr;
    }
    Component* component = CreateComponentOfClass(classID, error);
    if (component == nullptr)
        return nullptr;
    go.AttachComponent(*component);

    if (MonoBehaviour* behaviour = AsMonoBehaviour(component))
    {
        // The id is taken while the pointer is surely valid. After the script is set, the
        // component is looked up by id, because reading through the pointer could touch freed
        // memory.
        const InstanceID id = behaviour->GetInstanceID();
        // A known MonoScript is assigned by instance id. Otherwise the behaviour gets the class
        // directly.
        if (script != nullptr)
            behaviour->SetScript(script->GetInstanceID());
        else
            behaviour->SetScriptingClass(scriptClass);
        // Giving a script may run managed code that destroys the component.
        if (Object::IDToPointer(id) != behaviour)
            return nullptr;
    }

    component->Reset();
    component->PostReset();
    // Runs after the new transform is attached and reset but before the announcement, so receivers
    // of kOnDidAddComponent see the transforms already settled.
    if (classID == kPlainTransformClassID || classID == kRectTransformClassID)
        go.EnsureSingleTransform(classID == kPlainTransformClassID, true);

    MessageData data;
    data.SetData(component, TypeOf<Component>());
    // Sent before the kDidLoadFromCode awake below, so receivers must not expect that step to have
    // run.
    go.SendMessageAny(kOnDidAddComponent, data);
    component->AwakeFromLoad(kDidLoadFromCode);
    return component;
}

// Nothing is created unless the whole plan passes. The result is that of the last entry, the
// requested component, and it is null if that one fails, even when its requirements were added.
Component* AddComponentWithChecks(GameObject& go, int32_t classID, ScriptingClassPtr scriptClass,
                                  core::string* error)
{
    ComponentPlan plan(kMemTempAlloc);
    ComponentPlan visited(kMemTempAlloc);
    if (!CanAddComponentRecursive(go, classID, scriptClass, plan, visited, error))
        return nullptr;
    Component* last = nullptr;
    for (const ComponentPlanEntry& entry : plan)
    {
        MonoScript* script =
            entry.scriptClass != nullptr ? GetScriptForClass(entry.scriptClass) : nullptr;
        // Each entry writes to its own string because SetError overwrites. Appending afterwards
        // keeps the messages of several failed entries, along with any text the caller's string
        // already held.
        core::string entryError;
        last = AddSingleComponent(go, entry.classID, entry.scriptClass, script, &entryError);
        if (error != nullptr)
            *error += entryError;
    }
    return last;
}

// Looks for a native component first and a script second, so a native component wins when both
// share a name. A native type that is not a component does not end the search, as a script may
// still have that name.
Component* AddComponentByName(GameObject& go, const char* name, core::string* error)
{
    if (name == nullptr)
        name = "";
    // The comparison is case-sensitive, and sizeof - 1 leaves out the terminator. For
    // "NimboEngine.Transform" the pointer moves 12 characters, to "Transform".
    if (std::strncmp(name, kEnginePrefix, sizeof(kEnginePrefix) - 1) == 0)
        name += sizeof(kEnginePrefix) - 1;
    const TypeRecord* type = FindTypeByName(name);
    if (type != nullptr && type->IsDerivedFrom(*TypeOf<Component>()))
        return AddComponentWithChecks(go, type->persistentTypeID, nullptr, error);
    if (MonoScript* script = FindScriptForClassName(name))
        return AddComponentWithChecks(go, kBehaviourClassID, GetScriptingClassOfScript(script), error);
    // Two causes end up here: the name is unknown, or it names a type that is not a component and
    // no script matches either.
    if (type == nullptr)
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

// The list must end with a null pointer. Arguments after first are read as const char*, so pass
// nullptr rather than a plain 0, which may have a different size.
void AddComponentsByName(GameObject& go, const char* first, ...)
{
    va_list names;
    va_start(names, first);
    AddComponentsByNameV(go, first, names);
    va_end(names);
}

// The new object is active before its components are added, and its hide flags are left alone. A
// component that fails is logged and the object is still returned. The name list must end with a
// null pointer.
GameObject* CreateGameObjectWithComponents(const char* name, const char* first, ...)
{
    GameObject* go = NewGameObject(name, true, false, 0);
    if (go == nullptr)
        return nullptr;
    va_list names;
    va_start(names, first);
    AddComponentsByNameV(*go, first, names);
    va_end(names);
    return go;
}

// Differs from the function above in that the caller chooses activation, and the given hide flags
// are set even when they are 0. The flags are in place before any component is attached.
GameObject* CreateGameObject(const char* name, bool activate, uint32_t hideFlags, const char* first, ...)
{
    GameObject* go = NewGameObject(name, activate, true, hideFlags);
    if (go == nullptr)
        return nullptr;
    va_list names;
    va_start(names, first);
    AddComponentsByNameV(*go, first, names);
    va_end(names);
    return go;
}

// ---------------------------------------------------------------------------------------------
// Removing

core::string GetComponentDisplayName(const Component& component)
{
    if (const MonoBehaviour* behaviour = AsMonoBehaviour(&component))
        return core::string(behaviour->GetScriptClassName()) + " (Script)";
    return component.GetClassName();
}

// Checks whether the other components can do without this one. replacementClassID names a class
// that will take its place, or is -1 for none. A component without an owner, or missing from its
// owner's list, gives false with no error text.
bool CanRemoveComponent(const Component& component, int32_t replacementClassID, core::string* error)
{
    const GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) == -1)
        return false;
    // Matches the exact class. A RectTransform gets past this test and is judged by its
    // dependants.
    if (component.GetTypeRecord() == TypeOf<Transform>())
    {
        SetError(
            error,
            Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                   "please call 'Destroy' on the game object instead. Destroying the transform component "
                   "is not allowed.",
                   go->GetName()));
        return false;
    }

    const int32_t removedID = component.GetTypeRecord()->persistentTypeID;
    const MonoBehaviour* removedScript = AsMonoBehaviour(&component);
    const ScriptingClassPtr removedManaged = ManagedClassOfComponent(component);
    // Null when there is no replacement. It is consulted below for the managed requirements of
    // scripts, not for native ones.
    const ScriptingClassPtr replacementManaged =
        replacementClassID != -1
            ? GetScriptingClassForTypeIndex(TypeIndexOfClass(replacementClassID))
            : nullptr;
    core::string dependants;
    // Counts the component itself as well, so 2 means that another of its kind would remain.
    int sameKind = 0;
    auto collect = [&dependants](const core::string& name)
    {
        if (!dependants.empty())
            dependants += ", ";
        dependants += name;
    };
    for (const ComponentPair& pair : go->GetComponentContainer())
    {
        const Component* c = pair.component;
        if (c == nullptr)
            continue;
        const int32_t id = c->GetTypeRecord()->persistentTypeID;
        const MonoBehaviour* script = AsMonoBehaviour(c);
        // Scripts are of one kind only when their classes are: any two share the native class.
        if (removedScript != nullptr
                ? script != nullptr && script->GetScriptingClass() == removedScript->GetScriptingClass()
                : id == removedID)
            ++sameKind;
        if (c == &component)
            continue;
        // Native requirements are compared by exact class id here. A component is listed once for
        // each entry that matches.
        for (int32_t required : GetRequiredComponents(id))
            if (required == removedID)
                collect(c->GetClassName());
        if (script == nullptr)
            continue;
        dynamic_array<ScriptingClassPtr> types(kMemTempAlloc);
        if (!GetRequiredManagedTypes(script->GetScriptingClass(), types))
            continue;
        for (ScriptingClassPtr type : types)
        {
            // A requirement matters only if the component being removed is one that meets it.
            if (type == nullptr || !ScriptingClassIsOrDerivesFrom(removedManaged, type))
                continue;
            bool providedElsewhere = ScriptingClassIsOrDerivesFrom(replacementManaged, type);
            // Looks for a substitute among the other components. The dependent script is left out
            // along with the one being removed, so it cannot stand in for its own requirement.
            for (const ComponentPair& other : go->GetComponentContainer())
                providedElsewhere =
                    providedElsewhere ||
                    (other.component != nullptr && other.component != &component && other.component != c &&
                     ScriptingClassIsOrDerivesFrom(ManagedClassOfComponent(*other.component), type));
            if (!providedElsewhere)
                collect(core::string(script->GetScriptClassName()) + " (Script)");
        }
    }
    // Dependants block the removal only if no other of the same kind stays behind. With two copies
    // and one dependant, sameKind is 2 and either copy may go; with one copy it is 1 and the
    // removal is refused, naming the dependants separated by commas.
    if (!dependants.empty() && sameKind < 2)
    {
        SetError(error, Format("Can't remove %s because %s depends on it",
                               GetComponentDisplayName(component).c_str(), dependants.c_str()));
        return false;
    }
    // Clears text left from an earlier call, so after success the string is empty.
    SetError(error, "");
    return true;
}
