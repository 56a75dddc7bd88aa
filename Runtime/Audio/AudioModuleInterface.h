#pragma once
// What other subsystems reach of the audio module, until the module exists: its interface
// object, published in the module interface slot GetAudioModule (null when audio is absent).
// Main thread only.
#include <cstdint>

class Object;
class WWW;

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
};
