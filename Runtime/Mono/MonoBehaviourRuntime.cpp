/*
 * Implements the script side of MonoBehaviour as a set of hooks that InstallMonoBehaviourRuntime
 * places in the engine's runtime tables. Setting a script creates the managed object and retains a
 * MonoScriptCache, whose method slots then decide which manager lists, messages and callbacks the
 * behaviour takes part in. Lifecycle state is kept in HostState: awakeCalled and startCalled are
 * set before the script runs, so nested calls do not repeat Awake or Start. Script code can
 * destroy its own behaviour in a callback, so the managed pointer is saved first and tested with
 * DestroyedMeanwhile before the behaviour is used again. Delayed invokes, engine messages,
 * coroutine starts and field transfer build on the same cache and managed object.
 */
#include "Runtime/Mono/MonoBehaviourRuntime.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Objects/Scripting/ScriptExecutionOrder.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Scripting/ScriptingSerialization.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kBehaviourSourceFile = "Runtime/Mono/MonoBehaviour";

void ReportBehaviourError(const core::string& message, int32_t mode, int32_t instanceID)
{
    ReportLogMessage(message, 0, kBehaviourSourceFile, 0, mode, instanceID, 0, 0);
}

MonoScriptCache* CacheOf(const MonoBehaviour& behaviour)
{
    return behaviour.GetHostState().scriptCache;
}

// A null handle stands for every reason not to call: no cache, an invalid script type or an empty
// slot. Code that finds a method here may therefore rely on CacheOf being non-null.
ScriptingMethodHandle SlotMethod(const MonoBehaviour& behaviour, int slot)
{
    const MonoScriptCache* cache = CacheOf(behaviour);
    return cache != nullptr && IsValidScriptType(cache->scriptType) ? cache->GetMethod(slot) : ScriptingMethodHandle{};
}

bool IsStateMachineBehaviour(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = CacheOf(behaviour);
    return cache != nullptr && cache->isStateMachineBehaviour;
}

// A state machine behaviour counts as active when it is shared between animators or is not
// persistent. A persistent, unshared one gets no Awake, OnEnable or OnDisable through this test.
bool IsActiveStateMachineBehaviour(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = CacheOf(behaviour);
    return cache != nullptr && cache->isStateMachineBehaviour &&
           (cache->sharedBetweenAnimators || !behaviour.IsPersistent());
}

// The script destroyed its own behaviour when its managed object no longer names it.
bool DestroyedMeanwhile(ScriptingObjectPtr managed)
{
    // Callers pass the pointer they saved before running script code. Reading it again from the
    // behaviour would already touch an object that may be gone.
    return managed == nullptr || ScriptingObjectToNative<Object>(managed) == nullptr;
}

bool IsOnActiveGameObject(const MonoBehaviour& behaviour)
{
    const GameObject* owner = behaviour.GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}

// Undoes CreateScriptInstance: the script object is detached and the reference taken with Retain
// is given back. With neither present it does nothing, so it can run before the first script is
// set.
void DropScriptInstance(MonoBehaviour& behaviour)
{
    if (behaviour.GetCachedScriptingObject() != nullptr)
        behaviour.SetCachedScriptingObject(nullptr);
    MonoBehaviour::HostState& state = behaviour.GetHostState();
    if (state.scriptCache != nullptr)
    {
        state.scriptCache->Release();
        state.scriptCache = nullptr;
    }
}

