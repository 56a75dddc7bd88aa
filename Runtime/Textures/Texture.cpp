#include "Runtime/Textures/Texture.h"

#include "Runtime/Textures/AsyncUpload.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialHooks.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <algorithm>
#include <bit>

namespace
{
struct TextureGlobals
{
    int masterTextureLimit = 0;
    int anisoMode = 1; // 0 off, 1 per texture, 2 forced
    int forcedMinAniso = kDefaultForcedMinAniso;
    int forcedMaxAniso = kDefaultForcedMaxAniso;
    int userMinAniso = 1;
    int userMaxAniso = 16;
    std::map<uint32_t, Texture*>* textureIDMap = nullptr;
};

TextureGlobals& Globals()
{
    static TextureGlobals s_Globals;
    return s_Globals;
}

bool IsPowerOfTwoSize(int value)
{
    return value > 0 && std::has_single_bit(static_cast<uint32_t>(value));
}

// Live textures, procedural ones excluded: their materials reload them.
template <typename Visit>
void ForEachNonProceduralTexture(Visit visit)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Texture>(), textures);
    for (Object* object : textures)
        if (object->GetTypeRecord() != TypeOf<ProceduralTexture>())
            visit(static_cast<Texture&>(*object));
}

void ApplySettingsOnAllTextures()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Texture>(), textures);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

// The effective limits of the current mode and forced range, then every texture re-applied.
void ApplyAnisotropicFilteringMode()
{
    const TextureGlobals& globals = Globals();
    if (globals.anisoMode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (globals.anisoMode == 2)
        SetGlobalAnisoLimits(globals.forcedMinAniso, globals.forcedMaxAniso);
    else
        SetGlobalAnisoLimits(1, globals.forcedMaxAniso);
    ApplySettingsOnAllTextures();
}

void ReloadAllTexturesFromDevice()
{
    ReloadAllTextures(true, true, false);
}
} // namespace

// GLTextureSettings

void GLTextureSettings::CheckConsistencyForTextureFormat(int32_t format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((IsHalfTextureFormat(format) && !caps.hasHalfFloatFilter) ||
        (IsFloatTextureFormat(format) && !caps.hasFloatFilter))
        m_FilterMode = 0;
}

void GLTextureSettings::CheckConsistency(int32_t renderTextureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool filterable = true;
    switch (renderTextureFormat)
    {
    case kRTFormatDepth:
        filterable = caps.hasHalfFloatFilter && caps.hasDepthTextureFilter;
        break;
    case kRTFormatRGBAHalf:
    case kRTFormatShadowMap:
    case kRTFormatRGHalf:
    case kRTFormatRHalf:
        filterable = caps.hasHalfFloatFilter;
        break;
    case kRTFormatRGBAFloat:
    case kRTFormatRGFloat:
    case kRTFormatRFloat:
        filterable = caps.hasFloatFilter;
        break;
    default:
        break;
    }
    if (!filterable)
        m_FilterMode = 0;
}

void GLTextureSettings::Apply(TextureID texture, TextureDimension dimension, bool hasMips, int colorSpace,
                              int samplingMode, bool nonPowerOfTwo) const
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    int wrap = m_WrapMode;
    if (nonPowerOfTwo && GetGraphicsCaps().npotSupport <= 1 && dimension == kTexDim2D)
        wrap = 1;
    int aniso = 1;
    if (m_Aniso != 0 && m_FilterMode != 0)
    {
        const TextureGlobals& globals = Globals();
        aniso =
            std::clamp(m_Aniso, globals.userMinAniso, std::max(globals.userMinAniso, globals.userMaxAniso));
    }
    device->SetTextureParams(texture, dimension, m_FilterMode, wrap, aniso, m_MipBias, hasMips ? 1u : 0u,
                             static_cast<uint32_t>(colorSpace), static_cast<uint32_t>(samplingMode));
}

// Texture

TypeRecord Texture::s_TypeRecord{};

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device != nullptr)
        m_TexID = device->CreateTextureId();
}

void Texture::CleanupOnMainThread()
{
    RemoveTextureID(m_TexID);
    // Releasing an id is nothing to every device: ids are never reused.
    m_TexID = TextureID();
    NamedObject::CleanupOnMainThread();
}

void Texture::CheckConsistency()
{
    m_TextureSettings.m_FilterMode = std::clamp(m_TextureSettings.m_FilterMode, 0, 2);
    m_TextureSettings.m_WrapMode = std::clamp(m_TextureSettings.m_WrapMode, 0, 1);
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    const bool nonPowerOfTwo = !IsPowerOfTwoSize(GetGLWidth()) || !IsPowerOfTwoSize(GetGLHeight());
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), colorSpace, GetSamplingMode(),
                            nonPowerOfTwo);
}

