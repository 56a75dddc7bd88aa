#pragma once
// Conversion of one vertex channel between component formats, for copies between layouts whose
// formats differ. Only conversions between Float and the other formats exist (UInt32 has none,
// and same-format copies are bytewise, never here); any other pair logs "Unsupported conversion
// of vertex formats" and writes nothing. Extra source components are dropped; missing destination
// components are zero, except the fourth, which takes the fill value. The pair is decided once per
// call, outside the vertex loop. Any thread; touches only the bytes it is given.
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <cstdint>

// The pointers address the channel in the first vertex; the strides are the streams' strides.
void ConvertVertexChannel(uint8_t sourceFormat, uint8_t destFormat, uint32_t vertexCount, const uint8_t* source,
                          uint8_t sourceStride, uint8_t sourceDimension, uint8_t* dest, uint8_t destStride,
                          uint8_t destDimension, float fillValue);

