// The stand-in of the managed call: arguments reach the runtime in order, a thrown exception is
// logged through the host, and without a runtime nothing is called.
#include "Runtime/Mono/ScriptingInvocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct FakeCall
{
    std::string method;
    std::vector<std::string> arguments;
};
FakeCall g_Call;
ScriptingObjectPtr g_Throw = nullptr;
ScriptingObjectPtr g_Logged = nullptr;

bool FakeInvoke(ScriptingObjectPtr, const char* method, const ScriptingArgument* arguments, int count,
                ScriptingObjectPtr* exception)
{
    g_Call.method = method;
    g_Call.arguments.clear();
    for (int i = 0; i < count; ++i)
    {
        const ScriptingArgument& a = arguments[i];
        g_Call.arguments.push_back(a.kind == ScriptingArgumentKind::kString
                                       ? "s:" + std::string(a.text.c_str())
                                   : a.kind == ScriptingArgumentKind::kBoolean ? (a.boolean ? "b:1" : "b:0")
                                                                               : "o");
    }
    *exception = g_Throw;
    return true;
}
void FakeLog(ScriptingObjectPtr exception)
{
    g_Logged = exception;
}

TEST(ScriptingInvocation, PushesArgumentsInOrderAndLogsAThrownException)
{
    ScriptingObject* target = reinterpret_cast<ScriptingObject*>(0x10);
    {
        ScriptingInvocation invocation(target, "Invoke");
        invocation.AddString("id");
        EXPECT_FALSE(invocation.Invoke()); // no runtime installed
    }

    const ScriptingInvocationRuntime previous = GetScriptingInvocationRuntime();
    GetScriptingInvocationRuntime() = ScriptingInvocationRuntime{&FakeInvoke, &FakeLog};
    ScriptingInvocation invocation(target, "Invoke");
    invocation.AddString("id");
    invocation.AddBoolean(true);
    invocation.AddString("");
    EXPECT_TRUE(invocation.Invoke());
    EXPECT_EQ(g_Call.method, "Invoke");
    EXPECT_EQ(g_Call.arguments, (std::vector<std::string>{"s:id", "b:1", "s:"}));
    EXPECT_EQ(g_Logged, nullptr);

    g_Throw = reinterpret_cast<ScriptingObject*>(0x20);
    ScriptingObjectPtr exception = nullptr;
    EXPECT_FALSE(invocation.Invoke(&exception));
    EXPECT_EQ(exception, g_Throw);
    EXPECT_EQ(g_Logged, g_Throw);
    g_Throw = nullptr;
    GetScriptingInvocationRuntime() = previous;
}
} // namespace
