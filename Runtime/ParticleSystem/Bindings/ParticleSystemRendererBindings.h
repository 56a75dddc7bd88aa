#pragma once
// The particle renderer's script calls ("NimboEngine.ParticleSystemRenderer::"), rows of the
// particle module's one call table. Each takes the renderer's wrapper first and raises the
// null-reference exception for a null or destroyed one; none waits for the particle jobs.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>
#include <span>

class Mesh;
class Object;
class ParticleSystemRenderer;

// The mesh references a script hands over: the first size elements (all of them for a size
// outside the span), at most four; an element without a native object stores 0, and the
// references past the ones given are cleared. The cached meshes are left as they are.
void SetParticleRendererMeshes(ParticleSystemRenderer& renderer, std::span<const Object* const> elements,
                               int32_t size);
// The meshes the references resolve to, packed from the front, at most out.size() of them;
// returns how many were written.
size_t CollectParticleRendererMeshes(const ParticleSystemRenderer& renderer, std::span<Mesh*> out);

namespace ParticleSystemBindings
{
int32_t Renderer_get_renderMode(ScriptingObjectPtr self);
void Renderer_set_renderMode(ScriptingObjectPtr self, int32_t value);
int32_t Renderer_get_sortMode(ScriptingObjectPtr self);
void Renderer_set_sortMode(ScriptingObjectPtr self, int32_t value);
float Renderer_get_minParticleSize(ScriptingObjectPtr self);
void Renderer_set_minParticleSize(ScriptingObjectPtr self, float value);
float Renderer_get_maxParticleSize(ScriptingObjectPtr self);
void Renderer_set_maxParticleSize(ScriptingObjectPtr self, float value);
float Renderer_get_cameraVelocityScale(ScriptingObjectPtr self);
void Renderer_set_cameraVelocityScale(ScriptingObjectPtr self, float value);
float Renderer_get_velocityScale(ScriptingObjectPtr self);
void Renderer_set_velocityScale(ScriptingObjectPtr self, float value);
float Renderer_get_lengthScale(ScriptingObjectPtr self);
void Renderer_set_lengthScale(ScriptingObjectPtr self, float value);
float Renderer_get_sortingFudge(ScriptingObjectPtr self);
void Renderer_set_sortingFudge(ScriptingObjectPtr self, float value);
float Renderer_get_normalDirection(ScriptingObjectPtr self);
void Renderer_set_normalDirection(ScriptingObjectPtr self, float value);
int32_t Renderer_get_alignment(ScriptingObjectPtr self);
void Renderer_set_alignment(ScriptingObjectPtr self, int32_t value);
void Renderer_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector3f* value);
void Renderer_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector3f* value);
ScriptingObjectPtr Renderer_get_mesh(ScriptingObjectPtr self);
void Renderer_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
int32_t Renderer_Internal_GetMeshCount(ScriptingObjectPtr self);
void Renderer_SetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes, int32_t size);
int32_t Renderer_GetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes);
ScriptingObjectPtr Renderer_get_trailMaterial(ScriptingObjectPtr self);
void Renderer_set_trailMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
void Renderer_Internal_SetVertexStreams(ScriptingObjectPtr self, int32_t streams, uint8_t enabled);
int32_t Renderer_Internal_GetEnabledVertexStreams(ScriptingObjectPtr self, int32_t streams);
} // namespace ParticleSystemBindings
