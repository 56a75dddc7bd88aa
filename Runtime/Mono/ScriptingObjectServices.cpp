/*
 * Carries out script requests on engine objects: creating scriptable objects, destroying,
 * unloading, searching and sending messages. The creation functions share one path: a bare native
 * behaviour is produced, BindScript ties it to its class and managed instance, and ResetAndAwake
 * initialises it. The message functions all end in SendToScripts, which runs user code that may
 * destroy any object, so they keep instance ids across calls and look them up again before going
 * on.
 */
#include "Runtime/Mono/ScriptingObjectServices.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

namespace
{
constexpr const char* kSourceFileScriptingObjectServices = "Runtime/Mono/ScriptingObjectServices";
// Destruction runs in the fixed-step pass and in the passes after Update and LateUpdate; 64 is
// passed on as the callers always have, though no pass selects it.
constexpr int32_t kDestroyDelayedCallMode = 67;
// Tested as a bit, so it also matches combined flags: an object with flags 6 is hidden from the
// search (6 & 4 = 4), one with flags 3 is not.
constexpr uint32_t kHideFlagsNotFoundByFind = 4;

void ReportScriptingObjectServices(const core::string& message, int32_t mode, int32_t instanceID)
{
    ReportLogMessage(message, 0, kSourceFileScriptingObjectServices, 0, mode, instanceID, 0, 0);
}

int32_t ScriptTypeOf(const MonoBehaviour& behaviour)
{
    // The cached script data is preferred; the script asset is asked only when there is no cache.
    // A behaviour with neither counts as not initialized and therefore not as a scriptable object.
    if (const MonoScriptCache* cache = behaviour.GetHostState().scriptCache)
        return cache->scriptType;
    const MonoScript* script = behaviour.GetScript();
    return script != nullptr ? script->GetScriptType() : kScriptTypeNotInitialized;
}

bool IsScriptableObject(const Object& object)
{
    // The type test has to come first, because the cast to MonoBehaviour is valid only after it.
    return object.IsDerivedFrom(*TypeOf<MonoBehaviour>()) &&
           ScriptTypeOf(static_cast<const MonoBehaviour&>(object)) == kScriptTypeScriptableObjectDerived;
}

// A native behaviour without a game object, as scripts make them.
MonoBehaviour* NewScriptableBehaviour()
{
    Object* object = Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    return static_cast<MonoBehaviour*>(object);
}

// A native behaviour has no script yet, so the script is stored first, as a read from a file
// does: otherwise a scriptable-object script would be refused as it is on a game object.
void BindScript(MonoBehaviour& behaviour, ScriptingClassPtr klass, MonoScript* script, ScriptingObjectPtr existing)
{
    // A class without a script asset is bound directly by class. In both branches a non-null
    // existing object is handed on to become the managed side of the behaviour.
    if (script == nullptr)
    {
        MonoBehaviourSetScriptClass(behaviour, klass, existing);
        return;
    }
    behaviour.SetScriptFields(script->GetInstanceID(), nullptr);
    MonoBehaviourSetScript(behaviour, script->GetInstanceID(), existing);
}

MonoScript* ScriptOfClass(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
}

void ResetAndAwake(MonoBehaviour& behaviour, bool awake)
{
    // Default values are set before the awake step, so code that runs on awakening finds them in
    // place. Without awake the behaviour stays reset but not awakened.
    behaviour.Reset();
    behaviour.PostReset();
    if (awake)
        behaviour.AwakeFromLoad(kDidLoadFromCode);
}

int32_t DestroyDelayed(Object* object, void*)
{
    DestroyObjectChecked(object, false);
    return 1;
}

void DisableBehaviours(GameObject& gameObject)
{
    // The count is read again on each pass, so the index stays within range if disabling a
    // component changes the list.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(*TypeOf<Behaviour>()))
            component.SetEnabled(false);
    }
}

Transform* TransformOfScriptingObjectServices(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.QueryComponentByType(*TypeOf<Transform>()));
}

bool IsFoundInScene(Object& object)
{
    // The order of the tests matters. Persistent objects are assets and never belong to a scene;
    // game objects answer for themselves; other objects that are not components have no owner to
    // ask and count as found.
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(*TypeOf<GameObject>()))
        return static_cast<GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(*TypeOf<Component>()))
        return true;
    // Scriptable objects are MonoBehaviours and so pass as components, but they have no game
    // object. Without this test the owner check below would reject them all.
    if (IsScriptableObject(object))
        return true;
    GameObject* owner = static_cast<Component&>(object).GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}

