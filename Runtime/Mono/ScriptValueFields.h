#pragma once
// Script fields of the engine's managed value structs (vectors, rects, quaternions, matrices,
// bounds, colours, layer masks). Each struct has exactly the memory layout of the engine record
// it stands for, so a field is moved in place with the record's own transfer; arrays move
// through a temporary array of records and one block copy. Under the remap transfer none of them
// holds a reference, so they get no command there.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptRecordArray.h"

#include <cstring>
#include <type_traits>

// A script Color32: four bytes that keep their stored order in every reader, also when the data
// is byte-swapped (the word is read swapped and swapped back).
struct ScriptColor32Record
{
    uint8_t rgba[4];

    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            SafeReadTransfer::ConversionFunction conversion = nullptr;
            const int result = transfer.BeginTransfer("rgba", "unsigned int", &conversion, false);
            if (result == SafeReadTransfer::kFieldAbsent)
                return;
            if (result > 0)
                transfer.ReadStoredBytes(rgba, 4);
            else if (conversion != nullptr)
            {
                uint32_t word;
                std::memcpy(&word, rgba, 4);
                conversion(&word, transfer);
                std::memcpy(rgba, &word, 4);
            }
            transfer.EndTransfer();
        }
        else
        {
            uint32_t word;
            std::memcpy(&word, rgba, 4);
            transfer.Transfer(word, "rgba", kMetaFlagHideInEditor);
            if constexpr (std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
                word = __builtin_bswap32(word);
            if constexpr (TransferFunction::IsReading())
                std::memcpy(rgba, &word, 4);
        }
    }
};
static_assert(sizeof(ScriptColor32Record) == 4 && alignof(ScriptColor32Record) == 1);

namespace ScriptValueFieldDetail
{
template <typename T>
void TransferInPlace(SafeReadTransfer& transfer, const char* name, T& value)
{
    // Leniently: a node stored under another type name is read through its children by name.
    SafeReadTransfer::ConversionFunction conversion = nullptr;
    const int result = transfer.BeginTransfer(name, ScriptRecords::TypeName<T>(), &conversion, true);
    if (result == SafeReadTransfer::kFieldAbsent)
        return;
    if (result > 0)
        ScriptRecords::ReadChildren(transfer, value);
    transfer.EndTransfer();
}

// Whether the record's stream form is its memory, word for word (all but the matrix).
template <typename T>
constexpr bool kStreamsAsMemory = !std::is_same_v<T, Matrix4x4f>;
} // namespace ScriptValueFieldDetail

template <typename Transfer, typename T>
void TransferScriptValueField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return;
    else
    {
        static_assert(alignof(T) <= 4 && std::is_trivially_copyable_v<T>);
        Transfer& transfer = context.GetTransfer<Transfer>();
        const SerializationFieldDescription& field = command.description;
        void* address = context.instance.FieldAddress(field.offset);
        T scratch{};
        // Managed fields of these structs are at least as aligned as the records.
        T& value = address != nullptr ? *static_cast<T*>(address) : scratch;
        if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
            transfer.Transfer(value, field.name, field.metaFlags);
        else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
            ScriptValueFieldDetail::TransferInPlace(transfer, field.name, value);
        else
            transfer.Transfer(value, field.name);
    }
}

template <typename Transfer, typename T>
void TransferScriptValueArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return;
    else
    {
        Transfer& transfer = context.GetTransfer<Transfer>();
        const SerializationFieldDescription& field = command.description;
        ScriptArraySlot& slot = *context.arraySlot;
        if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
        {
            const int32_t count = slot.array != nullptr && slot.count > 0 ? static_cast<int32_t>(slot.count) : 0;
            if constexpr (ScriptValueFieldDetail::kStreamsAsMemory<T>)
            {
                // The managed elements are the stream form: one block, no copy.
                transfer.TransferBasicData(count);
                if (count > 0)
                    transfer.WriteDirect(ScriptingArrayElementAddress(slot.array, 0, sizeof(T)),
                                         static_cast<size_t>(count) * sizeof(T));
            }
            else
            {
                transfer.TransferBasicData(count);
                for (int32_t i = 0; i < count; ++i)
                {
                    T element;
                    std::memcpy(&element, ScriptingArrayElementAddress(slot.array, static_cast<size_t>(i), sizeof(T)),
                                sizeof(T));
                    transfer.Transfer(element, "data");
                }
            }
        }
        else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
        {
            dynamic_array<T> shape(kMemTempAlloc);
            transfer.BeginTransfer(field.name, SerializeTraits::kArrayContainerTypeName, &shape, field.metaFlags);
            TransferRecordArray(transfer, shape);
            transfer.EndTransfer();
        }
        else
        {
            dynamic_array<T> values(kMemTempAlloc);
            if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
            {
                SafeReadTransfer::ConversionFunction conversion = nullptr;
                const int result = transfer.BeginTransfer(field.name, SerializeTraits::kArrayContainerTypeName,
                                                          &conversion, true);
                if (result != SafeReadTransfer::kFieldAbsent)
                {
                    TransferRecordArray(transfer, values);
                    transfer.EndTransfer();
                }
            }
            else
                TransferRecordArray(transfer, values);
            // Also for an array absent from tolerant data: the field then holds an empty array.
            StoreScriptArrayElements(slot, field.elementClass, values.data(), values.size());
        }
    }
}

// The value kind of the class, by identity with the engine's structs; null for another class.
template <typename Transfer, bool kArray>
SerializationCommandFunction SelectScriptValueKind(ScriptingClassHandle klass, const CommonScriptingClasses& common)
{
    if (klass == nullptr)
        return nullptr;
    auto kind = [](auto record) -> SerializationCommandFunction {
        using T = decltype(record);
        if constexpr (kArray)
            return &TransferScriptValueArray<Transfer, T>;
        else
            return &TransferScriptValueField<Transfer, T>;
    };
    if (klass == common.vector3)
        return kind(Vector3f{});
    if (klass == common.vector2)
        return kind(Vector2f{});
    if (klass == common.vector4)
        return kind(Vector4f{});
    if (klass == common.rect)
        return kind(Rectf{});
    if (klass == common.quaternion)
        return kind(Quaternionf{});
    if (klass == common.matrix4x4)
        return kind(Matrix4x4f{});
    if (klass == common.bounds)
        return kind(AABB{});
    if (klass == common.color)
        return kind(ColorRGBAf{});
    if (klass == common.color32)
        return kind(ScriptColor32Record{});
    if (klass == common.layerMask)
        return kind(BitField{});
    return nullptr;
}