void WarnIfScriptMissing(MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = CacheOf(behaviour);
    // A cache with a class means the script was found, so there is nothing to report.
    if (cache != nullptr && cache->klass != nullptr)
        return;
    const GameObject* owner = behaviour.GetGameObjectPtr();
    // What was looked for, and where: every behaviour of a missing class reports the same cause,
    // logged once (the player logs the count).
    const MonoScript* script = behaviour.GetScript();
    core::string cause = "a missing script object";
    core::string detail = "Its script object is missing from the data folder.";
    if (script != nullptr)
    {
        // Namespace "Game" with class "Player" is reported as "Game.Player"; a class without a
        // namespace is reported by its bare name.
        const core::string className = script->GetNamespace().empty()
                                           ? script->GetClassName()
                                           : script->GetNamespace() + "." + script->GetClassName();
        const core::string assembly = script->GetAssemblyName();
        const core::string folder = GetScriptingDataFolder();
        // The file is looked up only when both the assembly name and the data folder are known.
        // Otherwise the detail takes the form for an assembly that is not in the folder.
        const bool assemblyExists =
            !assembly.empty() && !folder.empty() && FileExists(JoinPath(folder, "Managed/" + assembly));
        cause = Format("the script class '%s' of '%s'", className.c_str(), assembly.c_str());
        detail =
            assemblyExists
                ? Format(
                      "It looked for the class '%s' in the assembly 'Managed/%s', which has no such class.",
                      className.c_str(), assembly.c_str())
                : Format(
                      "It looked for the class '%s' in the assembly 'Managed/%s', which is not in the data "
                      "folder.",
                      className.c_str(), assembly.c_str());
    }
    // The key is built from the class and assembly, not from the behaviour. Ten objects lacking
    // the same class share one cause, and both messages below are skipped when the cause is not to
    // be logged again.
    if (!TakeRepeatedCause("missing script " + cause, "The warning about " + cause, kLogModeWarning))
        return;
    ReportBehaviourError(Format("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                owner != nullptr ? owner->GetName() : "<null>"),
                         kLogModeWarning, behaviour.GetInstanceID());
    ReportBehaviourError(detail, kLogModeWarning, behaviour.GetInstanceID());
}

// Keeps the two script families apart. A behaviour without a game object whose current script is a
// ScriptableObject type refuses MonoBehaviour scripts; in all other cases ScriptableObject scripts
// are refused. Clearing the script with null is allowed in both.
bool CanAssignScript(const MonoBehaviour& behaviour, MonoScript* script)
{
    if (script == nullptr)
        return true;
    const MonoScript* current = behaviour.GetScript();
    if (behaviour.GetGameObjectPtr() == nullptr && current != nullptr &&
        current->GetScriptType() == kScriptTypeScriptableObjectDerived)
        return script->GetScriptType() != kScriptTypeMonoBehaviourDerived;
    return script->GetScriptType() != kScriptTypeScriptableObjectDerived;
}

// Rebuilds the behaviour's script side from nothing: drop the old instance, store the reference
// and class, retain a cache, then attach the existing object or construct a new one. It leaves the
// manager lists alone, so callers take an added behaviour out before and put it back after.
void CreateScriptInstance(MonoBehaviour& behaviour, ScriptingClassPtr klass, ScriptingObjectPtr existing,
                          MonoScript* script)
{
    DropScriptInstance(behaviour);
    // Without a script object the old reference is kept, so a behaviour whose script cannot be
    // found still remembers which one it names.
    behaviour.SetScriptFields(script != nullptr ? script->GetInstanceID() : behaviour.GetScriptReference(), klass);
    if (klass == nullptr)
        return;
    // A script's own cache is preferred, so behaviours of one script share it. Otherwise the cache
    // is obtained by class, with the script's execution order, or 0 when there is no script.
    MonoScriptCache* cache = script != nullptr && script->GetScriptCache() != nullptr
                                 ? script->GetScriptCache()
                                 : GetOrCreateMonoScriptCache(klass, &behaviour,
                                                              script != nullptr ? script->GetExecutionOrder() : 0);
    // This reference is released by DropScriptInstance or HookCleanup; each clears the pointer, so
    // it is released once.
    cache->Retain();
    behaviour.GetHostState().scriptCache = cache;
    // The cache stays attached for an invalid type, but no script object is made. SlotMethod then
    // returns null for every slot, and the behaviour stays inert.
    if (!IsValidScriptType(cache->scriptType))
    {
        ReportBehaviourError(
            GetScriptTypeErrorMessage(cache->scriptType, behaviour.GetScriptFullClassName().c_str()),
            kLogModeWarning, behaviour.GetInstanceID());
        return;
    }
    // A ScriptableObject type on a game object keeps its cache but gets no managed object.
    if (cache->scriptType == kScriptTypeScriptableObjectDerived && behaviour.GetGameObjectPtr() != nullptr)
        return;
    // The caller already has a constructed script object, so it is only linked to this behaviour
    // and no constructor is run here.
    if (existing != nullptr)
    {
        AttachScriptingWrapper(existing, &behaviour);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = ScriptingObjectNewWithWrapperAndConstructor(klass, &behaviour, &exception);
    // An exception and a missing instance are reported separately. A constructor that throws is
    // logged, while the second message depends only on whether an object came back.
    if (exception != nullptr)
        LogScriptingException(exception, behaviour.GetInstanceID());
    if (instance == nullptr)
        ReportBehaviourError(Format("The script behaviour '%s' could not be instantiated!",
                                    behaviour.GetScriptFullClassName().c_str()),
                             kLogModeWarning, behaviour.GetInstanceID());
}

void HookCreateScriptInstance(MonoBehaviour& behaviour, ScriptingClassPtr klass, MonoScript* script)
{
    CreateScriptInstance(behaviour, klass, nullptr, script);
}

void HookSetScript(MonoBehaviour& behaviour, InstanceID scriptID)
{
    MonoBehaviourSetScript(behaviour, scriptID, nullptr);
}

void HookSetScriptClass(MonoBehaviour& behaviour, ScriptingClassPtr klass)
{
    MonoBehaviourSetScriptClass(behaviour, klass, nullptr);
}

// Runs a method without arguments and drops its result. True means that no exception came out; it
// says nothing about whether the behaviour survived, so callers still test DestroyedMeanwhile.
bool CallMethodWithObject(MonoBehaviour& behaviour, ScriptingObjectPtr managed, ScriptingMethodHandle method)
{
    ScriptingInvocation invocation(managed, method);
    invocation.contextInstanceID = behaviour.GetInstanceID();
    invocation.TrimArguments();
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
    return exception == nullptr;
}

void CallAwake(MonoBehaviour& behaviour)
{
    // Set before any script code runs. If Awake switches the behaviour off and on again,
    // HookAddToManager sees the flag and does not send Awake a second time.
    behaviour.GetHostState().awakeCalled = true;
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    // The internal slot runs first, so its work is done before the script's own Awake.
    for (int slot : {kScriptMessageInternalAwake, kScriptMessageAwake})
    {
        const ScriptingMethodHandle method = SlotMethod(behaviour, slot);
        if (method.IsNull())
            continue;
        ScriptingInvocation invocation(managed, method);
        invocation.contextInstanceID = behaviour.GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.InvokeChecked(&exception);
        if (DestroyedMeanwhile(managed))
            return;
        // Only an exception in the script's own Awake disables the behaviour; one from the
        // internal slot does not stop Awake from running. The destruction test above must come
        // first, since SetEnabled needs a live behaviour.
        if (exception != nullptr && slot == kScriptMessageAwake)
            behaviour.SetEnabled(false);
    }
}

// Makes Start run for scripts that have no per-frame method. When a per-frame call came first,
// startCalled is already set and this does nothing.
int32_t DelayedStartCall(Object* object, void*)
{
    MonoBehaviourCallStartIfNeeded(*static_cast<MonoBehaviour*>(object));
    return 1;
}

// Requires a non-null cache, which HookAddToManager has checked. Only lists whose method exists
// are joined, so a script with just LateUpdate costs nothing in the other two managers.
void AddToManagerLists(MonoBehaviour& behaviour)
{
    const int32_t order = CacheOf(behaviour)->executionOrder;
    if (!SlotMethod(behaviour, kScriptMessageUpdate).IsNull())
        GetUpdateBehaviourManager().AddBehaviour(behaviour.GetUpdateNode(), order);
    if (!SlotMethod(behaviour, kScriptMessageFixedUpdate).IsNull())
        GetFixedBehaviourManager().AddBehaviour(behaviour.GetFixedUpdateNode(), order);
    if (!SlotMethod(behaviour, kScriptMessageLateUpdate).IsNull())
        GetLateBehaviourManager().AddBehaviour(behaviour.GetLateUpdateNode(), order);
    MonoBehaviourAddToModuleLists(behaviour);
}

// Switches a behaviour on in a fixed order: queue the delayed Start, join the lists, send Awake
// once, send OnEnable, then enable the image and audio filters. State machine behaviours are left
// out, since they do not run through these managers.
void HookAddToManager(MonoBehaviour& behaviour)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    if (managed == nullptr || CacheOf(behaviour) == nullptr || IsStateMachineBehaviour(behaviour))
        return;
    // Queued before Awake and OnEnable, so the call is already pending while they run.
    // HookRemoveFromManager cancels it under the same condition, and the two must stay alike.
    if (!SlotMethod(behaviour, kScriptMessageCoroutineStart).IsNull() ||
        !SlotMethod(behaviour, kScriptMessageCoroutineMain).IsNull())
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CallDelayed(&DelayedStartCall, &behaviour, -10.0f, nullptr, 0.0f, nullptr,
                               kDelayedCallFixedStep | kDelayedCallFrame | kDelayedCallFrameStart);
    }
    // The nodes are linked before script code runs. Later early returns do not unlink them here;
    // HookRemoveFromManager does that.
    AddToManagerLists(behaviour);
    if (!behaviour.GetHostState().awakeCalled)
    {
        CallAwake(behaviour);
        // Awake can destroy the behaviour or disable it, also by throwing. In either case OnEnable
        // and the filters must not follow.
        if (DestroyedMeanwhile(managed) || !behaviour.GetEnabled())
            return;
    }
    if (!SlotMethod(behaviour, kScriptMessageOnEnable).IsNull())
    {
        MonoBehaviourCallSlotIfActive(behaviour, kScriptMessageOnEnable);
        if (DestroyedMeanwhile(managed) || !behaviour.GetEnabled())
            return;
    }
    // Reached only when the behaviour is alive and still enabled after OnEnable, so a script that
    // switches itself off there does not get its filters turned on.
    MonoBehaviourEnableFilters(behaviour);
}

