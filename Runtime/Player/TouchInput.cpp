/*
 * Turns raw contact events into per-frame touches held in a fixed array of slots, with small
 * finger ids, phases and tap counts. AddTouch converts the time stamp to microseconds and passes
 * the event to ProcessTouchEvent, which picks or allocates a slot and updates it. NextFrame
 * advances the frame number and the phases; MergeQuickTaps folds two taps of one frame into one
 * slot and compares against that number, so it has to run before NextFrame. Ended slots are kept
 * until the tap timeout, which lets a following tap carry on the count.
 */
#include "Runtime/Player/TouchInput.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>

namespace
{
// Multiplies centimetres into inches: 0.4 cm * 0.3937 = 0.157 inch, which at 100 dpi gives a tap
// radius of about 15.7 pixels.
constexpr float kCentimetresPerInch = 0.3937009871f;
// A tap lands at the same spot when it is within 0.4 cm of the last one.
constexpr float kTapRadiusCentimetres = 0.4f;
constexpr float kMoveThreshold = 0.5f;
constexpr float kNoPositionYet = 0.00001f;

constexpr float kExtraDefaults[6] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

void MakeFree(TouchSlot& slot)
{
    slot = TouchSlot{};
    slot.fingerId = -1;
    slot.platformId = -1;
    slot.phase = kTouchCanceled;
    for (int i = 0; i < 6; ++i)
        slot.extra[i] = kExtraDefaults[i];
}

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Lowest clear bit, or -1 when every finger id is taken.
int LowestClearBit(uint32_t mask)
{
    for (int bit = 0; bit < TouchInput::kMaxTouches; ++bit)
        if ((mask & (1u << bit)) == 0)
            return bit;
    return -1;
}
} // namespace

TouchInput::TouchInput(float dpi, bool multiTouchLocked)
    : m_Dpi(dpi), m_MultiTouchEnabled(!multiTouchLocked), m_MultiTouchLocked(multiTouchLocked)
{
    // A display that reports no dpi (0, or nonsense) has no tap radius: taps never chain.
    m_TapRadius = dpi > 0.0f ? dpi * kTapRadiusCentimetres * kCentimetresPerInch : 0.0f;
    m_TapRadiusSquared = m_TapRadius * m_TapRadius;
    ResetTouches();
}

void TouchInput::ResetTouches()
{
    for (TouchSlot& slot : m_Slots)
        MakeFree(slot);
    m_UsedFingerIds = 0;
    m_FrameNumber = 1;
}

void TouchInput::AddTouch(int32_t platformId, float x, float y, int32_t phase, int64_t timeStamp,
                          int64_t ticksPerSecond)
{
    // No clock rate means no time to measure taps and motion by.
    if (ticksPerSecond <= 0)
        return;
    // Brings both slower and faster clocks to microseconds: at 1000 ticks per second a stamp of 5
    // becomes 5000, at 10000000 a stamp of 50 becomes 5.
    const int64_t now = ticksPerSecond <= 1000000 ? timeStamp * (1000000 / ticksPerSecond)
                                                  : timeStamp / (ticksPerSecond / 1000000);
    // With multi-touch off, a further contact is dropped while a touch shows in this frame. Events
    // of a contact that already has a slot still pass, or its end would be lost.
    if (!IsMultiTouchEnabled() && GetTouchCount() != 0)
    {
        bool known = false;
        for (const TouchSlot& slot : m_Slots)
            known = known || (slot.InUse() && slot.platformId == platformId);
        if (!known)
            return;
    }
    ProcessTouchEvent(platformId, x, y, phase, now, m_FrameNumber);
}

