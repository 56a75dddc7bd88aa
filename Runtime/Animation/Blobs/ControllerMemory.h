#pragma once
// The mutable state of a controller playable in blob shape (fixed fields, counts and OffsetPtr
// links) so that it compacts into one block a recording copies and playback restores: the
// ControllerMemory with one StateMachineMemory per state machine, its layer weights and its
// parameter values. Beside it the scratch a controller's evaluation works in (workspace, go-to-
// state requests), plain pointers, never copied. All of it comes from the owner's allocator
// (a label allocator of "Animation"), which does not fail.
#include "Runtime/Animation/Blobs/ControllerConstant.h"

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    int32_t m_CurrentStateIndex = 0;
    int32_t m_NextStateIndex = 0;
    int32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    int32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_MotionSetCount, m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
        TransferBlob(transfer, m_CurrentStateIndex, "m_CurrentStateIndex");
        TransferBlob(transfer, m_NextStateIndex, "m_NextStateIndex");
        TransferBlob(transfer, m_ExitStateIndex, "m_ExitStateIndex");
        TransferBlob(transfer, m_TransitionIndex, "m_TransitionIndex");
        TransferBlob(transfer, m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
        TransferBlob(transfer, m_TransitionType, "m_TransitionType");
        TransferBlob(transfer, m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        TransferBlob(transfer, m_NextStatePreviousTime, "m_NextStatePreviousTime");
        TransferBlob(transfer, m_CurrentStateDuration, "m_CurrentStateDuration");
        TransferBlob(transfer, m_NextStateDuration, "m_NextStateDuration");
        TransferBlob(transfer, m_ExitStateDuration, "m_ExitStateDuration");
        TransferBlob(transfer, m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        TransferBlob(transfer, m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        TransferBlob(transfer, m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        TransferBlob(transfer, m_TransitionStartTime, "m_TransitionStartTime");
        TransferBlob(transfer, m_TransitionTime, "m_TransitionTime");
        TransferBlob(transfer, m_TransitionDuration, "m_TransitionDuration");
        TransferBlob(transfer, m_TransitionOffset, "m_TransitionOffset");
        TransferBlob(transfer, m_InInterruptedTransition, "m_InInterruptedTransition");
        TransferBlob(transfer, m_InTransition, "m_InTransition");
        TransferBlob(transfer, m_InDynamicTransition, "m_InDynamicTransition");
        TransferBlob(transfer, m_ActiveGotoState, "m_ActiveGotoState");
        TransferBlob(transfer, m_FixedTransition, "m_FixedTransition");
        TransferBlob(transfer, m_CleanAfterTransition, "m_CleanAfterTransition");
        TransferBlob(transfer, m_ResetPlayableGraph, "m_ResetPlayableGraph");
    }
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
        TransferBlobArray(transfer, m_LayerCount, m_LayerWeights, "m_LayerWeights");
        TransferBlob(transfer, m_Values, "m_Values");
        TransferBlob(transfer, m_FirstEval, "m_FirstEval");
        TransferBlob(transfer, m_InPlayback, "m_InPlayback");
    }
};

// The avatar evaluation's state (its use is the avatar pipeline's); 16-aligned.
struct AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_AvatarX, "m_AvatarX");
        TransferBlob(transfer, m_LeftFootX, "m_LeftFootX");
        TransferBlob(transfer, m_RightFootX, "m_RightFootX");
        TransferBlob(transfer, m_Pivot, "m_Pivot");
        TransferBlob(transfer, m_PivotWeight, "m_PivotWeight");
        TransferBlob(transfer, m_FirstEval, "m_FirstEval");
        TransferBlob(transfer, m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    }
};

struct StateMachineWorkspace;
struct StateMachineOutput;

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    StateMachineOutput** m_StateMachineOutput = nullptr;
    uint8_t* m_ValueFlags = nullptr; // one per bool or trigger value
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetWeights = nullptr; // as many as the largest motion set count
};

struct GotoStateRequest
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_FixedTimeOffset = 0.0f;
    bool m_Fixed = false;
};

struct ControllerRequests
{
    float m_TimeScale = 1.0f;
    GotoStateRequest* m_GotoStateRequests = nullptr; // one per layer, null without layers
};

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeAllocator& allocator);
// Piece by piece; not for a compacted copy, which is one block.
void DestroyControllerMemory(ControllerMemory* memory, RuntimeAllocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeAllocator& allocator);
ControllerRequests* CreateControllerRequests(const ControllerConstant& constant, RuntimeAllocator& allocator);
void DestroyControllerRequests(ControllerRequests* requests, RuntimeAllocator& allocator);

// A controller constant whose arrays hold offsets to the given records (a null pointer stays a
// 0 offset); its destruction frees only the header's own arrays and record.
ControllerConstant* CreateControllerConstantHeader(uint32_t layerCount, LayerConstant* const* layers,
                                                   uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                                   ValueArrayConstant* values, ValueArray* defaultValues,
                                                   RuntimeAllocator& allocator);
void DestroyControllerConstantHeader(ControllerConstant* header, RuntimeAllocator& allocator);
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, RuntimeAllocator& allocator);
