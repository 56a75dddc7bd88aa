#pragma once
// What other subsystems reach of the audio module, until the module exists: its interface
// object, published in the module interface slot GetAudioModule (null when audio is absent).
// Main thread only.
class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() = default;
    // A single-mode scene activation is about to unload the previous scenes.
    virtual void OnSceneChange() = 0;
    // The audio manager found an output device and runs.
    virtual bool IsAudioAvailable() const { return false; }
};
