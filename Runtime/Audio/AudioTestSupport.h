#pragma once
// What the audio library's tests share: the engine started once with the local file system, the
// log captured (muted) while a test runs, and an audio manager made in its slot over the kit's
// non-realtime mixer and a fake driver list.
#include "Platform/AudioKit/Fakes/FakeAudioDrivers.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audiotests
{
inline std::vector<std::string>& Logged()
{
    static std::vector<std::string> logged;
    return logged;
}

inline void Record(const core::string& message, core::string&, core::string&, int, core::string&, int*, int32_t,
                   int32_t)
{
    Logged().push_back(message.c_str());
}

inline int CountLogged(const std::string& piece)
{
    int count = 0;
    for (const std::string& line : Logged())
        count += line.find(piece) != std::string::npos ? 1 : 0;
    return count;
}

inline bool LoggedContaining(const std::string& piece)
{
    return CountLogged(piece) > 0;
}

class AudioEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartEngineOnce());
        audiokit::SetNonRealtimeMixing(true);
        Logged().clear();
        for (int type : {LogType_Warning, LogType_Error})
            SetStackTraceLogType(type, StackTraceLogType_ScriptOnly);
        SetScriptingStackTraceCallback(&Record);
    }
    void TearDown() override
    {
        DestroyManager();
        SetScriptingStackTraceCallback(nullptr);
        for (int type : {LogType_Warning, LogType_Error})
            SetStackTraceLogType(type, StackTraceLogType_None);
        audiokit::SetNonRealtimeMixing(false);
    }

    // A manager with its defaults in its slot, changed by the test before it is woken.
    AudioManager& MakeManager()
    {
        manager = ProduceAudioManager();
        return *manager;
    }
    void DestroyManager()
    {
        if (manager == nullptr)
            return;
        GetManagerContext().SetManager(kManagerAudioManager, nullptr);
        DestroyObjectChecked(manager, true);
        manager = nullptr;
    }

    audiokit::FakeAudioDrivers drivers;
    AudioManager* manager = nullptr;
};
} // namespace audiotests
