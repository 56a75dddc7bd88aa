#pragma once
// Engine thread priorities and their operating-system levels. The stored value is the engine's;
// the level is the classic Windows scale (-2 lowest .. 2 highest), which the Linux back-end
// turns into a nice value.
#include <cstdint>

enum ThreadPriority : int
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4, // there is no 3
};

constexpr int kThreadPriorityLowest = -2;
constexpr int kThreadPriorityBelowNormal = -1;
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityHighest = 2;

// The OS level for a priority; false for a value outside the four, which leaves the OS
// priority unchanged.
constexpr bool ThreadPriorityToOSLevel(int priority, int& level)
{
    switch (priority)
    {
    case kLowPriority:
        level = kThreadPriorityLowest;
        return true;
    case kBelowNormalPriority:
        level = kThreadPriorityBelowNormal;
        return true;
    case kNormalPriority:
        level = kThreadPriorityNormal;
        return true;
    case kHighPriority:
        level = kThreadPriorityHighest;
        return true;
    default:
        return false;
    }
}

// Nice value for an OS level: each level is five nice steps, so lowest is +10, highest -10.
constexpr int OSLevelToNice(int level)
{
    return -5 * level;
}
