#pragma once
// The internal calls of the managed "Profiling.Profiler" and "Profiling.Sampler" in a player built
// without the profiler: sample markers and samplers do nothing, the setters that would switch
// profiling on log "Profiler is not supported in this build", the profiler's memory figures are
// 0. Only the memory manager's totals and the temporary allocator's size request are live. The
// totals cross as 32-bit counts, saturated at 0xFFFFFFFF rather than wrapped above 4 GiB.
// Main thread, like every script call (the temporary allocator is the calling thread's).
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char* kProfilerNotSupportedMessage = "Profiler is not supported in this build";

// A byte count as the managed uint answers it.
inline uint32_t SaturateMemoryTotal(size_t bytes)
{
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

namespace ProfilerBindings
{
bool get_supported();
ScriptingStringPtr get_logFile();
void set_logFile(ScriptingStringPtr value);
bool get_enableBinaryLog();
void set_enableBinaryLog(bool value);
bool get_enabled();
void set_enabled(bool value);
void AddFramesFromFile(ScriptingStringPtr file);
void BeginSample(ScriptingStringPtr name, ScriptingObjectPtr targetObject);
void BeginSampleOnly(ScriptingStringPtr name);
void EndSample();
int32_t get_maxNumberOfSamplesPerFrame();
void set_maxNumberOfSamplesPerFrame(int32_t value);
uint32_t get_usedHeapSize();
int32_t GetRuntimeMemorySize(ScriptingObjectPtr o);
uint32_t GetMonoHeapSize();
uint32_t GetMonoUsedSize();
bool SetTempAllocatorRequestedSize(uint32_t size);
uint32_t GetTempAllocatorSize();
uint32_t GetTotalAllocatedMemory();
uint32_t GetTotalUnusedReservedMemory();
uint32_t GetTotalReservedMemory();
ScriptingObjectPtr GetSampler(ScriptingStringPtr name);
int32_t GetSamplerNames(ScriptingObjectPtr names);
void SetSamplersEnabled(bool value);
} // namespace ProfilerBindings

namespace SamplerBindings
{
ScriptingStringPtr get_name(ScriptingObjectPtr self);
bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool value);
} // namespace SamplerBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Profiler);