void WarnIfSendingIsRestricted()
{
    // Only warns: the callers go on and deliver the message all the same.
    if ((GetRestrictedOperations() & kRestrictSendMessage) != 0)
        WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
}

// The component loop of every send; stops, answering true, once a call destroyed the game object.
bool SendToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value)
{
    // Ids are taken before the calls because a receiver can destroy the game object or its own
    // behaviour, after which the references must not be used.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        // Compares for the exact type, since only script components can receive a message; the
        // cast below depends on it.
        if (component.GetTypeRecord() != TypeOf<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetCachedScriptingObject() == nullptr)
            continue;
        const ScriptingMethodHandle method = MonoBehaviourFindMethod(behaviour, methodName);
        if (method.IsNull())
            continue;
        // Set before the call, so a method that throws still counts as a receiver.
        found = true;
        const InstanceID behaviourID = behaviour.GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = MonoBehaviourCallMethodWithValue(behaviour, method, value, true, &exception);
        // An exception is logged against the behaviour and the loop moves on to the next
        // component. A result can start a coroutine only if the id still leads to this same
        // behaviour, as the call may have destroyed it.
        if (exception != nullptr)
            LogScriptingException(exception, behaviourID);
        else if (result != nullptr && Object::IDToPointer(behaviourID) == &behaviour)
            MonoBehaviourStartCoroutineIfEnumerator(behaviour, method, result);
        // Has to run before the loop condition, which would otherwise read the component count of
        // a destroyed game object.
        if (Object::IDToPointer(gameObjectID) == nullptr)
            return true;
    }
    return found;
}

InstanceID ParentTransformID(const Transform& transform)
{
    // 0 stands for no parent and ends the upward walk in SendMessageUpwardsFromGameObject.
    return transform.GetParent() != nullptr ? transform.GetParent()->GetInstanceID() : 0;
}
} // namespace

ScriptingObjectPtr CreateScriptableObjectByName(const char* className)
{
    MonoManager* manager = GetMonoManager();
    MonoScript* script = manager != nullptr && className != nullptr ? manager->FindScriptByClassName(className) : nullptr;
    // Keeps the messages below printable when the caller passed null, which is reported as a
    // missing script.
    const char* name = className != nullptr ? className : "";
    if (script == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created because there is no script with that name.", name));
        return nullptr;
    }
    // The checks go from lookup to kind to loaded class, so each refusal names the first cause.
    // All of them come before the native object is made, which leaves nothing to clean up on
    // refusal.
    if (script->GetScriptType() != kScriptTypeScriptableObjectDerived)
    {
        // The doubled word is the message's own.
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                           "ScriptableObject.",
                           name));
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", name));
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptableBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    BindScript(*behaviour, script->GetScriptClass(), script, nullptr);
    ResetAndAwake(*behaviour, true);
    // The managed instance is read back from the behaviour, where binding put it.
    return behaviour->GetCachedScriptingObject();
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingTypePtr type, bool awake)
{
    const ScriptingClassPtr klass = type != nullptr ? ScriptingTypeToClass(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptableBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    // ScriptOfClass may answer null for a class with no script asset; BindScript then binds by
    // class alone.
    BindScript(*behaviour, klass, ScriptOfClass(klass), nullptr);
    ResetAndAwake(*behaviour, awake);
    return behaviour->GetCachedScriptingObject();
}

void BindScriptableObjectCreatedWithNew(ScriptingObjectPtr object)
{
    // An object that already has its native side is left as it is, so a repeated call neither
    // warns nor binds twice.
    if (object == nullptr || ScriptingWrapperGetNativeObject(object) != nullptr)
        return;
    const ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    const char* classNamespace = ScriptingClassGetNamespace(klass);
    const char* className = ScriptingClassGetName(klass);
    // The namespace and its dot appear only when there is one: class Settings in namespace Game
    // gives "Game.Settings must be instantiated ... instead of new Settings", and without a
    // namespace just "Settings must be ...".
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                         classNamespace, classNamespace[0] != '\0' ? "." : "", className, className));
    MonoBehaviour* behaviour = NewScriptableBehaviour();
    if (behaviour == nullptr)
        return;
    // Passing the object itself keeps the instance the script already holds, so the native side is
    // attached to that one and not to a new instance.
    BindScript(*behaviour, klass, ScriptOfClass(klass), object);
    ResetAndAwake(*behaviour, true);
}

