/*
 * Serves managed calls that apply to any engine object by resolving the managed reference to its
 * native Object and forwarding to it. Two ways of resolving are used: ScriptingSelf where a
 * missing native half must raise, and ScriptingObjectToNative where null is an accepted input. The
 * existence test takes a bare id instead and asks first the object registry, then the persistent
 * manager. The table at the end binds these functions to their managed names.
 */
#include "Runtime/ScriptingAPI/ObjectBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectDescription.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <cstddef>

namespace
{
// The header of every engine object as the compiler lays Object out: the table pointer, then the
// instance id. The id is private to Object, so its place is taken from this twin, which must stay
// the same size as Object.
struct ObjectHeaderLayout
{
    // The virtual destructor gives the twin its table pointer; without it instanceID would move to
    // offset 0 and the twin would no longer mirror Object.
    virtual ~ObjectHeaderLayout() = default;
    InstanceID instanceID;
    uint32_t flags;
    void* eventList;
    uint32_t scriptingGCHandle;
    ScriptingObjectPtr cachedScriptingObject;
};
static_assert(sizeof(ObjectHeaderLayout) == sizeof(Object), "the instance id's place follows Object's layout");
// The id comes directly after the table pointer, so the offset is 8 on a 64-bit target and 4 on a
// 32-bit one. It must change if a field is ever put before the id in Object.
constexpr int32_t kInstanceIDOffset = static_cast<int32_t>(sizeof(void*));

} // namespace

namespace ObjectBindings
{
int32_t GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return kInstanceIDOffset;
}

void EnsureRunningOnMainThread()
{
    if (!CurrentThreadIsMainThread())
        RaiseEngineException("EnsureRunningOnMainThread can only be called from the main thread");
}

ScriptingStringPtr get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(ScriptingSelf<Object>(self).GetName());
}

void set_name(ScriptingObjectPtr self, ICallString value)
{
    // Self is resolved before the name is converted, so the raise for a missing native half comes
    // while no converted string is held.
    Object& object = ScriptingSelf<Object>(self);
    const core::string name = value.ToUTF8();
    object.SetName(name.c_str());
}

void DontDestroyOnLoad(ScriptingObjectPtr target)
{
    // Uses the resolver that yields null, since a bad target must pass quietly here; without a
    // scene manager the request is dropped as well.
    Object* object = ScriptingObjectToNative<Object>(target);
    SceneManager* scenes = GetSceneManager();
    if (object != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(object);
}

int32_t get_hideFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingSelf<Object>(self).GetHideFlags());
}

void set_hideFlags(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Object>(self).SetHideFlags(static_cast<uint32_t>(value));
}

ScriptingStringPtr ToString(ScriptingObjectPtr object)
{
    const core::string text = GetObjectDescription(ScriptingObjectToNative<Object>(object));
    return ScriptingStringNewLen(text.c_str(), static_cast<unsigned>(text.size()));
}

bool DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    // The pointer is reduced to a bool while the lock is held, so nothing touches the object after
    // the unlock, when another thread could destroy it.
    LockObjectRegistry();
    const bool live = Object::IDToPointer(instanceID) != nullptr;
    UnlockObjectRegistry();
    if (live)
        return true;
    // An id that is not live may still belong to an object that has not been loaded; the file
    // look-up runs after the registry lock is released.
    PersistentManager* files = GetPersistentManagerPtr();
    return files != nullptr && files->CanLoadObject(instanceID);
}
} // namespace ObjectBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Object,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Object", ObjectBindings,
                                                             GetOffsetOfInstanceIDInCPlusPlusObject,
                                                             EnsureRunningOnMainThread, get_name, set_name,
                                                             DontDestroyOnLoad, get_hideFlags, set_hideFlags,
                                                             ToString, DoesObjectWithInstanceIDExist))
