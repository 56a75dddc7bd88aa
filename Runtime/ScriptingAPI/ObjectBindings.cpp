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
    virtual ~ObjectHeaderLayout() = default;
    InstanceID instanceID;
    uint32_t flags;
    void* eventList;
    uint32_t scriptingGCHandle;
    ScriptingObjectPtr cachedScriptingObject;
};
static_assert(sizeof(ObjectHeaderLayout) == sizeof(Object), "the instance id's place follows Object's layout");
constexpr int32_t kInstanceIDOffset = static_cast<int32_t>(sizeof(void*));

Object& SelfObjectBindings(ScriptingObjectPtr self)
{
    Object* object = ScriptingObjectToNative<Object>(self);
    if (object == nullptr)
        RaiseNullReferenceException();
    return *object;
}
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
    return ScriptingStringNew(SelfObjectBindings(self).GetName());
}

void set_name(ScriptingObjectPtr self, ICallString value)
{
    Object& object = SelfObjectBindings(self);
    const core::string name = value.ToUTF8();
    object.SetName(name.c_str());
}

void DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object* object = ScriptingObjectToNative<Object>(target);
    SceneManager* scenes = GetSceneManager();
    if (object != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(object);
}

int32_t get_hideFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(SelfObjectBindings(self).GetHideFlags());
}

void set_hideFlags(ScriptingObjectPtr self, int32_t value)
{
    SelfObjectBindings(self).SetHideFlags(static_cast<uint32_t>(value));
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
    LockObjectRegistry();
    const bool live = Object::IDToPointer(instanceID) != nullptr;
    UnlockObjectRegistry();
    if (live)
        return true;
    PersistentManager* files = GetPersistentManagerPtr();
    return files != nullptr && files->CanLoadObject(instanceID);
}
} // namespace ObjectBindings

#define OBJECT_INTERNAL_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(Object,
    OBJECT_INTERNAL_CALL(GetOffsetOfInstanceIDInCPlusPlusObject),
    OBJECT_INTERNAL_CALL(EnsureRunningOnMainThread),
    OBJECT_INTERNAL_CALL(get_name),
    OBJECT_INTERNAL_CALL(set_name),
    OBJECT_INTERNAL_CALL(DontDestroyOnLoad),
    OBJECT_INTERNAL_CALL(get_hideFlags),
    OBJECT_INTERNAL_CALL(set_hideFlags),
    OBJECT_INTERNAL_CALL(ToString),
    OBJECT_INTERNAL_CALL(DoesObjectWithInstanceIDExist))
#undef OBJECT_INTERNAL_CALL
