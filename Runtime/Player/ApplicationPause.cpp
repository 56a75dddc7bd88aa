#include "Runtime/Player/ApplicationPause.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

namespace
{
void SendBool(MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetData(value, message.parameterType);
    BroadcastMessageToAllGameObjects(message, data);
}

void ResetAllInputAxes()
{
    ResetInputAxes();
}

// The part of a pause change after its checks.
void ApplyPlayerPause(int state, bool notify)
{
    if (TimeManager* time = GetTimeManager())
        time->SetUseDefaultDeltaNextUpdate();
    if (state == 2)
    {
        if (ScreenManager* screen = GetScreenManager())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    else if (state == 0)
    {
        ResetAllInputAxes();
    }
    const bool pauseChanged = GetPlayerPauseState() != state;
    SetPlayerPauseState(state);
    if (pauseChanged)
        if (AudioModuleInterface* audio = GetAudioModule())
            audio->SetApplicationPause(state != 0);
    if (notify && (state == 0 || state == 2))
    {
        const bool paused = state == 2;
        GetEngineEventCallbacks().playerPauseChanged.InvokeWithArg(reinterpret_cast<EngineEventArg>(intptr_t(paused)));
        SendBool(kOnApplicationPause, paused);
    }
}
} // namespace

bool ShouldRunInBackground()
{
    return GetRunInBackground();
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->runInBackground;
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr || settings->runInBackground == value)
        return;
    settings->runInBackground = value;
    if (value && GetPlayerPauseState() != 0 && GetBuildSettings() != nullptr)
        ApplyPlayerPause(0, true);
}

void SetPlayerPause(int state, bool notify)
{
    const int current = GetPlayerPauseState();
    if (state == current || (current == 2 && state == 1) || GetBuildSettings() == nullptr)
        return;
    ApplyPlayerPause(state, notify);
}

void SetApplicationFocus(bool focused)
{
    if (GetBuildSettings() == nullptr)
        return;
    if (!focused)
        ResetAllInputAxes();
    SendBool(kOnApplicationFocus, focused);
}

void SendInitialPauseAndFocus()
{
    SendBool(kOnApplicationPause, GetPlayerPauseState() == 2);
    const ScreenManager* screen = GetScreenManager();
    SetApplicationFocus(screen == nullptr || screen->HasFocus());
}

bool AskScriptsToQuit(bool force)
{
    if (GetPlayerSettings() == nullptr)
        return true;
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->SetShouldQuit(true);
    MessageData none;
    BroadcastMessageToAllGameObjects(kOnApplicationQuit, none);
    if (!force && input != nullptr && !input->GetShouldQuit())
        return false;

    if (ScreenManager* screen = GetScreenManager())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadManager();
    if (SceneManager* scenes = GetSceneManager())
        scenes->AbortLoadingScenes();
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->StopAndReloadVideoTextures();
    return true;
}

bool QuitApplication(bool force)
{
    SetPlayerPauseState(2);
    if (!AskScriptsToQuit(force))
    {
        SetPlayerPauseState(0);
        return false;
    }
    GetEngineEventCallbacks().quit.Invoke();
    DestroyPreloadManager();
    CleanupEngine();
    ShutdownScriptingRuntime();
    ShutdownJobSystem();
    if (GetEngineStartupHooks().releaseRawInputDevices != nullptr)
        GetEngineStartupHooks().releaseRawInputDevices();
    DestroyPersistentManager();
    return true;
}
