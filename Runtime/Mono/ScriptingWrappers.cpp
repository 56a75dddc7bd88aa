/*
 * Keeps the two-way link between a native object and its managed wrapper: the wrapper's first
 * field holds the native address, and the object caches the wrapper. Creation and binding are
 * separate steps, so a wrapper comes out unbound and gets its pointer only when it is attached
 * under the registry lock. Types are matched in both directions by walking up base classes until
 * an entry fits. The install function publishes these helpers, including the file-local ones,
 * through function tables, and needs the object layout measured first because the field offset
 * comes from it.
 */
#include "Runtime/Mono/ScriptingWrappers.h"

#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"

#include <cstring>

namespace
{
ScriptingFunctionTable& RtScriptingWrappers()
{
    return GetScriptingFunctionTable();
}

size_t NativeFieldOffset()
{
    // The first instance field starts right behind the object header, so the header size is its
    // offset.
    return GetScriptingObjectLayout().headerSize;
}

const TypeRecord* MonoBehaviourType()
{
    return FindTypeByName("MonoBehaviour");
}

ScriptingObjectPtr CreateUnboundWrapper(Object* object)
{
    const TypeRecord* type = object->GetTypeRecord();
    const TypeRecord* behaviour = MonoBehaviourType();
    // MonoBehaviour and types derived from it get no wrapper here; without this test the base walk
    // below could hand them a plain engine class.
    if (behaviour != nullptr && type->IsDerivedFrom(*behaviour))
        return nullptr;
    ScriptingClassHandle klass = GetScriptingClassForNativeType(type);
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

// The invocation's part that needs the runtime.
ScriptingObjectPtr InvokeInRuntime(const ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    return ScriptingRuntimeInvoke(invocation.method, static_cast<ScriptingObjectPtr>(invocation.GetTarget()),
                                  const_cast<void**>(invocation.GetArguments()), exception);
}
ScriptingMethodHandle FindByNameOnObject(ScriptingObjectPtr object, const char* name)
{
    return ScriptingFindMethodByNameInClass(ScriptingObjectGetClass(object), name);
}
ScriptingMethodHandle FindInAssembly(const char* assembly, const char* ns, const char* klass, const char* method)
{
    ScriptingClassHandle found = FindScriptingClass(assembly, ns, klass);
    return found != nullptr ? ScriptingFindMethod(found, method, -1, 0) : ScriptingMethodHandle{};
}
bool ObjectFitsParameter(ScriptingMethodHandle method, int index, ScriptingObjectPtr object)
{
    ScriptingRuntimeTypePtr type = ScriptingMethodGetParamType(method, index);
    ScriptingClassHandle parameter = type != nullptr ? ScriptingClassFromType(type) : nullptr;
    ScriptingClassHandle klass = ScriptingObjectGetClass(object);
    // The exact class is compared first, then the ancestors; a parameter whose type or class
    // cannot be resolved fits nothing.
    return parameter != nullptr && (klass == parameter || ScriptingClassIsSubclassOfNoInterfaces(klass, parameter));
}
const void* Unbox(ScriptingObjectPtr boxed)
{
    // The result points into the boxed object itself, so it is usable only while that object stays
    // alive.
    return RtScriptingWrappers().mono_object_unbox(reinterpret_cast<MonoObject*>(boxed));
}
} // namespace

Object* ScriptingWrapperGetNativeObject(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + NativeFieldOffset(), sizeof(native));
    return native;
}

// Takes a void pointer because handle wrappers store a slot address here instead of an Object.
// Such a wrapper must not be passed to ScriptingWrapperGetNativeObject, which would read that
// address as an Object.
void ScriptingWrapperSetNativePointer(ScriptingObjectPtr wrapper, void* native)
{
    if (wrapper != nullptr)
        std::memcpy(reinterpret_cast<char*>(wrapper) + NativeFieldOffset(), &native, sizeof(native));
}

