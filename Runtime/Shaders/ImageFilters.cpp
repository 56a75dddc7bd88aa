#include "Runtime/Shaders/ImageFilters.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Hidden in the hierarchy, not saved, not unloaded: the copy materials live as long as the process.
constexpr uint32_t kBlitMaterialHideFlags = 61;

Material* BuiltinBlitMaterial(InstanceID& held, const char* shaderName)
{
    if (Material* material = PPtr<Material>::FromInstanceID(held))
        return material;
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    held = GetInstanceIDSafe(material);
    return material;
}

SubShader* FirstSubShader(Shader* shader)
{
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    return &runtime->GetSubShader(0);
}

bool ActiveIsMultisampled()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// Flip when the source is stored upside down.
bool SourceIsFlipped(const Texture* source)
{
    return source != nullptr && source->GetTexelSize().y < 0.0f;
}
} // namespace

ImageFilterChainState& GetImageFilterChainState()
{
    static ImageFilterChainState s_State;
    return s_State;
}

FastPropertyName ImageFilters::MainTexName()
{
    static const FastPropertyName name = [] {
        FastPropertyName bound;
        bound.Init("_MainTex");
        return bound;
    }();
    return name;
}

Material* ImageFilters::GetBlitCopyMaterial()
{
    static InstanceID s_Material = 0;
    return BuiltinBlitMaterial(s_Material, "Hidden/BlitCopy");
}

Material* ImageFilters::GetBlitCopyDepthMaterial()
{
    static InstanceID s_Material = 0;
    return BuiltinBlitMaterial(s_Material, "Hidden/BlitCopyDepth");
}

bool ImageFilters::GetTargetSurfaces(RenderTexture* target, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    if (target != nullptr && !target->IsCreated() && !target->Create())
        return false;
    const ImageFilterChainState& chain = GetImageFilterChainState();
    RenderTexture* source = chain.chainSource;
    if (target != nullptr && chain.insideChain && target == chain.chainDestination && source != nullptr &&
        source->GetWidth() == target->GetWidth() && source->GetHeight() == target->GetHeight())
    {
        // The destination keeps testing against the depth the camera rendered.
        if (!source->IsCreated())
            source->Create();
        color = target->GetColorSurface();
        depth = source->GetDepthSurface();
        return true;
    }
    if (target != nullptr)
    {
        color = target->GetColorSurface();
        depth = target->GetDepthSurface();
        return true;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    color = device->GetBackBufferColorSurface();
    depth = device->GetBackBufferDepthSurface();
    return true;
}

void ImageFilters::SetBlitTarget(RenderTexture* destination, uint32_t flags, int face)
{
    GfxDevice* device = GetCurrentGfxDevice();
    const bool multisampled = ActiveIsMultisampled();
    if (device == nullptr || ((flags & kBlitSetTarget) == 0 && !multisampled && !device->HasRandomWriteTargets()))
        return;
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    if (!GetTargetSurfaces(destination, color, depth))
        return;
    RenderTexture* owners[1] = {destination};
    RenderTexture::SetActiveSurfaces(1, &color, depth, owners, 0, face, 0, multisampled ? uint32_t(kRTActiveResolveBound) : 0u);
}

void ImageFilters::Blit(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                        SharedMaterialData& material, const char* materialName, Shader* shader, int pass,
                        uint32_t flags, int face, Vector2f scale, Vector2f offset)
{
    GfxDevice* device = GetCurrentGfxDevice();
    SubShader* subShader = FirstSubShader(shader);
    if (device == nullptr || subShader == nullptr)
        return;
    const int count = subShader->GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                           materialName, count));
        return;
    }
    DeviceMatricesState matrices(*device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    SetBlitTarget(destination, flags, face);
    const bool flip = SourceIsFlipped(source);
    const Rectf area(0.0f, 0.0f, 1.0f, 1.0f);

    KeywordUnionScope keywords(context, material.keywords);
    ShaderPropertySheet local(kMemShader);
    if ((flags & kBlitSetMainTex) != 0)
        SetTextureWithScaleOffset(local, MainTexName(), source, scale.x, scale.y, offset.x, offset.y);
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? count : pass + 1;
    for (int index = first; index < end; ++index)
    {
        SubProgram* chosen[ShaderPass::kStageCount] = {};
        const uint32_t* channels = subShader->GetPass(index)->ApplyPass(material.renderStateHash, &material.properties,
                                                                        context, shader, nullptr, chosen);
        if (channels == nullptr)
            continue;
        // By value: a threaded device reads the commands after this stack sheet is gone.
        device->ApplyShaderPrograms(local);
        DrawTexturedQuad(*device, channels, flip, area);
    }
}

