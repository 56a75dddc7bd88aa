#pragma once
// Shader tags: one process-wide, case-insensitive numbering of tag names and values, so tag maps
// of subshaders and passes are maps of integers. Ids 0 to 12 are the built-in names; a new name
// takes the number of names before it and keeps it for the process's life. The spelling first
// registered is the one GetTagName answers. Any thread may look up or register: reads share a
// reader-writer spin lock, a new name takes its writer side.
//
// Also here: render-queue names with their offsets, the 13 pass light modes with their render
// path categories, and the light mode and pass flags a pass takes from its tag map. The texts
// parsed come from serialized shaders and materials and are treated as untrusted.
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

#include <cstdint>
#include <map>

enum BuiltinShaderTag
{
    kShaderTagLightMode = 0,
    kShaderTagShadowCaster = 1,
    kShaderTagShadowCollector = 2,
    kShaderTagVertex = 3,
    kShaderTagVertexLM = 4,
    kShaderTagVertexLMRGBM = 5,
    kShaderTagTrue = 6,
    kShaderTagQueue = 7,
    kShaderTagRequireOptions = 8,
    kShaderTagForceNoShadowCasting = 9,
    kShaderTagIgnoreProjector = 10,
    kShaderTagShadowSupport = 11,
    kShaderTagPassFlags = 12,
    kBuiltinShaderTagCount
};

// Tag-name id to tag-value id.
using ShaderTagMap = std::map<int, int>;

class ShaderTagRegistry
{
public:
    // A new registry holds the 13 built-in names.
    ShaderTagRegistry();
    ~ShaderTagRegistry();
    ShaderTagRegistry(const ShaderTagRegistry&) = delete;
    ShaderTagRegistry& operator=(const ShaderTagRegistry&) = delete;

    int GetTagID(const char* name);
    // The name of an id, or "<unknown tag>". Linear over the registry.
    const char* GetTagName(int id);
    int GetTagCount();

    // The process-wide registry: created by RegisterBuiltinTags at shader start-up, freed by
    // Destroy at shutdown; null outside.
    static ShaderTagRegistry* Get();
    static void RegisterBuiltinTags();
    static void Destroy();

private:
    struct CaseInsensitiveLess
    {
        bool operator()(const char* a, const char* b) const;
    };
    std::map<const char*, int, CaseInsensitiveLess> m_Names;
    ReadWriteSpinLock m_Lock;
};

// Render queues by name.
enum ShaderRenderQueue
{
    kRenderQueueBackground = 1000,
    kRenderQueueGeometry = 2000,
    kRenderQueueAlphaTest = 2450,
    kRenderQueueTransparent = 3000,
    kRenderQueueOverlay = 4000,
};

// A queue name in any letter case, optionally followed by a signed decimal offset
// ("Geometry-1", "Transparent+100", "AlphaTest 5"). False, with the value untouched, for a text
// no name fits. Offsets that do not fit 32 bits, and the sums, saturate.
bool ParseRenderQueue(const char* text, int& outQueue);

enum ShaderPassType
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassLightPrePassBase,
    kPassLightPrePassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kShaderPassTypeCount
};

enum ShaderRenderPathCategory
{
    kRenderPathVertexLit = 0,
    kRenderPathVertexLitLightmaps = 1,
    kRenderPathForward = 2,
    kRenderPathPrePass = 3,
    kRenderPathDeferred = 4,
    kRenderPathMotionVectors = 5,
    kRenderPathNone = 6,
};

enum ShaderPassFlags : uint32_t
{
    kPassFlagRequiresSoftVegetation = 1u << 0,
    kPassFlagOnlyDirectional = 1u << 1,
};

const char* GetShaderPassTypeName(int passType);
int GetShaderPassTypeRenderPath(int passType);
// The light mode whose name equals the text in any letter case, or -1.
int FindShaderPassType(const char* name);

// The light mode and pass flags a pass takes from its tags. An unknown light mode value logs
// "Invalid lightMode: <value>" and gives 0.
struct ShaderPassLightMode
{
    int lightMode;
    uint32_t passFlags;
};
ShaderPassLightMode ParseLightModeFromTags(const ShaderTagMap& tags, ShaderTagRegistry& registry);
ShaderPassLightMode ParseLightModeFromTags(const ShaderTagMap& tags);
