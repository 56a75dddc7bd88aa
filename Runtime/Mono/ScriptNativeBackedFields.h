#pragma once
// Script fields of the managed classes that wrap an engine record: RectOffset, Gradient,
// AnimationCurve and GUIStyle. The managed object keeps its record's address in its first
// instance field; records are never shared, always copied. Every transfer goes through a
// temporary record (or a temporary vector of records) that starts as the default record, so a
// null field writes the default and a tolerant read fills what the stored data lacks with the
// defaults, not with the object's previous values. Reads store a new object into a null field
// or element; GUIStyle objects then get "InternalOnAfterDeserialize". Under the remap transfer
// only GUIStyle has references (its backgrounds and font).
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptRecordArray.h"

#include <type_traits>
#include <vector>

// The managed GUIStyle class the immediate-mode GUI module reports; null without the module.
ScriptingClassHandle GetGUIStyleScriptingClass();
// Calls "InternalOnAfterDeserialize" (any parameter count, found in the module's GUIStyle class
// or its bases) on the object; nothing for null or without the method; exceptions are logged.
void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr object);
// The record address a native-backed object keeps in its first instance field.
void* GetNativeRecordAddress(ScriptingObjectPtr object);
// A new object of the class with its default constructor run (an exception is logged and the
// object used anyway); not stored anywhere.
ScriptingObjectPtr NewNativeBackedObject(ScriptingClassHandle klass);

// The fewest bytes a stored record takes, which a count read from a stream is checked against.
template <>
struct ScriptRecords::StoredSize<AnimationCurve>
{
    static constexpr size_t kBytes = 4 + 3 * 4; // an empty key array, the three ints
};
template <>
struct ScriptRecords::StoredSize<GUIStyle>
{
    // Empty name, 8 states, 4 offsets, font, 3 ints, 2 bools and padding, 2 ints, the offset,
    // 2 floats, 2 bools and padding.
    static constexpr size_t kBytes = 4 + 8 * 28 + 4 * 16 + 12 + 12 + 4 + 8 + 8 + 8 + 4;
};
template <>
struct ScriptRecords::StoredSize<Gradient>
{
    static constexpr size_t kBytes = 8 * 4 + 8 * 2 + 8 * 2 + 4 + 4;
};
template <>
struct ScriptRecords::StoredSize<RectOffset>
{
    static constexpr size_t kBytes = 16;
};

namespace ScriptNativeBackedDetail
{
template <typename R>
inline constexpr bool kIsGUIStyle = std::is_same_v<R, GUIStyle>;

// The record of a non-null object; null when its constructor left none.
template <typename R>
R* RecordOf(ScriptingObjectPtr object)
{
    return object != nullptr ? static_cast<R*>(GetNativeRecordAddress(object)) : nullptr;
}

// The object the field holds, or a new one of the element class (not stored).
inline ScriptingObjectPtr GetOrCreate(ScriptingObjectPtr held, ScriptingClassHandle klass)
{
    return held != nullptr ? held : NewNativeBackedObject(klass);
}

template <typename R>
void CopyInto(ScriptingObjectPtr object, const R& record)
{
    if (R* own = RecordOf<R>(object))
        *own = record;
}

// One record read by the tolerant reader, from a stored node of any type name.
template <typename R>
void SafeReadRecord(SafeReadTransfer& transfer, const char* name, const char* typeName, R& record)
{
    SafeReadTransfer::ConversionFunction conversion = nullptr;
    if (transfer.BeginTransfer(name, typeName, &conversion, true) == SafeReadTransfer::kFieldAbsent)
        return;
    ScriptRecords::ReadChildren(transfer, record);
    transfer.EndTransfer();
}

// Every element's record, null elements as default records.
template <typename R>
void GatherNativeRecords(const ScriptArraySlot& slot, std::vector<R>& records)
{
    const size_t count = slot.array != nullptr && slot.count > 0 ? static_cast<size_t>(slot.count) : 0;
    records.assign(count, R());
    for (size_t i = 0; i < count; ++i)
        if (const R* own = RecordOf<R>(ScriptingArrayGetRef(slot.array, i)))
            records[i] = *own;
}

// The slot gets an array of the element class with one object per record (the same array when
// the count matches), null elements replaced by new objects, and each record copied in.
template <typename R>
void ScatterNativeRecords(ScriptArraySlot& slot, ScriptingClassHandle elementClass, const std::vector<R>& records)
{
    if (slot.array == nullptr || slot.count != static_cast<int64_t>(records.size()))
    {
        slot.array = ScriptingArrayNew(elementClass, sizeof(void*), records.size());
        slot.count = static_cast<int64_t>(records.size());
    }
    for (size_t i = 0; i < records.size(); ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetRef(slot.array, i);
        if (element == nullptr)
        {
            element = NewNativeBackedObject(elementClass);
            ScriptingArraySetRef(slot.array, i, element);
        }
        CopyInto(element, records[i]);
    }
}

inline void AfterDeserializeElements(const ScriptArraySlot& slot)
{
    const size_t count = slot.array != nullptr && slot.count > 0 ? static_cast<size_t>(slot.count) : 0;
    for (size_t i = 0; i < count; ++i)
        InvokeGUIStyleAfterDeserialize(ScriptingArrayGetRef(slot.array, i));
}
} // namespace ScriptNativeBackedDetail

