#pragma once
// The playback record of one clip inside one legacy Animation component: time, speed, weight and
// fade, wrap mode, layer, blend mode, mixing transforms and the event cursor. Not an engine
// object: its component creates it with plain new, advances it and deletes it. Event handlers run
// synchronously inside Update and may call back into the state (time, speed, enabled); what
// survives such calls is fixed by the cursor rules in FireEvents. Main thread only; advancing
// never allocates.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>
#include <map>
#include <utility>

class AnimationClip;
class Animation;
class Transform;

class AnimationState;
// The state's link in its clip's list of the states that play it.
struct AnimationStateClipNode : IntrusiveListNode
{
    AnimationState* owner = nullptr;
};

// Legacy wrap modes.
enum AnimationWrapMode : int32_t
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClamp = 8,
};

enum AnimationBlendMode : int32_t
{
    kBlendWeighted = 0,
    kBlendAdditive = 1,
};

// A fade of this length or less is instant; a weight of this or less does not contribute.
inline constexpr float kAnimationInstantFade = 0.001f;
inline constexpr float kAnimationWeightEpsilon = 0.0001f;

// The clip time of t under a wrap mode, for a clip running from start to stop.
float WrapTime(double t, float start, float stop, int32_t mode);

// Cache-line aligned: the fields an advance touches then span two lines, never three.
class alignas(64) AnimationState
{
public:
    enum Flags : uint32_t
    {
        kStateFading = 0x1,
        kStateEnabled = 0x2,
        kStateStopWhenFaded = 0x4,
        kStateAutoRemove = 0x8,
        kStateOwnsCurves = 0x10,
        kStateEndFadeStarted = 0x20,
        kStateRemoveNow = 0x40,
        kStateClipHasEvents = 0x80,
        kStateIsClone = 0x100,
        // The event cursor's state: 0 valid, 0x200 re-seek, 0x400 re-sought without finding an
        // event, 0x600 paused at an event.
        kCursorReseek = 0x200,
        kCursorNotFound = 0x400,
        kCursorPaused = 0x600,
        kCursorMask = 0x600,
        // The blend mode is not kBlendWeighted: the first line's copy of what the weighted blend
        // asks of every state.
        kStateNotWeighted = 0x800,
    };
    enum DirtyFlags : int32_t
    {
        kDirtyBindings = 1,
        kDirtySort = 2,
    };

