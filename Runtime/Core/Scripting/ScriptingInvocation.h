#pragma once
// One prepared call of a managed method: the method, its target, up to twelve typed arguments,
// the instance id of the engine object the call is made for, and whether a thrown exception is
// logged. A managed exception never passes into native code: it comes back through the caller's
// exception slot. The record lives on the caller's stack (its argument pointers point into it, so
// it is never copied) and is used by one thread.
//
// The lower libraries include this header without linking the scripting host: the runtime's part
// (finding methods, the call itself, exception logging, signature queries) is reached through one
// table the host fills when the runtime starts (or a test double does). With none installed no
// method is found, nothing is called and every call answers null.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstdint>
#include <cstring>

struct ScriptingMethod; // a managed method of the runtime
using ScriptingMethodPtr = ScriptingMethod*;
using ScriptingExceptionPtr = ScriptingObjectPtr; // the thrown managed exception object
struct MonoArray; // a managed array of the runtime

// A method with the instance flag of its signature; the host only makes non-null ones for
// methods whose signature loads.
struct ScriptingMethodHandle
{
    ScriptingMethodPtr method = nullptr;
    bool isInstance = false;

    bool IsNull() const { return method == nullptr; }
    bool operator==(const ScriptingMethodHandle&) const = default;
};

// Codes 3 and 11 are not used.
enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBool = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentString = 4,
    kScriptingArgumentObject = 5,
    kScriptingArgumentStruct = 6,
    kScriptingArgumentArray = 7,
    kScriptingArgumentEnum = 8,
    kScriptingArgumentInt64 = 9,
    kScriptingArgumentPointer = 10,
    kScriptingArgumentOutReference = 12,
};

class ScriptingInvocation;

struct ScriptingInvocationRuntime
{
    // The method of that name, any parameter count, in the class found by assembly, namespace and
    // class name; the null handle when the class or the method is missing.
    ScriptingMethodHandle (*findMethodInAssembly)(const char* assembly, const char* classNamespace,
                                                  const char* className, const char* methodName);
    // The runtime's call of the invocation's method on its target with its arguments; sets
    // *exception (never null) to what the method threw, or null.
    ScriptingObjectPtr (*invoke)(const ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
    // The host's logging of a managed exception for an engine object (0: none), prefix or null.
    void (*logException)(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix);
    // The method of that name, any parameter count, in the object's class and then its bases.
    ScriptingMethodHandle (*findMethodByName)(ScriptingObjectPtr object, const char* name) = nullptr;
    // A handle for a bare method pointer, its instance flag read from the signature.
    ScriptingMethodHandle (*handleFromMethod)(ScriptingMethodPtr method) = nullptr;
    int (*methodParameterCount)(ScriptingMethodHandle method) = nullptr;
    const char* (*methodName)(ScriptingMethodHandle method) = nullptr;
    // The object's class is the class of parameter index or derives from it (no interface test).
    bool (*objectFitsParameter)(ScriptingMethodHandle method, int index, ScriptingObjectPtr object) = nullptr;
    // The data of a boxed value.
    const void* (*unbox)(ScriptingObjectPtr boxed) = nullptr;
};

inline ScriptingInvocationRuntime& GetScriptingInvocationRuntime()
{
    static ScriptingInvocationRuntime runtime{};
    return runtime;
}

inline ScriptingMethodHandle ScriptingFindMethodInAssembly(const char* assembly, const char* classNamespace,
                                                           const char* className, const char* methodName)
{
    const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    return runtime.findMethodInAssembly ? runtime.findMethodInAssembly(assembly, classNamespace, className, methodName)
                                        : ScriptingMethodHandle{};
}

// Logs one exception record (mode flags 0x20104) naming the context object; nothing for null.
inline void LogScriptingException(ScriptingExceptionPtr exception, int32_t contextInstanceID = 0,
                                  const char* prefix = nullptr)
{
    const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    if (exception != nullptr && runtime.logException != nullptr)
        runtime.logException(exception, contextInstanceID, prefix);
}

class ScriptingInvocation
{
public:
    static constexpr int kMaxArguments = 12;

