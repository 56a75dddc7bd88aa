#pragma once
// What other subsystems reach of the audio module, until the module exists: its interface
// object, published in the module interface slot GetAudioModule (null when audio is absent).
// Main thread only.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>

class Object;
class WWW;

// What a clip streaming from a download reads it through while bytes arrive. The clip owns it and
// destroys it (label "Audio") when it no longer reads; the partial data may be read only between
// LockPartialData and UnlockPartialData.
class AudioStreamSource
{
public:
    virtual ~AudioStreamSource() = default;
    virtual bool IsDone() const = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    // The whole stream's length as far as it can be told yet (0 while it cannot).
    virtual size_t GetExpectedLength() const = 0;
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetPartialSize() const = 0;
};

class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() = default;
    // A single-mode scene activation is about to unload the previous scenes.
    virtual void OnSceneChange() = 0;
    // The audio manager found an output device and runs.
    virtual bool IsAudioAvailable() const { return false; }

    // Script filters: the module runs a behaviour's OnAudioFilterRead from its mixer thread
    // through the filter made for it. A handle is 0 for none.
    virtual int32_t CreateScriptFilter(Object& behaviour) { (void)behaviour; return 0; }
    virtual void* GetScriptFilterDSP(int32_t handle) { (void)handle; return nullptr; }
    virtual void SetDSPBypass(void* dsp, bool bypass) { (void)dsp; (void)bypass; }
    virtual void ReleaseScriptFilter(int32_t handle) { (void)handle; }

    // A new movie texture playing from the download, or null.
    virtual Object* CreateMovieTextureFromWWW(WWW& download) { (void)download; return nullptr; }
    // A new audio clip reading from the source (audio type 0: told by the URL's extension), or
    // null; the source is the clip's from here on, and a failure destroys it. Without clip
    // support nothing is made.
    virtual Object* CreateAudioClipFromWWWStream(AudioStreamSource* source, const char* url, bool stream,
                                                 bool compressed, int32_t audioType)
    {
        (void)url;
        (void)stream;
        (void)compressed;
        (void)audioType;
        NIMBO_DELETE(source, kMemAudio);
        return nullptr;
    }
};
