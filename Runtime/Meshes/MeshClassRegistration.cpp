#include "Runtime/Meshes/MeshClassRegistration.h"

#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/ClassRegistration.h"

void InstallMeshHooks()
{
    GetVertexFormatRuntime().oneStreamFormat = &GetOneStreamVertexFormat;
    GetMeshOperationHooks().updateDeviceBuffers = [](Mesh& mesh) { mesh.UpdateDeviceBuffers(); };
}

void RegisterMeshClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Meshes/MeshClasses.inc"
#undef ENGINE_CLASS
    InstallMeshHooks();
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Loading/LoadingReferencedClassIDs.h"
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Objects/SpriteRenderer.h"

static_assert(MeshClassPersistentID("Mesh") == LoadingReferencedClassIDs::kMesh, "a lower library names this class by a persistent id its list no longer gives");
static_assert(MeshClassPersistentID("Sprite") == LoadingReferencedClassIDs::kSprite, "a lower library names this class by a persistent id its list no longer gives");
static_assert(MeshClassPersistentID("SpriteRenderer") == kSpriteRendererClassID, "a lower library names this class by a persistent id its list no longer gives");
static_assert(MeshClassPersistentID("Mesh") == UnloadUnusedAssetsClassIDs::kMesh, "a lower library names this class by a persistent id its list no longer gives");
static_assert(MeshClassPersistentID("MeshRenderer") == UnloadUnusedAssetsClassIDs::kMeshRenderer, "a lower library names this class by a persistent id its list no longer gives");
static_assert(MeshClassPersistentID("MeshFilter") == UnloadUnusedAssetsClassIDs::kMeshFilter, "a lower library names this class by a persistent id its list no longer gives");
