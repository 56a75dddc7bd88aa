/*
 * Renders into cube map faces by drawing one quad per face and mip, with the cube directions of
 * the face corners as texture coordinates. On top of that it fills a cube from a material, blends
 * two cubes, and blurs a mip chain for reflections. The blur bounces between two textures and can
 * be spread over several calls by mip range and face mask. The built-in filter materials are kept
 * in static slots between calls, and their properties are set again before the draws that use
 * them.
 */
#include "Runtime/Rendering/CubemapFilters.h"

#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/CubeFaceCorners.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>

namespace
{
// One depth step short of the far value 1: 1 - 1/65536 = 0.99998474.
constexpr float kFirstQuadDepth = 0.99998474f;
constexpr float kQuadDepthStep = 1.0f / 65536.0f;
constexpr uint32_t kHiddenAndNotSaved = 61;
constexpr uint32_t kAllFaces = 0x3F;
// Faces are taken in ascending order, so bit 5 stands for the sixth and last; work split by face
// counts as finished by the call that includes it.
constexpr uint32_t kLastFaceBit = 1u << 5;
constexpr int kFilterPoint = 0;
constexpr int kFilterTrilinear = 2;

struct FilterNames
{
    FastPropertyName mainTex, texel, level, scale, radius, texA, texB, value;
};

const FilterNames& Names()
{
    // Built on the first call instead of at program start, then shared by all later calls.
    static const FilterNames names = [] {
        FilterNames n;
        n.mainTex.Init("_MainTex");
        n.texel.Init("_Texel");
        n.level.Init("_Level");
        n.scale.Init("_Scale");
        n.radius.Init("_Radius");
        n.texA.Init("_TexA");
        n.texB.Init("_TexB");
        n.value.Init("_value");
        return n;
    }();
    return names;
}

// The kept material of a built-in filter shader; made again when it or its shader went away.
// Null while the shader cannot be found.
Material* GetFilterMaterial(InstanceID& slot, const char* shaderName)
{
    // The slot holds an instance ID and not a pointer, so a material destroyed elsewhere is found
    // missing here instead of being left dangling.
    if (Material* material = PPtr<Material>::FromInstanceID(slot))
    {
        // GetShader answers the error shader once the filter's shader is destroyed: ask the
        // reference itself, and make the material again for the shader of that name now.
        if (static_cast<Shader*>(material->GetShaderPPtr()) != nullptr)
            return material;
        DestroyObjectChecked(material, true);
        // Cleared before the lookup, so if the shader is not found the slot stays empty and the
        // next call tries again.
        slot = 0;
    }
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHiddenAndNotSaved);
    slot = GetInstanceIDSafe(material);
    return material;
}

InstanceID s_BlendMaterial = 0;
InstanceID s_BlurMaterial = 0;
InstanceID s_CopyMaterial = 0;

int MipCountOf(const RenderTexture& texture)
{
    // Width 256 halves eight times to reach 1, which gives 9 mips; without mip maps the answer is
    // 1. Width alone is enough because cube faces are square.
    int count = 1;
    if (texture.GetMipMap())
        for (int size = texture.GetWidth(); size > 1; size >>= 1)
            ++count;
    return count;
}

// Draws every selected face of one mip, each at the current depth, which then moves nearer.
void DrawFaces(GfxDevice& device, const CubeFaceDrawState& state, RenderTexture& target, int mip, uint32_t faceMask,
               float& depth)
{
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1u << face)) == 0)
            continue;
        DrawCubeFace(device, state, target, mip, face, depth);
        // The depth is held by the caller and carries over between batches; faces left out by the
        // mask use up no step.
        depth -= kQuadDepthStep;
    }
}

// Copies mip `sourceLevel` of the source into mip `mip` of the destination for the selected faces.
void CopyFaces(GfxDevice& device, const CubeFaceDrawState& copy, Texture& source, float sourceLevel,
               RenderTexture& destination, int mip, uint32_t faceMask, float& depth)
{
    copy.material->SetTexture(Names().mainTex, &source);
    copy.material->SetFloat(Names().level, sourceLevel);
    DrawFaces(device, copy, destination, mip, faceMask, depth);
}
} // namespace

