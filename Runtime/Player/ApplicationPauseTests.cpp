// Pause, focus and the scripts' say in quitting: the messages every active game object hears
// (recorded on its Transform, as a script on it would hear them), the pause state and the input
// axes. The engine clean-up of an accepted quit runs in the start-up runtime tests, which own
// their process.
#include "Runtime/Player/ApplicationPause.h"

#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Heard;
bool s_CancelQuit = false;

template <typename T>
T* ProducePaused()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void Record(Object*, int messageID, MessageData& data)
{
    std::string entry = messageID == kOnApplicationPause.messageID   ? "Pause"
                        : messageID == kOnApplicationFocus.messageID ? "Focus"
                                                                     : "Quit";
    if (messageID != kOnApplicationQuit.messageID)
        entry += data.GetData<bool>() ? " true" : " false";
    s_Heard.push_back(entry);
    if (messageID == kOnApplicationQuit.messageID && s_CancelQuit)
        GetInputManager()->SetShouldQuit(false);
}

class ApplicationPauseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        s_Heard.clear();
        s_CancelQuit = false;
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        for (MessageIdentifier* message : {&kOnApplicationPause, &kOnApplicationFocus, &kOnApplicationQuit})
            m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), *message, &Record, message->parameterType);
        m_Handler.ResolveCallbacks();
        m_Previous = SetMessageHandlerForTests(&m_Handler);
        m_Listener = CreateGameObject("Listener", true, 0, "Transform", nullptr);

        m_Build = ProducePaused<BuildSettings>();
        m_Settings = ProducePaused<PlayerSettings>();
        m_Input = ProducePaused<InputManager>();
        m_Time = ProducePaused<TimeManager>();
        ManagerContext& context = GetManagerContext();
        context.SetManager(kManagerBuildSettings, m_Build);
        context.SetManager(kManagerPlayerSettings, m_Settings);
        context.SetManager(kManagerInputManager, m_Input);
        context.SetManager(kManagerTimeManager, m_Time);
        m_SavedResetHook = GetPlayerInputHooks().resetInputAxes;
        GetPlayerInputHooks().resetInputAxes = [] { s_Heard.push_back("ResetInputAxes"); };
        m_PauseEvents.clear();
        GetEngineEventCallbacks().playerPauseChanged.RegisterWithUserData(&RecordPauseEvent, this);
        SetPlayerPauseState(0);
    }
    void TearDown() override
    {
        GetEngineEventCallbacks().playerPauseChanged.Unregister(&RecordPauseEvent);
        GetPlayerInputHooks().resetInputAxes = m_SavedResetHook;
        SetPlayerPauseState(0);
        DestroyObjectChecked(m_Listener, true);
        for (Object* manager : std::initializer_list<Object*>{m_Build, m_Settings, m_Input, m_Time})
            if (manager != nullptr)
                DestroyObjectChecked(manager, true);
        SetMessageHandlerForTests(m_Previous);
    }
    static void RecordPauseEvent(void* user, EngineEventArg paused)
    {
        static_cast<ApplicationPauseTest*>(user)->m_PauseEvents.push_back(paused != nullptr);
    }
    void DropBuildSettings()
    {
        DestroyObjectChecked(m_Build, true);
        m_Build = nullptr;
    }

    MessageHandler m_Handler;
    MessageHandler* m_Previous = nullptr;
    GameObject* m_Listener = nullptr;
    BuildSettings* m_Build = nullptr;
    PlayerSettings* m_Settings = nullptr;
    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
    void (*m_SavedResetHook)() = nullptr;
    std::vector<bool> m_PauseEvents;
};

TEST_F(ApplicationPauseTest, PauseTransitionsNotifyOnlyOnRunningAndPaused)
{
    m_Time->Update(); // a new manager skips its first update
    SetPlayerPause(1, true);
    EXPECT_EQ(GetPlayerPauseState(), 1);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_TRUE(m_PauseEvents.empty());

    SetPlayerPause(2, true);
    EXPECT_EQ(GetPlayerPauseState(), 2);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"Pause true"}));
    EXPECT_EQ(m_PauseEvents, (std::vector<bool>{true}));

    // Paused does not go back to pausing.
    SetPlayerPause(1, true);
    EXPECT_EQ(GetPlayerPauseState(), 2);

    s_Heard.clear();
    SetPlayerPause(0, true);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"ResetInputAxes", "Pause false"}));
    EXPECT_EQ(m_PauseEvents, (std::vector<bool>{true, false}));

    // The first frame after resuming advances by the default step times the time scale.
    m_Time->SetTimeScale(0.5f);
    m_Time->Update();
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f * 0.5f);
}

TEST_F(ApplicationPauseTest, WithoutBuildSettingsNothingHappens)
{
    DropBuildSettings();
    SetPlayerPause(2, true);
    SetPlayerPause(1, true);
    SetApplicationFocus(false);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    SetPlayerPauseState(2);
    SetPlayerPause(0, true);
    EXPECT_EQ(GetPlayerPauseState(), 2);
    EXPECT_TRUE(s_Heard.empty());
}

TEST_F(ApplicationPauseTest, FocusLossResetsAxesAndFocusMessagesCarryTheState)
{
    SetApplicationFocus(false);
    SetApplicationFocus(true);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"ResetInputAxes", "Focus false", "Focus true"}));
}

TEST_F(ApplicationPauseTest, RunInBackgroundResumesAtOnceButNeverPauses)
{
    for (int state : {1, 2})
    {
        SCOPED_TRACE(state);
        m_Settings->runInBackground = false;
        SetPlayerPauseState(state);
        s_Heard.clear();
        SetRunInBackground(true);
        EXPECT_TRUE(GetRunInBackground());
        EXPECT_TRUE(ShouldRunInBackground());
        EXPECT_EQ(GetPlayerPauseState(), 0);
        EXPECT_EQ(s_Heard, (std::vector<std::string>{"ResetInputAxes", "Pause false"}));
    }
    s_Heard.clear();
    SetRunInBackground(false);
    EXPECT_FALSE(GetRunInBackground());
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_TRUE(s_Heard.empty());
}

TEST_F(ApplicationPauseTest, InitialPauseAndFocusAreSentInThatOrder)
{
    SendInitialPauseAndFocus();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"Pause false", "Focus true"}));
    EXPECT_TRUE(m_PauseEvents.empty());
}

TEST_F(ApplicationPauseTest, AScriptThatClearsShouldQuitCancelsUnlessForced)
{
    s_CancelQuit = true;
    EXPECT_FALSE(AskScriptsToQuit(false));
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"Quit"}));

    // The cancelled quit leaves the player running.
    SetPlayerPauseState(0);
    EXPECT_FALSE(QuitApplication(false));
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_FALSE(m_Input->GetShouldQuit());

    EXPECT_TRUE(AskScriptsToQuit(true));
    EXPECT_EQ(s_Heard.size(), 3u);
}
} // namespace
