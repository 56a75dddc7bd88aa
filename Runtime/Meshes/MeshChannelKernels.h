#pragma once
// The copy kernels of the mesh channel setters and readers, and the direction transforms of mesh
// copying. A strided side steps by its stride in bytes; a contiguous side holds packed elements.
// Elements are moved with memcpy, so neither side needs any alignment, and a source may be the
// destination (each element is read before it is written). Pure functions: any thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

// Contiguous Vector3f -> strided.
void CopyVector3ToStrided(const Vector3f* source, uint32_t count, uint8_t* destination, uint32_t destinationStride);
// Contiguous 16-byte elements (Vector4f or ColorRGBAf) -> strided.
void CopyVector4ToStrided(const void* source, uint32_t count, uint8_t* destination, uint32_t destinationStride);
// Strided Vector3f -> contiguous.
void CopyVector3FromStrided(const uint8_t* source, uint32_t sourceStride, uint32_t count, Vector3f* destination);
// Contiguous Vector2f -> strided.
void CopyVector2ToStrided(const Vector2f* source, uint32_t count, uint8_t* destination, uint32_t destinationStride);
// Contiguous ColorRGBA32 -> strided.
void CopyColor32ToStrided(const ColorRGBA32* source, uint32_t count, uint8_t* destination, uint32_t destinationStride);

// The per-element function of the colour paths.
using Color32Function = ColorRGBA32 (*)(ColorRGBA32);
// Exchanges bytes 0 and 2: R, G, B, A <-> the device's B, G, R, A.
inline ColorRGBA32 SwapColor32RedBlue(ColorRGBA32 c)
{
    return ColorRGBA32(c.b, c.g, c.r, c.a);
}
// 4-byte elements through the function (a plain copy when it is null). A stride of 4 is the
// contiguous side: strided -> strided, strided -> contiguous and contiguous -> strided alike.
void TransformColor32Strided(const uint8_t* source, uint32_t sourceStride, uint32_t count, uint8_t* destination,
                             uint32_t destinationStride, Color32Function function);
// Strided ColorRGBA32 -> contiguous four floats (each component / 255), through the function
// first when it is not null.
void ConvertColor32ToFloats(const uint8_t* source, uint32_t sourceStride, uint32_t count, ColorRGBAf* destination,
                            Color32Function function);

// Each source point p from source up to sourceEnd becomes M * (p, 1) (column-major 4x4, the
// fourth row ignored); source and destination may be the same memory.
void TransformPoints(const Matrix4x4f& matrix, const uint8_t* source, uint32_t sourceStride,
                     const uint8_t* sourceEnd, uint8_t* destination, uint32_t destinationStride);
// Each source normal n from source up to sourceEnd becomes M * n (column-major 3x3), divided by
// its length, or the zero vector when that length is not above 1e-5.
void TransformNormals(const Matrix3x3f& matrix, const uint8_t* source, uint32_t sourceStride, const uint8_t* sourceEnd,
                      uint8_t* destination, uint32_t destinationStride);
// The same over the first three components of four-component tangents; the fourth (the sign of
// the bitangent) is copied unchanged.
void TransformTangents(const Matrix3x3f& matrix, const uint8_t* source, uint32_t sourceStride,
                       const uint8_t* sourceEnd, uint8_t* destination, uint32_t destinationStride);