void ImageFilters::BlitWithMaterial(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                                    Material& material, int pass, bool setTarget, int face, Vector2f scale,
                                    Vector2f offset)
{
    uint32_t flags = setTarget ? uint32_t(kBlitSetTarget) : 0u;
    if (material.HasProperty(MainTexName()))
        flags |= kBlitSetMainTex;
    SharedMaterialData* data = material.AcquireSharedData();
    if (data == nullptr)
        return;
    Blit(context, source, destination, *data, material.GetName(), material.GetShader(), pass, flags, face, scale,
         offset);
    data->Release();
}

void ImageFilters::BlitCopy(ShaderStateContext& context, Texture* source, RenderTexture* destination)
{
    if (source == nullptr && destination != nullptr)
    {
        RectInt area{0, 0, destination->GetWidth(), destination->GetHeight()};
        if (const Camera* camera = GetCurrentCameraSlot())
            area = GetCameraPixelRect(*camera);
        destination->GrabPixels(area.x, area.y, area.width, area.height);
        return;
    }
    Material* material =
        source != nullptr && source->IsDepthTexture() ? GetBlitCopyDepthMaterial() : GetBlitCopyMaterial();
    if (material == nullptr)
        return;
    const uint32_t flags = material->HasProperty(MainTexName()) ? uint32_t(kBlitSetTarget | kBlitSetMainTex)
                                                                 : uint32_t(kBlitSetTarget);
    SharedMaterialData* data = material->AcquireSharedData();
    if (data == nullptr)
        return;
    Blit(context, source, destination, *data, material->GetName(), material->GetShader(), -1, flags);
    data->Release();
}

void ImageFilters::BlitMultiTap(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                                Material& material, int tapCount, const Vector2f* offsets, int face)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || tapCount <= 0 || offsets == nullptr)
        return;
    SetBlitTarget(destination, 0, face);
    const bool setMainTex = source != nullptr && material.HasProperty(MainTexName());
    if (setMainTex)
        material.SetTexture(MainTexName(), source);
    const bool flip = SourceIsFlipped(source);
    const float stepX = source != nullptr ? 1.0f / float(std::max(1, source->GetDataWidth())) : 0.0f;
    const float stepY = source != nullptr ? 1.0f / float(std::max(1, source->GetDataHeight())) : 0.0f;
    const float sign = flip ? -1.0f : 1.0f;
    const float tA = flip ? 1.0f : 0.0f;
    const float tB = flip ? 0.0f : 1.0f;
    static const FastPropertyName blurOffsets = [] {
        FastPropertyName bound;
        bound.Init("_BlurOffsets");
        return bound;
    }();

    DeviceMatricesState matrices(*device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    material.BuildProperties();
    const struct
    {
        float x, y, u, v;
    } corners[4] = {{0, 0, 0, tA}, {0, 1, 0, tB}, {1, 1, 1, tB}, {1, 0, 1, tA}};
    const int passCount = material.GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        material.SetColor(blurOffsets, ColorRGBAf(offsets[0].x, offsets[0].y, 0.0f, flip ? 1.0f : 0.0f));
        const uint32_t* channels = material.SetPass(pass, context, -1, false);
        if (channels == nullptr)
            continue;
        device->ImmediateBegin(kPrimitiveQuads, channels);
        device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (const auto& corner : corners)
        {
            for (int tap = 0; tap < tapCount; ++tap)
                device->ImmediateTexCoord(tap, offsets[tap].x * stepX + corner.u,
                                          sign * offsets[tap].y * stepY + corner.v, 0.0f);
            device->ImmediateVertex(corner.x, corner.y, 0.1f);
        }
        device->ImmediateEnd();
    }
    if (setMainTex)
        material.SetTexture(MainTexName(), nullptr);
}
