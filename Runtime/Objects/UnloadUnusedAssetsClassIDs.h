#pragma once
// The persistent ids the unused-asset walk tells classes by. The object model's own are read from
// its list; the higher libraries' are written here, as this library may not include their lists,
// and each owning library checks them against its list with a static_assert at build time.
// 64, 149 and 158 belong to classes no list registers yet.
#include "Runtime/Objects/CoreClassIDs.h"

#include <cstdint>

namespace UnloadUnusedAssetsClassIDs
{
inline constexpr int32_t kGameObject = CoreClassPersistentID("GameObject");
inline constexpr int32_t kTransform = CoreClassPersistentID("Transform");
inline constexpr int32_t kTagManager = CoreClassPersistentID("TagManager");
inline constexpr int32_t kMonoBehaviour = CoreClassPersistentID("MonoBehaviour");
inline constexpr int32_t kMaterial = 21;        // Runtime/Shaders
inline constexpr int32_t kMeshRenderer = 23;    // Runtime/Meshes
inline constexpr int32_t kMeshFilter = 33;      // Runtime/Meshes
inline constexpr int32_t kMesh = 43;            // Runtime/Meshes
inline constexpr int32_t kMeshCollider = 64;
inline constexpr int32_t kBoxCollider = 65;     // Runtime/Physics
inline constexpr int32_t kTexture = 27;         // Runtime/Textures
inline constexpr int32_t kTexture2D = 28;       // Runtime/Textures
inline constexpr int32_t kRenderTexture = 84;   // Runtime/Textures
inline constexpr int32_t kCubemap = 89;         // Runtime/Textures
inline constexpr int32_t kTexture3D = 117;      // Runtime/Textures
inline constexpr int32_t kSparseTexture = 171;  // Runtime/Textures
inline constexpr int32_t kTexture2DArray = 187; // Runtime/Textures
inline constexpr int32_t kCubemapArray = 188;   // Runtime/Textures
inline constexpr int32_t kMonoScript = 115;     // Runtime/Mono
inline constexpr int32_t kAssetBundle = 142;    // Runtime/Loading
inline constexpr int32_t kResourceManager = 147; // Runtime/Loading
inline constexpr int32_t kPreloadData = 150;    // Runtime/Loading
} // namespace UnloadUnusedAssetsClassIDs
