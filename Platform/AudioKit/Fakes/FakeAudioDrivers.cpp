/*
 * Answers the kit's questions about output devices from a list in memory and its opens from queues
 * of prepared results. Construction installs the object as the driver source and destruction
 * removes it. A test fills the list and the queues, and the kit then reads them through the
 * overrides.
 */
#include "Platform/AudioKit/Fakes/FakeAudioDrivers.h"

#include <cstdio>

namespace audiokit
{
FakeAudioDrivers::FakeAudioDrivers()
{
    SetAudioDriverSource(this);
}

FakeAudioDrivers::~FakeAudioDrivers()
{
    SetAudioDriverSource(nullptr);
}

AudioDriverDescription& FakeAudioDrivers::Add(const std::string& name)
{
    AudioDriverDescription driver;
    std::snprintf(driver.name, sizeof(driver.name), "%s", name.c_str());
    // Derived from the stored name, so a name cut to fit the buffer gives the GUID of the cut
    // text.
    driver.guid = GuidFromName(driver.name);
    drivers.push_back(driver);
    // Valid only until the list next changes.
    return drivers.back();
}

void FakeAudioDrivers::Remove(int index)
{
    // The index is not checked and must be in range.
    drivers.erase(drivers.begin() + index);
    NotifyDeviceListChanged();
}

void FakeAudioDrivers::FailNextOpens(std::vector<FMOD_RESULT> answers)
{
    openAnswers.insert(openAnswers.end(), answers.begin(), answers.end());
}

int FakeAudioDrivers::Count()
{
    return static_cast<int>(drivers.size());
}

bool FakeAudioDrivers::Describe(int index, AudioDriverDescription& out)
{
    if (index < 0 || index >= Count())
        return false;
    out = drivers[static_cast<size_t>(index)];
    return true;
}

FMOD_RESULT FakeAudioDrivers::Open(int index)
{
    // Noted before the answer is chosen, so failed opens are listed too.
    opened.push_back(index);
    if (openAnswers.empty())
        return FMOD_OK;
    FMOD_RESULT answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

void FakeAudioDrivers::FailNextNullOutputOpens(std::vector<FMOD_RESULT> answers)
{
    nullOutputAnswers.insert(nullOutputAnswers.end(), answers.begin(), answers.end());
}

FMOD_RESULT FakeAudioDrivers::OpenNullOutput()
{
    if (nullOutputAnswers.empty())
        return FMOD_OK;
    FMOD_RESULT answer = nullOutputAnswers.front();
    nullOutputAnswers.pop_front();
    return answer;
}
} // namespace audiokit
