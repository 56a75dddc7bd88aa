#pragma once
// The object model's classes' persistent ids, read from their class list (CoreClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kCoreClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Objects/CoreClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t CoreClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kCoreClassRows, name);
}
