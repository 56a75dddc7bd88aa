// The runtime library the player loads from its data folder's "Mono" folder. It holds the installed
// runtime, linked whole, and exports every name of the engine's function table: the names the
// runtime has are its own exports; the rest are built here over the runtime's embedding interface,
// and a wrapped name reaches the runtime's own function under "nimbo_runtime_<name>" (the build
// renames it in the runtime's copy). Entries the engine binds but never calls do nothing here.
#include "Runtime/Mono/ScriptingFunctionTable.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

// The embedding interface beyond the table that the built entries use.
extern "C" {
MonoDomain* mono_jit_init(const char* file);
int mono_runtime_set_main_args(int argc, char* argv[]);
void mono_install_unhandled_exception_hook(void (*hook)(MonoObject* exception, void* userData), void* userData);
MonoDomain* mono_object_get_domain(MonoObject* object);
MonoAssemblyName* mono_assembly_name_new(const char* name);
void mono_free(void* pointer);
uint32_t mono_metadata_get_generic_param_row(MonoImage* image, uint32_t token, uint32_t* owner);
void* mono_method_get_generic_container(MonoMethod* method);
void mono_environment_exitcode_set(int32_t value);
MonoThread* mono_thread_get_main();
void* mono_threads_enter_gc_unsafe_region(void** stackData);
void* mono_thread_internal_current();
void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackData);
void mono_dangerous_add_raw_internal_call(const char* name, const void* function);
}

// One hidden pointer per name the runtime provides, to its own function (the shim's wrapper calls
// through it; a forwarded name is the runtime's export itself).
#define SHIM_Runtime(returnType, name, parameters)                                                           \
    extern "C" {                                                                                             \
    __attribute__((visibility("hidden"))) void* g_ShimForward_##name = nullptr;                              \
    void ShimRuntimeEntry_##name() __asm__(#name);                                                           \
    }
#define SHIM_Wrapped(returnType, name, parameters)                                                           \
    extern "C" {                                                                                             \
    __attribute__((visibility("hidden"))) void* g_ShimForward_##name = nullptr;                              \
    void ShimRuntimeEntry_##name() __asm__("nimbo_runtime_" #name);                                          \
    }
#define SHIM_Shim(returnType, name, parameters)
#define SCRIPTING_FUNCTION(returnType, name, parameters, provider) SHIM_##provider(returnType, name, parameters)
#include "Runtime/Mono/ScriptingFunctions.inc"
#undef SCRIPTING_FUNCTION

// The runtime's own function behind a forwarded or wrapped name, typed as the table types it.
#define RUNTIME(name) (reinterpret_cast<decltype(ScriptingFunctionTable::name)>(g_ShimForward_##name))

namespace
{
// The link fails when the runtime lacks a name the table says it has.
__attribute__((constructor)) void BindInstalledRuntime()
{
#define SHIM_BIND(name) g_ShimForward_##name = reinterpret_cast<void*>(&ShimRuntimeEntry_##name);
#define SHIM_BIND_Runtime(name) SHIM_BIND(name)
#define SHIM_BIND_Wrapped(name) SHIM_BIND(name)
#define SHIM_BIND_Shim(name)
#define SCRIPTING_FUNCTION(returnType, name, parameters, provider) SHIM_BIND_##provider(name)
#include "Runtime/Mono/ScriptingFunctions.inc"
#undef SCRIPTING_FUNCTION
}

std::mutex& UserDataLock()
{
    static std::mutex lock;
    return lock;
}
// Never destroyed: the runtime may ask while the process exits.
std::unordered_map<MonoClass*, void*>& UserData()
{
    static auto* table = new std::unordered_map<MonoClass*, void*>();
    return *table;
}

thread_local MonoMethod* t_LastMethodWithoutSignature = nullptr;

// Set on the main thread, read on whichever thread the runtime resolves a library or reports an
// exception on.
std::atomic<MonoFindPluginCallback> s_FindPlugin{nullptr};
bool s_FallbackRegistered = false;

std::atomic<int> s_UnhandledExceptionPolicy{kMonoUnhandledPolicyCurrent};
bool s_UnhandledHookInstalled = false;

constexpr uint32_t kTypeAttributeInterface = 0x20;
constexpr uint32_t kTypeAttributeAbstract = 0x80;
constexpr int kTypeGenericInstance = 0x15;
constexpr uint32_t kTypeDefTokenTable = 0x02;

void* LoadPluginThroughCallback(const char* name, int, char** error, void*)
{
    const MonoFindPluginCallback findPlugin = s_FindPlugin.load();
    if (findPlugin == nullptr || name == nullptr)
        return nullptr;
    const char* path = findPlugin(name);
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr && error != nullptr)
    {
        const char* text = dlerror();
        *error = strdup(text ? text : "cannot load plug-in");
    }
    return module;
}

