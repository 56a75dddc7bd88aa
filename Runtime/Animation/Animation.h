#pragma once
// The legacy animation component (class id 111): a behaviour that owns one AnimationState per
// clip it plays and, while linked into the AnimationManager, advances them each frame, fires
// their clip events, fades their weights, starts queued states and has the blended curves
// written into its hierarchy (SampleAndApply, whose body the sampling layer installs).
//
// States are built lazily from m_Animations, the first time a query or a play needs them. A
// state destroyed while the component's own update runs (an event handler removing a clip, say)
// is only flagged kStateRemoveNow and deleted by the update once nothing refers to it. Culling
// by renderers keeps an invisible component out of the manager's lists entirely. Main thread
// only; nothing is locked.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationStateList.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <limits>

class AnimationClip;
class Renderer;
class Transform;

class Animation : public Behaviour
{
public:
    using Super = Behaviour;
    static constexpr int32_t kClassID = AnimationClassPersistentID("Animation");
    static constexpr int kVersion = 3;

    enum PlayMode : int32_t
    {
        kPlayStopSameLayer = 0,
        kPlayQueued = 1,
        kPlayStopAll = 4,
    };
    enum QueueMode : int32_t
    {
        kQueueAfterOthers = 0,
        kQueueImmediately = 1,
    };
    enum CullingType : int32_t
    {
        kCullNever = 0,
        kCullByRenderers = 1,
    };
    // AddClip's frame arguments that mean "no range".
    static constexpr int32_t kNoFirstFrame = std::numeric_limits<int32_t>::min();
    static constexpr int32_t kNoLastFrame = std::numeric_limits<int32_t>::max();
    // The stopped-state list of one update lives on the stack up to about this many bytes.
    static constexpr size_t kStackListBytes = 2000;
    // The fast path's cache of contributing states.
    static constexpr int kMaxActiveStates = 32;
    // Added to the transforms' change flags when the component animates in the physics step.
    static constexpr int kAnimatePhysicsChangeFlag = 0x20;
    static constexpr uint64_t kNotValidated = ~uint64_t(0);

    // Four float properties' cached segments, column by column.
    struct alignas(16) SegmentBlock
    {
        float lanes[16];
    };
    // Their ends and search hints, read when a lane is tested.
    struct alignas(16) SegmentColdBlock
    {
        float lanes[12];
    };

    // The times from start (included) to end (excluded), the start its lanes share if they do,
    // and the shared set holding the same bits as the run's blocks (-1: none, read the state's own).
    struct SegmentRange
    {
        float start;
        float end;
        float sharedStart;
        bool startShared;
        int16_t sharedBlocks;
    };

    struct QueuedAnimation
    {
        int32_t playMode;
        float fadeLength;
        AnimationState* state;
    };

    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Clip-changed callback, the manager and the former field names; and their removal.
    static void InitializeClass();
    static void CleanupClass();

