#include "Runtime/ScriptingAPI/Managers/ApplicationPlayerBindings.h"

#include "Platform/Windows/MainMessageLoop.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Scripting/ScriptingThreads.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/ScriptingAPI/LoadingBindings.h"
#include "Runtime/ScriptingAPI/ObjectBindings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
constexpr int32_t kPlatformWindowsPlayer = 2;
constexpr int32_t kReachableViaLocalAreaNetwork = 2;
constexpr int32_t kPlainLogType = LogType_Log;

ScriptingStringPtr NewString(const core::string& text)
{
    return ScriptingStringNewUTF8(text.c_str());
}

// A player-settings text, empty without settings.
template <typename Read>
ScriptingStringPtr SettingsString(Read read)
{
    const PlayerSettings* settings = GetPlayerSettings();
    return NewString(settings != nullptr ? read(*settings) : core::string());
}

// A new managed AsyncOperation holding the operation's reference; null (the reference released,
// an error logged) when the engine assembly's class cannot hold one.
ScriptingObjectPtr WrapOperation(UserAuthorizationOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingClassHandle klass = FindScriptingClass("NimboEngine.dll", "NimboEngine", "AsyncOperation");
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_Ptr") : nullptr;
    ScriptingObjectPtr wrapper = field != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (wrapper == nullptr)
    {
        operation->Release();
        ErrorString("AsyncOperation cannot hold its operation: the engine assembly lacks its native pointer field.");
        return nullptr;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(wrapper) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
    return wrapper;
}

int32_t SceneCount()
{
    const BuildSettings* build = GetBuildSettings();
    return build != nullptr ? static_cast<int32_t>(build->scenes.size()) : 0;
}

// An exception the managed callback threw while the log was dispatching: the log drops what is
// logged inside its dispatch, so it is kept (pinned) and reported once the dispatch is over, at
// the next step of the main loop. One at a time: later ones of the same dispatch burst are
// dropped rather than queued without end.
std::atomic<uint32_t> s_PendingLogCallbackException{kScriptingGCHandleInvalid};
thread_local bool t_InLogCallback = false;

void ReportPendingLogCallbackException()
{
    const uint32_t handle = s_PendingLogCallbackException.exchange(kScriptingGCHandleInvalid);
    if (handle == kScriptingGCHandleInvalid)
        return;
    const ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    if (runtime.gchandleGetTarget != nullptr)
        LogScriptingException(static_cast<ScriptingExceptionPtr>(runtime.gchandleGetTarget(handle)));
    if (runtime.gchandleFree != nullptr)
        runtime.gchandleFree(handle);
}

void ForwardLogMessage(const core::string& message, const core::string& stackTrace, LogType type, bool mainThread)
{
    // A callback that logs lands here again only through another thread's dispatch; within this
    // thread the log's own guard already stops it.
    if (t_InLogCallback || GetScriptingInvocationRuntime().invoke == nullptr)
        return;
    // Managed code runs only on threads attached to the domain: another thread's message is
    // forwarded only when that thread is attached already (the loading thread is).
    if (!mainThread && GetCurrentScriptingDomain() == nullptr)
        return;
    t_InLogCallback = true;
    ScriptingInvocation call("NimboEngine.dll", "NimboEngine", "Application", "CallLogCallback");
    if (!call.method.IsNull())
    {
        call.AddString(message);
        call.AddString(stackTrace);
        call.AddInt(static_cast<int32_t>(type));
        call.AddBoolean(mainThread);
        call.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception != nullptr)
        {
            const uint32_t handle = ScriptingGCHandleNewPinned(reinterpret_cast<ScriptingObjectPtr>(exception));
            uint32_t expected = kScriptingGCHandleInvalid;
            if (handle != kScriptingGCHandleInvalid &&
                !s_PendingLogCallbackException.compare_exchange_strong(expected, handle))
            {
                if (const auto free = GetScriptingGCHandleRuntime().gchandleFree)
                    free(handle);
            }
        }
    }
    t_InLogCallback = false;
}
} // namespace