void* PluginSymbol(void* module, const char* name, char** error, void*)
{
    void* symbol = dlsym(module, name);
    if (symbol == nullptr && error != nullptr)
    {
        const char* text = dlerror();
        *error = strdup(text ? text : "symbol not found");
    }
    return symbol;
}

void* ClosePlugin(void* module, void*)
{
    dlclose(module);
    return nullptr;
}

// Reached after the runtime reported an unhandled exception of a managed thread. Under the
// legacy policy only that thread ends; otherwise the process does, as the runtime would.
void OnUnhandledException(MonoObject*, void*)
{
    MonoThread* current = RUNTIME(mono_thread_current)();
    if (s_UnhandledExceptionPolicy == kMonoUnhandledPolicyLegacy && current != nullptr &&
        current != mono_thread_get_main())
    {
        mono_environment_exitcode_set(0);
        RUNTIME(mono_thread_exit)();
    }
    std::abort();
}

bool IsInflatedClass(MonoClass* klass)
{
    return RUNTIME(mono_type_get_type)(RUNTIME(mono_class_get_type)(klass)) == kTypeGenericInstance;
}

// The runtime's method record: flags and token words, then class, signature and name pointers,
// then a word of bit fields whose bit 12 marks an inflated method.
constexpr size_t kMethodBitFieldOffset = 8 + 3 * sizeof(void*);
constexpr uint32_t kMethodInflatedBit = 1u << 12;
// The runtime's assembly-name record is at most this long.
constexpr size_t kRuntimeAssemblyNameSize = 80;
static_assert(kRuntimeAssemblyNameSize <= kMonoAssemblyNameStorageSize);
} // namespace

// Wrapped.

// The runtime wraps an internal call it is given by name in a switch to the blocking state and
// back, which costs more than most calls' work: calls that return without waiting are bound raw
// (they stay in the running state, which the engine's own calls into the runtime need anyway).
// A call that waits (for a bundle, a download, another thread) keeps the wrapper, so that a
// collection started elsewhere never waits for it.
namespace
{
const char* const kWaitingInternalCalls[] = {
    "NimboEngine.AssetBundleCreateRequest::get_assetBundle",
    "NimboEngine.WWW::get_assetBundle",
    "NimboEngine.WWW::get_bytes",
};

bool WaitsForOthers(const char* name)
{
    for (const char* waiting : kWaitingInternalCalls)
        if (std::strcmp(name, waiting) == 0)
            return true;
    return false;
}
} // namespace

SHIM_EXPORT void mono_add_internal_call(const char* name, const void* function)
{
    if (name != nullptr && !WaitsForOthers(name))
        mono_dangerous_add_raw_internal_call(name, function);
    else
        RUNTIME(mono_add_internal_call)(name, function);
}

SHIM_EXPORT MonoMethodSignature* mono_method_signature(MonoMethod* method)
{
    MonoMethodSignature* signature = RUNTIME(mono_method_signature)(method);
    if (signature == nullptr)
        t_LastMethodWithoutSignature = method;
    return signature;
}


// The installed runtime collects without leaving the embedder's blocking state, and stopping the
// world from that state aborts: the caller's thread enters managed-safe running for the call.
// Allocations from native code can start a collection, so they do the same.
namespace
{
template <typename Call>
auto InRunningState(Call call)
{
    struct Region
    {
        void* stackData = nullptr;
        void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
        ~Region() { mono_threads_exit_gc_unsafe_region(cookie, &stackData); }
    } region;
    return call();
}
} // namespace

namespace
{
// The installed collector counts the machine's online processors when it starts, and runs one
// parallel marker per processor and spins on its lock as if each could run at once. A player held
// to fewer processors (an affinity mask, a container's processor set) then has its markers take
// turns on them at every collection, each hand-off a sleep and a wake-up. The collector is told the
// processors the player may run on; a count the user set (GC_NPROCS, GC_MARKERS) is kept.
void CountCollectorProcessorsFromAffinity()
{
    if (std::getenv("GC_NPROCS") != nullptr || std::getenv("GC_MARKERS") != nullptr)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return;
    const int usable = CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (usable < 1 || online < 1 || usable >= online)
        return;
    char count[16];
    std::snprintf(count, sizeof(count), "%d", usable);
    setenv("GC_NPROCS", count, 0);
}
} // namespace

