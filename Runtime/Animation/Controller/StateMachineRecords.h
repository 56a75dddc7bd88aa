#pragma once
// The per-state-machine records of a controller's runtime: its memory (the blob-shaped state a
// recording copies), its output (messages and flags the controller playable reads) and its
// scratch workspace (one blend tree input, output and workspace per motion set, sized for the
// largest tree of the state machine). The evaluation that fills them lives beside them.
#include "Runtime/Animation/Blobs/ControllerMemory.h"
#include "Runtime/Animation/Controller/BlendTree.h"

// Message codes start with only the none bit.
inline constexpr int32_t kStateMachineMessageNone = 0x80;

class AnimationMixerPlayable;

// The motion set mixers of a state machine, one per motion set (see StateMachine.h for their ports).
struct StateMachineMotionSetMixers
{
    AnimationMixerPlayable* const* m_Mixers = nullptr;
    uint32_t m_Count = 0;
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    int32_t m_CurrentStateMessage = kStateMachineMessageNone;
    int32_t m_NextStateMessage = kStateMachineMessageNone;
    StateMachineMotionSetMixers* m_MotionSetMixers = nullptr; // set by the controller playable
    bool m_PoseCapture = false;
    bool m_Interrupted = false;
    bool m_ClipsRebound = false;
};

struct StateMachineWorkspace
{
    uint32_t m_MotionSetCount = 0;
    BlendTreeInput** m_BlendTreeInputs = nullptr;
    BlendTreeOutput** m_BlendTreeOutputs = nullptr;
    BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
    const ValueArrayConstant* m_ValuesConstant = nullptr; // set by the controller playable each frame
    uint8_t* m_TriggerResetFlags = nullptr;               // the controller playable's, one per bool slot
    uint32_t m_ClipSlotCount = 0;
};

// The largest node count of any blend tree of any state and motion set of the state machine.
uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& stateMachine);

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, RuntimeAllocator& allocator);
StateMachineOutput* CreateStateMachineOutput(RuntimeAllocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t clipSlotCount,
                                                   RuntimeAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeAllocator& allocator);
