#pragma once
// Mip chain generation for 2D and 3D images, and the working format a high-quality resample
// would use. No state; any thread.
#include <cstdint>

// Fills levels 1 to n - 1 after level 0 at data, each level's slices packed without gaps, n being
// CalculateMipMapCount3D of the size: 2D levels by a bilinear halving, volume slices by also
// averaging each pair of halved source slices. The buffer must hold the whole chain.
void CreateMipMaps(uint8_t* data, int32_t width, int32_t height, int32_t depth, int32_t format);

// The format the resampler works in for a source and destination pair; 0 for none.
int32_t ChooseResizeFormat(int32_t sourceFormat, int32_t destinationFormat);
