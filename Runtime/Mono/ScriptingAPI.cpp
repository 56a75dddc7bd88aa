/*
 * Bridges the engine's scripting handles to the Mono runtime, calling it through a table of
 * function pointers and casting between handle and Mono pointer types. Installation comes first:
 * it measures where a managed string keeps its length and characters and where an array keeps its
 * length and data, stores the offsets in one shared layout, and then fills the callback tables
 * that lower libraries use. String, array and System.Type accessors read object memory directly
 * through that layout, so they depend on it. The other wrappers ask the runtime, and method lookup
 * yields handles that invocation takes. Exception reporting builds on both: it invokes managed
 * helpers, converts their strings and parses a file and line from the trace.
 */
#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"

#include <climits>
#include <cstring>

namespace
{
// Byte offsets shared by the direct readers of managed memory. They hold defaults until
// InstallScriptingRuntimeAPI stores a measured set, and go back to defaults on uninstall, so a
// direct read outside that span uses offsets that describe no real object.
ScriptingObjectLayout s_Layout;

// The table is fetched anew on each call and its entries are called without a null test, so they
// must be filled before the wrappers here are used.
ScriptingFunctionTable& RtScriptingAPI()
{
    return GetScriptingFunctionTable();
}

// This cast and its siblings below change the pointer type and nothing else: a handle and its Mono
// pointer are the same address, null stays null, and no ownership moves.
MonoClass* Mc(ScriptingClassHandle klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}
ScriptingClassHandle Sc(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClassHandle>(klass);
}
MonoMethod* Mm(ScriptingMethodPtr method)
{
    return reinterpret_cast<MonoMethod*>(method);
}
MonoObject* Mo(ScriptingObjectPtr object)
{
    return reinterpret_cast<MonoObject*>(object);
}
ScriptingObjectPtr So(void* object)
{
    return static_cast<ScriptingObjectPtr>(object);
}
MonoString* Ms(ScriptingStringPtr string)
{
    return reinterpret_cast<MonoString*>(string);
}
ScriptingStringPtr Ss(MonoString* string)
{
    return reinterpret_cast<ScriptingStringPtr>(string);
}
// The domain is that of the calling thread, so objects, arrays and strings made with it belong to
// whichever domain is current there at the time of the call.
MonoDomain* CurrentDomain()
{
    return RtScriptingAPI().mono_domain_get();
}

// Copies the value out with memcpy, so the offset needs no particular alignment and no aliasing
// rule is broken. The offset is in bytes, and base is not tested for null.
template <typename T>
T ReadAt(const void* base, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(value));
    return value;
}

// Takes ownership of info and frees it after the question, so a caller hands over the result of a
// mono_custom_attrs_from_ call directly and must not use it again. Null info means there are no
// attributes to ask about and answers false.
bool HasAttribute(MonoCustomAttrInfo* info, ScriptingClassHandle attributeClass)
{
    if (info == nullptr)
        return false;
    const bool has = RtScriptingAPI().mono_custom_attrs_has_attr(info, Mc(attributeClass)) != 0;
    RtScriptingAPI().mono_custom_attrs_free(info);
    return has;
}

// The string layout from a string whose units are known; the header ends where its first field
// (the length) starts.
constexpr char kLayoutProbeText[] = "LayoutProbe13";
// The terminating zero is left out, which gives 13. This is the number searched for as the length
// field, so text and length have to change together.
constexpr int32_t kLayoutProbeLength = sizeof(kLayoutProbeText) - 1;
// The element count of the probe array, used as the value to look for in the words ahead of its
// data.
constexpr uintptr_t kLayoutProbeArrayLength = 5;
// The furthest byte offset, counted from the start of an object, that the probes consider. With 13
// two-byte units, the last start tried for the characters is 64 - 26 = 38.
constexpr size_t kLayoutProbeSpan = 64;

// Finds the characters first, by comparing UTF-16 units at each even offset from 8 upwards, then
// looks backwards from them for the length. The layout is written only on success, and all three
// string values are written together.
bool MeasureStringLayout(ScriptingObjectLayout& layout)
{
    MonoString* probe = RtScriptingAPI().mono_string_new_wrapper(kLayoutProbeText);
    if (probe == nullptr)
        return false;
    for (size_t chars = 8; chars + 2 * kLayoutProbeLength <= kLayoutProbeSpan; chars += 2)
    {
        bool same = true;
        for (int32_t i = 0; i < kLayoutProbeLength && same; ++i)
            same = ReadAt<uint16_t>(probe, chars + 2 * i) == static_cast<uint16_t>(kLayoutProbeText[i]);
        if (!same)
            continue;
        // Steps down through the four-byte words ahead of the characters, nearest first. With
        // characters at 20, the first word tried is at 16; if it holds 13, then the length offset
        // and the header size both become 16. Reaching offset 0 without a match fails the whole
        // measurement instead of trying a later start for the characters.
        for (size_t length = chars & ~size_t(3); length >= 4;)
        {
            length -= 4;
            if (ReadAt<int32_t>(probe, length) == kLayoutProbeLength)
            {
                layout.stringCharsOffset = chars;
                layout.stringLengthOffset = length;
                layout.headerSize = length;
                return true;
            }
        }
        return false;
    }
    return false;
}

// Needs layout.headerSize, so MeasureStringLayout must have succeeded on the same layout first.
// The runtime gives the address of element 0, and the length word is then searched for between the
// header and that address.
bool MeasureArrayLayout(ScriptingObjectLayout& layout)
{
    MonoArray* probe = RtScriptingAPI().mono_array_new(CurrentDomain(), RtScriptingAPI().mono_get_int32_class(), kLayoutProbeArrayLength);
    if (probe == nullptr)
        return false;
    // The distance from the object to element 0 is the data offset. It is rejected when no
    // pointer-sized length word would fit between header and data, or when it lies beyond the
    // probe span.
    const size_t data = static_cast<size_t>(RtScriptingAPI().mono_array_addr_with_size(probe, 4, 0) - reinterpret_cast<char*>(probe));
    if (data < layout.headerSize + sizeof(uintptr_t) || data > kLayoutProbeSpan)
        return false;
    // Walks down one pointer-sized word at a time. With eight-byte words, a header of 16 and data
    // at 32, the word at 24 is read first and then the one at 16. The exit test comes before the
    // decrement, so the unsigned offset neither enters the header nor wraps below zero.
    for (size_t length = data - sizeof(uintptr_t);; length -= sizeof(uintptr_t))
    {
        if (ReadAt<uintptr_t>(probe, length) == kLayoutProbeArrayLength)
        {
            layout.arrayDataOffset = data;
            layout.arrayLengthOffset = length;
            return true;
        }
        if (length < layout.headerSize + sizeof(uintptr_t))
            return false;
    }
}

