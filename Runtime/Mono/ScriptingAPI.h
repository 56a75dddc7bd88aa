#pragma once
// The small functions through which the engine touches managed objects, classes, methods, fields,
// strings and arrays. Each is one or a few calls through the function table; none locks, and all
// run on the calling thread, which must be attached to the runtime. Failed lookups answer null
// handles without logging (except where a function says it logs).
//
// Managed layouts (object header, string length and units, array length and elements) are
// measured from the runtime when it starts (InstallScriptingRuntimeAPI), never assumed.
//
// The engine's exception (NimboEngine.NimboException of the manager's first image) is built by the
// runtime through its parameterless constructor; without that class or constructor the engine's
// raise gives a System.Exception with the same message.
//
// The lower libraries reach the same functions through the header-only entry points of
// ScriptingStrings.h, ScriptingExceptions.h, ScriptingThreads.h, ScriptingGCHandle.h and
// ScriptingClass.h, whose tables InstallScriptingRuntimeAPI fills.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Core/Scripting/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstddef>
#include <cstdint>

using ScriptingClassHandle = ScriptingClassPtr;
using ScriptingFieldPtr = MonoClassField*;
using ScriptingRuntimeTypePtr = MonoType*; // the runtime's type record (not a System.Type object)
using ScriptingThreadPtr = MonoThread*;
using ScriptingArrayPtr = MonoArray*;

// Offsets in bytes from an object's start, measured once when the runtime starts.
struct ScriptingObjectLayout
{
    size_t headerSize = 0; // where the first instance field lies
    size_t stringLengthOffset = 0; // signed 32-bit count of UTF-16 units
    size_t stringCharsOffset = 0;
    size_t arrayLengthOffset = 0; // pointer-sized count
    size_t arrayDataOffset = 0;
    bool measured = false;
};
const ScriptingObjectLayout& GetScriptingObjectLayout();

// Measures the layouts and fills the lower libraries' tables; false (logged) when a probe did not
// show the expected layout. Called once the root domain runs.
bool InstallScriptingRuntimeAPI();
// Empties the tables InstallScriptingRuntimeAPI filled.
void UninstallScriptingRuntimeAPI();

class ScriptingObjectHandle
{
public:
    ScriptingObjectHandle() = default;
    ScriptingObjectHandle(ScriptingObjectPtr object) : m_Object(object) {}

    bool IsNull() const { return m_Object == nullptr; }
    ScriptingObjectPtr Get() const { return m_Object; }
    // The pointer-sized word of the first instance field: a string's length, a wrapper's native
    // object. The object must not be null.
    uintptr_t GetTargetWord() const;

private:
    ScriptingObjectPtr m_Object = nullptr;
};

struct ScriptingExceptionInfo
{
    core::string message;
    core::string processedStackTrace;
    core::string stackTrace;
    int errorNum = 0;
    core::string file;
    int line = -1;
};

// Objects, domain, threads and collection.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassHandle klass);
// Bound to the native object; null when allocation failed (nothing bound).
ScriptingObjectPtr ScriptingObjectNewWithWrapper(ScriptingClassHandle klass, Object* object);
// The wrapper is bound before its constructor runs.
ScriptingObjectPtr ScriptingObjectNewWithWrapperAndConstructor(ScriptingClassHandle klass, Object* object,
                                                               ScriptingExceptionPtr* exception);
ScriptingObjectPtr ScriptingObjectNewWithDefaultConstructor(ScriptingClassHandle klass, ScriptingExceptionPtr* exception);
// Runs the object's own class's parameterless ".ctor" (never a parent's). Without one the exception
// is set to null and nothing runs; on a thread that is not attached it logs and runs nothing.
void ScriptingObjectRunDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
// The same, logging a thrown exception; nothing for null.
void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object);
ScriptingClassHandle ScriptingObjectGetClass(ScriptingObjectPtr object);
ScriptingMethodHandle ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodHandle method);
// arguments: one pointer per parameter (a value's address, or a reference itself), as the runtime takes them.
ScriptingObjectPtr ScriptingRuntimeInvoke(ScriptingMethodHandle method, ScriptingObjectPtr object, void** arguments,
                                          ScriptingExceptionPtr* exception);
