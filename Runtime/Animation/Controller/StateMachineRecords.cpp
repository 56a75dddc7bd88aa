/*
 * Sizes, builds and frees the runtime records of one state machine. The memory starts in the
 * constant's default state with zeroed motion set weights, the output starts from its field
 * defaults, and the workspace gets one blend tree input, output and scratch space per motion set.
 * The scratch is sized once, from the largest tree in the constant, so the constant must be
 * complete before the workspace is made. The workspace has a matching destroy function, which must
 * be given the allocator that made it.
 */
#include "Runtime/Animation/Controller/StateMachineRecords.h"

#include <algorithm>
#include <cstring>
#include <new>

uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& stateMachine)
{
    // Stays 0 when there are no states or trees; null entries in either list are skipped.
    uint32_t largest = 0;
    for (const OffsetPtr<StateConstant>& state : stateMachine.m_StateConstantArray)
    {
        if (state.IsNull())
            continue;
        for (const OffsetPtr<BlendTreeConstant>& tree : state->m_BlendTreeConstantArray)
            if (!tree.IsNull())
                largest = std::max(largest, tree->m_NodeArray.size());
    }
    return largest;
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, RuntimeAllocator& allocator)
{
    auto* memory = new (allocator.Allocate(sizeof(StateMachineMemory), 4)) StateMachineMemory();
    memory->m_MotionSetCount = stateMachine.m_MotionSetCount;
    memory->m_CurrentStateIndex = static_cast<int32_t>(stateMachine.m_DefaultState);
    if (stateMachine.m_MotionSetCount != 0)
    {
        const size_t bytes = sizeof(float) * stateMachine.m_MotionSetCount;
        // A refused block (reported by the allocator) leaves the machine without motion sets,
        // never a write through null.
        if (auto* weights = static_cast<float*>(allocator.Allocate(bytes, 4)))
        {
            std::memset(weights, 0, bytes);
            memory->m_MotionSetAutoWeightArray.Set(weights);
        }
        else
            memory->m_MotionSetCount = 0;
    }
    return memory;
}

StateMachineOutput* CreateStateMachineOutput(RuntimeAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(StateMachineOutput), alignof(StateMachineOutput))) StateMachineOutput();
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t clipSlotCount,
                                                   RuntimeAllocator& allocator)
{
    auto* workspace =
        new (allocator.Allocate(sizeof(StateMachineWorkspace), alignof(StateMachineWorkspace))) StateMachineWorkspace();
    const uint32_t sets = stateMachine.m_MotionSetCount;
    // One count serves all motion sets, because a set's workspace is reused for whichever state is
    // playing. With trees of 3, 7 and 5 nodes, each set gets room for 7.
    const uint32_t nodeCount = LargestBlendTreeNodeCount(stateMachine);
    workspace->m_MotionSetCount = sets;
    workspace->m_ClipSlotCount = clipSlotCount;
    // The three arrays stay null here, and the destroy function accepts that.
    if (sets == 0)
        return workspace;
    workspace->m_BlendTreeInputs = static_cast<BlendTreeInput**>(allocator.Allocate(sizeof(void*) * sets, alignof(void*)));
    workspace->m_BlendTreeOutputs = static_cast<BlendTreeOutput**>(allocator.Allocate(sizeof(void*) * sets, alignof(void*)));
    workspace->m_BlendTreeWorkspaces =
        static_cast<BlendTreeWorkspace**>(allocator.Allocate(sizeof(void*) * sets, alignof(void*)));
    for (uint32_t i = 0; i < sets; ++i)
    {
        workspace->m_BlendTreeInputs[i] = CreateBlendTreeInput(allocator);
        workspace->m_BlendTreeOutputs[i] = CreateBlendTreeOutput(clipSlotCount, allocator);
        workspace->m_BlendTreeWorkspaces[i] = CreateBlendTreeWorkspace(nodeCount, allocator);
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The records go before the arrays that hold their pointers, and the workspace itself goes
    // last, since its count and arrays are read until then. The values constant and trigger flags
    // are borrowed from the controller playable and are left alone.
    for (uint32_t i = 0; i < workspace->m_MotionSetCount && workspace->m_BlendTreeInputs != nullptr; ++i)
    {
        DestroyBlendTreeInput(workspace->m_BlendTreeInputs[i], allocator);
        DestroyBlendTreeOutput(workspace->m_BlendTreeOutputs[i], allocator);
        DestroyBlendTreeWorkspace(workspace->m_BlendTreeWorkspaces[i], allocator);
    }
    for (void* array : {static_cast<void*>(workspace->m_BlendTreeInputs), static_cast<void*>(workspace->m_BlendTreeOutputs),
                        static_cast<void*>(workspace->m_BlendTreeWorkspaces)})
        if (array != nullptr)
            allocator.Deallocate(array);
    allocator.Deallocate(workspace);
}
