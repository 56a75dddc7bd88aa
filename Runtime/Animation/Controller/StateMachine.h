#pragma once
// One frame of a controller's state machine: advances the current state's normalized time,
// applies a pending go-to-state request, searches and tests transitions (any-state, the current
// state's and, while a transition runs, the destination's), follows entry and exit selectors,
// consumes triggers, advances and ends transitions and handles their interruption. It decides
// what plays, when and how strongly by writing the playables the controller built per motion set:
// a motion set mixer whose port 0 plays the current state, port 1 the next and port 2 parks the
// spare pose playable (or, while interrupted, the interrupted state's mixer); each state mixer has
// one clip playable per clip slot and a pose playable last.
#include "Runtime/Animation/Controller/StateMachineRecords.h"

class AnimationClip;
struct AnimationSet;
struct GotoStateRequest;

inline constexpr int32_t kStateMachineMessageEnter = 0x19;  // enter, move, IK
inline constexpr int32_t kStateMachineMessageExit = 0x1a;   // exit, move, IK
inline constexpr int32_t kStateMachineMessageUpdate = 0x1c; // update, move, IK
inline constexpr int32_t kStateMachineMessageMachineEnter = 0x20;
inline constexpr int32_t kStateMachineMessageMachineExit = 0x40;

// The controller playable's side of the behaviour messages of selector states: whether it is
// still valid (a behaviour script may destroy it) and the synchronous dispatch.
class StateMachineBehaviourContext
{
public:
    virtual ~StateMachineBehaviourContext() = default;
    virtual bool IsControllerValid() const = 0;
    virtual bool HasBuiltGraph() const = 0;
    virtual void SendStateMachineMessage(int32_t message, uint32_t fullPathID, int32_t layerIndex) = 0;
};

struct StateMachineClipOverride
{
    int32_t m_OriginalInstanceID = 0;
    AnimationClip* m_Replacement = nullptr;
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const StateMachineClipOverride* m_ClipOverrides = nullptr; // null for a plain controller
    uint32_t m_ClipOverrideCount = 0;
    const AnimationSet* m_AnimationSet = nullptr;
    float m_TimeScale = 1.0f;
    ValueArray* m_Values = nullptr;
    const float* m_MotionSetWeights = nullptr;
    GotoStateRequest* m_GotoStateRequest = nullptr;
    int32_t m_FirstEval = 0;
    StateMachineBehaviourContext* m_BehaviourContext = nullptr;
    int32_t m_LayerIndex = 0;
    RuntimeAllocator* m_Allocator = nullptr;
};

void EvaluateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace);

int32_t FindStateIndex(const StateMachineConstant& stateMachine, uint32_t id);
const TransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine,
                                              const StateMachineMemory& memory);
inline bool IsAnyStateTransition(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSetIndex);
bool IsBehaviourContextLost(const StateMachineInput& input);

struct TransitionTestResult
{
    bool m_Passes = false;
    float m_Overshoot = 0.0f;
};

// The exit-time window test and the conditions, in the values of the workspace's constant.
TransitionTestResult TestTransition(const TransitionConstant& transition, float previousTime,
                                    float currentTime, const ValueArrayConstant* valuesConstant,
                                    const ValueArray* values);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant,
                       const ValueArray* values);
