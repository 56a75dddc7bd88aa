#pragma once
// The texture classes' persistent ids, read from their class list (TextureClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kTextureClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Textures/TextureClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t TextureClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kTextureClassRows, name);
}
