// The runtime library the player loads from its data folder's "Mono" folder. It exports every
// name of the engine's function table: the names the installed runtime has jump straight to it
// (no signature knowledge needed, so arguments pass untouched); the rest are built here over the
// runtime's embedding interface. Entries the engine binds but never calls do nothing here.
#include "Runtime/Mono/ScriptingFunctionTable.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <unordered_map>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

// The embedding interface beyond the table that the built entries use.
extern "C" {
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
}

// One hidden pointer per forwarded name, and the exported name as a jump through it.
#define SHIM_Runtime(returnType, name, parameters)                                                           \
    extern "C" {                                                                                             \
    __attribute__((visibility("hidden"))) void* g_ShimForward_##name = nullptr;                              \
    }                                                                                                        \
    asm(".text\n\t.globl " #name "\n\t.type " #name ", @function\n" #name ":\n\tjmp *g_ShimForward_" #name   \
        "(%rip)\n\t.size " #name ", .-" #name "\n");
#define SHIM_Wrapped(returnType, name, parameters)                                                           \
    extern "C" {                                                                                             \
    __attribute__((visibility("hidden"))) void* g_ShimForward_##name = nullptr;                              \
    }
#define SHIM_Shim(returnType, name, parameters)
#define SCRIPTING_FUNCTION(returnType, name, parameters, provider) SHIM_##provider(returnType, name, parameters)
#include "Runtime/Mono/ScriptingFunctions.inc"
#undef SCRIPTING_FUNCTION

// The runtime's own function behind a forwarded or wrapped name, typed as the table types it.
#define RUNTIME(name) (reinterpret_cast<decltype(ScriptingFunctionTable::name)>(g_ShimForward_##name))

namespace
{
[[noreturn]] void MissingRuntimeFunction()
{
    std::fputs("mono shim: the runtime library lacks a forwarded function\n", stderr);
    std::abort();
}

__attribute__((constructor)) void BindInstalledRuntime()
{
    // Already loaded as a dependency; this only takes a handle to it.
    void* runtime = dlopen("libmonoboehm-2.0.so.1", RTLD_NOW | RTLD_NOLOAD);
#define SHIM_BIND(name)                                                                                      \
    g_ShimForward_##name = runtime ? dlsym(runtime, #name) : nullptr;                                        \
    if (g_ShimForward_##name == nullptr)                                                                     \
        g_ShimForward_##name = reinterpret_cast<void*>(&MissingRuntimeFunction);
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
SHIM_EXPORT MonoMethodSignature* mono_method_signature(MonoMethod* method)
{
    MonoMethodSignature* signature = RUNTIME(mono_method_signature)(method);
    if (signature == nullptr)
        t_LastMethodWithoutSignature = method;
    return signature;
}

// The installed runtime asserts on a thread it does not know; the engine asks to find out.
SHIM_EXPORT MonoThread* mono_thread_current()
{
    return mono_thread_internal_current() != nullptr ? RUNTIME(mono_thread_current)() : nullptr;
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
    return RUNTIME(mono_exception_from_name_msg)(RUNTIME(mono_get_corlib)(), "System", "TypeLoadException", message);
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

// The liveness walk is not offered yet: nothing is found alive, nothing is allocated.
SHIM_EXPORT void* mono_nimbo_liveness_allocate_struct(MonoClass*, int, void*, void*, void*, void*)
{
    return nullptr;
}
SHIM_EXPORT void mono_nimbo_liveness_stop_gc_world(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_finalize(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_start_gc_world(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_free_struct(void*) {}
SHIM_EXPORT void* mono_nimbo_liveness_calculation_begin(MonoClass*, int, void*, void*)
{
    return nullptr;
}
SHIM_EXPORT void mono_nimbo_liveness_calculation_end(void*) {}
SHIM_EXPORT void mono_nimbo_liveness_calculation_from_root(MonoObject*, void*) {}
SHIM_EXPORT void mono_nimbo_liveness_calculation_from_statics(void*) {}
