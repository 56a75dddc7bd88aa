/*
 * Runs the life of an Animator: it binds an avatar and a playable graph, keeps a visibility state
 * for culling, and passes script calls on to the evaluation data. Loading, enabling, disabling and
 * deleting each tear down or rebuild the same shared state, namely the bindings, the graph handle,
 * the Animator's own controller playable and the renderer subscriptions. Root motion, IK, look-at
 * and target calls read or write the avatar set's memory, input and workspace directly, and fall
 * back to neutral values until it is initialized. Parameter, layer and state calls go through a
 * cached list of controller playables collected from the graph: setters reach each playable in the
 * list, while most getters ask the first.
 */
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanPose.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Animator, "Animator")

namespace
{
void AnimatorClearBindingsMessage(Object* receiver, int, MessageData&)
{
    // The message's argument and data are ignored, so one callback serves controller, motion and
    // avatar changes alike: whatever changed, the bindings are dropped as a whole instead of being
    // patched.
    static_cast<Animator*>(receiver)->ClearBindings();
}

void AnimatorTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    // The payload is the bit mask of what changed, which OnTransformChanged tests for position,
    // rotation and scale.
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// A renderer added under the Animator joins the visibility tracking.
void AnimatorComponentAddedMessage(Object* receiver, int, MessageData& data)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    Object* added = data.GetData<Object*>();
    // The new component may be of another kind, so the type is tested first. An inactive object is
    // skipped because AwakeFromLoad rebuilds the visibility only for an active one too.
    if (added != nullptr && added->IsDerivedFrom(*TypeOf<Renderer>()) && animator.GetGameObjectPtr() != nullptr &&
        animator.GetGameObject().IsActive())
        animator.RebuildVisibility();
}

// After the scripting domain was rebuilt the clip list and the generic bindings refer to the
// old domain's scripts: they are rebuilt at the next evaluation.
void AnimatorDomainReloaded()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(Animator::s_TypeRecord, animators);
    for (Object* object : animators)
        static_cast<Animator*>(object)->ReleaseGenericBindings();
}
} // namespace

Animator::Animator(MemoryLabel label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

Animator::~Animator()
{
    // After CleanupOnMainThread these calls find the controller playable and the renderer list
    // already empty, so the last two return without touching the graph or another object.
    ClearBindings();
    ReleaseOwnControllerPlayable();
    RemoveRendererListeners();
}

void Animator::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &AnimatorTransformChangedMessage,
                                    kOnTransformChanged.parameterType);
    // These four messages are registered without a parameter type, since their shared callback
    // reads no data from them.
    for (const MessageIdentifier* message :
         {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion, &kOnDidModifyAvatar})
        handler.RegisterMessageCallback(s_TypeRecord, *message, &AnimatorClearBindingsMessage, nullptr);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &AnimatorComponentAddedMessage,
                                    kOnDidAddComponent.parameterType);

    RegisterControllerConstantRenamedFields();
    RegisterAvatarConstantRenamedFields();

    BuildCRC32Table();
    BuildMuscleCurveTable();
    InitializeHumanTraitNames();

    RegisterStateMachineBehaviourMessages();

    // Both this registration and the sampling hook refer to code of this class, so CleanupClass
    // has to undo them. A callback added here needs its counterpart there.
    GetScriptingDomainStartCallbacks().Register(&AnimatorDomainReloaded);
    InstallClipSamplingHook();
}

void Animator::CleanupClass()
{
    CleanupHumanTraitNames();
    GetScriptingDomainStartCallbacks().Unregister(&AnimatorDomainReloaded);
    RemoveClipSamplingHook();
}

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kAnimatorCullAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_HasTransformHierarchy = true;
}

// ---- Lifecycle

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    DirectorPlayer::AwakeFromLoad(mode);
    // While m_Writing is set, the existing bindings and graph handle stay as they are. Otherwise
    // the object starts over from the loaded data: old bindings go first, then the handle is
    // nulled so that Bind does not start from a playable of the earlier state.
    if (!m_Writing)
    {
        ClearBindings();
        m_GraphHandle = PlayableHandle::Null();
        Bind();
    }
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        RebuildVisibility();
}