bool IsApplicationLogCallbackRegistered()
{
    return GetEngineEventCallbacks().logMessage.IsRegistered(&ForwardLogMessage);
}

namespace ApplicationPlayerBindings
{
bool get_isEditor()
{
    return false;
}
bool get_isPlaying()
{
    return IsApplicationPlaying();
}
bool get_isBatchmode()
{
    return IsBatchMode();
}
bool get_isTestRun()
{
    return IsRunningTests();
}
bool get_isHumanControllingUs()
{
    return IsInteractiveSession();
}
bool get_isTumbrix()
{
    return kPlatformWindowsPlayer == 3 || kPlatformWindowsPlayer == 5;
}
bool get_webSecurityEnabled()
{
    return false;
}
int32_t get_platform()
{
    return kPlatformWindowsPlayer;
}
int32_t get_internetReachability()
{
    return kReachableViaLocalAreaNetwork;
}
int32_t get_streamedBytes()
{
    return 0;
}
bool get_isLoadingLevel()
{
    return Application_Get_IsLoadingLevel();
}
ScriptingStringPtr get_nimboVersion()
{
    return NewString("5.5.0f3");
}
ScriptingStringPtr get_webSecurityHostUrl()
{
    return NewString("");
}
ScriptingStringPtr get_productName()
{
    return SettingsString([](const PlayerSettings& s) { return s.productName; });
}
ScriptingStringPtr get_companyName()
{
    return SettingsString([](const PlayerSettings& s) { return s.companyName; });
}
ScriptingStringPtr get_cloudProjectId()
{
    return SettingsString([](const PlayerSettings& s) { return s.cloudProjectId; });
}
ScriptingStringPtr get_srcValue()
{
    return SettingsString([](const PlayerSettings& s) { return s.srcValue; });
}
ScriptingStringPtr get_absoluteURL()
{
    return SettingsString([](const PlayerSettings& s) { return s.absoluteURL; });
}
bool get_submitAnalytics()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetSubmitAnalytics();
}
ScriptingStringPtr get_dataPath()
{
    return NewString(GetDataPath());
}
ScriptingStringPtr get_streamingAssetsPath()
{
    return NewString(GetStreamingAssetsPath());
}
ScriptingStringPtr get_persistentDataPath()
{
    return NewString(GetPersistentDataPath());
}
ScriptingStringPtr get_temporaryCachePath()
{
    return NewString(GetTemporaryCachePath());
}
int32_t get_targetFrameRate()
{
    return GetTargetFrameRate();
}
void set_targetFrameRate(int32_t value)
{
    SetTargetFrameRate(value);
}
bool get_runInBackground()
{
    return GetRunInBackground();
}
void set_runInBackground(bool value)
{
    SetRunInBackground(value);
}
int32_t get_backgroundLoadingPriority()
{
    return Application_Get_BackgroundLoadingPriority();
}
void set_backgroundLoadingPriority(int32_t value)
{
    Application_Set_BackgroundLoadingPriority(value);
}
int32_t get_stackTraceLogType()
{
    return ::GetStackTraceLogType(kPlainLogType);
}
void set_stackTraceLogType(int32_t value)
{
    ::SetStackTraceLogType(kPlainLogType, static_cast<StackTraceLogType>(value));
}
int32_t GetStackTraceLogType(int32_t logType)
{
    if (logType < 0 || logType >= LogType_NumLevels)
        return StackTraceLogType_None;
    return ::GetStackTraceLogType(logType);
}
void SetStackTraceLogType(int32_t logType, int32_t value)
{
    if (logType < 0 || logType >= LogType_NumLevels)
        return;
    ::SetStackTraceLogType(logType, static_cast<StackTraceLogType>(value));
}
int32_t get_systemLanguage()
{
    return GetSystemLanguage();
}
bool HasUserAuthorization(int32_t modes)
{
    return ::HasUserAuthorization(modes);
}
ScriptingObjectPtr RequestUserAuthorization(int32_t modes)
{
    return WrapOperation(::RequestUserAuthorization(modes));
}
int32_t GetUserAuthorizationRequestMode_Internal()
{
    return GetUserAuthorizationRequestMode();
}
void ReplyToUserAuthorizationRequest(bool granted, bool)
{
    ReplyToUserAuthorization(granted);
}
void DontDestroyOnLoad(ScriptingObjectPtr target)
{
    ObjectBindings::DontDestroyOnLoad(target);
}
bool HasARGV(ICallString name)
{
    return HasCommandLineArgument(name.ToUTF8());
}
ScriptingStringPtr GetValueForARGV(ICallString name)
{
    const std::vector<core::string> values = GetCommandLineValues(name.ToUTF8());
    return NewString(values.empty() ? core::string() : values.front());
}
float GetStreamProgressForLevelByName(ICallString)
{
    return 1.0f;
}
float GetStreamProgressForLevel(int32_t index)
{
    return index >= 0 && index < SceneCount() ? 1.0f : 0.0f;
}
bool CanStreamedLevelBeLoaded(int32_t index)
{
    return index >= 0 && index < SceneCount();
}
bool CanStreamedLevelBeLoadedByName(ICallString name)
{
    const BuildSettings* build = GetBuildSettings();
    return build != nullptr && build->FindBuildIndex(name.ToUTF8()) != -1;
}
void CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(false);
}
void Unload()
{
    WarningString("Application.Unload is only supported on iOS, Android and Windows Store apps.");
}
void CaptureScreenshot(ICallString path, int32_t superSize)
{
    core::string file = path.ToUTF8();
    if (!IsAbsolutePath(file))
        file = GetCurrentDirectoryPath() + "/" + file;
    const int factor = superSize < 0 ? 0 : (superSize > kMaximumScreenshotSuperSize ? kMaximumScreenshotSuperSize : superSize);
    RequestScreenshot(file, factor);
}
void OpenURL(ICallString url)
{
    ::OpenURL(url.ToUTF8().c_str());
}
void Internal_ExternalCall(ICallString call)
{
    const core::string text = call.ToUTF8();
    ReportLogMessage("External Call: " + text, 0, "", 0, kLogModeLog, 0, 0, 0);
}
void ForceCrash(int32_t mode)
{
    switch (mode)
    {
    case 0:
    {
        PrintToConsole("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
        volatile int* null = nullptr;
        *null = 0;
        break;
    }
    case 1:
        ReportLogMessage("Intentionally caused fatal error", 0, "", 0, kLogModeFatal, 0, 0, 0);
        break;
    case 2:
        std::abort();
    default:
        break;
    }
}
void SetLogCallbackDefined(bool defined)
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    if (defined)
    {
        if (!events.logMessage.IsRegistered(&ForwardLogMessage))
            events.logMessage.Register(&ForwardLogMessage);
        if (!events.playerLoopStep.IsRegistered(&ReportPendingLogCallbackException))
            events.playerLoopStep.Register(&ReportPendingLogCallbackException);
    }
    else
    {
        events.logMessage.Unregister(&ForwardLogMessage);
        ReportPendingLogCallbackException();
    }
}
} // namespace ApplicationPlayerBindings

