// The Animator's binding of its avatar, controller and graph output, the clearing that undoes it,
// controller and avatar swaps, and the queries that read the bound avatar.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Blobs/AvatarRootSearch.h"
#include "Runtime/Animation/AvatarTransformBindings.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Tests the kind tag before the static_cast, so null and every other kind come back as null.
// Callers pass the result of m_GraphHandle.GetPlayable() straight in and need only one null check.
AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    return playable != nullptr && playable->GetKind() == kPlayableKindAnimation ? static_cast<AnimationPlayable*>(playable)
                                                                                : nullptr;
}

// The playable an output really plays: generic playables only pass their inputs through, so the
// search goes on below them (first through the entry's port, then through input 0).
Playable* FindAttachedSource(Playable* root, int port)
{
    // An entry that is already an animation playable is returned at once and its port is ignored.
    // Otherwise port 2 on a generic root takes the root's input 2 and then input 0 at each generic
    // playable below; a negative port, as Play passes, counts as 0.
    Playable* p = root;
    int input = port < 0 ? 0 : port;
    for (int steps = 0; p != nullptr && p->GetKind() != kPlayableKindAnimation; ++steps)
    {
        // The step limit ends the walk on inputs that lead back to themselves, which would
        // otherwise loop forever. A missing input also gives null, which AttachToOutput treats as
        // having no source.
        if (steps > 4096 || input >= p->GetInputCount())
            return nullptr;
        p = p->GetInput(input);
        input = 0;
    }
    return p;
}
} // namespace

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

// Like the four queries below, this reads the avatar object and not m_AvatarSet, so it answers
// correctly before Bind has run and while the Animator is inactive.
bool Animator::IsOptimizable() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->GetConstant() != nullptr;
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsHuman();
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->HasRootMotion();
}

// Without a human avatar the scale is 1, which leaves a length unchanged when multiplied by it;
// the feet heights below fall back to 0 in the same way, which adds nothing.
float Animator::GetHumanScale() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsHuman() ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsHuman() ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsHuman() ? avatar->GetRightFeetBottomHeight() : 0.0f;
}

// Goes through three indices: human bone to node of the human skeleton, that node to a node of the
// avatar skeleton, and that to a Transform. It needs the bound set and does not bind by itself, so
// an unbound Animator gives null.
Transform* Animator::GetBoneTransform(int humanBoneId) const
{
    const AvatarConstant* constant = m_AvatarSet.constant;
    const AvatarTransformBindings* bindings = m_AvatarSet.transformBindings;
    if (!m_AvatarSet.initialized || constant == nullptr || bindings == nullptr || !IsHumanoid(*constant))
        return nullptr;
    // Finger bones map through the hands' tables, not the body bones'.
    const int32_t humanNode = HumanSkeletonNodeOf(*constant, humanBoneId);
    // The sign is tested before the cast, since a bone without a node would turn into a huge
    // unsigned index.
    if (humanNode < 0 || uint32_t(humanNode) >= constant->m_HumanSkeletonIndexArray.size())
        return nullptr;
    // A negative entry means the human node has no counterpart in the avatar skeleton.
    const int32_t node = constant->m_HumanSkeletonIndexArray[uint32_t(humanNode)];
    if (node < 0)
        return nullptr;
    // With the hierarchy present the table has one slot per skeleton node, so node 7 is read from
    // slot 7. Some slots may hold null.
    if (m_HasTransformHierarchy)
        return uint32_t(node) < bindings->skeletonCount ? bindings->skeletonTransforms[node] : nullptr;
    // Without the hierarchy only the exposed transforms exist. Their order says nothing about
    // nodes, so the one whose skeletonIndex equals the node has to be searched for.
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposedTransforms[i].skeletonIndex == node)
            return bindings->exposedTransforms[i].transform;
    return nullptr;
}

// Compares pointers over the tables that GetBoneTransform reads, but accepts a transform of any
// skeleton node and not just those of human bones.
bool Animator::IsBoneTransform(const Transform& transform) const
{
    const AvatarTransformBindings* bindings = m_AvatarSet.transformBindings;
    if (!m_AvatarSet.initialized || bindings == nullptr)
        return false;
    if (m_HasTransformHierarchy)
    {
        for (uint32_t i = 0; i < bindings->skeletonCount; ++i)
            if (bindings->skeletonTransforms[i] == &transform)
                return true;
        return false;
    }
    // An exposed transform with skeletonIndex -1 belongs to no skeleton node, so it is listed here
    // without being a bone.
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposedTransforms[i].transform == &transform && bindings->exposedTransforms[i].skeletonIndex != -1)
            return true;
    return false;
}

