/*
 * Gives the nodes of an animation graph their default behaviour, which is to pass a call on to the
 * inputs that GetAnimationInput finds, so a call on the root travels down until an override
 * handles it differently. Subclasses share two marks: m_Bound, set by binding and cleared by
 * OnDestroy, and m_Changed, set by a new input connection and cleared by RefreshEvaluation,
 * Connect and Disconnect. The free functions reset an output that nothing wrote and complete one
 * after evaluation, both by way of its mask of written values.
 */
#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

// The kind passed here is what GetAnimationInput, Connect and Disconnect test before their
// static_cast, so only classes derived from this one may carry it.
AnimationPlayable::AnimationPlayable() : Playable(static_cast<ScriptingObjectPtr>(nullptr), kPlayableKindAnimation) {}

ScriptingClassPtr AnimationPlayable::GetScriptClass() const
{
    // A managed instance knows its own class, so the table is consulted only for playables without
    // one. The result is null while the table does not exist.
    if (GetManagedInstance() != nullptr)
        return Playable::GetScriptClass();
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? GetKindScriptClass(*classes) : nullptr;
}

// True for the playable's exact class and for the common animation playable class; no other base
// class is matched.
bool AnimationPlayable::IsOfClass(ScriptingClassPtr klass) const
{
    // GetScriptClass can return null, and without this test a null klass would compare equal to
    // it.
    if (klass == nullptr)
        return false;
    if (klass == GetScriptClass())
        return true;
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr && klass == classes->animationPlayable;
}

ScriptingClassPtr AnimationPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animationPlayable;
}

// Memory obtained here has to be released through the matching operator delete, which uses the
// same label. Playables that live in another allocator go through DestroyInto instead.
void* AnimationPlayable::operator new(size_t size)
{
    return NIMBO_MALLOC_ALIGNED(kMemDirector, size, 16);
}

void AnimationPlayable::operator delete(void* memory)
{
    if (memory != nullptr)
        NIMBO_FREE(kMemDirector, memory);
}

void AnimationPlayable::OnDestroy()
{
    // Allows a later bind to set the node up again. Overrides that free resources depending on
    // m_Bound do so before calling this version.
    m_Bound = 0;
    Playable::OnDestroy();
}

bool AnimationPlayable::SetInputConnection(Playable* source, int port)
{
    m_Changed = 1;
    return Playable::SetInputConnection(source, port);
}

// Finds the animation playable behind a port, looking through playables of other kinds: with a
// generic node between a mixer and a clip, the mixer gets the clip. Callers take the weight from
// their own port, so weights inside the skipped chain play no part. Returns null when the chain
// ends without an animation playable.
AnimationPlayable* AnimationPlayable::GetAnimationInput(int port) const
{
    const std::vector<PlayableInput>& inputs = GetPorts().inputs;
    // The cast turns a negative port into a huge index, so one comparison rejects both ends of the
    // range.
    Playable* p = static_cast<size_t>(port) < inputs.size() ? inputs[port].playable : nullptr;
    // A chain of generic playables is walked through input port 0.
    while (p != nullptr && p->GetKind() != kPlayableKindAnimation)
        p = p->GetInputCount() > 0 ? p->GetInput(0) : nullptr;
    return static_cast<AnimationPlayable*>(p);
}

// Marks just this node; BindGraph does the descent. Overrides call this last, once their own
// resources exist.
void AnimationPlayable::BindToAnimationSet(const PlayableEvaluationConstant&)
{
    m_Bound = 1;
}

// Hands the same output to each input in port order. Weights are not read and nothing is reset or
// blended here; that is left to the mixers.
void AnimationPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                                 EvaluationOutput& output)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->Evaluate(input, state, output);
}

void AnimationPlayable::CollectAnimationClips(std::vector<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CollectAnimationClips(clips);
}

void AnimationPlayable::RefreshEvaluation(const AnimationEvaluationInput& input, EvaluationOutput* valueSet)
{
    // Ends the period in which HasChanged reports this node, so an override has to call this
    // version to clear the mark and reach the inputs.
    m_Changed = 0;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->RefreshEvaluation(input, valueSet);
}

// Weights multiply along the path from the root: 0.5 here and 0.25 on the port give the input
// 0.125. An input at zero weight is still visited, so the receiver has to cope with a weight of 0.
void AnimationPlayable::CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CollectAnimationEvents(static_cast<float>(double(weight) * double(GetInputWeight(i))), events);
}

void AnimationPlayable::CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CollectControllerPlayables(playables);
}

void AnimationPlayable::StateMachineBehavioursStep()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->StateMachineBehavioursStep();
}

void AnimationPlayable::ReleaseBindings()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->ReleaseBindings();
}

void AnimationPlayable::LinkControllerUsers(UserList& users)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->LinkControllerUsers(users);
}

// Reports a change anywhere below as well, so asking the root is enough; the search stops at the
// first node found.
bool AnimationPlayable::HasChanged() const
{
    if (m_Changed != 0)
        return true;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i); p != nullptr && p->HasChanged())
            return true;
    return false;
}

bool AnimationPlayable::HasRootMotionOffset() const
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i); p != nullptr && p->HasRootMotionOffset())
            return true;
    return false;
}

bool AnimationPlayable::UsesController(const RuntimeAnimatorController* controller) const
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i); p != nullptr && p->UsesController(controller))
            return true;
    return false;
}

bool AnimationPlayable::HasStateMachineBehaviours() const
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i); p != nullptr && p->HasStateMachineBehaviours())
            return true;
    return false;
}

