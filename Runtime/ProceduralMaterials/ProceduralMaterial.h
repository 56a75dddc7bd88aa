#pragma once
// Least form of ProceduralMaterial until procedural materials land: a material whose textures a
// generator builds from inputs. The generator is a closed kit that is not built, so only the data
// and queries exist: the inputs with their values, the material's flags, loading behaviour,
// animation rate, cache record, processing counter, generated textures and preset text. Setting
// inputs and rebuilding change the data and queue nothing. A frozen material has released its
// source data: its setters are refused by the script calls. Main thread.
#include "Runtime/ProceduralMaterials/ProceduralMaterialClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialHooks.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr int kProceduralMaterialClassID = ProceduralMaterialClassPersistentID("ProceduralMaterial");

// The kinds of input, as scripts see them.
enum ProceduralPropertyType : int32_t
{
    kProceduralBoolean = 0,
    kProceduralFloat = 1,
    kProceduralVector2 = 2,
    kProceduralVector3 = 3,
    kProceduralVector4 = 4,
    kProceduralColor3 = 5,
    kProceduralColor4 = 6,
    kProceduralEnum = 7,
    kProceduralTexture = 8
};

struct SubstanceEnumValue
{
    int32_t value = 0;
    core::string text;
};

// One input of the material ("name", "label", "group", "visibleIf", "type", "internalType",
// "internalIndex", "internalIdentifier", "componentLabels", "minimum", "maximum", "step",
// "flags", "alteredTexturesUID", "enumValues") and its current value.
struct SubstanceInput
{
    enum Flags : uint32_t
    {
        // The value is kept to minimum..maximum.
        kFlagClamp = 1u << 4,
        // The generated outputs of this input's values are cached.
        kFlagCached = 1u << 5
    };

    core::string name;
    core::string label;
    core::string group;
    core::string visibleIf;
    int32_t type = kProceduralFloat;
    int32_t internalType = 0;
    int32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    std::vector<core::string> componentLabels;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;
    uint32_t flags = 0;
    std::vector<int32_t> alteredTexturesUID;
    std::vector<SubstanceEnumValue> enumValues;

