#pragma once
// The loader's classes' persistent ids, read from their class list (LoadingClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kLoadingClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Loading/LoadingClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t LoadingClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kLoadingClassRows, name);
}
