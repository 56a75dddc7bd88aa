#pragma once
// Stand-in of the player loop's delayed-call stages: the masks each stage hands to
// DelayedCallManager::Update, in frame order. The fixed stage runs inside each fixed step and
// only while the world is playing; the end-of-frame stage only when the loop runs its
// end-of-frame stage; the others every frame.
#include <cstdint>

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