// Points into the managed object itself, so the result is valid only while the string is alive and
// stays where it is. The count comes from StringLength, in UTF-16 units.
const uint16_t* StringChars(ScriptingStringPtr string)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + s_Layout.stringCharsOffset);
}
int32_t StringLength(ScriptingStringPtr string)
{
    return ReadAt<int32_t>(string, s_Layout.stringLengthOffset);
}

// Installed entries of the lower libraries' tables.
ScriptingStringPtr InstalledFromUTF16(const uint16_t* text)
{
    return ScriptingStringNewUTF16(text);
}
// The second argument asks the runtime for a pinned handle, which keeps the object alive and at
// its address until InstalledFree is called with the returned number.
uint32_t InstalledNewPinned(ScriptingObjectPtr object)
{
    return RtScriptingAPI().mono_gchandle_new(Mo(object), 1);
}
// The second argument makes the weak handle track resurrection: the target can still be had after
// its finalizer has been queued. The handle does not keep the object alive, so InstalledGetTarget
// can return null.
uint32_t InstalledNewWeak(ScriptingObjectPtr object)
{
    return RtScriptingAPI().mono_gchandle_new_weakref(Mo(object), 1);
}
void InstalledFree(uint32_t handle)
{
    RtScriptingAPI().mono_gchandle_free(handle);
}
ScriptingObjectPtr InstalledGetTarget(uint32_t handle)
{
    return So(RtScriptingAPI().mono_gchandle_get_target(handle));
}
ScriptingDomainPtr InstalledCurrentDomain()
{
    return ScriptingDomainGet();
}
void InstalledAttach(ScriptingDomainPtr domain)
{
    ScriptingThreadAttach(domain);
}
// The domain argument is ignored, since detaching concerns the calling thread. A thread the
// runtime does not know has no current thread object, and the call then does nothing.
void InstalledDetach(ScriptingDomainPtr)
{
    if (ScriptingThreadPtr thread = ScriptingThreadCurrent())
        ScriptingThreadDetach(thread);
}
const char* InstalledClassName(ScriptingClassPtr klass)
{
    return RtScriptingAPI().mono_class_get_name(Mc(klass));
}
const char* InstalledClassNamespace(ScriptingClassPtr klass)
{
    return RtScriptingAPI().mono_class_get_namespace(Mc(klass));
}
// The object model's question is strict: a class is not its own subclass.
bool InstalledIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    // The runtime's test also accepts the class itself, hence the identity check in front of it.
    // The last argument makes implemented interfaces count as parents.
    return klass != parent && RtScriptingAPI().mono_class_is_subclass_of(Mc(klass), Mc(parent), 1) != 0;
}
// Reads the runtime type pointer stored as the first field of the managed System.Type object,
// right after the header. The object must not be null; a null pointer inside it gives a null
// class.
ScriptingClassPtr InstalledTypeToClass(ScriptingTypePtr type)
{
    MonoType* runtimeType = ReadAt<MonoType*>(type, s_Layout.headerSize);
    return runtimeType ? Sc(RtScriptingAPI().mono_class_from_mono_type(runtimeType)) : nullptr;
}

// Every raise builds its exception from a message on the caller's stack; nothing is held here
// when the runtime unwinds. Should the runtime come back, the caller's fallback throws.
void RaiseInRuntime(MonoException* exception)
{
    RtScriptingAPI().mono_raise_exception(exception);
}
void RaiseCorlibException(const char* name, const char* message)
{
    // The name is looked up in the System namespace of the core library, so it has to be one of
    // that library's exception classes.
    RaiseInRuntime(RtScriptingAPI().mono_exception_from_name_msg(RtScriptingAPI().mono_get_corlib(), "System", name, message));
}
void InstalledRaiseNullReference()
{
    RaiseCorlibException("NullReferenceException", "");
}
void InstalledRaiseNullReferenceMessage(const char* message)
{
    RaiseCorlibException("NullReferenceException", message);
}
void InstalledRaiseEngine(const char* message)
{
    // Assembly slot 0 is taken as the engine's own assembly. With no image in it, klass stays null
    // and the corlib branch below is used.
    MonoImage* engine = reinterpret_cast<MonoImage*>(GetScriptingAssemblyImage(0));
    MonoClass* klass = engine ? RtScriptingAPI().mono_class_from_name(engine, "NimboEngine", "NimboException") : nullptr;
    // The runtime builds the exception with its parameterless constructor and aborts without one.
    if (klass != nullptr && RtScriptingAPI().mono_class_get_method_from_name(klass, ".ctor", 0) != nullptr)
        RaiseInRuntime(RtScriptingAPI().mono_exception_from_name_msg(engine, "NimboEngine", "NimboException", message));
    else // without the engine assembly the message still reaches the managed caller
        RaiseCorlibException("Exception", message);
}
// Each kind maps to one managed exception class. Control normally does not return to the caller,
// because the runtime unwinds to the managed frame that called in.
void InstalledRaise(ScriptingExceptionKind kind, const char* message)
{
    switch (kind)
    {
    case ScriptingExceptionKind::kArgumentNull:
        // For this kind the runtime function takes the name of the offending parameter and words
        // the message itself, so the caller passes a parameter name here and not a sentence.
        return RaiseInRuntime(RtScriptingAPI().mono_get_exception_argument_null(message));
    case ScriptingExceptionKind::kArgument:
        return RaiseCorlibException("ArgumentException", message);
    case ScriptingExceptionKind::kIndexOutOfRange:
        return RaiseCorlibException("IndexOutOfRangeException", message);
    case ScriptingExceptionKind::kInvalidOperation:
        return RaiseCorlibException("InvalidOperationException", message);
    case ScriptingExceptionKind::kInvalidCast:
        return RaiseCorlibException("InvalidCastException", message);
    case ScriptingExceptionKind::kNullReference:
        return RaiseCorlibException("NullReferenceException", message);
    case ScriptingExceptionKind::kEngine:
        return InstalledRaiseEngine(message);
    }
}

ScriptingStringPtr EmptyString()
{
    return Ss(RtScriptingAPI().mono_string_new_wrapper(""));
}

// Takes ownership of text that the runtime allocated: it is copied, then released with the
// runtime's own g_free, since another allocator's free would not match. Null is accepted and
// nothing is freed for it.
core::string TakeRuntimeText(char* text)
{
    core::string result = text ? text : "";
    if (text != nullptr)
        RtScriptingAPI().g_free(text);
    return result;
}
} // namespace

