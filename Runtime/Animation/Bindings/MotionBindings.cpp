/*
 * Exposes the read-only queries of Motion to managed code. Each wrapper resolves the scripting
 * object to its native Motion through ScriptingSelf, calls one query and hands back the result,
 * and the table at the end pairs the wrappers with managed method names.
 */
#include "Runtime/Animation/Bindings/MotionBindings.h"

#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

namespace
{
float GetAverageDuration(ScriptingObjectPtr self)
{
    return ScriptingSelf<Motion>(self).averageDuration();
}
float GetAverageAngularSpeed(ScriptingObjectPtr self)
{
    return ScriptingSelf<Motion>(self).averageAngularSpeed();
}
// The vector goes out through the caller's pointer instead of the return value, so value must
// point to writable storage.
void GetAverageSpeed(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Motion>(self).averageSpeed();
}
float GetApparentSpeed(ScriptingObjectPtr self)
{
    return ScriptingSelf<Motion>(self).apparentSpeed();
}
bool GetIsHumanMotion(ScriptingObjectPtr self)
{
    return ScriptingSelf<Motion>(self).isHumanMotion();
}
bool GetIsLooping(ScriptingObjectPtr self)
{
    return ScriptingSelf<Motion>(self).isLooping();
}
bool GetLegacy(ScriptingObjectPtr self)
{
    return ScriptingSelf<Motion>(self).legacy();
}
} // namespace

// The number is the wrapper's parameter count: 1 for self alone, 2 where the result pointer is
// added. The null entry marks the end, so new rows go before it.
const ScriptingInternalCall kMotionInternalCalls[] = {
    {"NimboEngine.Motion::get_averageDuration", reinterpret_cast<const void*>(&GetAverageDuration), 1},
    {"NimboEngine.Motion::get_averageAngularSpeed", reinterpret_cast<const void*>(&GetAverageAngularSpeed), 1},
    {"NimboEngine.Motion::INTERNAL_get_averageSpeed", reinterpret_cast<const void*>(&GetAverageSpeed), 2},
    {"NimboEngine.Motion::get_apparentSpeed", reinterpret_cast<const void*>(&GetApparentSpeed), 1},
    {"NimboEngine.Motion::get_isHumanMotion", reinterpret_cast<const void*>(&GetIsHumanMotion), 1},
    {"NimboEngine.Motion::get_isLooping", reinterpret_cast<const void*>(&GetIsLooping), 1},
    {"NimboEngine.Motion::get_legacy", reinterpret_cast<const void*>(&GetLegacy), 1},
    {nullptr, nullptr, 0},
};