// The installed runtime asserts on a thread it does not know; the engine asks to find out. Making
// the thread's managed object can take one of the runtime's locks, which aborts from the blocking
// state.
SHIM_EXPORT MonoThread* mono_thread_current()
{
    if (mono_thread_internal_current() == nullptr)
        return nullptr;
    return InRunningState([] { return RUNTIME(mono_thread_current)(); });
}

// The installed runtime has one runtime version, its class library's, and starts that one for any
// version it lacks after warning on standard output at every start. The engine's request is
// answered with that version directly, so the player starts without the false alarm.
SHIM_EXPORT MonoDomain* mono_jit_init_version(const char* domainName, const char* runtimeVersion)
{
    (void)runtimeVersion;
    CountCollectorProcessorsFromAffinity();
    return mono_jit_init(domainName);
}

SHIM_EXPORT void mono_gc_collect(int generation)
{
    InRunningState([&] { RUNTIME(mono_gc_collect)(generation); });
}

SHIM_EXPORT MonoObject* mono_object_new(MonoDomain* domain, MonoClass* klass)
{
    return InRunningState([&] { return RUNTIME(mono_object_new)(domain, klass); });
}
SHIM_EXPORT MonoString* mono_string_new_wrapper(const char* text)
{
    return InRunningState([&] { return RUNTIME(mono_string_new_wrapper)(text); });
}
SHIM_EXPORT MonoString* mono_string_new_len(MonoDomain* domain, const char* text, unsigned int length)
{
    return InRunningState([&] { return RUNTIME(mono_string_new_len)(domain, text, length); });
}
SHIM_EXPORT MonoString* mono_string_from_utf16(mono_unichar2* text)
{
    return InRunningState([&] { return RUNTIME(mono_string_from_utf16)(text); });
}
SHIM_EXPORT MonoArray* mono_array_new(MonoDomain* domain, MonoClass* elementClass, uintptr_t count)
{
    return InRunningState([&] { return RUNTIME(mono_array_new)(domain, elementClass, count); });
}
SHIM_EXPORT MonoArray* mono_array_new_full(MonoDomain* domain, MonoClass* arrayClass, uintptr_t* lengths,
                                           intptr_t* lowerBounds)
{
    return InRunningState([&] { return RUNTIME(mono_array_new_full)(domain, arrayClass, lengths, lowerBounds); });
}
SHIM_EXPORT MonoException* mono_exception_from_name_msg(MonoImage* image, const char* nameSpace, const char* name,
                                                        const char* message)
{
    return InRunningState([&] { return RUNTIME(mono_exception_from_name_msg)(image, nameSpace, name, message); });
}
SHIM_EXPORT MonoException* mono_get_exception_argument_null(const char* argument)
{
    return InRunningState([&] { return RUNTIME(mono_get_exception_argument_null)(argument); });
}
SHIM_EXPORT MonoReflectionType* mono_type_get_object(MonoDomain* domain, MonoType* type)
{
    return InRunningState([&] { return RUNTIME(mono_type_get_object)(domain, type); });
}
SHIM_EXPORT MonoObject* mono_value_box(MonoDomain* domain, MonoClass* klass, void* value)
{
    return InRunningState([&] { return RUNTIME(mono_value_box)(domain, klass, value); });
}

// The runtime leaves the engine's threads in its blocking state (its start-up puts the main thread
// there), and these entries do not leave it themselves before they take one of the runtime's own
// locks (the loader's, a class's or an image's): a lock another thread holds at that moment has
// them switch to the blocking state again, which aborts the process. The engine calls them from
// any of its threads, so each enters the running state for the call. Entries that switch
// themselves, those that only read a record, and those that start or end a thread's or the
// runtime's life stay forwarded.
#define SHIM_IN_RUNNING_STATE(returnType, name, parameters, arguments)                                       \
    SHIM_EXPORT returnType name parameters                                                                   \
    {                                                                                                        \
        return InRunningState([&] { return RUNTIME(name) arguments; });                                      \
    }
SHIM_IN_RUNNING_STATE(MonoClass*, mono_array_class_get, (MonoClass* elementClass, uint32_t rank),
                      (elementClass, rank))
SHIM_IN_RUNNING_STATE(int32_t, mono_array_element_size, (MonoClass* arrayClass), (arrayClass))
SHIM_IN_RUNNING_STATE(int32_t, mono_class_array_element_size, (MonoClass* klass), (klass))
SHIM_IN_RUNNING_STATE(MonoClass*, mono_class_from_name_case,
                      (MonoImage* image, const char* nameSpace, const char* name), (image, nameSpace, name))