// May bind as a side effect despite being const, but only on the main thread. On other threads an
// unbound Animator falls through to the avatar's own constant below.
const AvatarConstant* Animator::GetAvatarConstant() const
{
    if (!m_AvatarSet.initialized && CurrentThreadIsMainThread())
        const_cast<Animator*>(this)->Bind();
    if (m_AvatarSet.initialized && !m_AvatarSet.ownsConstant)
        return m_AvatarSet.constant;
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetConstant() : nullptr;
}

// ---- Bind

void Animator::Bind()
{
    // m_Writing blocks a bind while values are being written, because the bind would free the
    // bindings in use. An inactive object also stays as it is, so callers cannot assume that the
    // set is initialized afterwards.
    if (m_Writing || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // The old set has to go first: BuildAvatarSet assigns its pointers without looking at what
    // they held.
    ClearBindings();
    Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = nullptr;
    if (avatar != nullptr)
    {
        constant = avatar->GetConstant();
        m_AvatarLink.AddLink(avatar->GetUserList());
    }
    // Fails only when there is neither an avatar constant nor a transform hierarchy. The set then
    // stays uninitialized and PrepareForEvaluation tries again next time.
    if (!BuildAvatarSet(constant))
        return;
    // The order matters. Generic bindings need the avatar root and workspace built above, the
    // controller playable receives the evaluation constant filled from those bindings, and the
    // renderers are read from their float curves.
    BindGenericBindings();
    BindControllerPlayable(true);
    CollectAnimatedRenderers();
}

// Brings the Animator up to date before it is evaluated: first the output change another thread
// left behind, then whichever part of the binding is absent.
void Animator::PrepareForEvaluation()
{
    // The exchange takes a pending root exactly once. OnGraphTopologyChanged stores the port
    // before the root, so the port is in place by the time the root is seen here. This runs even
    // for a disabled Animator; only the binding below is skipped for one.
    if (Playable* pending = m_PendingOutput.exchange(nullptr))
        AttachToOutput(pending, m_PendingOutputPort.load(), true);
    if (!GetEnabled())
        return;
    if (!m_AvatarSet.initialized)
        Bind();
    else if (m_GenericBindings == nullptr && (GetRuntimeAnimatorController() != nullptr || m_GraphHandle.IsValid()))
    {
        // Only the generic part went (a domain reload): the avatar set stays.
        BindGenericBindings();
        // Play is asked for only when there is no graph yet. A graph that exists keeps running and
        // just gets the new bindings.
        BindControllerPlayable(GetGraph() == nullptr);
        CollectAnimatedRenderers();
    }
}

// Creates the per-Animator data sized by the avatar constant and resolves the skeleton to
// Transforms. Returns false, with nothing allocated, when there is nothing to animate.
bool Animator::BuildAvatarSet(const AvatarConstant* constant)
{
    AnimatorAvatarSet& set = m_AvatarSet;
    if (constant == nullptr)
    {
        // Without an avatar the controller still animates generic properties of a hierarchy.
        if (!m_HasTransformHierarchy)
            return false;
        // This constant has no skeleton and belongs to no avatar, so ownsConstant makes
        // DestroyAvatarSet free it. The branch also serves an avatar whose constant is null.
        constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), m_Allocator);
        set.ownsConstant = true;
    }
    set.constant = constant;
    set.memory = CreateAvatarMemory(*constant, m_Allocator);
    set.input = CreateAvatarInput(m_Allocator);
    set.output = CreateAvatarOutput(*constant, m_Allocator);
    set.workspace = CreateAvatarWorkspace(*constant, m_HasTransformHierarchy, m_Allocator);

    // The Animator's own Transform is the root unless the skeleton search finds a better match, so
    // an avatar without a skeleton or without a match still binds to this object.
    Transform* own = OwnTransform();
    Transform* root = own;
    const Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    if (skeleton != nullptr && skeleton->m_Count != 0 && own != nullptr)
    {
        if (Transform* found =
                SearchSkeletonRoot(*skeleton, constant->m_SkeletonNameIDArray, *own, m_HasTransformHierarchy))
            root = found;
    }
    set.avatarRoot = root;
    // Without a hierarchy the skeleton's nodes have no Transforms of their own, so the optimized
    // variant is used, whose exposed transforms GetBoneTransform and IsBoneTransform search.
    if (root != nullptr)
        set.transformBindings = m_HasTransformHierarchy
                                    ? CreateAvatarTransformBindings(*root, *constant, m_Allocator)
                                    : CreateOptimizedAvatarTransformBindings(*root, *constant, m_Allocator);
    // Seeds the avatar's transform with the object's world position, rotation and scale, so
    // evaluation starts from where the object stands.
    if (own != nullptr)
    {
        const Vector3f p = own->GetPosition();
        const Quaternionf q = own->GetRotation();
        const Vector3f s = own->GetLossyScale();
        set.memory->m_AvatarX.t = float3(p.x, p.y, p.z);
        set.memory->m_AvatarX.q = float4(q.x, q.y, q.z, q.w);
        set.memory->m_AvatarX.s = float3(s.x, s.y, s.z);
    }
    // Set last, since the queries and PrepareForEvaluation take this flag to mean that the
    // pointers above are ready.
    set.initialized = true;
    return true;
}