    // Booleans, floats and enums in x; vectors and colours in x..w.
    Vector4f value{0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture2D> texture;
};

struct SubstanceCacheRecord
{
    int32_t cacheSize = 0;
};

class ProceduralMaterial final : public Material
{
public:
    enum Flags : uint32_t
    {
        kFlagGenerateAtLoad = 1u << 2,
        kFlagReadable = 1u << 12,
        kFlagFrozen = 1u << 18
    };
    // Without a cache record the size reads as this.
    static constexpr int32_t kDefaultCacheSize = 4;

    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Material(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void VirtualTransfer(SafeReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "ProceduralMaterial"); }
    void VirtualTransfer(SwappedStreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "ProceduralMaterial"); }
    void VirtualTransfer(TypeTreeTransfer& transfer) override { TransferObjectRoot(transfer, *this, "ProceduralMaterial"); }
    void VirtualTransfer(RemapTransfer& transfer) override { TransferObjectRoot(transfer, *this, "ProceduralMaterial"); }
    void VirtualTransfer(StreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "ProceduralMaterial"); }
    void VirtualTransfer(StreamWriteTransfer& transfer) override { TransferObjectRoot(transfer, *this, "ProceduralMaterial"); }
    // The material part only: the generator's own data arrives with the generator.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Material::Transfer(transfer);
    }

    SubstanceInput* FindInput(const char* name)
    {
        for (SubstanceInput& input : m_Inputs)
            if (input.name == name)
                return &input;
        return nullptr;
    }
    const SubstanceInput* FindInput(const char* name) const
    {
        return const_cast<ProceduralMaterial*>(this)->FindInput(name);
    }
    // Visibility conditions are expressions of the generator; without it every input shows.
    bool IsInputVisible(const char* name) const { return FindInput(name) != nullptr; }

    // Stores the value (clamped where the input clamps) into an input of a matching kind.
    void SetInputValue(const char* name, const Vector4f& value, bool vectorOrColor)
    {
        SubstanceInput* input = FindInput(name);
        if (input == nullptr || input->type == kProceduralTexture ||
            vectorOrColor != (input->type >= kProceduralVector2 && input->type <= kProceduralColor4))
            return;
        Vector4f stored = value;
        if (input->flags & SubstanceInput::kFlagClamp)
            for (float* component : {&stored.x, &stored.y, &stored.z, &stored.w})
                *component = *component < input->minimum ? input->minimum
                                                         : (*component > input->maximum ? input->maximum : *component);
        input->value = stored;
    }
    void SetInputTexture(const char* name, Texture2D* texture)
    {
        if (SubstanceInput* input = FindInput(name); input != nullptr && input->type == kProceduralTexture)
            input->texture = texture;
    }

    bool IsFrozen() const { return (m_Flags & kFlagFrozen) != 0; }
    bool IsReadable() const { return (m_Flags & kFlagReadable) != 0; }
    void SetReadable(bool readable) { m_Flags = readable ? (m_Flags | kFlagReadable) : (m_Flags & ~kFlagReadable); }
    // The source data belongs to the generator; only the flag is kept.
    void FreezeAndReleaseSourceData() { m_Flags |= kFlagFrozen; }

    int32_t GetCacheSize() const { return m_CacheRecord != nullptr ? m_CacheRecord->cacheSize : kDefaultCacheSize; }
    void SetCacheSize(int32_t size)
    {
        if (m_CacheRecord != nullptr)
            m_CacheRecord->cacheSize = size;
    }
    // The generator's cache of outputs; nothing is cached without it.
    void ClearCache() {}
    bool IsCachedDataAvailable() const { return false; }

    // Rebuilds are the generator's: nothing is queued, nothing is waited for.
    void RebuildTextures() {}
    void RebuildTexturesImmediately() {}

    bool IsLoadTimeGenerated() const
    {
        return (m_Flags & kFlagGenerateAtLoad) != 0 || (m_LoadingBehavior != 0 && m_LoadingBehavior != 5);
    }

    // The preset is the generator's text of the input values; here the last one imported.
    core::string ExportPreset() const { return m_Preset; }
    void ImportPreset(const core::string& preset) { m_Preset = preset; }

    ProceduralTexture* GetGeneratedTexture(const char* outputName) const
    {
        for (const PPtr<ProceduralTexture>& texture : m_Textures)
            if (ProceduralTexture* generated = texture; generated != nullptr && core::string(generated->GetName()) == outputName)
                return generated;
        return nullptr;
    }

    std::vector<SubstanceInput> m_Inputs;
    uint32_t m_Flags = 0;
    int32_t m_LoadingBehavior = 1;
    int32_t m_AnimationUpdateRate = 0;
    std::unique_ptr<SubstanceCacheRecord> m_CacheRecord;
    int32_t m_ProcessingCount = 0;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    core::string m_Preset;

    inline static TypeRecord s_TypeRecord{};
};

inline bool ProceduralTexture::GetPixels32(int, int, int, int, ColorRGBA32*) const
{
    const ProceduralMaterial* material = m_SubstanceMaterial;
    const char* name = material != nullptr ? material->GetName() : GetName();
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorString(Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", name));
        return false;
    }
    if (material == nullptr || !material->IsReadable())
    {
        ErrorString(Format("The isReadable property of Substance %s should be set to true in order to use GetPixels32 on "
                           "its texture outputs.",
                           name));
        return false;
    }
    return true;
}

// Registers ProceduralMaterial (185) below Material and fills the class hooks materials use.
inline void RegisterProceduralMaterialClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/ProceduralMaterials/ProceduralMaterialClasses.inc"
#undef ENGINE_CLASS
    GetProceduralMaterialClassHooks().typeRecord = &ProceduralMaterial::s_TypeRecord;
}