// The runtime's direct native entry of a parameterless instance method that returns nothing: a
// call without the invoke's argument marshalling and wrapper lookup, the exception caught into
// *exception as the invoke does. Null when the runtime offers none or the method does not qualify.
using ScriptingUnmanagedThunk = void (*)(ScriptingObjectPtr self, ScriptingExceptionPtr* exception);
ScriptingUnmanagedThunk ScriptingMethodGetUnmanagedThunk(ScriptingMethodHandle method);
// The runtime library's thunk maker, bound when the library is loaded (null: none, or unloaded).
void SetScriptingUnmanagedThunkMaker(void* maker);
ScriptingDomainPtr ScriptingDomainGet();
// Null when the calling thread is not attached.
ScriptingThreadPtr ScriptingThreadCurrent();
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingThreadPtr thread);
void ScriptingGCCollect(int generation);
int ScriptingGCMaxGeneration();
void ScriptingAddInternalCall(const char* managedName, const void* function);

// Classes. The name, namespace, subclass and System.Type queries are ScriptingClass.h's.
// Null when the assembly or the class is not found.
ScriptingClassHandle FindScriptingClass(const char* assembly, const char* classNamespace, const char* className);
ScriptingClassHandle ScriptingClassFromName(ScriptingImagePtr image, const char* classNamespace, const char* name);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassHandle klass);
const char* ScriptingClassGetImageName(ScriptingClassHandle klass);
ScriptingImagePtr ScriptingGetCorlib();
ScriptingClassHandle ScriptingClassGetParent(ScriptingClassHandle klass);
ScriptingClassHandle ScriptingClassGetNestingType(ScriptingClassHandle klass);
ScriptingRuntimeTypePtr ScriptingClassGetType(ScriptingClassHandle klass);
// Null for a null class or a class without a type.
ScriptingTypePtr ScriptingClassGetSystemType(ScriptingClassHandle klass);
bool ScriptingClassIsSubclassOfNoInterfaces(ScriptingClassHandle klass, ScriptingClassHandle base);
bool ScriptingClassIsValueType(ScriptingClassHandle klass);
bool ScriptingClassIsEnum(ScriptingClassHandle klass);
bool ScriptingClassIsGeneric(ScriptingClassHandle klass);
bool ScriptingClassIsInflated(ScriptingClassHandle klass);
bool ScriptingClassIsAbstract(ScriptingClassHandle klass);
bool ScriptingClassIsInterface(ScriptingClassHandle klass);
uint32_t ScriptingClassGetFlags(ScriptingClassHandle klass);
int32_t ScriptingClassGetInstanceSize(ScriptingClassHandle klass);
ScriptingRuntimeTypePtr ScriptingClassGetEnumBaseType(ScriptingClassHandle klass);
int32_t ScriptingClassGetArrayElementSize(ScriptingClassHandle klass);
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassHandle klass, const char* name);
bool ScriptingClassHasAttribute(ScriptingClassHandle klass, ScriptingClassHandle attributeClass);
void ScriptingClassSetUserData(ScriptingClassHandle klass, void* data);
// What ScriptingClassSetUserData stored (the shim keeps it beside the class); null when none.
void* ScriptingClassGetUserData(ScriptingClassHandle klass);
// The class's own methods (not its parents'); one whose signature cannot load is logged and skipped.
void ScriptingClassGetMethods(ScriptingClassHandle klass, dynamic_array<ScriptingMethodHandle>& out);
void ScriptingClassGetFields(ScriptingClassHandle klass, dynamic_array<ScriptingFieldPtr>& out);
void ScriptingClassGetNestedTypes(ScriptingClassHandle klass, dynamic_array<ScriptingClassHandle>& out);
// Corlib's "List`1" only.
bool IsGenericList(ScriptingClassHandle klass);
// The item array of a class IsGenericList accepts (its second field); null otherwise.
ScriptingFieldPtr GetGenericListItemsField(ScriptingClassHandle klass);

// Methods.
// Null for null; a method whose signature cannot load has its loader error logged and gives null.
ScriptingMethodHandle ScriptingMethodHandleFromMethod(ScriptingMethodPtr method);
enum ScriptingFindMethodFlags : int
{
    kScriptingFindInstanceOnly = 1, // refuses static methods
    kScriptingFindStaticOnly = 2, // refuses instance methods
    kScriptingFindNoParameters = 4, // refuses methods with parameters
    kScriptingFindDontSearchParents = 8,
};
// parameterCount -1 takes any count. Open generic methods are never found.
ScriptingMethodHandle ScriptingFindMethod(ScriptingClassHandle klass, const char* name, int parameterCount, int flags);
ScriptingMethodHandle ScriptingFindMethodByName(ScriptingClassHandle klass, const char* name, int parameterCount);
const char* ScriptingMethodGetName(ScriptingMethodHandle method);
inline bool ScriptingMethodIsInstance(ScriptingMethodHandle method)
{
    return method.isInstance;
}
int ScriptingMethodGetParamCount(ScriptingMethodHandle method);
ScriptingRuntimeTypePtr ScriptingMethodGetReturnType(ScriptingMethodHandle method);
// Null for a negative index or one past the last parameter.
ScriptingRuntimeTypePtr ScriptingMethodGetParamType(ScriptingMethodHandle method, int index);
ScriptingClassHandle ScriptingMethodGetClass(ScriptingMethodHandle method);
// True when the return type's class is exactly enumeratorClass (the core types' IEnumerator).
bool ScriptingMethodReturnsEnumerator(ScriptingMethodHandle method, ScriptingClassHandle enumeratorClass);
bool ScriptingMethodHasAttribute(ScriptingMethodHandle method, ScriptingClassHandle attributeClass);

