#pragma once
// The text and canvas classes' persistent ids, read from their class list (UIClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kUIClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/UI/UIClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t UIClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kUIClassRows, name);
}