void Animator::AddToManager()
{
    // Playing comes first and the evaluation constant second, because the handle is tested only
    // after Play. An Animator without its own controller playable may still hold a valid handle,
    // and its graph then gets the constant as well.
    if (m_ControllerPlayable != nullptr)
    {
        const PlayableHandle handle = m_ControllerPlayable->GetHandle();
        Play(handle.node, handle.version, nullptr);
    }
    if (m_GraphHandle.IsValid())
        HandEvaluationConstantToGraph();
}

void Animator::RemoveFromManager()
{
    Stop();
}

void Animator::Deactivate(int operation)
{
    // Undoes what the active Animator left on other objects. The animated renderers are kept as
    // instance ids and looked up again here, so one destroyed in the meantime is skipped, and the
    // type test guards the cast. Afterwards no renderer event can reach this Animator until
    // RebuildVisibility subscribes again.
    DirectorPlayer::Deactivate(operation);
    // The properties the bindings animated go back to their materials' values.
    for (InstanceID id : m_AnimatedRenderers)
    {
        Object* object = PPtr<Object>::FromInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(*TypeOf<Renderer>()))
            static_cast<Renderer*>(object)->ReleaseCustomProperties();
    }
    m_AnimatedRenderers.clear();
    ClearBindings();
    RemoveRendererListeners();
}

void Animator::CleanupOnMainThread()
{
    // Main-thread half of the destruction. The links go first so that no change notice arrives
    // through them during the teardown. The behaviour copies must be destroyed before
    // ReleaseOwnControllerPlayable, which clears the pointer they are reached through.
    m_AvatarLink.Clear();
    m_ControllerLinks.Clear();
    ClearBindings();
    Stop();
    // The behaviour copies made for this Animator go with it (the shared ones stay).
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->DestroyBehaviours();
    ReleaseOwnControllerPlayable();
    RemoveRendererListeners();
    DirectorPlayer::CleanupOnMainThread();
    // The destructor runs on the batch-delete thread, maybe after the director's node memory is
    // gone at exit: it must find no handle into the graph.
    m_GraphHandle = PlayableHandle::Null();
}

void Animator::ReleaseOwnControllerPlayable()
{
    // Makes a second call harmless, which matters because both CleanupOnMainThread and the
    // destructor call this.
    if (m_ControllerPlayable == nullptr)
        return;
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    // All references are dropped before the playable is destroyed: the member, the graph handle if
    // it points at this very playable, and the cached list, which holds raw pointers. A handle to
    // some other playable is kept.
    m_ControllerPlayable = nullptr;
    if (m_GraphHandle.GetPlayable() == playable)
        m_GraphHandle = PlayableHandle::Null();
    m_ControllerPlayables.clear();
    GetDirectorManager().DestroyPlayable(playable);
}

// Hands the handle over to the caller and leaves a null one behind, so the Animator no longer
// refers to that playable. From then on ControllerPlayables returns null until a new handle is
// set.
PlayableHandle Animator::ReleaseGraphHandle()
{
    const PlayableHandle handle = m_GraphHandle;
    m_GraphHandle = PlayableHandle::Null();
    return handle;
}

// ---- Director

void Animator::ApplyGraphStage()
{
    // An Animator that has no graph yet is left alone, so the stage has to be applied again once
    // there is one.
    if (PlayerGraph* graph = GetGraph())
        graph->SetStage(GetGraphStage());
}

int32_t Animator::GetTimeUpdateMode() const
{
    // Only the unscaled mode selects unscaled time; every other update mode runs on scaled time.
    return m_UpdateMode == kAnimatorUpdateUnscaledTime ? kDirectorUpdateUnscaledTime : kDirectorUpdateScaledTime;
}

