#pragma once
// The graphics settings manager (slot 6), as far as start-up needs it: it must load with the
// early managers, graphics start-up asks it to preload its always-included shaders, and it lists
// the variant collections warmed up at graphics start-up. Its other stored fields come with the
// lighting subsystem. Main thread only.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <type_traits>
#include <vector>

class Material;

class GraphicsSettings : public GlobalGameManager
{
public:
    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // No shader list is stored yet, so there is nothing to preload.
    void PreloadAlwaysIncludedShaders() {}

    // Every listed collection that resolves, in list order.
    void WarmUpPreloadedShaders()
    {
        for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
            if (ShaderVariantCollection* collection = reference)
                collection->WarmUp();
    }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        {
            for (PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
                transfer.Transfer(reference, "data");
        }
        else
            TransferStdVector<12>(transfer, m_PreloadedShaders, "m_PreloadedShaders", "vector");
    }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // The material a reset sprite renderer gets. Not stored yet: the lighting subsystem adds the
    // field to the serialized form, in its place among the manager's fields.
    PPtr<Material> GetSpritesDefaultMaterial() const { return m_SpritesDefaultMaterial; }
    void SetSpritesDefaultMaterial(PPtr<Material> material) { m_SpritesDefaultMaterial = material; }

    std::vector<PPtr<ShaderVariantCollection>> m_PreloadedShaders;

    static TypeRecord s_TypeRecord;

private:
    PPtr<Material> m_SpritesDefaultMaterial;
};

// The manager of slot 6, or null before the early managers are loaded.
inline GraphicsSettings* GetGraphicsSettings()
{
    Object* manager = GetManagerFromContext(kManagerGraphicsSettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<GraphicsSettings>())
               ? static_cast<GraphicsSettings*>(manager)
               : nullptr;
}
