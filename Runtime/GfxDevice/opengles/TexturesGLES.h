#pragma once
// The OpenGL device's texture records (one per engine texture id) and the rules its uploads
// follow: which format a texture is uploaded in, and the resource uses that uploads and binds note
// for the GPU-write barriers. Used on the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLESConstants.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"

#include <cstdint>

struct DeviceStateGLES;

// One per engine texture id, owned by the device; the process-wide texture-id map, while it
// exists, holds the record's address under the id as well.
struct TextureGLES
{
    GLuint texture = 0; // 0: not created yet
    int dimension = 2;  // the GL target kind: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int width = 0;
    int height = 0;
    int depth = 1; // depth, slice count, or 6 for cubes
    int mipCount = 1;
    int format = 0;
    // Render-surface textures: their row of the GL format table (0: take it from the format).
    int formatRow = 0;
    bool sRGB = false;
    // A texture registered from outside stays its owner's: deleting the id leaves it alone.
    bool native = false;
    uint64_t writeMark = 0;
};

struct SparseTextureInfoGLES
{
    TextureID texture;
    int tileWidth = 1;
    int tileHeight = 1;
    int format = 0;
    int width = 0;
    int height = 0;
    int mipCount = 1;
    int firstPackedMip = 0;
};

// The format a texture of the given format is uploaded in on the current device.
int GetUploadTextureFormat(int format);

// Barrier kinds of the uses textures make.
constexpr int kResourceUseTextureFetchGLES = 3;
constexpr int kResourceUseTextureUpdateGLES = 7;
