#pragma once
// The GL format table: per row the internal format, external format, type, flags, swizzle index
// and size, built at device creation from the capability record, and the maps from the engine's
// format numbers to rows.
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>

struct GraphicsCaps;

enum FormatFlagsGLES : uint32_t
{
    kFormatCompressedGLES = 1,
    kFormatBlock4GLES = 2,
    kFormatStorageGLES = 4,
    kFormatDepthGLES = 8,
    kFormatStencilGLES = 16,
    kFormatFloatGLES = 32,
    kFormatHalfGLES = 64,
    kFormatIntegerGLES = 128,
};

struct FormatDescGLES
{
    GLenum internalFormat = 0;
    GLenum externalFormat = 0; // also the internal format at level 1
    GLenum type = 0;
    uint32_t flags = 0;
    int swizzle = 0;
    int size = 0;
};

constexpr int kFormatRowCountGLES = 79;

// Row 0 is empty and stands for no format.
void BuildFormatTableGLES(const GraphicsCaps& caps, FormatDescGLES (&table)[kFormatRowCountGLES]);
// -1 (none) and 0 (no row) for formats without a row.
int GetRenderTextureFormatRowGLES(int renderTextureFormat);
// The row of a texture format; with sRGB the row's sRGB companion. 0 for formats without a row.
int GetTextureFormatRowGLES(int textureFormat, bool sRGB);

bool IsDepthStencilFormatGLES(const FormatDescGLES& format);
// 32-bit or 16-bit float.
bool IsFloatFormatGLES(const FormatDescGLES& format);
bool IsIntegerFormatGLES(const FormatDescGLES& format);
