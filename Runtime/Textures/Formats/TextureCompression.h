#pragma once
// DXT encoding of RGBA32 images: the engine's block loop and edge replication around the
// per-block encoder. No state of its own; any thread.
#include <cstdint>

// Encodes a width x height RGBA32 image (rows width x 4 bytes apart) block row by block row:
// DXT5 (16 bytes per block) with alpha, DXT1 (8 bytes) without. The destination holds
// ((width + 3) / 4) x ((height + 3) / 4) blocks.
void CompressImageDXT(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination, bool alpha,
                      bool highQuality);