// Works on an empty or partly filled set as well. The constant is freed last because the other
// parts were created from it.
void Animator::DestroyAvatarSet()
{
    AnimatorAvatarSet& set = m_AvatarSet;
    if (set.transformBindings != nullptr)
        DestroyAvatarTransformBindings(set.transformBindings, m_Allocator);
    if (set.workspace != nullptr)
    {
        // The value arrays that BindAvatarWorkspace added are released separately, before the
        // workspace that points to them.
        UnbindAvatarWorkspace(*set.workspace, m_Allocator);
        DestroyAvatarWorkspace(set.workspace, m_Allocator);
    }
    DestroyAvatarOutput(set.output, m_Allocator);
    if (set.memory != nullptr)
        DestroyAvatarMemory(set.memory, m_Allocator);
    if (set.input != nullptr)
        DestroyAvatarInput(set.input, m_Allocator);
    // A constant that came from an avatar stays with that avatar; only the one created in
    // BuildAvatarSet is destroyed here.
    if (set.ownsConstant)
        DestroyAvatarConstant(const_cast<AvatarConstant*>(set.constant), m_Allocator);
    // Resetting the whole struct clears initialized and ownsConstant along with the pointers, so a
    // second call frees nothing twice.
    set = AnimatorAvatarSet();
}

// A playable already bound decides the clips; the controller's list is used only when there is
// none. Instance IDs are kept instead of pointers, so a clip destroyed later is noticed when its
// ID is resolved.
void Animator::RefreshClipList()
{
    m_Clips.clear();
    if (AnimationPlayable* root = AsAnimationPlayable(m_GraphHandle.GetPlayable()))
    {
        std::vector<AnimationClip*> clips;
        root->CollectAnimationClips(clips);
        for (AnimationClip* clip : clips)
            if (clip != nullptr)
                m_Clips.push_back(clip->GetInstanceID());
        return;
    }
    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController())
        for (InstanceID id : controller->GetAnimationClips())
            m_Clips.push_back(id);
}

