#pragma once
// The player's classes' persistent ids, read from their class list (PlayerClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kPlayerClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Player/PlayerClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t PlayerClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kPlayerClassRows, name);
}
