#pragma once
// The internal calls of the managed MeshFilter (mesh, sharedMesh) and MeshRenderer
// (additionalVertexStreams). A null or destroyed self raises System.NullReferenceException. Main
// thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace MeshRendererBindings
{
ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self);
void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self);
void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self);
void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
} // namespace MeshRendererBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(MeshRenderer);
