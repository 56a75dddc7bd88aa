/*
 * Answers questions about the application's identity and handles requests for the advertising
 * identifier. Identity strings are read from the core player settings at each call. A request is
 * first queued in the shared AdvertisingIdentifierState; AnswerIfAvailable then either answers
 * both queues or notes that a request is waiting. The two shared objects are created by the
 * registered create functions or by the first getter call, whichever comes first, and deleted by
 * the registered destroy functions.
 */
#include "Runtime/Core/Utilities/ApplicationInfo.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <utility>

core::string ApplicationInfo::GetBundleIdentifier() const
{
    const CorePlayerSettings* settings = GetCorePlayerSettings();
    return settings ? settings->bundleIdentifier : core::string();
}

core::string ApplicationInfo::GetVersion() const
{
    const CorePlayerSettings* settings = GetCorePlayerSettings();
    return settings ? settings->bundleVersion : core::string();
}

namespace
{
ApplicationInfo* s_ApplicationInfo = nullptr;
AdvertisingIdentifierState* s_AdvertisingIdentifierState = nullptr;

// The null check makes this repeatable, since both the runtime static registration and
// GetApplicationInfo call it. The unused argument is there to fit the registration's signature.
void CreateApplicationInfo(void*)
{
    if (s_ApplicationInfo == nullptr)
        s_ApplicationInfo = NIMBO_NEW(ApplicationInfo, kMemDefault);
}

void DestroyApplicationInfo(void*)
{
    NIMBO_DELETE(s_ApplicationInfo, kMemDefault);
    // Without the reset, the create function would see a stale pointer and keep it.
    s_ApplicationInfo = nullptr;
}

void CreateAdvertisingIdentifierState(void*)
{
    if (s_AdvertisingIdentifierState == nullptr)
        s_AdvertisingIdentifierState = NIMBO_NEW(AdvertisingIdentifierState, kMemDefault);
}

// Delegates still queued keep their handles: they go with the scripting runtime.
void DestroyAdvertisingIdentifierState(void*)
{
    NIMBO_DELETE(s_AdvertisingIdentifierState, kMemDefault);
    s_AdvertisingIdentifierState = nullptr;
}

RuntimeStaticRegistrar s_ApplicationInfoStatic =
    RegisterRuntimeStaticUnnamed(&CreateApplicationInfo, &DestroyApplicationInfo, 0, nullptr);
RuntimeStaticRegistrar s_AdvertisingIdentifierStatic = RegisterRuntimeStaticUnnamed(
    &CreateAdvertisingIdentifierState, &DestroyAdvertisingIdentifierState, 0, nullptr);

// An identifier is trusted for two minutes after it became available.
constexpr float kAdvertisingIdentifierLifetime = 120.0f;

// Counts from the origin of the monotonic clock, so only the difference of two readings has a
// meaning. The scaling is done in double and narrowed last, to lose as little precision as
// possible.
float SecondsSinceStartup()
{
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks())) * 1e-9);
}

// The queues are moved aside before the answers go out: a delegate or callback that requests
// again queues its new request for the next answer instead of growing the list being walked.
void AnswerManagedRequests(AdvertisingIdentifierState& state)
{
    dynamic_array<uint32_t> pending(std::move(state.managedRequests));
    for (uint32_t handle : pending)
    {
        if (ScriptingObjectPtr target = ScriptingGCHandleGetTarget(handle))
        {
            ScriptingInvocation invocation(target, "Invoke");
            invocation.AddString(state.identifier);
            invocation.AddBoolean(state.trackingEnabled);
            invocation.AddString(state.errorText);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception); // a thrown exception is logged by the invocation
        }
        // Frees the handle made in RequestAdvertisingIdentifier, whether or not the target was
        // still there or its call threw.
        ScriptingGCHandleFree(handle);
    }
}

void AnswerNativeRequests(AdvertisingIdentifierState& state)
{
    // Held while the callbacks run. Mutex is recursive, so a callback that requests again on this
    // thread does not block itself.
    Mutex::AutoLock lock(state.lock);
    dynamic_array<AdvertisingIdentifierCallback> pending(std::move(state.nativeRequests));
    for (AdvertisingIdentifierCallback callback : pending)
        callback(state, state.trackingEnabled, state.errorText);
}

// Shared tail of both requests, once the new one is queued.
bool AnswerIfAvailable(AdvertisingIdentifierState& state)
{
    // The limit itself still counts: available since 30 s, the identifier is good at 150 s and
    // expired just after.
    if (state.available && SecondsSinceStartup() - state.availableSince > kAdvertisingIdentifierLifetime)
        state.available = false;
    if (state.available)
    {
        AnswerManagedRequests(state);
        AnswerNativeRequests(state);
        return state.requestState != 1;
    }
    // Nothing is removed from the queues here, so the requests wait for a later answer.
    state.requestState = 1;
    return false;
}
} // namespace

ApplicationInfo& GetApplicationInfo()
{
    CreateApplicationInfo(nullptr);
    return *s_ApplicationInfo;
}

AdvertisingIdentifierState& GetAdvertisingIdentifierState()
{
    CreateAdvertisingIdentifierState(nullptr);
    return *s_AdvertisingIdentifierState;
}

bool RequestAdvertisingIdentifier(ScriptingObjectPtr scriptDelegate)
{
    AdvertisingIdentifierState& state = GetAdvertisingIdentifierState();
    // The handle keeps the delegate alive and in place while it is queued as a plain number.
    state.managedRequests.push_back(ScriptingGCHandleNewPinned(scriptDelegate));
    return AnswerIfAvailable(state);
}

bool RequestAdvertisingIdentifierNative(AdvertisingIdentifierCallback callback)
{
    AdvertisingIdentifierState& state = GetAdvertisingIdentifierState();
    {
        // The lock covers the push because other threads may be queueing callbacks at the same
        // time.
        Mutex::AutoLock lock(state.lock);
        state.nativeRequests.push_back(callback);
    }
    return AnswerIfAvailable(state);
}
