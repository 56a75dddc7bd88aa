#pragma once
// The playable that runs an animator controller: it owns a layer mixer at its input 0 with, per
// layer, a motion set mixer whose ports hold the current state's mixer, the next state's and a
// spare pose playable; each state mixer has one clip playable per clip slot of its state machine
// and a pose playable last. Once per frame while playing it evaluates the controller's state
// machines over that graph, then sets the layer mixer's weights and additive flags from the layers.
//
// AnimatorControllerServices lets a test stand in for parts of the evaluation (one state machine,
// whether the update goes on, which parameters curves drive); an unset service is the real one.
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/Blobs/ControllerMemory.h"
#include "Runtime/Animation/Controller/StateMachine.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/UserList.h"

class MonoBehaviour;
class RuntimeAnimatorController;

// The behaviour messages, one bit each, and the script message slots their methods fill.
inline constexpr int32_t kStateMachineBehaviourMessageFirstSlot = 22;
inline constexpr const char* kStateMachineBehaviourMessageNames[7] = {
    "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter",
    "OnStateMachineExit"};
// Fills script message slots 22 to 28; before any script's record is built.
void RegisterStateMachineBehaviourMessages();

struct AnimatorControllerServices
{
    void* context = nullptr;
    // Evaluates state machine index with the time step, the motion-set weights and the main layer.
    void (*evaluateStateMachine)(void* context, uint32_t index, float deltaTime, const float* motionSetWeights,
                                 uint32_t mainLayer, ValueArray& values, StateMachineMemory& memory,
                                 StateMachineOutput& output, StateMachineWorkspace& workspace) = nullptr;
    // False: the update stops after the state machine just evaluated (the controller went away).
    bool (*shouldContinue)(void* context) = nullptr;
    bool (*isMultiThreaded)(void* context) = nullptr;
    // Whether a curve of the controller's clips drives the parameter at this value index.
    bool (*isParameterCurveDriven)(void* context, int valueIndex) = nullptr;
};

inline constexpr int32_t kParameterNotInitialized = 8;
inline constexpr int32_t kParameterNotFound = 4;
inline constexpr int32_t kParameterCurveDriven = 16;
inline constexpr int32_t kParameterDone = 1;
inline constexpr int32_t kParameterTypeMismatch = 2;

// Logs one warning per failure bit of a parameter operation's result; name is the parameter's
// name, or "Hash <id>" for the id forms.
void ReportParameterResult(int32_t result, const char* name);
core::string ParameterHashName(uint32_t id);

