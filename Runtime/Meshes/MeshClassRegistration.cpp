#include "Runtime/Meshes/MeshClassRegistration.h"

#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/VertexFormatRequests.h"
#include "Runtime/Objects/ClassRegistration.h"

void InstallMeshHooks()
{
    GetVertexFormatRuntime().oneStreamFormat = &GetOneStreamVertexFormat;
    GetMeshOperationHooks().updateDeviceBuffers = [](Mesh& mesh) { mesh.UpdateDeviceBuffers(); };
}

void RegisterMeshClasses()
{
    RegisterClassOfType<Mesh>(&NamedObject::s_TypeRecord, "", 43, false, 0, "Mesh");
    RegisterSpriteClasses();
    RegisterBillboardAssetClass();
    InstallMeshHooks();
}
