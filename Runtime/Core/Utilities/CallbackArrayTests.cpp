#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Calls;

void A()
{
    s_Calls.push_back("A");
}
void B()
{
    s_Calls.push_back("B");
}
void C()
{
    s_Calls.push_back("C");
}
void D()
{
    s_Calls.push_back("D");
}
void Tagged(void* userData)
{
    s_Calls.push_back(static_cast<const char*>(userData));
}

class CallbackArrayTest : public ::testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }
    std::vector<std::string> InvokeAndTake()
    {
        s_Calls.clear();
        m_Array.Invoke();
        return s_Calls;
    }
    CallbackArray<> m_Array;
};

using Calls = std::vector<std::string>;

TEST_F(CallbackArrayTest, TheSixtyFifthRegistrationIsRefusedAndLoggedOncePerAttempt)
{
    for (uint32_t i = 0; i < CallbackArray<>::kMaxCallback; ++i)
        m_Array.Register(&A);
    LogCapture log;
    m_Array.Register(&B);
    m_Array.RegisterWithUserData(&Tagged, const_cast<char*>("T"));
    EXPECT_EQ(m_Array.GetCount(), 64u);
    EXPECT_EQ(log.CountContaining("Callback registration failed. Increase kMaxCallback."), 2u);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    const Calls calls = InvokeAndTake();
    EXPECT_EQ(calls.size(), 64u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "A"), 64);
}

TEST_F(CallbackArrayTest, DuplicateRegistrationIsCalledTwiceAndUnregisterRemovesTheEarliest)
{
    char first[] = "first", second[] = "second";
    m_Array.RegisterWithUserData(&Tagged, first);
    m_Array.Register(&A);
    m_Array.RegisterWithUserData(&Tagged, second);
    EXPECT_EQ(InvokeAndTake(), (Calls{"first", "A", "second"}));

    m_Array.Unregister(&Tagged);
    EXPECT_EQ(InvokeAndTake(), (Calls{"A", "second"}));
    EXPECT_TRUE(m_Array.IsRegistered(&Tagged));

    // Absent functions, and removals from an empty array, change nothing.
    m_Array.Unregister(&B);
    EXPECT_EQ(InvokeAndTake(), (Calls{"A", "second"}));
    CallbackArray<> empty;
    empty.Unregister(&A);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsRegistered(&A));
}

TEST_F(CallbackArrayTest, PlainFunctionWinsOverUserDataFunctionAndIsCalledWithoutIt)
{
    m_Array.Register(&A, &Tagged, const_cast<char*>("unused"));
    m_Array.Register(nullptr, &Tagged, const_cast<char*>("T"));
    EXPECT_EQ(InvokeAndTake(), (Calls{"A", "T"}));
}

// A unregisters itself when called; B registers D.
CallbackArray<>* s_Changing = nullptr;
void SelfRemovingA()
{
    s_Calls.push_back("A");
    s_Changing->Unregister(&SelfRemovingA);
}
void RegisteringB()
{
    s_Calls.push_back("B");
    if (!s_Changing->IsRegistered(&D))
        s_Changing->Register(&D);
}

TEST_F(CallbackArrayTest, ChangesDuringAWalkShowInThatWalk)
{
    s_Changing = &m_Array;
    m_Array.Register(&SelfRemovingA);
    m_Array.Register(&B);
    m_Array.Register(&C);
    // Removing the running entry moves B under the walk's index: it is passed over once.
    EXPECT_EQ(InvokeAndTake(), (Calls{"A", "C"}));
    EXPECT_EQ(InvokeAndTake(), (Calls{"B", "C"}));

    CallbackArray<> growing;
    s_Changing = &growing;
    growing.Register(&RegisteringB);
    growing.Register(&C);
    s_Calls.clear();
    growing.Invoke();
    EXPECT_EQ(s_Calls, (Calls{"B", "C", "D"}));
}

struct Received
{
    void* userData;
    int a;
    int b;
};
std::vector<Received> s_Received;
void PlainTwo(int a, int b)
{
    s_Received.push_back({nullptr, a, b});
}
void UserDataTwo(void* userData, int a, int b)
{
    s_Received.push_back({userData, a, b});
}

TEST(CallbackArray, UserDataComesFirstThenTheEventArguments)
{
    s_Received.clear();
    int u = 0;
    CallbackArray<int, int> array;
    array.RegisterWithUserData(&UserDataTwo, &u);
    array.Register(&PlainTwo);
    array.InvokeWithTwoArgs(3, 4);
    ASSERT_EQ(s_Received.size(), 2u);
    EXPECT_EQ(s_Received[0].userData, &u);
    EXPECT_EQ(s_Received[0].a, 3);
    EXPECT_EQ(s_Received[0].b, 4);
    EXPECT_EQ(s_Received[1].userData, nullptr);
    EXPECT_EQ(s_Received[1].a, 3);
    EXPECT_EQ(s_Received[1].b, 4);
}

std::string s_LogSeen;
void OnLogMessage(void* userData, const core::string& message, const core::string& trace, LogType type,
                  bool isMainThread)
{
    s_LogSeen = std::string(static_cast<const char*>(userData)) + "|" + message.c_str() + "|" +
                trace.c_str() + "|" + std::to_string(type) + "|" + (isMainThread ? "main" : "other");
}

TEST(EngineEventCallbacks, ArraysSitAtTheirFixedPositionsAndStartEmpty)
{
    EngineEventCallbacks& callbacks = GetEngineEventCallbacks();
    EXPECT_EQ(&callbacks, &GetEngineEventCallbacks());
    const auto position = [&](const void* member)
    {
        return (static_cast<const char*>(member) - reinterpret_cast<const char*>(&callbacks)) /
               static_cast<long>(sizeof(CallbackArray<>));
    };
    EXPECT_EQ(position(&callbacks.didReloadAssemblies), 1);
    EXPECT_EQ(position(&callbacks.initializedEngineNoGraphics), 10);
    EXPECT_EQ(position(&callbacks.analyticsEvent), 23);
    EXPECT_EQ(position(&callbacks.quit), 26);
    EXPECT_EQ(position(&callbacks.didUnloadScene), 3);
    EXPECT_EQ(position(&callbacks.sceneLoadedAfterAwake), 6);
    EXPECT_EQ(position(&callbacks.cameraPreRender), 33);
    EXPECT_EQ(position(&callbacks.renderFromScript), 34);
    EXPECT_EQ(position(&callbacks.cullingFinished), 35);
    EXPECT_EQ(position(&callbacks.willRender[0]), 36);
    EXPECT_EQ(position(&callbacks.willRender[9]), 45);
    EXPECT_EQ(position(&callbacks.logMessage), 46);
    EXPECT_EQ(position(&callbacks.activeSceneChanged), 47);
    EXPECT_EQ(position(&callbacks.lightCulling), 48);
    EXPECT_EQ(position(&callbacks.lightProbesChanged), 49);
    EXPECT_EQ(position(&callbacks.graphicsDeviceEvent), 50);
    EXPECT_TRUE(callbacks.willRender[4].IsEmpty());
}

TEST(EngineEventCallbacks, LogMessageArrayPassesTheLogArguments)
{
    LogMessageCallback& array = GetEngineEventCallbacks().logMessage;
    char tag[] = "tag";
    array.RegisterWithUserData(&OnLogMessage, tag);
    array.InvokeLogMessage(core::string("hello"), core::string("trace"), LogType_Warning, true);
    array.Unregister(&OnLogMessage);
    EXPECT_EQ(s_LogSeen, "tag|hello|trace|2|main");
    EXPECT_TRUE(array.IsEmpty());
}
} // namespace
