#include "Runtime/Core/Utilities/ApplicationInfo.h"

#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
// A scripting double: managed strings are std::strings it keeps, handles map to objects, and
// every invocation is recorded; a target listed in throwing answers with an exception.
class FakeScripting
{
public:
    struct Call
    {
        ScriptingObjectPtr target;
        std::string method;
        std::string identifier;
        bool trackingEnabled;
        std::string errorText;
    };

    FakeScripting()
    {
        s_Active = this;
        m_PreviousStrings = GetScriptingStringRuntime();
        m_PreviousHandles = GetScriptingGCHandleRuntime();
        m_PreviousInvocation = GetScriptingInvocationRuntime();
        GetScriptingStringRuntime().stringNewUTF8 = [](const char* text)
        { return reinterpret_cast<ScriptingStringPtr>(&s_Active->m_Strings.emplace_back(text)); };
        ScriptingGCHandleRuntime& handles = GetScriptingGCHandleRuntime();
        handles.gchandleNewPinned = [](ScriptingObjectPtr object)
        {
            s_Active->m_Handles[++s_Active->m_LastHandle] = object;
            return s_Active->m_LastHandle;
        };
        handles.gchandleFree = [](uint32_t handle) { s_Active->m_Handles.erase(handle); };
        handles.gchandleGetTarget = [](uint32_t handle)
        {
            auto it = s_Active->m_Handles.find(handle);
            return it == s_Active->m_Handles.end() ? nullptr : it->second;
        };
        ScriptingInvocationRuntime& invocation = GetScriptingInvocationRuntime();
        invocation.findMethodByName = [](ScriptingObjectPtr, const char* name)
        {
            return ScriptingMethodHandle{reinterpret_cast<ScriptingMethodPtr>(const_cast<char*>(name)), true};
        };
        invocation.invoke = [](const ScriptingInvocation& call, ScriptingExceptionPtr* exception) -> ScriptingObjectPtr
        {
            ScriptingObjectPtr target = call.object;
            EXPECT_EQ(call.count, 3);
            EXPECT_EQ(call.kinds[0], kScriptingArgumentString);
            EXPECT_EQ(call.kinds[1], kScriptingArgumentBool);
            EXPECT_EQ(call.kinds[2], kScriptingArgumentString);
            s_Active->m_Calls.push_back({target, reinterpret_cast<const char*>(call.method.method),
                                         Text(static_cast<ScriptingStringPtr>(call.arguments[0])),
                                         *static_cast<const uint8_t*>(call.arguments[1]) != 0,
                                         Text(static_cast<ScriptingStringPtr>(call.arguments[2]))});
            if (target == s_Active->m_Throwing)
                *exception = reinterpret_cast<ScriptingExceptionPtr>(target);
            return nullptr;
        };
        invocation.logException = [](ScriptingExceptionPtr e, int32_t, const char*)
        { s_Active->m_LoggedExceptions.push_back(e); };
    }
    ~FakeScripting()
    {
        GetScriptingStringRuntime() = m_PreviousStrings;
        GetScriptingGCHandleRuntime() = m_PreviousHandles;
        GetScriptingInvocationRuntime() = m_PreviousInvocation;
        s_Active = nullptr;
    }

    static std::string Text(ScriptingStringPtr string)
    {
        return string ? *reinterpret_cast<std::string*>(string) : std::string("<null>");
    }

    std::deque<std::string> m_Strings;
    std::map<uint32_t, ScriptingObjectPtr> m_Handles;
    uint32_t m_LastHandle = 0;
    std::vector<Call> m_Calls;
    std::vector<ScriptingExceptionPtr> m_LoggedExceptions;
    ScriptingObjectPtr m_Throwing = nullptr;

private:
    static inline FakeScripting* s_Active = nullptr;
    ScriptingStringRuntime m_PreviousStrings;
    ScriptingGCHandleRuntime m_PreviousHandles;
    ScriptingInvocationRuntime m_PreviousInvocation;
};

ScriptingObjectPtr FakeDelegate(int& storage)
{
    return reinterpret_cast<ScriptingObjectPtr>(&storage);
}

float Now()
{
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks())) * 1e-9);
}