// ---- Settings

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    // The mode is stored before the restart, so that whatever asks GetTimeUpdateMode during Play
    // already gets the new answer.
    m_UpdateMode = mode;
    if (IsApplicationPlaying() && IsAddedToManager() && GetGraph() != nullptr)
    {
        // The handle is copied before Stop, so the replay does not depend on what Stop leaves in
        // m_GraphHandle.
        const PlayableHandle handle = m_GraphHandle;
        Stop();
        if (handle.IsValid())
            Play(handle.node, handle.version, nullptr);
    }
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        // Visibility is worked out under the new mode before the play state is applied. On an
        // inactive object only the mode is stored, and AwakeFromLoad rebuilds the visibility once
        // the object is active.
        RebuildVisibility();
        ApplyPlayState();
    }
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    // The bindings were made for the other kind of skeleton, with or without real bone transforms,
    // so they cannot be kept.
    ClearBindings();
}

// ---- Visibility

void Animator::RemoveRendererListeners()
{
    // The renderers are tracked by id and not by pointer: one that no longer exists resolves to
    // null and is passed over. The callback and user data must match those given to AddEvent in
    // RebuildVisibility.
    for (InstanceID id : m_TrackedRenderers)
        if (Object* renderer = PPtr<Object>::FromInstanceID(id))
            renderer->RemoveEvent(&OnRendererEvent, this);
    m_TrackedRenderers.clear();
}

// Starts the tracking afresh and derives the visible state from it. The old subscriptions go
// first, so a renderer found again is not subscribed twice. With the always-animate mode no
// renderer is tracked and the Animator counts as visible; in the other modes an Animator with no
// renderers below it counts as invisible.
void Animator::RebuildVisibility()
{
    RemoveRendererListeners();
    if (m_CullingMode == kAnimatorCullAlwaysAnimate || GetGameObjectPtr() == nullptr)
    {
        SetVisible(true);
        return;
    }
    dynamic_array<Component*> renderers(kMemTempAlloc);
    GetGameObject().GetComponentsInChildren(false, *TypeOf<Renderer>(), renderers);
    bool visible = false;
    for (Component* component : renderers)
    {
        Renderer& renderer = *static_cast<Renderer*>(component);
        renderer.AddEvent(&OnRendererEvent, this);
        m_TrackedRenderers.push_back(renderer.GetInstanceID());
        // A single renderer that is in the scene and visible is enough. The loop still runs to the
        // end because each renderer needs its subscription.
        visible = visible || (renderer.IsInScene() && renderer.IsVisibleInScene());
    }
    SetVisible(visible);
}

// Updates the visibility after one tracked renderer changed. Kind 0 makes the sender count as
// visible, kind 1 as not visible, kind 2 means it is going away, and other kinds are ignored.
void Animator::OnRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animator& self = *static_cast<Animator*>(userData);
    if (kind == 2)
    {
        // The renderer is going: it no longer counts and needs no unsubscription.
        for (size_t i = 0; i < self.m_TrackedRenderers.size(); ++i)
            if (self.m_TrackedRenderers[i] == sender->GetInstanceID())
            {
                self.m_TrackedRenderers.erase(self.m_TrackedRenderers.begin() + i);
                break;
            }
    }
    if (kind != 0 && kind != 1 && kind != 2)
        return;
    bool visible = false;
    for (InstanceID id : self.m_TrackedRenderers)
    {
        Object* object = PPtr<Object>::FromInstanceID(id);
        // The sender is judged by the event and not by its own state, which need not be up to date
        // during the callback. With two renderers, kind 1 from the first leaves the Animator
        // visible only if the second reports itself visible.
        if (object == nullptr || object == sender)
        {
            visible = visible || (object == sender && kind == 0);
            continue;
        }
        const Renderer& renderer = *static_cast<const Renderer*>(object);
        visible = visible || (renderer.IsInScene() && renderer.IsVisibleInScene());
    }
    // The always-animate mode overrides the count, as it does in RebuildVisibility.
    self.SetVisible(self.m_CullingMode == kAnimatorCullAlwaysAnimate || visible);
}

// ---- Transform changes

