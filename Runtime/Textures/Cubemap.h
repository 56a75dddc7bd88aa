#pragma once
// The cube texture: a Texture2D whose CPU data holds six square faces (+X, -X, +Y, -Y, +Z, -Z,
// each stored from its top row, each with its own mip chain), uploaded in one cube call and
// clamped at its edges. SmoothEdges blends the seams between faces of every mip level in place.
// Main thread, except UploadCubemapData, which the asynchronous upload also runs where it
// executes device commands.
#include "Runtime/Textures/TextureClassIDs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kCubemapClassID = TextureClassPersistentID("Cubemap");

class Cubemap : public Texture2D
{
public:
    Cubemap(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    int GetLayerCount() const override { return 6; }
    TextureDimension GetDimension() const override { return kTexDimCube; }

    void UploadTexture() override;
    void FillAsyncUploadRequest(AsyncUploadRequest& request) override;
    // Six square faces whatever image count is given.
    bool InitTexture(int width, int height, int32_t format, int32_t flags, int imageCount, int mipCount,
                     intptr_t nativeTexture) override;
    void UpdateImageData() override;
    void RebuildMipMap();
    // Blends the face seams over regionWidth texels of every level.
    void SmoothEdges(int regionWidth);

    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// One cube upload from packed face chains; Crunch streams are unpacked to DXT first. False
// when they cannot be unpacked.
bool UploadCubemapData(TextureID texture, const uint8_t* data, size_t size, size_t faceSize, int width, int height,
                       int mipCount, int32_t format, uint32_t flags, int colorSpace, GfxDevice* device);

// The seam blend on six s x s float RGBA faces (16 bytes a texel, rows from the top).
void FixupCubemapEdges(float* const faces[6], int size, int regionWidth);