// The reference is to the shared layout itself, so it shows the new values after an install or
// uninstall. The measured flag tells whether the offsets may be used.
const ScriptingObjectLayout& GetScriptingObjectLayout()
{
    return s_Layout;
}

// Returns false with the shared layout and every table untouched when either measurement fails. It
// needs a running runtime and a current domain, because it creates a probe string and a probe
// array.
bool InstallScriptingRuntimeAPI()
{
    ScriptingObjectLayout layout;
    // The order matters: the array probe reads the header size that the string probe has just
    // found, and the short circuit skips it when there is none.
    if (!MeasureStringLayout(layout) || !MeasureArrayLayout(layout))
    {
        ErrorString("The managed object layout could not be measured; managed strings and arrays are not available");
        return false;
    }
    layout.measured = true;
    // Published before the tables are filled, because installed entries such as StringChars and
    // InstalledTypeToClass read s_Layout as soon as somebody calls them.
    s_Layout = layout;

    ScriptingStringRuntime& strings = GetScriptingStringRuntime();
    strings.stringFromUTF16 = &InstalledFromUTF16;
    strings.stringNewUTF8 = &ScriptingStringNew;
    strings.stringChars = &StringChars;
    strings.stringLength = &StringLength;
    strings.stringToUTF8 = &ScriptingStringToUTF8;

    ScriptingGCHandleRuntime& handles = GetScriptingGCHandleRuntime();
    handles.gchandleNewPinned = &InstalledNewPinned;
    handles.gchandleNewWeak = &InstalledNewWeak;
    handles.gchandleFree = &InstalledFree;
    handles.gchandleGetTarget = &InstalledGetTarget;

    ScriptingThreadRuntime& threads = GetScriptingThreadRuntime();
    threads.getCurrentDomain = &InstalledCurrentDomain;
    threads.attachCurrentThread = &InstalledAttach;
    threads.detachCurrentThread = &InstalledDetach;

    ScriptingHostRuntime& host = GetScriptingHostRuntime();
    host.classGetName = &InstalledClassName;
    host.classGetNamespace = &InstalledClassNamespace;
    host.classIsSubclassOf = &InstalledIsSubclassOf;
    host.typeToClass = &InstalledTypeToClass;

    ScriptingExceptionRuntime& exceptions = GetScriptingExceptionRuntime();
    exceptions.raiseNullReferenceException = &InstalledRaiseNullReference;
    exceptions.raiseNullReferenceExceptionMessage = &InstalledRaiseNullReferenceMessage;
    exceptions.raiseEngineException = &InstalledRaiseEngine;
    exceptions.raiseException = &InstalledRaise;
    return true;
}

void UninstallScriptingRuntimeAPI()
{
    // The flag is set only by a successful install, so without one the tables are left alone, and
    // a second uninstall does nothing.
    if (!s_Layout.measured)
        return;
    GetScriptingStringRuntime() = ScriptingStringRuntime{};
    // This table and the host table are cleared entry by entry, touching just what the install
    // set, while the string, thread and exception tables are replaced whole by default ones.
    ScriptingGCHandleRuntime& handles = GetScriptingGCHandleRuntime();
    handles.gchandleNewPinned = nullptr;
    handles.gchandleNewWeak = nullptr;
    handles.gchandleFree = nullptr;
    handles.gchandleGetTarget = nullptr;
    GetScriptingThreadRuntime() = ScriptingThreadRuntime{};
    ScriptingHostRuntime& host = GetScriptingHostRuntime();
    host.classGetName = nullptr;
    host.classGetNamespace = nullptr;
    host.classIsSubclassOf = nullptr;
    host.typeToClass = nullptr;
    GetScriptingExceptionRuntime() = ScriptingExceptionRuntime{};
    // Reset last, and with it the measured flag, which allows a later install to measure afresh.
    s_Layout = ScriptingObjectLayout{};
}

uintptr_t ScriptingObjectHandle::GetTargetWord() const
{
    // The word right after the object header, which is the first field of the managed object. The
    // handle must refer to an object, and the layout must have been measured.
    return ReadAt<uintptr_t>(m_Object, s_Layout.headerSize);
}

// Objects, domain, threads and collection.

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassHandle klass)
{
    // Allocates only: the runtime zero-fills the fields and runs no constructor. Use the variants
    // below when the managed constructor has to run.
    return So(RtScriptingAPI().mono_object_new(CurrentDomain(), Mc(klass)));
}

// Use the returned pointer and not an assumption that it is new: AttachScriptingWrapper decides
// which wrapper the engine object ends up with. Null means that the allocation failed.
ScriptingObjectPtr ScriptingObjectNewWithWrapper(ScriptingClassHandle klass, Object* object)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    return wrapper ? AttachScriptingWrapper(wrapper, object) : nullptr;
}

// Allocates, attaches, and constructs in that order, so the constructor already runs on an object
// tied to its engine object. When allocation fails, null is returned and the exception slot is not
// written, so test the result before looking at the slot.
ScriptingObjectPtr ScriptingObjectNewWithWrapperAndConstructor(ScriptingClassHandle klass, Object* object,
                                                               ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr fresh = ScriptingObjectNew(klass);
    if (fresh == nullptr)
        return nullptr;
    ScriptingObjectPtr kept = AttachScriptingWrapper(fresh, object);
    // An object that already had its wrapper keeps it, constructed long ago.
    if (kept == fresh)
        ScriptingObjectRunDefaultConstructor(fresh, exception);
    else if (exception != nullptr)
        *exception = nullptr;
    return kept;
}

// The object is returned even if its constructor threw, so the exception slot is the only sign of
// that. With a null slot the exception is dropped.
ScriptingObjectPtr ScriptingObjectNewWithDefaultConstructor(ScriptingClassHandle klass, ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object != nullptr)
        ScriptingObjectRunDefaultConstructor(object, exception);
    return object;
}