// Takes the behaviour out of everything HookAddToManager put it into. Unlinking and dropping the
// image filter come first and happen even without a script object, so the managers hold no node
// while OnDisable runs.
void HookRemoveFromManager(MonoBehaviour& behaviour)
{
    behaviour.UnlinkManagerNodes();
    MonoBehaviourRemoveImageFilter(behaviour);
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    if (managed == nullptr || IsStateMachineBehaviour(behaviour))
        return;
    // A behaviour that never received Awake gets no OnDisable either. The script's OnDisable
    // precedes the internal one, and each may destroy the behaviour, hence the test after each
    // call.
    if (behaviour.GetHostState().awakeCalled)
    {
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDisable));
        if (DestroyedMeanwhile(managed))
            return;
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDisableInternal));
        if (DestroyedMeanwhile(managed))
            return;
    }
    // A pending Start is cancelled so that it does not run on a disabled behaviour. startCalled
    // stays as it is, so Start is still owed if it had not run, and enabling queues it again.
    if (!SlotMethod(behaviour, kScriptMessageCoroutineStart).IsNull() ||
        !SlotMethod(behaviour, kScriptMessageCoroutineMain).IsNull())
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCalls(behaviour.GetInstanceID(), &DelayedStartCall);
    if (!DestroyedMeanwhile(managed))
        MonoBehaviourBypassAudioFilter(behaviour);
}

// Declared ahead because HookPerFrame needs it, while its definition depends on the thunk helpers
// further down.
void MakePerFrameCallDirect(MonoBehaviour& behaviour, int slot, ScriptingObjectPtr managed);

// The slow path of Update, FixedUpdate and LateUpdate: it runs Start if still owed, then the slot.
// After a successful pass it tries to hand the call to the manager, so that later frames can skip
// this hook.
void HookPerFrame(MonoBehaviour& behaviour, int slot)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    if (managed == nullptr || IsStateMachineBehaviour(behaviour))
        return;
    MonoBehaviourCallStartIfNeeded(behaviour);
    if (DestroyedMeanwhile(managed))
        return;
    MonoBehaviourCallSlotIfActive(behaviour, slot);
    // Done last, because only now is it known that the behaviour survived both Start and the
    // slot's method.
    if (!DestroyedMeanwhile(managed))
        MakePerFrameCallDirect(behaviour, slot, managed);
}

// Decides which script callbacks loading owes a behaviour that the manager path will not serve.
// Enabled components on active game objects are passed straight to the base class; disabled
// components, ScriptableObject types and state machine behaviours may get Awake, and some
// OnEnable, here.
void HookAwakeFromLoad(MonoBehaviour& behaviour, AwakeFromLoadMode mode)
{
    if (GameObject* owner = behaviour.GetGameObjectPtr())
        owner->UpdateComponentFlags();
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    if (managed == nullptr)
    {
        // The qualified name calls the base class's version directly and does not dispatch to an
        // override.
        behaviour.Behaviour::AwakeFromLoad(mode);
        return;
    }
    const bool stateMachine = IsStateMachineBehaviour(behaviour);
    const bool active = IsOnActiveGameObject(behaviour);
    // Bit 0x10 of the mode selects the animation-properties callback, sent only for an ordinary
    // behaviour on an active game object.
    if ((static_cast<int32_t>(mode) & 0x10) != 0 && active && !stateMachine)
        MonoBehaviourCallSlotIfActive(behaviour, kScriptMessageOnDidApplyAnimationProperties);
    // No Awake is sent from here for this common case, since HookAddToManager sends it when the
    // behaviour joins the managers.
    if (!stateMachine && behaviour.GetEnabled() && active)
    {
        behaviour.Behaviour::AwakeFromLoad(mode);
        return;
    }
    const bool awakeSent = behaviour.GetHostState().awakeCalled;
    const MonoScriptCache* cache = CacheOf(behaviour);
    // A disabled component on an active game object gets Awake but not OnEnable. A
    // ScriptableObject type gets both, whether or not it is enabled. A state machine behaviour
    // gets both only while enabled and counted as active. With awakeCalled already set, all three
    // are false.
    const bool disabledOnActive = !stateMachine && !awakeSent && active;
    const bool scriptable = !awakeSent && !stateMachine && cache != nullptr &&
                            cache->scriptType == kScriptTypeScriptableObjectDerived;
    const bool stateMachineAwake = IsActiveStateMachineBehaviour(behaviour) && !awakeSent && behaviour.GetEnabled();
    if (disabledOnActive || scriptable || stateMachineAwake)
    {
        CallAwake(behaviour);
        if (DestroyedMeanwhile(managed))
            return;
    }
    if (scriptable || stateMachineAwake)
    {
        // Called directly because MonoBehaviourCallSlotIfActive would skip an object that has no
        // active game object.
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnEnable));
        if (DestroyedMeanwhile(managed))
            return;
    }
    behaviour.Behaviour::AwakeFromLoad(mode);
}

// Sends the final callbacks before destruction, at most once per behaviour. The flag is raised
// before any script code, so an OnDestroy that destroys the same behaviour again ends in the error
// above it instead of recursing.
void HookWillDestroyComponent(MonoBehaviour& behaviour)
{
    if (behaviour.IsBeingDestroyed())
    {
        ReportBehaviourError(
            "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
            kLogModeError, 0);
        return;
    }
    behaviour.SetBeingDestroyed(true);
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    // OnDestroy is paired with Awake: a behaviour that was never awakened is destroyed without a
    // script call.
    if (managed == nullptr || !behaviour.GetHostState().awakeCalled)
        return;
    const MonoScriptCache* cache = CacheOf(behaviour);
    // ScriptableObject types get their OnDisable pair here. Ordinary behaviours get theirs from
    // HookRemoveFromManager, so sending it to them here would repeat it.
    if (cache != nullptr && cache->scriptType == kScriptTypeScriptableObjectDerived)
    {
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDisable));
        if (DestroyedMeanwhile(managed))
            return;
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDisableInternal));
    }
    if (!DestroyedMeanwhile(managed))
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDestroy));
}

void HookDeactivate(MonoBehaviour& behaviour, int)
{
    MonoBehaviourStopAllCoroutines(behaviour);
}

// Releases what the behaviour holds on the native side and calls no script method directly. Each
// step leaves nothing to release behind, so running it again is harmless. It stays installed after
// UninstallMonoBehaviourRuntime for behaviours that go later.
void HookCleanup(MonoBehaviour& behaviour)
{
    // A record must not outlive the behaviour it names.
    MonoBehaviourStopAllCoroutines(behaviour);
    behaviour.UnlinkManagerNodes();
    MonoBehaviourReleaseModuleState(behaviour);
    MonoBehaviour::HostState& state = behaviour.GetHostState();
    if (state.scriptCache != nullptr)
    {
        state.scriptCache->Release();
        state.scriptCache = nullptr;
    }
}

// Tells objects outside the component lifecycle that they are about to be unloaded by sending
// OnDisable and then the internal one. Ordinary components are skipped, as are state machine
// behaviours that do not count as active. No OnDestroy is sent.
void HookWillUnload(MonoBehaviour& behaviour)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    const MonoScriptCache* cache = CacheOf(behaviour);
    if (managed == nullptr || cache == nullptr || behaviour.GetScript() == nullptr)
        return;
    if ((cache->scriptType == kScriptTypeScriptableObjectDerived && !cache->isStateMachineBehaviour) ||
        IsActiveStateMachineBehaviour(behaviour))
    {
        MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDisable));
        if (!DestroyedMeanwhile(managed))
            MonoBehaviourCallMethod(behaviour, SlotMethod(behaviour, kScriptMessageOnDisableInternal));
    }
}

