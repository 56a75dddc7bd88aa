#pragma once
// The playables that produce animation: every one evaluates into an EvaluationOutput, and the
// walks of the graph (binding, evaluation, clip and event gathering) go from a playable to its
// animation inputs. The animation input at a port is the playable held there when it is an
// animation playable, else the first animation playable down the chain of input ports 0 below it;
// a generic playable between two animation playables is looked through by its first input.
//
// Animation playables come from the "Director" label (the director deletes the ones it owns);
// the memory they own for evaluation comes from the "Animation" label through m_Allocator.
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/Evaluation/EvaluationOutput.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Director/Playable.h"

#include <vector>

class AnimationClip;
class AnimatorControllerPlayable;
struct AnimationScriptingClasses;
class RuntimeAnimatorController;
class UserList;

// What every playable of one evaluation reads: the bound constant, the default values and what
// the evaluation must produce besides the values.
struct AnimationEvaluationInput
{
    const PlayableEvaluationConstant* m_Constant = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    bool m_RootMotion = false;
    bool m_HumanPose = false;
    bool m_NoBasePose = false; // the layers affect the mass center: outputs carry no base pose
};

// What a parent hands down to the input it evaluates.
struct AnimationEvaluationState
{
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 0.0f;
    bool m_Additive = false;
    const HumanPoseMask* m_HumanMask = nullptr; // null: the full mask
    const ValueArray* m_DefaultValues = nullptr; // null: the input's
    bool m_KeepUnweighted = false;               // FinishAnimationOutput leaves the motion sums as they are
    float m_MotionWeight = 1.0f;
};

// One clip that played in an evaluation, for the Animator to fire its events later.
struct AnimationClipEventRecord
{
    AnimationClip* m_Clip = nullptr;
    AnimatorStateInfo m_StateInfo;
    AnimatorClipInfo m_ClipInfo;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Cycle = 0.0f;
    float m_PreviousCycle = 0.0f;
};

inline constexpr uint32_t kAnimationEventFlagFirstFrame = 1;
inline constexpr uint32_t kAnimationEventFlagToClipEnd = 2;
inline constexpr uint32_t kAnimationEventFlagOutsideStateMachine = 0x80;

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override = default;

    static void* operator new(size_t size);
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void* memory);
    static void operator delete(void*, void*) {}

    void OnDestroy() override;
    bool SetInputConnection(Playable* source, int port) override;
    // Without a managed instance the class of its kind from the animation scripting classes; a
    // cast to that class or to AnimationPlayable succeeds.
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfClass(ScriptingClassPtr klass) const override;
    virtual ScriptingClassPtr GetKindScriptClass(const AnimationScriptingClasses& classes) const;

    virtual void BindToAnimationSet(const PlayableEvaluationConstant& constant);
    virtual void Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                          EvaluationOutput& output);
    virtual const char* GetTypeName() const { return "AnimationPlayable"; }
    virtual void CollectAnimationClips(std::vector<AnimationClip*>& clips);
    virtual void RefreshEvaluation(const AnimationEvaluationInput& input, EvaluationOutput* valueSet);
    virtual void CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events);
    virtual void CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& playables);
    virtual void StateMachineBehavioursStep();
    virtual void ReleaseBindings();
    virtual void LinkControllerUsers(UserList& users);
    virtual bool HasChanged() const;
    virtual bool HasRootMotionOffset() const;
    virtual bool UsesController(const RuntimeAnimatorController* controller) const;
    // Whether a controller playable here or below lists state machine behaviours.
    virtual bool HasStateMachineBehaviours() const;
    // Controller playables below rebind when their controller's constant changed.
    virtual void CheckControllerChanged();
    virtual AnimationClip* GetAnimationClip() const { return nullptr; }
    virtual void SetEventFlags(uint32_t) {}
    virtual void DestroySubtree(RuntimeAllocator& allocator);
    virtual void DestroyInto(RuntimeAllocator& allocator);

    // The animation input at a port, or null.
    AnimationPlayable* GetAnimationInput(int port) const;

    bool IsBound() const { return m_Bound != 0; }
    bool GetChanged() const { return m_Changed != 0; }
    bool GetRefreshNeeded() const { return m_RefreshNeeded != 0; }
    bool GetRebindNeeded() const { return m_RebindNeeded != 0; }
    void SetRefreshNeeded(bool value) { m_RefreshNeeded = value; }
    void ClearChanged() { m_Changed = 0; }
    void SetRebindNeeded(bool value) { m_RebindNeeded = value; }

    // The connections the animation system makes while it builds graphs: the changed flags of both
    // ends are cleared afterwards.
    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    static void Disconnect(Playable* playable, int inputPort);

    // Whole-graph walks of the Animator: bind the playable then its inputs; release the inputs
    // (OnDestroy) first, then the playable.
    static void BindGraph(AnimationPlayable& root, const PlayableEvaluationConstant& constant);
    static void ReleaseGraph(AnimationPlayable& root);
    // The root search: up through output port 0 while each playable has at most one output and
    // stays of this kind; the last one, whose output 0 is empty. Null once the chain leaves the kind.
    static Playable* FindChainRoot(Playable* from, int32_t kind);

protected:
    uint8_t m_Changed = 0;
    LabelAllocator m_Allocator{kMemAnimation};
    uint8_t m_Bound = 0;
    uint8_t m_RefreshNeeded = 0;
    uint8_t m_RebindNeeded = 0;
};

// The input's default values unless the state names its own.
inline const ValueArray* EffectiveDefaults(const AnimationEvaluationInput& input, const AnimationEvaluationState& state)
{
    return state.m_DefaultValues != nullptr ? state.m_DefaultValues : input.m_DefaultValues;
}
const HumanPoseMask& FullHumanPoseMask();
// The "TempAlloc" label: what one evaluation needs only while it runs.
LabelAllocator& AnimationTempAllocator();
inline const HumanPoseMask& EffectiveHumanMask(const AnimationEvaluationState& state)
{
    return state.m_HumanMask != nullptr ? *state.m_HumanMask : FullHumanPoseMask();
}

// Before and after the Animator evaluates the root of its graph. Reset also stands for an output
// that carries no values: the mask cleared, root motion and human poses reset as the input asks.
void ResetAnimationOutput(const AnimationEvaluationInput& input, EvaluationOutput& output);
void FinishAnimationOutput(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                           EvaluationOutput& output);
