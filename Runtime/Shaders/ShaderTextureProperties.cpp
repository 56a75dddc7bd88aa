/*
 * Copies what a shader reads about a texture into a property sheet: the id, dimension and extra
 * format go to the texture entry, the texel size and decode values go to vectors beside it. The
 * setters differ in how they obtain the entry's offset and which size they report, and all end in
 * SetTextureFromTexture. Scale and offset are written afterwards, by name.
 */
#include "Runtime/Shaders/ShaderTextureProperties.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/Texture.h"

void SetTextureFromTexture(ShaderPropertySheet& sheet, int offset, FastPropertyName name, const Texture* texture,
                           bool useDeviceSize)
{
    TexturePropertyEntry* entry = sheet.GetTextureEntry(offset);
    if (entry == nullptr)
        return;
    if (texture == nullptr)
    {
        // Overwrites everything the former texture wrote here, so that no old size or decode value
        // survives; scale and offset are left as they were.
        entry->Set(0, 0, 0, name);
        sheet.SetTextureTexelSize(offset, name, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        sheet.SetTextureDecodeValues(offset, name, GetTextureDecodeValues(0, false));
        return;
    }
    entry->Set(texture->GetTextureID().m_ID, texture->GetDimension(),
               static_cast<uint32_t>(texture->GetRenderTextureExtraFormat()), name);
    // The flag affects only z and w. The reciprocals in x and y come from GetTexelSize either way,
    // so they need not match a data size that differs from the GL size.
    const int width = useDeviceSize ? texture->GetGLWidth() : texture->GetDataWidth();
    const int height = useDeviceSize ? texture->GetGLHeight() : texture->GetDataHeight();
    const Vector2f texel = texture->GetTexelSize();
    sheet.SetTextureTexelSize(offset, name,
                              Vector4f(texel.x, texel.y, static_cast<float>(width), static_cast<float>(height)));
    // Both conditions must hold: a texture whose stored color space is 0 gets the non-linear
    // decode values even when the active color space is 1.
    const bool linear = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    sheet.SetTextureDecodeValues(offset, name, GetTextureDecodeValues(texture->GetLightmapFormat(), linear));
}

void SetTexture(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture)
{
    SetTextureFromTexture(sheet, sheet.GetOrAddTextureProperty(name), name, texture, true);
}

namespace
{
void SetWithScaleOffset(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture, bool deviceSize,
                        float scaleX, float scaleY, float offsetX, float offsetY)
{
    SetTextureFromTexture(sheet, sheet.GetOrAddTextureProperty(name), name, texture, deviceSize);
    sheet.SetTextureScaleOffset(name, scaleX, scaleY, offsetX, offsetY);
}
} // namespace

void SetTextureWithScaleOffset(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture,
                               float scaleX, float scaleY, float offsetX, float offsetY)
{
    SetWithScaleOffset(sheet, name, texture, true, scaleX, scaleY, offsetX, offsetY);
}

void SetTextureWithScaleOffsetDataSize(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture,
                                       float scaleX, float scaleY, float offsetX, float offsetY)
{
    SetWithScaleOffset(sheet, name, texture, false, scaleX, scaleY, offsetX, offsetY);
}

void SetTextureFromTextureBare(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture)
{
    // Writes texel size and decode values but, unlike the scale-offset setters, no scale and
    // offset.
    SetTextureFromTexture(sheet, sheet.FindOrAddBareTextureProperty(name), name, texture, true);
}
