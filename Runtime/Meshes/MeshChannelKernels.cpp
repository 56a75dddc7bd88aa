/*
 * Moves mesh channel elements between packed arrays and strided vertex memory, and recolours or
 * transforms them on the way. The plain copies differ only in element size and in which side is
 * packed, and all of them end in CopyStrided. Normals and tangents share
 * TransformChannelDirection, while points have their own loop because they also take the
 * translation. Copies and colour functions run for a count; the transforms run until the source
 * pointer reaches its end. No state is kept between calls and the destination size is never
 * checked, so the caller must provide room for every element.
 */
#include "Runtime/Meshes/MeshChannelKernels.h"

#include <cmath>
#include <cstring>

namespace
{
template <size_t kBytes>
void CopyStrided(const uint8_t* source, size_t sourceStride, uint32_t count, uint8_t* destination,
                 size_t destinationStride)
{
    // Packed on both sides: one block, as script arrays cross.
    if (sourceStride == kBytes && destinationStride == kBytes)
    {
        // An empty array may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (count != 0)
            std::memcpy(destination, source, size_t(count) * kBytes);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Going through a local buffer keeps each memcpy free of overlap when source and
        // destination are the same element.
        uint8_t element[kBytes];
        std::memcpy(element, source + i * sourceStride, kBytes);
        std::memcpy(destination + i * destinationStride, element, kBytes);
    }
}

const uint8_t* Bytes(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

// Reads a possibly unaligned vector, multiplies it and normalises the result. With a scale of 3 on
// x, (1, 0, 0) becomes (3, 0, 0), has length 3 and returns as (1, 0, 0).
Vector3f TransformChannelDirection(const Matrix3x3f& matrix, const uint8_t* at)
{
    Vector3f n;
    std::memcpy(&n, at, sizeof(n));
    const Vector3f m = matrix.MultiplyVector3(n);
    const float length = Magnitude(m);
    // The comparison is also false for a NaN length, so such a result becomes the zero vector too.
    return length > 1e-5f ? m / length : Vector3f(0, 0, 0);
}
} // namespace

void CopyVector3ToStrided(const Vector3f* source, uint32_t count, uint8_t* destination, uint32_t destinationStride)
{
    CopyStrided<sizeof(Vector3f)>(Bytes(source), sizeof(Vector3f), count, destination, destinationStride);
}

void CopyVector4ToStrided(const void* source, uint32_t count, uint8_t* destination, uint32_t destinationStride)
{
    CopyStrided<sizeof(Vector4f)>(Bytes(source), sizeof(Vector4f), count, destination, destinationStride);
}

void CopyVector3FromStrided(const uint8_t* source, uint32_t sourceStride, uint32_t count, Vector3f* destination)
{
    CopyStrided<sizeof(Vector3f)>(source, sourceStride, count, reinterpret_cast<uint8_t*>(destination),
                                  sizeof(Vector3f));
}

void CopyVector2ToStrided(const Vector2f* source, uint32_t count, uint8_t* destination, uint32_t destinationStride)
{
    CopyStrided<sizeof(Vector2f)>(Bytes(source), sizeof(Vector2f), count, destination, destinationStride);
}

void CopyColor32ToStrided(const ColorRGBA32* source, uint32_t count, uint8_t* destination, uint32_t destinationStride)
{
    CopyStrided<sizeof(ColorRGBA32)>(Bytes(source), sizeof(ColorRGBA32), count, destination, destinationStride);
}

void TransformColor32Strided(const uint8_t* source, uint32_t sourceStride, uint32_t count, uint8_t* destination,
                             uint32_t destinationStride, Color32Function function)
{
    // Without a function this is a plain copy, which gets the single-block path when both strides
    // are 4.
    if (function == nullptr)
    {
        CopyStrided<sizeof(ColorRGBA32)>(source, sourceStride, count, destination, destinationStride);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ColorRGBA32 c;
        // The cast makes the offset a size_t product; two uint32_t operands would wrap once the
        // offset passed 4 GB.
        std::memcpy(&c, source + size_t(i) * sourceStride, sizeof(c));
        c = function(c);
        std::memcpy(destination + size_t(i) * destinationStride, &c, sizeof(c));
    }
}

void ConvertColor32ToFloats(const uint8_t* source, uint32_t sourceStride, uint32_t count, ColorRGBAf* destination,
                            Color32Function function)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        ColorRGBA32 c;
        std::memcpy(&c, source + size_t(i) * sourceStride, sizeof(c));
        if (function != nullptr)
            c = function(c);
        const ColorRGBAf f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        std::memcpy(destination + i, &f, sizeof(f));
    }
}

void TransformPoints(const Matrix4x4f& matrix, const uint8_t* source, uint32_t sourceStride,
                     const uint8_t* sourceEnd, uint8_t* destination, uint32_t destinationStride)
{
    // A zero stride would never advance the source, so the loop below would not end.
    if (sourceStride == 0)
        return;
    // The matrix is read once into locals: the byte stores below may alias it as far as the
    // compiler knows, which would reload it for every point.
    const Matrix4x4f& m = matrix;
    // Indices 0-2, 4-6 and 8-10 are the three axis columns and 12-14 the translation.
    const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
    const float m8 = m[8], m9 = m[9], m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
    // One float at a time: a three-float copy is staged through the stack, which costs more than
    // the arithmetic.
    for (; source < sourceEnd; source += sourceStride, destination += destinationStride)
    {
        // All three inputs are held in locals before the first store, since each output depends on
        // all of them and the destination may be the source.
        float x, y, z;
        std::memcpy(&x, source, sizeof(float));
        std::memcpy(&y, source + sizeof(float), sizeof(float));
        std::memcpy(&z, source + 2 * sizeof(float), sizeof(float));
        const float ox = m0 * x + m4 * y + m8 * z + m12;
        const float oy = m1 * x + m5 * y + m9 * z + m13;
        const float oz = m2 * x + m6 * y + m10 * z + m14;
        std::memcpy(destination, &ox, sizeof(float));
        std::memcpy(destination + sizeof(float), &oy, sizeof(float));
        std::memcpy(destination + 2 * sizeof(float), &oz, sizeof(float));
    }
}

void TransformNormals(const Matrix3x3f& matrix, const uint8_t* source, uint32_t sourceStride, const uint8_t* sourceEnd,
                      uint8_t* destination, uint32_t destinationStride)
{
    if (sourceStride == 0)
        return;
    // An element is processed whole if it starts before the end: a 52-byte range at stride 20
    // gives elements at 0, 20 and 40.
    for (; source < sourceEnd; source += sourceStride, destination += destinationStride)
    {
        const Vector3f n = TransformChannelDirection(matrix, source);
        std::memcpy(destination, &n, sizeof(n));
    }
}

void TransformTangents(const Matrix3x3f& matrix, const uint8_t* source, uint32_t sourceStride,
                       const uint8_t* sourceEnd, uint8_t* destination, uint32_t destinationStride)
{
    if (sourceStride == 0)
        return;
    for (; source < sourceEnd; source += sourceStride, destination += destinationStride)
    {
        float w;
        // The fourth float sits right after the three that are transformed, and it bypasses the
        // matrix and the normalisation.
        std::memcpy(&w, source + sizeof(Vector3f), sizeof(w));
        const Vector3f t = TransformChannelDirection(matrix, source);
        std::memcpy(destination, &t, sizeof(t));
        std::memcpy(destination + sizeof(Vector3f), &w, sizeof(w));
    }
}
