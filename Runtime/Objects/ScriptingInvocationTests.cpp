// The stand-in of the managed call: both call forms reach the runtime with their arguments in
// order, a thrown exception is logged through the host and reported, and without a runtime, a
// method or a target nothing is called.
#include "Runtime/Mono/ScriptingInvocation.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
struct FakeCall
{
    ScriptingMethodPtr method = nullptr;
    ScriptingObjectPtr target = nullptr;
    std::string name;
    std::vector<std::string> arguments;
};
std::vector<FakeCall> g_Calls;
std::deque<std::string> g_Strings;
ScriptingObjectPtr g_Throw = nullptr;
std::vector<ScriptingObjectPtr> g_Logged;
ScriptingObjectPtr const kResult = reinterpret_cast<ScriptingObjectPtr>(0x30);

ScriptingObjectPtr FakeInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target, const char* name,
                              const ScriptingArgument* arguments, int count, ScriptingExceptionPtr* exception)
{
    FakeCall call{method, target, name != nullptr ? name : "", {}};
    for (int i = 0; i < count; ++i)
    {
        const ScriptingArgument& a = arguments[i];
        call.arguments.push_back(a.kind == kScriptingArgumentString
                                     ? "s:" + *reinterpret_cast<std::string*>(a.string)
                                 : a.kind == kScriptingArgumentBool ? (a.boolean ? "b:1" : "b:0")
                                                                    : "o");
    }
    g_Calls.push_back(call);
    *exception = g_Throw;
    return g_Throw == nullptr ? kResult : nullptr;
}

class ScriptingInvocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetScriptingInvocationRuntime();
        m_PreviousStrings = GetScriptingStringRuntime();
        g_Calls.clear();
        g_Logged.clear();
        g_Throw = nullptr;
        ScriptingStringRuntime strings = m_PreviousStrings;
        strings.stringNewUTF8 = [](const char* text)
        { return reinterpret_cast<ScriptingStringPtr>(&g_Strings.emplace_back(text)); };
        GetScriptingStringRuntime() = strings;
    }
    void TearDown() override
    {
        GetScriptingInvocationRuntime() = m_Previous;
        GetScriptingStringRuntime() = m_PreviousStrings;
    }
    static void Install()
    {
        GetScriptingInvocationRuntime() = ScriptingInvocationRuntime{
            nullptr, &FakeInvoke, [](ScriptingExceptionPtr e) { g_Logged.push_back(e); }};
    }

    ScriptingInvocationRuntime m_Previous{};
    ScriptingStringRuntime m_PreviousStrings{};
};

ScriptingObjectPtr const kTarget = reinterpret_cast<ScriptingObjectPtr>(0x10);
ScriptingMethodPtr const kMethod = reinterpret_cast<ScriptingMethodPtr>(0x40);

TEST_F(ScriptingInvocationTest, BothFormsPassTheirArgumentsInOrder)
{
    {
        ScriptingInvocation invocation(kTarget, "Invoke");
        EXPECT_EQ(invocation.Invoke(), nullptr); // no runtime installed
    }
    Install();
    ScriptingInvocation named(kTarget, "Invoke");
    named.AddString("id");
    named.AddBoolean(true);
    named.AddString("");
    EXPECT_EQ(named.Invoke(), kResult);
    ScriptingInvocation byHandle(kMethod);
    byHandle.AddObject(kTarget);
    EXPECT_EQ(byHandle.Invoke(), kResult);

    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0].target, kTarget);
    EXPECT_EQ(g_Calls[0].name, "Invoke");
    EXPECT_EQ(g_Calls[0].method, nullptr);
    EXPECT_EQ(g_Calls[0].arguments, (std::vector<std::string>{"s:id", "b:1", "s:"}));
    EXPECT_EQ(g_Calls[1].method, kMethod);
    EXPECT_EQ(g_Calls[1].arguments, std::vector<std::string>{"o"});
    EXPECT_TRUE(g_Logged.empty());
}

TEST_F(ScriptingInvocationTest, NothingIsCalledWithoutAMethodOrTargetOrWithTooManyArguments)
{
    Install();
    EXPECT_EQ(ScriptingInvocation(nullptr, "Invoke").Invoke(), nullptr);
    EXPECT_EQ(ScriptingInvocation(static_cast<ScriptingMethodPtr>(nullptr)).Invoke(), nullptr);
    ScriptingInvocation crowded(kMethod);
    for (int i = 0; i <= ScriptingInvocation::kMaxArguments; ++i)
        crowded.AddBoolean(false);
    EXPECT_EQ(crowded.Invoke(), nullptr);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(ScriptingInvocationTest, AThrownExceptionIsLoggedAndReported)
{
    Install();
    g_Throw = reinterpret_cast<ScriptingObjectPtr>(0x20);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(ScriptingInvocation(kMethod).Invoke(&exception), nullptr);
    EXPECT_EQ(exception, g_Throw);
    EXPECT_EQ(g_Logged, std::vector<ScriptingObjectPtr>{g_Throw});
    ScriptingInvocation(kTarget, "Invoke").Invoke(); // logged even when nobody asks
    EXPECT_EQ(g_Logged.size(), 2u);
}
} // namespace
