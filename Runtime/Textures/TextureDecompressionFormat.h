#pragma once
// The format a device that lacks a compressed format expands it into. Reads the device
// capabilities, so it sits above the device layer, unlike the decoders themselves.
#include <cstdint>

// RGBAHalf for BC6H when the device supports RGBAHalf textures, RGBA32 otherwise.
int32_t GetDecompressedFormat(int32_t format);
