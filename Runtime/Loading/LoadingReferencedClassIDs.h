#pragma once
// The persistent ids of higher libraries' classes the loader names (the built-in resource table,
// the load operations' asset kinds). The loader may not include their lists, so each owning
// library checks its own constants against its list with a static_assert at build time: a
// changed id in a list fails the build there.
#include "Runtime/Objects/CoreClassIDs.h"

#include <cstdint>

namespace LoadingReferencedClassIDs
{
inline constexpr int32_t kShader = 48;        // Runtime/Shaders
inline constexpr int32_t kMaterial = 21;      // Runtime/Shaders
inline constexpr int32_t kTexture = 27;       // Runtime/Textures
inline constexpr int32_t kTexture2D = 28;     // Runtime/Textures
inline constexpr int32_t kMesh = 43;          // Runtime/Meshes
inline constexpr int32_t kSprite = 213;       // Runtime/Meshes
inline constexpr int32_t kFont = 128;         // Runtime/UI
inline constexpr int32_t kMonoScript = 115;   // Runtime/Mono
inline constexpr int32_t kAnimationClip = 74; // Runtime/Animation
// The object model's own class, read from its list.
inline constexpr int32_t kMonoBehaviour = CoreClassPersistentID("MonoBehaviour");
} // namespace LoadingReferencedClassIDs
