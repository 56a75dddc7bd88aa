/*
 * Lazily creates one hidden texture and one hidden material for the screen blit, then applies the
 * material's pass 0 on each call. Both objects live in ScreenManager members, so a later call
 * makes only what is still null and otherwise just refreshes the size. Each early exit returns
 * null and keeps what was already made.
 */
#include "Platform/Windows/Screen/ScreenManager.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/ScreenBlitTexture.h"

namespace
{
// Hidden and never saved or unloaded.
constexpr uint32_t kBlitHideFlags = 61;
} // namespace

const uint32_t* ScreenManager::SetScreenBlitPass()
{
    if (m_BlitTexture == nullptr)
    {
        m_BlitTexture = static_cast<ScreenBlitTexture*>(Object::Produce(
            &ScreenBlitTexture::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (m_BlitTexture == nullptr)
            return nullptr;
        m_BlitTexture->SetHideFlags(kBlitHideFlags);
    }
    // Sized before the material takes it, so the material's texel size is the screen's.
    static_cast<ScreenBlitTexture*>(m_BlitTexture)->SetSize(GetWidth(), GetHeight());
    // Tested apart from the texture: when the shader lookup fails, the texture stays and the next
    // call looks for the shader again.
    if (m_BlitMaterial == nullptr)
    {
        Shader* shader = FindShaderByName("Hidden/BlitCopy");
        if (shader == nullptr)
            return nullptr;
        m_BlitMaterial = Material::CreateMaterial(shader, kBlitHideFlags);
        FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        m_BlitMaterial->SetTexture(mainTex, m_BlitTexture);
    }

    ShaderStateContext* state = GetGlobalShaderState();
    Shader* shader = m_BlitMaterial->GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Pass 0 exists only when the count is above zero, so this test must come before SetPass.
    if (state == nullptr || runtime == nullptr || m_BlitMaterial->GetPassCount() == 0)
        return nullptr;
    return m_BlitMaterial->SetPass(0, *state, runtime->GetActiveSubShaderIndex(), true);
}
