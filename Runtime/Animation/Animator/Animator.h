#pragma once
// "Animator" (persistent id 95) over DirectorPlayer: the component that animates its game
// object's hierarchy from a controller and an optional avatar. It binds itself (Bind): the avatar
// becomes an avatar runtime set (the avatar constant, or a default one it owns, with the input,
// workspace, memory, output and the transform or optimized skeleton binding), the controller's
// curves become generic bindings over the hierarchy, and the controller becomes its own
// controller playable, the output of the graph it plays. Anything that invalidates a part
// (avatar, controller or motion changes, a changed graph output, the has-transform-hierarchy
// setter) clears all bindings and raises object event 3; the next prepare binds again.
//
// Everything here runs on the main thread, except the graph's output-change notification, which
// may come from a director prepare job and is only recorded (PrepareForEvaluation applies it).
// The per-frame update jobs read the bound records only between fences. Every runtime record is
// made and freed through one "Animation" allocator.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/Animator/AnimatorRecorder.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Animation/Evaluation/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

#include <atomic>
#include <type_traits>
#include <vector>

class AnimationClip;
class AnimatorControllerPlayable;
class MonoBehaviour;
class RuntimeAnimatorController;
class Transform;
struct AnimatorGenericBindings;
struct AnimationSetBindings;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarTransformBindings;
struct AvatarWorkspace;

enum AnimatorUpdateMode : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

enum AnimatorCullingMode : int32_t
{
    kAnimatorCullAlwaysAnimate = 0,
    kAnimatorCullUpdateTransforms = 1,
    kAnimatorCullCompletely = 2,
};

// The object event raised when the Animator's bindings are cleared.
inline constexpr int32_t kAnimatorBindingsClearedEvent = 3;

// The serialized settings' meta flag (not shown by the inspector's default drawer).
inline constexpr uint32_t kMetaFlagAnimatorSetting = 0x800000;

// One avatar runtime set: everything the evaluation of one avatar needs, made by one bind.
struct AnimatorAvatarSet
{
    const AvatarConstant* constant = nullptr;
    AvatarInput* input = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarOutput* output = nullptr;
    AvatarTransformBindings* transformBindings = nullptr;
    Transform* avatarRoot = nullptr;
    uint32_t memorySize = 0; // of an AvatarMemory re-created from a recording, else 0
    bool ownsConstant = false;
    bool initialized = false;
};

class Animator : public DirectorPlayer
{
public:
    static constexpr int32_t kClassID = AnimationClassPersistentID("Animator");
    static constexpr int kVersion = 3;

    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static inline TypeRecord s_TypeRecord{};

    // Message handlers, former field names, name tables, script messages 22 to 28, the domain
    // reload callback; CleanupClass undoes what needs undoing.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    void Deactivate(int operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // DirectorPlayer: the stage of the graph and its clock follow the update mode; a new graph
    // output is recorded and applied by PrepareForEvaluation; Play attaches to the played output.
    void ApplyGraphStage() override;
    int32_t GetTimeUpdateMode() const override;
    void OnGraphTopologyChanged(const FrameData& frame, Playable* root, int outputIndex) override;
    void Play(PlayableHandleNode* node, int32_t version, ScriptingObjectPtr managedObject) override;
    int GetGraphStage() const { return m_UpdateMode == kAnimatorUpdateAnimatePhysics ? 0 : 3; }

    // ---- Settings
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    // A new mode while added and playing restarts the graph from the current handle so that its
    // stage follows; the same mode does nothing.
    void SetUpdateMode(int32_t mode);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // A change clears all bindings.
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    float GetSpeed() const { return m_Speed; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    // Whether the state pass can neither fire an animation event nor send a behaviour message for
    // this Animator: it has no behaviour objects, and fires no events or its graph, unchanged since a
    // state step looked, holds no clip with events.
    bool EventsCannotFire();
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }
    bool IsControlled(const Transform&) const { return false; }
    bool IsVisible() const { return m_Visible; }
    // The listener of the tracked renderers' visibility and destruction events.
    static void OnRendererEvent(void* userData, Object* sender, int32_t kind);