SHIM_IN_RUNNING_STATE(MonoClass*, mono_class_get, (MonoImage* image, uint32_t typeToken), (image, typeToken))
SHIM_IN_RUNNING_STATE(MonoClass*, mono_class_get_interfaces, (MonoClass* klass, void** iterator),
                      (klass, iterator))
SHIM_IN_RUNNING_STATE(MonoMethod*, mono_class_get_methods, (MonoClass* klass, void** iterator),
                      (klass, iterator))
SHIM_IN_RUNNING_STATE(MonoClass*, mono_class_get_nested_types, (MonoClass* klass, void** iterator),
                      (klass, iterator))
SHIM_IN_RUNNING_STATE(MonoProperty*, mono_class_get_properties, (MonoClass* klass, void** iterator),
                      (klass, iterator))
SHIM_IN_RUNNING_STATE(int32_t, mono_class_instance_size, (MonoClass* klass), (klass))
SHIM_IN_RUNNING_STATE(MonoArray*, mono_custom_attrs_construct, (MonoCustomAttrInfo* info), (info))
SHIM_IN_RUNNING_STATE(MonoCustomAttrInfo*, mono_custom_attrs_from_assembly, (MonoAssembly* assembly),
                      (assembly))
SHIM_IN_RUNNING_STATE(MonoCustomAttrInfo*, mono_custom_attrs_from_class, (MonoClass* klass), (klass))
SHIM_IN_RUNNING_STATE(MonoCustomAttrInfo*, mono_custom_attrs_from_field,
                      (MonoClass* klass, MonoClassField* field), (klass, field))
SHIM_IN_RUNNING_STATE(MonoCustomAttrInfo*, mono_custom_attrs_from_method, (MonoMethod* method), (method))
SHIM_IN_RUNNING_STATE(MonoObject*, mono_custom_attrs_get_attr,
                      (MonoCustomAttrInfo* info, MonoClass* attributeClass), (info, attributeClass))
SHIM_IN_RUNNING_STATE(mono_bool, mono_custom_attrs_has_attr,
                      (MonoCustomAttrInfo* info, MonoClass* attributeClass), (info, attributeClass))
SHIM_IN_RUNNING_STATE(mono_bool, mono_domain_finalize, (MonoDomain* domain, uint32_t timeout),
                      (domain, timeout))
SHIM_IN_RUNNING_STATE(MonoException*, mono_exception_from_name_two_strings,
                      (MonoImage* image, const char* nameSpace, const char* name, MonoString* a,
                       MonoString* b),
                      (image, nameSpace, name, a, b))
SHIM_IN_RUNNING_STATE(uint32_t, mono_field_get_offset, (MonoClassField* field), (field))
SHIM_IN_RUNNING_STATE(void, mono_field_static_get_value,
                      (MonoVTable* vtable, MonoClassField* field, void* value), (vtable, field, value))
SHIM_IN_RUNNING_STATE(mono_bool, mono_metadata_signature_equal,
                      (MonoMethodSignature* a, MonoMethodSignature* b), (a, b))
SHIM_IN_RUNNING_STATE(unsigned int, mono_object_get_size, (MonoObject* object), (object))
SHIM_IN_RUNNING_STATE(MonoObject*, mono_object_new_specific, (MonoVTable* vtable), (vtable))
SHIM_IN_RUNNING_STATE(MonoArray*, mono_reflection_get_custom_attrs_by_type,
                      (MonoObject* object, MonoClass* attributeClass, void* error),
                      (object, attributeClass, error))
SHIM_IN_RUNNING_STATE(MonoObject*, mono_runtime_delegate_invoke,
                      (MonoObject* delegate, void** params, MonoObject** exception),
                      (delegate, params, exception))
SHIM_IN_RUNNING_STATE(MonoObject*, mono_runtime_invoke_array,
                      (MonoMethod* method, void* object, MonoArray* params, MonoObject** exception),
                      (method, object, params, exception))
SHIM_IN_RUNNING_STATE(mono_unichar2*, mono_string_to_utf16, (MonoString* string), (string))
SHIM_IN_RUNNING_STATE(char*, mono_type_get_name, (MonoType* type), (type))
#undef SHIM_IN_RUNNING_STATE