std::vector<const AdvertisingIdentifierState*> s_NativeAnswers;
void RecordNativeAnswer(const AdvertisingIdentifierState& state, bool trackingEnabled,
                        const core::string& errorText)
{
    EXPECT_EQ(trackingEnabled, state.trackingEnabled);
    EXPECT_STREQ(errorText.c_str(), state.errorText.c_str());
    s_NativeAnswers.push_back(&state);
}
void RequestAgainWhenAnswered(const AdvertisingIdentifierState& state, bool, const core::string&)
{
    s_NativeAnswers.push_back(&state);
    RequestAdvertisingIdentifierNative(&RecordNativeAnswer);
}

class AdvertisingIdentifier : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        AdvertisingIdentifierState& state = GetAdvertisingIdentifierState();
        state.managedRequests.clear();
        state.nativeRequests.clear();
        state.available = false;
        state.availableSince = 0.0f;
        state.requestState = 0;
        state.identifier.clear();
        state.errorText.clear();
        state.trackingEnabled = false;
        s_NativeAnswers.clear();
    }
    static void MakeAvailable(float since)
    {
        AdvertisingIdentifierState& state = GetAdvertisingIdentifierState();
        state.available = true;
        state.availableSince = since;
        state.identifier = "ad-id";
        state.trackingEnabled = true;
        state.errorText = "";
    }
    FakeScripting m_Scripting;
};
} // namespace

TEST(ApplicationInfo, AnswersFromPlayerSettingsAndLeavesInstallerFieldsEmpty)
{
    FakeScripting scripting;
    ApplicationInfo& info = GetApplicationInfo();
    SetPlayerSettingsForTests(nullptr);
    EXPECT_STREQ(info.GetBundleIdentifier().c_str(), "");

    CorePlayerSettings settings;
    settings.bundleIdentifier = "com.studio.game";
    settings.bundleVersion = "1.4.2";
    SetPlayerSettingsForTests(&settings);
    EXPECT_STREQ(info.GetBundleIdentifier().c_str(), "com.studio.game");
    EXPECT_STREQ(info.GetVersion().c_str(), "1.4.2");
    EXPECT_EQ(info.GetInstallMode(), 0);
    EXPECT_EQ(info.GetSandboxType(), 0);

    // Through the managed entry points, as scripts see them.
    size_t count = 0;
    const ScriptingInternalCall* calls = GetApplicationInfoInternalCalls(count);
    std::map<std::string, const void*> byName;
    for (size_t i = 0; i < count; ++i)
        byName[calls[i].name] = calls[i].function;
    ASSERT_EQ(byName.size(), 6u);
    using StringCall = ScriptingStringPtr (*)();
    using IntCall = int (*)();
    auto text = [&](const char* name)
    {
        EXPECT_TRUE(byName.count(name)) << name;
        return FakeScripting::Text(reinterpret_cast<StringCall>(const_cast<void*>(byName[name]))());
    };
    EXPECT_EQ(text("NimboEngine.Application::get_bundleIdentifier"), "com.studio.game");
    EXPECT_EQ(text("NimboEngine.Application::get_version"), "1.4.2");
    EXPECT_EQ(text("NimboEngine.Application::get_installerName"), "");
    EXPECT_EQ(
        reinterpret_cast<IntCall>(const_cast<void*>(byName["NimboEngine.Application::get_installMode"]))(),
        0);
    EXPECT_EQ(
        reinterpret_cast<IntCall>(const_cast<void*>(byName["NimboEngine.Application::get_sandboxType"]))(),
        0);
    EXPECT_TRUE(byName.count("NimboEngine.Application::RequestAdvertisingIdentifierAsync"));
    SetPlayerSettingsForTests(nullptr);
}

