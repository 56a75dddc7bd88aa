#pragma once
// The texture the screen manager's blit material reads at present: a device texture id with the
// screen's size and texel size, and nothing else. It holds no data and is never stored, so it is
// registered where no file can name its class. Main thread only.
#include "Runtime/Textures/Texture.h"

class ScreenBlitTexture final : public Texture
{
public:
    ScreenBlitTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    // The size with the texel size 1 / width and 1 / height.
    void SetSize(int width, int height);

    static TypeRecord s_TypeRecord;

private:
    int m_Width = 0;
    int m_Height = 0;
};

// Registers the class under no name and no persistent id (before the numbering).
void RegisterScreenBlitTextureClass();