// A thread the runtime started raises the runtime's count of threads still to park on its
// joinable list when it leaves; the collector's hook that parks it (on the leaving thread itself,
// and only for a thread the runtime started) never lowers the count in the installed runtime's
// collector flavour, so that the clean-up (mono_jit_cleanup) waited its whole 2 s timeout at every
// exit once the finalizer thread had left. A thread parking itself is parked through the
// runtime's own call for its threads instead, which lowers the count; parking another thread (the
// finalizer's, by the clean-up) keeps the plain hook. Never both for one thread: a joiner may take
// the entry between two parkings, and the second would be joined twice.
struct MonoThreadInfo;
extern "C" {
MonoThreadInfo* mono_thread_info_current_unchecked();
void mono_threads_add_joinable_runtime_thread(MonoThreadInfo* info);
void __real_mono_threads_add_joinable_thread(void* thread);
__attribute__((visibility("hidden"))) void __wrap_mono_threads_add_joinable_thread(void* thread)
{
    MonoThreadInfo* current = mono_thread_info_current_unchecked();
    if (current != nullptr && thread == reinterpret_cast<void*>(pthread_self()))
        mono_threads_add_joinable_runtime_thread(current);
    else
        __real_mono_threads_add_joinable_thread(thread);
}
}

// Shutdown steps the runtime's own clean-up (mono_jit_cleanup) already takes.
SHIM_EXPORT void mono_thread_suspend_all_other_threads() {}
SHIM_EXPORT void mono_thread_pool_cleanup() {}
SHIM_EXPORT void mono_threads_set_shutting_down() {}

// Security and verification modes, socket security and the SEH hook have no meaning here.
SHIM_EXPORT void mono_verifier_set_mode(int) {}
SHIM_EXPORT void mono_security_set_mode(int) {}
SHIM_EXPORT void mono_nimbo_socket_security_enabled_set(mono_bool) {}
SHIM_EXPORT int mono_nimbo_seh_handler(void*)
{
    return 0;
}
SHIM_EXPORT void mono_nimbo_set_unhandled_exception_handler(void*) {}
SHIM_EXPORT void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(mono_bool) {}
SHIM_EXPORT void mono_thread_push_appdomain_ref(MonoDomain*) {}
SHIM_EXPORT void mono_thread_pop_appdomain_ref() {}
SHIM_EXPORT void mono_nimbo_set_embeddinghostname(const char*) {}
SHIM_EXPORT void mono_nimbo_set_vprintf_func(MonoVPrintfFunc) {}

SHIM_EXPORT int mono_class_get_userdata_offset()
{
    return kMonoClassNoUserDataOffset;
}

SHIM_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    std::lock_guard<std::mutex> lock(UserDataLock());
    auto it = UserData().find(klass);
    return it == UserData().end() ? nullptr : it->second;
}

SHIM_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userData)
{
    std::lock_guard<std::mutex> lock(UserDataLock());
    if (userData == nullptr)
        UserData().erase(klass);
    else
        UserData()[klass] = userData;
}

SHIM_EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char*)
{
    mono_runtime_set_main_args(argc, const_cast<char**>(argv));
}

SHIM_EXPORT mono_bool mono_class_is_generic(MonoClass* klass)
{
    if (klass == nullptr || IsInflatedClass(klass))
        return 0;
    const uint32_t token = RUNTIME(mono_class_get_type_token)(klass);
    // Only type definitions carry generic parameters; arrays and pointers have no such token.
    if ((token >> 24) != kTypeDefTokenTable)
        return 0;
    uint32_t owner = 0;
    return mono_metadata_get_generic_param_row(RUNTIME(mono_class_get_image)(klass), token, &owner) != 0;
}

SHIM_EXPORT mono_bool mono_class_is_inflated(MonoClass* klass)
{
    return klass != nullptr && IsInflatedClass(klass);
}

SHIM_EXPORT mono_bool nimbo_mono_method_is_generic(MonoMethod* method)
{
    return method != nullptr && mono_method_get_generic_container(method) != nullptr;
}

SHIM_EXPORT mono_bool nimbo_mono_method_is_inflated(MonoMethod* method)
{
    if (method == nullptr)
        return 0;
    uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const char*>(method) + kMethodBitFieldOffset, sizeof(bits));
    return (bits & kMethodInflatedBit) != 0;
}

SHIM_EXPORT void mono_set_find_plugin_callback(MonoFindPluginCallback callback)
{
    s_FindPlugin = callback;
    if (!s_FallbackRegistered)
    {
        RUNTIME(mono_dl_fallback_register)(&LoadPluginThroughCallback, &PluginSymbol, &ClosePlugin, nullptr);
        s_FallbackRegistered = true;
    }
}

SHIM_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy)
{
    s_UnhandledExceptionPolicy = policy;
    if (!s_UnhandledHookInstalled)
    {
        mono_install_unhandled_exception_hook(&OnUnhandledException, nullptr);
        s_UnhandledHookInstalled = true;
    }
}