// The transfer arrives untyped, so Transfer must be the real type behind the pointer. The table
// filled in InstallMonoBehaviourRuntime guarantees that by pairing each index with one
// instantiation. Without a script object or class, no script fields are transferred.
template <typename Transfer>
void TransferFields(MonoBehaviour& behaviour, void* transfer)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    MonoScriptCache* cache = CacheOf(behaviour);
    if (managed == nullptr || cache == nullptr || cache->klass == nullptr)
        return;
    TransferScriptInstance(*static_cast<Transfer*>(transfer), managed, cache->klass, cache);
}

// Reports the script object's address and its size as the runtime gives it for the class. A null
// address with size 0 means the object is no behaviour or has no script instance.
ScriptInstanceRegion InstanceRegion(const Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        return {nullptr, 0};
    const MonoBehaviour& behaviour = static_cast<const MonoBehaviour&>(*object);
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    const MonoScriptCache* cache = CacheOf(behaviour);
    if (managed == nullptr || cache == nullptr || cache->klass == nullptr)
        return {nullptr, 0};
    return {managed, static_cast<size_t>(ScriptingClassGetInstanceSize(cache->klass))};
}

const char* ScriptClassNameOf(const Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        return nullptr;
    const MonoBehaviour& behaviour = static_cast<const MonoBehaviour&>(*object);
    // Null is returned when neither a class nor a script is known, so the caller can tell that
    // case from a named class.
    return behaviour.GetScriptingClass() != nullptr || behaviour.GetScript() != nullptr
               ? behaviour.GetScriptClassName()
               : nullptr;
}

// False means the id names no loaded behaviour, and order is left untouched. A behaviour without a
// cache still counts as found and reports 0.
bool BehaviourExecutionOrder(InstanceID id, int32_t* order)
{
    Object* object = Object::IDToPointer(id);
    if (object == nullptr || !object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        return false;
    const MonoScriptCache* cache = CacheOf(*static_cast<MonoBehaviour*>(object));
    *order = cache != nullptr ? cache->executionOrder : 0;
    return true;
}

// Runtime type codes of the parameters CallMethodWithValue converts between.
constexpr int kTypeBoolean = 2, kTypeInt32 = 8, kTypeSingle = 12, kTypeDouble = 13, kTypeString = 14,
              kTypeValueType = 17, kTypeClass = 18, kTypeObject = 28;

// Appends the value as the one parameter of method takes it; false when it cannot be passed.
bool AddConvertedScriptArgument(ScriptingInvocation& invocation, ScriptingMethodHandle method, ScriptingObjectPtr value)
{
    // Only the first parameter is examined; MonoBehaviourCallMethodWithValue has already made sure
    // there is exactly one.
    const ScriptingRuntimeTypePtr type = ScriptingMethodGetParamType(method, 0);
    if (type == nullptr)
        return false;
    const int code = ScriptingTypeGetType(type);
    const ScriptingClassHandle parameterClass = ScriptingClassFromType(type);
    const ScriptingClassHandle valueClass = value != nullptr ? ScriptingObjectGetClass(value) : nullptr;
    // A null value gets code 0, which matches none of the codes tested below.
    const int valueCode = valueClass != nullptr ? ScriptingTypeGetType(ScriptingClassGetType(valueClass)) : 0;
    auto unbox = GetScriptingInvocationRuntime().unbox;
    // Codes 2 to 13 are the primitives. The same type on both sides is passed as the boxed data
    // itself; otherwise only int, float and double convert among one another. A boxed bool for an
    // int parameter (2 against 8) is refused, and the caller then takes its fallback.
    if (code >= kTypeBoolean && code <= kTypeDouble)
    {
        if (value == nullptr || unbox == nullptr)
            return false;
        const void* data = unbox(value);
        if (valueCode == code)
        {
            invocation.AddStruct(const_cast<void*>(data));
            return true;
        }
        auto isNumber = [](int c) { return c == kTypeInt32 || c == kTypeSingle || c == kTypeDouble; };
        if (!isNumber(code) || !isNumber(valueCode))
            return false;
        // All conversions go through double, which holds every 32-bit integer and float exactly.
        // An int 3 reaches a float parameter as 3.0, and a double 2.9 reaches an int parameter as
        // 2, since the cast cuts off the fraction.
        double number = 0.0;
        if (valueCode == kTypeInt32)
            number = *static_cast<const int32_t*>(data);
        else if (valueCode == kTypeSingle)
            number = *static_cast<const float*>(data);
        else
            number = *static_cast<const double*>(data);
        if (code == kTypeInt32)
            invocation.AddInt(static_cast<int32_t>(number));
        else if (code == kTypeSingle)
            invocation.AddFloat(static_cast<float>(number));
        else
        {
            // A double is passed as its 64-bit pattern through AddInt64. The bytes are copied, as
            // a numeric cast would change 2.5 into the integer 2.
            int64_t bits = 0;
            std::memcpy(&bits, &number, sizeof(bits));
            invocation.AddInt64(bits);
        }
        return true;
    }
    switch (code)
    {
    case kTypeValueType:
        // Value types must match exactly, because the method reads the unboxed bytes with the
        // layout of its own parameter type.
        if (value == nullptr || valueClass != parameterClass || unbox == nullptr)
            return false;
        invocation.AddStruct(const_cast<void*>(unbox(value)));
        return true;
    case kTypeClass:
        // The value's class must be the parameter's class or derive from it; interfaces are not
        // considered here. A null value is refused too, as it has no class to compare.
        if (value == nullptr || !(valueClass == parameterClass ||
                                  ScriptingClassIsSubclassOfNoInterfaces(valueClass, parameterClass)))
            return false;
        invocation.AddObject(value);
        return true;
    case kTypeString:
        if (value == nullptr || valueCode != kTypeString)
            return false;
        invocation.AddObject(value);
        return true;
    case kTypeObject:
        // A parameter of type object accepts whatever comes, null included.
        invocation.AddObject(value);
        return true;
    default:
        return false;
    }
}

// ---- Engine messages

bool HasEngineMessage(const MonoBehaviour& behaviour, const MessageIdentifier& message)
{
    // Messages without a registered id (below 0) count as not handled, which also keeps a negative
    // index away from the cache lookup.
    const MonoScriptCache* cache = CacheOf(behaviour);
    return cache != nullptr && IsValidScriptType(cache->scriptType) && message.messageID >= 0 &&
           !cache->GetEngineMessageMethod(message.messageID).IsNull();
}

// Condenses the engine messages a script handles into a bit mask. A script with OnCollisionEnter
// and OnCollisionStay yields 0x2 | 0x1 = 0x3. Enter and exit share one bit, while in 2D enter,
// exit and stay all share 0x100. Without a script object the mask is 0.
uint32_t ComponentFlags(const MonoBehaviour& behaviour)
{
    if (behaviour.GetCachedScriptingObject() == nullptr)
        return 0;
    uint32_t flags = 0;
    if (HasEngineMessage(behaviour, kOnCollisionEnter) || HasEngineMessage(behaviour, kOnCollisionExit))
        flags |= 0x2;
    if (HasEngineMessage(behaviour, kOnCollisionStay))
        flags |= 0x1;
    if (HasEngineMessage(behaviour, kOnTriggerStay))
        flags |= 0x200;
    if (HasEngineMessage(behaviour, kOnWillRenderObject))
        flags |= 0x10;
    if (HasEngineMessage(behaviour, kOnAnimatorMove))
        flags |= 0x40;
    if (HasEngineMessage(behaviour, kOnAnimatorIK))
        flags |= 0x80;
    if (HasEngineMessage(behaviour, kOnCollisionEnter2D) || HasEngineMessage(behaviour, kOnCollisionExit2D) ||
        HasEngineMessage(behaviour, kOnCollisionStay2D))
        flags |= 0x100;
    return flags;
}

// Appends the message's value as the script method takes it; false when the method must not
// be called.
bool ConvertMessageArgument(MonoBehaviour& behaviour, ScriptingInvocation& invocation, const MessageData& data)
{
    // The payload is read according to the name of its type, so each branch must read the form
    // that the sender of that type stored. A name matching no branch is treated as an engine
    // object and passed as its script wrapper.
    const char* type = data.type->className != nullptr ? data.type->className : "";
    if (std::strcmp(type, "int") == 0)
        invocation.AddInt(data.GetData<int32_t>());
    else if (std::strcmp(type, "float") == 0)
        invocation.AddFloat(data.GetData<float>());
    else if (std::strcmp(type, "bool") == 0)
        invocation.AddBoolean(data.GetData<intptr_t>() != 0);
    else if (std::strcmp(type, "Collision") == 0 || std::strcmp(type, "Collision2D") == 0)
    {
        // The managed collision is built only for a method that takes it.
        // The 3D one through the physics module interface's conversion slot.
        ScriptingObjectPtr collision = nullptr;
        // A script may declare the handler without a parameter; the conversion is then skipped and
        // collision stays null.
        if (ScriptingMethodGetParamCount(invocation.method) > 0)
        {
            // "Collision" has nine characters, so index 9 holds its terminator, while
            // "Collision2D" has '2' there. Testing one character tells 3D from 2D without another
            // string comparison.
            if (type[9] == '\0')
            {
                if (IPhysics* physics = GetPhysicsModule())
                    collision = physics->ConvertCollisionToScripting(data.GetData<const void*>());
            }
            else if (auto convert = GetScriptCollisionConversions().collision2D)
                collision = convert(data.GetData<const void*>());
        }
        // Added even when it is null. MonoBehaviourDeliverEngineMessage calls TrimArguments
        // afterwards, before the method is invoked.
        invocation.AddObject(collision);
    }
    else if (std::strcmp(type, "MonoObject") == 0)
    {
        ScriptingObjectPtr value = data.GetData<ScriptingObjectPtr>();
        const ScriptingRuntimeTypePtr parameter = ScriptingMethodGetParamType(invocation.method, 0);
        const ScriptingClassHandle expected = parameter != nullptr ? ScriptingClassFromType(parameter) : nullptr;
        const ScriptingClassHandle actual = value != nullptr ? ScriptingObjectGetClass(value) : nullptr;
        // Only a definite mismatch is refused. If the value is null or the parameter's class is
        // unknown, the call goes ahead with the value as it is.
        if (expected != nullptr && actual != nullptr && actual != expected &&
            !ScriptingClassIsSubclassOfNoInterfaces(actual, expected))
        {
            ReportBehaviourError(
                Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                       ScriptingMethodGetName(invocation.method), ScriptingClassGetName(expected),
                       ScriptingClassGetName(actual)),
                kLogModeError, behaviour.GetInstanceID());
            // The argument has not been added at this point; false makes the caller give up the
            // whole message.
            return false;
        }
        invocation.AddObject(value);
    }
    else
        invocation.AddObject(ScriptingWrapperFor(data.GetData<Object*>()));
    return true;
}

