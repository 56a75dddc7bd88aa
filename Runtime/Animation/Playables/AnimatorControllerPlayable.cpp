/*
 * Runs an animator controller inside a playable graph: it binds the controller's constant data,
 * creates memory, a workspace and requests for this instance, and builds a tree of mixers and clip
 * playables that the state machines steer. Binding goes through BindController to
 * SetControllerConstant, which first releases what was bound before and ends by building the tree.
 * A frame goes from PrepareFrame through PrepareController to EvaluateStateMachines, which steps
 * the machines, resets consumed triggers and writes the layer weights into the tree. Parameter,
 * layer and go-to-state calls work on the same memory and requests between frames, so what a
 * script sets is picked up by the next evaluation. State machine behaviours are held by instance
 * ID in the order of the controller's list, and messages find them through index ranges sorted by
 * state and layer.
 */
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Controller/StateMachine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace
{
// The playables of a controller's own graph come from the label the director frees them with.
LabelAllocator& GraphAllocator()
{
    // A function-local static, so one allocator instance serves the nodes of every controller
    // playable. NewGraphPlayable takes memory from it and DestroyGraph hands the same instance to
    // DestroySubtree; the two must stay paired.
    static LabelAllocator allocator(kMemDirector);
    return allocator;
}

template <typename T>
T* NewGraphPlayable()
{
    // Placement new on 16-byte aligned memory from the director's label. A plain delete would not
    // match this allocation, which is why the tree is taken down with DestroySubtree and this
    // allocator.
    T* playable = new (GraphAllocator().Allocate(sizeof(T), 16)) T();
    playable->SetCapabilityFlags(7);
    return playable;
}

uint32_t BoolValueCount(const ControllerMemory& memory)
{
    // Memory may exist without a value array. Zero then keeps the flag fill and the trigger reset
    // in EvaluateStateMachines from touching anything.
    return memory.m_Values.IsNull() ? 0 : memory.m_Values->m_BoolValues.size();
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    SetCapabilityFlags(3); // inputs may not be changed, weights may not be set
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ReleaseController();
}

// A resolved controller answers for itself. Without one the host's callback is asked, and a
// missing callback counts as not script free. In both cases a bound constant is required first.
bool AnimatorControllerPlayable::IsScriptFree() const
{
    if (RuntimeAnimatorController* controller = GetAnimatorController())
        return m_Constant != nullptr && controller->IsMultiThreaded();
    return m_Constant != nullptr && m_Services.isMultiThreaded != nullptr && m_Services.isMultiThreaded(m_Services.context);
}

AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    // m_LayerMixer may still name a node that was destroyed elsewhere, so it is merely compared
    // with input 0 here and not dereferenced. Code that wants the mixer should come through this
    // method and handle null instead of using the field.
    return GetInputCount() > 0 && GetInput(0) == m_LayerMixer ? m_LayerMixer : nullptr;
}

void AnimatorControllerPlayable::SetControllerConstant(const ControllerConstant* constant)
{
    // Has to run before the assignment: it frees the old memory, workspace and requests and also
    // sets m_Constant to null, which would wipe out a pointer stored earlier.
    ReleaseController();
    m_Constant = constant;
    if (constant == nullptr)
        return;
    if (!constant->m_Values.IsNull())
    {
        // Points into the constant itself, so the cached array is valid just as long as this
        // constant stays bound; ReleaseController resets it together with m_Constant.
        m_Parameters = constant->m_Values->m_ValueArray.begin();
        m_ParameterCount = m_Parameters != nullptr ? constant->m_Values->m_ValueArray.size() : 0;
    }
    m_Requests = CreateControllerRequests(*constant, m_Allocator);
    // The requests are created afresh with each binding, so a speed set on the playable earlier
    // has to be copied in again. EvaluateStateMachines takes the time scale from the requests, not
    // from m_Speed.
    if (m_Requests != nullptr)
        m_Requests->m_TimeScale = m_Speed;
    m_Memory = CreateControllerMemory(*constant, m_Allocator);
    m_Workspace = CreateControllerWorkspace(*constant, m_Allocator);
    // Comes last because building reads the clip slot counts from the workspace, writes to the
    // state machine memory and stores pointers in the workspace's outputs.
    BuildGraph();
}

void AnimatorControllerPlayable::ReleaseController()
{
    // The graph goes before the workspace: DestroyGraph walks the workspace's outputs to clear
    // their pointers to the mixer views.
    DestroyGraph();
    DestroyControllerWorkspace(m_Workspace, m_Allocator);
    if (m_CompactedMemorySize != 0)
        m_Allocator.Deallocate(m_Memory); // one block since it was compacted
    else
        DestroyControllerMemory(m_Memory, m_Allocator);
    // Doubles as the flag for how m_Memory has to be freed. Left nonzero, it would send the next
    // controller's memory, made by CreateControllerMemory, down the single-block path.
    m_CompactedMemorySize = 0;
    DestroyControllerRequests(m_Requests, m_Allocator);
    m_Requests = nullptr;
    m_Workspace = nullptr;
    m_Memory = nullptr;
    m_Constant = nullptr;
    m_Parameters = nullptr;
    m_ParameterCount = 0;
    // Zero means that no set version has been recorded yet, so the first evaluation after a
    // binding stores the version without forcing the clips to be bound again.
    m_ClipSetVersion = 0;
}

// Builds the tree from this playable down: layer mixer, one motion set mixer for each layer, two
// state mixers and a spare pose below that, and clips plus a final pose below each state mixer.
// With 3 clip slots a state mixer gets 4 inputs, clips at 0 to 2 and the pose at 3, so that layer
// adds 12 nodes: 1 motion set mixer, 2 state mixers, 6 clips and 3 poses. Once a constant is
// bound, memory and workspace must exist, as both are dereferenced without a check.
void AnimatorControllerPlayable::BuildGraph()
{
    DestroyGraph();
    if (m_Constant == nullptr)
        return;
    m_LayerMixer = NewGraphPlayable<AnimationLayerMixerPlayable>();
    const uint32_t machineCount = m_Constant->m_StateMachineArray.size();
    // Rows are state machines and columns are their motion sets, so synced layers that share a
    // machine land in the same row. A null machine leaves its row empty, and a motion set that no
    // layer claims stays null.
    m_MotionSetMixers.assign(machineCount, {});
    for (uint32_t s = 0; s < machineCount; ++s)
        if (!m_Constant->m_StateMachineArray[s].IsNull())
            m_MotionSetMixers[s].assign(m_Constant->m_StateMachineArray[s]->m_MotionSetCount, nullptr);

    for (uint32_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
    {
        const LayerConstant& constant = *m_Constant->m_LayerArray[layer];
        const uint32_t machine = constant.m_StateMachineIndex;
        const uint32_t motionSet = constant.m_StateMachineMotionSetIndex;
        // Stays zero for a layer whose machine index is out of range or whose machine has no
        // workspace. Its state mixers then hold nothing but the pose.
        uint32_t clipSlots = 0;
        if (machine < m_Workspace->m_StateMachineCount && m_Workspace->m_StateMachineWorkspace[machine] != nullptr)
            clipSlots = m_Workspace->m_StateMachineWorkspace[machine]->m_ClipSlotCount;
        // The nodes below are new, so the memory must not go on claiming an interrupted transition
        // that ran on earlier ones. While the flag is set, EvaluateStateMachines asks for a
        // refresh after stepping the machine and GetAnimatorClipInfo refuses the current state.
        if (machine < m_Memory->m_StateMachineCount)
            m_Memory->m_StateMachineMemory[machine]->m_InInterruptedTransition = false;

        // Layer mixer input i is layer i, whether or not the layer has a state machine.
        AnimationMixerPlayable* motionSetMixer = NewGraphPlayable<AnimationMixerPlayable>();
        Connect(motionSetMixer, m_LayerMixer, 0, -1);
        AnimationMixerPlayable* stateMixers[2] = {NewGraphPlayable<AnimationMixerPlayable>(),
                                                  NewGraphPlayable<AnimationMixerPlayable>()};
        // Connecting with -1 appends, so the order of these calls fixes the input numbers that
        // other methods count on: the state mixers are 0 and 1, the spare pose is 2.
        // StateMixerPort returns 0 or 1 on that basis.
        Connect(stateMixers[0], motionSetMixer, 0, -1);
        Connect(stateMixers[1], motionSetMixer, 0, -1);
        Connect(NewGraphPlayable<DefaultValuesPlayable>(), motionSetMixer, 0, -1); // the spare pose
        // Input 0 starts with the full weight, as it carries the current state; input 1 is for the
        // state a transition goes to, and nothing is blended until a transition runs.
        motionSetMixer->SetInputWeight(0, 1.0f);
        motionSetMixer->SetInputWeight(1, 0.0f);
        motionSetMixer->SetInputWeight(2, 0.0f);
        // Both state mixers get their clip for a slot before the next slot starts, so slot n is
        // input n in either mixer.
        for (uint32_t slot = 0; slot < clipSlots; ++slot)
            for (AnimationMixerPlayable* stateMixer : stateMixers)
            {
                auto* clip = NewGraphPlayable<AnimationClipPlayable>();
                clip->SetPlayState(0); // the state machine sets its time
                Connect(clip, stateMixer, 0, -1);
                // After an append the last index is the new input. The zero matters to the clip
                // queries too: they take a nonzero weight as the sign that a clip is playing.
                stateMixer->SetInputWeight(stateMixer->GetInputCount() - 1, 0.0f);
            }
        for (AnimationMixerPlayable* stateMixer : stateMixers)
        {
            // The pose must be appended after the clips. GetAnimatorClipInfoCount and
            // GetAnimatorClipInfo stop one short of the input count and would otherwise drop a
            // clip and look at the pose instead.
            Connect(NewGraphPlayable<DefaultValuesPlayable>(), stateMixer, 0, -1);
            stateMixer->SetInputWeight(stateMixer->GetInputCount() - 1, 0.0f);
        }
        // A layer with an index outside the table keeps its place in the tree but is not listed,
        // so GetMotionSetMixer answers null for it.
        if (machine < machineCount && motionSet < m_MotionSetMixers[machine].size())
            m_MotionSetMixers[machine][motionSet] = motionSetMixer;
    }

    // Taken after the rows have their final size, because a view holds a raw pointer into its row
    // and the state machine outputs hold pointers to the views. Resizing either table while the
    // graph exists would leave those pointers dangling.
    m_MotionSetMixerViews.assign(machineCount, {});
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        m_MotionSetMixerViews[s].m_Mixers = m_MotionSetMixers[s].data();
        m_MotionSetMixerViews[s].m_Count = static_cast<uint32_t>(m_MotionSetMixers[s].size());
        if (s < m_Workspace->m_StateMachineCount && m_Workspace->m_StateMachineOutput[s] != nullptr)
            m_Workspace->m_StateMachineOutput[s]->m_MotionSetMixers = &m_MotionSetMixerViews[s];
    }
    // The tree is connected to port 0 explicitly, so that input has to exist; a playable without
    // inputs gets one empty input first, and a rebuild reuses it. The qualified call goes straight
    // to the base class, past any override.
    if (GetInputCount() == 0)
        Playable::SetInputConnection(nullptr, -1);
    Connect(m_LayerMixer, this, 0, 0);
}

