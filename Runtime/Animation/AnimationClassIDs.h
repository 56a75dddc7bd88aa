#pragma once
// The animation classes' persistent ids, read from their class list (AnimationClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kAnimationClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Animation/AnimationClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t AnimationClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kAnimationClassRows, name);
}
