#pragma once
// The per-object light block of the forward loop and the lighting snapshot it is built from.
// For each object the forward loop draws, its scored light list (PerObjectLights.h) is split into
// the main directional light of the base pass, the additive pixel lights, up to 4 vertex lights
// (8 for vertex-lit objects) and what is left folded into the block's spherical harmonics. Blocks
// are built on the main thread and read, never written, by the render jobs.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>
#include <cstring>

struct ForwardLightIndex;
struct VisibleLight;
struct VisibleLightList;
struct RenderNode;
struct ShaderStateContext;
class GfxDevice;
class BatchRenderer;
class SharedLightData;
class LightProbes;

struct LightingEnvironment
{
    enum Flags : uint8_t
    {
        kLightProbesPresent = 1 << 0,
        kLightProbesWithTetrahedra = 1 << 1,
    };
    // 27 SH coefficients, red 0-8, green 9-17, blue 18-26.
    float ambientProbe[27] = {};
    int lightmapsMode = 0;
    const void* tetrahedra = nullptr;
    const void* coefficients = nullptr;
    const void* occlusion = nullptr;
    int probeCount = 0;
    uint8_t flags = 0;
    // The active light probes (read only by render jobs), or null.
    const LightProbes* lightProbes = nullptr;
    // Scale of the realtime GI probe coefficients attached to the probes.
    float realtimeProbeFactor = 1.0f;

    // The active render settings' ambient probe (black without settings), the active lightmap
    // settings' mode and their light probes.
    void Set();
};

// The probe lighting of a point: the search from tetIndex (in/out) and the weighted sum of the
// cell's probes; the ambient probe when the environment has no probe cells. Any thread.
void GetInterpolatedProbeOrAmbient(const LightingEnvironment& environment, const Vector3f& position, int& tetIndex,
                                   SphericalHarmonicsL2& sh);

// The render settings' default spot cookie, which spot lights without a cookie sample; set on the
// main thread when the settings are published, read by render jobs.
class Texture2D;
void SetDefaultSpotCookie(Texture2D* cookie);
Texture2D* GetDefaultSpotCookie();

// Score bonus of a light's render mode, indexed by LightRenderMode: Auto, Important, NotImportant.
inline constexpr float kLightRenderModeBonus[3] = {0.0f, 1000.0f, -1000.0f};
// Inline: the per-object light lists score every node-light pair with them.
inline float GetLightRenderModeBonus(int renderMode)
{
    return renderMode >= 0 && renderMode < 3 ? kLightRenderModeBonus[renderMode] : 0.0f;
}

// 1 / (1 + 25 d² / r²).
inline float LightAttenuation(float distanceSquared, float rangeSquared)
{
    return 1.0f / (1.0f + 25.0f * distanceSquared / rangeSquared);
}
// The curve the built-in attenuation texture holds, of the normalised squared distance.
float LightAttenuationCurve(float t);

struct ForwardLightsBlock
{
    float sh[27];
    // The directional light of the base pass, or null.
    const VisibleLight* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float lightFade;
    float vertexLightFade;
    float mainLightOcclusion;
    int32_t padding;
    // pixelLightCount then vertexLightCount light pointers follow in the byte buffer.

    const VisibleLight* const* Lights() const { return reinterpret_cast<const VisibleLight* const*>(this + 1); }
    const VisibleLight* const* PixelLights() const { return Lights(); }
    const VisibleLight* const* VertexLights() const { return Lights() + pixelLightCount; }
    size_t Size() const
    {
        return sizeof(ForwardLightsBlock) + sizeof(const VisibleLight*) * size_t(pixelLightCount + vertexLightCount);
    }
};

// What SetupForwardLightsBlock needs of the object (the forward loop's object flags).
struct ForwardLightsObject
{
    uint32_t flags = 0;
    int pixelLightLimit = 4;
    const LightingEnvironment* environment = nullptr;
};

// Appends one block to the buffer; returns its offset.
size_t SetupForwardLightsBlock(dynamic_array<uint8_t>& buffer, const ForwardLightIndex* lights, int lightCount,
                               const VisibleLightList& visibleLights, const RenderNode& node, bool hasOffscreenLights,
                               const ForwardLightsObject& object);
// budgetLight is the visible light at the budget position (null without one): it is the light
// that fades out of the pixel lights and into the vertex side, even when an Important light
// after it is the block's last pixel light.
void ComputeLightFades(int budgetPosition, ForwardLightsBlock& block, dynamic_array<uint8_t>& buffer, size_t blockAt,
                       const ForwardLightIndex* lights, int lightCount, const VisibleLight* budgetLight,
                       bool lightmapped, const AABB& bounds);
void AddLightToSH(const Vector3f& position, const VisibleLight& light, SphericalHarmonicsL2& sh, float weight,
                  const AABB& bounds);

// The base pass's built-in constants and keywords from the block. batcher may be null.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderStateContext& passContext, GfxDevice& device,
                            BatchRenderer* batcher);
// One additive pass's light.
void SetupForwardAddLight(const VisibleLight& light, float fade, ShaderStateContext& passContext, GfxDevice& device,
                          BatchRenderer* batcher);
// "_LightColor0" (times fade) and "_LightTexture0" (cookie, point attenuation or default spot cookie)
// of one light.
void SetLightColorAndTexture(const VisibleLight& light, float fade, ShaderStateContext& passContext,
                             GfxDevice& device, BatchRenderer* batcher);
// Clears the five light keywords and sets the light's.
void SetLightKeywords(const VisibleLight& light, ShaderStateContext& passContext);
// Up to 8 lights in view space for the legacy vertex-lit passes ("nimbo_LightPosition0" ...).
void SetupVertexLitLights(int count, const VisibleLight* const* lights, ShaderStateContext& passContext,
                          GfxDevice& device, BatchRenderer* batcher, bool scaleByFade);
// The native side of the script call that sets up to 8 lights for immediate vertex-lit drawing:
// the ambient, then the first 8 non-null lights with unscaled colours, as the vertex-lit passes.
void SetupVertexLightsFromLights(const SharedLightData* const* lights, int count, const Vector4f& ambient,
                                 ShaderStateContext& passContext, GfxDevice& device);
bool IsLightEffective(int type, float range, float spotAngle);
// The scissor around one additive pass of a local light: its screen rectangle (the current eye's
// for a light with per-eye rectangles) in the camera's pixel rectangle; in single-pass stereo
// both eyes' rectangles, each in its half of the pixel width.
void SetLightScissorRect(const VisibleLight& light, const Rectf& cameraPixelRect, GfxDevice& device);
// Back to the scissor saved before the pass: the saved rectangle when scissoring was on, else off.
void RestoreScissor(GfxDevice& device, bool scissorWasEnabled, const RectInt& savedRect);

inline bool LightsBlockEquals(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    return a.Size() == b.Size() && std::memcmp(&a, &b, a.Size()) == 0;
}