void Animator::OnTransformChanged(int mask)
{
    if (!m_AvatarSet.initialized || m_AvatarSet.memory == nullptr)
        return;
    Transform* own = OwnTransform();
    if (own == nullptr)
        return;
    xform& root = m_AvatarSet.memory->m_AvatarX;
    const bool position = (mask & kPositionChanged) != 0;
    const bool rotation = (mask & kRotationChanged) != 0;
    if (position)
    {
        const Vector3f p = own->GetPosition();
        root.t = float3(p.x, p.y, p.z);
    }
    if (rotation)
    {
        const Quaternionf q = own->GetRotation();
        root.q = float4(q.x, q.y, q.z, q.w);
    }
    if ((mask & kScaleChanged) != 0)
    {
        // World scale comes from the lossy scale, as position and rotation are world values too.
        const Vector3f s = own->GetLossyScale();
        root.s = float3(s.x, s.y, s.z);
    }
}

// ---- Root motion, IK, look-at, target matching and feet

namespace
{
// The human pose scripts edit: only for an initialized humanoid.
HumanPose* AnimatorScriptHumanPose(const Animator& animator)
{
    const AnimatorAvatarSet& set = animator.GetAvatarSet();
    if (!animator.IsInitialized() || set.constant == nullptr || !IsHumanoid(*set.constant) || set.workspace == nullptr)
        return nullptr;
    return set.workspace->m_HumanPose;
}

// The index is checked before the pose is fetched, so a negative or too large goal gives null
// instead of reading outside m_GoalArray.
HumanGoal* AnimatorScriptGoal(const Animator& animator, int goal)
{
    HumanPose* pose = goal >= 0 && goal < HumanPose::kGoalCount ? AnimatorScriptHumanPose(animator) : nullptr;
    return pose != nullptr ? &pose->m_GoalArray[size_t(goal)] : nullptr;
}

// Unlike the human pose, the input needs only an initialized Animator, so target matching and feet
// settings are not limited to humanoids.
AvatarInput* AnimatorScriptInput(const Animator& animator)
{
    return animator.IsInitialized() ? animator.GetAvatarSet().input : nullptr;
}

Vector3f AnimatorToVector(const float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

float3 AnimatorToFloat3(const Vector3f& v)
{
    return float3(v.x, v.y, v.z);
}

Quaternionf AnimatorToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 AnimatorToFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}
} // namespace

// Maps a human bone id to its node in the human skeleton, or a negative value if there is none.
// The ids form three consecutive ranges: body bones, left hand, right hand. A finger id is made
// relative to its own hand's base first, so the first right-hand id reads entry 0 of the right
// hand's table.
int32_t Animator::HumanSkeletonNodeOf(const AvatarConstant& constant, int humanBoneId)
{
    const Human* human = constant.m_Human.IsNull() ? nullptr : constant.m_Human.Get();
    if (human == nullptr || humanBoneId < 0 || humanBoneId >= kHumanBoneTotal)
        return -1;
    if (humanBoneId < kHumanBodyBoneCount)
        return human->m_HumanBoneIndex[humanBoneId];
    const bool left = humanBoneId < kHumanRightHandBoneBase;
    const OffsetPtr<Hand>& hand = left ? human->m_LeftHand : human->m_RightHand;
    if (hand.IsNull())
        return -1;
    return hand.Get()->m_HandBoneIndex[humanBoneId - (left ? kHumanLeftHandBoneBase : kHumanRightHandBoneBase)];
}

Quaternionf Animator::GetTargetRotation() const
{
    const AvatarInput* input = AnimatorScriptInput(*this);
    // Target indices 2 to 5 are the four goals 0 to 3, whose rotations are kept in a frame of
    // their own and need the goal's offset to become the visible one. Index 3, for example, uses
    // the offset of goal 1. Indices 0 and 1 have no such offset, so their rotation is returned as
    // stored.
    if (input == nullptr || input->m_TargetIndex < 2 || input->m_TargetIndex > 5)
        return m_TargetRotation;
    return AnimatorToQuaternion(
        QuatMul(AnimatorToFloat4(m_TargetRotation), HumanGoalRotationOffset(input->m_TargetIndex - 2)));
}

Vector3f Animator::GetRootPosition() const
{
    return IsInitialized() ? AnimatorToVector(m_AvatarSet.memory->m_AvatarX.t) : Vector3f(0, 0, 0);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    // Writes only the evaluation's root and not the Transform, so the object itself does not move
    // here.
    if (IsInitialized())
        m_AvatarSet.memory->m_AvatarX.t = AnimatorToFloat3(position);
}

