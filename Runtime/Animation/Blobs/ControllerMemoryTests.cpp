/*
 * Builds a small controller constant from separately allocated records and checks what the
 * creation functions derive from it: memory, workspace and requests. The fixture owns the layers,
 * state machine, blend tree, state and value records, while each test wraps them in a header that
 * only points at them. A test destroys what it created before its body ends, because the fixture's
 * destructor then frees the shared records and compares the label's allocation count with the one
 * taken at the start.
 */
#include "Runtime/Animation/Blobs/ControllerMemory.h"

#include "Runtime/Animation/Controller/StateMachineRecords.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A controller built from plain records through the run-time header, as the one-clip
// controller is: layers, state machines and values from the "Animation" label.
struct ControllerMemoryFixture : ::testing::Test
{
    LabelAllocator allocator{kMemAnimation};
    // Members initialise in declaration order, so this count is taken before the first record
    // below is allocated; declared later, it would include some of them and the final comparison
    // would fail.
    int allocationsBefore = AnimationLabelAllocations();
    // Both layers use state machine 0 but different motion sets, 0 and 1, which matches the motion
    // set count of 2 given in the constructor.
    LayerConstant* layers[2] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(0, 1, allocator)};
    StateMachineConstant* stateMachine = new (allocator.Allocate(sizeof(StateMachineConstant), 4)) StateMachineConstant();
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstant* state = new (allocator.Allocate(sizeof(StateConstant), 4)) StateConstant();
    ValueArrayConstant* values =
        MakeValueConstant(allocator, {kValueTypeFloat, kValueTypeBool, kValueTypeTrigger, kValueTypeTrigger});
    // Reads the value constant, so it must stay declared after it. Triggers are kept with the
    // bools, so the four values give one float and three bool entries.
    ValueArray* defaults = CreateValueArray(*values, allocator);

    ControllerMemoryFixture()
    {
        layers[0]->m_DefaultWeight = 1.0f;
        layers[1]->m_DefaultWeight = 0.25f;
        // Differs from the 0 that a StateMachineMemory starts with, so finding 2 as the current
        // state proves it was taken from the constant.
        stateMachine->m_DefaultState = 2;
        stateMachine->m_MotionSetCount = 2;
        state->m_BlendTreeConstantArray.Resize(allocator, 1)->Set(tree);
        stateMachine->m_StateConstantArray.Resize(allocator, 1)->Set(state);
        defaults->m_FloatValues[0] = 0.5f;
        defaults->m_BoolValues[0] = true;
    }
    ~ControllerMemoryFixture() override
    {
        // The arrays are allocations of their own, reached through their records, so each is freed
        // before the record that holds it.
        allocator.Deallocate(stateMachine->m_StateConstantArray.begin());
        allocator.Deallocate(state->m_BlendTreeConstantArray.begin());
        allocator.Deallocate(state);
        DestroyRuntimeBlendTree(tree, allocator);
        allocator.Deallocate(stateMachine);
        for (LayerConstant* layer : layers)
            allocator.Deallocate(layer);
        DestroyValueRecord(defaults, allocator);
        DestroyValueRecord(values, allocator);
        // Runs after the test body, so an object the body left undestroyed shows up here too, as
        // happens when an ASSERT returns early.
        EXPECT_EQ(AnimationLabelAllocations(), allocationsBefore) << "every runtime record freed under its label";
    }
};

