/*
 * Carries the delayed-invoke calls and the GUI layout flag of managed behaviours to the native
 * runtime. Calls that take a method name refuse a null one first, then resolve the behaviour and
 * pass the name on as UTF-8 text. Both ways of scheduling share one helper, which turns a refusal
 * by the runtime into a managed exception.
 */
#include "Runtime/ScriptingAPI/MonoBehaviourBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <iterator>

namespace
{
// A null method name could never fall due to a method: it is refused before anything is queued.
void RequireMethodName(ICallString methodName)
{
    RaiseNullReferenceIfNull(methodName.string);
}

// Invoke comes here with a repeat rate of 0 and InvokeRepeating with the caller's own rate.
void InvokeWithRate(ScriptingObjectPtr self, ICallString methodName, float time, float repeatRate)
{
    RequireMethodName(methodName);
    MonoBehaviour& behaviour = ScriptingSelf<MonoBehaviour>(self);
    // Declared outside the block so that the result outlives the name and can be tested after the
    // string is gone.
    bool scheduled = false;
    {
        // Released before the raise: the raise unwinds past this frame without destructors.
        const core::string name = methodName.ToUTF8();
        scheduled = MonoBehaviourInvokeDelayed(behaviour, name.c_str(), time, repeatRate);
    }
    // The text is the managed API's own, unmatched parenthesis included.
    if (!scheduled)
        RaiseEngineException("Invoke repeat rate has to be larger than 0.00001F)");
}
} // namespace

namespace MonoBehaviourBindings
{
void Constructor(ScriptingObjectPtr)
{
}
void Invoke(ScriptingObjectPtr self, ICallString methodName, float time)
{
    InvokeWithRate(self, methodName, time, 0.0f);
}
void InvokeRepeating(ScriptingObjectPtr self, ICallString methodName, float time, float repeatRate)
{
    InvokeWithRate(self, methodName, time, repeatRate);
}
void CancelInvoke(ScriptingObjectPtr self, ICallString methodName)
{
    RequireMethodName(methodName);
    // The temporary string lives until the end of the full statement, so the pointer stays valid
    // for the whole call but must not be kept afterwards.
    MonoBehaviourCancelInvoke(ScriptingSelf<MonoBehaviour>(self), methodName.ToUTF8().c_str());
}
bool IsInvoking(ScriptingObjectPtr self, ICallString methodName)
{
    RequireMethodName(methodName);
    return MonoBehaviourIsInvoking(ScriptingSelf<MonoBehaviour>(self), methodName.ToUTF8().c_str());
}
void Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    MonoBehaviourCancelAllInvokes(ScriptingSelf<MonoBehaviour>(self));
}
bool Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return MonoBehaviourIsInvokingAny(ScriptingSelf<MonoBehaviour>(self));
}
// The flag is kept in the host state of the native behaviour, which the setter below writes too.
bool get_useGUILayout(ScriptingObjectPtr self)
{
    return ScriptingSelf<MonoBehaviour>(self).GetHostState().useGUILayout;
}
void set_useGUILayout(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<MonoBehaviour>(self).GetHostState().useGUILayout = value;
}
} // namespace MonoBehaviourBindings

// The constructor is registered by its full name because ".ctor" cannot be a C++ function name;
// the other entries take theirs from the function.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    MonoBehaviour,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MonoBehaviour::.ctor", MonoBehaviourBindings::Constructor),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.MonoBehaviour", MonoBehaviourBindings, Invoke, InvokeRepeating,
                                 CancelInvoke, IsInvoking, Internal_CancelInvokeAll, Internal_IsInvokingAll,
                                 get_useGUILayout, set_useGUILayout))