// Takes the animation set from the controller or, without one, builds it from the graph's clips,
// then creates the curve bindings and sizes the workspace for their values. Needs an initialized
// avatar set, as the workspace is dereferenced.
void Animator::BindGenericBindings()
{
    // Comes first because the branch without a controller builds its set from m_Clips.
    RefreshClipList();
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    const ControllerConstant* controllerConstant = nullptr;
    const AnimationSetBindings* setBindings = nullptr;
    if (controller != nullptr)
    {
        controllerConstant = controller->GetControllerConstant(true);
        setBindings = controller->GetAnimationSetBindings();
        m_ControllerLinks.AddLink(controller->GetUserList());
    }
    else if (m_GraphHandle.IsValid())
    {
        std::vector<AnimationClip*> clips;
        // IDs that no longer resolve are skipped. Each clip found is linked to this Animator, as
        // the controller is in the other branch.
        for (InstanceID id : m_Clips)
            if (AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id))
            {
                clips.push_back(clip);
                clip->AddUser(m_ControllerLinks);
            }
        if (!clips.empty())
            m_OwnSetBindings = CreateAnimationSetBindingsForClips(clips.data(), uint32_t(clips.size()), m_Allocator);
        setBindings = m_OwnSetBindings;
    }
    // With neither a controller nor usable clips a first bind ends here: the avatar set stays
    // initialized without generic bindings, and PrepareForEvaluation retries while a controller or
    // graph exists.
    if (setBindings == nullptr || setBindings->animationSet == nullptr)
        return;

    AnimatorAvatarSet& set = m_AvatarSet;
    if (m_GenericBindings != nullptr)
    {
        DestroyAnimatorGenericBindings(m_GenericBindings, m_Allocator);
        m_GenericBindings = nullptr;
    }
    // The workspace still holds arrays laid out for the previous values, and the new set may have
    // other counts, so they are released before BindAvatarWorkspace runs again.
    UnbindAvatarWorkspace(*set.workspace, m_Allocator);
    if (set.avatarRoot == nullptr)
        return;
    if (m_HasTransformHierarchy)
        m_GenericBindings = CreateAnimatorGenericBindings(*setBindings, *set.avatarRoot, set.constant, controllerConstant,
                                                          m_AllowConstantClipSamplingOptimization, m_Allocator);
    else if (set.transformBindings != nullptr)
        m_GenericBindings = CreateOptimizedAnimatorGenericBindings(
            *setBindings, *set.avatarRoot, *set.constant, controllerConstant, *set.transformBindings,
            m_AllowConstantClipSamplingOptimization, m_Allocator);
    if (m_GenericBindings == nullptr || m_GenericBindings->controllerBindings == nullptr)
        return;

    // The root motion output is created if any one of four conditions holds. A generic avatar with
    // root motion bone 3 gets it even while m_ApplyRootMotion is off, so the motion is still
    // evaluated and kept apart from the pose.
    const ControllerBindingMemory& memory = *m_GenericBindings->controllerBindings;
    const bool humanoid = IsHumanoid(*set.constant);
    const bool motion = m_ApplyRootMotion || humanoid || set.constant->m_RootMotionBoneIndex != -1 ||
                        setBindings->animationSet->m_HasRootMotion;
    BindAvatarWorkspace(*set.workspace, motion, *memory.valueConstant, m_Allocator);
    // Starts the evaluated values at the defaults, so a value no clip has written yet reads as its
    // default and not as whatever the new array held.
    if (set.workspace->m_EvaluatedValues != nullptr && memory.defaultValues != nullptr)
        ValueArrayCopy(*memory.defaultValues, *set.workspace->m_EvaluatedValues);
    // Has to follow BindAvatarWorkspace, because m_GenericRootMotion is decided by whether the
    // motion output exists.
    FillEvaluationConstant();
}

// The constant borrows raw pointers from m_GenericBindings, so it must be filled again whenever
// those are rebuilt or freed. It is reset first, so without bindings no old pointer stays in it.
void Animator::FillEvaluationConstant()
{
    m_EvaluationConstant = PlayableEvaluationConstant();
    if (m_GenericBindings == nullptr || m_GenericBindings->controllerBindings == nullptr)
    {
        m_HasOffsetPlayable = false;
        return;
    }
    const ControllerBindingMemory& memory = *m_GenericBindings->controllerBindings;
    const bool humanoid = m_AvatarSet.constant != nullptr && IsHumanoid(*m_AvatarSet.constant);
    m_EvaluationConstant.m_ValueArrayConstant = memory.valueConstant;
    m_EvaluationConstant.m_DefaultValues = memory.defaultValues;
    m_EvaluationConstant.m_AnimationSet = memory.animationSet;
    // Humanoids are excluded even though their workspace has a motion output too; the flag marks
    // root motion of generic rigs only.
    m_EvaluationConstant.m_GenericRootMotion =
        !humanoid && m_AvatarSet.workspace != nullptr && m_AvatarSet.workspace->m_MotionOutput != nullptr;
    m_EvaluationConstant.m_Humanoid = humanoid;
    m_EvaluationConstant.m_LayersAffectMassCenter =
        m_AvatarSet.input != nullptr && m_AvatarSet.input->m_LayersAffectMassCenter;
}

// Passes the constant on to the whole graph. Without generic bindings nothing is handed over,
// since the constant would hold only null pointers.
void Animator::HandEvaluationConstantToGraph()
{
    AnimationPlayable* root = AsAnimationPlayable(m_GraphHandle.GetPlayable());
    if (root == nullptr || m_GenericBindings == nullptr)
        return;
    AnimationPlayable::BindGraph(*root, m_EvaluationConstant);
}