// Curves on "m_Enabled" switch a behaviour on and off.
class MonoBehaviourEnabledBinding final : public CustomBindingHandler
{
public:
    static constexpr int kBindingKind = 24;

    // A missing target reads as 0, the same as a disabled behaviour.
    float GetFloatValue(const BoundCurve& bound) const override
    {
        const MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(bound.targetObject);
        return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        // Values within 0.001 of zero mean off and everything else on, negative values included:
        // 0.0005 disables, while 0.5 and -1 enable.
        if (MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(bound.targetObject))
            behaviour->SetEnabled(value > 0.001f || value < -0.001f);
    }
    // The enabled state is a number, so object-reference curves have nothing to write or read
    // here.
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Accepts only a float curve on "m_Enabled". The binding stores the CRC32 of the name, which
    // BindValue compares again; both sides must hash the same text.
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        if (pptrCurve || attribute != "m_Enabled")
            return false;
        outBinding.attribute = ComputeCRC32OfString(attribute.c_str());
        outBinding.isPPtrCurve = false;
        return true;
    }
    int32_t BindValue(Object&, const GenericBinding& binding, BoundCurve&) const override
    {
        return binding.attribute == ComputeCRC32OfString("m_Enabled") ? kBindingValueBool : kNotBound;
    }
    core::string SerializedPropertyPathToCurveAttribute(const char* path) const override { return path; }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return "m_Enabled"; }
};
// The one binding instance, created by InitializeMonoBehaviourClass and deleted by
// CleanupMonoBehaviourClass.
MonoBehaviourEnabledBinding* s_EnabledBinding = nullptr;

void RegisterFormerFieldNames()
{
    RegisterRenamedField("GUISkin", "customStyles", "m_CustomStyles");
    RegisterRenamedField("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
}

// Registers the message handlers and old field names on every run, but the animation binding only
// while none exists. If the animation module is absent the pointer stays null, so a later run can
// still register it.
void InitializeMonoBehaviourClass()
{
    GetMessageHandler().RegisterScriptMessageHandler(*TypeOf<MonoBehaviour>(), &MonoBehaviourDeliverEngineMessage,
                                                     &MonoBehaviourHandlesEngineMessage);
    RegisterFormerFieldNames();
    // The hook may run again on a later start-up of the same process: one binding is enough.
    AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && s_EnabledBinding == nullptr)
    {
        s_EnabledBinding = new MonoBehaviourEnabledBinding;
        animation->RegisterCustomBinding(114, MonoBehaviourEnabledBinding::kBindingKind, s_EnabledBinding);
    }
}

// Resetting the pointer lets a later InitializeMonoBehaviourClass create and register a new
// binding.
void CleanupMonoBehaviourClass()
{
    delete s_EnabledBinding;
    s_EnabledBinding = nullptr;
}

// ---- Delayed invokes

int32_t InvokeDelayedCallback(Object* object, void* userData)
{
    // userData is the name copied by MonoBehaviourInvokeDelayed. It is looked up at call time, and
    // a behaviour that has lost its script object by then is skipped.
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
    if (behaviour.GetCachedScriptingObject() != nullptr)
        MonoBehaviourCallParameterlessMethodByName(behaviour, static_cast<const char*>(userData));
    return 1;
}

