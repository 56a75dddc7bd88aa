/*
 * Keeps the shader choice of each built-in render feature and turns it into a material on demand.
 * PrepareBuiltinFeature finds the feature's slot, lets EnsureMaterial create or re-target the
 * caller's material, then applies the slot's mode. The caller holds the material pointer and
 * passes it back at the next use, which is how a changed shader reaches it. Class setup and
 * cleanup also bracket the lifetime of the render and halo managers.
 */
#include "Runtime/Rendering/GraphicsSettings.h"

#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/CameraMotionVectors.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/LegacyDeferredRenderLoop.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPass.h"

#include <algorithm>
#include <cstdio>

TypeRecord GraphicsSettings::s_TypeRecord{};
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(GraphicsSettings, "GraphicsSettings")

namespace
{
// Hidden, never saved, kept loaded: built-in materials live for the process.
constexpr uint32_t kBuiltinMaterialHideFlags = 61;

int ActiveSubShaderPassCount(const Shader& shader)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    // Returning early on zero subshaders also keeps the clamp below valid: its upper bound would
    // otherwise be -1, under its lower bound of 0.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    const int active = std::clamp(runtime->GetActiveSubShaderIndex(), 0, runtime->GetSubShaderCount() - 1);
    return runtime->GetSubShader(active).GetPassCount();
}
} // namespace

void BuiltinShaderSettings::EnsureMaterial(Material** material, int minPasses) const
{
    Shader* shader = m_Shader;
    if (shader == nullptr || material == nullptr)
        return;
    // A minimum of 0 accepts any assigned shader, even one without a runtime shader, whose count
    // is 0.
    if (ActiveSubShaderPassCount(*shader) >= minPasses)
    {
        // The first successful use creates the material; later ones call SetShader only if the
        // slot's shader has changed.
        if (*material == nullptr)
            *material = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
        else if ((*material)->GetShader() != shader)
            (*material)->SetShader(shader);
        return;
    }
    char message[96];
    std::snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
                  minPasses);
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID(), 0, 0);
}

void BuiltinShaderSettings::EnsureMaterial(Material** material, InstanceID* materialID, int minPasses) const
{
    if (material == nullptr || materialID == nullptr)
        return;
    // The kept pointer is only compared here, not dereferenced. This must precede the call below,
    // which reads the shader through that pointer.
    if (*material != nullptr && Object::IDToPointer(*materialID) != *material)
        *material = nullptr;
    // The id is stored again whatever this call did, so pointer and id stay paired for the next
    // check.
    EnsureMaterial(material, minPasses);
    *materialID = *material != nullptr ? (*material)->GetInstanceID() : InstanceID();
}

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void GraphicsSettings::PostReset()
{
    // Only modes and tier records are reset; shader references, both lists and the sprite material
    // keep their values.
    for (BuiltinShaderSettings& slot : m_BuiltinShaders)
        slot.m_Mode = 1;
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
}

void GraphicsSettings::InitializeClass()
{
    CreateRenderManager();
    CreateHaloManager();
}

void GraphicsSettings::CleanupClass()
{
    // The render manager, created first, is destroyed last, after the halo manager and the feature
    // materials are gone.
    DestroyHaloManager();
    CleanupFlareManager();
    ReleaseScreenSpaceShadowCollectorMaterial();
    ReleaseDeferredShadingMaterials();
    ReleasePrePassMaterials();
    ReleaseMotionVectorMaterial();
    DestroyRenderManager();
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int kind)
{
    return m_BuiltinShaders[kind >= 1 && kind < kBuiltinShaderKindCount ? kind : kBuiltinShaderDeferredShading];
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int kind) const
{
    return m_BuiltinShaders[kind >= 1 && kind < kBuiltinShaderKindCount ? kind : kBuiltinShaderDeferredShading];
}

int GraphicsSettings::GetMinimumPassCount(BuiltinShaderKind kind)
{
    // Indexed by kind, not by serialized order: motion vectors (5) need 3 passes, depth-normals
    // (4) need 0.
    constexpr int kMinimumPasses[kBuiltinShaderKindCount] = {2, 1, 2, 1, 0, 3, 1, 1};
    return kind >= 0 && kind < kBuiltinShaderKindCount ? kMinimumPasses[kind] : kMinimumPasses[0];
}

bool GraphicsSettings::PrepareBuiltinFeature(BuiltinShaderKind kind, Material** material) const
{
    const BuiltinShaderSettings& slot = GetBuiltinShaderSettings(kind);
    // This runs before the mode is looked at, so a slot with mode 0 still gets its material. A
    // first use of motion vectors with a 2-pass shader logs an error, leaves the material null and
    // returns false.
    slot.EnsureMaterial(material, GetMinimumPassCount(kind));
    if (material == nullptr || *material == nullptr)
        return false;
    const bool testsMode = kind == kBuiltinShaderDeferredReflections || kind == kBuiltinShaderDepthNormals ||
                           kind == kBuiltinShaderMotionVectors;
    return !testsMode || slot.m_Mode != 0;
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier)
{
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

PPtr<Material> GraphicsSettings::GetDefaultSpriteMaterial(int kind) const
{
    return kind == 0 ? m_SpritesDefaultMaterial : PPtr<Material>();
}

void GraphicsSettings::PreloadAlwaysIncludedShaders()
{
    // Dereferencing loads a shader that is not in memory yet.
    for (const PPtr<Shader>& reference : m_AlwaysIncludedShaders)
        if (reference.GetInstanceID() != 0)
            (void)static_cast<Shader*>(reference);
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
    {
        // An id of 0 marks an empty entry; the conversion below separately skips a non-zero id
        // that yields no collection.
        if (reference.GetInstanceID() == 0)
            continue;
        if (ShaderVariantCollection* collection = reference)
            collection->WarmUp();
    }
}
