#pragma once
// Record drivers in place of SDL's capture devices: names, GUIDs, capability bits and frequency
// range, the answers of the next starts, and Push, which delivers samples of a started driver the
// way a device's thread does (tests push from a second thread). Installed for the object's
// lifetime; only while nothing records.
#include "Platform/AudioKit/AudioKitControl.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace audiokit
{
class FakeRecordDrivers : public RecordDriverSource
{
public:
    FakeRecordDrivers();
    ~FakeRecordDrivers() override;

    // A 16-bit driver of 8000-48000 Hz; its GUID is derived from its name.
    RecordDriverDescription& Add(const std::string& name);
    void FailNextStarts(std::vector<FMOD_RESULT> answers);
    // Delivers bytes to the driver's recording; false when it records nothing.
    bool Push(int index, const void* bytes, unsigned length);
    bool IsStarted(int index);

    int Count() override;
    bool Describe(int index, RecordDriverDescription& out) override;
    FMOD_RESULT Start(int index, int frequency, FMOD_SOUND_FORMAT format, RecordSink* sink) override;
    void Stop(int index) override;

    std::vector<RecordDriverDescription> drivers;
    struct StartCall
    {
        int index;
        int frequency;
        FMOD_SOUND_FORMAT format;
    };
    std::vector<StartCall> starts; // every start asked for

private:
    std::mutex m_Mutex; // the sinks: Push runs on the test's thread, Stop on the caller's
    std::deque<FMOD_RESULT> m_StartAnswers;
    std::vector<std::pair<int, RecordSink*>> m_Sinks;
};
} // namespace audiokit