void FreeInvokeName(void* userData)
{
    // Must stay free, as the copy is made with malloc.
    std::free(userData);
}

bool InvokeNameEquals(void* userData, void* matchData)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(matchData)) == 0;
}
} // namespace

ScriptCollisionConversions& GetScriptCollisionConversions()
{
    // The table is created on first use and returned by reference, so the 2D conversion can be
    // filled in from elsewhere. Until then ConvertMessageArgument finds no 2D conversion and
    // passes null.
    static ScriptCollisionConversions conversions;
    return conversions;
}

// Delivers one engine message to the script: find the method by message id, respect the
// enabled-only option, convert the payload, invoke, then start a coroutine if the method returned
// an enumerator. Every missing piece ends the delivery silently, except a mismatched argument,
// which is reported.
void MonoBehaviourDeliverEngineMessage(Object* receiver, int messageID, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    const MonoScriptCache* cache = CacheOf(behaviour);
    if (managed == nullptr || cache == nullptr || IsStateMachineBehaviour(behaviour) ||
        !IsValidScriptType(cache->scriptType))
        return;
    const ScriptingMethodHandle method = cache->GetEngineMessageMethod(messageID);
    if (method.IsNull())
        return;
    const MessageIdentifier* message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Disabled behaviours still receive messages; only those marked kEnabledOnly are held back. An
    // id without a registered identifier is delivered regardless.
    if (!behaviour.GetEnabled() && message != nullptr && (message->options & MessageIdentifier::kEnabledOnly) != 0)
        return;
    ScriptingInvocation invocation(managed, method);
    invocation.contextInstanceID = behaviour.GetInstanceID();
    // Messages without a payload type skip the conversion and call the method with no argument.
    if (data.type != nullptr && !ConvertMessageArgument(behaviour, invocation, data))
        return;
    invocation.TrimArguments();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // The result is looked at only when nothing was thrown. A method without a return value gives
    // null and starts nothing.
    if (exception == nullptr && result != nullptr)
        MonoBehaviourStartCoroutineIfEnumerator(behaviour, method, result);
}

// Answers by the presence of a method alone. Whether the behaviour is enabled is checked at
// delivery.
bool MonoBehaviourHandlesEngineMessage(Object* receiver, int messageID, MessageData&)
{
    const MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    const MonoScriptCache* cache = CacheOf(behaviour);
    return behaviour.GetCachedScriptingObject() != nullptr && cache != nullptr && IsValidScriptType(cache->scriptType) &&
           !cache->GetEngineMessageMethod(messageID).IsNull();
}

// Points the behaviour at a script asset and rebuilds its instance. An added behaviour is removed
// first, so OnDisable runs on the old script, and added again afterwards, so that the lists match
// the methods of the new one.
void MonoBehaviourSetScript(MonoBehaviour& behaviour, InstanceID scriptID, ScriptingObjectPtr existing)
{
    // Setting the same script again keeps the current instance and its field values. The cache
    // test matters: with the reference loaded but no instance made yet, the creation below must
    // still run.
    if (scriptID == behaviour.GetScriptReference() && CacheOf(behaviour) != nullptr)
    {
        WarnIfScriptMissing(behaviour);
        return;
    }
    Object* object = Object::IDToPointer(scriptID);
    // The id may name any kind of object, so the type is checked before the cast.
    MonoScript* script = object != nullptr && object->IsDerivedFrom(*TypeOf<MonoScript>())
                             ? static_cast<MonoScript*>(object)
                             : nullptr;
    if (!CanAssignScript(behaviour, script))
    {
        // A refused script is treated as no script: the reference becomes 0 and no class is used.
        script = nullptr;
        scriptID = 0;
    }
    // An id whose object is not loaded is stored all the same. CreateScriptInstance then gets a
    // null script and keeps this reference.
    behaviour.SetScriptFields(scriptID, nullptr);
    const ScriptingClassPtr klass = script != nullptr ? script->GetScriptingClass() : nullptr;
    const bool wasAdded = behaviour.IsAddedToManager();
    if (wasAdded)
        behaviour.RemoveFromManager();
    CreateScriptInstance(behaviour, klass, existing, script);
    if (klass == nullptr)
        WarnIfScriptMissing(behaviour);
    if (wasAdded)
        behaviour.AddToManager();
}

// Finds the script asset for a class and checks that it can be instantiated, reporting an error
// for a null class, an invalid script type or a class that is not available.
MonoScript* FindMonoScriptForInstantiation(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = GetScriptForClass(klass);
    // No error is raised here, because a class without a script asset can still be used:
    // MonoBehaviourSetScriptClass then creates the instance from the class alone.
    if (script == nullptr)
        return nullptr;
    if (!IsValidScriptType(script->GetScriptType()))
    {
        // The doubled word is the message's own.
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                           "ScriptableObject.",
                           ScriptingClassGetName(klass)));
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!",
                           ScriptingClassGetName(klass)));
        return nullptr;
    }
    return script;
}

// Sets the script by class. The normal way goes through the matching script asset and
// MonoBehaviourSetScript; without one, the instance is made directly from the class while the
// current script reference is kept.
void MonoBehaviourSetScriptClass(MonoBehaviour& behaviour, ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    if (klass == nullptr)
    {
        WarnIfScriptMissing(behaviour);
        return;
    }
    if (MonoScript* script = FindMonoScriptForInstantiation(klass))
    {
        MonoBehaviourSetScript(behaviour, script->GetInstanceID(), existing);
        return;
    }
    const bool wasAdded = behaviour.IsAddedToManager();
    if (wasAdded)
        behaviour.RemoveFromManager();
    CreateScriptInstance(behaviour, klass, existing, behaviour.GetScript());
    if (wasAdded)
        behaviour.AddToManager();
}

bool MonoBehaviourCallMethod(MonoBehaviour& behaviour, ScriptingMethodHandle method)
{
    // A script without the method counts as success, so callers can pass SlotMethod's result
    // unchecked.
    if (method.IsNull())
        return true;
    return CallMethodWithObject(behaviour, behaviour.GetCachedScriptingObject(), method);
}

