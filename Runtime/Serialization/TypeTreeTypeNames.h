#pragma once
// The type names a field is recorded and looked up under by the layout-aware transfers: the
// built-in scalar names, the records of 32-bit floats with their member names, "string", the
// container name "vector", "PPtr<" + class name + ">", and T::GetTypeString() for structs with
// their own Transfer. Pure functions of the type; any thread.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <iterator>
#include <type_traits>

namespace SerializeTraits
{
template <typename T>
inline constexpr bool kIsPPtr = false;
template <typename T>
inline constexpr bool kIsPPtr<PPtr<T>> = true;
template <typename T>
struct PPtrTarget;
template <typename T>
struct PPtrTarget<PPtr<T>>
{
    using type = T;
};

template <typename T>
constexpr const char* ScalarTypeString()
{
    static_assert(kIsScalar<T>);
    if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, char>)
        return "char";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? "SInt8" : "UInt8";
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? "SInt16" : "UInt16";
    else if constexpr (sizeof(T) == 4)
        return std::is_signed_v<T> ? "int" : "unsigned int";
    else
    {
        static_assert(sizeof(T) == 8);
        return std::is_signed_v<T> ? "SInt64" : "UInt64";
    }
}

// Records of 32-bit floats: their type name and member names.
template <typename T>
struct Record32Names;
template <>
struct Record32Names<Vector2f>
{
    static constexpr const char* kType = "Vector2f";
    static constexpr const char* kFields[] = {"x", "y"};
};
template <>
struct Record32Names<Vector3f>
{
    static constexpr const char* kType = "Vector3f";
    static constexpr const char* kFields[] = {"x", "y", "z"};
};
template <>
struct Record32Names<Vector4f>
{
    static constexpr const char* kType = "Vector4f";
    static constexpr const char* kFields[] = {"x", "y", "z", "w"};
};
template <>
struct Record32Names<Quaternionf>
{
    static constexpr const char* kType = "Quaternionf";
    static constexpr const char* kFields[] = {"x", "y", "z", "w"};
};
template <>
struct Record32Names<ColorRGBAf>
{
    static constexpr const char* kType = "ColorRGBA";
    static constexpr const char* kFields[] = {"r", "g", "b", "a"};
};
template <>
struct Record32Names<Rectf>
{
    static constexpr const char* kType = "Rectf";
    static constexpr const char* kFields[] = {"x", "y", "width", "height"};
};
static_assert(std::size(Record32Names<Vector2f>::kFields) == k32BitFieldCount<Vector2f> &&
              std::size(Record32Names<Vector3f>::kFields) == k32BitFieldCount<Vector3f> &&
              std::size(Record32Names<Vector4f>::kFields) == k32BitFieldCount<Vector4f> &&
              std::size(Record32Names<Quaternionf>::kFields) == k32BitFieldCount<Quaternionf> &&
              std::size(Record32Names<ColorRGBAf>::kFields) == k32BitFieldCount<ColorRGBAf> &&
              std::size(Record32Names<Rectf>::kFields) == k32BitFieldCount<Rectf>);

inline constexpr const char* kStringTypeName = "string";

// "PPtr<" + class name + ">" of a PPtr type.
template <typename P>
core::string PPtrTypeString()
{
    core::string type("PPtr<");
    // A class not registered yet has no name.
    const char* className = TypeOf<typename PPtrTarget<P>::type>()->className;
    type += className != nullptr ? className : "";
    type += '>';
    return type;
}
inline constexpr const char* kArrayContainerTypeName = "vector";
} // namespace SerializeTraits