void DestroyObjectFromScripting(InstanceID instanceID, float delay)
{
    Object* object = InstanceIDToObject(instanceID);
    if (object == nullptr)
        return;
    // A zero or negative delay disables the behaviours concerned now, because the destruction
    // itself is still only queued. With a positive delay they keep running until then.
    if (delay <= 0.0f)
    {
        if (object->IsDerivedFrom(*TypeOf<Behaviour>()))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFrom(*TypeOf<GameObject>()))
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            DisableBehaviours(gameObject);
            // Goes one level down: behaviours on the game object and on its direct children are
            // disabled, those of grandchildren are not touched here.
            if (Transform* transform = TransformOfScriptingObjectServices(gameObject))
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableBehaviours(*child);
        }
    }
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CallDelayed(&DestroyDelayed, object, delay, nullptr, 0.0f, nullptr, kDestroyDelayedCallMode);
}

void DestroyImmediateFromScripting(Object* object, bool /*allowDestroyingAssets*/)
{
    // Same checked destruction as the queued one, but made within this call, so the caller must
    // not rely on the pointer afterwards.
    DestroyObjectChecked(object, false);
}

void UnloadAssetChecked(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        ReportScriptingObjectServices("UnloadAsset can only be used on assets;", kLogModeError, object->GetInstanceID());
        return;
    }
    // The bundle type is looked up by id and may be unregistered; the null test then drops that
    // part of the condition.
    const TypeRecord* bundle = FindTypeByPersistentID(kAssetBundleClassID);
    // Refuses game objects, asset bundles and components. Scriptable objects derive from Component
    // natively, yet they are individual assets, so they are exempted.
    const bool refused = object->IsDerivedFrom(*TypeOf<GameObject>()) ||
                         (bundle != nullptr && object->IsDerivedFrom(*bundle)) ||
                         (object->IsDerivedFrom(*TypeOf<Component>()) && !IsScriptableObject(*object));
    if (refused)
    {
        ReportScriptingObjectServices("UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components "
               "or AssetBundles",
               kLogModeError, object->GetInstanceID());
        return;
    }
    // Deleted without forgetting the file, so that the next dereference loads it again.
    DeleteObjectLocked(object);
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingTypePtr type, int32_t mode)
{
    const ScriptingClassPtr klass = type != nullptr ? ScriptingTypeToClass(type) : nullptr;
    // Both type errors answer null, whereas a valid type without matches goes on to the array
    // conversion with zero elements.
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const TypeRecord* nativeType = ScriptingClassToNativeType(klass);
    if (nativeType == nullptr)
    {
        ErrorString(core::string("FindAllObjectsOfType: The type has to be derived from NimboEngine.Object. Type is ") +
                    ScriptingClassGetName(klass) + ".");
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(*nativeType, objects, true);
    dynamic_array<ScriptingObjectPtr> kept(kMemTempAlloc);
    // Each object adds at most one wrapper, so this capacity suffices for the whole loop.
    kept.reserve(objects.size());
    for (Object* object : objects)
    {
        // kFindAllObjects skips both filters, kFindObjectsIncludingAssets applies only the hide
        // flag, and kFindSceneObjects applies the hide flag and the scene test.
        if (mode != kFindAllObjects && (object->GetHideFlags() & kHideFlagsNotFoundByFind) != 0)
            continue;
        if (mode == kFindSceneObjects && !IsFoundInScene(*object))
            continue;
        ScriptingObjectPtr wrapper = ScriptingWrapperFor(object);
        // The native search is too broad for scripts, since different script classes share the
        // native type MonoBehaviour. Comparing the managed class narrows the list to the type
        // asked for.
        if (wrapper != nullptr && ScriptingClassIsOrDerivesFrom(ScriptingObjectGetClass(wrapper), klass))
            kept.push_back(wrapper);
    }
    return ScriptingObjectsToArray(kept.data(), kept.size(), klass);
}

ScriptingObjectPtr GetComponentByTypeName(GameObject& gameObject, const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    const TypeRecord* type = FindTypeByName(typeName, false);
    // A native component type settles the answer here; scripts of the same name are not searched,
    // even if the game object lacks that component.
    if (type != nullptr && type->IsDerivedFrom(*TypeOf<Component>()))
        return ScriptingWrapperFor(gameObject.QueryComponentByType(*type));

    MonoManager* manager = GetMonoManager();
    MonoScript* script = manager != nullptr ? manager->FindScriptByClassName(typeName) : nullptr;
    ScriptingClassPtr klass = script != nullptr ? script->GetScriptClass() : nullptr;
    if (script == nullptr)
    {
        // An empty name would otherwise match a behaviour whose class name is empty too.
        if (typeName[0] == '\0')
            return nullptr;
        // With no script asset of that name, the class is taken from the game object's own
        // behaviours. The loop does not stop at a match, so the last one decides the class.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component& component = gameObject.GetComponentAtIndex(i);
            if (component.IsDerivedFrom(*TypeOf<MonoBehaviour>()) &&
                std::strcmp(static_cast<MonoBehaviour&>(component).GetScriptClassName(), typeName) == 0)
                klass = static_cast<MonoBehaviour&>(component).GetScriptingClass();
        }
    }
    // Also reached when the script was found but has no loaded class; the scan by name is not
    // tried in that case.
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(*TypeOf<MonoBehaviour>()))
            continue;
        ScriptingObjectPtr instance = component.GetCachedScriptingObject();
        // Derived classes count, and component order decides: a request for Enemy returns a Boss
        // instance that comes first, if Boss derives from Enemy.
        if (instance != nullptr && ScriptingClassIsOrDerivesFrom(ScriptingObjectGetClass(instance), klass))
            return instance;
    }
    return nullptr;
}

bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value)
{
    // An inactive game object gets no call and raises no warning, whatever scripts it has.
    if (!gameObject.IsActive())
        return false;
    WarnIfSendingIsRestricted();
    return SendToScripts(gameObject, methodName, value);
}

bool BroadcastMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value)
{
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    // When the game object is inactive this sends nothing, but its children are still visited
    // below and tested on their own.
    bool found = SendMessageToGameObject(gameObject, methodName, value);
    // A receiver may have destroyed the game object and its children with it.
    if (Object::IDToPointer(gameObjectID) == nullptr)
        return found;
    // The list of children is fixed before any child receives the message, so reparenting by a
    // receiver cannot disturb the loop.
    dynamic_array<InstanceID> children(kMemTempAlloc);
    if (Transform* transform = TransformOfScriptingObjectServices(gameObject))
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(GetInstanceIDSafe(transform->GetChild(i).GetGameObjectPtr()));
    for (InstanceID childID : children)
    {
        // Looked up at its turn, because a receiver on an earlier sibling may have destroyed this
        // child.
        Object* child = InstanceIDToObject(childID);
        // The operator |= does not short-circuit, so later children get the message even after a
        // receiver was found.
        if (child != nullptr && child->IsDerivedFrom(*TypeOf<GameObject>()))
            found |= BroadcastMessageToGameObject(*static_cast<GameObject*>(child), methodName, value);
    }
    return found;
}

bool SendMessageUpwardsFromGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value)
{
    // Each parent is taken by id before the calls: a receiver that destroys its own game object
    // takes its Transform with it, and the walk goes on from the parent when that still lives.
    const Transform* transform = TransformOfScriptingObjectServices(gameObject);
    InstanceID parentID = transform != nullptr ? ParentTransformID(*transform) : 0;
    bool found = SendMessageToGameObject(gameObject, methodName, value);
    // For a Wheel under an Axle under a Car, parentID holds the Axle's transform, then the Car's,
    // then 0. The walk also ends at a parent that no longer exists.
    while (parentID != 0)
    {
        Object* object = Object::IDToPointer(parentID);
        if (object == nullptr || !object->IsDerivedFrom(*TypeOf<Transform>()))
            break;
        const Transform& parent = *static_cast<Transform*>(object);
        parentID = ParentTransformID(parent);
        GameObject* owner = parent.GetGameObjectPtr();
        // An inactive parent is passed over without ending the walk, so active ones above it still
        // receive the message.
        if (owner != nullptr && owner->IsActive())
        {
            WarnIfSendingIsRestricted();
            found |= SendToScripts(*owner, methodName, value);
        }
    }
    return found;
}
