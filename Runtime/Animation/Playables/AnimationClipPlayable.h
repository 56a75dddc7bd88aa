#pragma once
// A playable that samples one AnimationClip: its time moves once per frame while it plays (by the
// frame's step times its speed) or by SetTime, and it evaluates the clip's muscle data at that
// time through the value mapping of the clip's entry in the bound animation set.
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipMotion.h"
#include "Runtime/Animation/Evaluation/ClipValues.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"

struct StateMachineMemory;

// What a controller's state machine writes on the clip playables of a state each frame beside the
// state info, speed and cycle offset.
struct AnimationClipStateData
{
    float m_ClipTime = 0.0f;
    float m_PreviousClipTime = 0.0f;
    int32_t m_MessageCode = 0x80;
    int32_t m_FirstEval = 0;
    const StateMachineMemory* m_Memory = nullptr;
    bool m_Mirror = false;
    bool m_IKOnFeet = false;
    bool m_WriteDefaults = true;
};

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    void SetDuration(double duration) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }
    void PrepareFrame(const FrameData& frame, Playable* parent) override;
    void OnDestroy() override;

    void BindToAnimationSet(const PlayableEvaluationConstant& constant) override;
    void Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                  EvaluationOutput& output) override;
    void CollectAnimationClips(std::vector<AnimationClip*>& clips) override;
    void CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events) override;
    void ReleaseBindings() override;
    AnimationClip* GetAnimationClip() const override { return m_Clip; }
    void SetEventFlags(uint32_t flags) override { m_EventFlags = flags; }

    ScriptingClassPtr GetKindScriptClass(const AnimationScriptingClasses& classes) const override;

    void SetClip(AnimationClip* clip);
    float GetPreviousTime() const { return m_PreviousTime; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetSpeed() const { return m_Speed; }
    int32_t GetStartState() const { return m_StartState; }
    uint32_t GetEventFlags() const { return m_EventFlags; }
    void SetUndrivenValuesAbsent(bool absent) { m_UndrivenValuesAbsent = absent; }
    void SetApplyFootIK(bool apply) { m_ApplyFootIK = apply; }
    bool GetApplyFootIK() const { return m_ApplyFootIK != 0; }
    void SetTimeFactor(float factor) { m_TimeFactor = factor; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    // The clip sampling's own time flags and the root motion's start offset, handed on as set.
    void SetTimeFlags(uint8_t flags) { m_TimeFlags = flags; }
    uint8_t GetTimeFlags() const { return m_TimeFlags; }
    void SetRemoveStartOffset(bool remove) { m_RemoveStartOffset = remove; }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset != 0; }
    AnimatorStateInfo& GetStateInfo() { return m_StateInfo; }
    void SetExitState(const StateMachineMemory* exitState) { m_ExitState = exitState; }
    const ClipMemory* GetClipMemory() const { return m_ClipMemory; }
    AnimationClipStateData& GetStateData() { return m_StateData; }

private:
    void ReleaseBoundClip();

    // Bound clip data.
    const ClipMuscleConstant* m_BoundConstant = nullptr;
    const AnimationSet::Clip* m_BoundEntry = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_TimeFactor = 1.0f;
    float m_CycleOffset = 0.0f;
    uint8_t m_TimeFlags = 0;
    uint8_t m_UndrivenValuesAbsent = 1;
    int32_t m_StartState = 0; // 0 before time moved, 1 the first frame with a step, 2 after
    uint32_t m_EventFlags = kAnimationEventFlagOutsideStateMachine;
    const StateMachineMemory* m_ExitState = nullptr;
    AnimatorStateInfo m_StateInfo;
    AnimationClipStateData m_StateData;
    AnimationClip* m_Clip = nullptr;
    float m_Speed = 1.0f;
    uint8_t m_ApplyFootIK = 1;
    uint8_t m_RemoveStartOffset = 0;
    uint32_t m_LastPreparedFrame = 0;
};
