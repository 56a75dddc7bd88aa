#pragma once
// The material asset: a shader, values for its properties, keywords, a render queue override and
// tag overrides. The values live twice: as saved properties (shader-independent, serialized) and
// in a runtime block, SharedMaterialData, holding the ready sheet built from the shader's
// declared defaults and the saved values, with the keyword set, tag overrides, state hashes and
// the recorded pass cache. The block is reference counted and copied on write: render code
// takes a reference and may read it on any thread, while the material moves to a private copy
// before every write. Everything else is main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/MaterialSavedProperties.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstdint>
#include <utility>
#include <vector>

class Shader;
class ShaderPass;
class Texture;
struct ShaderStateContext;
class IdRemapFunctor;

class SharedMaterialData : public SharedObject
{
public:
    enum Flags : uint32_t
    {
        kPropertiesBuilt = 1u << 0,
        kStateHashesStale = 1u << 1,
    };

    SharedMaterialData();
    // A copy for a writer: everything but the pass cache, which starts empty.
    SharedMaterialData(const SharedMaterialData& other);
    ~SharedMaterialData() override;

    Shader* shader = nullptr;
    ShaderPropertySheet properties{kMemMaterial};
    ShaderKeywordSet keywords;
    uint32_t programStateHash = 0;
    uint32_t renderStateHash = 0;
    uint32_t flags = 0;
    InstanceID owner = 0;
    // (tag id, value id), sorted by tag id.
    std::vector<std::pair<int32_t, int32_t>> tagOverrides;
    dynamic_array<ShaderPass*> passCachePasses{kMemDynamicArray};
    dynamic_array<MaterialPassCache> passCaches{kMemDynamicArray};
};

class Material : public NamedObject
{
public:
    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    // The runtime memory size.
    int32_t GetVirtualInteger() const override { return GetRuntimeMemorySize(); }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static void InitializeClass();
    static void CleanupClass();

    // Lifecycle and building.
    void MakeDataUnique();
    void BuildProperties();
    void EnsurePropertiesBuilt();
    void SetShader(Shader* shader);
    void OnShaderChanged();
    void ResetWithShader(Shader* shader);
    void ReleaseSharedData();
    int32_t GetRuntimeMemorySize() const;
    void CopySettingsFrom(Material& source);
    uint32_t ComputeCRC() const;
    // Marks m_Shader and every saved texture through the unused-asset marker.
    void MarkDependencies(IdRemapFunctor& marker);

    // Creation; every creator registers the new material under a fresh instance id.
    static Material* CreateObject(AwakeFromLoadMode mode, MemoryLabel label);
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(Material& source, uint32_t hideFlags);
    static Material* GetInstantiated(Material* material, Object* owner);
    static Material* GetDefaultMaterial();
    static Material* GetStencilWriteMaterial();
    static Material* GetBlankMaterial();

    // Property access.
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& value);
    void SetColorComponent(FastPropertyName name, int component, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetFloatArray(FastPropertyName name, const float* values, size_t count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, size_t count);
    void SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, size_t count);
    void SetBuffer(FastPropertyName name, uint32_t handle);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    // SetTexture then SetTextureScaleAndOffset in one write: one saved-entry look-up, one move to
    // a private block and one change notice, for callers that set both on every draw.
    void SetTextureWithScaleAndOffset(FastPropertyName name, Texture* texture, const Vector2f& scale,
                                      const Vector2f& offset);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    float GetFloat(FastPropertyName name);
    ColorRGBAf GetColor(FastPropertyName name);
    Matrix4x4f GetMatrix(FastPropertyName name);
    Texture* GetTexture(FastPropertyName name);
    Vector4f GetTextureScaleAndOffset(FastPropertyName name);
    bool HasProperty(FastPropertyName name);
    void CopyPropertiesFromMaterial(Material& other);
    // Writes start x (1 - t) + end x t into this material's runtime floats and vectors (t taken as
    // given); the saved properties keep their values.
    void LerpProperties(Material& start, Material& end, float t);

    // The resolved m_Shader, or the error shader.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }

    // Keywords, tags, queue and flags.
    void EnableKeyword(const core::string& name);
    void DisableKeyword(const core::string& name);
    bool IsKeywordEnabled(const core::string& name);
    void SetKeywordSet(const ShaderKeywordSet& keywords);
    void SetShaderKeywords(const std::vector<core::string>& names);
    std::vector<core::string> GetShaderKeywords() const;
    const core::string& GetShaderKeywordsText() const { return m_ShaderKeywords; }
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    core::string GetTag(const core::string& tag, bool searchFallbacks, const core::string& defaultValue);
    void SetOverrideTag(const core::string& tag, const core::string& value);
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    InstanceID GetOwner() const { return m_Owner; }

    // Change tracking and passes.
    void OnPropertyChanged(int32_t id);
    // The same with m_Shader already resolved (null when it does not resolve).
    void OnPropertyChanged(int32_t id, Shader* shader);
    void UpdateStateHashes();
    int GetPassCount();
    core::string GetPassName(int index);
    int FindPass(const core::string& name);
    const uint32_t* SetPass(int passIndex, ShaderStateContext& context, int subShaderIndex, bool useCache);
    const uint32_t* SetPassWithShader(ShaderPass* pass, ShaderStateContext& context, Shader* shader, int passIndex,
                                      bool useCache);
    // The holder releases the reference it gets.
    SharedMaterialData* AcquireSharedData();
    SharedMaterialData* GetSharedDataIfReady();
    // The block itself (null before reset or load), for readers that hold no reference.
    const SharedMaterialData* PeekSharedData() const { return m_SharedData; }
    const NimboPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    NimboPropertySheet& GetSavedProperties() { return m_SavedProperties; }

    // Clears every recorded pass of the block and empties its list.
    static void InvalidatePassCache(SharedMaterialData& data);
    static void InvalidateAllPassCaches();
    void ClearRuntimeProperties();

    static TypeRecord s_TypeRecord;

private:
    void CreateSharedDataIfNone();
    // Steps 2 to 4 of every setter: built, unique, cache dropped.
    SharedMaterialData& PrepareRuntimeWrite();
    void RebuildKeywordText();
    void SetKeywordEnabled(const core::string& name, bool enabled);
    void RemoveTagOverride(int32_t tagId);
    // The runtime form the passes come from: this shader's, else the error shader's.
    class RuntimeShader* GetRuntimeShaderOrError() const;

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    InstanceID m_Owner = 0;
    NimboPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    uint32_t m_LightmapFlags = 5;
    SharedMaterialData* m_SharedData = nullptr;
};
