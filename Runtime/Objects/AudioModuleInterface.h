#pragma once
// What other subsystems reach of the audio module: its interface object, published in the module
// interface slot GetAudioModule (null when audio is absent). The operations below are in the
// order of the module's table; this base answers each with its "no audio" value, and the audio
// module's own object forwards them to the audio manager. Main thread only.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <cstddef>
#include <cstdint>

class Object;
class WWW;
class AudioCustomFilter;
namespace FMOD
{
class DSP;
}
enum FMOD_RESULT : int;
enum AwakeFromLoadMode : int32_t;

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

    virtual void SetListenerPause(bool paused) { (void)paused; }
    // The player's pause or focus state changed.
    virtual void SetApplicationPause(bool paused) { (void)paused; }
    virtual void FixedUpdate() {}
    virtual void Update() {}
    // The quit path: every movie and webcam texture stops and reloads.
    virtual void StopAndReloadVideoTextures() {}
    virtual void UpdateVideoTextures() {}
    // The scene and asset unloading operation is about to unload.
    virtual void PauseVideoTextures() {}
    virtual void VideoTexturesHookA() {}
    virtual void VideoTexturesHookB() {}
    // A new movie texture playing from the download, or null.
    virtual Object* CreateMovieTextureFromWWW(WWW& download)
    {
        (void)download;
        return nullptr;
    }
    // A new AudioClip reading from the source (audio type 0: told by the URL's extension), or
    // null; the source is the clip's from here on, and a failure destroys it.
    virtual Object* CreateAudioClipFromStream(AudioStreamSource* source, const char* url, bool stream,
                                              bool compressed, int32_t audioType)
    {
        (void)url;
        (void)stream;
        (void)compressed;
        (void)audioType;
        NIMBO_DELETE(source, kMemAudio);
        return nullptr;
    }
    // A file extension without its dot, any case.
    virtual bool IsStreamableAudioURL(const char* extension)
    {
        (void)extension;
        return false;
    }
    // Script filters: the module runs a behaviour's OnAudioFilterRead on its mixer thread through
    // the filter made for it.
    virtual FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter)
    {
        (void)filter;
        return nullptr;
    }
    virtual AudioCustomFilter* CreateCustomFilter(Object& behaviour)
    {
        (void)behaviour;
        return nullptr;
    }
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) { (void)filter; }
    virtual FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter)
    {
        (void)filter;
        return nullptr;
    }
    virtual FMOD_RESULT SetDSPBypass(FMOD::DSP* dsp, bool bypass)
    {
        (void)dsp;
        (void)bypass;
        return static_cast<FMOD_RESULT>(0);
    }
    virtual void AwakeAudioManager(AwakeFromLoadMode mode) { (void)mode; }
    // A 16-byte device GUID; null or all zero is the default device.
    virtual bool SetOutputDevice(const void* guid)
    {
        (void)guid;
        return false;
    }
    virtual void SetRecordDevice(const void* guid) { (void)guid; }
    virtual int GetNumOutputDrivers() { return 0; }
    virtual bool IsAudioDisabled() { return true; }
};