SHIM_EXPORT mono_bool mono_assembly_name_parse(const char* text, MonoAssemblyName* name)
{
    if (text == nullptr || name == nullptr)
        return 0;
    MonoAssemblyName* parsed = mono_assembly_name_new(text);
    if (parsed == nullptr)
        return 0;
    std::memset(name, 0, kMonoAssemblyNameStorageSize);
    // The record's texts now belong to the caller's copy; only the record itself is freed.
    const size_t size = malloc_usable_size(parsed);
    std::memcpy(name, parsed, size < kRuntimeAssemblyNameSize ? size : kRuntimeAssemblyNameSize);
    mono_free(parsed);
    return 1;
}

SHIM_EXPORT mono_bool mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = RUNTIME(mono_gchandle_get_target)(handle);
    return target != nullptr && mono_object_get_domain(target) == domain;
}

SHIM_EXPORT mono_bool mono_nimbo_class_is_interface(MonoClass* klass)
{
    return klass != nullptr && (RUNTIME(mono_class_get_flags)(klass) & kTypeAttributeInterface) != 0;
}

SHIM_EXPORT mono_bool mono_nimbo_class_is_abstract(MonoClass* klass)
{
    return klass != nullptr && (RUNTIME(mono_class_get_flags)(klass) & kTypeAttributeAbstract) != 0;
}

SHIM_EXPORT void* mono_loader_get_last_error()
{
    return t_LastMethodWithoutSignature;
}

SHIM_EXPORT MonoException* mono_loader_error_prepare_exception(void* error)
{
    MonoMethod* method = static_cast<MonoMethod*>(error);
    if (method == nullptr)
        return nullptr;
    if (t_LastMethodWithoutSignature == method)
        t_LastMethodWithoutSignature = nullptr;
    char* name = RUNTIME(mono_method_full_name)(method, 0);
    char message[1024];
    std::snprintf(message, sizeof(message), "Could not load the signature of %s", name ? name : "(unknown method)");
    mono_free(name);
    // The shim's own entry: making the exception allocates, which needs the running state.
    return mono_exception_from_name_msg(RUNTIME(mono_get_corlib)(), "System", "TypeLoadException", message);
}

// The reflection object of a method holds the runtime's method right after its object header.
SHIM_EXPORT MonoMethod* nimbo_mono_reflection_method_get_method(MonoReflectionMethod* method)
{
    if (method == nullptr)
        return nullptr;
    MonoMethod* result;
    std::memcpy(&result, reinterpret_cast<const char*>(method) + 2 * sizeof(void*), sizeof(result));
    return result;
}

SHIM_EXPORT void g_free(void* pointer)
{
    mono_free(pointer);
}