// Looks through the methods of the object's own class for a ".ctor" without parameters and runs
// the first one found. Parent classes are not searched, and a class without such a constructor is
// left as allocated, with a null exception.
void ScriptingObjectRunDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    // Asked before the walk: on a thread it does not know, every call into the runtime aborts the process.
    if (RtScriptingAPI().mono_thread_current() == nullptr)
    {
        NIMBO_LOG_WITH_MODE("Thread is not attached to scripting runtime", kLogModeError | kLogModeDontExtractStacktrace);
        return;
    }
    MonoClass* klass = RtScriptingAPI().mono_object_get_class(Mo(object));
    // The iterator is the runtime's own cursor: it must start as null and be passed back
    // unchanged, and a null method ends the walk.
    void* iterator = nullptr;
    while (MonoMethod* method = RtScriptingAPI().mono_class_get_methods(klass, &iterator))
    {
        MonoMethodSignature* signature = RtScriptingAPI().mono_method_signature(method);
        if (signature == nullptr)
        {
            ErrorString(Format("Error looking up signature for method %s.%s", RtScriptingAPI().mono_class_get_name(klass),
                               RtScriptingAPI().mono_method_get_name(method)));
            // One method with an unreadable signature does not end the search; the wanted
            // constructor may come after it.
            continue;
        }
        // A static constructor is named ".cctor" and so does not match. The parameter count leaves
        // out the object itself, so zero means a plain "new T()".
        if (std::strcmp(RtScriptingAPI().mono_method_get_name(method), ".ctor") != 0 ||
            RtScriptingAPI().mono_signature_get_param_count(signature) != 0)
            continue;
        // Giving the runtime a place for the exception makes it return normally after a throw,
        // instead of unwinding through these native frames.
        MonoObject* thrown = nullptr;
        RtScriptingAPI().mono_runtime_invoke(method, Mo(object), nullptr, &thrown);
        if (exception != nullptr)
            *exception = So(thrown);
        return;
    }
}

// For callers with no use for the exception: whatever the constructor threw goes to
// LogScriptingException. Null objects are ignored.
void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectRunDefaultConstructor(object, &exception);
    LogScriptingException(exception);
}

ScriptingClassHandle ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return Sc(RtScriptingAPI().mono_object_get_class(Mo(object)));
}

// Resolves a base or interface method to the override that this object's class provides. The
// result passes through ScriptingMethodHandleFromMethod, so it is an empty handle when the runtime
// finds none.
ScriptingMethodHandle ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodHandle method)
{
    return ScriptingMethodHandleFromMethod(
        reinterpret_cast<ScriptingMethodPtr>(RtScriptingAPI().mono_object_get_virtual_method(Mo(object), Mm(method.method))));
}

// Object is null for a static method. The arguments follow Mono's convention: a reference is
// passed as the object pointer itself, a value type as the address of the value, and a ref or out
// parameter as the address of its slot. A value-type result comes back boxed.
ScriptingObjectPtr ScriptingRuntimeInvoke(ScriptingMethodHandle method, ScriptingObjectPtr object, void** arguments,
                                          ScriptingExceptionPtr* exception)
{
    MonoObject* thrown = nullptr;
    MonoObject* result = RtScriptingAPI().mono_runtime_invoke(Mm(method.method), object, arguments, &thrown);
    // Without a slot the exception is lost, and the null result then looks the same as that of a
    // void method; pass one wherever a failure must be noticed.
    if (exception != nullptr)
        *exception = So(thrown);
    return So(result);
}

namespace
{
using UnmanagedThunkMaker = void* (*)(MonoMethod* method);
// Null until SetScriptingUnmanagedThunkMaker is called, and as long as it is null
// ScriptingMethodGetUnmanagedThunk returns null for every method.
UnmanagedThunkMaker s_UnmanagedThunkMaker = nullptr;
constexpr int kMonoTypeVoid = 0x01;
} // namespace

void SetScriptingUnmanagedThunkMaker(void* maker)
{
    s_UnmanagedThunkMaker = reinterpret_cast<UnmanagedThunkMaker>(maker);
}

// Null is an ordinary answer meaning that no thunk fits this method, so callers need another way
// to call it, such as ScriptingRuntimeInvoke. Static methods are turned away first, then any
// parameters, then any result: "int M()" passes the parameter test and fails on its return type.
ScriptingUnmanagedThunk ScriptingMethodGetUnmanagedThunk(ScriptingMethodHandle method)
{
    if (s_UnmanagedThunkMaker == nullptr || method.IsNull() || !method.isInstance)
        return nullptr;
    // A thunk's native signature follows the method's: only "void M()" matches the one called here.
    MonoMethodSignature* signature = RtScriptingAPI().mono_method_signature(Mm(method.method));
    if (signature == nullptr || RtScriptingAPI().mono_signature_get_param_count(signature) != 0)
        return nullptr;
    MonoType* result = RtScriptingAPI().mono_signature_get_return_type(signature);
    if (result == nullptr || RtScriptingAPI().mono_type_get_type(result) != kMonoTypeVoid)
        return nullptr;
    return reinterpret_cast<ScriptingUnmanagedThunk>(s_UnmanagedThunkMaker(Mm(method.method)));
}

ScriptingDomainPtr ScriptingDomainGet()
{
    return CurrentDomain();
}
// Null when the calling thread is not attached, which is how ScriptingObjectRunDefaultConstructor
// and InstalledDetach recognise such a thread.
ScriptingThreadPtr ScriptingThreadCurrent()
{
    return RtScriptingAPI().mono_thread_current();
}
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    return RtScriptingAPI().mono_thread_attach(static_cast<MonoDomain*>(domain));
}
void ScriptingThreadDetach(ScriptingThreadPtr thread)
{
    RtScriptingAPI().mono_thread_detach(thread);
}
void ScriptingGCCollect(int generation)
{
    RtScriptingAPI().mono_gc_collect(generation);
}
int ScriptingGCMaxGeneration()
{
    return RtScriptingAPI().mono_gc_max_generation();
}
void ScriptingAddInternalCall(const char* managedName, const void* function)
{
    RtScriptingAPI().mono_add_internal_call(managedName, function);
}

// Classes.

ScriptingClassHandle FindScriptingClass(const char* assembly, const char* classNamespace, const char* className)
{
    return GetScriptingClassFromManagerAssembly(assembly, classNamespace, className);
}

