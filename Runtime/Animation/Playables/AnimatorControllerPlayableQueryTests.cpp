// The controller playable's script-facing operations: parameter result codes and warnings, the
// layer queries with their index checks, go-to-state requests, and state and transition info.
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>
#include <string>

namespace
{
class ControllerParameterTest : public ::testing::Test
{
public:
    ControllerParameterTest()
    {
        constant = BuildTestController(arena);
        AnimatorControllerServices services;
        services.context = &curveDrivenIndex;
        services.isParameterCurveDriven = [](void* context, int index)
        { return index == *static_cast<int*>(context); };
        bound.SetServices(services);
        bound.SetControllerConstant(constant);
    }
    BlobAllocator arena;
    ControllerConstant* constant = nullptr;
    int curveDrivenIndex = -1;
    AnimatorControllerPlayable bound;
    AnimatorControllerPlayable unbound;
};

TEST_F(ControllerParameterTest, ResultCodesAndTheirWarnings)
{
    const struct
    {
        const char* what;
        std::function<int32_t(ControllerParameterTest&)> call;
        int32_t result;
        std::string warning; // empty: none
    } cases[] = {
        {"SetBool on a trigger", [](ControllerParameterTest& t) { return t.bound.SetBool(kTestJump, true, true); }, 1,
         ""},
        {"SetFloat on an int", [](ControllerParameterTest& t) { return t.bound.SetFloat(kTestMode, 1.0f, true); }, 2,
         "Parameter type 'Hash 84' does not match."},
        {"unknown id", [](ControllerParameterTest& t) { return t.bound.SetInteger(-7, 1, true); }, 4,
         "Parameter 'Hash -7' does not exist."},
        {"unbound", [](ControllerParameterTest& t) { return t.unbound.SetFloat(kTestSpeed, 1.0f, true); }, 8,
         "Animator has not been initialized."},
        {"curve-driven setter",
         [](ControllerParameterTest& t)
         {
             t.curveDrivenIndex = 0;
             return t.bound.SetFloat(kTestSpeed, 1.0f, true);
         },
         16, "Parameter 'Hash 81' is controlled by a curve."},
    };
    for (const auto& c : cases)
    {
        curveDrivenIndex = -1;
        LogCapture log;
        EXPECT_EQ(c.call(*this), c.result) << c.what;
        if (c.warning.empty())
            EXPECT_EQ(log.Count(), 0u) << c.what;
        else
        {
            ASSERT_EQ(log.Count(), 1u) << c.what;
            EXPECT_EQ(log.Entries()[0].text, c.warning) << c.what;
            EXPECT_EQ(log.Entries()[0].type, LogType_Warning) << c.what;
        }
    }
    // Without the report switch the same failure logs nothing.
    LogCapture quiet;
    EXPECT_EQ(bound.SetFloat(kTestMode, 1.0f), 2);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(ControllerParameterTest, ValuesReachTheirSlotsAndFailedGettersGiveZero)
{
    EXPECT_EQ(bound.SetFloat(kTestBlendY, 0.5f), 1);
    float f = -1.0f;
    EXPECT_EQ(bound.GetFloat(kTestBlendY, f), 1);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(bound.GetMemory()->m_Values->m_FloatValues[2], 0.5f);
    EXPECT_EQ(bound.SetInteger(kTestMode, 9), 1);
    int32_t i = 0;
    EXPECT_EQ(bound.GetInteger(kTestMode, i), 1);
    EXPECT_EQ(i, 9);
    bool b = false;
    EXPECT_EQ(bound.SetTrigger(kTestJump), 1);
    EXPECT_EQ(bound.GetBool(kTestJump, b), 1);
    EXPECT_TRUE(b);
    EXPECT_EQ(bound.ResetTrigger(kTestJump), 1);
    EXPECT_EQ(bound.GetBool(kTestJump, b), 1);
    EXPECT_FALSE(b);
    // A curve drives only setters.
    curveDrivenIndex = 0;
    EXPECT_EQ(bound.GetFloat(kTestSpeed, f), 1);

    f = 3.0f;
    EXPECT_EQ(bound.GetFloat(kTestMode, f), 2);
    EXPECT_EQ(f, 0.0f);
    i = 3;
    EXPECT_EQ(unbound.GetInteger(kTestMode, i), 8);
    EXPECT_EQ(i, 0);
    b = true;
    EXPECT_EQ(bound.GetBool(12345, b), 4);
    EXPECT_FALSE(b);
}
} // namespace

namespace
{
TEST_F(ControllerParameterTest, LayerQueriesValidateTheIndex)
{
    {
        LogCapture log;
        EXPECT_EQ(unbound.GetLayerWeight(0, true), 1.0f);
        EXPECT_EQ(unbound.GetLayerWeight(3, true), 0.0f);
        EXPECT_FALSE(unbound.IsInTransition(0));
        EXPECT_EQ(unbound.GetLayerCount(), 0);
        EXPECT_EQ(log.Count(), 0u);
    }
    LogCapture log;
    EXPECT_EQ(bound.GetLayerCount(), 2);
    EXPECT_EQ(bound.GetLayerWeight(3, true), 0.0f);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Invalid Layer Index '3'");
    EXPECT_EQ(bound.GetLayerWeight(-1), 0.0f);
    EXPECT_EQ(log.Count(), 1u) << "silent without the report switch";
    bound.SetLayerWeight(1, 1.75f);
    EXPECT_EQ(bound.GetLayerWeight(1), 1.75f) << "not clamped";

    // Out of range reads no memory past the state machines.
    bound.GetMemory()->m_StateMachineMemory[0]->m_InTransition = true;
    EXPECT_TRUE(bound.IsInTransition(1));
    EXPECT_FALSE(bound.IsInTransition(2));
    EXPECT_FALSE(bound.IsInTransition(-1));
}

TEST_F(ControllerParameterTest, LayerIndexHashesTheNameCutTo128Characters)
{
    const std::string longName(200, 'L');
    constant->m_LayerArray[1]->m_Binding = ComputeCRC32OfString(longName.substr(0, 128).c_str());
    constant->m_LayerArray[0]->m_Binding = ComputeCRC32OfString("Base Layer");
    EXPECT_EQ(bound.GetLayerIndex("Base Layer"), 0);
    EXPECT_EQ(bound.GetLayerIndex(longName.c_str()), 1);
    EXPECT_EQ(bound.GetLayerIndex(longName.substr(0, 127).c_str()), -1);
    EXPECT_EQ(unbound.GetLayerIndex("Base Layer"), -1);
    const uint32_t firstState = constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_NameID;
    EXPECT_TRUE(bound.HasState(0, firstState));
    EXPECT_FALSE(bound.HasState(0, 0xDEAD));
    EXPECT_FALSE(bound.HasState(5, firstState));
}
} // namespace

namespace
{
TEST_F(ControllerParameterTest, GotoStateRequestsAndItsRefusals)
{
    const BlobArray<OffsetPtr<StateConstant>>& states = constant->m_StateMachineArray[0]->m_StateConstantArray;
    const float kDefaultTime = -std::numeric_limits<float>::infinity();
    StateMachineMemory& memory = *bound.GetMemory()->m_StateMachineMemory[0];
    GotoStateRequest& request = *bound.GetGotoStateRequest(0);

    // Playing the current state again without a time changes nothing; with time 0 it restarts.
    ASSERT_EQ(memory.m_CurrentStateIndex, 0);
    EXPECT_TRUE(bound.GotoState(0, states[0]->m_NameID, kDefaultTime, 0.0f, 0.0f, false));
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_TRUE(bound.GotoState(0, states[0]->m_NameID, 0.0f, 0.0f, 0.0f, false));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_EQ(request.m_StateID, states[0]->m_NameID);

    // Layer -1 finds the layer owning the machine (layer 1 only shares it); a fixed time is an offset.
    memory.m_ActiveGotoState = false;
    EXPECT_TRUE(bound.GotoState(-1, states[1]->m_FullPathID, 0.75f, 0.2f, 0.1f, true));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_EQ(request.m_StateID, states[1]->m_FullPathID);
    EXPECT_EQ(request.m_NormalizedTime, 0.0f);
    EXPECT_EQ(request.m_FixedTimeOffset, 0.75f);
    EXPECT_EQ(request.m_TransitionDuration, 0.2f);
    EXPECT_EQ(request.m_TransitionTime, 0.1f);
    EXPECT_TRUE(request.m_Fixed);
    // While in transition the default time does go to the current state.
    memory.m_ActiveGotoState = false;
    memory.m_InTransition = true;
    EXPECT_TRUE(bound.GotoState(0, states[0]->m_NameID, kDefaultTime, 0.0f, 0.0f, false));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    memory.m_InTransition = false;

    const struct
    {
        int32_t layer;
        uint32_t id;
        uint32_t machine; // of layer 0
        std::vector<std::string> warnings;
    } refusals[] = {
        {-1, 0xDEAD, 0, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
        {1, states[0]->m_NameID, 0, {"Calling Animator.GotoState on Synchronize layer"}},
        {0, states[0]->m_NameID, 7, {"Animator.GotoState: Cannot find statemachine"}},
        {0, states[0]->m_NameID, 0xFFFFFFFFu, {}},
    };
    for (const auto& c : refusals)
    {
        constant->m_LayerArray[0]->m_StateMachineIndex = c.machine;
        LogCapture log;
        EXPECT_FALSE(bound.GotoState(c.layer, c.id, 0.0f, 0.0f, 0.0f, false, true)) << c.layer << " " << c.machine;
        std::vector<std::string> texts;
        for (const auto& entry : log.Entries())
            texts.push_back(entry.text);
        EXPECT_EQ(texts, c.warnings) << c.layer << " " << c.machine;
    }
    constant->m_LayerArray[0]->m_StateMachineIndex = 0;
    LogCapture log;
    EXPECT_FALSE(unbound.GotoState(0, 1, 0.0f, 0.0f, 0.0f, false, true));
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace

namespace
{
TEST_F(ControllerParameterTest, StateAndTransitionInfoFollowTheMemory)
{
    const BlobArray<OffsetPtr<StateConstant>>& states = constant->m_StateMachineArray[0]->m_StateConstantArray;
    StateMachineMemory& memory = *bound.GetMemory()->m_StateMachineMemory[0];
    memory.m_CurrentStateIndex = 1;
    memory.m_CurrentStatePreviousTime = 0.4f;
    memory.m_CurrentStateDuration = 2.0f;
    memory.m_CurrentStateSpeedModifier = 1.5f;
    AnimatorStateInfo info;
    ASSERT_TRUE(bound.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(static_cast<uint32_t>(info.m_FullPath), states[1]->m_FullPathID);
    EXPECT_EQ(static_cast<uint32_t>(info.m_Name), states[1]->m_NameID);
    EXPECT_EQ(info.m_NormalizedTime, 0.4f);
    EXPECT_EQ(info.m_Length, 2.0f);
    EXPECT_EQ(info.m_SpeedMultiplier, 1.5f);
    EXPECT_EQ(info.m_Speed, states[1]->m_Speed);
    EXPECT_EQ(info.m_Loop, states[1]->m_Loop ? 1 : 0);

    // Not in transition: the next state's info and the transition info write nothing.
    AnimatorStateInfo untouched;
    untouched.m_Name = 77;
    EXPECT_FALSE(bound.GetAnimatorStateInfo(0, 1, untouched));
    EXPECT_EQ(untouched.m_Name, 77);
    AnimatorTransitionInfo transition;
    transition.m_Name = 77;
    EXPECT_FALSE(bound.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_Name, 77);
    EXPECT_FALSE(bound.GetAnimatorStateInfo(4, 0, info));
    EXPECT_FALSE(bound.GetAnimatorStateInfo(0, 3, info));

    // A go-to-state transition has no record: ids 0, any-state, type 0.
    memory.m_InTransition = true;
    memory.m_NextStateIndex = 2;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionType = 1;
    memory.m_TransitionTime = 0.3f;
    memory.m_NextStatePreviousTime = 0.1f;
    ASSERT_TRUE(bound.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_FullPath, 0);
    EXPECT_EQ(transition.m_UserName, 0);
    EXPECT_EQ(transition.m_Name, 0);
    EXPECT_TRUE(transition.m_AnyState);
    EXPECT_EQ(transition.m_TransitionType, 0);
    EXPECT_EQ(transition.m_NormalizedTime, 0.3f);
    ASSERT_TRUE(bound.GetAnimatorStateInfo(0, 1, info));
    EXPECT_EQ(static_cast<uint32_t>(info.m_FullPath), states[2]->m_FullPathID);
    EXPECT_EQ(info.m_NormalizedTime, 0.1f);
}
} // namespace