void TouchInput::ProcessTouchEvent(int32_t platformId, float x, float y, int32_t phase, int64_t now,
                                   int32_t frame)
{
    const Vector2f point(x, y);
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (slot.InUse() && slot.lastFrame < frame && slot.PhaseEnded() && now - slot.lastTime > kTapTimeout)
            ExpireSlot(i);
    }

    TouchSlot* chosen = nullptr;
    int32_t inheritedTapCount = 0;
    for (TouchSlot& slot : m_Slots)
    {
        if (!slot.InUse() || slot.platformId != platformId)
            continue;
        if (phase == kTouchBegan)
        {
            if (!slot.IsEnded())
                continue;
            // A slot already touched in this frame is not reused, since it still has to be shown;
            // the new tap then gets a slot of its own.
            if (slot.lastFrame < frame)
                chosen = &slot;
            // Also a tap ended within this frame: a quick second tap must still count it.
            if (IsCloseTap(slot, now, point))
                inheritedTapCount = slot.tapCount;
        }
        else if (!slot.IsEnded())
        {
            // Only the last live slot of a contact survives.
            if (chosen != nullptr)
                FreeSlot(*chosen);
            chosen = &slot;
        }
    }

    if (phase == kTouchBegan)
    {
        TouchSlot* slot = chosen != nullptr ? chosen : AllocateSlot();
        if (slot == nullptr)
            return;
        // A close tap after one with count 1 gets 2; with nothing inherited the count is 0 + 1 =
        // 1.
        slot->tapCount = m_TapRadius > 0.0f ? inheritedTapCount + 1 : 1;
        slot->platformId = platformId;
        slot->position = point;
        slot->startPosition = point;
        slot->phase = kTouchBegan;
        slot->pendingPhase = 0;
        slot->lastTime = now;
        slot->beginFrame = frame;
        slot->lastFrame = frame;
        for (int i = 0; i < 6; ++i)
            slot->extra[i] = kExtraDefaults[i];
        CompactFingerId(*slot);
        return;
    }
    if (chosen == nullptr)
        return;
    TouchSlot& slot = *chosen;

    if (phase == kTouchEnded || phase == kTouchCanceled)
    {
        // Scripts see Began in this frame and the end in the next.
        if (slot.beginFrame == frame)
            slot.pendingPhase = phase;
        else
            slot.phase = phase;
        // One cancelled contact cancels the other live ones too; those turn to Canceled in
        // NextFrame, through pendingPhase.
        if (phase == kTouchCanceled)
            for (TouchSlot& other : m_Slots)
                if (other.InUse() && !other.IsEnded())
                    other.pendingPhase = kTouchCanceled;
    }
    else if (phase == kTouchMoved && slot.phase == kTouchStationary &&
             SquaredDistance(slot.position, point) >= kMoveThreshold * kMoveThreshold)
        slot.phase = kTouchMoved;

    if (std::sqrt(slot.position.x * slot.position.x + slot.position.y * slot.position.y) > kNoPositionYet)
        slot.deltaPosition = point - slot.position;
    slot.position = point;
    if (slot.lastTime != 0)
        slot.deltaTime = static_cast<float>(static_cast<double>(now - slot.lastTime) / 1000000.0);
    slot.lastTime = now;
    slot.lastFrame = frame;
}

