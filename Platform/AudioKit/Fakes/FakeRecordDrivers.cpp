/*
 * Plays the capture devices for the kit: a list in memory answers its questions, and a successful
 * start keeps the sink it was given. Push then writes a test's bytes into that sink until Stop
 * drops it. One mutex covers the sinks, since pushing and stopping happen on different threads.
 */
#include "Platform/AudioKit/Fakes/FakeRecordDrivers.h"

#include <cstdio>

namespace audiokit
{
FakeRecordDrivers::FakeRecordDrivers()
{
    SetRecordDriverSource(this);
}

FakeRecordDrivers::~FakeRecordDrivers()
{
    SetRecordDriverSource(nullptr);
}

RecordDriverDescription& FakeRecordDrivers::Add(const std::string& name)
{
    RecordDriverDescription driver;
    std::snprintf(driver.name, sizeof(driver.name), "%s", name.c_str());
    driver.guid = GuidFromName(driver.name);
    drivers.push_back(driver);
    return drivers.back();
}

void FakeRecordDrivers::FailNextStarts(std::vector<FMOD_RESULT> answers)
{
    // Replaces answers still waiting, where the output fake's queues append.
    m_StartAnswers.assign(answers.begin(), answers.end());
}

bool FakeRecordDrivers::Push(int index, const void* bytes, unsigned length)
{
    // Held through the write, so Stop cannot return while bytes are still going into the sink. The
    // sink must not call back into this object from Write, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& [driver, sink] : m_Sinks)
        if (driver == index)
        {
            sink->Write(bytes, length);
            return true;
        }
    return false;
}

bool FakeRecordDrivers::IsStarted(int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& entry : m_Sinks)
        if (entry.first == index)
            return true;
    return false;
}

int FakeRecordDrivers::Count()
{
    return static_cast<int>(drivers.size());
}

bool FakeRecordDrivers::Describe(int index, RecordDriverDescription& out)
{
    if (index < 0 || index >= Count())
        return false;
    out = drivers[static_cast<size_t>(index)];
    return true;
}

FMOD_RESULT FakeRecordDrivers::Start(int index, int frequency, FMOD_SOUND_FORMAT format, RecordSink* sink)
{
    starts.push_back({index, frequency, format});
    if (!m_StartAnswers.empty())
    {
        const FMOD_RESULT answer = m_StartAnswers.front();
        m_StartAnswers.pop_front();
        // A queued FMOD_OK uses up its place and lets the start go on.
        if (answer != FMOD_OK)
            return answer;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sinks.emplace_back(index, sink);
    return FMOD_OK;
}

void FakeRecordDrivers::Stop(int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Drops the first sink of the driver; stopping one that is not started does nothing.
    for (size_t i = 0; i < m_Sinks.size(); ++i)
        if (m_Sinks[i].first == index)
        {
            m_Sinks.erase(m_Sinks.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}
} // namespace audiokit