void AnimatorControllerPlayable::DestroyGraph()
{
    // The outputs point into m_MotionSetMixerViews, so they are reset before that vector is
    // cleared.
    if (m_Workspace != nullptr)
        for (uint32_t s = 0; s < m_Workspace->m_StateMachineCount; ++s)
            if (m_Workspace->m_StateMachineOutput[s] != nullptr)
                m_Workspace->m_StateMachineOutput[s]->m_MotionSetMixers = nullptr;
    m_MotionSetMixerViews.clear();
    m_MotionSetMixers.clear();
    // A graph the director already took apart (it destroys inputs itself) is no longer at input 0.
    if (AnimationLayerMixerPlayable* mixer = GetLayerMixer())
    {
        // Unhooked before it is destroyed, so that input 0 does not hold on to a freed node.
        Disconnect(this, 0);
        mixer->DestroySubtree(GraphAllocator());
    }
    m_LayerMixer = nullptr;
}

// In a play state other than 1 the state machines are not stepped, and memory and layer weights
// keep what the last evaluation left.
void AnimatorControllerPlayable::PrepareFrame(const FrameData& frame, Playable* parent)
{
    if (m_ControllerPlayState != 1)
        return;
    PrepareController(frame, parent, false);
}

void AnimatorControllerPlayable::PrepareController(const FrameData& frame, Playable* parent, bool force)
{
    // Nothing before initialization or without the layer mixer.
    if (!IsInitialized() || GetInputCount() == 0 || GetInput(0) == nullptr)
        return;
    // A controller can get a new constant while its instance ID stays the same. Comparing pointers
    // before anything is evaluated keeps the step off the old data. Binding may end with nothing
    // bound, hence the second initialized check before m_Memory is used.
    if (RuntimeAnimatorController* controller = GetAnimatorController();
        controller != nullptr && controller->GetControllerConstant(false) != m_Constant)
    {
        BindController();
        if (!IsInitialized())
            return;
    }
    // While the memory is in playback an ordinary frame leaves the state machines alone; a forced
    // call steps them anyway.
    if (!force && m_Memory->m_InPlayback)
        return;
    // Narrowed to float after the subtraction, not before. At 100000 seconds neighbouring float
    // values are about 0.0078 apart, close to half of a 60 Hz frame, so two times rounded first
    // would give a badly uneven step.
    const float deltaTime = static_cast<float>(frame.time - frame.previousTime);
    // Steps of zero length leave the flag at 0, so they do not use up the first evaluation. The
    // first nonzero step sets it beforehand, and that same evaluation already sees 1.
    if (m_Memory->m_FirstEval == 0 && deltaTime != 0.0f)
        m_Memory->m_FirstEval = 1;
    EvaluateStateMachines(deltaTime);
    // The Animator reads the flags on the root of the animation chain above.
    if (m_RefreshNeeded != 0 || m_RebindNeeded != 0)
        if (Playable* root = FindChainRoot(parent, kPlayableKindAnimation))
        {
            // The cast relies on the kind passed to FindChainRoot. The flags are raised and not
            // lowered here, so a controller without a request cannot cancel one made by another
            // controller under the same root.
            auto* animationRoot = static_cast<AnimationPlayable*>(root);
            if (m_RefreshNeeded != 0)
                animationRoot->SetRefreshNeeded(true);
            if (m_RebindNeeded != 0)
                animationRoot->SetRebindNeeded(true);
        }
}

// Makes the same pointer comparison as PrepareController but does not step the machines. A
// constant changed in place at the same address is not noticed by it.
void AnimatorControllerPlayable::CheckControllerChanged()
{
    if (RuntimeAnimatorController* controller = GetAnimatorController();
        controller != nullptr && controller->GetControllerConstant(false) != m_Constant)
        BindController();
    AnimationPlayable::CheckControllerChanged();
}

void AnimatorControllerPlayable::OnDestroy()
{
    if (m_ReleaseOnDestroy && m_Controller != 0)
    {
        // With the ID at zero, BindController finds no controller: it drops the user link and
        // passes a null constant on, which releases graph, workspace, memory and requests now
        // instead of in the destructor.
        m_Controller = 0;
        BindController();
    }
    AnimationPlayable::OnDestroy();
}

const AnimationSet* AnimatorControllerPlayable::GetAnimationSet() const
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    const AnimationSetBindings* bindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    return bindings != nullptr ? bindings->animationSet : nullptr;
}

// Caches which parameters are driven by curves, keyed by the controller and the version of its
// animation set. On failure the old key stays, so IsCurveDriven still sees a mismatch, answers
// false and tries again on the next call.
bool AnimatorControllerPlayable::ResolveCurveMarks(RuntimeAnimatorController& controller) const
{
    // Asked every time until there is a set: asking may build it.
    const AnimationSetBindings* bindings = controller.GetAnimationSetBindings();
    const AnimationSet* set = bindings != nullptr ? bindings->animationSet : nullptr;
    if (set == nullptr)
        return false;
    m_CurveMarksController = &controller;
    m_CurveMarksVersion = controller.GetAnimationSetVersion();
    m_CurveMarks = set->m_ControllerValueToFloat;
    m_CurveMarkCount = m_CurveMarks != nullptr ? set->m_ControllerValueCount : 0;
    return true;
}