    // ---- Avatar and controller
    Avatar* GetAvatar() const { return m_Avatar; }
    // A different avatar is stored and the Animator rebinds with defaults written back.
    void SetAvatar(Avatar* avatar);
    // Null when the reference does not resolve.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // The same controller does nothing; an override controller with nothing to override is
    // refused (logged); an override of the bound controller keeps the controller state; any other
    // controller rebinds with defaults written back.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    void Rebind(bool writeDefaultValues = true);

    // ---- Binding (main thread)
    // Binds unless writing or inactive: clear, avatar runtime set, then (once that is
    // initialized) the generic bindings, the controller playable and the animated renderers.
    void Bind();
    void ClearBindings();
    // After a scripting domain reload: the clip list and the generic bindings go; the next
    // evaluation rebuilds them.
    void ReleaseGenericBindings();
    // Listens to the renderers below again (culling modes other than 0) and recomputes visibility.
    void RebuildVisibility();
    // The per-frame entry: applies a recorded output change and binds when not initialized.
    void PrepareForEvaluation();
    // One Animator's state step inside the state job, then its root motion on the main thread.
    void StateStep(float deltaTime);
    void ApplyRootMotion();
    // The state step evaluates with deltaTime (stored as the avatar input's delta) and touches only
    // this Animator's records; it expects an Animator initialized with generic bindings and does
    // nothing otherwise. ApplyRootMotion offers the step's root motion to "OnAnimatorMove", the
    // behaviours' move message and the physics bodies ("OnAnimatorMoveBuiltin"), else moves the
    // Transform, writes the root transform curves and takes the Transform back into the avatar root.
    bool IsApplyingRootMotion() const { return m_ApplyingRootMotion; }
    // What the state step and the move step leave to target matching and to the behaviour
    // messages: the match step of this state step (nothing while the controller has no layer), and
    // the delivery of the move message (true when a behaviour received it).
    void UpdateTargetMatching();
    bool SendBehaviourMoveMessages();
    bool IsInitialized() const { return m_AvatarSet.initialized && m_GenericBindings != nullptr; }
    bool IsAvatarSetInitialized() const { return m_AvatarSet.initialized; }
    const AnimatorAvatarSet& GetAvatarSet() const { return m_AvatarSet; }
    const AnimatorGenericBindings* GetGenericBindings() const { return m_GenericBindings; }
    const PlayableEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    PlayableHandle GetGraphHandle() const { return m_GraphHandle; }
    // Sets the graph handle to the null handle and returns what it was.
    PlayableHandle ReleaseGraphHandle();
    AnimatorControllerPlayable* GetOwnControllerPlayable() const { return m_ControllerPlayable; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }
    bool HasOffsetPlayable() const { return m_HasOffsetPlayable; }
    const dynamic_array<InstanceID>& GetClipList() const { return m_Clips; }
    const dynamic_array<InstanceID>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }

    // The avatar queries: empty values without a resolving avatar.
    Transform* GetAvatarRoot() const { return m_AvatarSet.avatarRoot; }
    bool IsOptimizable() const;
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // Humanoid only, once initialized: the transform bound to the human bone's skeleton node (the
    // first exposed one of that node without a transform hierarchy); null otherwise.
    Transform* GetBoneTransform(int humanBoneId) const;
    // Whether the transform is bound to a skeleton node (an exposed one with a node, without a
    // transform hierarchy); false unless initialized.
    bool IsBoneTransform(const Transform& transform) const;

    // The avatar constant for skinning: binds first when the set is not initialized; else the
    // stored avatar's.
    const AvatarConstant* GetAvatarConstant() const;
    JobGroupFence& GetJobFence() { return m_JobFence; }

    // The evaluated skeleton: one animator-space matrix per node and the root node's rotation;
    // false before an evaluation stored one.
    bool GetSkeletonGlobalPose(const Matrix4x4f*& matrices, int& count, Quaternionf& rootRotation) const
    {
        if (m_GlobalPose.empty())
            return false;
        matrices = m_GlobalPose.data();
        count = int(m_GlobalPose.size());
        rootRotation = m_RootRotation;
        return true;
    }
    // What an evaluation leaves behind (empty matrices drop the pose).
    void SetEvaluatedPose(const Matrix4x4f* matrices, int count, const Quaternionf& rootRotation)
    {
        m_GlobalPose.assign(matrices, matrices + count);
        m_RootRotation = rootRotation;
    }

    // ---- Root motion, IK, look-at, target matching and feet (the script calls)
    // The results of the last state step; zero and identity until a step stored them.
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }
    Vector3f GetPivotPosition() const { return m_PivotPosition; }
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    // Times a foot or hand goal's rotation offset while such a target is selected.
    Quaternionf GetTargetRotation() const;
    // The avatar root of the avatar memory; zero and identity, and no effect, when not initialized.
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    bool IsRootPositionOrRotationControlledByCurves() const;
    // Only while root motion is being applied (not while playing back a recording): offers the
    // step's motion to the physics bodies through "OnAnimatorMoveBuiltin"; when none applied it
    // and the step produced a velocity, the Transform is placed on the avatar root.
    void ApplyBuiltinRootMotion();
    float GetGravityWeight() const;
    float GetPivotWeight() const;
    // Humanoid and initialized only (else zero, identity, no effect): the evaluated human pose's
    // body, goals, hints and look-at. Goals 0 to 3: left foot, right foot, left hand, right hand.
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetGoalPosition(int goal) const;
    void SetGoalPosition(int goal, const Vector3f& position);
    // In the scripts' convention: the stored rotation times the goal's rotation offset.
    Quaternionf GetGoalRotation(int goal) const;
    void SetGoalRotation(int goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int goal) const;
    void SetGoalWeightPosition(int goal, float weight);
    float GetGoalWeightRotation(int goal) const;
    void SetGoalWeightRotation(int goal, float weight);
    Vector3f GetHintPosition(int hint) const;
    void SetHintPosition(int hint, const Vector3f& position);
    float GetHintWeightPosition(int hint) const;
    void SetHintWeightPosition(int hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtClampWeight(float weight);
    void SetLookAtBodyWeight(float weight);
    void SetLookAtHeadWeight(float weight);
    void SetLookAtEyesWeight(float weight);
    // The human skeleton node of a human bone (0 to 53: body bones, then the left and the right
    // hand's phalanges); -1 for a bone outside that range or not mapped.
    static int32_t HumanSkeletonNodeOf(const AvatarConstant& constant, int humanBoneId);
    // The local rotation of the human bone's node in the human skeleton pose; nothing for a bone
    // the avatar does not map.
    void SetBoneLocalRotation(int humanBoneId, const Quaternionf& rotation);
    bool IsInIKPass() const { return m_InIKPass; }
    // One IK pass's script callback for a controller layer: "OnAnimatorIK" with the layer index,
    // then the behaviours' IK messages, with the in-IK-pass flag set throughout.
    void SendAnimatorIK(int layer);
    // Targets 0 root, 1 body, 2 to 5 feet and hands. Ignored above 5, while a match runs, when not
    // initialized with its own controller playable, or while layer 0 is in transition (the
    // scripts' humanoid-only rule is the binding's).
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target, const Vector3f& positionWeight,
                     float rotationWeight, float startNormalizedTime, float targetNormalizedTime);
    void InterruptMatchTarget(bool completeMatch);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    // What the running match aims at (the idle values when none runs).
    Vector3f GetMatchPositionWeight() const { return m_MatchPositionWeight; }
    float GetMatchRotationWeight() const { return m_MatchRotationWeight; }
    float GetMatchStartTime() const { return m_MatchStartTime; }
    bool IsMatchCompleteNow() const { return m_MatchCompleteNow; }
    void SetTarget(int target, float targetNormalizedTime);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool value);
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float value);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool value);

    // ---- Batched update (AnimatorUpdate.cpp): the director stage callbacks, their state and
    // write passes over all Animators of a stage, and visibility changes.
    void GetStageCallbacks(std::vector<DirectorStageCallbackRequest>& callbacks) override;
    // The passes of one batched update (AvatarUpdatePasses, or-ed): the state pass, the write
    // pass, and the forced step that also runs disabled Animators.
    enum AvatarUpdatePasses : uint8_t
    {
        kAvatarStatePass = 1,
        kAvatarWritePass = 2,
        kAvatarForcedStep = 4,
    };
    static void UpdateAvatars(std::vector<DirectorStageEntry>& entries, uint8_t passes);
    // A visibility change from the tracked renderers; in play mode an Animator that just became
    // visible is evaluated at once.
    void SetVisible(bool visible);
    bool IsWriting() const { return m_Writing; }
    // The job groups of one pass, then the main-thread steps around them.
    enum UpdateJobKind : int
    {
        kUpdateStateJob = 0,
        kUpdateRetargetJob = 1,
        kUpdateIKJob = 2,
        kUpdateWriteJob = 3,
        kUpdateEventsStep = 4,
        kUpdateMessagesStep = 5,
        kUpdateRootMotionStep = 6,
        kUpdateFinalWriteStep = 7,
        kUpdateIKCallbackStep = 8,
    };
    // Watches the batched update (tests and profiling): begin before a job group is submitted,
    // once per invocation on the thread that runs it, end after its wait; step before each
    // main-thread step of one Animator.
    struct UpdateJobObserver
    {
        void (*begin)(void* user, int kind, int count) = nullptr;
        void (*invocation)(void* user, int kind, int index, Animator& animator) = nullptr;
        void (*end)(void* user, int kind) = nullptr;
        void (*step)(void* user, int kind, Animator& animator) = nullptr;
        void* user = nullptr;
    };
    static void SetUpdateJobObserver(const UpdateJobObserver* observer);
    // The memory one Animator's main-thread steps after a job group will read, gathered by its
    // job invocation (which has just reached all of it) so that the main thread fetches it a few
    // Animators ahead from one contiguous record, without chasing the pointers itself.
    struct MainThreadLines;
    void GatherMainThreadLines(MainThreadLines& lines, bool finalWrite, bool checkAlone) const;
    static bool MovesWithoutCallbacks(Animator& animator);
    // In the state job of a pass where no candidate can fire an event or send a behaviour
    // message: an Animator whose root motion only writes its root curves (nothing handles the
    // move messages, no recording, no built-in application, no offset playable) and is alone in
    // its hierarchy stores those curves there, so that its main-thread step only dispatches them.
    void StoreRootCurvesInStateJob();
    // Notes after the state step, when its graph changed since it last looked, whether a clip of
    // the graph holds events.
    void NoteGraphEvents();
    // The stage callbacks' walks over the entries fetch what they will read of later entries.
    static void PrefetchForCollection(const std::vector<DirectorStageEntry>& entries, size_t index);

