#pragma once
// Raw contact reports (a platform contact id, a position, down / move / up, a time stamp) turned
// into a stable per-frame view for scripts: up to 32 touches, each with a small finger id that
// stays while the finger stays down, a phase, the motion since the last report, and a tap count
// that grows when the user taps again at the same spot. The platform layer owns one instance,
// feeds it from its touch messages, merges quick taps before the player loop and advances the
// frame after it. The table is fixed: nothing allocates. Main thread only.
#include "Runtime/Core/Math/Vector2.h"

#include <cstddef>
#include <cstdint>

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// What a script receives, copied out whole: the managed side reads this exact layout.
struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f startPosition;
    Vector2f deltaPosition;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    int32_t kind;
    // Fields whose meaning belongs to the managed API; this platform always reports 1, 1, 0, 0, 0, 0.
    float extra[6];
};
static_assert(sizeof(Touch) == 68);
static_assert(offsetof(Touch, position) == 4 && offsetof(Touch, deltaTime) == 28 &&
              offsetof(Touch, tapCount) == 32 && offsetof(Touch, phase) == 36 &&
              offsetof(Touch, kind) == 40 && offsetof(Touch, extra) == 44);

struct TouchSlot : Touch
{
    int64_t lastTime;     // microseconds of the last report, 0 = none yet
    int32_t platformId;   // -1 none
    int32_t lastFrame;    // frame in which the slot was last reported
    int32_t beginFrame;   // frame in which the touch began
    int32_t pendingPhase; // an end to show in the next frame (3 or 4), else 0

    bool InUse() const { return fingerId != -1; }
    // The phase already shows an end or cancel.
    bool PhaseEnded() const { return phase == kTouchEnded || phase == kTouchCanceled; }
    // The phase shows an end, or one is waiting for the next frame.
    bool IsEnded() const
    {
        return PhaseEnded() || pendingPhase == kTouchEnded || pendingPhase == kTouchCanceled;
    }
};

class TouchInput
{
public:
    static constexpr int kMaxTouches = 32;
    // A touch this old (microseconds) neither passes on its tap count nor keeps its slot.
    static constexpr int64_t kTapTimeout = 400000;

    TouchInput(float dpi, bool multiTouchLocked);

    void ResetTouches();

    // phase: 0 began, 1 moved, 3 ended, 4 canceled; the stamp is in ticksPerSecond units.
    void AddTouch(int32_t platformId, float x, float y, int32_t phase, int64_t timeStamp,
                  int64_t ticksPerSecond);
    void NextFrame();
    void MergeQuickTaps();

    int GetTouchCount() const;
    bool GetTouch(int index, Touch& touch) const;
    int GetLiveTouchCount() const;

    bool IsMultiTouchEnabled() const { return !m_MultiTouchLocked && m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled)
    {
        if (!m_MultiTouchLocked)
            m_MultiTouchEnabled = enabled;
    }

    void ProcessTouchEvent(int32_t platformId, float x, float y, int32_t phase, int64_t now, int32_t frame);
    // Frees the slot at the index; a free slot is reported and left as it is.
    void ExpireSlot(int index);

    const TouchSlot& GetSlot(int index) const { return m_Slots[index]; }
    int32_t GetFrameNumber() const { return m_FrameNumber; }
    uint32_t GetUsedFingerIds() const { return m_UsedFingerIds; }
    float GetDpi() const { return m_Dpi; }
    float GetTapRadius() const { return m_TapRadius; }

private:
    bool IsCloseTap(const TouchSlot& slot, int64_t now, const Vector2f& point) const;
    TouchSlot* AllocateSlot();
    void CompactFingerId(TouchSlot& slot);
    void FreeSlot(TouchSlot& slot);

    TouchSlot m_Slots[kMaxTouches];
    uint32_t m_UsedFingerIds = 0;
    int32_t m_FrameNumber = 1;
    float m_Dpi;
    float m_TapRadius;
    float m_TapRadiusSquared;
    bool m_MultiTouchEnabled;
    bool m_MultiTouchLocked;
};
