#include "Platform/Windows/ScreenBlitTexture.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/Texture.h"

#include <new>

namespace
{
// Hidden and never saved, as the engine's own run-time objects are.
constexpr uint32_t kScreenBlitTextureHideFlags = 61;

// It has no pixels of its own: the device draws the back buffer where it is bound. Its class
// reads as the texture base, since no file ever stores it.
class ScreenBlitTexture final : public Texture
{
public:
    ScreenBlitTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

    void SetDimension(TextureDimension dimension) { m_Dimension = dimension; }

    int GetDataWidth() const override
    {
        const ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetWidth() : 0;
    }
    int GetDataHeight() const override
    {
        const ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetHeight() : 0;
    }
    TextureDimension GetDimension() const override { return m_Dimension; }
    bool HasOrCanLoadData() const override { return false; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

private:
    TextureDimension m_Dimension = kTexDim2D;
};
} // namespace

Texture* CreateScreenBlitTexture(TextureDimension dimension, MemoryLabel label)
{
    void* memory = AllocateWithLabel(sizeof(ScreenBlitTexture), label, alignof(ScreenBlitTexture), __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    ScreenBlitTexture* texture = new (memory) ScreenBlitTexture(label, ObjectCreationMode::RegisterLocked);
    Object::AssignNewInstanceID(texture);
    texture->Reset();
    texture->SetDimension(dimension);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->SetHideFlags(kScreenBlitTextureHideFlags);
    return texture;
}
