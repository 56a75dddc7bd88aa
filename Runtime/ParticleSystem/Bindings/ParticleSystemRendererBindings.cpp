// The particle renderer's script calls: thin reads and writes of its serialized settings. Values
// are stored as given (the load-time consistency clamps are not applied), except that a mode,
// sort mode or alignment outside its list is refused and the stored one stays: a script is
// outside data. The renderer derives its layout from the stream settings when it next draws.
#include "Runtime/ParticleSystem/Bindings/ParticleSystemRendererBindings.h"

#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <array>

void SetParticleRendererMeshes(ParticleSystemRenderer& renderer, std::span<const Object* const> elements,
                               int32_t size)
{
    size_t n = size >= 0 && static_cast<size_t>(size) <= elements.size() ? static_cast<size_t>(size) : elements.size();
    n = std::min<size_t>(n, kParticleMaxMeshes);
    for (size_t i = 0; i < kParticleMaxMeshes; ++i)
        renderer.meshes[i].SetInstanceID(i < n && elements[i] != nullptr ? elements[i]->GetInstanceID() : 0);
}

size_t CollectParticleRendererMeshes(const ParticleSystemRenderer& renderer, std::span<Mesh*> out)
{
    const size_t n = std::min(out.size(), static_cast<size_t>(renderer.GetMeshCount()));
    size_t filled = 0;
    for (int i = 0; i < kParticleMaxMeshes && filled < n; ++i)
        if (Mesh* mesh = renderer.meshes[i])
            out[filled++] = mesh;
    return filled;
}

namespace
{
// A 16-bit mode from a script: the low 16 bits, kept when they name one of the list.
void StoreRendererMode(uint16_t& stored, int32_t value, uint16_t last)
{
    const auto low = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    if (low <= last)
        stored = low;
}
} // namespace

namespace ParticleSystemBindings
{
int32_t Renderer_get_renderMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).renderMode;
}
void Renderer_set_renderMode(ScriptingObjectPtr self, int32_t value)
{
    StoreRendererMode(ScriptingSelf<ParticleSystemRenderer>(self).renderMode, value, kParticleRenderNone);
}
int32_t Renderer_get_sortMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).sortMode;
}
void Renderer_set_sortMode(ScriptingObjectPtr self, int32_t value)
{
    StoreRendererMode(ScriptingSelf<ParticleSystemRenderer>(self).sortMode, value, kParticleSortYoungestInFront);
}
float Renderer_get_minParticleSize(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).minParticleSize;
}
void Renderer_set_minParticleSize(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).minParticleSize = value;
}
float Renderer_get_maxParticleSize(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).maxParticleSize;
}
void Renderer_set_maxParticleSize(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).maxParticleSize = value;
}
float Renderer_get_cameraVelocityScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).cameraVelocityScale;
}
void Renderer_set_cameraVelocityScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).cameraVelocityScale = value;
}
float Renderer_get_velocityScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).velocityScale;
}
void Renderer_set_velocityScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).velocityScale = value;
}
float Renderer_get_lengthScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).lengthScale;
}
void Renderer_set_lengthScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).lengthScale = value;
}
float Renderer_get_sortingFudge(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).GetSortingFudge();
}
void Renderer_set_sortingFudge(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).sortingFudge = value;
}
float Renderer_get_normalDirection(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).normalDirection;
}
void Renderer_set_normalDirection(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).normalDirection = value;
}
int32_t Renderer_get_alignment(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).renderAlignment;
}
void Renderer_set_alignment(ScriptingObjectPtr self, int32_t value)
{
    ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    if (value >= kParticleAlignView && value <= kParticleAlignFacing)
        renderer.renderAlignment = value;
}
void Renderer_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<ParticleSystemRenderer>(self).pivot;
}
void Renderer_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<ParticleSystemRenderer>(self).pivot = *value;
}
ScriptingObjectPtr Renderer_get_mesh(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(static_cast<Mesh*>(ScriptingSelf<ParticleSystemRenderer>(self).meshes[0]));
}
// The mesh mode uses the new first mesh from the next frame on.
void Renderer_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    const Object* native = ScriptingObjectToNative<Object>(mesh);
    renderer.meshes[0].SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
    renderer.UpdateCachedMeshes();
}
int32_t Renderer_Internal_GetMeshCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleSystemRenderer>(self).GetMeshCount();
}
// Only the elements that can be stored are read: a size past the array reads to its length.
void Renderer_SetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes, int32_t size)
{
    ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    std::array<const Object*, kParticleMaxMeshes> elements{};
    const size_t read = std::min<size_t>(GetScriptingArrayLength(meshes), kParticleMaxMeshes);
    for (size_t i = 0; i < read; ++i)
        elements[i] = ScriptingObjectToNative<Object>(ScriptingArrayGetRef(meshes, i));
    SetParticleRendererMeshes(renderer, std::span<const Object* const>(elements.data(), read), size);
}
int32_t Renderer_GetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes)
{
    const ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    std::array<Mesh*, kParticleMaxMeshes> found{};
    const size_t capacity = std::min<size_t>(GetScriptingArrayLength(meshes), kParticleMaxMeshes);
    const size_t n = CollectParticleRendererMeshes(renderer, std::span<Mesh*>(found.data(), capacity));
    for (size_t i = 0; i < n; ++i)
        ScriptingArraySetRef(meshes, i, ScriptingWrapperFor(found[i]));
    return static_cast<int32_t>(n);
}
// Slot 1; a renderer a script left with one slot has no trail material.
ScriptingObjectPtr Renderer_get_trailMaterial(ScriptingObjectPtr self)
{
    const ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    return renderer.GetMaterialCount() < 2 ? nullptr : ScriptingWrapperFor(static_cast<Material*>(renderer.GetMaterial(1)));
}
void Renderer_set_trailMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    const Object* native = ScriptingObjectToNative<Object>(material);
    if (renderer.GetMaterialCount() < 2)
        renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>::FromInstanceID(native != nullptr ? native->GetInstanceID() : 0), 1);
}
// The position stream is never switched; any switch turns the custom layout on.
void Renderer_Internal_SetVertexStreams(ScriptingObjectPtr self, int32_t streams, uint8_t enabled)
{
    ParticleSystemRenderer& renderer = ScriptingSelf<ParticleSystemRenderer>(self);
    renderer.useCustomVertexStreams = true;
    streams &= ~kParticleStreamPosition;
    renderer.vertexStreamMask = enabled != 0 ? renderer.vertexStreamMask | streams : renderer.vertexStreamMask & ~streams;
}
int32_t Renderer_Internal_GetEnabledVertexStreams(ScriptingObjectPtr self, int32_t streams)
{
    return streams & ScriptingSelf<ParticleSystemRenderer>(self).vertexStreamMask;
}
} // namespace ParticleSystemBindings
