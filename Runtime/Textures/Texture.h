#pragma once
// The base of every texture object: the device texture id the graphics device knows it by, its
// sampler settings and the few values every texture has (stored colour space, lightmap format,
// texel size, mip count), and the process-wide texture quality controls (master texture limit,
// anisotropic filtering mode and limits) with the rule that turns a texture's settings into one
// device call. The serialized form of the base is the name alone; each concrete class writes
// the settings in its own field order.
//
// Main thread: the setters, the texture-id map and the loops over live textures take no lock.
// The master texture limit and the effective anisotropy limits are plain words written only by
// the main thread; the thread that executes device commands may read them.
#include "Runtime/Textures/TextureClassIDs.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>
#include <map>

class ImageReference;

// Serialized sampler settings.
struct GLTextureSettings
{
    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0; // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }

    // Point filtering for half and float formats the device cannot filter.
    void CheckConsistencyForTextureFormat(int32_t format);
    // The same rule for render-texture formats (depth also needs depth-texture filtering).
    void CheckConsistency(int32_t renderTextureFormat);
    // One SetTextureParams on the current device (the main device on a thread without one).
    void Apply(TextureID texture, TextureDimension dimension, bool hasMips, int colorSpace, int samplingMode,
               bool nonPowerOfTwo) const;
};
using TextureSettings = GLTextureSettings;

// Sprites stand above the textures: the meshes library installs this (MarkAllSpriteUVsDirty) so a
// change of the master texture limit marks every loaded sprite's UVs stale. Null: no sprites.
using SpriteUVsDirtyHook = void (*)();
inline SpriteUVsDirtyHook& GetSpriteUVsDirtyHook()
{
    static SpriteUVsDirtyHook s_Hook = nullptr;
    return s_Hook;
}

inline constexpr int kTextureClassID = TextureClassPersistentID("Texture");
inline constexpr int kDefaultForcedMinAniso = 9;
inline constexpr int kDefaultForcedMaxAniso = 16;

class Texture : public NamedObject
{
public:
    Texture(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void CheckConsistency() override;
    void Reset() override;

    // Operations every texture class answers, in slot order.
    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    virtual int GetSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool CanUseNonPowerOfTwo() const { return false; }
    virtual bool HasOrCanLoadData() const { return true; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetLayerCount() const { return 1; }
    virtual TextureDimension GetDimension() const = 0;
    virtual int GetRenderTextureExtraFormat() const { return 0; }
    virtual void UnloadFromGfxDevice(bool force) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageReference& destination, int blitMode, bool pickLevel,
                              int imageIndex) const = 0;

    // Each stores the value and applies the settings only when it changed.
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetWrapMode(int mode);
    void SetLightmapFormat(int format);
    void SetStoredColorSpace(int colorSpace);
    // Stores it without re-applying the settings (textures made before their first upload).
    void SetStoredColorSpaceNoApply(int colorSpace) { m_ColorSpace = colorSpace; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int GetLightmapFormat() const { return m_LightmapFormat; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    void* GetCPUData() const { return m_CPUData; }
    void* GetNativeTexturePtr();
    // For textures rendered into upside down (cameras, the temporary pool): where texture
    // coordinates start at the top, the sign of the texel height says which way up it is read.
    void CorrectVerticalTexelSize(bool positive);

    // Reloads the object from its file when it has neither CPU data nor is readable, keeping
    // the sampler settings; false when it did nothing.
    bool ReloadFromDisk(bool hasCPUData, bool isReadable);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Process-wide quality controls.
    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetAnisotropicFiltering();
    static void SetAnisotropicFiltering(int mode);
    static void SetGlobalAnisotropicFilteringLimits(int minimum, int maximum);

    // The texture-id map (id to texture): created by the class-init hook and by the main
    // device's creation, destroyed by the clean-up hook and the main device's destruction.
    static void CreateTextureIDMap();
    static void DestroyTextureIDMap();
    static bool HasTextureIDMap();
    static void EnterTextureID(TextureID id, Texture* texture);
    static void RemoveTextureID(TextureID id);
    static Texture* FindTextureByID(TextureID id);

    static void InitializeClass();
    static void CleanupClass();

    static TypeRecord s_TypeRecord;

protected:
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    void SetMipCount(int count) { m_MipCount = count; }
    void SetCPUData(void* data) { m_CPUData = data; }
    // For the transfers of derived classes, which store these without applying them.
    int32_t& LightmapFormatField() { return m_LightmapFormat; }
    int32_t& ColorSpaceField() { return m_ColorSpace; }

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;

private:
    void* m_CPUData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
};

// The effective anisotropy limits every texture's level is clamped to; out-of-range values are
// reported and kept.
void SetGlobalAnisoLimits(int minimum, int maximum);
void GetGlobalAnisoLimits(int& minimum, int& maximum);

// For the device front end when device resources must be rebuilt.
void ReloadAllTextures(bool unload, bool upload, bool force);

// With mips the device's non-power-of-two support must be full; without, any support.
bool IsNPOTTextureAllowed(bool hasMips);