// Connects the controller to a playable of the Animator's own, or adopts the graph already bound,
// then hands either one the evaluation constant. The play argument is false where the graph
// already plays and must not be restarted.
void Animator::BindControllerPlayable(bool play)
{
    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController())
    {
        // The playable is created once and reused by later binds, which just give it the current
        // controller.
        if (m_ControllerPlayable == nullptr)
        {
            m_ControllerPlayable = new AnimatorControllerPlayable();
            m_ControllerPlayable->SetReleaseOnDestroy(true);
        }
        m_ControllerPlayable->SetAnimatorController(controller);
        m_GraphHandle = m_ControllerPlayable->GetHandle();
        // The behaviours are listed (copied where not shared) for this Animator when it binds.
        m_HasStateMachineBehaviours = m_ControllerPlayable->InstantiateBehaviours(this);
        // m_GraphHandle must name this playable before Play runs. AttachToOutput then finds the
        // source already bound and returns; otherwise it would call ClearBindings and discard
        // everything just built.
        if (play && IsAddedToManager())
        {
            const PlayableHandle handle = m_GraphHandle;
            Play(handle.node, handle.version, nullptr);
        }
    }
    else
    {
        // Without a controller the own playable lets go of the last one: it would otherwise go on
        // evaluating that controller's constant and the clips its graph holds after they are gone.
        if (m_ControllerPlayable != nullptr)
            m_ControllerPlayable->SetAnimatorController(nullptr);
        if (AnimationPlayable* root = AsAnimationPlayable(m_GraphHandle.GetPlayable()))
            m_HasStateMachineBehaviours = root->HasStateMachineBehaviours();
    }

    // BindGenericBindings can return before it fills the constant, so it is filled here in every
    // case.
    FillEvaluationConstant();
    if (AnimationPlayable* root = AsAnimationPlayable(m_GraphHandle.GetPlayable()))
    {
        HandEvaluationConstantToGraph();
        // Collected only into an empty list. ClearBindings empties it, so a full bind lists the
        // playables anew while a partial one keeps the list.
        if (m_ControllerPlayables.empty())
            root->CollectControllerPlayables(m_ControllerPlayables);
    }
}

// Gathers the renderers that custom float curves drive, each once: three such curves on one
// renderer leave a single ID. The list must be rebuilt whenever the generic bindings are.
void Animator::CollectAnimatedRenderers()
{
    m_AnimatedRenderers.clear();
    if (m_GenericBindings == nullptr)
        return;
    for (uint32_t i = 0; i < m_GenericBindings->floatCount; ++i)
    {
        const BoundCurve& curve = m_GenericBindings->floatCurves[i];
        if (curve.customBinding == nullptr || curve.targetObject == nullptr ||
            !curve.targetObject->IsDerivedFrom(*TypeOf<Renderer>()))
            continue;
        const InstanceID id = curve.targetObject->GetInstanceID();
        if (std::find(m_AnimatedRenderers.begin(), m_AnimatedRenderers.end(), id) == m_AnimatedRenderers.end())
            m_AnimatedRenderers.push_back(id);
    }
}

// ---- Clear

void Animator::ClearBindings()
{
    // Clearing during a write would free the bindings being written, so the call does nothing
    // then. Callers that need the clearing test m_Writing themselves, as Rebind does.
    if (m_Writing)
        return;
    // Sent first, while listeners can still see the bindings that are about to go.
    InvokeEvent(kAnimatorBindingsClearedEvent);
    DestroyAvatarSet();
    m_Clips.clear();
    if (m_GenericBindings != nullptr)
    {
        DestroyAnimatorGenericBindings(m_GenericBindings, m_Allocator);
        m_GenericBindings = nullptr;
    }
    if (m_OwnSetBindings != nullptr)
    {
        DestroyAnimationSetBindings(m_OwnSetBindings, m_Allocator);
        m_OwnSetBindings = nullptr;
    }
    // Its pointers lead into the generic bindings freed above, so they may not outlive them.
    m_EvaluationConstant = PlayableEvaluationConstant();
    // Only the bindings inside the graph are released. m_GraphHandle keeps its playable, and a
    // caller that wants another one sets the handle afterwards.
    if (AnimationPlayable* root = AsAnimationPlayable(m_GraphHandle.GetPlayable()))
        root->ReleaseBindings();
    m_ControllerPlayables.clear();
    m_HasStateMachineBehaviours = false;
    if (!IsAddedToManager())
        Stop();
    m_ControllerLinks.Clear();
    m_AvatarLink.Clear();
}