void AnimationPlayable::CheckControllerChanged()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CheckControllerChanged();
}

// The inputs go first because they can be reached only through this node's ports. A node reachable
// by two paths would be destroyed twice, so the graph below must be a tree whose nodes all came
// from this allocator.
void AnimationPlayable::DestroySubtree(RuntimeAllocator& allocator)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->DestroySubtree(allocator);
    DestroyInto(allocator);
}

// Runs the virtual destructor by hand and returns the memory to the given allocator, bypassing
// operator delete. The caller must not touch the playable afterwards.
void AnimationPlayable::DestroyInto(RuntimeAllocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

bool AnimationPlayable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    const bool connected = Playable::ConnectPlayables(source, target, sourceOutputPort, targetInputPort);
    // Both ends lose their change mark, including one set before this call, and this happens even
    // if the connection failed.
    for (Playable* p : {source, target})
        if (p != nullptr && p->GetKind() == kPlayableKindAnimation)
            static_cast<AnimationPlayable*>(p)->m_Changed = 0;
    return connected;
}

void AnimationPlayable::Disconnect(Playable* playable, int inputPort)
{
    Playable::Disconnect(playable, inputPort);
    if (playable != nullptr && playable->GetKind() == kPlayableKindAnimation)
        static_cast<AnimationPlayable*>(playable)->m_Changed = 0;
}

// Binds a node before its inputs. A node fed into two places is bound once per path, so overrides
// must tolerate a repeated call, as the layer mixer does by testing m_Bound.
void AnimationPlayable::BindGraph(AnimationPlayable& root, const PlayableEvaluationConstant& constant)
{
    root.BindToAnimationSet(constant);
    for (int i = 0; i < root.GetInputCount(); ++i)
        if (AnimationPlayable* p = root.GetAnimationInput(i))
            BindGraph(*p, constant);
}

// Runs OnDestroy from the leaves up to the root; unlike DestroySubtree it leaves the objects
// themselves in place.
void AnimationPlayable::ReleaseGraph(AnimationPlayable& root)
{
    for (int i = 0; i < root.GetInputCount(); ++i)
        if (AnimationPlayable* p = root.GetAnimationInput(i))
            ReleaseGraph(*p);
    root.OnDestroy();
}

LabelAllocator& AnimationTempAllocator()
{
    static LabelAllocator allocator(kMemTempAlloc);
    return allocator;
}

// Follows the consumers from a playable to the one nothing consumes. A clip feeding a mixer with
// no consumer yields the mixer. The answer is null if from is null, if a playable on the way is of
// another kind, or if one has more than one output, since the root would then be ambiguous.
Playable* AnimationPlayable::FindChainRoot(Playable* from, int32_t kind)
{
    for (Playable* p = from; p != nullptr;)
    {
        if (p->GetKind() != kind || p->GetOutputCount() > 1)
            return nullptr;
        Playable* consumer = p->GetOutputCount() > 0 ? p->GetOutput(0) : nullptr;
        if (consumer == nullptr)
            return p;
        p = consumer;
    }
    return nullptr;
}

const HumanPoseMask& FullHumanPoseMask()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const HumanPoseMask mask = [] {
        HumanPoseMask m;
        HumanPoseMaskFull(m);
        return m;
    }();
    return mask;
}

void ResetAnimationOutput(const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    // Only the mask is cleared, not the values: they may be stale and count as unwritten until
    // FinishAnimationOutput fills in defaults.
    ValueArrayMaskClear(*output.m_Mask);
    if ((input.m_RootMotion || input.m_HumanPose) && output.m_MotionOutput != nullptr)
        MotionOutputReset(*output.m_MotionOutput);
    if (input.m_HumanPose)
    {
        if (output.m_HumanPose != nullptr)
            HumanPoseReset(*output.m_HumanPose);
        if (output.m_BaseHumanPose != nullptr)
            HumanPoseReset(*output.m_BaseHumanPose);
    }
}

namespace
{
void DivideXYZ(float3& v, float weight)
{
    // A weight of exactly 0 means nothing was accumulated, so the result is zero rather than
    // infinity or NaN. Otherwise (2, 4, 6) at weight 0.5 becomes (4, 8, 12).
    if (weight == 0.0f)
    {
        v.x = v.y = v.z = 0.0f;
        return;
    }
    v.x /= weight;
    v.y /= weight;
    v.z /= weight;
}
} // namespace

void FinishAnimationOutput(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                           EvaluationOutput& output)
{
    ValueArrayMask& mask = *output.m_Mask;
    // Inverts in place and does not turn back, so the caller is left with a mask of unwritten
    // values, and a second call would overwrite the evaluated ones with defaults.
    ValueArrayMaskNot(mask);
    // The inverted mask now marks what nothing wrote: those take the defaults.
    if (input.m_DefaultValues != nullptr)
        ValueArrayCopyMasked(*input.m_DefaultValues, *output.m_Values, mask);
    // Scales accumulated velocities back to full weight: 0.5 gathered at a motion weight of 0.25
    // becomes 2. m_KeepUnweighted leaves them as they are, and m_MotionX is not touched in either
    // case.
    if ((input.m_RootMotion || input.m_HumanPose) && output.m_MotionOutput != nullptr && !state.m_KeepUnweighted)
    {
        DivideXYZ(output.m_MotionOutput->m_Velocity, state.m_MotionWeight);
        DivideXYZ(output.m_MotionOutput->m_AngularVelocity, state.m_MotionWeight);
    }
}
