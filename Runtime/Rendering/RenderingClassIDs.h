#pragma once
// The rendering classes' persistent ids, read from their class list (RenderingClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kRenderingClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Rendering/RenderingClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t RenderingClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kRenderingClassRows, name);
}