// Expects the position in the constant's parameter array, as FindParameter finds it, not the index
// into the typed value arrays. The host's callback, when there is one, decides alone. Otherwise a
// mark of -1 means that no curve drives the parameter: with marks {-1, 4, -1}, index 1 is driven,
// 0 and 2 are not, and 3 is out of range and gives false.
bool AnimatorControllerPlayable::IsCurveDriven(int valueIndex) const
{
    if (m_Services.isParameterCurveDriven != nullptr)
        return m_Services.isParameterCurveDriven(m_Services.context, valueIndex);
    RuntimeAnimatorController* controller = GetAnimatorController();
    if (controller == nullptr)
        return false;
    // The cache is filled again when the controller or its set version differs; otherwise a setter
    // called every frame costs two comparisons here.
    if ((controller != m_CurveMarksController || controller->GetAnimationSetVersion() != m_CurveMarksVersion) &&
        !ResolveCurveMarks(*controller))
        return false;
    return valueIndex >= 0 && static_cast<uint32_t>(valueIndex) < m_CurveMarkCount && m_CurveMarks[valueIndex] != -1;
}

// Steps a state machine once however many layers share it, then resets the consumed triggers, then
// sets the weights on the layer mixer. The returns inside the loop leave the triggers and the
// layer weights as they were, so code added at the end cannot count on being reached.
void AnimatorControllerPlayable::EvaluateStateMachines(float deltaTime)
{
    // Cleared ahead of the initialized check, so a request from an earlier frame does not survive
    // when nothing is bound any more.
    m_RefreshNeeded = 0;
    m_RebindNeeded = 0;
    if (!IsInitialized() || m_Constant == nullptr)
        return;
    ControllerMemory& memory = *m_Memory;
    const uint32_t bools = BoolValueCount(memory);
    // One byte for each bool value, in which an evaluation marks the triggers it used. The marks
    // are gathered over the whole loop and applied after it, so two machines waiting for the same
    // trigger both see it in this frame.
    uint8_t* consumed = m_Workspace->m_ValueFlags;
    if (consumed != nullptr)
        std::fill(consumed, consumed + bools, uint8_t(0));

    const uint32_t layerCount = m_Constant->m_LayerArray.size();
    const AnimationSet* animationSet = GetAnimationSet();
    // The smaller of the two counts keeps the loop inside both the constant's machines and the
    // memory's.
    const uint32_t stateMachineCount = std::min(m_Constant->m_StateMachineArray.size(), memory.m_StateMachineCount);
    // The clip playables hold the clips of the set they were bound from: another set (a clip
    // destroyed, an override's clips) binds the states' clips again.
    const RuntimeAnimatorController* controller = GetAnimatorController();
    const uint32_t setVersion = controller != nullptr ? controller->GetAnimationSetVersion() : 0;
    // If the version goes from 3 to 4, the machines are told to bind their clips again during this
    // step. A stored 0 means no version was recorded since the binding, so nothing is forced then.
    if (m_ClipSetVersion != 0 && setVersion != m_ClipSetVersion)
        for (uint32_t i = 0; i < stateMachineCount; ++i)
            memory.m_StateMachineMemory[i]->m_ResetPlayableGraph = true;
    m_ClipSetVersion = setVersion;
    for (uint32_t i = 0; i < stateMachineCount; ++i)
    {
        StateMachineMemory& smMemory = *memory.m_StateMachineMemory[i];
        StateMachineOutput* output = m_Workspace->m_StateMachineOutput[i];
        StateMachineWorkspace* workspace = m_Workspace->m_StateMachineWorkspace[i];
        if (output == nullptr || workspace == nullptr)
            continue;
        // One buffer is shared by the machines, so what the previous one left in it is overwritten
        // with zeros before this machine's layers are entered.
        float* weights = m_Workspace->m_MotionSetWeights;
        const uint32_t motionSets = smMemory.m_MotionSetCount;
        if (weights != nullptr)
            std::fill(weights, weights + motionSets, 0.0f);
        // Becomes the index of the layer that uses motion set 0 of this machine. If several do,
        // the last one counts; if none does, it stays at layer 0.
        uint32_t mainLayer = 0;
        for (uint32_t j = 0; j < layerCount; ++j)
        {
            const LayerConstant& layer = *m_Constant->m_LayerArray[j];
            if (layer.m_StateMachineIndex != i || weights == nullptr)
                continue;
            const uint32_t set = layer.m_StateMachineMotionSetIndex;
            // Motion set 0 has weight 1. A synced layer contributes its layer weight if it affects
            // the timing, and 0 otherwise. With a synced layer on set 1 at weight 0.5, the buffer
            // reads {1, 0.5} when it affects timing and {1, 0} when it does not.
            if (set == 0)
            {
                weights[0] = 1.0f;
                mainLayer = j;
            }
            else if (set < motionSets)
                weights[set] = layer.m_SyncedLayerAffectsTiming ? memory.m_LayerWeights[j] : 0.0f;
        }
        workspace->m_TriggerResetFlags = consumed;
        workspace->m_ValuesConstant = m_Constant->m_Values.IsNull() ? nullptr : m_Constant->m_Values.Get();
        output->m_MotionSetMixers = i < m_MotionSetMixerViews.size() ? &m_MotionSetMixerViews[i] : nullptr;
        // A host that supplies its own evaluator replaces the built-in step completely. The
        // handling of flags, triggers and layer weights that follows is the same for both.
        if (m_Services.evaluateStateMachine != nullptr)
            m_Services.evaluateStateMachine(m_Services.context, i, deltaTime, weights, mainLayer, *memory.m_Values,
                                            smMemory, *output, *workspace);
        else if (!m_Constant->m_StateMachineArray[i].IsNull())
        {
            StateMachineInput input;
            input.m_DeltaTime = deltaTime;
            input.m_AnimationSet = animationSet;
            input.m_TimeScale = m_Requests->m_TimeScale;
            input.m_Values = memory.m_Values.Get();
            input.m_MotionSetWeights = weights;
            // Requests are stored by layer, not by machine. ValidateGotoState accepts just layers
            // with motion set 0, so the main layer's entry is the one a caller could have filled.
            input.m_GotoStateRequest = mainLayer < layerCount ? &m_Requests->m_GotoStateRequests[mainLayer] : nullptr;
            input.m_FirstEval = static_cast<int32_t>(memory.m_FirstEval);
            input.m_BehaviourContext = this;
            input.m_LayerIndex = static_cast<int32_t>(mainLayer);
            input.m_Allocator = &m_Allocator;
            // Can run behaviour scripts through the context passed in the input. If one of them
            // releases the controller, memory, output and workspace are gone, so nothing from them
            // may be used before the check that follows.
            EvaluateStateMachine(*m_Constant->m_StateMachineArray[i], input, *output, smMemory, *workspace);
            // A behaviour's script may have released the controller.
            if (IsBehaviourContextLost(input))
                return;
        }
        // Raised if any machine asks, and not lowered again within the loop, so one request is
        // enough for the whole controller.
        if (smMemory.m_InInterruptedTransition || output->m_PoseCapture)
            m_RefreshNeeded = 1;
        if (output->m_ClipsRebound)
            m_RebindNeeded = 1;
        // Reset once the machine has been stepped. Machines that are not reached because of the
        // return below keep the flag and bind their clips in the next evaluation.
        smMemory.m_ResetPlayableGraph = false;
        if (m_Services.shouldContinue != nullptr && !m_Services.shouldContinue(m_Services.context))
            return;
    }

    // Bools marked 1 go back to false now that the loop is done. If triggers 0 and 2 are set and a
    // machine used only 2, the marks read {0, 0, 1}: trigger 2 is cleared and trigger 0 stays set
    // until a transition takes it.
    if (consumed != nullptr)
        for (uint32_t b = 0; b < bools; ++b)
            if (consumed[b] == 1)
                memory.m_Values->m_BoolValues[b] = false;

    AnimationLayerMixerPlayable* mixer = GetLayerMixer();
    if (mixer == nullptr)
        return;
    for (uint32_t j = 0; j < layerCount && j < static_cast<uint32_t>(mixer->GetInputCount()); ++j)
    {
        const LayerConstant& layer = *m_Constant->m_LayerArray[j];
        // Layer 0 plays at full weight whatever SetLayerWeight stored for it. Another layer
        // multiplies its own weight by the automatic weight of its motion set, so 0.8 and 0.5 give
        // 0.4. It gets 0 when its machine or motion set is out of range.
        float weight = 1.0f;
        if (j != 0)
        {
            weight = 0.0f;
            if (layer.m_StateMachineIndex < memory.m_StateMachineCount)
            {
                const StateMachineMemory& owner = *memory.m_StateMachineMemory[layer.m_StateMachineIndex];
                if (layer.m_StateMachineMotionSetIndex < owner.m_MotionSetCount)
                    weight = memory.m_LayerWeights[j] * owner.m_MotionSetAutoWeightArray[layer.m_StateMachineMotionSetIndex];
            }
        }
        mixer->SetInputWeight(static_cast<int>(j), weight);
        mixer->GetLayerWritable(static_cast<int>(j)).m_Additive = layer.m_LayerBlendingMode == 1;
    }
}