Quaternionf Animator::GetRootRotation() const
{
    if (!IsInitialized())
        return Quaternionf::identity();
    const float4 q = m_AvatarSet.memory->m_AvatarX.q;
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A quaternion of almost zero length cannot be normalized without dividing by nearly zero, so
    // it reads as identity. A stored (0, 0, 0, 2) has squared length 4 and comes back as (0, 0, 0,
    // 1).
    return lengthSquared > 1e-30f ? AnimatorToQuaternion(Normalize(q)) : Quaternionf::identity();
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (IsInitialized())
        m_AvatarSet.memory->m_AvatarX.q = AnimatorToFloat4(rotation);
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    // An index of -1 stands for a root curve that is not bound; either one being bound is enough.
    return IsInitialized() && (m_GenericBindings->rootPositionIndex != -1 || m_GenericBindings->rootRotationIndex != -1);
}

float Animator::GetGravityWeight() const
{
    const MotionOutput* motion = IsInitialized() ? m_AvatarSet.workspace->m_MotionOutput : nullptr;
    return motion != nullptr ? motion->m_GravityWeight : 0.0f;
}

float Animator::GetPivotWeight() const
{
    return IsInitialized() ? m_AvatarSet.memory->m_PivotWeight : 0.0f;
}

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = AnimatorScriptHumanPose(*this);
    return pose != nullptr ? AnimatorToVector(pose->m_RootX.t) : Vector3f(0, 0, 0);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_RootX.t = AnimatorToFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const HumanPose* pose = AnimatorScriptHumanPose(*this);
    return pose != nullptr ? AnimatorToQuaternion(pose->m_RootX.q) : Quaternionf::identity();
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_RootX.q = AnimatorToFloat4(rotation);
}

Vector3f Animator::GetGoalPosition(int goal) const
{
    const HumanGoal* g = AnimatorScriptGoal(*this, goal);
    return g != nullptr ? AnimatorToVector(g->m_X.t) : Vector3f(0, 0, 0);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    if (HumanGoal* g = AnimatorScriptGoal(*this, goal))
        g->m_X.t = AnimatorToFloat3(position);
}

Quaternionf Animator::GetGoalRotation(int goal) const
{
    const HumanGoal* g = AnimatorScriptGoal(*this, goal);
    // The stored rotation excludes the goal's offset, so it is multiplied back on the right here.
    return g != nullptr ? AnimatorToQuaternion(QuatMul(g->m_X.q, HumanGoalRotationOffset(goal)))
                        : Quaternionf::identity();
}

void Animator::SetGoalRotation(int goal, const Quaternionf& rotation)
{
    // The inverse of GetGoalRotation: the offset is taken off by its conjugate on the right. For a
    // unit offset, storing r * conj(o) and reading back (r * conj(o)) * o gives r again. Changing
    // the order or side in one of the two methods alone breaks that round trip.
    if (HumanGoal* g = AnimatorScriptGoal(*this, goal))
        g->m_X.q = NormalizeBlend(QuatMul(AnimatorToFloat4(rotation), QuatConj(HumanGoalRotationOffset(goal))));
}

float Animator::GetGoalWeightPosition(int goal) const
{
    const HumanGoal* g = AnimatorScriptGoal(*this, goal);
    return g != nullptr ? g->m_WeightT : 0.0f;
}

void Animator::SetGoalWeightPosition(int goal, float weight)
{
    if (HumanGoal* g = AnimatorScriptGoal(*this, goal))
        g->m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int goal) const
{
    const HumanGoal* g = AnimatorScriptGoal(*this, goal);
    return g != nullptr ? g->m_WeightR : 0.0f;
}

void Animator::SetGoalWeightRotation(int goal, float weight)
{
    if (HumanGoal* g = AnimatorScriptGoal(*this, goal))
        g->m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int hint) const
{
    // A hint lives in the same HumanGoal as its goal, so the hint index obeys the same range check
    // and has its own position and weight there.
    const HumanGoal* g = AnimatorScriptGoal(*this, hint);
    return g != nullptr ? AnimatorToVector(g->m_HintT) : Vector3f(0, 0, 0);
}