int32_t ScriptingObjectToInstanceID(ScriptingObjectPtr wrapper)
{
    Object* native = ScriptingWrapperGetNativeObject(wrapper);
    return native != nullptr ? native->GetInstanceID() : 0;
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(InstanceID instanceID)
{
    return instanceID != 0 ? ScriptingWrapperFor(InstanceIDToObject(instanceID)) : nullptr;
}

ScriptingObjectPtr AttachScriptingWrapperLocked(ScriptingObjectPtr wrapper, Object* object)
{
    // The check and the store share one lock. If two threads each create a wrapper for the same
    // object, the first to arrive is bound and the second gets that one back, its own staying
    // unbound. Callers must therefore go on with the returned wrapper, not the one they passed.
    LockObjectRegistry();
    ScriptingObjectPtr kept = object->GetCachedScriptingObject();
    if (kept == nullptr)
    {
        ScriptingWrapperSetNativePointer(wrapper, object);
        object->SetCachedScriptingObject(wrapper);
        kept = wrapper;
    }
    UnlockObjectRegistry();
    return kept;
}

ScriptingClassHandle GetScriptingClassForExactNativeType(const TypeRecord* type)
{
    const MonoManager* manager = GetMonoManager();
    return type != nullptr && manager != nullptr ? manager->GetClassForTypeIndex(type->runtimeTypeIndex) : nullptr;
}

ScriptingClassHandle GetScriptingClassForNativeType(const TypeRecord* type)
{
    // The Object record is the only one without a base; its entry is never used.
    for (; type != nullptr && type->baseType != nullptr; type = type->baseType)
        if (ScriptingClassHandle klass = GetScriptingClassForExactNativeType(type))
            return klass;
    return nullptr;
}

const TypeRecord* ScriptingClassToNativeType(ScriptingClassHandle klass)
{
    const CommonScriptingClasses* classes = GetMonoManager() ? GetCommonScriptingClasses() : nullptr;
    if (classes == nullptr || classes->engineObject == nullptr)
        return nullptr;
    const TypeRecord* behaviour = MonoBehaviourType();
    for (; klass != nullptr; klass = ScriptingClassGetParent(klass))
    {
        // Tested again on every step, since the walk can climb past the engine's root class, where
        // a matching name would mean nothing.
        if (!ScriptingClassIsOrDerivesFrom(klass, classes->engineObject))
            return nullptr;
        const char* name = ScriptingClassGetName(klass);
        // ScriptableObject is looked up under the MonoBehaviour record, so script classes derived
        // from it end there too.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(klass), "NimboEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* type = FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool scriptClass = ScriptingClassIsOrDerivesFrom(klass, classes->monoBehaviour) ||
                                 ScriptingClassIsOrDerivesFrom(klass, classes->scriptableObject);
        const bool behaviourType = behaviour != nullptr && type->IsDerivedFrom(*behaviour);
        // A name match counts only if both sides agree on being a script. A script class named
        // Camera may find a native Camera record, but true against false rejects it and the walk
        // goes on to MonoBehaviour. The engine's own Camera gives false on both sides and is
        // accepted.
        if (scriptClass == behaviourType)
            return type;
    }
    return nullptr;
}

ScriptingArrayPtr ScriptingObjectsToArray(ScriptingObjectPtr const* objects, size_t count, ScriptingClassHandle klass)
{
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(ScriptingObjectPtr), count);
    for (size_t i = 0; array != nullptr && i < count; ++i)
        ScriptingArraySetRef(array, i, objects[i]);
    return array;
}

int ScriptingArrayFillObjects(ScriptingArrayPtr array, Object* const* objects, size_t count, size_t start)
{
    if (array == nullptr)
        return static_cast<int>(count);
    const size_t length = GetScriptingArrayLength(array);
    // With length 5, start 1 and two objects, elements 1 and 2 are filled, 3 and 4 become null and
    // 0 is untouched. With six objects only the first four are stored, yet 6 is returned.
    for (size_t i = start; i < length; ++i)
    {
        Object* object = i - start < count ? objects[i - start] : nullptr;
        ScriptingArraySetRef(array, i, object != nullptr ? ScriptingWrapperFor(object) : nullptr);
    }
    return static_cast<int>(count);
}