namespace
{
// Marks a slot whose thunk was not asked for yet.
char s_ThunkNotAsked;

// The slot's thunk, asked of the runtime once per script record and slot.
ScriptingUnmanagedThunk SlotThunk(MonoScriptCache& cache, int slot, ScriptingMethodHandle method)
{
    const size_t index = static_cast<size_t>(slot);
    // The thunk array follows the size of the method array, and new entries get the address of
    // s_ThunkNotAsked. That marker is needed because null is itself a valid answer, meaning the
    // runtime has no thunk; it is stored too, so the runtime is not asked again.
    if (cache.thunks.size() != cache.methods.size())
        cache.thunks.resize_initialized(cache.methods.size(), &s_ThunkNotAsked);
    // A slot beyond the method array has no thunk, and callers then use another way to call.
    if (index >= cache.thunks.size())
        return nullptr;
    if (cache.thunks[index] == &s_ThunkNotAsked)
        cache.thunks[index] = reinterpret_cast<void*>(ScriptingMethodGetUnmanagedThunk(method));
    return reinterpret_cast<ScriptingUnmanagedThunk>(cache.thunks[index]);
}

// A per-frame call that the manager makes straight from its slot: the thunk on the script object.
void CallPerFrameThunkDirect(void* target, void* thunk, BehaviourListNode&)
{
    // The manager hands back the script object stored by SetDirectCall. The behaviour itself is
    // not read, which is what makes this path short.
    ScriptingObjectPtr managed = static_cast<ScriptingObjectPtr>(target);
    ScriptingExceptionPtr thrown = nullptr;
    reinterpret_cast<ScriptingUnmanagedThunk>(thunk)(managed, &thrown);
    if (thrown == nullptr)
        return;
    // The call may have destroyed the behaviour; while it lives its script object names it.
    const Object* native = ScriptingObjectToNative<Object>(managed);
    // If the native object is gone, the exception is still logged, with instance ID 0.
    LogScriptingException(thrown, native != nullptr ? native->GetInstanceID() : 0);
}

// Once Start has run, the per-frame hook of a behaviour whose script object stays the same, on an
// active game object, does nothing but call the slot's thunk: its manager makes that call itself
// from then on, without reading the behaviour. What would change that leaves the manager (disabling,
// deactivation, destruction) or replaces the script object, and both undo it.
void MakePerFrameCallDirect(MonoBehaviour& behaviour, int slot, ScriptingObjectPtr managed)
{
    // All three must hold, or the hook still has work to do: the same script object as before the
    // call, Start already run and an active game object. Otherwise the node keeps going through
    // HookPerFrame, and the next frame tries again.
    if (behaviour.GetCachedScriptingObject() != managed || !behaviour.GetHostState().startCalled ||
        !IsOnActiveGameObject(behaviour))
        return;
    const ScriptingMethodHandle method = SlotMethod(behaviour, slot);
    if (method.IsNull())
        return;
    const ScriptingUnmanagedThunk thunk = SlotThunk(*CacheOf(behaviour), slot, method);
    if (thunk == nullptr)
        return;
    // Any slot other than Update and LateUpdate falls to the fixed-update node, so only the three
    // per-frame slots may be passed.
    BehaviourListNode& node = slot == kScriptMessageUpdate       ? behaviour.GetUpdateNode()
                              : slot == kScriptMessageLateUpdate ? behaviour.GetLateUpdateNode()
                                                                 : behaviour.GetFixedUpdateNode();
    BehaviourManager::SetDirectCall(node, &CallPerFrameThunkDirect, managed, reinterpret_cast<void*>(thunk));
}
} // namespace

// Calls a parameterless slot method if the game object is active; it does not look at the enabled
// flag. The thunk is preferred, and the general invocation is used when the runtime offers none.
// Exceptions are logged and not returned, and the behaviour may be gone afterwards.
void MonoBehaviourCallSlotIfActive(MonoBehaviour& behaviour, int slot)
{
    const ScriptingMethodHandle method = SlotMethod(behaviour, slot);
    if (method.IsNull() || !IsOnActiveGameObject(behaviour))
        return;
    // The same call as the invocation below, without the runtime's invoke wrapper; exceptions are
    // logged alike.
    if (const ScriptingUnmanagedThunk thunk = SlotThunk(*CacheOf(behaviour), slot, method))
    {
        ScriptingExceptionPtr thrown = nullptr;
        thunk(behaviour.GetCachedScriptingObject(), &thrown);
        if (thrown != nullptr)
            LogScriptingException(thrown, behaviour.GetInstanceID());
        return;
    }
    ScriptingInvocation invocation(behaviour.GetCachedScriptingObject(), method);
    invocation.contextInstanceID = behaviour.GetInstanceID();
    invocation.Invoke();
}

// Searches the class and its bases for instance methods only, and returns a null handle when there
// is no script object to call them on.
ScriptingMethodHandle MonoBehaviourFindMethod(const MonoBehaviour& behaviour, const char* name)
{
    const ScriptingClassPtr klass = behaviour.GetScriptingClass();
    if (behaviour.GetCachedScriptingObject() == nullptr || klass == nullptr)
        return {};
    return ScriptingFindMethodInHierarchy(klass, name, kScriptingFindInstanceOnly);
}

bool MonoBehaviourCallParameterlessMethodByName(MonoBehaviour& behaviour, const char* name)
{
    const ScriptingClassPtr klass = behaviour.GetScriptingClass();
    if (klass == nullptr || behaviour.GetCachedScriptingObject() == nullptr)
        return false;
    const ScriptingMethodHandle method = ScriptingFindMethodInHierarchy(klass, name, kScriptingFindNoParameters);
    if (method.IsNull())
        return false;
    // The lookup can also find a static method, which is called without a target object.
    ScriptingInvocation invocation(method.isInstance ? behaviour.GetCachedScriptingObject() : nullptr, method);
    invocation.contextInstanceID = behaviour.GetInstanceID();
    invocation.InvokeChecked();
    return true;
}

// Calls a method with zero or one argument and returns its raw result. Exceptions are handed to
// the caller and not logged, so whoever calls this must log or pass them on. A wrong parameter
// count is reported here and gives null without an exception.
ScriptingObjectPtr MonoBehaviourCallMethodWithValue(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                                    ScriptingObjectPtr value, bool hasValue,
                                                    ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    // The code below writes to one variable whether or not the caller wants the exception. It is
    // cleared first, so an old value cannot be taken for a new failure.
    ScriptingExceptionPtr& thrown = exception != nullptr ? *exception : local;
    thrown = nullptr;
    ScriptingInvocation invocation(behaviour.GetCachedScriptingObject(), method);
    invocation.contextInstanceID = behaviour.GetInstanceID();
    invocation.logException = false;
    const int parameters = ScriptingMethodGetParamCount(method);
    // A method without parameters is called even when a value was given; the value is dropped.
    if (parameters == 0)
        return invocation.Invoke(&thrown);
    const char* methodName = ScriptingMethodGetName(method);
    // With a value and a method taking 2 parameters, the text reads "with 1 parameter but the
    // function requires 2". Without a value, one required parameter is already too many.
    if (!hasValue || parameters > 1)
    {
        ReportBehaviourError(
            Format("Failed to call function %s of class %s\n", methodName, behaviour.GetScriptClassName()) +
                Format(hasValue ? "Calling function %s with 1 parameter but the function requires %d."
                                : "Calling function %s with no parameters but the function requires %d.",
                       methodName, parameters),
            kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    // When the value does not fit directly, the call goes through the managed helper
    // SetupCoroutine.InvokeMember, which gets the object, the method name and the untouched value.
    if (!AddConvertedScriptArgument(invocation, method, value))
    {
        ScriptingInvocation fallback("NimboEngine.dll", "NimboEngine", "SetupCoroutine", "InvokeMember");
        fallback.contextInstanceID = behaviour.GetInstanceID();
        fallback.logException = false;
        fallback.AddObject(behaviour.GetCachedScriptingObject());
        fallback.AddString(methodName);
        fallback.AddObject(value);
        return fallback.Invoke(&thrown);
    }
    return invocation.Invoke(&thrown);
}

// Used for methods that may be plain or coroutines, such as Start. A plain method returns null
// after running, so a null result here does not mean failure; a thrown exception is logged and
// also gives null.
Coroutine* MonoBehaviourCallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodHandle method)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = MonoBehaviourCallMethodWithValue(behaviour, method, nullptr, false, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, behaviour.GetInstanceID());
        return nullptr;
    }
    return result != nullptr ? MonoBehaviourStartCoroutineIfEnumerator(behaviour, method, result) : nullptr;
}

