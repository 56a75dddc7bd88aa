/*
 * Checks the arguments of the managed coroutine calls and hands them to the native coroutine
 * functions. The start and stop calls resolve self through Target, which either returns a
 * MonoBehaviour reference or raises, so the code after it needs no null test. The release call
 * works on the managed Coroutine object instead and skips that step. Nothing is stored here; the
 * macro at the end ties the functions to their managed classes.
 */
#include "Runtime/ScriptingAPI/CoroutineBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <iterator>

namespace
{
// Null self first; then an engine object outside the MonoBehaviour types (a test double, or one
// without an id) is refused with the start or stop text.
MonoBehaviour& Target(ScriptingObjectPtr self, const char* refusal)
{
    Object* object = ScriptingObjectToNative<Object>(self);
    if (object == nullptr)
        RaiseNullReferenceException();
    // The static_cast below relies on this type test: an object of another type must not get past
    // it.
    if (object->GetInstanceID() == 0 || !object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        RaiseArgumentException("%s", refusal);
    return *static_cast<MonoBehaviour*>(object);
}

MonoBehaviour& StartTarget(ScriptingObjectPtr self)
{
    return Target(self, "Coroutines can only be started from a MonoBehaviour");
}

MonoBehaviour& StopTarget(ScriptingObjectPtr self)
{
    return Target(self, "Coroutines can only be stopped on a MonoBehaviour");
}
} // namespace

namespace CoroutineBindings
{
ScriptingObjectPtr StartCoroutine_Auto_Internal(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    // The argument tests come before the self test.
    RaiseNullReferenceIfNull(routine);
    MonoBehaviour& behaviour = StartTarget(self);
    return MonoBehaviourStartCoroutineFromEnumerator(behaviour, routine);
}
ScriptingObjectPtr StartCoroutine(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value)
{
    RaiseNullReferenceIfNull(methodName.string);
    MonoBehaviour& behaviour = StartTarget(self);
    // Converted only after both tests have passed, so a raise never happens while this native
    // string is alive.
    const core::string name = methodName.ToUTF8();
    // The last argument says whether a value was given. It is derived from the pointer, so a
    // script passing null as the value looks the same as one passing none.
    return MonoBehaviourStartCoroutineByNameManaged(behaviour, name.c_str(), value, value != nullptr);
}
void StopCoroutine(ScriptingObjectPtr self, ICallString methodName)
{
    MonoBehaviour& behaviour = StopTarget(self);
    // The UTF-8 text is a temporary that lives until this statement ends, so the pointer is valid
    // only during the call.
    MonoBehaviourStopCoroutineByName(behaviour, methodName.ToUTF8().c_str());
}
void StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    RaiseNullReferenceIfNull(routine);
    MonoBehaviourStopCoroutineByEnumerator(StopTarget(self), routine);
}
void StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    // A null wrapper and a wrapper without a native coroutine both end as null here and raise the
    // same exception, ahead of the test of self.
    Coroutine* coroutine = routine != nullptr ? CoroutineFromManaged(routine) : nullptr;
    RaiseNullReferenceIfNull(coroutine);
    MonoBehaviourStopCoroutine(StopTarget(self), coroutine);
}
void StopAllCoroutines(ScriptingObjectPtr self)
{
    MonoBehaviourStopAllCoroutines(StopTarget(self));
}
void ReleaseCoroutine(ScriptingObjectPtr self)
{
    // Self is the Coroutine wrapper, not a behaviour, so StopTarget does not apply.
    Coroutine::CleanupCoroutine(CoroutineFromManaged(self));
}
} // namespace CoroutineBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Coroutine,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.MonoBehaviour", CoroutineBindings,
                                                             StartCoroutine_Auto_Internal, StartCoroutine,
                                                             StopCoroutine, StopCoroutineViaEnumerator_Auto,
                                                             StopCoroutine_Auto, StopAllCoroutines),
                                SCRIPTING_INTERNAL_CALL("NimboEngine.Coroutine", CoroutineBindings,
                                                        ReleaseCoroutine))
