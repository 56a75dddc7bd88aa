#pragma once
// The shader asset. It keeps its parsed form and the active platform's program blob only until
// AwakeFromLoad builds the runtime form; a shader that cannot run here takes the built-in error
// shader's runtime form, and counts as unsupported exactly while it does. The class also owns
// the engine-wide shader state: the cached error and clear shaders, the global maximum LOD and
// the lists through which any thread asks for shaders to be re-checked or switched to the error
// shader at a safe point of the main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class RuntimeShader;
class ShaderPass;
class ShaderPropertySheet;
struct SerializedShader;

class Shader : public NamedObject
{
public:
    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostLoadThreaded() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return GetShaderName().c_str(); }
    void SetName(const char* name) override { m_ShaderName = name; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    virtual const core::string& GetShaderName() const { return m_ShaderName; }

    bool IsSupported() const;
    void CreateRuntimeShader();
    void EnsureRuntimeShader();

    // Null (answers 0, -1 or null below) only before the error shader was ever fetched.
    RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const;
    int GetActiveSubShaderIndex() const;
    ShaderPass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    ShaderPass* GetShadowCasterPassForSubShader(int subShaderIndex, int& outPassIndex) const;
    int FindSubShaderWithTag(int tagId, int valueId) const;
    Shader* GetDependency(const char* name);
    ShaderPropertySheet* CopyDefaultProperties(MemoryLabel label) const;

    const SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool NeedsRuntimeShaderRebuild() const { return m_NeedsRuntimeShaderRebuild; }

    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    static RuntimeShader* GetErrorRuntimeShader();
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    static TypeRecord s_TypeRecord;

private:
    friend void ApplyScheduledShaderFallbacks();
    friend void ReleaseErrorShaderRuntime();
    void ApplyPostBuildSteps();
    // Drops the runtime form it owns (never the error shader's), and what pointed into it.
    void ReleaseRuntimeShader();

    RuntimeShader* m_RuntimeShader;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    dynamic_array<uint8_t> m_ProgramBlob{kMemDynamicArray};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemShader};
    bool m_ShaderIsBaked = false;
    bool m_NeedsRuntimeShaderRebuild = false;
    SerializedShader* m_ParsedForm = nullptr;
};

// The first pass, over all subshaders in order, whose light-mode tag names the light mode in any
// letter case; outIndex is its index inside its subshader (0 when none).
ShaderPass* FindPassWithLightMode(const RuntimeShader* shader, int lightMode, int& outIndex);

// Any thread; a null shader is recorded as id 0 and skipped later.
void ScheduleShaderErrorFallback(Shader* shader);
void ScheduleShaderSubShaderRecheck(Shader* shader);
// How many shaders wait for a re-check and for the error fallback.
void GetScheduledShaderCounts(size_t& recheck, size_t& fallBack);
// Main thread, after camera renders and once a frame.
void ApplyScheduledShaderFallbacks();
void ReleaseScheduledShaderLists();

void InitShaderGlobals();
void ReleaseErrorShaderRuntime();
// Drops what was cached from shaders for drawing (the materials' recorded passes).
void ClearShaderStateCache();

// Hooks of the layers above: the scripting layer's last SetPass record, cleared when it belongs
// to the given shader, and the materials' pass caches, dropped when shaders change under them.
struct ShaderAssetHooks
{
    void (*clearLastSetPassIfShader)(InstanceID shader) = nullptr;
    void (*invalidateMaterialPassCaches)() = nullptr;
};
ShaderAssetHooks& GetShaderAssetHooks();