// Only the calculation entries (208-211) are offered; the allocate-struct family stays unused.
SHIM_EXPORT void* mono_nimbo_liveness_allocate_struct(MonoClass*, int, void*, void*, void*, void*)
{
    return nullptr;
}
SHIM_EXPORT void mono_nimbo_liveness_stop_gc_world(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_finalize(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_start_gc_world(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_free_struct(void*) {}

// The collector here offers no heap or root enumeration, so liveness is a reflection walk: from
// the static fields of the loaded classes, or from one object, along reference fields and array
// elements. Objects held only by managed stack frames are not seen. The walk sets classes up and
// makes their vtables, which takes the runtime's locks, so each of its entries runs in the running
// state.
extern "C" {
void* mono_vtable_get_static_field_data(MonoVTable* vtable);
int mono_class_data_size(MonoClass* klass);
uintptr_t mono_array_length(MonoArray* array);
}

namespace
{
using LivenessCallback = void (*)(MonoObject** objects, int count, void* userData);

constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldLiteral = 0x40;
constexpr uint32_t kFieldHasRVA = 0x100;
constexpr int kTypeString = 0x0e;
constexpr int kTypeValueType = 0x11;
constexpr int kTypeClass = 0x12;
constexpr int kTypeArray = 0x14;
constexpr int kTypeObject = 0x1c;
constexpr int kTypeSZArray = 0x1d;
constexpr size_t kObjectHeaderSize = 2 * sizeof(void*);

struct LivenessState
{
    MonoClass* filter = nullptr;
    int maxCount = 0;
    LivenessCallback callback = nullptr;
    void* userData = nullptr;
    std::unordered_map<MonoObject*, bool> visited;
    std::vector<MonoObject*> pending;
    std::vector<MonoObject*> batch;
    // Offsets of the reference slots of each class's instance data (value types: from the
    // unboxed data; classes: from the object start).
    std::unordered_map<MonoClass*, std::vector<uint32_t>> layouts;
};

const std::vector<uint32_t>& ReferenceSlots(LivenessState& state, MonoClass* klass)
{
    auto found = state.layouts.find(klass);
    if (found != state.layouts.end())
        return found->second;
    std::vector<uint32_t> slots;
    const bool valueType = RUNTIME(mono_class_is_valuetype)(klass) != 0;
    for (MonoClass* current = klass; current != nullptr; current = RUNTIME(mono_class_get_parent)(current))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = RUNTIME(mono_class_get_fields)(current, &iterator))
        {
            if ((RUNTIME(mono_field_get_flags)(field) & kFieldStatic) != 0)
                continue;
            MonoType* type = RUNTIME(mono_field_get_type)(field);
            uint32_t offset = RUNTIME(mono_field_get_offset)(field);
            if (valueType)
                offset -= static_cast<uint32_t>(kObjectHeaderSize);
            const int code = RUNTIME(mono_type_get_type)(type);
            MonoClass* fieldClass = nullptr;
            if (code == kTypeValueType || code == kTypeGenericInstance)
            {
                fieldClass = RUNTIME(mono_class_from_mono_type)(type);
                if (fieldClass == nullptr)
                    continue;
                if (RUNTIME(mono_class_is_valuetype)(fieldClass) == 0)
                {
                    slots.push_back(offset);
                    continue;
                }
                if (RUNTIME(mono_class_is_enum)(fieldClass) != 0 || fieldClass == klass)
                    continue;
                // Elements of the table keep their address when it grows.
                const std::vector<uint32_t>& nested = ReferenceSlots(state, fieldClass);
                for (uint32_t inner : nested)
                    slots.push_back(offset + inner);
            }
            else if (code == kTypeClass || code == kTypeObject || code == kTypeSZArray || code == kTypeArray)
                slots.push_back(offset);
        }
        if (valueType)
            break;
    }
    return state.layouts.emplace(klass, std::move(slots)).first->second;
}

void Reach(LivenessState& state, MonoObject* object)
{
    if (object != nullptr && state.visited.emplace(object, true).second)
        state.pending.push_back(object);
}

void ReachSlots(LivenessState& state, const char* base, const std::vector<uint32_t>& slots)
{
    for (uint32_t offset : slots)
    {
        MonoObject* target;
        std::memcpy(&target, base + offset, sizeof(target));
        Reach(state, target);
    }
}

void Flush(LivenessState& state)
{
    if (!state.batch.empty() && state.callback != nullptr)
        state.callback(state.batch.data(), static_cast<int>(state.batch.size()), state.userData);
    state.batch.clear();
}

void Drain(LivenessState& state)
{
    while (!state.pending.empty())
    {
        MonoObject* object = state.pending.back();
        state.pending.pop_back();
        MonoClass* klass = RUNTIME(mono_object_get_class)(object);
        if (state.filter != nullptr && RUNTIME(mono_class_is_subclass_of)(klass, state.filter, 0) != 0)
        {
            state.batch.push_back(object);
            if (static_cast<int>(state.batch.size()) >= state.maxCount)
                Flush(state);
        }
        if (RUNTIME(mono_class_get_rank)(klass) > 0)
        {
            MonoArray* array = reinterpret_cast<MonoArray*>(object);
            MonoClass* element = RUNTIME(mono_class_get_element_class)(klass);
            const uintptr_t length = mono_array_length(array);
            if (RUNTIME(mono_class_is_valuetype)(element) == 0)
            {
                for (uintptr_t i = 0; i < length; ++i)
                {
                    MonoObject* target;
                    std::memcpy(&target, RUNTIME(mono_array_addr_with_size)(array, sizeof(void*), i), sizeof(target));
                    Reach(state, target);
                }
                continue;
            }
            const std::vector<uint32_t>& slots = ReferenceSlots(state, element);
            if (slots.empty())
                continue;
            const int size = RUNTIME(mono_class_array_element_size)(element);
            for (uintptr_t i = 0; i < length; ++i)
                ReachSlots(state, RUNTIME(mono_array_addr_with_size)(array, size, i), slots);
            continue;
        }
        const std::vector<uint32_t>& slots = ReferenceSlots(state, klass);
        const char* base = reinterpret_cast<const char*>(object);
        if (RUNTIME(mono_class_is_valuetype)(klass) != 0)
            base += kObjectHeaderSize;
        ReachSlots(state, base, slots);
    }
}

// Framework images hold no engine objects of their own; walking their thousands of classes
// would make (and fill) a vtable for each.
bool IsFrameworkImage(const char* name)
{
    if (name == nullptr)
        return true;
    return std::strcmp(name, "mscorlib") == 0 || std::strcmp(name, "System") == 0 ||
           std::strncmp(name, "System.", 7) == 0 || std::strncmp(name, "Mono.", 5) == 0;
}

void ReachStaticsOfClass(LivenessState& state, MonoDomain* domain, MonoClass* klass)
{
    if (klass == nullptr || mono_class_is_generic(klass) != 0)
        return;
    const int dataSize = mono_class_data_size(klass);
    if (dataSize <= 0)
        return;
    MonoVTable* vtable = RUNTIME(mono_class_vtable)(domain, klass);
    const char* data = vtable != nullptr ? static_cast<const char*>(mono_vtable_get_static_field_data(vtable)) : nullptr;
    if (data == nullptr)
        return;
    void* iterator = nullptr;
    while (MonoClassField* field = RUNTIME(mono_class_get_fields)(klass, &iterator))
    {
        const uint32_t flags = RUNTIME(mono_field_get_flags)(field);
        if ((flags & kFieldStatic) == 0 || (flags & (kFieldLiteral | kFieldHasRVA)) != 0)
            continue;
        const uint32_t offset = RUNTIME(mono_field_get_offset)(field);
        // Thread and context statics live elsewhere; their offset lies outside the block.
        if (offset >= static_cast<uint32_t>(dataSize))
            continue;
        MonoType* type = RUNTIME(mono_field_get_type)(field);
        const int code = RUNTIME(mono_type_get_type)(type);
        if (code == kTypeString)
            continue;
        MonoClass* fieldClass = RUNTIME(mono_class_from_mono_type)(type);
        if (fieldClass != nullptr && RUNTIME(mono_class_is_valuetype)(fieldClass) != 0)
        {
            if (RUNTIME(mono_class_is_enum)(fieldClass) == 0)
            {
                const std::vector<uint32_t>& slots = ReferenceSlots(state, fieldClass);
                ReachSlots(state, data + offset, slots);
            }
            continue;
        }
        if (code == kTypeClass || code == kTypeObject || code == kTypeSZArray || code == kTypeArray ||
            code == kTypeGenericInstance)
        {
            MonoObject* target;
            std::memcpy(&target, data + offset, sizeof(target));
            Reach(state, target);
        }
    }
}

void ReachStaticsOfAssembly(void* assembly, void* userData)
{
    LivenessState& state = *static_cast<LivenessState*>(userData);
    MonoImage* image = RUNTIME(mono_assembly_get_image)(static_cast<MonoAssembly*>(assembly));
    if (image == nullptr || IsFrameworkImage(RUNTIME(mono_image_get_name)(image)))
        return;
    MonoDomain* domain = RUNTIME(mono_domain_get)();
    const int rows = RUNTIME(mono_image_get_table_rows)(image, static_cast<int>(kTypeDefTokenTable));
    // Row 1 is the module's pseudo class.
    for (int row = 2; row <= rows; ++row)
    {
        ReachStaticsOfClass(state, domain, RUNTIME(mono_class_get)(image, (kTypeDefTokenTable << 24) | static_cast<uint32_t>(row)));
        Drain(state);
    }
}
} // namespace

SHIM_EXPORT void* mono_nimbo_liveness_calculation_begin(MonoClass* filter, int maxCount, void* callback, void* userData)
{
    LivenessState* state = new LivenessState;
    state->filter = filter;
    state->maxCount = maxCount > 0 ? maxCount : 1;
    state->callback = reinterpret_cast<LivenessCallback>(callback);
    state->userData = userData;
    return state;
}
// Reports what is still batched and frees the walk.
SHIM_EXPORT void mono_nimbo_liveness_calculation_end(void* state)
{
    LivenessState* walk = static_cast<LivenessState*>(state);
    if (walk == nullptr)
        return;
    InRunningState([&] {
        Drain(*walk);
        Flush(*walk);
    });
    delete walk;
}
SHIM_EXPORT void mono_nimbo_liveness_calculation_from_root(MonoObject* root, void* state)
{
    if (state == nullptr)
        return;
    LivenessState& walk = *static_cast<LivenessState*>(state);
    InRunningState([&] {
        Reach(walk, root);
        Drain(walk);
    });
}
SHIM_EXPORT void mono_nimbo_liveness_calculation_from_statics(void* state)
{
    if (state == nullptr)
        return;
    InRunningState([&] { RUNTIME(mono_assembly_foreach)(&ReachStaticsOfAssembly, state); });
}
