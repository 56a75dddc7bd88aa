#pragma once
// The texture-object setters of property sheets: they read the texture's id, dimension, sizes
// and decode values and hand them to the sheet's texture entry and companions. They sit here
// rather than on the sheet because the sheet's library lies below the texture classes.
// Same threading as the sheet: one writer at a time.
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

class Texture;

void SetTextureFromTexture(ShaderPropertySheet& sheet, int offset, FastPropertyName name, const Texture* texture,
                           bool useDeviceSize);
void SetTexture(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture);
void SetTextureWithScaleOffset(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture,
                               float scaleX, float scaleY, float offsetX, float offsetY);
void SetTextureWithScaleOffsetDataSize(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture,
                                       float scaleX, float scaleY, float offsetX, float offsetY);
void SetTextureFromTextureBare(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture);