void TouchInput::NextFrame()
{
    ++m_FrameNumber;
    for (TouchSlot& slot : m_Slots)
    {
        // Ended slots keep their old lastFrame and so drop out of GetTouchCount and GetTouch,
        // while live ones are stamped with the new frame even without an event.
        if (!slot.InUse() || slot.PhaseEnded())
            continue;
        if (slot.pendingPhase == kTouchEnded || slot.pendingPhase == kTouchCanceled)
        {
            slot.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
            slot.phase = kTouchStationary;
        slot.deltaPosition = Vector2f(0.0f, 0.0f);
        slot.lastFrame = m_FrameNumber;
    }
}

void TouchInput::MergeQuickTaps()
{
    for (TouchSlot& tap : m_Slots)
    {
        const bool quickTap =
            tap.InUse() && tap.beginFrame == m_FrameNumber && tap.lastFrame == m_FrameNumber &&
            (tap.pendingPhase == kTouchEnded || tap.pendingPhase == kTouchCanceled) && !tap.PhaseEnded();
        if (!quickTap)
            continue;
        // The later tap has the higher count. Taps 1 and 2 of one frame with finger ids 0 and 1
        // end as one slot with count 2: freeing the first releases id 0, which CompactFingerId
        // then hands to the second.
        TouchSlot* second = nullptr;
        for (TouchSlot& other : m_Slots)
            if (&other != &tap && other.InUse() && other.beginFrame == m_FrameNumber &&
                other.platformId == tap.platformId && other.tapCount > tap.tapCount && !other.PhaseEnded() &&
                IsCloseTap(tap, other.lastTime, other.position))
            {
                second = &other;
                break;
            }
        if (second != nullptr)
        {
            tap.pendingPhase = 0;
            FreeSlot(tap);
            CompactFingerId(*second);
        }
        else
            CompactFingerId(tap);
    }
}

int TouchInput::GetTouchCount() const
{
    int count = 0;
    for (const TouchSlot& slot : m_Slots)
        count += slot.InUse() && slot.lastFrame == m_FrameNumber;
    return count;
}

bool TouchInput::GetTouch(int index, Touch& touch) const
{
    if (index < 0)
        return false;
    // The order of the conditions matters: index counts down only on slots shown in this frame.
    // With slots 0 and 2 shown, index 1 yields slot 2. touch is left unchanged when the answer is
    // false.
    for (const TouchSlot& slot : m_Slots)
        if (slot.InUse() && slot.lastFrame == m_FrameNumber && index-- == 0)
        {
            touch = slot;
            return true;
        }
    return false;
}

int TouchInput::GetLiveTouchCount() const
{
    // By the shown phase: a tap that began and ended within one frame still presses the
    // simulated mouse button for the frame it shows Began.
    int count = 0;
    for (const TouchSlot& slot : m_Slots)
        count += slot.InUse() && !slot.PhaseEnded();
    return count;
}

bool TouchInput::IsCloseTap(const TouchSlot& slot, int64_t now, const Vector2f& point) const
{
    if (now - slot.lastTime >= kTapTimeout)
        return false;
    // Strictly less, so a radius of 0 matches nothing, not even the same point.
    return SquaredDistance(slot.position, point) < m_TapRadiusSquared;
}

// Claims the lowest free finger id together with a free slot. platformId, phase, position and
// times are left for the caller to fill in.
TouchSlot* TouchInput::AllocateSlot()
{
    const int id = LowestClearBit(m_UsedFingerIds);
    if (id < 0)
        return nullptr;
    for (TouchSlot& slot : m_Slots)
        if (!slot.InUse())
        {
            m_UsedFingerIds |= 1u << id;
            slot.fingerId = id;
            slot.deltaPosition = Vector2f(0.0f, 0.0f);
            slot.deltaTime = 0.0f;
            slot.pendingPhase = 0;
            return &slot;
        }
    return nullptr;
}

// Moves the slot to a lower finger id if one is free. With ids 0 and 2 taken (mask 101), the slot
// holding 2 gets 1 and the mask becomes 011. The slot's own bit is set, so the id found differs
// from its present one.
void TouchInput::CompactFingerId(TouchSlot& slot)
{
    const int id = LowestClearBit(m_UsedFingerIds);
    if (id < 0 || id > slot.fingerId)
        return;
    m_UsedFingerIds |= 1u << id;
    m_UsedFingerIds &= ~(1u << slot.fingerId);
    slot.fingerId = id;
}

void TouchInput::ExpireSlot(int index)
{
    if (index < 0 || index >= kMaxTouches)
        return;
    FreeSlot(m_Slots[index]);
}

void TouchInput::FreeSlot(TouchSlot& slot)
{
    if (!slot.InUse())
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    // Cleared before MakeFree, which overwrites fingerId with -1 and would lose track of the bit
    // to clear.
    m_UsedFingerIds &= ~(1u << slot.fingerId);
    MakeFree(slot);
}