private:
    // Batched update steps (AnimatorUpdate.cpp).
    bool PrepareForUpdate(bool forced);
    void FinalWrite(float graphDelta, float animatorDelta);
    void RunWriteJob();
    void WriteOptimizedSkeleton();
    // Animation events (AnimatorEvents.cpp): the state job gathers the clips that played into the
    // event list, the main thread fires their events and frees the list in the same pass.
    void GatherAnimationEvents();
    void FireAnimationEvents();
    // Behaviour messages of the kinds in mask (AnimatorBehaviourMessages.cpp); true when one was
    // delivered.
    bool SendStateMachineBehaviourMessages(int mask);
    // Whether any controller playable of the graph lists a behaviour that a message could reach.
    bool HasBehaviourObjects();
    bool m_JustBecameVisible = false;

public:
    // "OnTransformChanged": keeps the avatar root in step with moves made elsewhere.
    void OnTransformChanged(int mask);
    // The writing flag of the final per-frame write: binding and clearing wait while it is set.
    void SetWriting(bool writing) { m_Writing = writing; }

    // ---- Script operations: parameters, layers, states, state changes and the recorder
    // Writes reach every controller playable of the bound graph, reads and queries the first; the
    // list is collected from the graph on first use. Parameter operations answer the playables'
    // codes OR-ed (kParameter... of the controller playable), 64 without a valid graph, 0 when
    // the graph holds no controller playable; getters give 0 or false unless the code is 1.
    // Nothing here reports a failure: the script calls stay silent.
    static constexpr int32_t kParameterNoPlayable = 64;
    int32_t SetFloat(uint32_t id, float value);
    // A positive damp time moves the value toward the target by |delta| / (|delta| + damp time).
    int32_t SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime);
    int32_t GetFloat(uint32_t id, float& value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t GetBool(uint32_t id, bool& value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetInteger(uint32_t id, int32_t& value);
    int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    // The first playable's code; false without one.
    bool IsParameterControlledByCurve(uint32_t id);
    std::vector<AnimatorControllerParameter> GetParameters();
    // Through the Animator's own controller playable; empty without it.
    core::string ResolveHash(uint32_t hash) const;
    int32_t GetLayerCount();
    core::string GetLayerName(int32_t layer);
    int32_t GetLayerIndex(const char* name);
    // -1 without a controller playable.
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    // which 0 the current state, 1 the next one; false (info untouched) without one.
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info);
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info);
    bool IsInTransition(int32_t layer);
    bool HasState(int32_t layer, uint32_t stateId);
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current);
    bool GetAnimatorClipInfo(int32_t layer, bool current, std::vector<AnimatorClipInfo>& infos);
    // The behaviours of the first controller playable whose class is klass or derives from it.
    MonoBehaviour* GetBehaviour(ScriptingClassPtr klass);
    std::vector<InstanceID> GetBehaviours(ScriptingClassPtr klass);
    // Only with a controller and the Animator's own controller playable; otherwise nothing.
    void CrossFade(int32_t layer, uint32_t stateId, float normalizedTime, float duration);
    void CrossFadeInFixedTime(int32_t layer, uint32_t stateId, float fixedTime, float duration);
    // A script's manual step: nothing while the game object is inactive; binds when needed, then
    // runs both passes over this Animator alone, enabled or not, on a clock of its own.
    using DirectorPlayer::Update;
    void Update(float deltaTime);
    // "Not initialized" until the Animator is initialized with generic bindings.
    core::string GetStats();

    enum RecorderMode : int32_t
    {
        kRecorderIdle = 0,
        kRecorderPlayback = 1,
        kRecorderRecording = 2,
    };
    // Stores the speed; while idle a negative speed (or NaN) is 0. The own controller playable
    // holds still exactly while recording backwards.
    void SetSpeed(float speed);
    // The speed reaches the own controller playable whenever the Animator is prepared.
    void PushSpeedToControllerPlayable();
    // Recording and playback (AnimatorRecorder.cpp). Recording needs an initialized Animator;
    // without one (no controller) nothing starts, the recording stays empty and its start and stop
    // times read -1. While playing back a new recording does not start.
    void StartRecording(int32_t frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    // -1 unless playing back.
    float GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    // While playing back: restores the recorded frame at or before time; the next step advances
    // by what lies between. An empty recording has no frame for any time: the time becomes 0.
    void SetPlaybackTime(float time);
    float GetRecorderStartTime() const { return m_Recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.GetStopTime(); }
    int32_t GetRecorderMode() const { return m_RecorderMode; }

    // One clip at one time onto the hierarchy through a controller made for it (AnimatorSampling.cpp).
    // False for a legacy clip or without a controller; true when the clip's muscle data was
    // sampled and written. A clip without muscle data leaves its curves to the caller (a humanoid
    // is put in its default pose first). The hook makes clip sampling ask here first.
    bool Sample(AnimationClip& clip, float time);
    static void InstallClipSamplingHook();
    static void RemoveClipSamplingHook();
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }

private:
    // The controller playables of the bound graph (collected when empty); null without a valid graph.
    std::vector<AnimatorControllerPlayable*>* ControllerPlayables();
    AnimatorControllerPlayable* FirstControllerPlayable();

    // Recorder steps (AnimatorRecorder.cpp): the live memories become compact blocks first.
    bool HasOwnControllerForRecording() const;
    void CompactMemoriesForRecording();
    void RecordFrame(float delta);
    void ApplyRecordedTime(float time);
    float CurrentRecordedTime() const;
    float TakePlaybackDelta();

    bool BuildAvatarSet(const AvatarConstant* constant);
    void DestroyAvatarSet();
    void BindGenericBindings();
    // play: start the graph from the controller playable when added to the managers.
    void BindControllerPlayable(bool play);
    void CollectAnimatedRenderers();
    void FillEvaluationConstant();
    void HandEvaluationConstantToGraph();
    void RefreshClipList();
    void WriteDefaultValues();
    void RemoveRendererListeners();
    void AttachToOutput(Playable* root, int port, bool outputChange);
    void ApplyPlayState();
    void ReleaseOwnControllerPlayable();
    Transform* OwnTransform() const;

    // Serialized.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kAnimatorCullAlwaysAnimate;
    int32_t m_UpdateMode = kAnimatorUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    // Runtime.
    LabelAllocator m_Allocator{kMemAnimation};
    AnimatorAvatarSet m_AvatarSet;
    AnimatorGenericBindings* m_GenericBindings = nullptr;
    AnimationSetBindings* m_OwnSetBindings = nullptr; // built from the graph's clips, without controller
    PlayableEvaluationConstant m_EvaluationConstant;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableHandle m_GraphHandle = PlayableHandle::Null();
    std::vector<AnimatorControllerPlayable*> m_ControllerPlayables;
    dynamic_array<InstanceID> m_Clips{kMemDynamicArray};
    dynamic_array<InstanceID> m_AnimatedRenderers{kMemDynamicArray};
    dynamic_array<InstanceID> m_TrackedRenderers{kMemDynamicArray};
    UserList m_AvatarLink{this};
    UserList m_ControllerLinks{this};
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    bool m_FiringEvents = false;
    dynamic_array<AnimationClipEventRecord> m_AnimationEvents{kMemTempJobAlloc};
    bool m_HasStateMachineBehaviours = false;
    // What the last state step saw of the graph under m_EventsSeenRoot at that content
    // generation: whether no clip of it holds events (false until a step looked).
    bool m_GraphEventFree = false;
    bool m_EventsSeenPending = false;
    uint32_t m_EventsSeenGeneration = 0;
    const Playable* m_EventsSeenRoot = nullptr;
    bool m_HasOffsetPlayable = false;
    bool m_Visible = true;
    bool m_Writing = false;
    int32_t m_RecorderMode = kRecorderIdle;
    float m_PlaybackTime = 0.0f;
    float m_PlaybackDelta = 0.0f; // what the next playback step advances by
    AnimatorRecorder m_Recorder{m_Allocator};
    // An output change seen by a prepare job: the new root and its port.
    std::atomic<Playable*> m_PendingOutput{nullptr};
    std::atomic<int> m_PendingOutputPort{0};
    JobGroupFence m_JobFence;
    // Root motion results, the IK pass flag and the target match.
    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf::identity();
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    Vector3f m_PivotPosition = Vector3f(0, 0, 0);
    Vector3f m_TargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_TargetRotation = Quaternionf::identity();
    bool m_ApplyingRootMotion = false;
    // The state job stored this step's root curves: ApplyRootMotion only dispatches them.
    bool m_RootCurvesStored = false;
    bool m_InIKPass = false;
    bool m_MatchCompleteNow = false;
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateHash = -1;
    Vector3f m_MatchPosition = Vector3f(0, 0, 0);
    Quaternionf m_MatchRotation = Quaternionf::identity();
    Vector3f m_MatchPositionWeight = Vector3f(1, 1, 1);
    float m_MatchRotationWeight = 0.0f;
    dynamic_array<Matrix4x4f> m_GlobalPose{kMemAnimation};
    Quaternionf m_RootRotation = Quaternionf::identity();
};

template <typename TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    DirectorPlayer::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kMetaFlagAnimatorSetting);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kMetaFlagAnimatorSetting);
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Older files said "animate physics" with a bool; it decides the update mode.
        if (transfer.IsFileVersionAtMost(2))
        {
            if (transfer.BeginTransfer("m_AnimatePhysics", "bool", nullptr, true) != TransferFunction::kFieldAbsent)
            {
                transfer.EndTransfer();
                bool animatePhysics = false;
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
                m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
            }
        }
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kMetaFlagAnimatorSetting);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kMetaFlagAnimatorSetting);
    transfer.Align();
}