template <typename Transfer, typename R>
void TransferScriptNativeBackedField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptNativeBackedDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    auto* reference = static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(field.offset));
    R record;
    if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
        transfer.Transfer(record, field.name, field.metaFlags);
    else if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        if (reference != nullptr)
            if (const R* own = RecordOf<R>(GetOrCreate(*reference, field.elementClass)))
                record = *own;
        transfer.Transfer(record, field.name);
    }
    else
    {
        ScriptingObjectPtr object = nullptr;
        if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
        {
            SafeReadRecord(transfer, field.name, R::GetTypeString(), record);
            if (!transfer.DidReadLastField())
                return; // absent: the field and its object stay as they are
        }
        else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        {
            static_assert(kIsGUIStyle<R>, "only styles hold references");
            if (reference != nullptr)
                object = GetOrCreate(*reference, field.elementClass);
            if (const R* own = RecordOf<R>(object))
                record = *own;
            if (field.metaFlags != 0)
                transfer.PushMetaFlag(field.metaFlags);
            record.Transfer(transfer);
            if (field.metaFlags != 0)
                transfer.PopMetaFlag();
        }
        else
        {
            static_assert(ScriptFieldTransfer::kIsStreamRead<Transfer>);
            transfer.Transfer(record, field.name);
        }
        if (reference == nullptr)
            return;
        if (object == nullptr)
            object = GetOrCreate(*reference, field.elementClass);
        CopyInto(object, record);
        *reference = object;
        if constexpr (kIsGUIStyle<R> && !std::is_same_v<Transfer, RemapTransfer>)
            InvokeGUIStyleAfterDeserialize(object);
    }
}

template <typename Transfer, typename R>
void TransferScriptNativeBackedArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptNativeBackedDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    std::vector<R> records;
    if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(field.name, SerializeTraits::kArrayContainerTypeName, &records, field.metaFlags);
        TransferRecordArray(transfer, records);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        GatherNativeRecords(slot, records);
        TransferRecordArray(transfer, records);
    }
    else
    {
        if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
        {
            SafeReadTransfer::ConversionFunction conversion = nullptr;
            if (transfer.BeginTransfer(field.name, SerializeTraits::kArrayContainerTypeName, &conversion, true) ==
                SafeReadTransfer::kFieldAbsent)
                return; // absent: the array stays as it is
            TransferRecordArray(transfer, records);
            transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        {
            static_assert(kIsGUIStyle<R>, "only styles hold references");
            GatherNativeRecords(slot, records);
            if (field.metaFlags != 0)
                transfer.PushMetaFlag(field.metaFlags);
            for (R& record : records)
                record.Transfer(transfer);
            if (field.metaFlags != 0)
                transfer.PopMetaFlag();
        }
        else
        {
            static_assert(ScriptFieldTransfer::kIsStreamRead<Transfer>);
            TransferRecordArray(transfer, records);
        }
        ScatterNativeRecords(slot, field.elementClass, records);
        if constexpr (kIsGUIStyle<R> && !std::is_same_v<Transfer, RemapTransfer>)
            AfterDeserializeElements(slot);
    }
}

// The native-backed kind of the class, by identity: AnimationCurve, Gradient, RectOffset, then
// GUIStyle when the immediate-mode GUI module reports its class (has-references set). Under the
// remap transfer only GUIStyle has a kind.
template <typename Transfer, bool kArray>
SerializationCommandFunction SelectScriptNativeBackedKind(ScriptingClassHandle klass, const CommonScriptingClasses& common,
                                                          bool& hasReferences)
{
    if (klass == nullptr)
        return nullptr;
    auto kind = [](auto* record) -> SerializationCommandFunction {
        using R = std::remove_pointer_t<decltype(record)>;
        if constexpr (std::is_same_v<Transfer, RemapTransfer> && !std::is_same_v<R, GUIStyle>)
            return &ScriptFieldTransfer::DoNothing<Transfer>;
        else if constexpr (kArray)
            return &TransferScriptNativeBackedArray<Transfer, R>;
        else
            return &TransferScriptNativeBackedField<Transfer, R>;
    };
    if (klass == common.animationCurve)
        return kind(static_cast<AnimationCurve*>(nullptr));
    if (klass == common.gradient)
        return kind(static_cast<Gradient*>(nullptr));
    if (klass == common.rectOffset)
        return kind(static_cast<RectOffset*>(nullptr));
    if (klass == GetGUIStyleScriptingClass())
    {
        hasReferences = true;
        return kind(static_cast<GUIStyle*>(nullptr));
    }
    return nullptr;
}