ScriptingObjectPtr GetOrCreateHandleWrapper(uint32_t* slot, ScriptingClassHandle klass)
{
    if (slot == nullptr)
        return nullptr;
    if (*slot != 0)
    {
        // A live target is returned whatever its class; klass matters only when a new wrapper is
        // made.
        if (ScriptingObjectPtr live = ScriptingGCHandleGetTarget(*slot))
            return live;
        // The handle's target is gone, so it is released before the slot is reused. Zeroing the
        // slot keeps a failed creation below from leaving a freed handle behind.
        ScriptingGCHandleFree(*slot);
        *slot = 0;
    }
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    *slot = ScriptingGCHandleNewPinned(wrapper);
    // The wrapper now refers to the slot's address, so the record holding the slot must not move
    // while the wrapper is in use.
    ScriptingWrapperSetNativePointer(wrapper, slot);
    return wrapper;
}

ScriptingMethodHandle ScriptingFindMethodByNameInClass(ScriptingClassHandle klass, const char* name)
{
    return klass != nullptr ? ScriptingFindMethodByName(klass, name, -1) : ScriptingMethodHandle{};
}

ScriptingMethodHandle ScriptingFindMethodInHierarchy(ScriptingClassHandle klass, const char* name, int flags)
{
    for (; klass != nullptr; klass = ScriptingClassGetParent(klass))
    {
        // The flag is forced so that one class is searched at a time; the caller's own flag then
        // decides whether the walk goes on to the parent.
        ScriptingMethodHandle found = ScriptingFindMethod(klass, name, -1, flags | kScriptingFindDontSearchParents);
        if (!found.IsNull() || (flags & kScriptingFindDontSearchParents) != 0)
            return found;
    }
    return {};
}

ScriptingMethodHandle ScriptingFindMethodBelow(const char* name, ScriptingClassHandle klass, ScriptingClassHandle stop)
{
    // The stop class itself is not searched, so starting at it finds nothing. A null stop, or one
    // outside the chain, lets the walk run to the root.
    for (; klass != nullptr && klass != stop; klass = ScriptingClassGetParent(klass))
    {
        ScriptingMethodHandle found = ScriptingFindMethod(klass, name, -1, kScriptingFindDontSearchParents);
        if (!found.IsNull())
            return found;
    }
    return {};
}

ScriptingClassHandle ScriptingGetFirstNonGenericAncestor(ScriptingClassHandle klass, ScriptingClassHandle stop)
{
    for (; klass != nullptr; klass = ScriptingClassGetParent(klass))
        if (klass == stop || (!ScriptingClassIsGeneric(klass) && !ScriptingClassIsInflated(klass)))
            return klass;
    return nullptr;
}

void InstallScriptingWrappersAndInvocation()
{
    // Without the measured header the native pointer's place in a wrapper is unknown.
    if (!GetScriptingObjectLayout().measured)
        return;
    ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
    wrappers.createWrapper = &CreateUnboundWrapper;
    InstallScriptingWrapperNativeOffset(wrappers, NativeFieldOffset());
    wrappers.attachWrapper = &AttachScriptingWrapperLocked;
    GetScriptingGCHandleRuntime().setWrapperNativePointer = &ScriptingWrapperSetNativePointer;

    ScriptingInvocationRuntime& invocation = GetScriptingInvocationRuntime();
    invocation.findMethodInAssembly = &FindInAssembly;
    invocation.invoke = &InvokeInRuntime;
    invocation.findMethodByName = &FindByNameOnObject;
    invocation.handleFromMethod = &ScriptingMethodHandleFromMethod;
    invocation.methodParameterCount = &ScriptingMethodGetParamCount;
    invocation.methodName = &ScriptingMethodGetName;
    invocation.objectFitsParameter = &ObjectFitsParameter;
    invocation.unbox = &Unbox;
}

void UninstallScriptingWrappersAndInvocation()
{
    GetScriptingWrapperRuntime() = ScriptingWrapperRuntime{};
    // Only the entry set by the install function is cleared; the rest of this table stays as it
    // is.
    GetScriptingGCHandleRuntime().setWrapperNativePointer = nullptr;
    ScriptingInvocationRuntime& invocation = GetScriptingInvocationRuntime();
    // The install function does not set logException, so it is carried over the reset; otherwise a
    // later install would leave it empty.
    const auto logException = invocation.logException;
    invocation = ScriptingInvocationRuntime{};
    invocation.logException = logException;
}
