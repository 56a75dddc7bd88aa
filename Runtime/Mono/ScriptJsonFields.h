#pragma once
// Script fields under the JSON transfers: one member per field, named by the field. Scalars and
// strings convert in place, the engine's value structs and native-backed classes use their JSON
// forms, references are {"m_FileID": instance id, "m_PathID": 0}, arrays and lists are JSON
// arrays. Reading never touches a field whose member is absent. Every managed array made from
// JSON is checked against the runtime's array limits first, since the text comes from outside.
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptObjectReferenceFields.h"
#include "Runtime/Mono/ScriptValueFields.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <cstring>
#include <type_traits>
#include <vector>

template <> struct SerializationTransferKey<JsonWriteTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeyJsonWrite; };
template <> struct SerializationTransferKey<JsonReadTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeyJsonRead; };

template <typename Transfer>
inline constexpr bool kIsJsonTransfer =
    std::is_same_v<Transfer, JsonReadTransfer> || std::is_same_v<Transfer, JsonWriteTransfer>;

// Whether a managed array of count elements of the size can be made: the runtime's lengths are
// 32-bit and its arrays are bounded in bytes.
bool CanCreateScriptArray(size_t count, size_t elementSize);

// After a style was read from JSON: each state's background stays only when it names a live
// texture, the font only when it names a live font; anything else becomes 0.
void KeepOnlyAssignableStyleReferences(GUIStyle& style, uint32_t transferFlags);

namespace ScriptJsonDetail
{
inline ScriptingObjectPtr& ObjectAt(void* address)
{
    return *static_cast<ScriptingObjectPtr*>(address);
}

// The member a read would take for the field, or null when there is none.
inline const JsonValue* PeekMember(JsonReadTransfer& transfer, const char* name)
{
    const JsonValue* node = transfer.GetCurrentNode();
    return node != nullptr && node->IsObject() ? transfer.FindMemberWithFormerNames(node, name) : nullptr;
}

// Whether an array command may read the member: absent members and members of another kind
// leave the field's array as it is (the latter after the reader's "Unexpected node type.").
inline bool ArrayMemberReadable(JsonReadTransfer& transfer, const char* name, ScriptArraySlot& slot)
{
    const JsonValue* member = PeekMember(transfer, name);
    if (member != nullptr && (member->IsArray() || member->IsNull()))
        return true;
    if (member != nullptr)
        ErrorString("Unexpected node type.");
    slot.converted = true; // nothing to store back: a null list stays null
    return false;
}

// Reads an array member into the container; true when the field's array may then take the
// container's length. Absent members, members of another kind and lengths no managed array can
// have leave the field as it is.
template <typename C>
bool ReadArrayMember(JsonReadTransfer& transfer, const char* name, uint32_t metaFlags, ScriptArraySlot& slot,
                     C& container, size_t elementSize)
{
    if (!ArrayMemberReadable(transfer, name, slot))
        return false;
    transfer.Transfer(container, name, metaFlags);
    if (CanCreateScriptArray(container.size(), elementSize))
        return true;
    slot.converted = true;
    return false;
}

// What a managed value struct is moved as: the records themselves, the packed colour as bytes.
template <typename T>
using JsonRecordOf = std::conditional_t<std::is_same_v<T, ScriptColor32Record>, ColorRGBA32, T>;

template <typename T>
const T* ElementsOf(const ScriptArraySlot& slot)
{
    return slot.array != nullptr && slot.count > 0
               ? static_cast<const T*>(ScriptingArrayElementAddress(slot.array, 0, sizeof(T)))
               : nullptr;
}

template <typename T>
size_t CountOf(const ScriptArraySlot& slot)
{
    return slot.array != nullptr && slot.count > 0 ? static_cast<size_t>(slot.count) : 0;
}
} // namespace ScriptJsonDetail

template <typename Transfer, typename T>
void TransferJsonValueField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    if (address == nullptr)
        return;
    T value;
    std::memcpy(&value, address, sizeof(T));
    transfer.Transfer(value, field.name, field.metaFlags);
    if constexpr (Transfer::IsReading())
        std::memcpy(address, &value, sizeof(T));
}

template <typename Transfer>
void TransferJsonStringField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    if (address == nullptr)
        return;
    ScriptingStringPtr& string = ScriptFieldTransfer::StringAt(address);
    core::string text;
    if constexpr (Transfer::IsWriting())
    {
        if (string != nullptr)
            text = ScriptingStringToUTF8(string);
        transfer.Transfer(text, field.name);
    }
    else
    {
        transfer.Transfer(text, field.name);
        if (transfer.DidReadLastField())
            string = ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size()));
    }
}