void Animator::SetHintPosition(int hint, const Vector3f& position)
{
    if (HumanGoal* g = AnimatorScriptGoal(*this, hint))
        g->m_HintT = AnimatorToFloat3(position);
}

float Animator::GetHintWeightPosition(int hint) const
{
    const HumanGoal* g = AnimatorScriptGoal(*this, hint);
    return g != nullptr ? g->m_HintWeightT : 0.0f;
}

void Animator::SetHintWeightPosition(int hint, float weight)
{
    if (HumanGoal* g = AnimatorScriptGoal(*this, hint))
        g->m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_LookAtPosition = AnimatorToFloat3(position);
}

// The look-at weight vector: clamp, body, head, eyes.
void Animator::SetLookAtClampWeight(float weight)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_LookAtWeight.x = weight;
}

void Animator::SetLookAtBodyWeight(float weight)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_LookAtWeight.y = weight;
}

void Animator::SetLookAtHeadWeight(float weight)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_LookAtWeight.z = weight;
}

void Animator::SetLookAtEyesWeight(float weight)
{
    if (HumanPose* pose = AnimatorScriptHumanPose(*this))
        pose->m_LookAtWeight.w = weight;
}

void Animator::SetBoneLocalRotation(int humanBoneId, const Quaternionf& rotation)
{
    const AvatarConstant* constant = m_AvatarSet.constant;
    // The output is tested separately from the human pose because this method writes to the
    // evaluated skeleton pose and not to the pose that the IK setters edit.
    if (!IsInitialized() || constant == nullptr || !IsHumanoid(*constant) || m_AvatarSet.output == nullptr)
        return;
    SkeletonPose* pose = m_AvatarSet.output->m_HumanSkeletonPose;
    const int32_t node = HumanSkeletonNodeOf(*constant, humanBoneId);
    // The node may be -1 for an unmapped bone, so the sign is tested before the cast to unsigned,
    // which would otherwise turn it into a huge index.
    if (pose != nullptr && node >= 0 && uint32_t(node) < pose->m_Count)
        pose->m_X[node].q = AnimatorToFloat4(rotation);
}

void Animator::SetTarget(int target, float targetNormalizedTime)
{
    AvatarInput* input = AnimatorScriptInput(*this);
    // Targets outside 0 to 5 are ignored and leave the earlier target and its time in place.
    // GetTargetRotation depends on the index stored here.
    if (input == nullptr || target < 0 || target > 5)
        return;
    input->m_TargetIndex = target;
    input->m_TargetTime = targetNormalizedTime;
}

bool Animator::GetStabilizeFeet() const
{
    const AvatarInput* input = AnimatorScriptInput(*this);
    return input != nullptr && input->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (AvatarInput* input = AnimatorScriptInput(*this))
        input->m_StabilizeFeet = value;
}

float Animator::GetFeetPivotActive() const
{
    const AvatarInput* input = AnimatorScriptInput(*this);
    return input != nullptr ? input->m_FeetPivotActive : 0.0f;
}

void Animator::SetFeetPivotActive(float value)
{
    if (AvatarInput* input = AnimatorScriptInput(*this))
        input->m_FeetPivotActive = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    const AvatarInput* input = AnimatorScriptInput(*this);
    return input != nullptr && input->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (AvatarInput* input = AnimatorScriptInput(*this))
        input->m_LayersAffectMassCenter = value;
}

Transform* Animator::OwnTransform() const
{
    return GetGameObjectPtr() != nullptr ? static_cast<Transform*>(GetGameObject().FindTransform()) : nullptr;
}

// ---- Script operations