    AnimationState();
    // Memory only: states die on the batch-delete thread, which is not attached to the managed
    // runtime, so the wrapper and the clip's shared state list are left to CleanupOnMainThread.
    ~AnimationState();
    // Before deletion, on the main thread: unlinks the state from its clip's state list and clears
    // the managed wrapper's native pointer (later calls through it fail as on a null state).
    void CleanupOnMainThread();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, double now, int32_t wrapMode, bool isClone);

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kStateEnabled) != 0; }
    void SetWeight(float weight, bool stopWhenFaded);
    float GetWeight() const { return m_Weight; }
    // The weight alone, no fade flags touched (a play that stops a state at once, the network).
    void SetWeightDirect(float weight) { m_Weight = weight; }
    void FadeTo(float target, float length, bool stopWhenFaded);
    void Stop();

    void SetTime(float time)
    {
        m_Time = time;
        // Inside the clip's range every wrap mode gives the time itself.
        m_WrappedTime = m_ClipRange.first <= time && time < m_ClipRange.second
                            ? time
                            : WrapTime(time, m_ClipRange.first, m_ClipRange.second, m_WrapMode);
        SetCursorState(kCursorReseek);
    }
    double GetTime() const { return m_Time; }
    void SetNormalizedTime(float normalized);
    float GetNormalizedTime() const;
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    void SetNormalizedSpeed(float normalized);
    float GetNormalizedSpeed() const;
    // Layer synchronization's override of the advancing speed until the next SetSpeed.
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetLayer(int32_t layer)
    {
        m_DirtyFlags |= kDirtySort;
        m_Layer = layer;
    }
    int32_t GetLayer() const { return m_Layer; }
    void SetBlendMode(int32_t mode)
    {
        m_BlendMode = mode;
        m_Flags =
            mode == kBlendWeighted ? m_Flags & ~uint32_t(kStateNotWeighted) : m_Flags | kStateNotWeighted;
    }
    int32_t GetBlendMode() const { return m_BlendMode; }
    float GetLength() const { return m_ClipRange.second; }
    void SetFadeLength(float length) { m_FadeLength = length; }
    float GetFadeLength() const { return m_FadeLength; }

    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform* transform);
    bool ShouldMixTransform(Transform& transform) const;
    const std::map<InstanceID, bool>& GetMixingTransforms() const { return m_MixingTransforms; }

    // Advances time, fires events and fades; true when the state stopped in this advance.
    bool Update(double now, Animation& component);
    // The hold-last-pose form the component samples in the frame the state stopped.
    void BeginFinalSample();
    void EndFinalSample();

    void AllocateCurves(int count);
    void ShareCurves(const AnimationState& source);
    void ReleaseCurves();
    void** GetCurves() const { return m_Curves; }

    // Told by the clip (null when it goes away); see OnAnimationClipChanged.
    void OnClipChanged(AnimationClip* clip);

    AnimationClip* GetClip() const { return m_Clip; }
    const core::string& GetName() const { return m_Name; }
    // The component's order of states is not touched.
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag) { m_Flags |= flag; }
    void ClearFlag(uint32_t flag) { m_Flags &= ~flag; }
    uint32_t GetCursorState() const { return m_Flags & kCursorMask; }
    int32_t GetEventIndex() const { return m_EventIndex; }
    int32_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetDirtyFlags(int32_t flags) { m_DirtyFlags = flags; }
    float GetWrappedTime() const { return m_WrappedTime; }
    float GetSavedTime() const { return m_SavedTime; }
    float GetStopTime() const { return m_StopTime; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    std::pair<float, float> GetClipRange() const { return m_ClipRange; }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    // The managed wrapper's strong handle (0: none), set by the bindings.
    uint32_t GetScriptingHandle() const { return m_ScriptingHandle; }
    void SetScriptingHandle(uint32_t handle) { m_ScriptingHandle = handle; }

private:
    bool FireEvents(float target, bool forward, Animation& component, float rangeStart, double offset,
                    bool invertedPinning);
    // A single pass whose answer nobody reads: skips the call when nothing can fire.
    void FireEventsOnce(float target, bool forward, Animation& component, float rangeStart, double offset);
    bool UpdateFading(float dt);
    void RecomputeStopTime();
    void SetCursorState(uint32_t state) { m_Flags = (m_Flags & ~uint32_t(kCursorMask)) | state; }
    void UnlinkFromClip();
    int32_t EventCount() const;

    // The first cache line holds everything a steady advance, the component's walk and the
    // queue's look at remaining time read; fades and the final sample reach into the second.
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    AnimationClip* m_Clip = nullptr;
    std::pair<float, float> m_ClipRange{0.0f, 0.0f};
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    float m_EffectiveSpeed = 1.0f;
    uint32_t m_Flags = 0;
    int32_t m_EventIndex = -1;
    int32_t m_WrapMode = kWrapDefault;
    int32_t m_DirtyFlags = 0;
    int32_t m_Layer = 0;

    float m_Speed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeLength = 0.0f;
    float m_TargetWeight = 0.0f;
    float m_FadeSpeed = 0.0f;
    float m_SavedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    int32_t m_BlendMode = kBlendWeighted;
    uint32_t m_ScriptingHandle = 0;
    void** m_Curves = nullptr;
    AnimationStateClipNode m_ClipNode;
    core::string m_Name;
    core::string m_ParentName;
    std::map<InstanceID, bool> m_MixingTransforms;
};

// Where the state's fired events go: to the script components of the component's game object
// (AnimationEvent::FireOnGameObject) unless replaced; null restores that. A replacement sees each
// event as the cursor fires it and may call back into the state as a handler would.
struct AnimationEvent;
using AnimationStateEventDelivery = void (*)(AnimationEvent& event, Animation& component, AnimationState& state);
void SetAnimationStateEventDelivery(AnimationStateEventDelivery delivery);

// The clip-changed callback the legacy animation installs: refreshes every state of the list
// (range, events flag, dirty bindings), and on a null clip detaches them all.
void OnAnimationClipChanged(AnimationClip* clip, IntrusiveListNode& stateList);
