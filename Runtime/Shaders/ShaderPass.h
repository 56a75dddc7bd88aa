#pragma once
// One pass of a subshader: its render state (literals or material property references), the
// programs of its stages, its tags and light mode, and the per-material cache of device state
// objects. Built and pruned on the main thread; rendering threads read the state, the cache
// and the programs and add failed keyword sets under the failed list's lock.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <atomic>

class GfxDevice;
class GrabTextureMap;
class Shader;
class ShaderPropertySheet;
struct ShaderStateContext;
struct SerializedPass;
struct SerializedSubShader;
struct SerializedShaderState;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

// A literal (name -1) or the property the value is read from.
struct ShaderStateValue
{
    float val = 0.0f;
    int32_t name = -1;
};

struct ShaderPassRenderState
{
    struct RenderTargetBlend
    {
        ShaderStateValue srcBlend{1.0f}, destBlend, srcBlendAlpha{1.0f}, destBlendAlpha, blendOp, blendOpAlpha,
            colMask{15.0f};
    };
    struct StencilGroup
    {
        ShaderStateValue comp{8.0f}, pass, fail, zFail;
    };
    RenderTargetBlend rtBlend[8];
    ShaderStateValue alphaToMask;
    uint8_t separateMRTBlend = 0;
    ShaderStateValue zWrite{1.0f}, zTest{4.0f}, culling{2.0f}, offsetUnits, offsetFactor;
    ShaderStateValue stencilReadMask{255.0f}, stencilWriteMask{255.0f};
    StencilGroup stencilOp, stencilOpFront, stencilOpBack;
};

struct ShaderPassStateCacheEntry
{
    uint32_t stateHash = 0;
    DeviceBlendState* blend = nullptr;
    DeviceDepthState* depth = nullptr;
    DeviceRasterState* raster = nullptr;
    DeviceStencilState* stencil = nullptr;
};

enum ShaderPassKind
{
    kShaderPassNormal = 0,
    kShaderPassUse = 1,
    kShaderPassGrab = 2,
};

class ShaderPass
{
public:
    static constexpr int kStageCount = 6;