std::vector<AnimatorControllerPlayable*>* Animator::ControllerPlayables()
{
    // Null means there is no graph to ask, which the parameter setters report as
    // kParameterNoPlayable. The result is otherwise a pointer to the cached member list, so it
    // must not be kept across a call that clears the bindings or releases the playable.
    if (!m_GraphHandle.IsValid())
        return nullptr;
    // Only a non-empty list counts as cached. A graph that had no controller playables is searched
    // again on the next call, so one added later is still found.
    if (!m_ControllerPlayables.empty())
        return &m_ControllerPlayables;
    Playable* root = m_GraphHandle.GetPlayable();
    if (root != nullptr && root->GetKind() == kPlayableKindAnimation)
        static_cast<AnimationPlayable*>(root)->CollectControllerPlayables(m_ControllerPlayables);
    return &m_ControllerPlayables;
}

AnimatorControllerPlayable* Animator::FirstControllerPlayable()
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    return playables != nullptr && !playables->empty() ? playables->front() : nullptr;
}

int32_t Animator::SetFloat(uint32_t id, float value)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    // The results of all playables are combined bit by bit, so a status bit set by one of them
    // survives the success of the others.
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetFloat(id, value);
    return result;
}

// Moves the parameter part of the way towards the value, by the share delta / (delta + dampTime).
// From 0 towards 1 with dampTime 0.1 and deltaTime 0.02 that is 0.02 / 0.12, so about 0.167 is
// written. A deltaTime of 0 leaves the current value, and a dampTime of 0 or less sets the target
// at once.
int32_t Animator::SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    if (dampTime > 0.0f)
    {
        // The last playable read wins, as the writes below make them agree again.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : *playables)
            playable->GetFloat(id, current);
        // The absolute value keeps the share between 0 and 1 for a negative time step as well, and
        // dampTime being above 0 here keeps the divisor from becoming zero.
        const double delta = std::fabs(double(deltaTime));
        value = float(double(current) + (double(value) - double(current)) * delta / (delta + double(dampTime)));
    }
    if (playables->empty())
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetFloat(id, value);
    return result;
}

int32_t Animator::GetFloat(uint32_t id, float& value)
{
    // The output is set before the lookup, so the caller gets a defined value even if there is no
    // playable.
    value = 0.0f;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetFloat(id, value) : kParameterNoPlayable;
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetBool(id, value);
    return result;
}

int32_t Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetBool(id, value) : kParameterNoPlayable;
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetInteger(id, value);
    return result;
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetInteger(id, value) : kParameterNoPlayable;
}

bool Animator::IsParameterControlledByCurve(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    // The answer is a status code and not a flag, so it is compared with the one code that means
    // curve-driven; an error code must not count as true.
    return playable != nullptr && playable->IsParameterControlledByCurve(id) == kParameterCurveDriven;
}

std::vector<AnimatorControllerParameter> Animator::GetParameters()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetParameters() : std::vector<AnimatorControllerParameter>();
}

core::string Animator::ResolveHash(uint32_t hash) const
{
    // Asks the Animator's own controller playable instead of the first one in the graph, so this
    // const method never has to fill the cached list. Without one the result is empty.
    return m_ControllerPlayable != nullptr ? m_ControllerPlayable->ResolveHash(hash) : core::string();
}

int32_t Animator::GetLayerCount()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

core::string Animator::GetLayerName(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerName(layer) : core::string();
}

int32_t Animator::GetLayerIndex(const char* name)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerIndex(name) : -1;
}

float Animator::GetLayerWeight(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    // -1 lies outside the normal weight range and so tells a missing playable apart from a layer
    // of weight 0.
    return playable != nullptr ? playable->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    if (std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables())
        for (AnimatorControllerPlayable* playable : *playables)
            playable->SetLayerWeight(layer, weight);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, which, info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorTransitionInfo(layer, info);
}

bool Animator::IsInTransition(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, uint32_t stateId)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->HasState(layer, stateId);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool current)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current) : 0;
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, std::vector<AnimatorClipInfo>& infos)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorClipInfo(layer, current, infos);
}

// The behaviours are listed (copied where not shared) on the first ask, for this Animator; the
// list stays until the bindings are cleared.
MonoBehaviour* Animator::GetBehaviour(ScriptingClassPtr klass)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    if (playable == nullptr)
        return nullptr;
    playable->InstantiateBehaviours(this);
    return playable->GetBehaviour(klass);
}

