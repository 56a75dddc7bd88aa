#pragma once
// The managed runtime's types as the engine sees them: opaque records reached only through the
// function table, and the callback shapes the runtime takes. Plain C declarations, so the shim
// library and the engine agree on every entry's signature.
#include <cstdarg>
#include <cstdint>

extern "C" {
struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoClassField;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoProperty;
struct MonoType;
struct MonoVTable;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoException;
struct MonoThread;
struct MonoJitInfo;
struct MonoReflectionType;
struct MonoReflectionMethod;
struct MonoReflectionAssembly;
struct MonoCustomAttrInfo;
struct MonoDebugSourceLocation;
struct MonoDlFallbackHandler;

using mono_bool = int32_t;
using mono_unichar2 = uint16_t;

using MonoFunc = void (*)(void* data, void* userData);
using MonoStackWalk = mono_bool (*)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, mono_bool managed,
                                    void* data);
using MonoFindPluginCallback = const char* (*)(const char* pluginName);
using MonoCoreClrPlatformCallback = mono_bool (*)(const char* imageName);
using MonoBreakPolicyFunc = int (*)(MonoMethod* method);
using MonoVPrintfFunc = int (*)(const char* format, va_list args);
using MonoDlFallbackLoad = void* (*)(const char* name, int flags, char** error, void* userData);
using MonoDlFallbackSymbol = void* (*)(void* handle, const char* name, char** error, void* userData);
using MonoDlFallbackClose = void* (*)(void* handle, void* userData);
}

// mono_assembly_name_parse fills caller storage of this many bytes (zeroed first).
constexpr int kMonoAssemblyNameStorageSize = 256;
// mono_class_get_userdata_offset: no offset can be read directly, go through mono_class_get_userdata.
constexpr int kMonoClassNoUserDataOffset = -1;
// mono_runtime_unhandled_exception_policy_set: 0 keeps the process alive on an unhandled
// exception of a managed thread, 1 ends it.
constexpr int kMonoUnhandledPolicyLegacy = 0;
constexpr int kMonoUnhandledPolicyCurrent = 1;