    ShaderPass();
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    // Null for a deferred-only pass on a device without deferred shading.
    static ShaderPass* CreateFromSerialized(const SerializedPass& pass, const ShaderBuildSource& shader);
    static ShaderPass* CreateGrabPass(const SerializedPass& pass);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Counts one pass change on the current device, then sets programs and render state (a
    // normal pass) or grabs the screen (a grab pass, through the map when given). Answers the
    // vertex sub-program's channel mask, or null. Any rendering thread.
    const uint32_t* ApplyPass(uint32_t stateHash, const ShaderPropertySheet* material, ShaderStateContext& context,
                              Shader* shader, GrabTextureMap* grabMap, SubProgram** outSubPrograms);
    const uint32_t* ApplyNormalPass(uint32_t stateHash, const ShaderPropertySheet* material,
                                    const ShaderStateContext& context, Shader* shader, SubProgram** outSubPrograms);
    // One sub-program per stage for the context's keywords; failing variants are retried and
    // dropped, and the error shader's first pass stands in when nothing usable is left.
    void SelectSubPrograms(Shader* shader, SubProgram** out, const ShaderStateContext& context);

    void ConvertState(const SerializedShaderState& state);
    void SetProgram(int stage, ShaderProgram* program);
    void CollectFailedVariants(ShaderProgram& program);
    bool HasFailedVariants();
    void RemoveFailedVariants();
    void ParseLightMode();
    bool IsSupported(const char* shaderName);
    // Fills the state property ids from the render state; floatProperties are the ids of the
    // shader's declared float properties. Ids the shader's list lacks are appended to it.
    void CollectStateProperties(const dynamic_array<int32_t>& floatProperties, dynamic_array<int32_t>& shaderIds);
    bool AddStateCacheEntry(uint32_t stateHash, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    // The entry of the hash, or entry 0.
    const ShaderPassStateCacheEntry& GetStateCacheEntry(uint32_t stateHash) const;
    void ResolveStateObjects(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                             ShaderPassStateCacheEntry& entry) const;
    BlendStateDesc ResolveBlendDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    DepthStateDesc ResolveDepthDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    RasterStateDesc ResolveRasterDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    StencilStateDesc ResolveStencilDesc(const ShaderPropertySheet* material,
                                        const ShaderPropertySheet* global) const;
    bool HasShadowVariants() const;
    uint32_t HashProgramParameterValues(const ShaderKeywordSet& keywords, const ShaderPropertySheet* material,
                                        const ShaderStateContext& context);
    void AddProgramPropertyId(int32_t id) { m_ProgramPropertyIds.Add(id); }

    ShaderPassRenderState& GetRenderState() { return m_State; }
    const ShaderPassRenderState& GetRenderState() const { return m_State; }
    ShaderProgram* GetProgram(int stage) const { return m_Programs[stage]; }
    bool IsUnsupported() const { return m_Unsupported != 0; }
    int GetLightMode() const { return m_LightMode; }
    uint32_t GetPassFlags() const { return m_PassFlags; }
    int GetKind() const { return m_Kind; }
    const core::string& GetName() const { return m_Name; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    int32_t GetGpuProgramId() const { return m_GpuProgramId; }
    bool HasInstancingVariant() const { return m_HasInstancingVariant != 0; }
    bool StateReadsGlobalProperties() const { return m_StateReadsGlobals != 0; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    ShaderPassPropertyIds& GetProgramPropertyIds() { return m_ProgramPropertyIds; }
    const ShaderStateValue& GetStencilRef() const { return m_StencilRef; }
    int GetStateCacheSize() const { return static_cast<int>(m_StateCache.size()); }

private:
    ~ShaderPass();

    std::atomic<int> m_RefCount{1};
    dynamic_array<ShaderPassStateCacheEntry> m_StateCache{kMemShader};
    ShaderStateValue m_StencilRef;
    ShaderProgram* m_Programs[kStageCount] = {};
    uint8_t m_Unsupported = 0;
    dynamic_array<int32_t> m_StatePropertyIds{kMemShader};
    uint8_t m_StateReadsGlobals = 0;
    ShaderPassRenderState m_State;
    int32_t m_LightMode = 0;
    int32_t m_GpuProgramId = -1;
    dynamic_array<ShaderKeywordSet> m_FailedKeywords{kMemShader};
    ReadWriteSpinLock m_FailedLock;
    core::string m_Name;
    int32_t m_Kind = kShaderPassNormal;
    uint32_t m_PassFlags = 0;
    ShaderTagMap m_Tags;
    int32_t m_GrabTextureName = -1;
    ShaderPassPropertyIds m_ProgramPropertyIds;
    uint8_t m_HasInstancingVariant = 0;
};

// The floats of the ids (built-in, material, global, else 0) hashed; 0 for no ids.
uint32_t HashStatePropertyValues(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* material,
                                 const ShaderPropertySheet* global);

// An ordered list of passes with the subshader's tags, LOD and the values computed from them.
class SubShader
{
public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Null when a used pass resolves to nothing (the whole subshader is dropped).
    static SubShader* CreateFromSerialized(const SerializedSubShader& serialized, struct RuntimeShaderBuildContext& context);
    // Same passes (one more reference each), tags, LOD and shadow values; computed values reset.
    SubShader* Clone() const;

    // Takes over the creation reference.
    void AddPass(ShaderPass* pass);
    // False when the whole subshader cannot run here.
    bool RemoveUnsupportedPasses(const char* shaderName);
    // Mask, render path bytes, shadow caster, casts-shadows and queue from passes and tags.
    void ComputeInfo(const char* shaderName);

    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    ShaderPass* GetPass(int index) const { return m_Passes[index]; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPass; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    uint32_t GetRenderPathMask() const { return m_RenderPathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAdd != 0; }
    bool ForwardBaseOnlyDirectional() const { return m_ForwardBaseOnlyDirectional != 0; }
    bool ForwardAddShadows() const { return m_ForwardAddShadows != 0; }
    bool HasPath023Passes() const { return m_HasPath023Passes != 0; }
    bool CastsShadows() const { return m_CastsShadows != 0; }
    int GetRenderQueue() const { return m_RenderQueue; }
    // The tag's value id, or -1.
    int GetTag(int tagId) const;

private:
    void FindShadowCasterPass();
    dynamic_array<ShaderPass*> m_Passes{kMemShader};
    ShaderTagMap m_Tags;
    int32_t m_LOD = 0;
    uint32_t m_RenderPathMask = 0;
    uint8_t m_HasForwardAdd = 0;
    uint8_t m_ForwardBaseOnlyDirectional = 0;
    uint8_t m_ForwardAddShadows = 0;
    uint8_t m_HasPath023Passes = 0;
    uint8_t m_CastsShadows = 1;
    int32_t m_ShadowCasterPass = -1;
    int32_t m_RenderQueue = -1;
};
