#pragma once
// The built-in shader values that change from node to node while a render job walks its nodes:
// the lightmap scale and offset, the LOD fade, the SH lighting and the light probe proxy volume.
// Each setter remembers what it last set and writes only a changed value: first it flushes the
// batch renderer's pending run (drawn with the old value), then it writes the device's built-in
// block and the run's property sheet, which instanced draws read per instance. One set of setters
// per render job, initialised when the job starts; never shared between threads.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"

#include <cstdint>

class BaseRenderer;
class BatchRenderer;
class GfxDevice;
class LightmapRenderData;
struct RenderNode;
struct ShaderStateContext;

// Lightmap indices at or above this mean no lightmap.
inline constexpr uint16_t kFirstNoLightmapIndex = 0xFFFE;

// Lit by a static or a realtime lightmap, and not static-batched (a static batch bakes the
// scale and offset into its vertices).
bool NodeUsesLightmapST(const RenderNode& node);

struct LightmapSTSetter
{
    BatchRenderer* batcher = nullptr;
    GfxDevice* device = nullptr;
    bool defaultsSet = false;

    // Both constants (1, 1, 0, 0).
    void Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice);
    void Set(const RenderNode& node);
};

// The node's lightmap keywords and textures at draw time, from the render's lightmap data (null:
// no lightmaps at all). A static index at or above 0xFFFE has no static lightmap, likewise the
// realtime index; an index past the data's lightmaps binds an empty pair. Textures go into the
// device's built-in slots "nimbo_Lightmap", "nimbo_LightmapInd", "nimbo_DynamicLightmap",
// "nimbo_DynamicDirectionality" and "nimbo_DynamicNormal" as 2D textures.
void SetupNodeLightmaps(const LightmapRenderData* lightmaps, const RenderNode& node, ShaderStateContext& context,
                        GfxDevice& device);

// "nimbo_Lightmap_HDR" and "nimbo_DynamicLightmap_HDR", the decode values of the current lightmap
// textures, set in the global properties before any node is drawn. Main thread.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& realtimeDecode);

// "nimbo_LightmapMatrix" of the vertex-lit lightmap passes: the node's static lightmap scale on
// the x and y diagonal and its offset as the x and y translation; (1, 1) and (0, 0) for a node
// without lightmap scale and offset.
void SetVertexLitLightmapMatrix(const RenderNode& node, GfxDevice& device);

// "nimbo_LODFade" for a fade value: (|f|, min(floor(16 |f|), 15) / 16, 0, 0).
Vector4f LODFadeDeviceValue(float fade);

struct LODFadeSetter
{
    BatchRenderer* batcher = nullptr;
    GfxDevice* device = nullptr;
    float lastFade = 0.0f;

    // Last value 0, device value zero.
    void Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice);
    void Set(float fade);
};

// The keyword mode of a fade: -1 negative ("LOD_FADE_PERCENTAGE"), 1 positive
// ("LOD_FADE_CROSSFADE"), 0 neither.
enum LODFadeKeywordMode : int
{
    kLODFadeKeywordsPercentage = -1,
    kLODFadeKeywordsNone = 0,
    kLODFadeKeywordsCrossfade = 1,
};
inline LODFadeKeywordMode GetLODFadeKeywordMode(float fade)
{
    return fade < 0.0f ? kLODFadeKeywordsPercentage : fade > 0.0f ? kLODFadeKeywordsCrossfade : kLODFadeKeywordsNone;
}
void SetLODFadeKeywords(ShaderStateContext& context, LODFadeKeywordMode mode);
// The device value and the keywords of one fade, without a batch renderer.
void SetLODFadeAndKeywords(GfxDevice& device, ShaderStateContext& context, float fade);

// The seven SH constants, in built-in order: "nimbo_SHAr", "nimbo_SHAg", "nimbo_SHAb",
// "nimbo_SHBr", "nimbo_SHBg", "nimbo_SHBb", "nimbo_SHC".
inline constexpr int kSHConstantCount = 7;
void SHConstantsFromSH(const SphericalHarmonicsL2& sh, Vector4f out[kSHConstantCount]);

struct SHSetter
{
    BatchRenderer* batcher = nullptr;
    GfxDevice* device = nullptr;
    SphericalHarmonicsL2 last;
    SphericalHarmonicsL2 candidate;

    // Both copies zero, the seven device vectors zero.
    void Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice);
};
// Flushes the pending run, then writes the seven constants of sh to the device and the run's
// properties and remembers sh. Callers compare before calling.
void ApplySH(SHSetter& setter, const SphericalHarmonicsL2& sh);
// Bitwise comparison of all 27 coefficients.
bool SHEquals(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b);

struct ProbeVolumeSetter
{
    BatchRenderer* batcher = nullptr;
    GfxDevice* device = nullptr;
    int lastIndex = -1;

    // Writes the default record, disabled.
    void Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice);
    // Flushes the pending run, then writes the record's five values to the device and the run.
    void Apply(const LightProbeProxyVolumeRecord& record, bool enabled);
    // The node's volume (index -1: the default record, disabled; an empty record, one without a
    // texture: disabled too), applied when the index differs from the last one.
    void SetNode(const dynamic_array<LightProbeProxyVolumeRecord>& records, int index);
};

// Copies record index into destination; an index outside the array leaves destination as it is.
void CopyProxyVolumeRecord(const dynamic_array<LightProbeProxyVolumeRecord>& records, int index,
                           LightProbeProxyVolumeRecord& destination);

// The renderer's volume index: -1 unless the manager has volumes and the renderer's light probe
// usage is 2 (use proxy volume) and a volume is found.
int GetNodeProxyVolumeIndex(const LightProbeProxyVolumeManager& manager, const BaseRenderer& renderer);
