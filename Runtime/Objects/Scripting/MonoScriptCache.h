#pragma once
// The shared record of one script class: what kind of script it is, the method of every script
// message it implements in fixed slots (29 script-message slots, then one per engine message),
// its execution order and the animator flags. Methods are found and their signatures checked
// once, when the record is built; a method the engine cannot serve is logged as a script error
// and left out. Records are shared through the MonoManager's registry and reference counted
// (atomic count); building a record takes no lock and runs on the main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <atomic>
#include <cstdint>

class Object;
using ScriptingClassHandle = ScriptingClassPtr;
struct SerializationCommandCache; // a class's field program, built on first use

enum ScriptType : int32_t
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeNotInitialized = -1, // no record
    kScriptTypeClassNotDerived = -2,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeClassMissing = -7,
};

inline bool IsValidScriptType(int32_t type)
{
    return type == kScriptTypeMonoBehaviourDerived || type == kScriptTypeScriptableObjectDerived;
}

// The slots of the script messages. Start and Main appear twice: the plain slot takes no
// coroutine, the coroutine slot takes any return type.
enum ScriptMessage : int
{
    kScriptMessageUpdate = 0,
    kScriptMessageLateUpdate = 1,
    kScriptMessageFixedUpdate = 2,
    kScriptMessageAwake = 3,
    kScriptMessageInternalAwake = 4,
    kScriptMessageStart = 5,
    kScriptMessageMain = 6,
    kScriptMessageOnRenderObject = 7,
    kScriptMessageOnEnable = 8,
    kScriptMessageOnDisable = 9,
    kScriptMessageOnDisableInternal = 10,
    kScriptMessageCoroutineStart = 11,
    kScriptMessageCoroutineMain = 12,
    kScriptMessageOnRenderImage = 13,
    kScriptMessageOnDrawGizmos = 14,
    kScriptMessageOnGUI = 15,
    kScriptMessageOnValidate = 16,
    kScriptMessageOnSerializeNetworkView = 17,
    kScriptMessageOnNetworkInstantiate = 18,
    kScriptMessageOnDestroy = 19,
    kScriptMessageOnAudioFilterRead = 20,
    kScriptMessageOnDidApplyAnimationProperties = 21,
    kScriptMessageFirstRegistered = 22, // 22..28 are filled by other modules
    kScriptMessageCount = 29,
    kScriptMessageFirstEngineMessage = kScriptMessageCount,
};

struct MonoScriptCache
{
    std::atomic<int32_t> refCount{1};
    ScriptingClassHandle klass = nullptr;
    dynamic_array<ScriptingMethodHandle> methods{kMemDynamicArray};
    int32_t scriptType = kScriptTypeNotInitialized;
    ScriptingClassHandle registryClass = nullptr;
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;
    int32_t executionOrder = 0;
    std::atomic<SerializationCommandCache*> serializationCommands{nullptr};
    // Per slot, the scripting runtime's direct native entry of its method, asked for on the slot's
    // first call through it (null: none); the scripting host's own marker until then. Main thread
    // only; empty before the first call.
    dynamic_array<void*> thunks{kMemDynamicArray};

    // The method of a slot; the null handle for an empty or missing slot.
    ScriptingMethodHandle GetMethod(int slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < methods.size() ? methods[slot] : ScriptingMethodHandle{};
    }
    // The method of the engine message with that id.
    ScriptingMethodHandle GetEngineMessageMethod(int messageID) const
    {
        return messageID >= 0 ? GetMethod(kScriptMessageFirstEngineMessage + messageID) : ScriptingMethodHandle{};
    }

    // One more holder; the MonoManager's registry keeps the record from now on.
    void Retain();
    // One holder less; the last release frees the record, and the release that leaves only the
    // registry holding it takes it out of the registry.
    void Release();
};

// Accepts a method (returns it) or rejects it (returns the null handle, after logging why).
using ScriptMessageChecker = ScriptingMethodHandle (*)(ScriptingMethodHandle method, ScriptingClassHandle klass,
                                                       Object* context);

// Fills a script message entry (meant for 22..28) before any record is built.
void RegisterScriptMessage(int index, const char* name, ScriptMessageChecker checker);
const char* GetScriptMessageName(int index);

// The registered record of the class (its order overwritten when order is non-zero), else a new
// unregistered record with one reference. The caller calls Retain on the result.
MonoScriptCache* GetOrCreateMonoScriptCache(ScriptingClassHandle klass, Object* context, int32_t executionOrder);
MonoScriptCache* CreateMonoScriptCache(ScriptingClassHandle klass, Object* context, int32_t executionOrder);

// Parameter i passes when it is declared System.Object or expected class i is (or derives from)
// its declared class; a wrong count or class is logged and refuses the method.
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass,
                           const ScriptingClassHandle* expected, int count, Object* context);
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           Object* context);
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           ScriptingClassHandle b, Object* context);
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           ScriptingClassHandle b, ScriptingClassHandle c, Object* context);
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           ScriptingClassHandle b, ScriptingClassHandle c, ScriptingClassHandle d, Object* context);

// The first instance method named name in klass, else in its bases, searching no further than
// the class below stopClass (stopClass and its bases are not searched); the null handle for none.
ScriptingMethodHandle FindMethodBelowClass(const char* name, ScriptingClassHandle klass, ScriptingClassHandle stopClass);
// Whether the method takes exactly count parameters whose declared classes are expected, in order
// (no base class or System.Object stands in for one).
bool MethodHasExactParameters(ScriptingMethodHandle method, const ScriptingClassHandle* expected, int count);

// Why a script of that type cannot be used; empty for a valid type. An empty name shows as
// "Unknown".
core::string GetScriptTypeErrorMessage(int32_t scriptType, const char* className);

// The one callback that learns the names of remotely callable methods, once per built record.
using RPCNameCallback = void (*)(const char* methodName);
void SetRPCNameCallback(RPCNameCallback callback);

// Fills and empties the per-frame method query of the object model's host table from the slots.
void InstallScriptCacheQueries();
void UninstallScriptCacheQueries();