ScriptingClassHandle ScriptingClassFromName(ScriptingImagePtr image, const char* classNamespace, const char* name)
{
    return Sc(RtScriptingAPI().mono_class_from_name(reinterpret_cast<MonoImage*>(image), classNamespace, name));
}
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassHandle klass)
{
    return reinterpret_cast<ScriptingImagePtr>(RtScriptingAPI().mono_class_get_image(Mc(klass)));
}
const char* ScriptingClassGetImageName(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_image_get_name(RtScriptingAPI().mono_class_get_image(Mc(klass)));
}
ScriptingImagePtr ScriptingGetCorlib()
{
    return reinterpret_cast<ScriptingImagePtr>(RtScriptingAPI().mono_get_corlib());
}
ScriptingClassHandle ScriptingClassGetParent(ScriptingClassHandle klass)
{
    return Sc(RtScriptingAPI().mono_class_get_parent(Mc(klass)));
}
ScriptingClassHandle ScriptingClassGetNestingType(ScriptingClassHandle klass)
{
    return Sc(RtScriptingAPI().mono_class_get_nesting_type(Mc(klass)));
}
ScriptingRuntimeTypePtr ScriptingClassGetType(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_get_type(Mc(klass));
}
// The same read as InstalledTypeToClass, but callable at any time, so it also checks that the
// layout was measured; before that the header size is not known.
ScriptingRuntimeTypePtr ScriptingTypeGetRuntimeType(ScriptingTypePtr type)
{
    return type != nullptr && s_Layout.measured ? ReadAt<MonoType*>(type, s_Layout.headerSize) : nullptr;
}
ScriptingTypePtr ScriptingClassGetSystemType(ScriptingClassHandle klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoType* type = RtScriptingAPI().mono_class_get_type(Mc(klass));
    if (type == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingTypePtr>(RtScriptingAPI().mono_type_get_object(CurrentDomain(), type));
}
// Unlike the installed subclass question, this one counts a class as a subclass of itself, and the
// final zero keeps interfaces out of the comparison.
bool ScriptingClassIsSubclassOfNoInterfaces(ScriptingClassHandle klass, ScriptingClassHandle base)
{
    return RtScriptingAPI().mono_class_is_subclass_of(Mc(klass), Mc(base), 0) != 0;
}
bool ScriptingClassIsValueType(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_is_valuetype(Mc(klass)) != 0;
}
bool ScriptingClassIsEnum(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_is_enum(Mc(klass)) != 0;
}
bool ScriptingClassIsGeneric(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_is_generic(Mc(klass)) != 0;
}
bool ScriptingClassIsInflated(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_is_inflated(Mc(klass)) != 0;
}
bool ScriptingClassIsAbstract(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_nimbo_class_is_abstract(Mc(klass)) != 0;
}
bool ScriptingClassIsInterface(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_nimbo_class_is_interface(Mc(klass)) != 0;
}
uint32_t ScriptingClassGetFlags(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_get_flags(Mc(klass));
}
// The runtime's size is that of a boxed instance, object header included. For the space a value
// takes inside an array, use ScriptingClassGetArrayElementSize.
int32_t ScriptingClassGetInstanceSize(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_instance_size(Mc(klass));
}
ScriptingRuntimeTypePtr ScriptingClassGetEnumBaseType(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_enum_basetype(Mc(klass));
}
// Takes the class of the element, whereas ScriptingArrayGetElementSize takes the class of the
// array. A reference type counts as one pointer, a value type as its unboxed size.
int32_t ScriptingClassGetArrayElementSize(ScriptingClassHandle klass)
{
    return RtScriptingAPI().mono_class_array_element_size(Mc(klass));
}
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassHandle klass, const char* name)
{
    return RtScriptingAPI().mono_class_get_field_from_name(Mc(klass), name);
}
bool ScriptingClassHasAttribute(ScriptingClassHandle klass, ScriptingClassHandle attributeClass)
{
    return HasAttribute(RtScriptingAPI().mono_custom_attrs_from_class(Mc(klass)), attributeClass);
}
void ScriptingClassSetUserData(ScriptingClassHandle klass, void* data)
{
    RtScriptingAPI().mono_class_set_userdata(Mc(klass), data);
}
void* ScriptingClassGetUserData(ScriptingClassHandle klass)
{
    return klass != nullptr ? RtScriptingAPI().mono_class_get_userdata(Mc(klass)) : nullptr;
}
// Appends to out without clearing it. Only methods declared by the class itself are listed, and
// one whose signature cannot be loaded is logged by the handle step and left out.
void ScriptingClassGetMethods(ScriptingClassHandle klass, dynamic_array<ScriptingMethodHandle>& out)
{
    void* iterator = nullptr;
    while (MonoMethod* method = RtScriptingAPI().mono_class_get_methods(Mc(klass), &iterator))
    {
        const ScriptingMethodHandle handle = ScriptingMethodHandleFromMethod(reinterpret_cast<ScriptingMethodPtr>(method));
        if (!handle.IsNull())
            out.push_back(handle);
    }
}
void ScriptingClassGetFields(ScriptingClassHandle klass, dynamic_array<ScriptingFieldPtr>& out)
{
    void* iterator = nullptr;
    while (MonoClassField* field = RtScriptingAPI().mono_class_get_fields(Mc(klass), &iterator))
        out.push_back(field);
}
void ScriptingClassGetNestedTypes(ScriptingClassHandle klass, dynamic_array<ScriptingClassHandle>& out)
{
    void* iterator = nullptr;
    while (MonoClass* nested = RtScriptingAPI().mono_class_get_nested_types(Mc(klass), &iterator))
        out.push_back(Sc(nested));
}
// The runtime names a generic class with its number of type parameters, so List<int> is called
// "List`1". Comparing the image as well turns away a class of the same name from another assembly.
// Null answers false.
bool IsGenericList(ScriptingClassHandle klass)
{
    return klass != nullptr && std::strcmp(RtScriptingAPI().mono_class_get_name(Mc(klass)), "List`1") == 0 &&
           RtScriptingAPI().mono_class_get_image(Mc(klass)) == RtScriptingAPI().mono_get_corlib();
}
// Finds the backing array by position and not by name: the first call steps over the first field
// the runtime lists and the second returns the next one. It therefore depends on the order in
// which the core library declares the fields of its list.
ScriptingFieldPtr GetGenericListItemsField(ScriptingClassHandle klass)
{
    if (!IsGenericList(klass))
        return nullptr;
    void* iterator = nullptr;
    // Both calls must share this iterator, because the second continues where the first stopped. A
    // class without any field ends here.
    if (RtScriptingAPI().mono_class_get_fields(Mc(klass), &iterator) == nullptr)
        return nullptr;
    return RtScriptingAPI().mono_class_get_fields(Mc(klass), &iterator);
}

// Methods.

ScriptingMethodHandle ScriptingMethodHandleFromMethod(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return {};
    // Loading the signature here settles two things: the handle can carry whether the method is an
    // instance method, and later signature queries on the handle have one to work with.
    MonoMethodSignature* signature = RtScriptingAPI().mono_method_signature(Mm(method));
    if (signature == nullptr)
    {
        // A missing signature means that a type it mentions failed to load. The loader's last
        // error is turned into an exception and logged, and the caller gets an empty handle.
        MonoException* error = RtScriptingAPI().mono_loader_error_prepare_exception(RtScriptingAPI().mono_loader_get_last_error());
        LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(error));
        return {};
    }
    return {method, RtScriptingAPI().mono_signature_is_instance(signature) != 0};
}