TEST_F(AdvertisingIdentifier, RequestsStayQueuedWhileNoIdentifierIsAvailable)
{
    int first = 0, second = 0;
    size_t count = 0;
    const ScriptingInternalCall* calls = GetApplicationInfoInternalCalls(count);
    using RequestCall = bool (*)(ScriptingObjectPtr);
    RequestCall requestAsync = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(calls[i].name, "NimboEngine.Application::RequestAdvertisingIdentifierAsync") == 0)
            requestAsync = reinterpret_cast<RequestCall>(const_cast<void*>(calls[i].function));
    ASSERT_NE(requestAsync, nullptr);

    EXPECT_FALSE(requestAsync(FakeDelegate(first)));
    EXPECT_FALSE(RequestAdvertisingIdentifier(FakeDelegate(second)));
    EXPECT_FALSE(RequestAdvertisingIdentifierNative(&RecordNativeAnswer));

    const AdvertisingIdentifierState& state = GetAdvertisingIdentifierState();
    EXPECT_EQ(state.requestState, 1);
    EXPECT_EQ(state.managedRequests.size(), 2u);
    EXPECT_EQ(state.nativeRequests.size(), 1u);
    EXPECT_EQ(m_Scripting.m_Handles.size(), 2u); // pinned, not released
    EXPECT_TRUE(m_Scripting.m_Calls.empty());
    EXPECT_TRUE(s_NativeAnswers.empty());
}

TEST_F(AdvertisingIdentifier, AvailableIdentifierAnswersEveryQueuedRequest)
{
    int queued = 0, throwing = 0, fresh = 0;
    EXPECT_FALSE(RequestAdvertisingIdentifier(FakeDelegate(queued)));
    EXPECT_FALSE(RequestAdvertisingIdentifier(FakeDelegate(throwing)));
    EXPECT_FALSE(RequestAdvertisingIdentifierNative(&RecordNativeAnswer));
    GetAdvertisingIdentifierState().requestState = 0;
    m_Scripting.m_Throwing = FakeDelegate(throwing);
    MakeAvailable(Now());

    EXPECT_TRUE(RequestAdvertisingIdentifier(FakeDelegate(fresh)));
    ASSERT_EQ(m_Scripting.m_Calls.size(), 3u);
    const ScriptingObjectPtr expected[] = {FakeDelegate(queued), FakeDelegate(throwing), FakeDelegate(fresh)};
    for (size_t i = 0; i < 3; ++i)
    {
        const FakeScripting::Call& call = m_Scripting.m_Calls[i];
        EXPECT_EQ(call.target, expected[i]);
        EXPECT_EQ(call.method, "Invoke");
        EXPECT_EQ(call.identifier, "ad-id");
        EXPECT_TRUE(call.trackingEnabled);
        EXPECT_EQ(call.errorText, "");
    }
    ASSERT_EQ(m_Scripting.m_LoggedExceptions.size(), 1u);
    EXPECT_EQ(m_Scripting.m_LoggedExceptions[0], reinterpret_cast<ScriptingExceptionPtr>(&throwing));
    EXPECT_TRUE(m_Scripting.m_Handles.empty());
    ASSERT_EQ(s_NativeAnswers.size(), 1u);
    EXPECT_EQ(s_NativeAnswers[0], &GetAdvertisingIdentifierState());
    EXPECT_TRUE(GetAdvertisingIdentifierState().managedRequests.empty());
    EXPECT_TRUE(GetAdvertisingIdentifierState().nativeRequests.empty());

    // A request left unanswered before still answers, but reports false.
    GetAdvertisingIdentifierState().requestState = 1;
    EXPECT_FALSE(RequestAdvertisingIdentifierNative(&RecordNativeAnswer));
    EXPECT_EQ(s_NativeAnswers.size(), 2u);
}

TEST_F(AdvertisingIdentifier, IdentifierOlderThanTwoMinutesIsDropped)
{
    int target = 0;
    MakeAvailable(Now() - 121.0f);
    EXPECT_FALSE(RequestAdvertisingIdentifier(FakeDelegate(target)));
    EXPECT_FALSE(GetAdvertisingIdentifierState().available);
    EXPECT_TRUE(m_Scripting.m_Calls.empty());
    EXPECT_EQ(GetAdvertisingIdentifierState().managedRequests.size(), 1u);
}

TEST_F(AdvertisingIdentifier, CallbackRequestingAgainIsQueuedForTheNextAnswer)
{
    MakeAvailable(Now());
    EXPECT_TRUE(RequestAdvertisingIdentifierNative(&RequestAgainWhenAnswered));
    // The callback's own request is answered by that request itself; nothing is left queued.
    EXPECT_EQ(s_NativeAnswers.size(), 2u);
    EXPECT_TRUE(GetAdvertisingIdentifierState().nativeRequests.empty());
}