// Drops only the generic half and keeps the avatar set. The next PrepareForEvaluation sees a null
// m_GenericBindings and rebuilds just this part.
void Animator::ReleaseGenericBindings()
{
    m_ControllerLinks.Clear();
    m_Clips.clear();
    if (m_GenericBindings != nullptr)
    {
        DestroyAnimatorGenericBindings(m_GenericBindings, m_Allocator);
        m_GenericBindings = nullptr;
    }
    // Freed after the generic bindings, which were created from this set.
    if (m_OwnSetBindings != nullptr)
    {
        DestroyAnimationSetBindings(m_OwnSetBindings, m_Allocator);
        m_OwnSetBindings = nullptr;
    }
    FillEvaluationConstant();
}

// ---- Swaps

void Animator::WriteDefaultValues()
{
    // Does nothing unless fully bound, so Rebind can call it on an Animator that was never bound.
    if (!m_AvatarSet.initialized || m_GenericBindings == nullptr || m_GenericBindings->controllerBindings == nullptr)
        return;
    const ValueArray* defaults = m_GenericBindings->controllerBindings->defaultValues;
    if (defaults == nullptr)
        return;
    WriteFloatBindings(*m_GenericBindings, *defaults);
    WritePPtrBindings(*m_GenericBindings, *defaults);
    // Transform curves have targets only while the hierarchy exists.
    if (m_HasTransformHierarchy)
        WriteTransformBindings(*m_GenericBindings, *defaults, nullptr);
    const AvatarTransformBindings* skeleton = m_AvatarSet.transformBindings;
    // The humanoid skeleton pose goes in after the curve defaults, so it has the last word on
    // bones that both of them write.
    if (skeleton != nullptr && skeleton->defaultPose != nullptr && IsHumanoid(*m_AvatarSet.constant))
        WriteSkeletonPoseToTransforms(*skeleton, *skeleton->defaultPose, false);
    // Sent once after all the writes, so that listeners see the finished pose and not one of the
    // steps before it.
    if (m_AvatarSet.avatarRoot != nullptr && m_HasTransformHierarchy)
        DispatchAnimatedTransformChanges(*m_AvatarSet.avatarRoot);
}

void Animator::Rebind(bool writeDefaultValues)
{
    // The defaults are written through the old bindings, so this must come before ClearBindings
    // frees them. Otherwise properties that the new setup does not animate would keep their last
    // animated value.
    if (writeDefaultValues)
        WriteDefaultValues();
    if (m_Writing)
        return;
    ClearBindings();
    // With a null handle, Bind starts from the controller and does not pick up the clips of the
    // previous graph.
    m_GraphHandle = PlayableHandle::Null();
    Bind();
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        RebuildVisibility();
}

void Animator::SetAvatar(Avatar* avatar)
{
    // Compares instance IDs, with 0 for none, so setting the same avatar again does not restart
    // the state machines.
    const InstanceID id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar.GetInstanceID())
        return;
    m_Avatar = PPtr<Avatar>::FromInstanceID(id);
    // m_Avatar already names the new avatar, but the defaults written by Rebind come from
    // m_AvatarSet, which still belongs to the old one.
    Rebind(true);
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const InstanceID id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller.GetInstanceID())
        return;
    // Refused before m_Controller changes, so the Animator goes on with its previous controller.
    // Only override controllers are tested for this; any other controller without a constant is
    // accepted.
    if (controller != nullptr && controller->GetControllerConstant(true) == nullptr &&
        controller->IsDerivedFrom(AnimatorOverrideController::s_TypeRecord))
    {
        const core::string message = Format("Could not set Runtime Animator Controller. The controller %s is an "
                                            "AnimatorOverrideController with no AnimatorController to override.",
                                            controller->GetName());
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    RuntimeAnimatorController* previous = m_Controller;
    m_Controller = PPtr<RuntimeAnimatorController>::FromInstanceID(id);
    // Two override controllers over the same base are equal here, and so are an override and its
    // base. A swap between them changes the clips but not the state machines.
    RuntimeAnimatorController* underlyingNew = AnimatorOverrideController::GetEffectiveController(controller);
    RuntimeAnimatorController* underlyingOld = AnimatorOverrideController::GetEffectiveController(previous);
    if (controller != nullptr && underlyingNew != nullptr && underlyingNew == underlyingOld &&
        m_AvatarSet.initialized && m_ControllerPlayable != nullptr)
    {
        // The same state machines under other clips: the controller state carries over.
        m_ControllerLinks.Clear();
        // The playable takes the new controller before the bindings are rebuilt, and the graph
        // gets the new evaluation constant last. Play is left out, since it belongs to a start and
        // not to a swap.
        m_ControllerPlayable->ReplaceAnimatorController(controller);
        BindGenericBindings();
        HandEvaluationConstantToGraph();
        CollectAnimatedRenderers();
        return;
    }
    // Different state machines share no state that could carry over, so everything is bound anew
    // from the defaults.
    Rebind(true);
}

