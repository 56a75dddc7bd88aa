/*
 * Pulls the internal-call registrations of the mesh binding groups behind one function, so a
 * caller needs no knowledge of the separate groups.
 */
#include "Runtime/Meshes/Bindings/MeshesBindingsRegistration.h"

#include "Runtime/Meshes/Bindings/BillboardBindings.h"
#include "Runtime/Meshes/Bindings/LODGroupBindings.h"
#include "Runtime/Meshes/Bindings/LineRendererBindings.h"
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Meshes/Bindings/MeshRendererBindings.h"
#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"
#include "Runtime/Meshes/Bindings/SpriteBindings.h"
#include "Runtime/Meshes/Bindings/StaticBatchingUtilityBindings.h"

// A new binding group needs its header included above and its call added here, or this function
// leaves its managed methods unbound.
void RegisterMeshesBindingsInternalCalls()
{
    RegisterMeshInternalCalls();
    RegisterStaticBatchingUtilityInternalCalls();
    RegisterMeshRendererInternalCalls();
    RegisterLineRendererInternalCalls();
    RegisterSkinnedMeshRendererInternalCalls();
    RegisterLODGroupInternalCalls();
    RegisterSpriteInternalCalls();
    RegisterBillboardInternalCalls();
}