namespace
{
// True means that the method fails one of the filters asked for in flags. With none of the low
// three bits set, it is accepted without loading its signature.
bool Refused(MonoMethod* method, int flags)
{
    if ((flags & 7) == 0)
        return false;
    MonoMethodSignature* signature = RtScriptingAPI().mono_method_signature(method);
    if (signature == nullptr)
        return false; // the handle step logs its loader error
    const bool instance = RtScriptingAPI().mono_signature_is_instance(signature) != 0;
    if ((flags & kScriptingFindStaticOnly) && instance)
        return true;
    if ((flags & kScriptingFindInstanceOnly) && !instance)
        return true;
    return (flags & kScriptingFindNoParameters) && RtScriptingAPI().mono_signature_get_param_count(signature) != 0;
}
} // namespace

// Searches the class and then each ancestor, so a method declared nearer to the class wins over
// one of the same name further up. A parameterCount of -1 accepts any number, and then the first
// overload in the runtime's order is returned. A null class gives an empty handle.
ScriptingMethodHandle ScriptingFindMethod(ScriptingClassHandle klass, const char* name, int parameterCount, int flags)
{
    if (name == nullptr)
        return {};
    for (MonoClass* current = Mc(klass); current != nullptr; current = RtScriptingAPI().mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = RtScriptingAPI().mono_class_get_methods(current, &iterator))
        {
            const char* methodName = RtScriptingAPI().mono_method_get_name(method);
            // Comparing the first character spares the full string comparison for most
            // non-matching names.
            if (methodName[0] != name[0] || std::strcmp(methodName, name) != 0)
                continue;
            if (parameterCount != -1)
            {
                MonoMethodSignature* signature = RtScriptingAPI().mono_method_signature(method);
                // With a count asked for, a method whose signature cannot be loaded is passed over
                // silently and the search goes on.
                if (signature == nullptr ||
                    static_cast<int>(RtScriptingAPI().mono_signature_get_param_count(signature)) != parameterCount)
                    continue;
            }
            // An open generic method such as "M<T>()" cannot be invoked before its type arguments
            // are supplied, so it is skipped; an inflated one already has them.
            if (!RtScriptingAPI().nimbo_mono_method_is_inflated(method) && RtScriptingAPI().nimbo_mono_method_is_generic(method))
                continue;
            if (Refused(method, flags))
                continue;
            // The first match ends the search even if its signature fails to load here, in which
            // case the result is an empty handle and no ancestor is tried.
            return ScriptingMethodHandleFromMethod(reinterpret_cast<ScriptingMethodPtr>(method));
        }
        // Tested after the class has been walked completely, so the flag limits the search to the
        // starting class.
        if (flags & kScriptingFindDontSearchParents)
            return {};
    }
    return {};
}

ScriptingMethodHandle ScriptingFindMethodByName(ScriptingClassHandle klass, const char* name, int parameterCount)
{
    return ScriptingFindMethod(klass, name, parameterCount, 0);
}
const char* ScriptingMethodGetName(ScriptingMethodHandle method)
{
    return RtScriptingAPI().mono_method_get_name(Mm(method.method));
}
int ScriptingMethodGetParamCount(ScriptingMethodHandle method)
{
    return static_cast<int>(RtScriptingAPI().mono_signature_get_param_count(RtScriptingAPI().mono_method_signature(Mm(method.method))));
}
ScriptingRuntimeTypePtr ScriptingMethodGetReturnType(ScriptingMethodHandle method)
{
    return RtScriptingAPI().mono_signature_get_return_type(RtScriptingAPI().mono_method_signature(Mm(method.method)));
}
// The runtime offers parameters only through an iterator, so reaching one means walking past those
// before it. For "M(int, string)", index 1 takes two steps and gives string; index 2 gets null on
// the third step and returns null, as does a negative index.
ScriptingRuntimeTypePtr ScriptingMethodGetParamType(ScriptingMethodHandle method, int index)
{
    if (index < 0)
        return nullptr;
    MonoMethodSignature* signature = RtScriptingAPI().mono_method_signature(Mm(method.method));
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
    {
        type = RtScriptingAPI().mono_signature_get_params(signature, &iterator);
        if (type == nullptr)
            return nullptr;
    }
    return type;
}
ScriptingClassHandle ScriptingMethodGetClass(ScriptingMethodHandle method)
{
    return Sc(RtScriptingAPI().mono_method_get_class(Mm(method.method)));
}
// The declared return type must be exactly enumeratorClass. A method declared to return a class
// that implements it is not recognised.
bool ScriptingMethodReturnsEnumerator(ScriptingMethodHandle method, ScriptingClassHandle enumeratorClass)
{
    MonoType* type = RtScriptingAPI().mono_signature_get_return_type(RtScriptingAPI().mono_method_signature(Mm(method.method)));
    return enumeratorClass != nullptr && type != nullptr && Sc(RtScriptingAPI().mono_class_from_mono_type(type)) == enumeratorClass;
}
bool ScriptingMethodHasAttribute(ScriptingMethodHandle method, ScriptingClassHandle attributeClass)
{
    return HasAttribute(RtScriptingAPI().mono_custom_attrs_from_method(Mm(method.method)), attributeClass);
}

// Fields and types.

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return RtScriptingAPI().mono_field_get_name(field);
}
ScriptingRuntimeTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return RtScriptingAPI().mono_field_get_type(field);
}
ScriptingClassHandle ScriptingFieldGetParent(ScriptingFieldPtr field)
{
    return Sc(RtScriptingAPI().mono_field_get_parent(field));
}
// The runtime counts from the start of a boxed object, so the header is included even for a field
// of a value type. Subtract it when addressing an unboxed value.
uint32_t ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return RtScriptingAPI().mono_field_get_offset(field);
}
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return RtScriptingAPI().mono_field_get_flags(field);
}
ScriptingClassHandle ScriptingFieldGetClass(ScriptingFieldPtr field)
{
    return Sc(RtScriptingAPI().mono_class_from_mono_type(RtScriptingAPI().mono_field_get_type(field)));
}
bool ScriptingFieldHasAttribute(ScriptingClassHandle klass, ScriptingFieldPtr field, ScriptingClassHandle attributeClass)
{
    return HasAttribute(RtScriptingAPI().mono_custom_attrs_from_field(Mc(klass), field), attributeClass);
}
int ScriptingTypeGetType(ScriptingRuntimeTypePtr type)
{
    return RtScriptingAPI().mono_type_get_type(type);
}
// The runtime allocates this text for the caller, who must release it with g_free, as
// TakeRuntimeText does. The method and field name getters return text that the runtime keeps.
char* ScriptingTypeGetName(ScriptingRuntimeTypePtr type)
{
    return RtScriptingAPI().mono_type_get_name(type);
}
// Meaningful for types that are plain classes or value types. ScriptingClassFromType below also
// handles the others, such as primitives and arrays.
ScriptingClassHandle ScriptingTypeGetClass(ScriptingRuntimeTypePtr type)
{
    return Sc(RtScriptingAPI().mono_type_get_class(type));
}
ScriptingClassHandle ScriptingClassFromType(ScriptingRuntimeTypePtr type)
{
    return Sc(RtScriptingAPI().mono_class_from_mono_type(type));
}
void FormatUnsupportedEnumTypeMessage(core::string& out, ScriptingFieldPtr field)
{
    const core::string typeName =
        TakeRuntimeText(RtScriptingAPI().mono_type_get_name(RtScriptingAPI().mono_class_get_type(Mc(ScriptingFieldGetClass(field)))));
    out = Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(),
                 RtScriptingAPI().mono_field_get_name(field), RtScriptingAPI().mono_class_get_name(RtScriptingAPI().mono_field_get_parent(field)));
}