// Fields and types.
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
ScriptingRuntimeTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
ScriptingClassHandle ScriptingFieldGetParent(ScriptingFieldPtr field);
// From the object's start, header included.
uint32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassHandle ScriptingFieldGetClass(ScriptingFieldPtr field);
inline bool ScriptingFieldIsPublic(uint32_t flags)
{
    return (flags & 0xF) == 6;
}
bool ScriptingFieldHasAttribute(ScriptingClassHandle klass, ScriptingFieldPtr field, ScriptingClassHandle attributeClass);
int ScriptingTypeGetType(ScriptingRuntimeTypePtr type);
// Freed by the caller with the table's g_free.
char* ScriptingTypeGetName(ScriptingRuntimeTypePtr type);
ScriptingClassHandle ScriptingTypeGetClass(ScriptingRuntimeTypePtr type);
ScriptingClassHandle ScriptingClassFromType(ScriptingRuntimeTypePtr type);
// The runtime's type record a System.Type object stands for, read from the object without a
// runtime call; null for null.
ScriptingRuntimeTypePtr ScriptingTypeGetRuntimeType(ScriptingTypePtr type);
// "Unsupported enum type '<type>' used for field '<field>' in class '<class>'"; the caller logs it.
void FormatUnsupportedEnumTypeMessage(core::string& out, ScriptingFieldPtr field);

// Strings. Creation never answers null: the empty managed string replaces a failed conversion.
ScriptingStringPtr ScriptingStringNew(const char* text);
ScriptingStringPtr ScriptingStringNewLen(const char* text, unsigned int length);
ScriptingStringPtr ScriptingStringNewUTF16(const uint16_t* text);
// Empty for null. Short all-ASCII strings are copied without calling the runtime.
core::string ScriptingStringToUTF8(ScriptingStringPtr string);

// Arrays. Element sizes given to the constructors are not used.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassHandle elementClass, int elementSize, size_t count);
ScriptingArrayPtr ScriptingArrayNew2D(ScriptingClassHandle elementClass, int elementSize, size_t length0, size_t length1);
ScriptingArrayPtr ScriptingArrayNew3D(ScriptingClassHandle elementClass, int elementSize, size_t length0, size_t length1,
                                      size_t length2);
ScriptingClassHandle ScriptingArrayClassGet(ScriptingClassHandle elementClass, int rank);
int32_t ScriptingArrayGetElementSize(ScriptingClassHandle arrayClass);
// The array must not be null.
size_t ScriptingArrayLength(ScriptingArrayPtr array);
// Rewrites the array's visible length, keeping its storage: the caller keeps it at most the
// length the array was made with, or managed code would index past the block.
void ScriptingArraySetVisibleLength(ScriptingArrayPtr array, size_t length);
// 0 for null.
size_t GetScriptingArrayLength(ScriptingArrayPtr array);
// No bounds check.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize);
ScriptingObjectPtr* ScriptingArrayElementAt(ScriptingArrayPtr array, size_t index);
ScriptingObjectPtr ScriptingArrayGetRef(ScriptingArrayPtr array, size_t index);
void ScriptingArraySetRef(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr value);

// Exceptions. Fills info from the engine's StackTraceUtility methods; leaves it unchanged when
// extracting threw, and the texts empty without the manager or those methods.
void ExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);

// The file and line of a stack trace's location "(at <file>:<line>)": the first one, or when its
// file lies outside the project (currentDirectory not its prefix, and it holds a ':') the first
// later one that is relative. '\' separators become '/'. File "" and line -1 when none is found.
// trace is text that managed code produced: read by length, never trusted.
void ParseStackTraceFileAndLine(const char* trace, size_t length, const core::string& currentDirectory,
                                core::string& file, int& line);
// The same with the file system's current directory; nothing is taken without a file system.
void GetStackTraceFileAndLine(const core::string& trace, core::string& file, int& line);