// Runs Start once per behaviour, whichever comes first: the delayed call, a per-frame call,
// rendering or GUI. Callers must expect the behaviour to be destroyed on return and test the
// script object they saved before.
void MonoBehaviourCallStartIfNeeded(MonoBehaviour& behaviour)
{
    MonoBehaviour::HostState& state = behaviour.GetHostState();
    if (state.startCalled)
        return;
    // Set before the call, so a Start that leads back here, for example through a nested render,
    // does not run twice. It stays set when Start throws, so Start is not retried.
    state.startCalled = true;
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    for (int slot : {kScriptMessageCoroutineMain, kScriptMessageCoroutineStart})
    {
        const ScriptingMethodHandle method = SlotMethod(behaviour, slot);
        if (method.IsNull())
            continue;
        // Going through the coroutine path lets Start return an enumerator, which then continues
        // as a coroutine.
        MonoBehaviourCallMethodOrStartCoroutine(behaviour, method);
        if (DestroyedMeanwhile(managed))
            return;
    }
}

// Queues a call by method name after a delay, optionally repeating. The name is not checked here;
// it is resolved when the call is due, and a name that matches nothing then does nothing.
bool MonoBehaviourInvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float time, float repeatRate)
{
    // A rate of 0 means a single call, and repeats must be longer than 0.00001. So 0.5 is
    // accepted, while 0.000001, negative values and NaN give false with nothing queued.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        return false;
    DelayedCallManager* calls = GetDelayedCallManager();
    // True only says that the repeat rate was acceptable; without a manager or a name nothing is
    // queued.
    if (calls == nullptr || methodName == nullptr)
        return true;
    const size_t length = std::strlen(methodName);
    // The caller's string may be gone before the call is due, so the queue gets its own copy.
    // FreeInvokeName goes with it as the cleanup function.
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, methodName, length + 1);
    calls->CallDelayed(&InvokeDelayedCallback, &behaviour, time, copy, repeatRate, &FreeInvokeName,
                       kDelayedCallFixedStep | kDelayedCallFrame);
    return true;
}

void MonoBehaviourCancelInvoke(MonoBehaviour& behaviour, const char* methodName)
{
    // The callback address limits this to delayed invokes, so a pending DelayedStartCall of the
    // same behaviour is not touched. A null name is replaced because InvokeNameEquals hands it to
    // strcmp.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &InvokeDelayedCallback, &InvokeNameEquals,
                           const_cast<char*>(methodName != nullptr ? methodName : ""));
}

void MonoBehaviourCancelAllInvokes(MonoBehaviour& behaviour)
{
    // Without a match function, all delayed invokes of this behaviour are cancelled whatever their
    // name. The queued Start uses another callback and stays.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &InvokeDelayedCallback);
}

bool MonoBehaviourIsInvoking(const MonoBehaviour& behaviour, const char* methodName)
{
    const DelayedCallManager* calls = GetDelayedCallManager();
    // The cast only fits the untyped parameter; InvokeNameEquals reads the name and does not
    // change it.
    return calls != nullptr && calls->HasCall(behaviour.GetInstanceID(), &InvokeDelayedCallback, &InvokeNameEquals,
                                              const_cast<char*>(methodName != nullptr ? methodName : ""));
}

bool MonoBehaviourIsInvokingAny(const MonoBehaviour& behaviour)
{
    const DelayedCallManager* calls = GetDelayedCallManager();
    return calls != nullptr && calls->HasCall(behaviour.GetInstanceID(), &InvokeDelayedCallback);
}

// Connects the hooks to the engine's tables: behaviour lifecycle, field transfer, unloading,
// serialization, execution order and the module calls. Only pointers are stored here; registration
// that needs other modules waits for InitializeMonoBehaviourClass.
void InstallMonoBehaviourRuntime()
{
    MonoBehaviourRuntime& runtime = GetMonoBehaviourRuntime();
    runtime.createScriptInstance = &HookCreateScriptInstance;
    runtime.setScript = &HookSetScript;
    runtime.setScriptClass = &HookSetScriptClass;
    runtime.awakeFromLoad = &HookAwakeFromLoad;
    runtime.addToManager = &HookAddToManager;
    runtime.removeFromManager = &HookRemoveFromManager;
    runtime.perFrame = &HookPerFrame;
    runtime.willDestroyComponent = &HookWillDestroyComponent;
    runtime.deactivate = &HookDeactivate;
    runtime.cleanup = &HookCleanup;
    runtime.componentFlags = &ComponentFlags;
    runtime.initializeClass = &InitializeMonoBehaviourClass;
    runtime.cleanupClass = &CleanupMonoBehaviourClass;
    // Each index must be given the instantiation for its own transfer type, as TransferFields
    // casts the untyped pointer without a check.
    runtime.transferScriptFields[kMonoBehaviourSafeRead] = &TransferFields<SafeReadTransfer>;
    runtime.transferScriptFields[kMonoBehaviourSwappedRead] = &TransferFields<SwappedStreamReadTransfer>;
    runtime.transferScriptFields[kMonoBehaviourTypeTree] = &TransferFields<TypeTreeTransfer>;
    runtime.transferScriptFields[kMonoBehaviourRemap] = &TransferFields<RemapTransfer>;
    runtime.transferScriptFields[kMonoBehaviourStreamRead] = &TransferFields<StreamReadTransfer>;
    runtime.transferScriptFields[kMonoBehaviourStreamWrite] = &TransferFields<StreamWriteTransfer>;
    GetManagedObjectWalkRuntime().willUnload = &HookWillUnload;
    ScriptingSerializationRuntime& serialization = GetScriptingSerializationRuntime();
    serialization.scriptInstanceRegion = &InstanceRegion;
    serialization.scriptClassName = &ScriptClassNameOf;
    // No script of this player renames its fields.
    serialization.scriptRenamedFields = nullptr;
    GetScriptExecutionOrderRuntime().behaviourScriptExecutionOrder = &BehaviourExecutionOrder;
    InstallMonoBehaviourModuleCalls();
}

void UninstallMonoBehaviourRuntime()
{
    // Behaviours that outlive the runtime still drop their records when they go.
    GetMonoBehaviourRuntime() = MonoBehaviourRuntime{};
    // Must follow the reset above, which clears every hook including this one. HookCleanup needs
    // no script method, only the state still held by the behaviour.
    GetMonoBehaviourRuntime().cleanup = &HookCleanup;
    GetManagedObjectWalkRuntime().willUnload = nullptr;
    GetScriptingSerializationRuntime() = ScriptingSerializationRuntime{};
    GetScriptExecutionOrderRuntime().behaviourScriptExecutionOrder = nullptr;
}
