#pragma once
// Stand-in of the image filters' blits until the cameras subsystem exists: a full-target quad drawn
// with a material's passes into a render texture (null: the screen), and the copy that uses the
// built-in copy material ("Hidden/BlitCopy", found by name) or, without a source, grabs the current
// target. Stereo rendering is not handled here. Main thread, through the current device.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"

// ORs a keyword set into the context's for the scope's span, then puts the context's set back.
class KeywordUnionScope
{
public:
    KeywordUnionScope(ShaderStateContext& context, const ShaderKeywordSet& keywords)
        : m_Context(context), m_Saved(context.keywords)
    {
        for (int word = 0; word < 8; ++word)
            context.keywords.m_Bits[word] |= keywords.m_Bits[word];
    }
    ~KeywordUnionScope() { m_Context.keywords = m_Saved; }
    KeywordUnionScope(const KeywordUnionScope&) = delete;
    KeywordUnionScope& operator=(const KeywordUnionScope&) = delete;

private:
    ShaderStateContext& m_Context;
    ShaderKeywordSet m_Saved;
};

namespace ImageFilters
{
enum BlitFlags : uint32_t
{
    kBlitSetTarget = 1, // bind the destination even when it is already bound
    kBlitSetMainTex = 2, // bind the source as "_MainTex"
};

inline FastPropertyName MainTexName()
{
    static const FastPropertyName name = [] {
        FastPropertyName bound;
        bound.Init("_MainTex");
        return bound;
    }();
    return name;
}

// Draws the quad with every pass (pass -1) or one pass of the shader's active subshader, with the
// material's values and keywords and, with kBlitSetMainTex, the source as "_MainTex". The device
// matrices and the context's keywords are as before afterwards; the destination stays bound.
inline void Blit(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                 SharedMaterialData& material, const char* materialName, Shader* shader, int pass, uint32_t flags)
{
    GfxDevice* device = GetCurrentGfxDevice();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (device == nullptr || runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    const int subShaderIndex = runtime->GetActiveSubShaderIndex();
    SubShader& subShader =
        runtime->GetSubShader(subShaderIndex >= 0 && subShaderIndex < runtime->GetSubShaderCount() ? subShaderIndex : 0);
    const int count = subShader.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                           materialName, count));
        return;
    }
    DeviceMatricesState matrices(*device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    RenderTexture::SetActive(destination);
    const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;

    KeywordUnionScope keywords(context, material.keywords);
    ShaderPropertySheet local(kMemShader);
    if ((flags & kBlitSetMainTex) != 0)
        SetTexture(local, MainTexName(), source);
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? count : pass + 1;
    for (int index = first; index < end; ++index)
    {
        SubProgram* chosen[ShaderPass::kStageCount] = {};
        const uint32_t* channels = subShader.GetPass(index)->ApplyPass(material.renderStateHash, &material.properties,
                                                                       context, shader, nullptr, chosen);
        if (channels == nullptr)
            continue;
        device->SetShaderPrograms(&local);
        DrawTexturedQuad(*device, channels, flip, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    }
}

// The built-in copy material, made on first use from "Hidden/BlitCopy" and kept; null (logged)
// while no shader of that name can be found.
inline Material* GetBlitCopyMaterial()
{
    static InstanceID s_Material = 0;
    if (Material* material = PPtr<Material>::FromInstanceID(s_Material))
        return material;
    Shader* shader = FindShaderByName("Hidden/BlitCopy");
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    constexpr uint32_t kHiddenAndNotSaved = 61;
    Material* material = Material::CreateMaterial(shader, kHiddenAndNotSaved);
    s_Material = GetInstanceIDSafe(material);
    return material;
}

// Copies the source into the destination (null: the screen) with the copy material; without a
// source, the current target's area (the camera's pixel rectangle while a camera renders) is
// grabbed into the destination.
inline void BlitCopy(ShaderStateContext& context, Texture* source, RenderTexture* destination)
{
    if (source == nullptr && destination != nullptr)
    {
        RectInt area{0, 0, destination->GetWidth(), destination->GetHeight()};
        if (Camera* camera = GetRenderManager().GetCurrentCameraPtr())
            area = RoundToRectInt(camera->GetPixelRect());
        destination->GrabPixels(area.x, area.y, area.width, area.height);
        return;
    }
    Material* material = GetBlitCopyMaterial();
    SharedMaterialData* data = material != nullptr ? material->AcquireSharedData() : nullptr;
    if (data == nullptr)
        return;
    const uint32_t flags = material->HasProperty(MainTexName()) ? kBlitSetTarget | kBlitSetMainTex : kBlitSetTarget;
    Blit(context, source, destination, *data, material->GetName(), material->GetShader(), -1, flags);
    data->Release();
}
} // namespace ImageFilters