// Drives the layers one by one with the mixer's output for that layer and leaves the
// EvaluationOutput argument unused. The changed marks of this playable and the mixer are reset
// first.
void AnimatorControllerPlayable::RefreshEvaluation(const AnimationEvaluationInput& input, EvaluationOutput*)
{
    if (AnimationLayerMixerPlayable* mixer = GetLayerMixer(); mixer != nullptr && IsInitialized())
    {
        m_Changed = 0;
        mixer->ClearChanged();
        const uint32_t layerCount = m_Constant->m_LayerArray.size();
        for (int i = 0; i < mixer->GetInputCount(); ++i)
        {
            AnimationPlayable* layer = mixer->GetAnimationInput(i);
            if (layer == nullptr)
                continue;
            layer->RefreshEvaluation(input, mixer->GetLayerOutput(i));
            // Points into the constant instead of copying the mask, so it holds only as long as
            // the constant is bound. A new binding also builds a new mixer, whose layers get their
            // masks here at their first refresh.
            if (static_cast<uint32_t>(i) < layerCount)
                mixer->GetLayerWritable(i).m_HumanMask = &m_Constant->m_LayerArray[i]->m_BodyMask;
        }
    }
    // Cleared even when there was nothing to refresh, so a request is not carried along without a
    // graph.
    m_RefreshNeeded = 0;
}

void AnimatorControllerPlayable::CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& playables)
{
    // Appended first, so this playable stands in the list ahead of whatever the base class adds.
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

// Answers with a result code and not a yes or no: kParameterDone means that the parameter exists
// and no curve drives it. Callers have to compare with kParameterCurveDriven.
int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    RebindLostController();
    if (!IsInitialized())
        return kParameterNotInitialized;
    const int index = FindValueIndex(m_Constant->m_Values.IsNull() ? nullptr : m_Constant->m_Values.Get(), id);
    if (index < 0)
        return kParameterNotFound;
    if (IsCurveDriven(index))
        return kParameterCurveDriven;
    return kParameterDone;
}

core::string ParameterHashName(uint32_t id)
{
    // Used where a parameter is known just by its hash. It is printed as a signed number, so the
    // id 0xFFFFFFFF appears as "Hash -1".
    return Format("Hash %d", static_cast<int32_t>(id));
}

// The result is tested bit by bit, so a value with several failure bits set gives one warning for
// each of them.
void ReportParameterResult(int32_t result, const char* name)
{
    if ((result & kParameterTypeMismatch) != 0)
        WarningString(Format("Parameter type '%s' does not match.", name));
    if ((result & kParameterNotFound) != 0)
        WarningString(Format("Parameter '%s' does not exist.", name));
    if ((result & kParameterNotInitialized) != 0)
        WarningString("Animator has not been initialized.");
    if ((result & kParameterCurveDriven) != 0)
        WarningString(Format("Parameter '%s' is controlled by a curve.", name));
}

namespace
{
// Inlined: the parameter setters are called from scripts every frame.
[[gnu::always_inline]] inline int32_t ReportedParameterResult(int32_t result, uint32_t id, bool report)
{
    // The text is put together only for a failure that is to be reported, so a successful call
    // from a script does no string work.
    if (report && result != kParameterDone)
        ReportParameterResult(result, ParameterHashName(id).c_str());
    return result;
}

bool ParameterTypeFits(uint32_t type, uint32_t wanted)
{
    // Works in one direction: a trigger passes where a bool is wanted, since both are kept in
    // m_BoolValues. Float and integer parameters must match exactly, so SetInteger on a float
    // parameter ends in kParameterTypeMismatch instead of converting.
    return type == wanted || (wanted == kValueTypeBool && type == kValueTypeTrigger);
}

// The parameter's slot after the type check, checked against the memory's array (which a
// constant not matching the memory could leave short); null with the failure in result.
template <typename T>
[[gnu::always_inline]] inline T* ParameterSlot(const ValueConstant* parameter, uint32_t wanted, BlobArray<T>& array, int32_t& result)
{
    // The caller must pass result as kParameterDone. The checks below write failures but not
    // success, and the last line reads result to decide whether there is a slot.
    if (parameter == nullptr)
        return nullptr;
    if (!ParameterTypeFits(parameter->m_Type, wanted))
        result = kParameterTypeMismatch;
    else if (parameter->m_Index >= array.size())
        result = kParameterNotFound;
    return result == kParameterDone ? &array[parameter->m_Index] : nullptr;
}
} // namespace

// Reached from const getters, hence the const_cast. A look-up can therefore free and replace the
// memory, so slots and parameter pointers must not be kept across calls. If the controller cannot
// be found again, binding leaves m_Constant null, which makes the condition false and stops the
// attempt from being repeated on each call.
void AnimatorControllerPlayable::RebindLostController() const
{
    // The controller was cleaned up or destroyed since it was bound: its constant went with it.
    if (m_Controller != 0 && m_ControllerLink.empty() && m_Constant != nullptr)
        const_cast<AnimatorControllerPlayable*>(this)->BindController();
}

// Common entry of the typed getters and setters. Null comes with the reason in result; a non-null
// answer also guarantees that m_Memory and its value array exist, which the callers rely on when
// they dereference both. The pointer leads into the constant.
const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id, bool setter, int32_t& result) const
{
    RebindLostController();
    if (!IsInitialized() || m_Memory->m_Values.IsNull())
    {
        result = kParameterNotInitialized;
        return nullptr;
    }
    // The first parameter of the id, as FindValueIndex answers.
    uint32_t index = 0;
    while (index < m_ParameterCount && m_Parameters[index].m_ID != id)
        ++index;
    if (index == m_ParameterCount)
    {
        result = kParameterNotFound;
        return nullptr;
    }
    // Curve-driven parameters can be read but not written. The test has to wait until the position
    // is known, because the curve marks are stored by position and not by id.
    if (setter && IsCurveDriven(static_cast<int>(index)))
    {
        result = kParameterCurveDriven;
        return nullptr;
    }
    result = kParameterDone;
    return &m_Parameters[index];
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value, bool report) const
{
    int32_t result = kParameterDone;
    const ValueConstant* parameter = FindParameter(id, false, result);
    // The value array is named only in the branch where FindParameter succeeded; after a failure
    // m_Memory or its values may be null.
    auto* slot = parameter != nullptr ? ParameterSlot(parameter, kValueTypeFloat, m_Memory->m_Values->m_FloatValues, result) : nullptr;
    // On failure the output is still written, as 0, so the caller does not read an old value when
    // it ignores the result.
    value = slot != nullptr ? *slot : 0.0f;
    return ReportedParameterResult(result, id, report);
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value, bool report)
{
    int32_t result = kParameterDone;
    // Passing true makes FindParameter refuse a parameter that a curve drives, and the stored
    // value then stays untouched. The integer and bool setters do the same.
    const ValueConstant* parameter = FindParameter(id, true, result);
    auto* slot = parameter != nullptr ? ParameterSlot(parameter, kValueTypeFloat, m_Memory->m_Values->m_FloatValues, result) : nullptr;
    if (slot != nullptr)
        *slot = value;
    return ReportedParameterResult(result, id, report);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value, bool report) const
{
    int32_t result = kParameterDone;
    const ValueConstant* parameter = FindParameter(id, false, result);
    auto* slot = parameter != nullptr ? ParameterSlot(parameter, kValueTypeInt, m_Memory->m_Values->m_IntValues, result) : nullptr;
    value = slot != nullptr ? *slot : 0;
    return ReportedParameterResult(result, id, report);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value, bool report)
{
    int32_t result = kParameterDone;
    const ValueConstant* parameter = FindParameter(id, true, result);
    auto* slot = parameter != nullptr ? ParameterSlot(parameter, kValueTypeInt, m_Memory->m_Values->m_IntValues, result) : nullptr;
    if (slot != nullptr)
        *slot = value;
    return ReportedParameterResult(result, id, report);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value, bool report) const
{
    int32_t result = kParameterDone;
    const ValueConstant* parameter = FindParameter(id, false, result);
    // Also reads triggers, see ParameterTypeFits: one that was set reads true until an evaluation
    // has consumed it.
    auto* slot = parameter != nullptr ? ParameterSlot(parameter, kValueTypeBool, m_Memory->m_Values->m_BoolValues, result) : nullptr;
    value = slot != nullptr ? bool(*slot) : false;
    return ReportedParameterResult(result, id, report);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value, bool report)
{
    int32_t result = kParameterDone;
    const ValueConstant* parameter = FindParameter(id, true, result);
    // Accepts a trigger as well as a bool. A trigger set to true here is put back to false by
    // EvaluateStateMachines after a machine has used it; a plain bool keeps its value unless it is
    // marked as consumed.
    auto* slot = parameter != nullptr ? ParameterSlot(parameter, kValueTypeBool, m_Memory->m_Values->m_BoolValues, result) : nullptr;
    if (slot != nullptr)
        *slot = value;
    return ReportedParameterResult(result, id, report);
}