void Texture::CorrectVerticalTexelSize(bool positive)
{
    if (GetGraphicsCaps().usesOpenGLTextureCoords)
        return;
    if (positive ? m_TexelSizeY < 0.0f : m_TexelSizeY > 0.0f)
        m_TexelSizeY = -m_TexelSizeY;
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void* Texture::GetNativeTexturePtr()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(GetTextureID()) : nullptr;
}

bool Texture::ReloadFromDisk(bool hasCPUData, bool isReadable)
{
    if (hasCPUData || isReadable)
        return false;
    const GLTextureSettings saved = m_TextureSettings;
    if (IsPersistent())
        if (PathTablePersistentManager* manager = GetPersistentManager())
            manager->ReloadFromDisk(this);
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

template <typename TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Texture, "Texture")

// Quality controls

int Texture::GetMasterTextureLimit()
{
    return Globals().masterTextureLimit;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (Globals().masterTextureLimit == limit)
        return;
    Globals().masterTextureLimit = limit;
    if (reloadTextures)
    {
        ForEachNonProceduralTexture(
            [](Texture& texture)
            {
                if (!texture.HasOrCanLoadData())
                    return;
                texture.UnloadFromGfxDevice(false);
                texture.UploadToGfxDevice();
            });
    }
    ProceduralMaterialReloads::ReloadAllTextures(true, true);
    if (SpriteUVsDirtyHook hook = GetSpriteUVsDirtyHook())
        hook();
}

int Texture::GetAnisotropicFiltering()
{
    return Globals().anisoMode;
}

void Texture::SetAnisotropicFiltering(int mode)
{
    if (Globals().anisoMode == mode)
        return;
    Globals().anisoMode = mode;
    ApplyAnisotropicFilteringMode();
}

void Texture::SetGlobalAnisotropicFilteringLimits(int minimum, int maximum)
{
    if (minimum == -1)
        minimum = kDefaultForcedMinAniso;
    if (maximum == -1)
        maximum = kDefaultForcedMaxAniso;
    TextureGlobals& globals = Globals();
    if (globals.forcedMinAniso == minimum && globals.forcedMaxAniso == maximum)
        return;
    globals.forcedMinAniso = minimum;
    globals.forcedMaxAniso = maximum;
    ApplyAnisotropicFilteringMode();
}

void SetGlobalAnisoLimits(int minimum, int maximum)
{
    Globals().userMinAniso = minimum;
    Globals().userMaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int& minimum, int& maximum)
{
    minimum = Globals().userMinAniso;
    maximum = Globals().userMaxAniso;
}

void ReloadAllTextures(bool unload, bool upload, bool force)
{
    ForEachNonProceduralTexture(
        [&](Texture& texture)
        {
            if (unload)
                texture.UnloadFromGfxDevice(force);
            if (upload)
                texture.UploadToGfxDevice();
        });
    ProceduralMaterialReloads::ReloadAllTextures(unload, upload);
    if (SpriteUVsDirtyHook hook = GetSpriteUVsDirtyHook())
        hook();
}

bool IsNPOTTextureAllowed(bool hasMips)
{
    return hasMips ? GetGraphicsCaps().npotSupport == 2 : GetGraphicsCaps().npotSupport > 0;
}

// The texture-id map

void Texture::CreateTextureIDMap()
{
    if (Globals().textureIDMap == nullptr)
        Globals().textureIDMap = new std::map<uint32_t, Texture*>();
}

void Texture::DestroyTextureIDMap()
{
    delete Globals().textureIDMap;
    Globals().textureIDMap = nullptr;
}

bool Texture::HasTextureIDMap()
{
    return Globals().textureIDMap != nullptr;
}

void Texture::EnterTextureID(TextureID id, Texture* texture)
{
    if (Globals().textureIDMap != nullptr && id.IsValid())
        (*Globals().textureIDMap)[id.m_ID] = texture;
}

void Texture::RemoveTextureID(TextureID id)
{
    if (Globals().textureIDMap != nullptr)
        Globals().textureIDMap->erase(id.m_ID);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    const std::map<uint32_t, Texture*>* map = Globals().textureIDMap;
    if (map == nullptr)
        return nullptr;
    const auto found = map->find(id.m_ID);
    return found != map->end() ? found->second : nullptr;
}

void Texture::InitializeClass()
{
    CreateTextureIDMap();
    // The device layer below reaches the texture code only through these.
    DeviceResourceHooks& hooks = GetDeviceResourceHooks();
    hooks.reloadAllTextures = &ReloadAllTexturesFromDevice;
    hooks.createTextureIdMap = &Texture::CreateTextureIDMap;
    hooks.destroyTextureIdMap = &Texture::DestroyTextureIDMap;
    InstallAsyncUploadHooks();
}

void Texture::CleanupClass()
{
    DestroyTextureIDMap();
    DeviceResourceHooks& hooks = GetDeviceResourceHooks();
    hooks.reloadAllTextures = nullptr;
    hooks.createTextureIdMap = nullptr;
    hooks.destroyTextureIdMap = nullptr;
}