class AnimatorControllerPlayable : public AnimationPlayable, public StateMachineBehaviourContext
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    bool IsScriptFree() const override;
    ScriptingClassPtr GetKindScriptClass(const AnimationScriptingClasses& classes) const override;
    void PrepareFrame(const FrameData& frame, Playable* parent) override;
    // The frame update: rebinds a controller whose constant changed, then (unless playing back a
    // recording, or when forced) evaluates the state machines with the frame's delta time.
    void PrepareController(const FrameData& frame, Playable* parent, bool force);
    void OnDestroy() override;
    void CheckControllerChanged() override;
    void SetPlayState(int32_t state) override { m_ControllerPlayState = state; }
    int32_t GetPlayState() const override { return m_ControllerPlayState; }

    void RefreshEvaluation(const AnimationEvaluationInput& input, EvaluationOutput* valueSet) override;
    void CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& playables) override;

    // Takes the controller's compiled constant (null drops it): makes the controller memory and
    // workspace and the graph of its layers.
    void SetControllerConstant(const ControllerConstant* constant);
    void SetServices(const AnimatorControllerServices& services) { m_Services = services; }
    // Binds the controller (when it differs from the bound one): its constant when it has one,
    // else a warning and no runtime records. Null unbinds.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    // Binds another controller over the same compiled constant (an override of the bound one)
    // without touching the controller memory, so every layer keeps its state; a controller with
    // another constant binds as SetAnimatorController does.
    void ReplaceAnimatorController(RuntimeAnimatorController* controller);
    // Destroying the playable then drops the controller and releases its runtime records first.
    void SetReleaseOnDestroy(bool release) { m_ReleaseOnDestroy = release; }
    RuntimeAnimatorController* GetAnimatorController() const;
    // The bound controller's name of layer and of hash; "" for an invalid layer or no controller.
    core::string GetLayerName(int32_t layer) const;
    core::string ResolveHash(uint32_t hash) const;

    bool IsInitialized() const { return m_Memory != nullptr; }
    bool HasBindings() const { return m_Bound != 0; }
    int32_t IsParameterControlledByCurve(uint32_t id) const;

    // The parameter operations: a result code (kParameter...), getters giving 0 or false when it
    // is not kParameterDone. SetBool and GetBool take triggers too. With report set, a failure is
    // logged under the name "Hash <id>" (the controller playable's own script calls report; the
    // Animator's forwards do not).
    int32_t GetFloat(uint32_t id, float& value, bool report = false) const;
    int32_t SetFloat(uint32_t id, float value, bool report = false);
    int32_t GetInteger(uint32_t id, int32_t& value, bool report = false) const;
    int32_t SetInteger(uint32_t id, int32_t value, bool report = false);
    int32_t GetBool(uint32_t id, bool& value, bool report = false) const;
    int32_t SetBool(uint32_t id, bool value, bool report = false);
    int32_t SetTrigger(uint32_t id, bool report = false) { return SetBool(id, true, report); }
    int32_t ResetTrigger(uint32_t id, bool report = false) { return SetBool(id, false, report); }

    // Layers. Not initialized: every index is invalid, silently; otherwise an index outside the
    // layers is warned about ("Invalid Layer Index '<n>'") when report is set.
    int32_t GetLayerCount() const;
    bool ValidateLayerIndex(int32_t layer, bool report = false) const;
    // The first layer bound to the CRC-32 of the name's first 128 characters; -1 for none.
    int32_t GetLayerIndex(const char* name) const;
    // An invalid layer weighs 1 when it is layer 0, else 0.
    float GetLayerWeight(int32_t layer, bool report = false) const;
    void SetLayerWeight(int32_t layer, float weight, bool report = false);
    // False for an invalid layer.
    bool IsInTransition(int32_t layer) const;
    // Whether a state of the layer's state machine has id as its full path, path or name id.
    bool HasState(int32_t layer, uint32_t id) const;

    // Asks the layer's state machine to go to state id on its next evaluation (layer -1: the
    // first layer owning a state machine with that state). A time of -infinity (the scripts'
    // default) is 0 and leaves the current state playing when not in transition. False when the
    // request is refused (warned about when report is set).
    bool GotoState(int32_t layer, uint32_t id, float time, float transitionDuration, float transitionTime,
                   bool fixed, bool report = false);
    // which 0: the current state, 1: the next one (only in transition), 2: the exit state. False,
    // writing nothing, for an invalid layer or no such state.
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    // False, writing nothing, when the layer is not in transition.
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    // The script forms of GotoState: a cross-fade over duration (normalized or fixed time), a
    // play without one; transition time 0.
    bool CrossFade(uint32_t id, float duration, int32_t layer, float normalizedTime, bool report = false)
    {
        return GotoState(layer, id, normalizedTime, duration, 0.0f, false, report);
    }
    bool CrossFadeInFixedTime(uint32_t id, float duration, int32_t layer, float fixedTime, bool report = false)
    {
        return GotoState(layer, id, fixedTime, duration, 0.0f, true, report);
    }
    bool Play(uint32_t id, int32_t layer, float normalizedTime, bool report = false)
    {
        return GotoState(layer, id, normalizedTime, 0.0f, 0.0f, false, report);
    }
    bool PlayInFixedTime(uint32_t id, int32_t layer, float fixedTime, bool report = false)
    {
        return GotoState(layer, id, fixedTime, 0.0f, 0.0f, true, report);
    }
    // One record per parameter of the constant, in order, named through the bound controller;
    // empty when not initialized.
    std::vector<AnimatorControllerParameter> GetParameters() const;
    // The layer's pending go-to-state request (the state machine evaluation consumes it).
    GotoStateRequest* GetGotoStateRequest(int32_t layer) const;

    // One step of the controller's state machines (the frame update calls it).
    void EvaluateStateMachines(float deltaTime);

    // The clip infos of the layer's current state (current set) or next state: the count of its
    // weighted clip playables, and per weighted clip its instance id and its weight in the layer.
    // The current state's infos fail during an interrupted transition.
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, std::vector<AnimatorClipInfo>& infos) const;
    // The motion set mixer the layer plays through; null for an invalid layer or before the graph.
    AnimationMixerPlayable* GetMotionSetMixer(int32_t layer) const;

    // The state machine's view of this playable.
    bool IsControllerValid() const override { return IsInitialized(); }
    bool HasBuiltGraph() const override { return !m_MotionSetMixers.empty(); }
    void SendStateMachineMessage(int32_t message, uint32_t fullPathID, int32_t layerIndex) override;

    // State machine behaviours. Instantiation (once, while the list is empty) lists per slot of
    // the controller's behaviour list the behaviour a message reaches: the asset itself when its
    // class is shared between animators (or it has no script), else a copy hidden and not saved
    // (hide flags 0x3d). Owner is the object whose scripting object every message passes first.
    // False when no behaviour is listed here or below.
    bool InstantiateBehaviours(Object* owner);
    bool HasStateMachineBehaviours() const override;
    // Destroys the copies made here (shared ones and assets listed as they are stay) and empties
    // the list.
    void DestroyBehaviours();
    const std::vector<InstanceID>& GetBehaviourInstanceIDs() const { return m_Behaviours; }
    // False when every listed slot is empty (instance id 0): no message can reach a behaviour, so
    // the Animator's message walks skip this playable.
    bool HasBehaviourObjects() const { return m_HasBehaviourObjects; }
    // Where that answer lives, beside the memory pointer: for the Animator's prefetch of what its
    // main-thread steps read of a playable without behaviours.
    const void* BehaviourObjectsFlagAddress() const { return &m_HasBehaviourObjects; }
    const void* MemoryPointerAddress() const { return &m_Memory; }
    // The listed behaviours whose class is klass or derives from it: the first, or all in order.
    MonoBehaviour* GetBehaviour(ScriptingClassPtr klass) const;
    std::vector<InstanceID> GetBehaviours(ScriptingClassPtr klass) const;
    // Calls message (one bit of kStateMachineBehaviourMessage...) on the enabled behaviours the
    // controller's table attaches to (state, layer); true when one call finished without an
    // exception. An unknown bit is warned about and calls nothing.
    bool SendStateMessage(const AnimatorStateInfo& state, int32_t layer, int32_t message);
    bool SendStateMachineMessage(uint32_t fullPathID, int32_t layer, int32_t message);

    const ControllerConstant* GetControllerConstant() const { return m_Constant; }
    ControllerMemory* GetMemory() const { return m_Memory; }
    // The playable's speed is its controller's time scale: it multiplies the delta time of every
    // state machine evaluation. Kept across a change of controller.
    void SetSpeed(float speed)
    {
        m_Speed = speed;
        if (m_Requests != nullptr)
            m_Requests->m_TimeScale = speed;
    }
    float GetSpeed() const { return m_Speed; }
    // Recording and playback (AnimatorControllerPlayableRecording.cpp): the memory becomes one
    // compact block whose size is kept (the pieces are freed); restoring copies a recorded compact
    // memory into it, in a new block when it does not fit, and marks it played back. False when
    // there is no memory or no block could be had.
    bool CompactMemory();
    bool RestoreMemory(const ControllerMemory& recorded, size_t recordedSize);
    size_t GetCompactedMemorySize() const { return m_CompactedMemorySize; }
    // The constant the memory was made for (a recorded memory fits only the same one).
    const ControllerConstant* GetBoundConstant() const { return m_Constant; }
    ControllerWorkspace* GetWorkspace() const { return m_Workspace; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    uint8_t* GetTriggerConsumedMarks() const { return m_Workspace != nullptr ? m_Workspace->m_ValueFlags : nullptr; }

private:
    // The parameter's value constant, or null with the failure code in result.
    const ValueConstant* FindParameter(uint32_t id, bool setter, int32_t& result) const;
    // The layer's state machine memory and constant; null for a layer not validated.
    const StateMachineMemory* LayerStateMachineMemory(int32_t layer) const;
    // The state mixer port of the layer's current (or next) state; -1 for none.
    int StateMixerPort(int32_t layer, bool current) const;
    bool IsCurveDriven(int valueIndex) const;
    // Fills the curve marks below from the controller's animation set; false without a set.
    bool ResolveCurveMarks(RuntimeAnimatorController& controller) const;
    bool DispatchBehaviourMessage(uint32_t stateID, int32_t layer, int32_t message, bool stateMessage,
                                  const AnimatorStateInfo* state);
    const AnimationSet* GetAnimationSet() const;
    bool ValidateGotoState(int32_t& layer, uint32_t id, bool report) const;
    void ReleaseController();
    void BuildGraph();
    void DestroyGraph();

    void BindController();
    // Main thread (the parameter calls): drops or rebinds a constant whose controller went away.
    void RebindLostController() const;

    const ControllerConstant* m_Constant = nullptr;
    // The constant's parameters, found once when it is bound: the parameter calls scan them.
    const ValueConstant* m_Parameters = nullptr;
    uint32_t m_ParameterCount = 0;
    InstanceID m_Controller = 0;
    // The bound controller resolved once, for the parameter calls: it holds only while the link
    // into the controller's user list stands (the controller's cleanup or destruction drops it).
    RuntimeAnimatorController* m_ResolvedController = nullptr;
    UserList m_ControllerLink{nullptr};
    ControllerMemory* m_Memory = nullptr;
    // Beside the memory: the Animator's every-frame steps read both.
    bool m_HasBehaviourObjects = false;
    size_t m_CompactedMemorySize = 0; // 0 while the memory is in pieces
    ControllerWorkspace* m_Workspace = nullptr;
    ControllerRequests* m_Requests = nullptr;
    float m_Speed = 1.0f;
    AnimatorControllerServices m_Services;
    // For the parameter calls (main thread): per value index of the bound controller's animation
    // set, the float curve driving it or -1; kept while the controller and its animation set
    // version stay, so a setter reads no bindings. Never taken from a missing set.
    mutable const RuntimeAnimatorController* m_CurveMarksController = nullptr;
    mutable uint32_t m_CurveMarksVersion = 0;
    mutable const int32_t* m_CurveMarks = nullptr;
    // The animation set version the clip playables were last bound from; 0 before the first.
    uint32_t m_ClipSetVersion = 0;
    mutable uint32_t m_CurveMarkCount = 0;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr; // owned, with everything below it
    // Per state machine, its motion set mixers (owned by the layer mixer) and the view of them its
    // output hands the evaluation.
    std::vector<std::vector<AnimationMixerPlayable*>> m_MotionSetMixers;
    std::vector<StateMachineMotionSetMixers> m_MotionSetMixerViews;
    int32_t m_ControllerPlayState = 1;
    bool m_ReleaseOnDestroy = false;
    std::vector<InstanceID> m_Behaviours;
    std::vector<uint8_t> m_BehaviourCopies; // per listed behaviour: 1 for a copy made here
    InstanceID m_BehaviourOwner = 0;
};
