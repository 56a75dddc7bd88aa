#pragma once
// The director's classes' persistent ids, read from their class list (DirectorClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kDirectorClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Director/DirectorClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t DirectorClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kDirectorClassRows, name);
}
