/*
 * Keeps one heap-allocated set of managed handles behind a file-local pointer, which the getter
 * fills on first demand and the domain callbacks replace or drop afterwards. The same two
 * argument-free functions serve the getter's direct build and the registration.
 */
#include "Runtime/Audio/AudioScriptingCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"

namespace
{
AudioScriptingCache* s_AudioCache = nullptr;

void FreeAudioScriptingCache()
{
    if (s_AudioCache != nullptr)
        NIMBO_DELETE(s_AudioCache, kMemScriptManager);
    s_AudioCache = nullptr;
}

void BuildAudioScriptingCache()
{
    // A domain start can arrive while an older set still stands. Freeing first keeps that set from
    // leaking, and does nothing on the first build.
    FreeAudioScriptingCache();
    s_AudioCache = NIMBO_NEW(AudioScriptingCache, kMemScriptManager);
    if (s_AudioCache == nullptr)
        return;
    s_AudioCache->invokePCMReaderCallback =
        RequireScriptingMethod(kEngineAssemblyName, kEngineNamespace, "AudioClip", "InvokePCMReaderCallback_Internal");
    s_AudioCache->invokePCMSetPositionCallback = RequireScriptingMethod(
        kEngineAssemblyName, kEngineNamespace, "AudioClip", "InvokePCMSetPositionCallback_Internal");
    s_AudioCache->invokeOnAudioConfigurationChanged = RequireScriptingMethod(
        kEngineAssemblyName, kEngineNamespace, "AudioSettings", "InvokeOnAudioConfigurationChanged");
    // The webcam's device record comes with the webcam texture; until then it is simply absent.
    s_AudioCache->webCamDevice = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "WebCamDevice");
}
} // namespace

const AudioScriptingCache* GetAudioScriptingCache()
{
    if (GetMonoManager() == nullptr)
        return nullptr;
    if (s_AudioCache == nullptr)
    {
        BuildAudioScriptingCache();
        // After a teardown the pointer is null again and the next request builds here once more,
        // so the registration is tested to keep the pair from being entered twice.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildAudioScriptingCache))
            RegisterScriptingDomainCallbacks(&BuildAudioScriptingCache, &FreeAudioScriptingCache);
    }
    return s_AudioCache;
}