int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() ? static_cast<int32_t>(m_Constant->m_LayerArray.size()) : 0;
}

// Accepts 0 up to the layer count minus 1. A playable that is not initialized fails without a
// warning even if report is set; the message is kept for a wrong index on a bound controller.
bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer, bool report) const
{
    if (!IsInitialized())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    if (report)
        WarningString(Format("Invalid Layer Index '%d'", layer));
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized() || name == nullptr)
        return -1;
    // The name is cut to 128 bytes before hashing, so two longer names that agree in their first
    // 128 bytes give the same hash. The first layer with a matching binding is returned.
    const std::string truncated(name, std::min<size_t>(std::strlen(name), 128));
    const uint32_t hash = ComputeCRC32OfString(truncated.c_str());
    for (int32_t i = 0; i < GetLayerCount(); ++i)
        if (m_Constant->m_LayerArray[static_cast<uint32_t>(i)]->m_Binding == hash)
            return i;
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer, bool report) const
{
    // When the weight cannot be read, the base layer reports 1 and other indices report 0.
    if (!ValidateLayerIndex(layer, report) || static_cast<uint32_t>(layer) >= m_Memory->m_LayerCount)
        return layer == 0 ? 1.0f : 0.0f;
    return m_Memory->m_LayerWeights[static_cast<uint32_t>(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight, bool report)
{
    // Stored as given, without clamping to the range from 0 to 1, and passed to the mixer at the
    // next evaluation.
    if (ValidateLayerIndex(layer, report) && static_cast<uint32_t>(layer) < m_Memory->m_LayerCount)
        m_Memory->m_LayerWeights[static_cast<uint32_t>(layer)] = weight;
}

// Layers synced to one machine get the same pointer, so questions about states and transitions
// have the same answer for them. Null covers a playable that is not initialized, a bad layer index
// and a layer without a state machine in the memory.
const StateMachineMemory* AnimatorControllerPlayable::LayerStateMachineMemory(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return nullptr;
    const uint32_t machine = m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_StateMachineIndex;
    return machine < m_Memory->m_StateMachineCount ? m_Memory->m_StateMachineMemory[machine].Get() : nullptr;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    // Validated: an index past the layers would read past the state machine memory array.
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t id) const
{
    if (LayerStateMachineMemory(layer) == nullptr)
        return false;
    const uint32_t machine = m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_StateMachineIndex;
    // LayerStateMachineMemory compared the index with the memory's count; the constant has its own
    // array and needs its own check.
    if (machine >= m_Constant->m_StateMachineArray.size())
        return false;
    // The id may be the hash of the full path, of the path or of the bare name. Several states
    // could share a bare name, which is enough here, since the method only tells whether one
    // exists.
    for (const OffsetPtr<StateConstant>& state : m_Constant->m_StateMachineArray[machine]->m_StateConstantArray)
        if (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id)
            return true;
    return false;
}

// The layer is both input and output: -1 asks for a search and is replaced by the layer found, so
// a caller must go on with the changed value. On success the layer has a machine in both the
// constant and the memory and uses motion set 0.
bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, uint32_t id, bool report) const
{
    if (!IsInitialized() || m_Constant == nullptr)
        return false;
    if (layer == -1)
    {
        // Id 0 is not searched for and goes to the base layer.
        if (id == 0)
            layer = 0;
        else
        {
            for (uint32_t i = 0; i < m_Constant->m_LayerArray.size() && layer == -1; ++i)
            {
                const LayerConstant& candidate = *m_Constant->m_LayerArray[i];
                // Layers with another motion set are passed over, as they would be refused at the
                // end anyway. If no layer knows the state, -1 remains and the index check below
                // turns it into a failure.
                if (candidate.m_StateMachineMotionSetIndex == 0 &&
                    candidate.m_StateMachineIndex < m_Constant->m_StateMachineArray.size() &&
                    FindStateIndex(*m_Constant->m_StateMachineArray[candidate.m_StateMachineIndex], id) >= 0)
                    layer = static_cast<int32_t>(i);
            }
            if (layer == -1 && report)
                WarningString("Animator.GotoState: State could not be found");
        }
    }
    if (!ValidateLayerIndex(layer, report))
        return false;
    const LayerConstant& owner = *m_Constant->m_LayerArray[static_cast<uint32_t>(layer)];
    // A layer with this value is refused silently, whereas any other index beyond the arrays gives
    // a warning.
    if (owner.m_StateMachineIndex == 0xFFFFFFFFu)
        return false;
    if (owner.m_StateMachineIndex >= m_Constant->m_StateMachineArray.size() ||
        owner.m_StateMachineIndex >= m_Memory->m_StateMachineCount)
    {
        if (report)
            WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    // Synced layers follow the machine of their main layer. EvaluateStateMachines reads the
    // request of the main layer alone, so one filed here would have no effect.
    if (owner.m_StateMachineMotionSetIndex != 0)
    {
        if (report)
            WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

// Files a request and does not change the state itself; the next evaluation picks it up. A second
// call for the same layer before that overwrites the first.
bool AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t id, float time, float transitionDuration,
                                           float transitionTime, bool fixed, bool report)
{
    if (!ValidateGotoState(layer, id, report))
        return false;
    const uint32_t machineIndex = m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_StateMachineIndex;
    StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[machineIndex];
    // Negative infinity stands for no start time given. It becomes 0, and if the machine is
    // already in the wanted state with no transition running, the call succeeds without filing
    // anything. With an explicit time, even 0, the request is filed regardless of the current
    // state.
    if (time == -std::numeric_limits<float>::infinity())
    {
        time = 0.0f;
        const StateMachineConstant& machine = *m_Constant->m_StateMachineArray[machineIndex];
        if (!memory.m_InTransition && memory.m_CurrentStateIndex >= 0 &&
            static_cast<uint32_t>(memory.m_CurrentStateIndex) < machine.m_StateConstantArray.size())
        {
            const StateConstant& current = *machine.m_StateConstantArray[static_cast<uint32_t>(memory.m_CurrentStateIndex)];
            if (id == current.m_FullPathID || id == current.m_PathID || id == current.m_NameID)
                return true;
        }
    }
    memory.m_ActiveGotoState = true;
    GotoStateRequest& request = m_Requests->m_GotoStateRequests[layer];
    request.m_StateID = id;
    // The time goes into one of two fields and the other is 0. A time of 2.0 with fixed set gives
    // a normalized time of 0 and a fixed offset of 2.0; 0.5 without it gives 0.5 and 0.
    request.m_NormalizedTime = fixed ? 0.0f : time;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
    request.m_FixedTimeOffset = fixed ? time : 0.0f;
    request.m_Fixed = fixed;
    return true;
}

// The pointer leads into m_Requests and becomes invalid with the next binding, which frees the
// requests.
GotoStateRequest* AnimatorControllerPlayable::GetGotoStateRequest(int32_t layer) const
{
    return ValidateLayerIndex(layer) && m_Requests != nullptr ? &m_Requests->m_GotoStateRequests[layer] : nullptr;
}

RuntimeAnimatorController* AnimatorControllerPlayable::GetAnimatorController() const
{
    // A filled link means that the controller is still there, so the cached pointer can be used
    // without a look-up. Once the link is empty the pointer may be stale, and the instance ID is
    // resolved instead.
    if (!m_ControllerLink.empty())
        return m_ResolvedController;
    return m_Controller != 0 ? PPtr<RuntimeAnimatorController>::FromInstanceID(m_Controller) : nullptr;
}

// Controllers are compared by instance ID, so setting the present one again changes nothing and
// keeps parameters and states.
void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    const InstanceID id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller)
        return;
    // The listed behaviours are the old controller's.
    DestroyBehaviours();
    m_Controller = id;
    // Starts from new memory: parameter values, layer weights and running states of the former
    // controller are not carried over.
    BindController();
}

// Swaps the controller but keeps parameters, states and graph if both controllers share the same
// constant and memory exists; otherwise it binds from scratch. Unlike SetAnimatorController it
// leaves the behaviours in place.
void AnimatorControllerPlayable::ReplaceAnimatorController(RuntimeAnimatorController* controller)
{
    const InstanceID id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller)
        return;
    const ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant(true) : nullptr;
    m_Controller = id;
    if (constant == nullptr || constant != m_Constant || m_Memory == nullptr)
    {
        BindController();
        return;
    }
    // Repeats the link handling of BindController but leaves out SetControllerConstant, which
    // would free the memory that is to be kept. If the new controller has another animation set
    // version, the next evaluation binds the clips again.
    m_ControllerLink.Clear();
    m_ResolvedController = controller;
    m_ControllerLink.AddLink(controller->GetUserList());
}

