// The managed call as the lower libraries see it: the three constructor forms reach the host's
// runtime with their arguments in order, a thrown exception is logged through the host with the
// context object and reported, and without a runtime, a method or a target nothing is called.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
// One call as FakeInvoke saw it. Arguments are flattened to text with a prefix for their kind, so
// a single vector comparison checks order, kind and value together; the integer -7 becomes "i:-7".
struct FakeCall
{
    ScriptingMethodPtr method = nullptr;
    ScriptingObjectPtr target = nullptr;
    std::string name;
    std::vector<std::string> arguments;
};
std::vector<FakeCall> g_Calls;
// Owns the text behind the fake managed strings. It is a deque because the string hook hands out
// element addresses: emplace_back on a deque keeps them valid, while a growing vector would move
// its elements.
std::deque<std::string> g_Strings;
ScriptingObjectPtr g_Throw = nullptr;
std::vector<ScriptingObjectPtr> g_Logged;
// Made-up addresses serve as identities throughout these tests. They are compared and passed
// along, and must not be dereferenced.
ScriptingObjectPtr const kResult = reinterpret_cast<ScriptingObjectPtr>(0x30);

// The method that the fake lookup returns for "Invoke". FakeInvoke recognises this value and
// records the name, which shows that the call went through the lookup.
ScriptingObjectPtr const kNamed = reinterpret_cast<ScriptingObjectPtr>(0x50);
std::vector<int32_t> g_LoggedContexts;

// Takes the place of the runtime's invoke entry: it records the call, then either returns kResult
// or returns null with g_Throw as the exception. It writes through the exception pointer
// unconditionally, so that pointer must not be null.
ScriptingObjectPtr FakeInvoke(const ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    const ScriptingMethodPtr method = invocation.method.method;
    FakeCall call{method, static_cast<ScriptingObjectPtr>(invocation.GetTarget()),
                  method == reinterpret_cast<ScriptingMethodPtr>(kNamed) ? "Invoke" : "", {}};
    for (int i = 0; i < invocation.count; ++i)
    {
        // What the slot points at depends on its kind: a string slot is the fake string object
        // itself, while a bool or int slot is the address of the value. A bool is read as one
        // byte.
        void* a = invocation.arguments[i];
        switch (invocation.kinds[i])
        {
        case kScriptingArgumentString: call.arguments.push_back("s:" + *static_cast<std::string*>(a)); break;
        case kScriptingArgumentBool: call.arguments.push_back("b:" + std::to_string(*static_cast<uint8_t*>(a))); break;
        case kScriptingArgumentInt: call.arguments.push_back("i:" + std::to_string(*static_cast<int32_t*>(a))); break;
        default: call.arguments.push_back("o"); break;
        }
    }
    g_Calls.push_back(call);
    *exception = g_Throw;
    return g_Throw == nullptr ? kResult : nullptr;
}

class ScriptingInvocationTest : public ::testing::Test
{
protected:
    // The invocation table is saved but left as it was, so a test can first try a call without a
    // runtime and then use Install().
    void SetUp() override
    {
        m_Previous = GetScriptingInvocationRuntime();
        m_PreviousStrings = GetScriptingStringRuntime();
        g_Calls.clear();
        g_Logged.clear();
        g_LoggedContexts.clear();
        g_Throw = nullptr;
        // Starts from a copy of the current table so that the string entries other than
        // stringNewUTF8 keep working.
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
        ScriptingInvocationRuntime runtime{nullptr, &FakeInvoke,
                                           [](ScriptingExceptionPtr e, int32_t context, const char*)
                                           {
                                               g_Logged.push_back(e);
                                               g_LoggedContexts.push_back(context);
                                           }};
        // The lookup ignores its object argument and knows one name; any other name gives an empty
        // handle.
        runtime.findMethodByName = [](ScriptingObjectPtr, const char* name)
        {
            return std::string(name) == "Invoke" ? ScriptingMethodHandle{reinterpret_cast<ScriptingMethodPtr>(kNamed), true}
                                                 : ScriptingMethodHandle{};
        };
        GetScriptingInvocationRuntime() = runtime;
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
    // An empty string must still take up its own place, recorded as "s:", and must not be dropped
    // from the argument list.
    named.AddString("");
    named.AddInt(-7);
    EXPECT_EQ(named.Invoke(), kResult);
    ScriptingInvocation byHandle(kMethod);
    byHandle.AddObject(kTarget);
    EXPECT_EQ(byHandle.Invoke(), kResult);

    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0].target, kTarget);
    EXPECT_EQ(g_Calls[0].name, "Invoke");
    EXPECT_EQ(g_Calls[0].arguments, (std::vector<std::string>{"s:id", "b:1", "s:", "i:-7"}));
    EXPECT_EQ(g_Calls[1].method, kMethod);
    EXPECT_EQ(g_Calls[1].arguments, std::vector<std::string>{"o"});
    EXPECT_TRUE(g_Logged.empty());
}

TEST_F(ScriptingInvocationTest, NothingIsCalledWithoutAMethodOrTarget)
{
    Install();
    // The fake lookup would find "Invoke" even for a null object, so it is the missing target that
    // has to stop this call.
    EXPECT_EQ(ScriptingInvocation(nullptr, "Invoke").Invoke(), nullptr);
    EXPECT_EQ(ScriptingInvocation(kTarget, "Missing").Invoke(), nullptr);
    // The cast gives the null a method pointer type, which selects the constructor that takes a
    // method.
    EXPECT_EQ(ScriptingInvocation(static_cast<ScriptingMethodPtr>(nullptr)).Invoke(), nullptr);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(ScriptingInvocationTest, AThrownExceptionIsLoggedAndReported)
{
    Install();
    g_Throw = reinterpret_cast<ScriptingObjectPtr>(0x20);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation invocation(kMethod);
    invocation.contextInstanceID = 42;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    EXPECT_EQ(exception, g_Throw);
    EXPECT_EQ(g_Logged, std::vector<ScriptingObjectPtr>{g_Throw});
    EXPECT_EQ(g_LoggedContexts, std::vector<int32_t>{42});
    ScriptingInvocation(kTarget, "Invoke").Invoke(); // logged even when nobody asks
    EXPECT_EQ(g_Logged.size(), 2u);
    // With logging off the exception still reaches the caller, but the log stays at the two
    // entries from the earlier calls.
    ScriptingInvocation quiet(kMethod);
    quiet.logException = false;
    EXPECT_EQ(quiet.Invoke(&exception), nullptr);
    EXPECT_EQ(exception, g_Throw);
    EXPECT_EQ(g_Logged.size(), 2u);
}
} // namespace
