/*
 * Registers the classes of MeshClasses.inc with the class registry, then fills in the function
 * pointers that let other code call into the mesh code.
 */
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
    // The hooks go through the same function that tests may call alone, so both set-ups match.
    InstallMeshHooks();
}