// Strings.

ScriptingStringPtr ScriptingStringNew(const char* text)
{
    MonoString* string = RtScriptingAPI().mono_string_new_wrapper(text);
    return string ? Ss(string) : EmptyString();
}
// Length counts bytes of UTF-8 and not characters, and the text needs no terminator.
ScriptingStringPtr ScriptingStringNewLen(const char* text, unsigned int length)
{
    MonoString* string = RtScriptingAPI().mono_string_new_len(CurrentDomain(), text, length);
    return string ? Ss(string) : EmptyString();
}
ScriptingStringPtr ScriptingStringNewUTF16(const uint16_t* text)
{
    // Reads units up to a terminating zero. The const_cast is there to fit Mono's parameter type.
    MonoString* string = RtScriptingAPI().mono_string_from_utf16(const_cast<mono_unichar2*>(text));
    return string ? Ss(string) : EmptyString();
}

core::string ScriptingStringToUTF8(ScriptingStringPtr string)
{
    if (string == nullptr)
        return core::string();
    constexpr int32_t kShortStringUnits = 256;
    // Short ASCII strings are converted right here, without a runtime allocation. Anything longer
    // than 256 units, or holding a unit of 128 or above, goes to the runtime's converter at the
    // end.
    const int32_t length = StringLength(string);
    if (length >= 0 && length <= kShortStringUnits)
    {
        const uint16_t* units = StringChars(string);
        char buffer[kShortStringUnits];
        int32_t i = 0;
        // An ASCII unit is one byte in UTF-8, so the copy is one to one. For three units with the
        // last at 233, the loop stops with i at 2, the lengths differ, and the partial buffer is
        // abandoned.
        for (; i < length && units[i] < 128; ++i)
            buffer[i] = static_cast<char>(units[i]);
        // By length: 256 units fill the buffer with no room for a terminator.
        if (i == length)
            return core::string(buffer, static_cast<size_t>(length));
    }
    return TakeRuntimeText(RtScriptingAPI().mono_string_to_utf8(Ms(string)));
}

// Arrays.

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassHandle elementClass, int, size_t count)
{
    return RtScriptingAPI().mono_array_new(CurrentDomain(), Mc(elementClass), count);
}
ScriptingArrayPtr ScriptingArrayNew2D(ScriptingClassHandle elementClass, int, size_t length0, size_t length1)
{
    // One length per dimension, as many as the rank given to mono_array_class_get. The null after
    // them means that every lower bound is zero.
    uintptr_t lengths[2] = {length0, length1};
    return RtScriptingAPI().mono_array_new_full(CurrentDomain(), RtScriptingAPI().mono_array_class_get(Mc(elementClass), 2), lengths, nullptr);
}
ScriptingArrayPtr ScriptingArrayNew3D(ScriptingClassHandle elementClass, int, size_t length0, size_t length1,
                                      size_t length2)
{
    uintptr_t lengths[3] = {length0, length1, length2};
    return RtScriptingAPI().mono_array_new_full(CurrentDomain(), RtScriptingAPI().mono_array_class_get(Mc(elementClass), 3), lengths, nullptr);
}
ScriptingClassHandle ScriptingArrayClassGet(ScriptingClassHandle elementClass, int rank)
{
    return Sc(RtScriptingAPI().mono_array_class_get(Mc(elementClass), static_cast<uint32_t>(rank)));
}
int32_t ScriptingArrayGetElementSize(ScriptingClassHandle arrayClass)
{
    return RtScriptingAPI().mono_array_element_size(Mc(arrayClass));
}
// The array must not be null; GetScriptingArrayLength is the variant that accepts null and gives 0
// for it.
size_t ScriptingArrayLength(ScriptingArrayPtr array)
{
    return ReadAt<uintptr_t>(array, s_Layout.arrayLengthOffset);
}
// Overwrites the length word inside the managed array, so managed code and ScriptingArrayLength
// see the new value while the allocation stays as it was. The caller must keep length within the
// number of elements allocated. An equal length writes nothing.
void ScriptingArraySetVisibleLength(ScriptingArrayPtr array, size_t length)
{
    const uintptr_t word = length;
    if (ReadAt<uintptr_t>(array, s_Layout.arrayLengthOffset) != word)
        std::memcpy(reinterpret_cast<char*>(array) + s_Layout.arrayLengthOffset, &word, sizeof(word));
}
size_t GetScriptingArrayLength(ScriptingArrayPtr array)
{
    return array ? ScriptingArrayLength(array) : 0;
}
// With data at offset 32, index 3 and elements of 12 bytes, the address is 32 + 36 = 68 bytes into
// the object. The index is not compared with the length, and elementSize must be the array's real
// element size.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + s_Layout.arrayDataOffset + index * elementSize;
}
ScriptingObjectPtr* ScriptingArrayElementAt(ScriptingArrayPtr array, size_t index)
{
    return static_cast<ScriptingObjectPtr*>(ScriptingArrayElementAddress(array, index, sizeof(ScriptingObjectPtr)));
}
ScriptingObjectPtr ScriptingArrayGetRef(ScriptingArrayPtr array, size_t index)
{
    ScriptingObjectPtr value;
    std::memcpy(&value, ScriptingArrayElementAt(array, index), sizeof(value));
    return value;
}
void ScriptingArraySetRef(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr value)
{
    std::memcpy(ScriptingArrayElementAt(array, index), &value, sizeof(value));
}

// Exceptions.

namespace
{
// Looked up on each use until the common scripting classes hold the engine's StackTraceUtility
// methods; logging an exception is never a hot path.
ScriptingMethodHandle StackTraceUtilityMethod(const char* name)
{
    return ScriptingFindMethodInAssembly("NimboEngine.dll", "NimboEngine", "StackTraceUtility", name);
}
} // namespace

