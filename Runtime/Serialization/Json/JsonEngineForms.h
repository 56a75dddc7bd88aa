#pragma once
// The JSON forms of the engine value types whose JSON members differ from their stream form
// (float records as named members, the packed colour as four bytes, the matrix by row and
// column), of the types whose JSON form carries its version, and of persistent pointers. Each
// form is one template over both JSON transfers; reading looks members up by name, so only
// writing depends on the order here. Also the type names a value is read under, which key the
// former-name lookups.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Serialization/TypeTreeTypeNames.h"

#include <cstring>
#include <vector>

namespace JsonForms
{
template <typename T>
inline constexpr bool kIsContainer = SerializeTraits::kIsArray<T>;
template <typename E, typename A>
inline constexpr bool kIsContainer<std::vector<E, A>> = true;

template <typename T>
struct ContainerElement
{
    using type = typename SerializeTraits::ArrayElement<T>::type;
};
template <typename E, typename A>
struct ContainerElement<std::vector<E, A>>
{
    using type = E;
};

// The serialized type name of a value: scalars, "string", the records, "vector" for
// containers, "PPtr<Class>", or the type's own GetTypeString; "Generic" for anything else.
template <typename T>
const char* TypeName()
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        return SerializeTraits::ScalarTypeString<T>();
    else if constexpr (SerializeTraits::kIsString<T>)
        return SerializeTraits::kStringTypeName;
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        return SerializeTraits::Record32Names<T>::kType;
    else if constexpr (kIsContainer<T>)
        return SerializeTraits::kArrayContainerTypeName;
    else if constexpr (std::is_same_v<T, ColorRGBA32>)
        return "ColorRGBA";
    else if constexpr (std::is_same_v<T, Matrix4x4f>)
        return "Matrix4x4f";
    else if constexpr (std::is_same_v<T, AABB>)
        return "AABB";
    else if constexpr (SerializeTraits::kIsPPtr<T>)
    {
        static const core::string name = SerializeTraits::PPtrTypeString<T>();
        return name.c_str();
    }
    else if constexpr (requires { T::GetTypeString(); })
        return T::GetTypeString();
    else
        return "Generic";
}

// Versioned types write "serializedVersion" first, as text; readers only declare the version.
template <typename TransferFunction>
void DeclareVersion(TransferFunction& transfer, int version)
{
    transfer.SetVersion(version);
    if constexpr (TransferFunction::IsWriting())
        transfer.WriteSerializedVersion(version);
}

template <typename TransferFunction, typename T>
void TransferFloatRecord(TransferFunction& transfer, T& data)
{
    using Names = SerializeTraits::Record32Names<T>;
    constexpr int kCount = SerializeTraits::k32BitFieldCount<T>;
    if constexpr (std::is_same_v<T, Rectf>)
        DeclareVersion(transfer, 2);
    float values[kCount];
    std::memcpy(values, &data, sizeof(values));
    for (int i = 0; i < kCount; ++i)
        transfer.Transfer(values[i], Names::kFields[i]);
    if constexpr (TransferFunction::IsReading())
        std::memcpy(&data, values, sizeof(values));
}

template <typename TransferFunction>
void TransferColor32(TransferFunction& transfer, ColorRGBA32& color)
{
    transfer.Transfer(color.r, "r");
    transfer.Transfer(color.g, "g");
    transfer.Transfer(color.b, "b");
    transfer.Transfer(color.a, "a");
}

template <typename TransferFunction>
void TransferMatrix(TransferFunction& transfer, Matrix4x4f& matrix)
{
    static constexpr const char* kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(matrix.Get(row, column), kNames[row * 4 + column]);
}

template <typename TransferFunction>
void TransferAABB(TransferFunction& transfer, AABB& box)
{
    transfer.Transfer(box.m_Center, "m_Center");
    transfer.Transfer(box.m_Extent, "m_Extent");
}

template <typename TransferFunction>
void TransferBitField(TransferFunction& transfer, BitField& field)
{
    DeclareVersion(transfer, 2);
    transfer.Transfer(field.m_Bits, "m_Bits", BitField::kBitsMetaFlags);
    // A version-1 mask with every layer of its 16 selected selects all 32.
    if constexpr (TransferFunction::IsReading())
        if (transfer.GetSerializedVersion() == 1 && (field.m_Bits & 0x20) != 0)
            field.m_Bits |= 0xFFFF0000u;
}

// Outside serialized files "m_FileID" carries the instance id; an absent member leaves the
// pointer as it is, and "m_PathID" is read only to be dropped.
template <typename TransferFunction, typename P>
void TransferPPtr(TransferFunction& transfer, P& pointer)
{
    const bool fromFile = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
    int32_t fileID = 0;
    int64_t pathID = 0;
    if constexpr (TransferFunction::IsWriting())
    {
        if (fromFile)
        {
            const SerializedObjectIdentifier identifier =
                InstanceIDToLocalIdentifier(pointer.GetInstanceID());
            fileID = identifier.serializedFileIndex;
            pathID = identifier.localIdentifierInFile;
        }
        else
            fileID = pointer.GetInstanceID();
    }
    else if (!fromFile)
        fileID = pointer.GetInstanceID();
    transfer.Transfer(fileID, "m_FileID", kMetaFlagHideInEditor);
    transfer.Transfer(pathID, "m_PathID", kMetaFlagHideInEditor);
    if constexpr (TransferFunction::IsReading())
        pointer.SetInstanceID(fromFile ? LocalIdentifierToInstanceID(fileID, pathID) : fileID);
}

// A reference written as {"instanceID": id} (a style's texture and font). Once its member is
// found, a member that is not an object or lacks "instanceID" reads as 0.
struct InstanceReference
{
    int32_t instanceID = 0;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
            instanceID = 0;
        transfer.Transfer(instanceID, "instanceID");
    }
};

// Whether the type has a JSON form of its own here; the rest use their Transfer.
template <typename T>
inline constexpr bool kHasForm =
    SerializeTraits::k32BitFieldCount<T> != 0 || std::is_same_v<T, ColorRGBA32> ||
    std::is_same_v<T, Matrix4x4f> || std::is_same_v<T, AABB> || std::is_same_v<T, BitField> ||
    std::is_same_v<T, Keyframe> || std::is_same_v<T, AnimationCurve> || SerializeTraits::kIsPPtr<T>;

template <typename TransferFunction, typename T>
void TransferForm(TransferFunction& transfer, T& data)
{
    if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        TransferFloatRecord(transfer, data);
    else if constexpr (std::is_same_v<T, ColorRGBA32>)
        TransferColor32(transfer, data);
    else if constexpr (std::is_same_v<T, Matrix4x4f>)
        TransferMatrix(transfer, data);
    else if constexpr (std::is_same_v<T, AABB>)
        TransferAABB(transfer, data);
    else if constexpr (std::is_same_v<T, BitField>)
        TransferBitField(transfer, data);
    else if constexpr (std::is_same_v<T, Keyframe> || std::is_same_v<T, AnimationCurve>)
    {
        // Their own Transfer declares the version and, for the curve, resets its caches on read.
        if constexpr (TransferFunction::IsWriting())
            transfer.WriteSerializedVersion(2);
        data.Transfer(transfer);
    }
    else
        TransferPPtr(transfer, data);
}
} // namespace JsonForms