// ---- Graph output

void Animator::OnGraphTopologyChanged(const FrameData&, Playable* root, int outputIndex)
{
    // Prepare jobs run this off the main thread: the change is applied where binding may run.
    if (!CurrentThreadIsMainThread())
    {
        // The port goes in before the root, because PrepareForEvaluation takes a non-null root as
        // the sign that both are ready. A later change overwrites one not yet applied.
        m_PendingOutputPort.store(outputIndex);
        m_PendingOutput.store(root);
        return;
    }
    AttachToOutput(root, outputIndex, true);
}

void Animator::Play(PlayableHandleNode* node, int32_t version, ScriptingObjectPtr managedObject)
{
    DirectorPlayer::Play(node, version, managedObject);
    // A handle is live only while its version matches the node's: version 4 on a node now at 5
    // gives null, and nothing is attached.
    Playable* root = node != nullptr && node->version == version ? node->playable : nullptr;
    if (root != nullptr)
        AttachToOutput(root, -1, false);
    ApplyPlayState();
}

// The playable gets 0 only when the Animator is invisible and its mode is kAnimatorCullCompletely;
// every other combination gives 1.
void Animator::ApplyPlayState()
{
    if (Playable* bound = m_GraphHandle.GetPlayable())
        bound->SetPlayState(m_Visible || m_CullingMode != kAnimatorCullCompletely ? 1 : 0);
}

// Handles two cases: the playable already bound, where at most the generic part is rebuilt, and a
// different one, where everything is cleared and left for PrepareForEvaluation to bind again.
void Animator::AttachToOutput(Playable* root, int port, bool outputChange)
{
    Playable* source = FindAttachedSource(root, port);
    Playable* bound = m_GraphHandle.GetPlayable();
    if (source == bound)
    {
        if (!outputChange || source == nullptr)
            return;
        // The same playable with a changed graph below it.
        if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
            return;
        // While the Animator has a controller playable of its own, changes below some other bound
        // playable are not taken up.
        if (m_ControllerPlayable != nullptr && bound != m_ControllerPlayable)
            return;
        AnimationPlayable* animation = AsAnimationPlayable(source);
        if (animation != nullptr && animation->HasChanged() && IsInitialized())
        {
            // The defaults go out through the old bindings first, so properties of clips that left
            // the graph do not stay at their last value.
            WriteDefaultValues();
            if (m_GenericBindings != nullptr)
            {
                DestroyAnimatorGenericBindings(m_GenericBindings, m_Allocator);
                m_GenericBindings = nullptr;
            }
            animation->ReleaseBindings();
            BindGenericBindings();
            // The graph already plays this output: restarting it here would change it again.
            BindControllerPlayable(false);
        }
        FillEvaluationConstant();
        HandEvaluationConstantToGraph();
        // Set after FillEvaluationConstant, which clears the flag when there are no controller
        // bindings.
        m_HasOffsetPlayable = animation != nullptr && animation->HasRootMotionOffset();
        return;
    }
    // Runs while m_GraphHandle still names the old playable, so that its bindings are the ones
    // released.
    ClearBindings();
    // The own controller playable gives way to an outside source. m_Controller is cleared too, or
    // the next bind would create a new playable for it and take the output back. Both members are
    // reset before the playable is destroyed.
    if (bound != nullptr && bound == m_ControllerPlayable)
    {
        m_ControllerPlayable = nullptr;
        m_Controller = PPtr<RuntimeAnimatorController>();
        GetDirectorManager().DestroyPlayable(bound);
    }
    m_GraphHandle = source != nullptr ? source->GetHandle() : PlayableHandle::Null();
    AnimationPlayable* animation = AsAnimationPlayable(source);
    m_HasOffsetPlayable = animation != nullptr && animation->HasRootMotionOffset();
}
