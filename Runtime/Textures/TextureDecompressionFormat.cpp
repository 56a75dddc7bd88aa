/*
 * Chooses the expansion format, giving BC6H half floats where supported because RGBA32 cannot hold
 * its values above 1.
 */
#include "Runtime/Textures/TextureDecompressionFormat.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

int32_t GetDecompressedFormat(int32_t format)
{
    if (format == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf])
        return kTexFormatRGBAHalf;
    return kTexFormatRGBA32;
}