// Binds the face, applies the first pass of the material's shader and draws the quad. It returns
// without drawing when the shader, state context, pass or shared data is not available. The target
// stays active in each case, so the callers unbind it when they are done. They must also have
// loaded the full-screen projection, since the quad is given in 0..1 coordinates.
void DrawCubeFace(GfxDevice& device, const CubeFaceDrawState& state, RenderTexture& target, int mip, int face,
                  float depth)
{
    RenderTexture::SetActive(&target, mip, face);
    if (GetGraphicsCaps().gles.clearOnTargetSwitch)
        device.Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    Shader* shader = state.material->GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    ShaderStateContext* context = GetGlobalShaderState();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || context == nullptr)
        return;
    const int active = runtime->GetActiveSubShaderIndex();
    // An active index outside the range, such as -1, falls back to the first subshader.
    SubShader& subShader = runtime->GetSubShader(active >= 0 && active < runtime->GetSubShaderCount() ? active : 0);
    if (subShader.GetPassCount() == 0)
        return;
    // The reference taken here is needed only while the pass is applied and is given back before
    // the result is tested, so the early return below leaks nothing.
    SharedMaterialData* data = state.material->AcquireSharedData();
    if (data == nullptr)
        return;
    SubProgram* chosen[ShaderPass::kStageCount] = {};
    const uint32_t* channels =
        subShader.GetPass(0)->ApplyPass(data->renderStateHash, &data->properties, *context, shader, nullptr, chosen);
    data->Release();
    if (channels == nullptr)
        return;
    device.SetShaderPrograms(state.sheet);

    // Quad corners (0, 0), (0, 1), (1, 1), (1, 0) are the table's corners 0, 3, 2, 1.
    static constexpr float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static constexpr int kTableCorner[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        // The corner is a direction from the cube's centre, interpolated across the quad, so the
        // shader can sample a cube map with it directly.
        const Vector3f& direction = kCubeFaceCorners[face][kTableCorner[i]];
        device.ImmediateTexCoordAll(direction.x, direction.y, direction.z);
        device.ImmediateVertex(kCorners[i][0], kCorners[i][1], depth);
    }
    device.ImmediateEnd();
}

void RenderCubemapFaces(Material& material, uint32_t faceMask, RenderTexture& target)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    DeviceMatricesState matrices(*device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    ShaderPropertySheet sheet(kMemShader);
    const CubeFaceDrawState state{&material, &sheet, device};
    const int mipCount = MipCountOf(target);
    for (int mip = 0; mip < mipCount; ++mip)
    {
        // Each mip and face is drawn just once here, so the quads can share one depth; the
        // convolution below steps it instead.
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            material.SetFloat(Names().level, static_cast<float>(mip));
            DrawCubeFace(*device, state, target, mip, face, kFirstQuadDepth);
        }
    }
    RenderTexture::SetActive(nullptr);
}

// True means the blend material was found and set up. With a null target nothing is drawn and only
// the material's textures and value change; blend is clamped, so 1.5 acts as 1.
bool BlendCubemap(Texture* a, Texture* b, float blend, RenderTexture* target)
{
    Material* material = GetFilterMaterial(s_BlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr)
        return false;
    material->SetTexture(Names().texA, a);
    material->SetTexture(Names().texB, b);
    material->SetFloat(Names().value, Clamp01(blend));
    if (target != nullptr)
        RenderCubemapFaces(*material, kAllFaces, *target);
    return true;
}