void AnimatorControllerPlayable::BindController()
{
    // Both are cleared before the look-up: with an empty link GetAnimatorController resolves
    // m_Controller anew instead of handing back the old pointer.
    m_ControllerLink.Clear();
    m_ResolvedController = nullptr;
    RuntimeAnimatorController* controller = GetAnimatorController();
    if (controller != nullptr)
    {
        m_ResolvedController = controller;
        m_ControllerLink.AddLink(controller->GetUserList());
    }
    const ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant(true) : nullptr;
    // Warns for a controller that exists but gives no constant. An ID of 0 or a controller that
    // cannot be found unbinds silently. In either case the null goes on to SetControllerConstant,
    // which releases the former data.
    if (controller != nullptr && constant == nullptr)
        WarningString(Format("The Animator Controller (%s) you have used is not valid. Animations will not play",
                             controller->GetName()));
    SetControllerConstant(constant);
}

core::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    if (controller == nullptr || !ValidateLayerIndex(layer))
        return core::string();
    // The constant stores layer names as hashes, so the text has to come from the controller.
    return controller->LookupName(m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_Binding);
}

core::string AnimatorControllerPlayable::ResolveHash(uint32_t hash) const
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    return controller != nullptr ? controller->LookupName(hash) : core::string();
}

// Takes which as 0 for the current state, 1 for the next state, available just during a
// transition, and 2 for the exit state. On false, info is left unchanged.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    if (memory == nullptr)
        return false;
    const uint32_t machineIndex = m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_StateMachineIndex;
    if (machineIndex >= m_Constant->m_StateMachineArray.size())
        return false;
    const StateMachineConstant& machine = *m_Constant->m_StateMachineArray[machineIndex];
    int32_t index = -1;
    if (which == 0)
        index = memory->m_CurrentStateIndex;
    else if (which == 1)
        index = memory->m_InTransition ? memory->m_NextStateIndex : -1;
    else if (which == 2)
        index = memory->m_ExitStateIndex;
    if (index < 0 || static_cast<uint32_t>(index) >= machine.m_StateConstantArray.size())
        return false;
    const StateConstant& state = *machine.m_StateConstantArray[static_cast<uint32_t>(index)];
    // The hashes are unsigned and handed to scripts as signed integers, so 0x80000000 becomes
    // -2147483648. SendStateMessage casts the full path back before it looks up the behaviours.
    info.m_Name = static_cast<int32_t>(state.m_NameID);
    info.m_Path = static_cast<int32_t>(state.m_PathID);
    info.m_FullPath = static_cast<int32_t>(state.m_FullPathID);
    if (index == memory->m_CurrentStateIndex)
    {
        info.m_NormalizedTime = memory->m_CurrentStatePreviousTime;
        info.m_Length = memory->m_CurrentStateDuration;
        info.m_SpeedMultiplier = memory->m_CurrentStateSpeedModifier;
    }
    else if (index == memory->m_NextStateIndex)
    {
        info.m_NormalizedTime = memory->m_NextStatePreviousTime;
        info.m_Length = memory->m_NextStateDuration;
        info.m_SpeedMultiplier = memory->m_NextStateSpeedModifier;
    }
    else
    {
        // No time is read from the memory for this case; the state is reported as having played
        // through once.
        info.m_NormalizedTime = 1.0f;
        info.m_Length = memory->m_ExitStateDuration;
        info.m_SpeedMultiplier = memory->m_ExitStateSpeedModifier;
    }
    info.m_Speed = state.m_Speed;
    info.m_Tag = static_cast<int32_t>(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    // Outside a transition the method returns false and leaves info as it was.
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    if (memory == nullptr || !memory->m_InTransition)
        return false;
    const uint32_t machineIndex = m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_StateMachineIndex;
    const TransitionConstant* transition = machineIndex < m_Constant->m_StateMachineArray.size()
                                               ? GetActiveTransition(*m_Constant->m_StateMachineArray[machineIndex], *memory)
                                               : nullptr;
    if (transition != nullptr)
    {
        info.m_FullPath = static_cast<int32_t>(transition->m_FullPathID);
        info.m_UserName = static_cast<int32_t>(transition->m_UserID);
        info.m_Name = static_cast<int32_t>(transition->m_ID);
        info.m_AnyState = IsAnyStateTransition(*memory);
        info.m_TransitionType = memory->m_TransitionType;
    }
    else
    {
        // A go-to-state transition has no record.
        info.m_FullPath = 0;
        info.m_UserName = 0;
        info.m_Name = 0;
        info.m_AnyState = true;
        info.m_TransitionType = 0;
    }
    info.m_NormalizedTime = memory->m_TransitionTime;
    return true;
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    if (!IsInitialized() || m_Constant->m_Values.IsNull())
        return parameters;
    RuntimeAnimatorController* controller = GetAnimatorController();
    // The defaults are those stored in the constant, not the live values, so a change made with
    // SetFloat does not show up in this list.
    const ValueArray* defaults = m_Constant->m_DefaultValues.IsNull() ? nullptr : m_Constant->m_DefaultValues.Get();
    // m_Index counts within the array of the value's type. A float, a bool and another float can
    // have the indices 0, 0 and 1, which is why the type picks the array and the index is checked
    // against that array's size.
    for (const ValueConstant& value : m_Constant->m_Values->m_ValueArray)
    {
        AnimatorControllerParameter parameter;
        parameter.m_Name = controller != nullptr ? controller->LookupName(value.m_ID) : core::string();
        parameter.m_Type = static_cast<int32_t>(value.m_Type);
        if (defaults != nullptr)
        {
            // Triggers match none of these branches and keep the default values that
            // AnimatorControllerParameter starts with.
            if (value.m_Type == kValueTypeFloat && value.m_Index < defaults->m_FloatValues.size())
                parameter.m_DefaultFloat = defaults->m_FloatValues[value.m_Index];
            else if (value.m_Type == kValueTypeInt && value.m_Index < defaults->m_IntValues.size())
                parameter.m_DefaultInt = defaults->m_IntValues[value.m_Index];
            else if (value.m_Type == kValueTypeBool && value.m_Index < defaults->m_BoolValues.size())
                parameter.m_DefaultBool = defaults->m_BoolValues[value.m_Index];
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// Reads the table filled by BuildGraph. DestroyGraph empties it, so without a graph the answer is
// null for any layer.
AnimationMixerPlayable* AnimatorControllerPlayable::GetMotionSetMixer(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return nullptr;
    const LayerConstant& constant = *m_Constant->m_LayerArray[static_cast<uint32_t>(layer)];
    if (constant.m_StateMachineIndex >= m_MotionSetMixers.size())
        return nullptr;
    const std::vector<AnimationMixerPlayable*>& mixers = m_MotionSetMixers[constant.m_StateMachineIndex];
    return constant.m_StateMachineMotionSetIndex < mixers.size() ? mixers[constant.m_StateMachineMotionSetIndex]
                                                                 : nullptr;
}

// Returns -1 if the layer has no motion set mixer. A port of 0 or more therefore tells the callers
// that GetMotionSetMixer is not null, and they test the port before using it.
int AnimatorControllerPlayable::StateMixerPort(int32_t layer, bool current) const
{
    if (GetMotionSetMixer(layer) == nullptr)
        return -1;
    if (!current)
        return 1;
    // A transition that ended this frame swaps the mixers only on the next evaluation: until
    // then the state it went to still plays at port 1.
    const uint32_t machine = m_Constant->m_LayerArray[static_cast<uint32_t>(layer)]->m_StateMachineIndex;
    const StateMachineOutput* output =
        machine < m_Workspace->m_StateMachineCount ? m_Workspace->m_StateMachineOutput[machine] : nullptr;
    return output != nullptr && (output->m_CurrentStateMessage & 0x02) != 0 ? 1 : 0;
}

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    const int port = StateMixerPort(layer, current);
    Playable* stateMixer = port >= 0 && port < GetMotionSetMixer(layer)->GetInputCount()
                               ? GetMotionSetMixer(layer)->GetInput(port)
                               : nullptr;
    if (stateMixer == nullptr)
        return 0;
    // Counts by weight, not by slots: clip weights of 0.7, 0.3 and 0 followed by the pose give 2.
    int32_t count = 0;
    for (int i = 0; i + 1 < stateMixer->GetInputCount(); ++i) // the pose playable last is no clip
        if (stateMixer->GetInputWeight(i) != 0.0f)
            ++count;
    return count;
}

// Appends to infos without clearing it. A weighted input without a clip is skipped, so the list
// can be shorter than the number from GetAnimatorClipInfoCount.
bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current,
                                                     std::vector<AnimatorClipInfo>& infos) const
{
    const int port = StateMixerPort(layer, current);
    AnimationMixerPlayable* motionSetMixer = GetMotionSetMixer(layer);
    Playable* stateMixer =
        port >= 0 && port < motionSetMixer->GetInputCount() ? motionSetMixer->GetInput(port) : nullptr;
    if (stateMixer == nullptr)
        return false;
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    // During an interrupted transition the current state is not reported; the next state still can
    // be.
    if (current && (memory == nullptr || memory->m_InInterruptedTransition))
        return false;
    // Input 0 holds the share of the current state, and port 1 gets the rest. If input 0 is at
    // 0.75, a clip weighted 0.4 under port 1 is reported with 0.4 times 0.25, which is 0.1.
    const float blend = motionSetMixer->GetInputWeight(0);
    const float factor = port == 0 ? blend : 1.0f - blend;
    for (int i = 0; i + 1 < stateMixer->GetInputCount(); ++i)
    {
        const float weight = stateMixer->GetInputWeight(i);
        if (weight == 0.0f)
            continue;
        auto* clipPlayable = dynamic_cast<AnimationClipPlayable*>(stateMixer->GetInput(i));
        if (AnimationClip* clip = clipPlayable != nullptr ? clipPlayable->GetAnimationClip() : nullptr)
            infos.push_back({clip->GetInstanceID(), weight * factor});
    }
    return true;
}

namespace
{
// The behaviour's own method of that name, never the empty one StateMachineBehaviour declares: a
// method with the state (or state machine) message's parameter count, or that count plus the
// playable, must take exactly the listed types; any other count is used as it is.
ScriptingMethodHandle CheckStateMachineBehaviourMethod(ScriptingMethodHandle found, ScriptingClassHandle klass, Object*)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    const char* name = ScriptingMethodGetName(found);
    const ScriptingMethodHandle method =
        FindMethodBelowClass(name, klass, common != nullptr ? common->stateMachineBehaviour : nullptr);
    if (method.IsNull())
        return method;
    // Entries 5 and 6 of the name table are the state machine messages, the five before them the
    // state messages. The order of that table is therefore part of this check.
    bool stateMessage = true;
    for (int i = 5; i < 7; ++i)
        if (std::strcmp(name, kStateMachineBehaviourMessageNames[i]) == 0)
            stateMessage = false;
    // State messages take the Animator, the state info and the layer index; state machine messages
    // take the Animator and the path hash. One more parameter is allowed for the playable, so 3 or
    // 4 and 2 or 3 are checked.
    const int shortCount = stateMessage ? 3 : 2;
    const int count = ScriptingMethodGetParamCount(method);
    if (count != shortCount && count != shortCount + 1)
        return method;
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    const MonoManager* manager = GetMonoManager();
    // Without the class tables the types cannot be compared, so the method is treated as absent,
    // and DispatchBehaviourMessage skips a null handle.
    if (classes == nullptr || manager == nullptr)
        return ScriptingMethodHandle{};
    const ScriptingClassHandle int32 = manager->GetCoreClasses().int32;
    const ScriptingClassHandle stateTypes[] = {classes->animator, classes->animatorStateInfo, int32,
                                               classes->animatorControllerPlayable};
    const ScriptingClassHandle machineTypes[] = {classes->animator, int32, classes->animatorControllerPlayable};
    // The count is passed along so that the playable at the end of either list is required just
    // from methods that take it.
    return MethodHasExactParameters(method, stateMessage ? stateTypes : machineTypes, count) ? method
                                                                                          : ScriptingMethodHandle{};
}
} // namespace