// Works in two steps with managed helpers: one splits the exception into message and trace, the
// other cleans up the trace. Without a scripting manager neither is looked up, and info is still
// filled, with line -1.
void ExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    const bool haveManager = ScriptingManagerExists();
    ScriptingMethodHandle extract;
    if (haveManager)
        extract = StackTraceUtilityMethod("ExtractStringFromExceptionInternal");

    char* message = nullptr;
    char* stackTrace = nullptr;
    if (!extract.IsNull())
    {
        // The extraction's own exception is reported below, never logged as the script's.
        MonoString* managedMessage = nullptr;
        MonoString* managedTrace = nullptr;
        // The exception is passed as the object itself, while the two strings are outputs, so the
        // addresses of their slots are passed for the helper to fill.
        void* arguments[] = {exception, &managedMessage, &managedTrace};
        ScriptingExceptionPtr thrown = nullptr;
        ScriptingRuntimeInvoke(extract, nullptr, arguments, &thrown);
        if (thrown != nullptr)
        {
            ErrorString(Format("Couldn't extract exception string from exception (another exception of class '%s' "
                               "was thrown while processing the stack trace)",
                               RtScriptingAPI().mono_class_get_name(RtScriptingAPI().mono_object_get_class(Mo(thrown)))));
            // Info is left exactly as the caller passed it, so the caller should have initialised
            // it.
            return;
        }
        if (managedMessage != nullptr)
            message = RtScriptingAPI().mono_string_to_utf8(managedMessage);
        if (managedTrace != nullptr)
            stackTrace = RtScriptingAPI().mono_string_to_utf8(managedTrace);
    }

    core::string processed;
    core::string file;
    int line = -1;
    if (stackTrace != nullptr && stackTrace[0] != '\0')
    {
        const ScriptingMethodHandle postprocess = haveManager
                                                      ? StackTraceUtilityMethod("PostprocessStacktrace")
                                                      : ScriptingMethodHandle();
        if (!postprocess.IsNull())
        {
            // The trace goes back into a managed string because the second helper takes one. The
            // int beside it is a value argument and is therefore passed by address.
            MonoString* raw = RtScriptingAPI().mono_string_new_wrapper(stackTrace);
            int32_t stripEngineFrames = 1;
            void* arguments[] = {raw, &stripEngineFrames};
            ScriptingExceptionPtr thrown = nullptr;
            ScriptingObjectPtr result = ScriptingRuntimeInvoke(postprocess, nullptr, arguments, &thrown);
            // If the helper throws or returns null, processed stays empty and no location is
            // found, but the unprocessed trace is still reported through info.stackTrace.
            if (thrown == nullptr && result != nullptr)
                processed = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result));
        }
        GetStackTraceFileAndLine(processed, file, line);
    }

    info.message = message ? message : "";
    info.processedStackTrace = processed;
    info.stackTrace = stackTrace ? stackTrace : "";
    info.errorNum = 0;
    info.file = file;
    info.line = line;
    // Both texts came from mono_string_to_utf8 and belong to this function. They are released
    // last, once info and the location parsing are done with them.
    if (message != nullptr)
        RtScriptingAPI().g_free(message);
    if (stackTrace != nullptr)
        RtScriptingAPI().g_free(stackTrace);
}

// Stack-trace locations.

namespace
{
// A path without a colon is taken as relative to the project. One with a colon must begin with the
// current directory, byte for byte: with "C:/Proj", the file "C:/Proj/A.cs" is inside and
// "C:/Lib/B.cs" is not. An empty path counts as inside.
bool InsideProject(const core::string& file, const core::string& currentDirectory)
{
    return file.empty() || file.find(':') == core::string::npos ||
           (file.size() >= currentDirectory.size() &&
            std::memcmp(file.data(), currentDirectory.data(), currentDirectory.size()) == 0);
}

// The next location at or after position; false when there is none.
bool NextLocation(const char* trace, size_t length, size_t& position, core::string& file, int& line)
{
    static constexpr char kOpen[] = "(at ";
    constexpr size_t kOpenSize = sizeof(kOpen) - 1;
    while (position + kOpenSize <= length)
    {
        const void* found = memmem(trace + position, length - position, kOpen, kOpenSize);
        if (found == nullptr)
            return false;
        const size_t start = static_cast<size_t>(static_cast<const char*>(found) - trace) + kOpenSize;
        // The search skips a drive letter's colon.
        const size_t search = start + 2;
        const void* colon = search < length ? std::memchr(trace + search, ':', length - search) : nullptr;
        // Both false returns come before any output is written, so the caller's file, line and
        // position keep their values.
        if (colon == nullptr)
            return false;
        const size_t end = static_cast<size_t>(static_cast<const char*>(colon) - trace);
        file.assign(trace + start, end - start);
        // Slashes are unified so that the prefix comparison in InsideProject works on Windows
        // paths too; it expects the current directory with forward slashes.
        for (char& c : file)
            if (c == '\\')
                c = '/';
        long value = 0;
        for (size_t i = end + 1; i < length && trace[i] >= '0' && trace[i] <= '9'; ++i)
            value = value < INT_MAX / 10 ? value * 10 + (trace[i] - '0') : INT_MAX;
        line = static_cast<int>(value > INT_MAX ? INT_MAX : value);
        position = end + 1;
        return true;
    }
    return false;
}
} // namespace

// Prefers a location in the project over the first one. With "C:/Proj" current, a trace with "(at
// C:/Lib/B.cs:7)" followed by "(at Assets/A.cs:12)" gives Assets/A.cs and 12. If no later location
// qualifies, the first is kept; if there is none at all, file is empty and line is -1.
void ParseStackTraceFileAndLine(const char* trace, size_t length, const core::string& currentDirectory,
                                core::string& file, int& line)
{
    file.clear();
    line = -1;
    size_t position = 0;
    if (trace == nullptr || !NextLocation(trace, length, position, file, line))
        return;
    if (InsideProject(file, currentDirectory))
        return;
    core::string laterFile;
    int laterLine = -1;
    // Continues from the position left by the first call. The test for later locations is narrower
    // than InsideProject: only a path without a colon, or an empty one, replaces the first.
    while (NextLocation(trace, length, position, laterFile, laterLine))
    {
        if (laterFile.empty() || laterFile.find(':') == core::string::npos)
        {
            file = laterFile;
            line = laterLine;
            return;
        }
    }
}

// Supplies the current directory to the parser. Without a file system there is nothing to compare
// paths with, and the result is the same as for a trace without locations.
void GetStackTraceFileAndLine(const core::string& trace, core::string& file, int& line)
{
    file.clear();
    line = -1;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    ParseStackTraceFileAndLine(trace.data(), trace.size(), fileSystem->GetCurrentDirectory(), file, line);
}