    explicit ScriptingInvocation(ScriptingMethodHandle method) : method(method) {}
    // A bare method pointer (a static method found by name, a table entry).
    explicit ScriptingInvocation(ScriptingMethodPtr methodPointer)
    {
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (methodPointer != nullptr)
            method = runtime.handleFromMethod ? runtime.handleFromMethod(methodPointer)
                                              : ScriptingMethodHandle{methodPointer, false};
    }
    ScriptingInvocation(ScriptingObjectPtr target, ScriptingMethodHandle method) : method(method), object(target) {}
    // The method is looked up by name, any parameter count, in the target's class and its bases.
    ScriptingInvocation(ScriptingObjectPtr target, const char* methodName) : object(target)
    {
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (target != nullptr && methodName != nullptr && runtime.findMethodByName != nullptr)
            method = runtime.findMethodByName(target, methodName);
    }
    ScriptingInvocation(const char* assembly, const char* classNamespace, const char* className,
                        const char* methodName)
        : method(ScriptingFindMethodInAssembly(assembly, classNamespace, className, methodName))
    {
    }
    ScriptingInvocation(const ScriptingInvocation&) = delete;
    ScriptingInvocation& operator=(const ScriptingInvocation&) = delete;

    // One byte, 1 for true.
    void AddBoolean(bool value)
    {
        const uint8_t byte = value ? 1 : 0;
        AddValue(kScriptingArgumentBool, &byte, sizeof(byte));
    }
    void AddInt(int32_t value) { AddValue(kScriptingArgumentInt, &value, sizeof(value)); }
    void AddFloat(float value) { AddValue(kScriptingArgumentFloat, &value, sizeof(value)); }
    void AddEnum(int32_t value) { AddValue(kScriptingArgumentEnum, &value, sizeof(value)); }
    void AddInt64(int64_t value) { AddValue(kScriptingArgumentInt64, &value, sizeof(value)); }
    // The managed side receives a native-sized integer.
    void AddPointer(const void* value)
    {
        const uintptr_t word = reinterpret_cast<uintptr_t>(value);
        AddValue(kScriptingArgumentPointer, &word, sizeof(word));
    }
    // A new managed string made from the text.
    void AddString(const char* text) { AddReference(kScriptingArgumentString, ScriptingStringNewUTF8(text)); }
    void AddString(const core::string& text) { AddString(text.c_str()); }
    void AddStringObject(ScriptingStringPtr string) { AddReference(kScriptingArgumentString, string); }
    // May be null.
    void AddObject(ScriptingObjectPtr value) { AddReference(kScriptingArgumentObject, value); }
    // The address of the value-type data.
    void AddStruct(void* data) { AddReference(kScriptingArgumentStruct, data); }
    void AddArray(MonoArray* array) { AddReference(kScriptingArgumentArray, array); }
    // The address of a managed reference the callee fills.
    void AddOutArgument(void* reference) { AddReference(kScriptingArgumentOutReference, reference); }

    // The result object (a boxed value for a value-type result, null for void), or null when the
    // method threw; the exception stays in *exception (may be null).
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception = nullptr)
    {
        ScriptingExceptionPtr local = nullptr;
        ScriptingExceptionPtr& thrown = exception != nullptr ? *exception : local;
        thrown = nullptr;
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        // A null method would bring the runtime down; such a call is never made.
        if (method.IsNull() || runtime.invoke == nullptr)
            return nullptr;
        ScriptingObjectPtr result = runtime.invoke(*this, &thrown);
        if (thrown == nullptr)
            return result;
        if (logException)
            LogScriptingException(thrown, contextInstanceID);
        return nullptr;
    }
    ScriptingObjectPtr InvokeReturningObject(ScriptingExceptionPtr* exception = nullptr) { return Invoke(exception); }
    // The 32-bit value of the boxed result; 0 when the method threw.
    int32_t InvokeReturningInt(ScriptingExceptionPtr* exception = nullptr)
    {
        int32_t value = 0;
        ReadBoxed(Invoke(exception), &value, sizeof(value));
        return value;
    }
    // False when the method threw.
    bool InvokeReturningBool(ScriptingExceptionPtr* exception = nullptr)
    {
        uint8_t value = 0;
        ReadBoxed(Invoke(exception), &value, sizeof(value));
        return value != 0;
    }