namespace WeakListenerBindings
{
void InvokeCallbacks(ScriptingObjectPtr target, uint32_t gchandle, ScriptingArrayPtr parameters)
{
    if (target == nullptr)
        return;
    ScriptingArrayPtr callbacks = reinterpret_cast<ScriptingArrayPtr>(ScriptingGCHandleGetTarget(gchandle));
    if (callbacks == nullptr)
        return;
    // The listeners are called through reflection, which takes the arguments as they come.
    ScriptingImagePtr corlib = ScriptingGetCorlib();
    ScriptingClassHandle delegateClass = ScriptingClassFromName(corlib, "System", "Delegate");
    ScriptingClassHandle methodClass = ScriptingClassFromName(corlib, "System.Reflection", "MethodBase");
    ScriptingClassHandle wrapperClass = ScriptingClassFromName(corlib, "System.Reflection", "TargetInvocationException");
    ScriptingClassHandle exceptionClass = ScriptingClassFromName(corlib, "System", "Exception");
    const ScriptingMethodHandle delegateMethod = ScriptingFindMethod(delegateClass, "get_Method", 0, kScriptingFindInstanceOnly);
    const ScriptingMethodHandle invoke = ScriptingFindMethod(methodClass, "Invoke", 2, kScriptingFindInstanceOnly);
    const ScriptingMethodHandle inner = ScriptingFindMethod(exceptionClass, "get_InnerException", 0, kScriptingFindInstanceOnly);
    if (delegateMethod.IsNull() || invoke.IsNull())
        return;
    const size_t count = ScriptingArrayLength(callbacks);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr method = ScriptingArrayGetRef(callbacks, i);
        if (method == nullptr)
            continue;
        ScriptingExceptionPtr exception = nullptr;
        if (ScriptingClassIsSubclassOfNoInterfaces(ScriptingObjectGetClass(method), delegateClass))
            method = ScriptingRuntimeInvoke(delegateMethod, method, nullptr, &exception);
        if (exception == nullptr && method != nullptr &&
            ScriptingClassIsSubclassOfNoInterfaces(ScriptingObjectGetClass(method), methodClass))
        {
            void* arguments[] = {target, parameters};
            ScriptingRuntimeInvoke(ScriptingObjectGetVirtualMethod(method, invoke), method, arguments, &exception);
        }
        if (exception == nullptr)
            continue;
        // Reflection wraps what the listener threw: the listener's own exception is the one told.
        if (!inner.IsNull() && ScriptingClassIsSubclassOfNoInterfaces(ScriptingObjectGetClass(exception), wrapperClass))
        {
            ScriptingExceptionPtr ignored = nullptr;
            if (ScriptingObjectPtr thrown = ScriptingRuntimeInvoke(inner, exception, nullptr, &ignored))
                exception = thrown;
        }
        LogScriptingException(exception, 0, "Error Invoking NimboEvent: ");
    }
}
} // namespace WeakListenerBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    ApplicationPlayer,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Application", ApplicationPlayerBindings, get_isEditor, get_isPlaying, get_isBatchmode,
        get_isTestRun, get_isHumanControllingUs, get_isTumbrix, get_webSecurityEnabled, get_platform,
        get_internetReachability, get_streamedBytes, get_isLoadingLevel, get_nimboVersion,
        get_webSecurityHostUrl, get_productName, get_companyName, get_cloudProjectId, get_srcValue,
        get_absoluteURL, get_submitAnalytics, get_dataPath, get_streamingAssetsPath, get_persistentDataPath,
        get_temporaryCachePath, get_targetFrameRate, set_targetFrameRate, get_runInBackground,
        set_runInBackground, get_backgroundLoadingPriority, set_backgroundLoadingPriority,
        get_stackTraceLogType, set_stackTraceLogType, GetStackTraceLogType, SetStackTraceLogType,
        get_systemLanguage, HasUserAuthorization, RequestUserAuthorization,
        GetUserAuthorizationRequestMode_Internal, ReplyToUserAuthorizationRequest, DontDestroyOnLoad, HasARGV,
        GetValueForARGV, GetStreamProgressForLevelByName, GetStreamProgressForLevel, CanStreamedLevelBeLoaded,
        CanStreamedLevelBeLoadedByName, CancelQuit, Unload, CaptureScreenshot, OpenURL, Internal_ExternalCall,
        ForceCrash, SetLogCallbackDefined),
    SCRIPTING_INTERNAL_CALL("NimboEngine.WeakListenerBindings", WeakListenerBindings, InvokeCallbacks))
