#pragma once
// One frame of the player: a fixed table of 98 hook slots that modules fill while they register,
// called in slot order, with slots 32-42 (the fixed-step block) repeated as often as the
// TimeManager steps the fixed clock. The loop tests nothing but null on a slot; every other
// condition is tested inside the hook. It never allocates and never locks.
//
// The table, the per-frame flags, the extension callbacks and the services the player's hooks
// ask of other subsystems live in the core (Runtime/Core/Utilities/PlayerLoopHooks.h, inline
// storage), so modules of any library fill and read them without linking or including the
// player. Everything here belongs to the main thread.
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"

#include <cstdint>

// ---- The loop

// One frame; a call from inside a frame is refused with an error.
void PlayerLoop();
// Fills the player's own slots (and slots 8, 15 and 32 with the empty function).
void RegisterPlayerLoopHooks();
// Test seam: the render-frame slot calls this instead of the player's frame render; null
// restores it.
void SetRenderFrameForTests(void (*renderFrame)());
// The player hook of slot 1: frame pacing, then the time update.
void FrameStartTimeUpdate();
// Vertical blanks the current device waits for by itself.
int32_t GetVBlankCountHandledByDevice();

// ---- The delayed-call stages: the masks each stage hands to DelayedCallManager::Update, in
// frame order. The fixed stage runs inside each fixed step and only while the world is playing;
// the end-of-frame stage only on frames that render; the others every frame.

enum PlayerLoopDelayedCallStage : int
{
    kDelayedCallsStartOfFrame = 0,
    kDelayedCallsFixed,
    kDelayedCallsAfterUpdate,
    kDelayedCallsAfterLateUpdate,
    kDelayedCallsEndOfFrame,
    kPlayerLoopDelayedCallStageCount
};

struct PlayerLoopDelayedCallStageInfo
{
    const char* name;
    int32_t mask;
};

inline constexpr PlayerLoopDelayedCallStageInfo kPlayerLoopDelayedCallStages[] = {
    {"DelayedCallsStartOfFrame", 4}, {"DelayedCallsFixed", 1},       {"DelayedCallsMode2", 2},
    {"DelayedCallsMode2", 2},        {"DelayedCallsEndOfFrame", 32},
};
static_assert(sizeof(kPlayerLoopDelayedCallStages) / sizeof(kPlayerLoopDelayedCallStages[0]) ==
                  kPlayerLoopDelayedCallStageCount,
              "one entry per delayed-call stage");