void RegisterStateMachineBehaviourMessages()
{
    // The slots follow one another in the order of the names. DispatchBehaviourMessage depends on
    // this: the message with bit 3 set is looked up in the first slot plus 3.
    for (int i = 0; i < 7; ++i)
        RegisterScriptMessage(kStateMachineBehaviourMessageFirstSlot + i, kStateMachineBehaviourMessageNames[i],
                              &CheckStateMachineBehaviourMethod);
}

namespace
{
// The stored IDs outlive the objects, so each use resolves them again and checks the type before
// the cast. Null stands for a missing object as well as one of another type.
MonoBehaviour* ResolveBehaviour(InstanceID id)
{
    Object* object = PPtr<Object>::FromInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<MonoBehaviour>()) ? static_cast<MonoBehaviour*>(object)
                                                                                 : nullptr;
}

bool IsSharedBetweenAnimators(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetHostState().scriptCache;
    return cache != nullptr && cache->sharedBetweenAnimators;
}
} // namespace

// Fills m_Behaviours and m_BehaviourCopies in step with the controller's list. Entry i must stay
// asset i, because the behaviour table refers to positions; an entry that fails is stored as a
// placeholder and not left out. A second call finds the list filled and returns without making
// further copies.
bool AnimatorControllerPlayable::InstantiateBehaviours(Object* owner)
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    if (!IsInitialized() || controller == nullptr || !m_Behaviours.empty())
        return true;
    const dynamic_array<PPtr<MonoBehaviour>>& assets = controller->GetBehaviourList();
    m_Behaviours.reserve(assets.size());
    m_BehaviourCopies.reserve(assets.size());
    // Kept as an ID so that no pointer is left behind if the owner is destroyed. Messages resolve
    // it to get the scripts' first argument.
    m_BehaviourOwner = owner != nullptr ? owner->GetInstanceID() : 0;
    for (const PPtr<MonoBehaviour>& asset : assets)
    {
        MonoBehaviour* behaviour = ResolveBehaviour(asset.GetInstanceID());
        // An asset that cannot be resolved, has no script class or is shared between Animators is
        // listed itself. Its copy mark is 0, which later keeps DestroyBehaviours from destroying
        // it.
        if (behaviour == nullptr || behaviour->GetScriptingClass() == nullptr || IsSharedBetweenAnimators(*behaviour))
        {
            m_Behaviours.push_back(asset.GetInstanceID());
            m_BehaviourCopies.push_back(0);
            continue;
        }
        Object* copy = DuplicateObject(*behaviour);
        if (copy != nullptr)
            copy->SetHideFlags(0x3d);
        // A copy that failed leaves 0 in its place, so the positions after it do not shift.
        m_Behaviours.push_back(copy != nullptr && copy->IsDerivedFrom(*TypeOf<MonoBehaviour>()) ? copy->GetInstanceID()
                                                                                               : 0);
        m_BehaviourCopies.push_back(1);
    }
    // The list may hold nothing but zeros, so its length does not tell whether there is a
    // behaviour to call.
    m_HasBehaviourObjects = std::any_of(m_Behaviours.begin(), m_Behaviours.end(), [](InstanceID id) { return id != 0; });
    if (!m_Behaviours.empty())
        return true;
    return AnimationPlayable::HasStateMachineBehaviours();
}

