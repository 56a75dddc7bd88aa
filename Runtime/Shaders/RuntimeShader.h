#pragma once
// The runtime form of a shader: its subshaders in order of preference (own ones, then those of
// its fallback chain), the subshader chosen under the LOD limit, one subshader per render path,
// the shader-wide values its active subshader's tags give, and its default properties. Built and
// changed on the main thread; rendering threads only read it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderPass.h"

#include <utility>
#include <vector>

class RuntimeShader;
class ShaderPropertySheet;
struct SerializedShader;
struct SerializedProperties;

inline constexpr int kRenderPathCategoryCount = 6;

// Resolves a shader named by a fallback, a dependency or a used pass. Answers whether a shader of
// that name exists and, through outRuntime, its runtime form (null when it has none).
using ShaderDependencyLookup = bool (*)(void* userData, const char* name, RuntimeShader*& outRuntime);

struct RuntimeShaderBuildContext
{
    ShaderBuildSource source;
    ShaderDependencyLookup lookup = nullptr;
    void* lookupData = nullptr;

    bool Find(const char* name, RuntimeShader*& outRuntime) const
    {
        outRuntime = nullptr;
        return lookup != nullptr && lookup(lookupData, name, outRuntime);
    }
};

// The global maximum LOD; the shader asset owns it, the runtime form reads it when its own is -1.
int GetGlobalShaderMaximumLOD();
void SetGlobalShaderMaximumLODValue(int lod);

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Never null; may hold no subshader.
    static RuntimeShader* CreateFromSerialized(const SerializedShader& serialized, RuntimeShaderBuildContext& context);

    // shaderName null stands for no owner ("Unknown" in messages).
    void ApplySubShaderTags(const char* shaderName);
    void SetMaximumLOD(const char* shaderName, int lod);
    void RemoveUnsupportedSubShaders();

    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[index]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int GetRenderPathSubShader(int category) const { return m_RenderPathSubShader[category]; }
    int GetRenderQueue() const { return m_RenderQueue; }
    int GetSubShaderRenderQueue(int index) const;
    int GetMaximumLOD() const { return m_MaximumLOD; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector != 0; }
    int GetDisableBatching() const { return m_DisableBatching; }
    bool HasPath023Passes() const { return m_HasPath023Passes != 0; }
    // With activeOnly only the active subshader answers; else the first subshader with the tag.
    int GetTag(int tagId, bool activeOnly) const;
    // Null when no pair has that name.
    const core::string* FindDependency(const char* name) const;
    ShaderPass* FindPassForVariant(int passType, int& outSubShaderIndex) const;
    ShaderPropertySheet* CreateDefaultPropertiesCopy(MemoryLabel label) const;
    const ShaderPropertySheet& GetDefaultProperties() const { return *m_DefaultProperties; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    void CachePassStates(uint32_t stateHash, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    const core::string& GetName() const { return m_Name; }
    const core::string& GetFallbackName() const { return m_FallbackName; }
    const core::string& GetCustomEditorName() const { return m_CustomEditorName; }

private:
    void ResolveFallback(RuntimeShaderBuildContext& context);
    void ResolveDependencies(RuntimeShaderBuildContext& context);

    std::vector<SubShader*> m_SubShaders;
    std::vector<SubShader*> m_RemovedSubShaders;
    int32_t m_RenderPathSubShader[kRenderPathCategoryCount] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_RenderQueue = 2000;
    int32_t m_MaximumLOD = -1;
    uint8_t m_IgnoreProjector = 0;
    int32_t m_DisableBatching = 0;
    uint8_t m_HasPath023Passes = 0;
    dynamic_array<int32_t> m_StatePropertyIds{kMemShader};
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<std::pair<core::string, core::string>> m_Dependencies;
};

// Null, after printing why unless the shader asks for silence, when nothing is left to draw with.
RuntimeShader* CreateShaderFromSerialized(const SerializedShader& serialized, RuntimeShaderBuildContext& context);

// A new sheet of the declared properties with their defaults.
ShaderPropertySheet* BuildDefaultProperties(const SerializedProperties& properties);
