#pragma once
// Texture2D objects for data folders: made with their pixels filled from a seed, optionally with
// the pixels moved into a resource file that "m_StreamData" names, and Crunch streams in the
// format our decoder layer reads. The builder then writes the objects through their own
// transfer. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureArrays.h"

#include <cstdint>
#include <vector>

// A live run-time texture; the caller deletes it once the file is written.
Texture2D* MakeBuilderTexture2D(const char* name, int width, int height, int32_t format, bool mipMaps,
                                bool readable, uint8_t seed);
// A live readable RGBA32 cubemap without mips, each face filled with its colour (faces in the
// cube-face order +x, -x, +y, -y, +z, -z); the caller deletes it once the file is written.
Cubemap* MakeBuilderFaceColourCubemap(const char* name, int size, const ColorRGBA32 (&faces)[6]);
// Appends the texture's pixels to the resource file at path (created when missing) and points
// "m_StreamData" at them under storedPath, the path the player will see. False when the file
// cannot be written.
bool MoveTexturePixelsToResourceFile(Texture2D& texture, const core::string& path, const core::string& storedPath);
// Our stream format: header, then the DXT blocks level by level, face by face.
std::vector<uint8_t> BuildCrunchStream(int width, int height, int levels, int faces, int crunchFormat, uint8_t seed);
// A format-28 or 29 texture record holding the stream as its pixels.
Texture2D* MakeBuilderCrunchedTexture2D(const char* name, const std::vector<uint8_t>& stream, int width, int height,
                                        int levels, int32_t format);
// A live 2D texture array whose bytes are filled from a seed; null when Create refuses the sizes
// (the device's capabilities decide). The caller deletes it once the file is written.
Texture2DArray* MakeBuilderTexture2DArray(const char* name, int width, int height, int depth, int32_t format,
                                         bool mipMaps, uint8_t seed);
