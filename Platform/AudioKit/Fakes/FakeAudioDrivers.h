#pragma once
// A driver list in place of the SDL output's devices: names, GUIDs, capability bits, the
// control-panel speaker mode and rate, the speaker modes and rates a driver takes, and the
// answers init and setDriver get when they open a driver (queued, FMOD_OK once the queue is
// empty). Installed for the lifetime of the object; only while no system is initialized.
#include "Platform/AudioKit/AudioKitControl.h"

#include <deque>
#include <string>
#include <vector>

namespace audiokit
{
class FakeAudioDrivers : public AudioDriverSource
{
public:
    FakeAudioDrivers();
    ~FakeAudioDrivers() override;

    // Adds a driver taking every speaker mode and rate; its GUID is derived from its name.
    AudioDriverDescription& Add(const std::string& name);
    // Removes a driver and queues the device-list-changed callback of every initialized system.
    void Remove(int index);
    // The answers of the next opens, in order.
    void FailNextOpens(std::vector<FMOD_RESULT> answers);
    // The answers of the next inits on the null output, in order.
    void FailNextNullOutputOpens(std::vector<FMOD_RESULT> answers);

    int Count() override;
    bool Describe(int index, AudioDriverDescription& out) override;
    FMOD_RESULT Open(int index) override;
    FMOD_RESULT OpenNullOutput() override;

    std::vector<AudioDriverDescription> drivers;
    std::vector<int> opened; // the driver of every open asked for
    std::deque<FMOD_RESULT> openAnswers;
    std::deque<FMOD_RESULT> nullOutputAnswers;
};
} // namespace audiokit