// Numbers, bool, char, enums and the value structs: a JSON array of the values.
template <typename Transfer, typename T>
void TransferJsonValueArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptJsonDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    dynamic_array<T> values(kMemTempAlloc);
    if constexpr (Transfer::IsWriting())
    {
        const size_t count = CountOf<T>(slot);
        values.resize_uninitialized(count);
        if (count != 0)
            std::memcpy(values.data(), ElementsOf<T>(slot), count * sizeof(T));
        transfer.Transfer(values, field.name, field.metaFlags);
    }
    else
    {
        if (!ReadArrayMember(transfer, field.name, field.metaFlags, slot, values, sizeof(T)))
            return;
        StoreScriptArrayElements(slot, field.elementClass, values.data(), values.size());
    }
}

template <typename Transfer>
void TransferJsonStringArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptJsonDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    std::vector<core::string> texts;
    if constexpr (Transfer::IsWriting())
    {
        texts.resize(CountOf<void*>(slot));
        for (size_t i = 0; i < texts.size(); ++i)
            if (ScriptingObjectPtr element = ScriptingArrayGetRef(slot.array, i))
                texts[i] = ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(static_cast<void*>(element)));
        transfer.Transfer(texts, field.name);
    }
    else
    {
        if (!ReadArrayMember(transfer, field.name, 0, slot, texts, sizeof(void*)))
            return;
        if (slot.array == nullptr || slot.count != static_cast<int64_t>(texts.size()))
        {
            slot.array = ScriptingArrayNew(field.elementClass, sizeof(void*), texts.size());
            slot.count = static_cast<int64_t>(texts.size());
        }
        for (size_t i = 0; i < texts.size(); ++i)
            ScriptingArraySetRef(slot.array, i, static_cast<ScriptingObjectPtr>(static_cast<void*>(
                                                    ScriptingStringNewLen(texts[i].data(), static_cast<unsigned>(texts[i].size())))));
    }
}

// AnimationCurve, Gradient, RectOffset, GUIStyle: through a default record, never the object's own.
template <typename Transfer, typename R>
void TransferJsonNativeBackedField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptNativeBackedDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    if (address == nullptr)
        return;
    ScriptingObjectPtr& held = ScriptJsonDetail::ObjectAt(address);
    R record;
    if constexpr (Transfer::IsWriting())
    {
        if (const R* own = RecordOf<R>(held))
            record = *own;
        transfer.Transfer(record, field.name);
    }
    else
    {
        transfer.Transfer(record, field.name);
        if (!transfer.DidReadLastField())
            return;
        if constexpr (kIsGUIStyle<R>)
            KeepOnlyAssignableStyleReferences(record, transfer.GetFlags());
        held = GetOrCreate(held, field.fieldClass);
        CopyInto(held, record);
        if constexpr (kIsGUIStyle<R>)
            InvokeGUIStyleAfterDeserialize(held);
    }
}

template <typename Transfer, typename R>
void TransferJsonNativeBackedArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptNativeBackedDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    std::vector<R> records;
    if constexpr (Transfer::IsWriting())
    {
        GatherNativeRecords(slot, records);
        transfer.Transfer(records, field.name);
    }
    else
    {
        if (!ScriptJsonDetail::ReadArrayMember(transfer, field.name, 0, slot, records, sizeof(void*)))
            return;
        if constexpr (kIsGUIStyle<R>)
            for (R& record : records)
                KeepOnlyAssignableStyleReferences(record, transfer.GetFlags());
        ScatterNativeRecords(slot, field.elementClass, records);
        if constexpr (kIsGUIStyle<R>)
            AfterDeserializeElements(slot);
    }
}

template <typename Transfer>
void TransferJsonObjectReferenceField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    if (address == nullptr)
        return;
    ScriptingObjectPtr& held = ScriptJsonDetail::ObjectAt(address);
    PPtr<Object> pointer = PPtr<Object>::FromInstanceID(Transfer::IsWriting() ? ScriptingObjectToInstanceID(held) : 0);
    transfer.Transfer(pointer, field.name);
    if constexpr (Transfer::IsReading())
        if (transfer.DidReadLastField())
            held = InstanceIDToScriptingObject(pointer.GetInstanceID(), field.fieldClass, transfer.GetFlags());
}