    void BuildAnimationStates();
    AnimationState* GetState(const core::string& name);
    bool Play(const core::string& name, int32_t playMode);
    bool PlayDefaultAnimation(int32_t playMode);
    void CrossFade(const core::string& name, float fadeLength, int32_t playMode);
    void CrossFadeState(AnimationState* target, float fadeLength, int32_t playMode, bool dropQueued);
    void Blend(const core::string& name, float targetWeight, float fadeLength);
    void BlendState(AnimationState* state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(const core::string& name, float fadeLength, int32_t queueMode, int32_t playMode);
    AnimationState* QueueCrossFadeState(AnimationState* state, float fadeLength, int32_t queueMode,
                                        int32_t playMode);
    void Stop();
    void StopNamed(const core::string& name);
    void Rewind();
    void RewindNamed(const core::string& name);
    void Sample();
    bool IsPlaying() const;
    bool IsPlayingNamed(const core::string& name);
    void AddClip(AnimationClip* clip, const core::string& newName, int32_t firstFrame = kNoFirstFrame,
                 int32_t lastFrame = kNoLastFrame, bool addLoopFrame = false);
    void RemoveClip(AnimationClip* clip);
    void RemoveClipNamed(const core::string& name);
    void SyncLayer(int32_t layer);
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetCullingType(int32_t type);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetAnimatePhysics(bool value);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    // The behaviour's per-frame call stays as it is; the manager calls this one.
    using Super::Update;
    void Update(double now)
    {
        // Without states there is nothing to advance, fade, start or sample (the queue only
        // holds states of the list).
        if (!m_AnimationStates.empty())
            UpdateStates(now);
    }
    // Samples the states into the bound properties: bindings first when dirty, then the
    // weighted blend (fast path over the active-state cache, or every state), the additive
    // states, and one change notification per animated subtree.
    void SampleAndApply();
    void RebuildBindings();
    void ValidateBoundCurves();
    bool UpdateActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void ApplyAdditiveStates();
    void NotifyAffectedTransforms();

    const dynamic_array<AnimationBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    int32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    AnimationState* GetActiveState(int index) const { return m_ActiveStates[index]; }
    // How often the active states' masks were recomputed in the run, for the tests.
    static uint64_t GetStateMaskRecomputations();
    // The shared sets of segment blocks alive now, for the tests.
    static int GetSharedSegmentSetCount();

    int GetStateCount();
    AnimationState* GetStateAtIndex(int index);
    int GetClipCount() const { return int(m_Animations.size()); }
    AnimationClip* CheckLegacyClip(AnimationClip* clip);

    void SetDefaultClip(AnimationClip* clip) { m_Animation = PPtr<AnimationClip>(clip); }
    PPtr<AnimationClip> GetDefaultClip() const { return m_Animation; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    // The stored clip list (states are built from it lazily).
    dynamic_array<PPtr<AnimationClip>>& GetClips() { return m_Animations; }
    const AnimationStateList& GetStates() const { return m_AnimationStates; }
    const dynamic_array<QueuedAnimation>& GetQueue() const { return m_Queue; }
    const dynamic_array<InstanceID>& GetOwnedClips() const { return m_OwnedClips; }
    const dynamic_array<int32_t>& GetSyncedLayers() const { return m_SyncedLayers; }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    int32_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetDirtyFlags(int32_t flags) { m_DirtyFlags = flags; }
    bool IsVisible() const { return m_Visible; }
    bool IsInManagerList() const { return m_ManagerNode.IsInList(); }
    void ResetActiveStateCount() { m_ActiveStateCount = 0; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }

    AnimationManagerNode& GetManagerNode() { return m_ManagerNode; }
    // Asks for the line Update reads first, ahead of the manager's call.
    void PrefetchForUpdate() const { __builtin_prefetch(&m_AnimationStates); }

    static TypeRecord s_TypeRecord;

private:
    void CallSampleAndApplyObserver();
    template <typename Contributes>
    void BlendProperty(size_t curveIndex, AnimationState* const* states, const float* weights, int count,
                       Contributes&& contributes, Object*& pendingTarget);
    void UpdateStates(double now);
    // Sizes the segment caches for this many active states of that many blocks each and empties them.
    void ResetSegmentCaches(int slots, size_t groups);
    void PrefetchSegmentCaches() const;
    // Lets go of every shared set the run ranges hold.
    void ReleaseSharedSegments();
    void CollectCullingRenderers();
    void ReleaseCullingRenderers();
    void RecomputeVisibility();
    // AddToManager, then an immediate update when that newly linked the component.
    void LinkAfterVisibilityChange();
    static void OnRendererEvent(void* userData, Object* sender, int32_t kind);
    bool IsAffected(const AnimationState& state, const AnimationState& target, int32_t playMode) const;
    AnimationState* CloneState(AnimationState& source);
    bool ContainsState(const AnimationState* state) const;
    // Deletes the state (deferred while the update runs) and erases its queue entries.
    void DestroyState(size_t index);
    void EraseQueueEntriesOf(const AnimationState* state);
    void SyncLayers();
    void LongestRemaining(int32_t layer, float& all, float& inLayer) const;
    int32_t InitialWrapMode(AnimationClip& clip) const;

    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations;
    int32_t m_WrapMode = kWrapDefault;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kCullNever;

    // What the frame's step and its sampling read, together (the manager's walk asks for the
    // state list's line ahead of the update; the first states' pointers are in it).
    AnimationStateList m_AnimationStates;
    dynamic_array<QueuedAnimation> m_Queue;
    dynamic_array<int32_t> m_SyncedLayers;
    int32_t m_DirtyFlags = 0;
    int m_ActiveStateCount = 0;
    bool m_Visible = false;
    // True while Update walks the states: destruction is deferred to the walk.
    bool m_Updating = false;
    // A destruction was deferred during this update: the walk's end sweeps the list.
    bool m_RemovalDeferred = false;
    // Whether any entry binds a transform value, the only kind additive states write.
    bool m_HasTransformEntries = false;
    // Whether any entry binds anything: without, sampling has nothing to write.
    bool m_BindsAnything = false;
    int32_t m_TransformChangeMask = 0;
    // Blocks in each active state's segment caches; 0 when there are none.
    size_t m_SegmentGroups = 0;
    // The object map's removal count when every entry last found its target (kNotValidated:
    // the entries are to be checked).
    uint64_t m_ValidatedRemovals = kNotValidated;
    dynamic_array<AnimationBoundCurve> m_BoundCurves;
    dynamic_array<Transform*> m_AffectedTransforms;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    // The fast path's last weighing: its mask, each active state's weight (its bits) and layer,
    // and the blend weight it gave (mask 0, never weighed, matches nothing).
    struct Weighing
    {
        struct State
        {
            uint32_t weightBits;
            int32_t layer;
            float blendWeight;
        };
        uint32_t mask = 0;
        int count = 0;
        State states[kMaxActiveStates];
    };
    Weighing m_LastWeighing;
    // The fast path's segment caches of the float properties, one set of blocks per active state
    // (LegacyAnimationSampling.cpp): a state keeps the segments of its own time, where the clip
    // curves' own caches would be taken over by every other state that plays the clip. Emptied
    // whenever the active states' masks are recomputed.
    dynamic_array<SegmentBlock> m_SegmentCaches;
    // Per state and float run, at the index of the run's first block: the times at which every
    // lane of the run holds its segment, so that a frame inside it tests no lane; and the shared
    // set with its blocks' bits, which such a frame reads instead (every element is initialized).
    dynamic_array<SegmentRange> m_SegmentRanges;
    dynamic_array<SegmentColdBlock> m_SegmentColdBlocks;

    dynamic_array<Renderer*> m_CullingRenderers;
    AnimationManagerNode m_ManagerNode;
    dynamic_array<InstanceID> m_OwnedClips;
};

// An observer SampleAndApply calls before it samples (tests and benchmarks count and probe the
// sampling passes through it). Null removes it.
// The layer weighting of one property: states in list order (layer descending), contributes[i]
// whether state i drives it. Higher layers take their weight first and leave the rest to lower
// ones; the contributing weights are then normalized to sum 1 (all 0 when they sum to 0.0001
// or less).
void ComputeBlendWeights(AnimationState* const* states, int count, const bool* contributes, float* weights);

using AnimationSampleAndApplyHook = void (*)(Animation& animation);
void SetAnimationSampleAndApplyHook(AnimationSampleAndApplyHook hook);

template <typename TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Version 2 kept one visibility flag where the culling type now is.
        if (transfer.IsFileVersion(2))
        {
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? kCullByRenderers : kCullNever;
        }
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::IsReading())
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kCullByRenderers;
}