std::vector<InstanceID> Animator::GetBehaviours(ScriptingClassPtr klass)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    if (playable == nullptr)
        return {};
    playable->InstantiateBehaviours(this);
    return playable->GetBehaviours(klass);
}

// Needs a controller and the Animator's own playable, but then fades on each playable in the
// graph. The playable takes its arguments in another order, with the duration before the layer and
// the time last; duration and time are both floats, so the compiler would not notice a swap.
void Animator::CrossFade(int32_t layer, uint32_t stateId, float normalizedTime, float duration)
{
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    if (std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables())
        for (AnimatorControllerPlayable* playable : *playables)
            playable->CrossFade(stateId, duration, layer, normalizedTime);
}

void Animator::CrossFadeInFixedTime(int32_t layer, uint32_t stateId, float fixedTime, float duration)
{
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    if (std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables())
        for (AnimatorControllerPlayable* playable : *playables)
            playable->CrossFadeInFixedTime(stateId, duration, layer, fixedTime);
}

core::string Animator::GetStats()
{
    // The bindings are prepared first, so the statistics can be asked for before the first
    // evaluation. Only if that still leaves the Animator uninitialized is the short text returned.
    PrepareForEvaluation();
    PushSpeedToControllerPlayable();
    if (!IsInitialized())
        return "Not initialized";
    if (m_Clips.empty())
        RefreshClipList();
    AnimationClipStats sum;
    // Adds up the curves of the clips that still exist. A clip that no longer resolves adds
    // nothing to the sums, though the clip count printed below is the length of the list and
    // includes it.
    for (InstanceID id : m_Clips)
    {
        AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id);
        if (clip == nullptr)
            continue;
        AnimationClipStats stats;
        clip->GetStatistics(stats);
        sum.positionCurves += stats.positionCurves;
        sum.quaternionCurves += stats.quaternionCurves;
        sum.eulerCurves += stats.eulerCurves;
        sum.scaleCurves += stats.scaleCurves;
        sum.muscleCurves += stats.muscleCurves;
        sum.genericCurves += stats.genericCurves;
        sum.pptrCurves += stats.pptrCurves;
        sum.totalCurves += stats.totalCurves;
        sum.constantCurves += stats.constantCurves;
        sum.denseCurves += stats.denseCurves;
        sum.streamCurves += stats.streamCurves;
    }
    // Shares are taken of the total curve count: 50 constant curves out of 200 print as 25.0%.
    // With no curves at all the share is 0 instead of a division by zero.
    const auto percent = [&sum](int32_t count) {
        return sum.totalCurves > 0 ? double(count) / double(sum.totalCurves) * 100.0 : 0.0;
    };
    return Format("Clip Count: %d\n", int(m_Clips.size())) +
           Format("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", sum.positionCurves,
                  sum.quaternionCurves, sum.eulerCurves, sum.scaleCurves, sum.muscleCurves, sum.genericCurves,
                  sum.pptrCurves) +
           Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", sum.totalCurves,
                  sum.constantCurves, percent(sum.constantCurves), sum.denseCurves, percent(sum.denseCurves),
                  sum.streamCurves, percent(sum.streamCurves));
}

void Animator::SetSpeed(float speed)
{
    // Outside recording and playback a negative speed becomes 0. The test is written as a negated
    // comparison so that NaN, for which each comparison is false, ends up as 0 too.
    if (m_RecorderMode == kRecorderIdle && !(speed >= 0.0f))
        speed = 0.0f;
    m_Speed = speed;
    // Recording backwards rewinds through the recording instead of running the state machines.
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr &&
        m_ControllerPlayable->GetMemory() != nullptr)
        m_ControllerPlayable->GetMemory()->m_InPlayback = m_RecorderMode == kRecorderRecording && speed < 0.0f;
    PushSpeedToControllerPlayable();
}

void Animator::PushSpeedToControllerPlayable()
{
    // Called on a speed change and again from GetStats after preparation, because a playable
    // created since the last SetSpeed would not have the speed yet. Only the Animator's own
    // playable receives it.
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetSpeed(m_Speed);
}