// Blurs mips firstMip to lastMip for the selected faces. Returns -1 when a material, texture or
// the device is missing, 1 when the slice is done and included the last face, and 0 otherwise. To
// spread the work over calls, go through the mips in ascending order and ask for the final pass
// with the slice that reaches the smallest mip.
int ConvolveCubemapMips(RenderTexture* texture, RenderTexture* second, bool sourcesReady, uint32_t faceMask,
                        int firstMip, int lastMip, bool finalPass)
{
    Material* blur = GetFilterMaterial(s_BlurMaterial, "Hidden/CubeBlur");
    Material* copy = GetFilterMaterial(s_CopyMaterial, "Hidden/CubeCopy");
    GfxDevice* device = GetCurrentGfxDevice();
    if (blur == nullptr || copy == nullptr || texture == nullptr || second == nullptr || device == nullptr)
        return -1;

    texture->SetFilterMode(kFilterPoint);
    second->SetFilterMode(kFilterPoint);
    // A frame is opened only if none is running, and only a frame opened here is ended, so the
    // function works both inside and outside the render loop.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    int completed = 0;
    {
        // The inner scope destroys the matrices state and the property sheet before EndFrame.
        DeviceMatricesState matrices(*device);
        LoadFullScreenOrtho(*device, -1.0f, 100.0f);
        ShaderPropertySheet sheet(kMemShader);
        const CubeFaceDrawState blurState{blur, &sheet, device};
        const CubeFaceDrawState copyState{copy, &sheet, device};
        const bool distinct = texture != second;
        const int size = texture->GetWidth();
        int lastChainMip = 0;
        // Finds the mip of size 1: a width of 128 gives 7, a width of 1 leaves 0 and the chain
        // loop does nothing.
        for (int m = 1; (size >> m) >= 1; ++m)
            lastChainMip = m;
        // A negative last mip, as the probes pass it, means down to the smallest.
        if (lastMip < 0 || lastMip > lastChainMip)
            lastMip = lastChainMip;
        float depth = kFirstQuadDepth;

        // The blur chain: odd mips land in the second texture, even ones back in the first.
        for (int m = 1; m <= lastChainMip; ++m)
        {
            // Mip m reads mip m - 1 from the other texture: mip 1 goes from first to second, mip 2
            // from second to first. A slice starting at mip 2 therefore needs mip 1 in the second
            // texture, which the branch below copies there unless the caller says it is ready.
            const bool odd = (m & 1) != 0;
            if (m >= firstMip && m <= lastMip)
            {
                // The size of one texel of the mip being written, as a fraction of the face: width
                // 128 at mip 3 gives 8 / 128, one of 16 texels.
                blur->SetFloat(Names().texel, static_cast<float>(1 << m) / static_cast<float>(size));
                blur->SetFloat(Names().scale, 1.0f);
                blur->SetFloat(Names().radius, 3.0f);
                blur->SetFloat(Names().level, static_cast<float>(m - 1));
                blur->SetTexture(Names().mainTex, odd ? texture : second);
                DrawFaces(*device, blurState, odd ? *second : *texture, m, faceMask, depth);
            }
            else if (m + 1 == firstMip && distinct && odd && !sourcesReady)
            {
                // The next step reads this mip from the second texture.
                CopyFaces(*device, copyState, *texture, static_cast<float>(m), *second, m, faceMask, depth);
            }
        }

        const bool chainEnded = lastMip == lastChainMip;
        if (chainEnded && finalPass)
        {
            // The final pass reads this texture at fractional levels, which must blend between
            // neighbouring mips.
            second->SetFilterMode(kFilterTrilinear);
            // Gathers the whole chain in the second texture. Even mips were blurred into the
            // first, and odd ones below firstMip were copied back there by earlier slices. With
            // firstMip 4 and last mip 7 this copies 0 to 4 and 6; mips 5 and 7 are already in
            // place.
            for (int m = 0; m <= lastChainMip; ++m)
                if (m < firstMip || (m & 1) == 0)
                    CopyFaces(*device, copyState, *texture, static_cast<float>(m), *second, m, faceMask, depth);
            // Each mip samples the blurred chain at the level whose blur radius matches its own.
            for (int m = 1; m <= lastChainMip; ++m)
            {
                float level = 7.0f;
                if ((size >> m) > 1)
                {
                    const float k = static_cast<float>(m) / 6.0f;
                    // For width 128 and mip 3, k is 0.5 and the radius about 68.6; u is then 64
                    // and the level 6 - 1 + 4.6 / 64, about 5.07.
                    const float radius = std::pow(k, 1.9f) * 2.0f * static_cast<float>(size);
                    // The power of two at or below the radius, so the remainder gives a linear
                    // fraction between two levels. Above the cap the fraction exceeds 1 and keeps
                    // raising the level: radius 512 gives 7 + 1 = 8.
                    const float u = std::fmin(std::exp2(std::floor(std::log2(radius))), 256.0f);
                    level = std::log2(u) - 1.0f + (radius - u) / u;
                }
                CopyFaces(*device, copyState, *second, level, *texture, m, faceMask, depth);
            }
            completed = (faceMask & kLastFaceBit) != 0 ? 1 : 0;
        }
        else if (distinct)
        {
            // The odd mips of this slice were written to the second texture.
            for (int m = 1; m <= lastChainMip; m += 2)
                if (m >= firstMip && m <= lastMip)
                    CopyFaces(*device, copyState, *second, static_cast<float>(m), *texture, m, faceMask, depth);
            // Every mip of this slice is done; the slice completes with the last face.
            completed = (faceMask & kLastFaceBit) != 0 ? 1 : 0;
        }
        // Drawing leaves the last face bound as the target, so it is released before the texture
        // is sampled again.
        RenderTexture::SetActive(nullptr);
        // A slice without the last face leaves the filter mode as the steps above set it, because
        // more slices are still to come.
        if (completed != 0)
            texture->SetFilterMode(kFilterTrilinear);
    }
    if (beganFrame)
        device->EndFrame();
    return completed;
}
