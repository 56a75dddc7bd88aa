#pragma once
// Points the playables' class services at the managed runtime, and moves handles between the
// engine and the managed Playable value. The services reach the runtime only when a playable
// with a managed instance is made, so installing them before the runtime has started is safe.
// Main thread.
#include "Runtime/Director/Playable.h"

#include <cstddef>

void InstallPlayableScriptingRuntime();

// Where the managed Playable keeps its node and version, from the start of its value (not of a
// boxed object), as the runtime laid it out: node pointer then version, padded to 16 bytes on a
// 64-bit runtime. Measured on first use in each scripting domain; without the class, the engine's
// own PlayableHandle layout.
struct ManagedPlayableLayout
{
    size_t nodeOffset = offsetof(PlayableHandle, node);
    size_t versionOffset = offsetof(PlayableHandle, version);
    size_t size = sizeof(PlayableHandle);
};
const ManagedPlayableLayout& GetManagedPlayableLayout();
PlayableHandle ReadManagedPlayable(const void* value);
void WriteManagedPlayable(void* value, const PlayableHandle& handle);

// Hands a managed playable object its handle, then runs its parameterless constructor: a value
// type gets the handle written into its boxed value (when the value can hold one); a class gets
// its "SetHandle"(version, node) called. Nothing for null.
void SetPlayableHandle(ScriptingObjectPtr object, const PlayableHandle& handle);