TEST_F(ControllerMemoryFixture, MemoryTakesTheConstantsDefaults)
{
    // The address of the single pointer serves as an array of one, matching the count of 1.
    ControllerConstant* constant = CreateControllerConstantHeader(2, layers, 1, &stateMachine, values, defaults, allocator);
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ASSERT_EQ(memory->m_LayerCount, 2u);
    EXPECT_EQ(memory->m_LayerWeights[0], 1.0f);
    EXPECT_EQ(memory->m_LayerWeights[1], 0.25f);
    ASSERT_EQ(memory->m_StateMachineCount, 1u);
    const StateMachineMemory& sm = *memory->m_StateMachineMemory[0];
    EXPECT_EQ(sm.m_CurrentStateIndex, 2);
    EXPECT_EQ(sm.m_TransitionIndex, -1);
    EXPECT_EQ(sm.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(sm.m_TransitionType, 1);
    EXPECT_EQ(sm.m_NextStateIndex, 0);
    ASSERT_EQ(sm.m_MotionSetCount, 2u);
    // The last of the two auto weights, which start at zero rather than at a layer's default
    // weight.
    EXPECT_EQ(sm.m_MotionSetAutoWeightArray[1], 0.0f);
    EXPECT_EQ(memory->m_Values->m_FloatValues[0], 0.5f);
    EXPECT_TRUE(memory->m_Values->m_BoolValues[0]);
    EXPECT_EQ(memory->m_FirstEval, 0u);
    EXPECT_FALSE(memory->m_InPlayback);

    ControllerRequests* requests = CreateControllerRequests(*constant, allocator);
    EXPECT_EQ(requests->m_TimeScale, 1.0f);
    ASSERT_NE(requests->m_GotoStateRequests, nullptr);
    // Index 1 is the second layer's request, the last valid one for two layers.
    EXPECT_EQ(requests->m_GotoStateRequests[1].m_StateID, 0u);

    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    ASSERT_NE(workspace->m_ValueFlags, nullptr);
    const StateMachineWorkspace& smWorkspace = *workspace->m_StateMachineWorkspace[0];
    EXPECT_EQ(smWorkspace.m_MotionSetCount, 2u);
    EXPECT_EQ(smWorkspace.m_ClipSlotCount, 1u) << "the largest tree has one node";
    EXPECT_EQ(smWorkspace.m_BlendTreeOutputs[1]->m_Capacity, 1u);
    EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_CurrentStateMessage, kStateMachineMessageNone);

    // The creation order of the controller playable and its destruction order.
    DestroyControllerRequests(requests, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    // Frees the header's own arrays and record only; the layers, state machine and values stay
    // alive for the fixture's destructor.
    DestroyControllerConstantHeader(constant, allocator);
}

TEST_F(ControllerMemoryFixture, FlagBytesCountBoolsAndTriggers)
{
    // One float, one bool and two triggers: three flag bytes, the allocation of exactly three.
    ControllerConstant* constant = CreateControllerConstantHeader(0, nullptr, 0, nullptr, values, defaults, allocator);
    // Taken after the header is created, so the difference counts the workspace's allocations
    // alone.
    const int before = AnimationLabelAllocations();
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    EXPECT_EQ(AnimationLabelAllocations() - before, 2) << "the record and three flag bytes, no empty arrays";
    ASSERT_NE(workspace->m_ValueFlags, nullptr);
    // The bytes are promoted to int before adding, so the sum cannot wrap and 0 means that all
    // three are clear.
    EXPECT_EQ(workspace->m_ValueFlags[0] + workspace->m_ValueFlags[1] + workspace->m_ValueFlags[2], 0);
    EXPECT_EQ(workspace->m_MotionSetWeights, nullptr);
    DestroyControllerWorkspace(workspace, allocator);

    // Without layers: null layer weights and a null request pointer.
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    EXPECT_TRUE(memory->m_StateMachineMemory.IsNull());
    ControllerRequests* requests = CreateControllerRequests(*constant, allocator);
    EXPECT_EQ(requests->m_GotoStateRequests, nullptr);
    DestroyControllerRequests(requests, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerConstantHeader(constant, allocator);

    // Each destroy function accepts null and does nothing, so an owner can call it for a part it
    // never created.
    DestroyControllerMemory(nullptr, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    DestroyControllerRequests(nullptr, allocator);
    DestroyControllerConstantHeader(nullptr, allocator);
    DestroyStateMachineWorkspace(nullptr, allocator);
}
} // namespace
