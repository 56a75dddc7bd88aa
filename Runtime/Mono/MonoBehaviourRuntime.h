#pragma once
// The scripting host's side of MonoBehaviour: the script instance, the message order, the
// script fields and the delayed invokes behind the managed Invoke family. The behaviour reaches
// these through MonoBehaviourRuntime (MonoBehaviour.h), installed with the host's classes.
// Main thread, except that the loader binds scripts and reads fields on its thread.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

class MonoBehaviour;
using InstanceID = int32_t;

// Binds the behaviour to the script with that id (none when the id names no usable script) and
// makes its script instance, or binds existing; a script it may not take leaves "m_Script" 0.
void MonoBehaviourSetScript(MonoBehaviour& behaviour, InstanceID scriptID, ScriptingObjectPtr existing);
class MonoScript;
// The script the host knows for the class when a behaviour may be made from it; null, with the
// reason logged, for a null class, a script of another kind or one whose class did not compile.
MonoScript* FindMonoScriptForInstantiation(ScriptingClassPtr klass);
void MonoBehaviourSetScriptClass(MonoBehaviour& behaviour, ScriptingClassPtr klass, ScriptingObjectPtr existing);

// An instance method of that name in the script class or its bases; null without a managed object.
ScriptingMethodHandle MonoBehaviourFindMethod(const MonoBehaviour& behaviour, const char* name);
// True when no exception was raised (a null method is not called).
bool MonoBehaviourCallMethod(MonoBehaviour& behaviour, ScriptingMethodHandle method);
// False when the class has no parameterless method of that name.
bool MonoBehaviourCallParameterlessMethodByName(MonoBehaviour& behaviour, const char* name);
// hasValue false: no value. The exception is left in *exception and not logged.
ScriptingObjectPtr MonoBehaviourCallMethodWithValue(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                                    ScriptingObjectPtr value, bool hasValue,
                                                    ScriptingExceptionPtr* exception);
struct Coroutine;
// The coroutine an enumerator result started, or null.
Coroutine* MonoBehaviourCallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodHandle method);
// A method whose return class is exactly IEnumerator starts its result as a coroutine.
Coroutine* MonoBehaviourStartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                                   ScriptingObjectPtr result);
void MonoBehaviourCallSlotIfActive(MonoBehaviour& behaviour, int slot);
void MonoBehaviourCallStartIfNeeded(MonoBehaviour& behaviour);

// False (nothing queued) for a repeat rate neither above 0.00001 nor exactly 0; the managed
// binding raises the exception then.
bool MonoBehaviourInvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float time, float repeatRate);
void MonoBehaviourCancelInvoke(MonoBehaviour& behaviour, const char* methodName);
void MonoBehaviourCancelAllInvokes(MonoBehaviour& behaviour);
bool MonoBehaviourIsInvoking(const MonoBehaviour& behaviour, const char* methodName);
bool MonoBehaviourIsInvokingAny(const MonoBehaviour& behaviour);

// What the 2D physics module makes of a "Collision2D" message's data for a script; without the
// module the script gets null. A "Collision" goes through the physics module interface.
struct ScriptCollisionConversions
{
    ScriptingObjectPtr (*collision2D)(const void* data) = nullptr;
};
ScriptCollisionConversions& GetScriptCollisionConversions();

class Object;
struct MessageData;
// The script handler of every engine message for MonoBehaviour, and its query.
void MonoBehaviourDeliverEngineMessage(Object* receiver, int messageID, MessageData& data);
bool MonoBehaviourHandlesEngineMessage(Object* receiver, int messageID, MessageData& data);

void InstallMonoBehaviourRuntime();
void UninstallMonoBehaviourRuntime();
