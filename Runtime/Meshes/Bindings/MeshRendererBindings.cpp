/*
 * Connects the mesh properties of the managed MeshFilter and MeshRenderer to their native
 * components. Getters wrap the native mesh in its managed object; setters unwrap the managed mesh
 * and pass it on, and the components themselves hold all the state.
 */
#include "Runtime/Meshes/Bindings/MeshRendererBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

namespace MeshRendererBindings
{
ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<MeshFilter>(self).GetInstantiatedMesh());
}

// Only self goes through ScriptingSelf. The mesh argument is merely unwrapped, so assigning null
// does not raise here but reaches the filter.
void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingSelf<MeshFilter>(self).SetInstantiatedMesh(ScriptingObjectToNative<Mesh>(mesh));
}

ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<MeshFilter>(self).GetSharedMesh());
}

// This setter hands over an instance id, while set_mesh passes the pointer; the two native setters
// are not interchangeable.
void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingSelf<MeshFilter>(self).SetSharedMesh(GetInstanceIDSafe(ScriptingObjectToNative<Mesh>(mesh)));
}

ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<MeshRenderer>(self).GetAdditionalVertexStreams());
}

// A null mesh is passed on to the renderer as a null pointer.
void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingSelf<MeshRenderer>(self).SetAdditionalVertexStreams(ScriptingObjectToNative<Mesh>(mesh));
}
} // namespace MeshRendererBindings

// One table serves two managed classes, so each entry spells out its full managed name: the C++
// names carry a class prefix that the managed ones do not have.
DEFINE_SCRIPTING_INTERNAL_CALLS(MeshRenderer,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MeshFilter::get_mesh", MeshRendererBindings::MeshFilter_get_mesh),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MeshFilter::set_mesh", MeshRendererBindings::MeshFilter_set_mesh),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MeshFilter::get_sharedMesh",
                                  MeshRendererBindings::MeshFilter_get_sharedMesh),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MeshFilter::set_sharedMesh",
                                  MeshRendererBindings::MeshFilter_set_sharedMesh),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MeshRenderer::get_additionalVertexStreams",
                                  MeshRendererBindings::MeshRenderer_get_additionalVertexStreams),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.MeshRenderer::set_additionalVertexStreams",
                                  MeshRendererBindings::MeshRenderer_set_additionalVertexStreams))
