#pragma once
// How the stream transfers see a field's value: a scalar, a record of 32-bit floats, an engine
// string, a dynamic array, or a struct with its own Transfer.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace SerializeTraits
{
template <typename T>
inline constexpr bool kIsScalar = std::is_arithmetic_v<T>;

// Records transferred as 2, 3 or 4 consecutive 32-bit values.
template <typename T>
inline constexpr int k32BitFieldCount = 0;
template <>
inline constexpr int k32BitFieldCount<Vector2f> = 2;
template <>
inline constexpr int k32BitFieldCount<Vector3f> = 3;
template <>
inline constexpr int k32BitFieldCount<Vector4f> = 4;
template <>
inline constexpr int k32BitFieldCount<Quaternionf> = 4;
template <>
inline constexpr int k32BitFieldCount<ColorRGBAf> = 4;
template <>
inline constexpr int k32BitFieldCount<Rectf> = 4;
static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16 &&
              sizeof(Quaternionf) == 16 && sizeof(ColorRGBAf) == 16 && sizeof(Rectf) == 16);

template <typename T>
inline constexpr bool kIsString = false;
template <typename Traits, typename Allocator>
inline constexpr bool kIsString<std::basic_string<char, Traits, Allocator>> = true;

template <typename T>
struct ArrayElement
{
    using type = void;
};
template <typename E>
struct ArrayElement<dynamic_array<E>>
{
    using type = E;
};
template <typename T>
inline constexpr bool kIsArray = !std::is_void_v<typename ArrayElement<T>::type>;

// The fewest bytes one stored element of this kind takes: what a count read from a stream is
// checked against. Structs are known to take at least one.
template <typename T>
inline constexpr size_t kMinimumStoredBytes = kIsScalar<T>                  ? sizeof(T)
                                              : k32BitFieldCount<T> != 0    ? 4 * k32BitFieldCount<T>
                                              : kIsString<T> || kIsArray<T> ? 4
                                                                            : 1;
} // namespace SerializeTraits

// Reverses the bytes of a scalar in place.
template <typename T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        std::memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        std::memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        std::memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        std::memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        std::memcpy(&value, &v, 8);
    }
}