bool AnimatorControllerPlayable::HasStateMachineBehaviours() const
{
    return !m_Behaviours.empty() || AnimationPlayable::HasStateMachineBehaviours();
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    // Only the copies made here: a slot listing the asset itself (shared, or without a script)
    // leaves it to the controller.
    for (size_t i = 0; i < m_Behaviours.size(); ++i)
        if (MonoBehaviour* behaviour = ResolveBehaviour(m_Behaviours[i]);
            behaviour != nullptr && m_BehaviourCopies[i] != 0 && !IsSharedBetweenAnimators(*behaviour))
            DestroyObjectChecked(behaviour, true);
    // Both lists have to be emptied together, as they share their index. An empty list is also
    // what lets InstantiateBehaviours fill them again for another controller.
    m_Behaviours.clear();
    m_BehaviourCopies.clear();
    m_HasBehaviourObjects = false;
}

// Returns the first match in the order of the controller's list, where a class derived from klass
// matches too. Shared assets in the list are found as well as copies.
MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(ScriptingClassPtr klass) const
{
    for (InstanceID id : m_Behaviours)
        if (MonoBehaviour* behaviour = ResolveBehaviour(id);
            behaviour != nullptr && ScriptingClassIsOrDerivesFrom(behaviour->GetScriptingClass(), klass))
            return behaviour;
    return nullptr;
}

std::vector<InstanceID> AnimatorControllerPlayable::GetBehaviours(ScriptingClassPtr klass) const
{
    std::vector<InstanceID> found;
    for (InstanceID id : m_Behaviours)
        if (MonoBehaviour* behaviour = ResolveBehaviour(id);
            behaviour != nullptr && ScriptingClassIsOrDerivesFrom(behaviour->GetScriptingClass(), klass))
            found.push_back(id);
    return found;
}

// Takes the message first, whereas the overload with the bool result takes it last. The two are
// told apart by which argument is unsigned, so a call with three plain ints would be ambiguous;
// keep the exact types at the call.
void AnimatorControllerPlayable::SendStateMachineMessage(int32_t message, uint32_t fullPathID, int32_t layerIndex)
{
    DispatchBehaviourMessage(fullPathID, layerIndex, message, false, nullptr);
}

bool AnimatorControllerPlayable::SendStateMessage(const AnimatorStateInfo& state, int32_t layer, int32_t message)
{
    return DispatchBehaviourMessage(static_cast<uint32_t>(state.m_FullPath), layer, message, true, &state);
}

bool AnimatorControllerPlayable::SendStateMachineMessage(uint32_t fullPathID, int32_t layer, int32_t message)
{
    return DispatchBehaviourMessage(fullPathID, layer, message, false, nullptr);
}

// Sends one message to the behaviours listed for a state and layer. The result is true if at least
// one script method ran without an exception; no range, no method or failed calls alone give
// false.
bool AnimatorControllerPlayable::DispatchBehaviourMessage(uint32_t stateID, int32_t layer, int32_t message,
                                                          bool stateMessage, const AnimatorStateInfo* state)
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    if (controller == nullptr)
        return false;
    const StateMachineBehaviourTable& table = controller->GetBehaviourTable();
    const StateKey key{stateID, layer};
    // The ranges must be sorted by state ID and then by layer, as the binary search depends on it.
    // With the keys (5,0), (5,1) and (9,0), a search for (5,1) hits the second, while (6,0) lands
    // on (9,0) and is turned away by the equality check below.
    const auto less = [](const StateBehaviourRange& range, const StateKey& k)
    {
        return range.first.m_StateID != k.m_StateID ? range.first.m_StateID < k.m_StateID
                                                    : range.first.m_LayerIndex < k.m_LayerIndex;
    };
    const auto found = std::lower_bound(table.m_StateMachineBehaviourRanges.begin(),
                                        table.m_StateMachineBehaviourRanges.end(), key, less);
    if (found == table.m_StateMachineBehaviourRanges.end() || !(found->first == key))
        return false;
    // Added in 64 bits, because a start of 0xFFFFFFFF and a count of 2 would wrap to 1 in 32 bits.
    // The bounds are taken before the first script runs, so the loop does not go back to the found
    // entry, which a script may have freed.
    const uint64_t end = uint64_t(found->second.m_StartIndex) + found->second.m_Count;
    // The script may copy the state record; it gets its own.
    AnimatorStateInfo info = state != nullptr ? *state : AnimatorStateInfo{};
    // The owner is looked up once, before the first call: a state whose behaviours have no
    // method for this message (the usual case every frame) costs no object look-up. Its wrapper is
    // made when no script asked for the Animator yet: the behaviour's first argument is never null
    // while the Animator lives.
    bool ownerResolved = false;
    ScriptingObjectPtr ownerObject = nullptr;
    PlayableHandle handle{};
    bool called = false;
    for (uint64_t entry = found->second.m_StartIndex; entry < end; ++entry)
    {
        // A behaviour's script may have released the controller or its table.
        if (!IsControllerValid() || GetAnimatorController() != controller ||
            entry >= table.m_StateMachineBehaviourIndices.size())
            break;
        const uint32_t index = table.m_StateMachineBehaviourIndices[static_cast<size_t>(entry)];
        // The table may refer to behaviours that are not listed here. Before InstantiateBehaviours
        // has run, for example, the list is empty and the entries are passed over.
        if (index >= m_Behaviours.size())
            continue;
        MonoBehaviour* behaviour = ResolveBehaviour(m_Behaviours[index]);
        if (behaviour == nullptr || behaviour->GetCachedScriptingObject() == nullptr || !behaviour->GetEnabled())
            continue;
        // A message is a single bit, and its position is the slot: 4 is 1 shifted by 2 and gives
        // slot 2. A value with two bits set, or with a bit above the seventh, matches nothing and
        // is reported below.
        int slot = -1;
        for (int bit = 0; bit < 7; ++bit)
            if (message == (1 << bit))
                slot = bit;
        if (slot < 0)
        {
            ReportLogMessage(Format("Unknow Message ID: %x", message), 0, __FILE__, __LINE__, kLogModeWarning,
                             m_BehaviourOwner, 0, 0);
            continue;
        }
        const MonoScriptCache* cache = behaviour->GetHostState().scriptCache;
        const ScriptingMethodHandle method =
            cache != nullptr ? cache->GetMethod(kStateMachineBehaviourMessageFirstSlot + slot) : ScriptingMethodHandle{};
        if (method.IsNull())
            continue;
        if (!ownerResolved)
        {
            ownerResolved = true;
            ownerObject = ScriptingWrapperFor(PPtr<Object>::FromInstanceID(m_BehaviourOwner));
        }
        // The arguments have to be added in the order that CheckStateMachineBehaviourMethod
        // checks: Animator, state info, layer and playable for a state message, Animator, path
        // hash and playable for a state machine message.
        ScriptingInvocation invocation(behaviour->GetCachedScriptingObject(), method);
        invocation.AddObject(ownerObject);
        if (stateMessage)
        {
            invocation.AddStruct(&info);
            invocation.AddInt(layer);
        }
        else
            invocation.AddInt(static_cast<int32_t>(stateID));
        // The long form with the playable, one parameter more than the short form. The handle is
        // fetched for the first method that wants it and reused for the ones after it.
        if (ScriptingMethodGetParamCount(method) == (stateMessage ? 4 : 3))
        {
            if (handle.node == nullptr)
                handle = GetHandle(); // made on first use
            invocation.AddStruct(&handle);
        }
        // An exception is logged with the behaviour as its context and does not end the loop, so
        // the behaviours after it still get the message.
        invocation.logException = true;
        invocation.contextInstanceID = behaviour->GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // One successful call is enough, and a later failure does not take it back.
        called = called || exception == nullptr;
    }
    return called;
}

ScriptingClassPtr AnimatorControllerPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animatorControllerPlayable;
}
