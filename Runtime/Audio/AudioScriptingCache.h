#pragma once
// The managed callbacks audio needs, looked up once per scripting domain in the engine assembly:
// the clip's PCM reader and position invokers, the configuration-changed invoker and the webcam
// device class. Built on first use, built again when a domain starts and freed when it is torn
// down (the domain callbacks registered with the first build). Callers ask on every use and keep
// no handle but what a clip stores with its domain; a null entry means "not available". Built and
// freed on the main thread; the mixer thread only reads entries a clip copied.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"

struct AudioScriptingCache
{
    ScriptingMethodHandle invokePCMReaderCallback{};
    ScriptingMethodHandle invokePCMSetPositionCallback{};
    ScriptingMethodHandle invokeOnAudioConfigurationChanged{};
    ScriptingClassHandle webCamDevice = nullptr;
};

// Null while no managed runtime is loaded, or when the cache cannot be allocated.
const AudioScriptingCache* GetAudioScriptingCache();
