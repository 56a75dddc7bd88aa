#include "Runtime/ScriptingAPI/ProfilerBindings.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

namespace
{
void ProfilerNotSupported()
{
    ErrorString(kProfilerNotSupportedMessage);
}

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
void EndSample() {}
int32_t get_maxNumberOfSamplesPerFrame()
{
    return 0;
}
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
    return MemoryManagerRuns() && GetMemoryManager().SetTempAllocatorRequestedSize(size);
}
uint32_t GetTempAllocatorSize()
{
    return MemoryManagerRuns() ? SaturateMemoryTotal(GetMemoryManager().GetTempAllocatorSize()) : 0;
}
uint32_t GetTotalAllocatedMemory()
{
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

#define PROFILER_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Profiling.Profiler", ProfilerBindings, function)
#define SAMPLER_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Profiling.Sampler", SamplerBindings, function)

DEFINE_SCRIPTING_INTERNAL_CALLS(Profiler,
    PROFILER_CALL(get_supported), PROFILER_CALL(get_logFile), PROFILER_CALL(set_logFile),
    PROFILER_CALL(get_enableBinaryLog), PROFILER_CALL(set_enableBinaryLog), PROFILER_CALL(get_enabled),
    PROFILER_CALL(set_enabled), PROFILER_CALL(AddFramesFromFile), PROFILER_CALL(BeginSample),
    PROFILER_CALL(BeginSampleOnly), PROFILER_CALL(EndSample), PROFILER_CALL(get_maxNumberOfSamplesPerFrame),
    PROFILER_CALL(set_maxNumberOfSamplesPerFrame), PROFILER_CALL(get_usedHeapSize),
    PROFILER_CALL(GetRuntimeMemorySize), PROFILER_CALL(GetMonoHeapSize), PROFILER_CALL(GetMonoUsedSize),
    PROFILER_CALL(SetTempAllocatorRequestedSize), PROFILER_CALL(GetTempAllocatorSize),
    PROFILER_CALL(GetTotalAllocatedMemory), PROFILER_CALL(GetTotalUnusedReservedMemory),
    PROFILER_CALL(GetTotalReservedMemory), PROFILER_CALL(GetSampler), PROFILER_CALL(GetSamplerNames),
    PROFILER_CALL(SetSamplersEnabled), SAMPLER_CALL(get_name), SAMPLER_CALL(get_enabled), SAMPLER_CALL(set_enabled))

#undef PROFILER_CALL
#undef SAMPLER_CALL