template <typename Transfer>
void TransferJsonObjectReferenceArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    dynamic_array<ScriptReferenceRecord> records(kMemTempAlloc);
    dynamic_array<PPtr<Object>> pointers(kMemTempAlloc);
    if constexpr (Transfer::IsWriting())
    {
        ScriptArrayToInstanceIDs(slot, records);
        pointers.resize_initialized(records.size(), PPtr<Object>());
        for (size_t i = 0; i < records.size(); ++i)
            pointers[i] = PPtr<Object>::FromInstanceID(records[i].instanceID);
        transfer.Transfer(pointers, field.name);
    }
    else
    {
        if (!ScriptJsonDetail::ReadArrayMember(transfer, field.name, 0, slot, pointers, sizeof(void*)))
            return;
        records.resize_initialized(pointers.size(), ScriptReferenceRecord{});
        for (size_t i = 0; i < pointers.size(); ++i)
            records[i].instanceID = pointers[i].GetInstanceID();
        InstanceIDsToScriptArray(slot, field.elementClass, records, transfer.GetFlags());
    }
}

// The JSON choosers: primitives and strings by type code (bool and char add their meta flag).
template <typename Transfer, bool kArray>
SerializationCommandFunction SelectJsonPrimitiveKind(int typeCode, SerializationFieldDescription& description)
{
    if (typeCode == kScriptingTypeBoolean)
        description.metaFlags |= kMetaFlagScriptBool;
    else if (typeCode == kScriptingTypeChar)
        description.metaFlags |= kMetaFlagScriptChar;
    auto value = [](auto zero) -> SerializationCommandFunction {
        using T = decltype(zero);
        if constexpr (kArray)
            return &TransferJsonValueArray<Transfer, T>;
        else
            return &TransferJsonValueField<Transfer, T>;
    };
    switch (typeCode)
    {
    case kScriptingTypeBoolean:
    case kScriptingTypeU1: return value(uint8_t{});
    case kScriptingTypeI1: return value(int8_t{});
    case kScriptingTypeChar:
    case kScriptingTypeU2: return value(uint16_t{});
    case kScriptingTypeI2: return value(int16_t{});
    case kScriptingTypeI4: return value(int32_t{});
    case kScriptingTypeU4: return value(uint32_t{});
    case kScriptingTypeI8: return value(int64_t{});
    case kScriptingTypeU8: return value(uint64_t{});
    case kScriptingTypeR4: return value(float{});
    case kScriptingTypeR8: return value(double{});
    case kScriptingTypeString:
        return kArray ? &TransferJsonStringArray<Transfer> : &TransferJsonStringField<Transfer>;
    default: return nullptr;
    }
}

// The value structs, the native-backed classes (GUIStyle when the GUI module reports it) and
// references to engine objects, by class.
template <typename Transfer, bool kArray>
SerializationCommandFunction SelectJsonBuiltinKind(ScriptingClassHandle klass, int typeCode, bool& hasReferences)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (common == nullptr || klass == nullptr)
        return nullptr;
    auto value = [](auto record) -> SerializationCommandFunction {
        using T = ScriptJsonDetail::JsonRecordOf<decltype(record)>;
        if constexpr (kArray)
            return &TransferJsonValueArray<Transfer, T>;
        else
            return &TransferJsonValueField<Transfer, T>;
    };
    auto backed = [](auto* record) -> SerializationCommandFunction {
        using R = std::remove_pointer_t<decltype(record)>;
        if constexpr (kArray)
            return &TransferJsonNativeBackedArray<Transfer, R>;
        else
            return &TransferJsonNativeBackedField<Transfer, R>;
    };
    if (klass == common->vector3) return value(Vector3f{});
    if (klass == common->vector2) return value(Vector2f{});
    if (klass == common->vector4) return value(Vector4f{});
    if (klass == common->quaternion) return value(Quaternionf{});
    if (klass == common->rect) return value(Rectf{});
    if (klass == common->matrix4x4) return value(Matrix4x4f{});
    if (klass == common->bounds) return value(AABB{});
    if (klass == common->color) return value(ColorRGBAf{});
    if (klass == common->color32) return value(ScriptColor32Record{});
    if (klass == common->layerMask) return value(BitField{});
    if (klass == common->animationCurve) return backed(static_cast<AnimationCurve*>(nullptr));
    if (klass == common->gradient) return backed(static_cast<Gradient*>(nullptr));
    if (klass == common->rectOffset) return backed(static_cast<RectOffset*>(nullptr));
    if (klass == GetGUIStyleScriptingClass())
    {
        hasReferences = true;
        return backed(static_cast<GUIStyle*>(nullptr));
    }
    if (ScriptingClassIsEnum(klass) || typeCode != kScriptingTypeClass ||
        !ScriptingClassIsOrDerivesFrom(klass, common->engineObject))
        return nullptr;
    hasReferences = true;
    return kArray ? &TransferJsonObjectReferenceArray<Transfer> : &TransferJsonObjectReferenceField<Transfer>;
}