    // The parameter count equals the argument count, and every object argument's class is its
    // parameter's class or derives from it.
    bool ArgumentsMatch() const
    {
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (method.IsNull() || runtime.methodParameterCount == nullptr || runtime.methodParameterCount(method) != count)
            return false;
        for (int i = 0; i < count; ++i)
        {
            // A null object fits every reference parameter.
            if (kinds[i] != kScriptingArgumentObject || arguments[i] == nullptr)
                continue;
            if (runtime.objectFitsParameter == nullptr ||
                !runtime.objectFitsParameter(method, i, static_cast<ScriptingObjectPtr>(arguments[i])))
                return false;
        }
        return true;
    }

    // Whether the call may be made; the refusals other than a mismatch of arguments are logged.
    bool Check() const
    {
        if (method.IsNull())
        {
            ReportLogMessage("Failed to call function because it was null", 0, __FILE__, __LINE__, 1, 0, 0, 0);
            return false;
        }
        if (!ArgumentsMatch())
            return false;
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        const char* name = runtime.methodName ? runtime.methodName(method) : "";
        if (method.isInstance && object == nullptr)
        {
            ReportLogMessage(core::string("Failed to call instance function ") + name +
                                 " because the no object was provided",
                             0, __FILE__, __LINE__, 1, contextInstanceID, 0, 0);
            return false;
        }
        if (!method.isInstance && object != nullptr)
        {
            ReportLogMessage(core::string("Failed to call static function ") + name + " because an object was provided",
                             0, __FILE__, __LINE__, 1, contextInstanceID, 0, 0);
            return false;
        }
        return true;
    }

    // Null, with nothing called, when Check refuses.
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr)
    {
        if (exception != nullptr)
            *exception = nullptr;
        return Check() ? Invoke(exception) : nullptr;
    }

    // Drops the arguments beyond the method's parameter count; never adds any.
    void TrimArguments() { TrimArguments(method); }
    void TrimArguments(ScriptingMethodHandle forMethod)
    {
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (forMethod.IsNull() || runtime.methodParameterCount == nullptr)
            return;
        const int parameters = runtime.methodParameterCount(forMethod);
        if (parameters >= 0 && parameters < count)
            count = parameters;
    }

    void** GetArguments() { return arguments; }
    void* const* GetArguments() const { return arguments; }
    int GetArgumentCount() const { return count; }
    ScriptingArgumentKind GetArgumentKind(int index) const { return kinds[index]; }
    void ClearArguments()
    {
        for (void*& argument : arguments)
            argument = nullptr;
        count = 0;
    }
    // The target the runtime receives: the object, else the unboxed value-type data.
    void* GetTarget() const { return object != nullptr ? static_cast<void*>(object) : valueTarget; }

    uint64_t values[kMaxArguments] = {};
    void* arguments[kMaxArguments] = {};
    ScriptingArgumentKind kinds[kMaxArguments] = {};
    int32_t count = 0;
    ScriptingMethodHandle method;
    ScriptingObjectPtr object = nullptr;
    void* valueTarget = nullptr;
    int32_t contextInstanceID = 0;
    bool logException = true;

private:
    // A thirteenth argument is outside the contract; it is dropped rather than written past the end.
    void AddValue(ScriptingArgumentKind kind, const void* data, size_t size)
    {
        if (count == kMaxArguments)
            return;
        values[count] = 0;
        std::memcpy(&values[count], data, size);
        arguments[count] = &values[count];
        kinds[count++] = kind;
    }
    void AddReference(ScriptingArgumentKind kind, void* reference)
    {
        if (count == kMaxArguments)
            return;
        arguments[count] = reference;
        kinds[count++] = kind;
    }
    static void ReadBoxed(ScriptingObjectPtr boxed, void* out, size_t size)
    {
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (boxed != nullptr && runtime.unbox != nullptr)
            std::memcpy(out, runtime.unbox(boxed), size);
    }
};
