#pragma once
// The managed internal calls of "NimboEngine.Application" over the player and the platform layer:
// the constants and reads about the running player, its folders, the frame rate, quitting and
// its cancel, the command line, scene availability, screenshots, URLs, the stack-trace policy,
// the user-authorization state and the managed log callback. Main thread, except the log
// callback, which runs on the thread that logs.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace ApplicationPlayerBindings
{
bool get_isEditor();
bool get_isPlaying();
bool get_isBatchmode();
bool get_isTestRun();
bool get_isHumanControllingUs();
bool get_isTumbrix();
bool get_webSecurityEnabled();
int32_t get_platform();
int32_t get_internetReachability();
int32_t get_streamedBytes();
bool get_isLoadingLevel();
ScriptingStringPtr get_nimboVersion();
ScriptingStringPtr get_webSecurityHostUrl();
ScriptingStringPtr get_productName();
ScriptingStringPtr get_companyName();
ScriptingStringPtr get_cloudProjectId();
ScriptingStringPtr get_srcValue();
ScriptingStringPtr get_absoluteURL();
bool get_submitAnalytics();
ScriptingStringPtr get_dataPath();
ScriptingStringPtr get_streamingAssetsPath();
ScriptingStringPtr get_persistentDataPath();
ScriptingStringPtr get_temporaryCachePath();
int32_t get_targetFrameRate();
void set_targetFrameRate(int32_t value);
bool get_runInBackground();
void set_runInBackground(bool value);
int32_t get_backgroundLoadingPriority();
void set_backgroundLoadingPriority(int32_t value);
int32_t get_stackTraceLogType();
void set_stackTraceLogType(int32_t value);
int32_t GetStackTraceLogType(int32_t logType);
void SetStackTraceLogType(int32_t logType, int32_t value);
int32_t get_systemLanguage();
bool HasUserAuthorization(int32_t modes);
// A done operation when one is pending (with an error) or every mode is granted already; else
// the pending one, done when the player replies.
ScriptingObjectPtr RequestUserAuthorization(int32_t modes);
int32_t GetUserAuthorizationRequestMode_Internal();
void ReplyToUserAuthorizationRequest(bool granted, bool remember);
void DontDestroyOnLoad(ScriptingObjectPtr target);
bool HasARGV(ICallString name);
ScriptingStringPtr GetValueForARGV(ICallString name);
float GetStreamProgressForLevelByName(ICallString name);
float GetStreamProgressForLevel(int32_t index);
bool CanStreamedLevelBeLoaded(int32_t index);
bool CanStreamedLevelBeLoadedByName(ICallString name);
// Clears the quit request Quit made, so the main loop goes on after the frame.
void CancelQuit();
void Unload();
// The path is resolved against the working folder; the factor is clamped to 0..16.
void CaptureScreenshot(ICallString path, int32_t superSize);
void OpenURL(ICallString url);
void Internal_ExternalCall(ICallString call);
void ForceCrash(int32_t mode);
void SetLogCallbackDefined(bool defined);
} // namespace ApplicationPlayerBindings

namespace WeakListenerBindings
{
// Invokes each element of the array the GC handle keeps (a delegate, whose method is called, or a
// method) on the target with the arguments, in order; what one throws is logged with the prefix
// "Error Invoking NimboEvent" and the next still runs. Nothing for a null target. The managed
// GCHandle is one 32-bit handle, passed as it.
void InvokeCallbacks(ScriptingObjectPtr target, uint32_t gchandle, ScriptingArrayPtr parameters);
} // namespace WeakListenerBindings

// The managed log callback: registered at most once; each message reaches
// "NimboEngine.Application::CallLogCallback" while the managed runtime is up. An exception the
// callback throws is reported once through the log after the dispatch returns.
bool IsApplicationLogCallbackRegistered();

DECLARE_SCRIPTING_INTERNAL_CALLS(ApplicationPlayer);
