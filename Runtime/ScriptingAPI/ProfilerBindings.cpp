/*
 * Answers script calls for profiling with fixed values, empty bodies or a log line, and forwards a
 * handful to the memory manager. Nothing is stored here, so a setter never changes what its getter
 * answers. The size request and the totals go through GetMemoryManager, with totals narrowed by
 * SaturateMemoryTotal. The table at the end ties the functions to the managed classes by name.
 */
#include "Runtime/ScriptingAPI/ProfilerBindings.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

namespace
{
// Shared by set_logFile, set_enableBinaryLog and set_enabled, so the three report in the same
// words.
void ProfilerNotSupported()
{
    ErrorString(kProfilerNotSupportedMessage);
}

// Asked before the temporary allocator calls, so that they can answer before the manager is
// initialized.
bool MemoryManagerRuns()
{
    return GetMemoryManager().IsInitialized();
}
} // namespace

namespace ProfilerBindings
{
bool get_supported()
{
    return true;
}
ScriptingStringPtr get_logFile()
{
    return nullptr;
}
void set_logFile(ScriptingStringPtr)
{
    ProfilerNotSupported();
}
bool get_enableBinaryLog()
{
    return false;
}
void set_enableBinaryLog(bool)
{
    ProfilerNotSupported();
}
bool get_enabled()
{
    return false;
}
void set_enabled(bool)
{
    ProfilerNotSupported();
}
void AddFramesFromFile(ScriptingStringPtr) {}
void BeginSample(ScriptingStringPtr, ScriptingObjectPtr) {}
void BeginSampleOnly(ScriptingStringPtr) {}
// No depth is counted, so a BeginSample without its EndSample leaves nothing open.
void EndSample() {}
int32_t get_maxNumberOfSamplesPerFrame()
{
    return 0;
}
// Dropped without a log line; the getter goes on answering 0.
void set_maxNumberOfSamplesPerFrame(int32_t) {}
uint32_t get_usedHeapSize()
{
    return 0;
}
int32_t GetRuntimeMemorySize(ScriptingObjectPtr)
{
    return 0;
}
uint32_t GetMonoHeapSize()
{
    return 0;
}
uint32_t GetMonoUsedSize()
{
    return 0;
}
bool SetTempAllocatorRequestedSize(uint32_t size)
{
    // The && keeps the request from a manager that is not initialized. False therefore means
    // either that or the manager's own false.
    return MemoryManagerRuns() && GetMemoryManager().SetTempAllocatorRequestedSize(size);
}
uint32_t GetTempAllocatorSize()
{
    return MemoryManagerRuns() ? SaturateMemoryTotal(GetMemoryManager().GetTempAllocatorSize()) : 0;
}
uint32_t GetTotalAllocatedMemory()
{
    // A total of 0x140000000 bytes answers 0xFFFFFFFF; a plain cast would give 0x40000000.
    return SaturateMemoryTotal(GetMemoryManager().GetTotalAllocatedMemory());
}
uint32_t GetTotalUnusedReservedMemory()
{
    return SaturateMemoryTotal(GetMemoryManager().GetTotalUnusedReservedMemory());
}
uint32_t GetTotalReservedMemory()
{
    return SaturateMemoryTotal(GetMemoryManager().GetTotalReservedMemory());
}
ScriptingObjectPtr GetSampler(ScriptingStringPtr)
{
    // Null for whatever name is asked. The SamplerBindings functions ignore their object, so they
    // answer the same for it.
    return nullptr;
}
int32_t GetSamplerNames(ScriptingObjectPtr)
{
    return 0;
}
void SetSamplersEnabled(bool) {}
} // namespace ProfilerBindings

namespace SamplerBindings
{
ScriptingStringPtr get_name(ScriptingObjectPtr)
{
    return nullptr;
}
bool get_enabled(ScriptingObjectPtr)
{
    return false;
}
void set_enabled(ScriptingObjectPtr, bool) {}
} // namespace SamplerBindings

// Both namespaces have get_enabled and set_enabled; the namespace argument keeps the two pairs
// apart.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Profiler,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Profiling.Profiler", ProfilerBindings, get_supported,
                                 get_logFile, set_logFile, get_enableBinaryLog, set_enableBinaryLog,
                                 get_enabled, set_enabled, AddFramesFromFile, BeginSample, BeginSampleOnly,
                                 EndSample, get_maxNumberOfSamplesPerFrame, set_maxNumberOfSamplesPerFrame,
                                 get_usedHeapSize, GetRuntimeMemorySize, GetMonoHeapSize, GetMonoUsedSize,
                                 SetTempAllocatorRequestedSize, GetTempAllocatorSize, GetTotalAllocatedMemory,
                                 GetTotalUnusedReservedMemory, GetTotalReservedMemory, GetSampler,
                                 GetSamplerNames, SetSamplersEnabled),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Profiling.Sampler", SamplerBindings, get_name, get_enabled,
                                 set_enabled))
