#pragma once
// The project-wide graphics configuration (manager slot 6): for each of eight built-in render
// features the shader it uses and whether it runs, the shaders and variant collections loaded with
// the project, the default sprite material and one record per shader hardware tier. Read-mostly:
// it changes only through loading and a few script calls. Main thread only.
//
// Render code gets a built-in feature's material only through BuiltinShaderSettings::EnsureMaterial,
// called once per use, so a shader a script swaps in is picked up at the next use.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class Material;

// The index of a built-in shader slot. The serialized order of the slots differs (see Transfer).
enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderKindCount = 8
};

// One built-in shader slot. Mode 0 switches off the features that test it (deferred reflections,
// depth-normals, motion vectors); every non-zero mode is alike.
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    // Makes *material for the slot's shader when it has at least minPasses passes in its active
    // subshader, or re-targets an existing one at it; logs and leaves *material alone when the
    // shader has too few passes; does nothing without a shader.
    void EnsureMaterial(Material** material, int minPasses) const;
    // The same for a material kept from use to use with its instance id: a kept material that no
    // longer lives is dropped and made again first (it is hidden, not protected: a script can find
    // and destroy it), and *materialID then names *material (0 without one).
    void EnsureMaterial(Material** material, InstanceID* materialID, int minPasses) const;

    static constexpr const char* GetTypeString() { return "BuiltinShaderSettings"; }
    // Serialized mode first, unlike the order in memory.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

// The settings of one shader hardware tier.
struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    bool useCascadedShadowMaps = false;

    static constexpr const char* GetTypeString() { return "TierGraphicsSettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderingPath, "renderingPath");
        transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps", kMetaFlagAlignBytes);
    }
};

class GraphicsSettings : public GlobalGameManager
{
public:
    static constexpr int kTierCount = 3;

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void PostReset() override;

    // The rendering subsystem's process-wide objects live with this class: the render manager is
    // made when classes initialise and deleted when they clean up.
    static void InitializeClass();
    static void CleanupClass();

    // A kind outside 1..7 addresses the deferred-shading slot.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int kind);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int kind) const;
    // What a built-in feature's user does once per use: makes or re-targets its material with the
    // slot's minimum pass count and answers whether the feature runs (it has the material and,
    // for the three features that test the mode, a non-zero mode).
    bool PrepareBuiltinFeature(BuiltinShaderKind kind, Material** material) const;
    static int GetMinimumPassCount(BuiltinShaderKind kind);

    // Tier 0, 1 or 2; others are clamped into that range.
    const TierGraphicsSettings& GetTierSettings(int tier) const;
    TierGraphicsSettings& GetTierSettings(int tier);

    // m_SpritesDefaultMaterial for kind 0; null for any other kind.
    PPtr<Material> GetDefaultSpriteMaterial(int kind) const;
    PPtr<Material> GetSpritesDefaultMaterial() const { return m_SpritesDefaultMaterial; }
    void SetSpritesDefaultMaterial(PPtr<Material> material) { m_SpritesDefaultMaterial = material; }

    // The player only loads the always-included shaders with the settings.
    void PreloadAlwaysIncludedShaders();
    // Every listed collection that resolves, in list order; called once after the device exists.
    void WarmUpPreloadedShaders();

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    BuiltinShaderSettings m_BuiltinShaders[kBuiltinShaderKindCount];
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
    std::vector<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
    TierGraphicsSettings m_TierSettings[kTierCount];

    static TypeRecord s_TypeRecord;

private:
    PPtr<Material> m_SpritesDefaultMaterial;
};

template <typename TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(9);
    // Depth-normals is stored after legacy deferred and screen-space shadows, not in kind order.
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderDeferredShading], "m_Deferred");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderDeferredReflections], "m_DeferredReflections");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderScreenSpaceShadows], "m_ScreenSpaceShadows");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderLegacyDeferredLighting], "m_LegacyDeferred");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderDepthNormals], "m_DepthNormals");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderMotionVectors], "m_MotionVectors");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderLightHalo], "m_LightHalo");
    transfer.Transfer(m_BuiltinShaders[kBuiltinShaderLensFlare], "m_LensFlare");
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        for (PPtr<Shader>& reference : m_AlwaysIncludedShaders)
            transfer.Transfer(reference, "data");
        for (PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
            transfer.Transfer(reference, "data");
    }
    else
    {
        TransferStdVector<12>(transfer, m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders", "vector");
        TransferStdVector<12>(transfer, m_PreloadedShaders, "m_PreloadedShaders", "vector");
    }
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
}

// The manager of slot 6, or null before the early managers are loaded.
inline GraphicsSettings* GetGraphicsSettings()
{
    Object* manager = GetManagerFromContext(kManagerGraphicsSettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<GraphicsSettings>())
               ? static_cast<GraphicsSettings*>(manager)
               : nullptr;
}
