/*
 * Copies numbers, strings and arrays of them between script instances and the six transfer
 * classes. A chooser first maps a type code to a callback and may add a meta flag to the
 * description; the callback, when run, takes the transfer and the field address or array slot from
 * the execution context. Inside a callback, compile-time branches on the transfer class select the
 * work, so writing, reading and type tree layout of a kind sit side by side. Those branches must
 * agree on element width, order and alignment, or data that was written cannot be read back.
 */
#pragma once
// The field callbacks of the primitive kinds and of strings, single and as array elements, for
// each transfer class, and the choosers that pick one by the runtime's type code. Values move
// between the managed object's memory and the transfer as raw bytes; arrays move as blocks.
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstring>
#include <type_traits>
#include <vector>

// Ties a transfer class to its command key at compile time, so templates that know only the class
// can find the key.
template <> struct SerializationTransferKey<StreamReadTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeyStreamRead; };
template <> struct SerializationTransferKey<SwappedStreamReadTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeySwappedStreamRead; };
template <> struct SerializationTransferKey<StreamWriteTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeyStreamWrite; };
template <> struct SerializationTransferKey<SafeReadTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeySafeRead; };
template <> struct SerializationTransferKey<TypeTreeTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeyTypeTree; };
template <> struct SerializationTransferKey<RemapTransfer> { static constexpr SerializationCommandKey kKey = kSerializationKeyRemap; };

namespace ScriptFieldTransfer
{
// Covers both byte orders of the plain stream read, which share a branch in the callbacks.
// SafeReadTransfer is left out because it looks fields up by name and may find them absent.
template <typename Transfer>
constexpr bool kIsStreamRead = std::is_same_v<Transfer, StreamReadTransfer> ||
                               std::is_same_v<Transfer, SwappedStreamReadTransfer>;

// Values below 4 bytes are followed by alignment; bool and char are stored as their bytes.
template <typename T>
constexpr uint32_t AlignFlagFor()
{
    // The 1- and 2-byte types give the flag; 4- and 8-byte types such as float and int64_t give 0.
    return sizeof(T) < 4 ? static_cast<uint32_t>(kMetaFlagAlignBytes) : 0u;
}

// Returns a reference so that callers can read the string or assign a new one in place. The
// address must not be null; the callers test it first.
inline ScriptingStringPtr& StringAt(void* address)
{
    return *static_cast<ScriptingStringPtr*>(address);
}

// Stands for a kind that is supported but has nothing to remap. A chooser returns it where null
// would mean an unknown type code.
template <typename Transfer>
void DoNothing(const SerializationCommand&, SerializationExecutionContext&)
{
}
} // namespace ScriptFieldTransfer

template <typename Transfer, typename T>
void TransferScriptPrimitiveField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptFieldTransfer;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    // Without an address a zero is written, or the stored value is read and dropped, so the
    // transfer still handles the field and the ones after it stay in step. With an address the
    // local starts as the field's current value, so a read that leaves it untouched puts the same
    // value back.
    T value{};
    if (address != nullptr)
        std::memcpy(&value, address, sizeof(T));
    // Numbers hold no ids. The chooser hands out DoNothing for remapping, but its switch still
    // names this instantiation, so it has to compile.
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return;
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        // The field itself, so that the layout records where the value lives in the instance
        // (animation binds script fields by those offsets).
        T& laidOut = address != nullptr ? *static_cast<T*>(address) : value;
        // A bool field arrives here as uint8_t: its node gets the script bool flag set by the
        // chooser and, as 1 is below 4, the alignment flag. The stream branches below pass the
        // alignment flag alone.
        transfer.Transfer(laidOut, field.name, field.metaFlags | AlignFlagFor<T>());
    }
    else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
        transfer.Transfer(value, field.name);
    else
        transfer.Transfer(value, field.name, AlignFlagFor<T>());
    if constexpr (Transfer::IsReading())
        if (address != nullptr)
            std::memcpy(address, &value, sizeof(T));
}

template <typename Transfer>
void TransferScriptStringField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptFieldTransfer;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    // Stays empty when a write has no address, so an empty string is still written and the
    // following fields keep their place.
    core::string text;
    if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        if (address != nullptr)
            text = ScriptingStringToUTF8(StringAt(address));
        // Text can have any length, so alignment is asked for every time instead of being derived
        // from a type's size.
        transfer.Transfer(text, field.name, kMetaFlagAlignBytes);
    }
    else if constexpr (kIsStreamRead<Transfer>)
    {
        transfer.Transfer(text, field.name, kMetaFlagAlignBytes);
        // The field is pointed at a new managed string. The old one is not edited, so other
        // references to it keep their text.
        if (address != nullptr)
            StringAt(address) = ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size()));
    }
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
        transfer.Transfer(text, field.name, field.metaFlags | kMetaFlagAlignBytes);
    else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
    {
        // DidReadLastField refers to the latest transfer, so it has to be asked before another
        // field is transferred.
        transfer.Transfer(text, field.name);
        // An absent field keeps the script's string.
        if (transfer.DidReadLastField() && address != nullptr)
            StringAt(address) = ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size()));
    }
}

// The slot receives a managed array of the element class holding the values.
template <typename T>
void StoreScriptArrayElements(ScriptArraySlot& slot, ScriptingClassHandle elementClass, const T* values, size_t count)
{
    // An array of matching length is overwritten in place, so other references to it see the new
    // values. With 3 elements in the slot, 3 values reuse the array and 5 values allocate another.
    // A null slot with 0 values gets an array of length 0.
    if (slot.array == nullptr || slot.count != static_cast<int64_t>(count))
    {
        slot.array = ScriptingArrayNew(elementClass, sizeof(T), count);
        // The count has to change together with the array: the write branches and the length test
        // above take it from the slot, not from the array.
        slot.count = static_cast<int64_t>(count);
    }
    // An empty array has no element 0 to address. The raw copy suits plain numbers only; arrays of
    // references are filled through ScriptingArraySetRef instead.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(slot.array, 0, sizeof(T)), values, count * sizeof(T));
}

template <typename Transfer, typename T>
void TransferScriptPrimitiveArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptFieldTransfer;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return;
    else if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        // The layout is an int32 count, the elements as one block, then alignment if an element is
        // below 4 bytes. Three uint16_t values give 4 bytes of count, 6 bytes of data and an
        // Align. A null array is written as count 0, just like an empty one, so it reads back as
        // an empty array.
        const int32_t count = slot.array != nullptr ? static_cast<int32_t>(slot.count) : 0;
        transfer.TransferBasicData(count);
        if (count > 0)
            transfer.WriteDirect(ScriptingArrayElementAddress(slot.array, 0, sizeof(T)), count * sizeof(T));
        if (sizeof(T) < 4)
            transfer.Align();
    }
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        // The layout depends on the element type alone, so an empty array is enough and the slot
        // is not looked at.
        dynamic_array<T> shape(kMemTempAlloc);
        transfer.Transfer(shape, field.name, field.metaFlags | AlignFlagFor<T>());
    }
    else
    {
        // The readers bound the stored count by the bytes left before sizing anything.
        dynamic_array<T> values(kMemTempAlloc);
        // The values land in the temporary array first; the slot is not touched until the transfer
        // has returned.
        if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
            transfer.Transfer(values, field.name);
        else
            transfer.Transfer(values, field.name, AlignFlagFor<T>());
        // Also for a field absent from tolerant data: the field then holds an empty array.
        StoreScriptArrayElements(slot, command.description.elementClass, values.data(), values.size());
    }
}

template <typename Transfer>
void TransferScriptStringArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptFieldTransfer;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return;
    else if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        // A null array is stored as count 0 here too, and the loop is then skipped.
        const int32_t count = slot.array != nullptr ? static_cast<int32_t>(slot.count) : 0;
        transfer.TransferBasicData(count);
        for (int32_t i = 0; i < count; ++i)
        {
            // Array elements come back as general object references; the cast through void* turns
            // one into a string reference.
            const core::string text = ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(
                static_cast<void*>(ScriptingArrayGetRef(slot.array, i))));
            TransferString_Write(text.data(), text.size(), transfer.GetCachedWriter());
            // Alignment follows each string, not just the last, since any of them can end at an
            // odd position. The stream read aligns at the same points.
            transfer.Align();
        }
    }
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        // The nodes are spelled out by hand: the field, then "Array", then "data". The tolerant
        // read below asks for the same names in the same nesting, so a change here has to be made
        // there as well.
        transfer.BeginTransfer(field.name, "vector", nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        core::string element;
        transfer.Transfer(element, "data", kMetaFlagAlignBytes);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else
    {
        // Engine arrays hold only trivially copyable elements.
        std::vector<core::string> texts;
        // Stays true for plain streams, which have no notion of an absent field; only the tolerant
        // read can clear it.
        bool store = true;
        if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
        {
            SafeReadTransfer::ConversionFunction conversion = nullptr;
            const int result = transfer.BeginTransfer(field.name, "vector", &conversion, true);
            // The only path that skips EndTransfer. Every other result, even one that reads no
            // elements, goes on to close the field.
            if (result == SafeReadTransfer::kFieldAbsent)
                return; // an absent field keeps the script's array
            int32_t count = 0;
            // The array is opened only if the field's result is positive, and EndArrayTransfer
            // runs only if the opening succeeded, so begin and end calls stay paired.
            if (result > 0 && transfer.BeginArrayTransfer("Array", "Array", count))
            {
                texts.resize(static_cast<size_t>(count));
                for (core::string& text : texts)
                    transfer.Transfer(text, "data");
                transfer.EndArrayTransfer();
            }
            transfer.EndTransfer();
            // A field that was found can still be reported as not read; the script then keeps its
            // array.
            store = transfer.DidReadLastField();
        }
        else
        {
            CachedStreamReader& reader = transfer.GetCachedReader();
            // The count and the strings have to be read in the same byte order, so the swap
            // argument here and the branch in the loop test the same transfer class.
            const uint32_t count = ReadCheckedCount(reader, std::is_same_v<Transfer, SwappedStreamReadTransfer>, 4);
            texts.resize(count);
            for (core::string& text : texts)
            {
                if constexpr (std::is_same_v<Transfer, SwappedStreamReadTransfer>)
                    TransferString_ReadSwapped(text, reader);
                else
                    TransferString_Read(text, reader);
                // Matches the Align after each written string. Without it the next string would be
                // read starting in the padding.
                transfer.Align();
            }
        }
        if (!store)
            return;
        // The same reuse rule as in StoreScriptArrayElements: only a null array or a different
        // length leads to an allocation. The element size is that of a pointer because the array
        // holds references.
        if (slot.array == nullptr || slot.count != static_cast<int64_t>(texts.size()))
        {
            slot.array = ScriptingArrayNew(command.description.elementClass, sizeof(void*), texts.size());
            slot.count = static_cast<int64_t>(texts.size());
        }
        // Each text becomes a new managed string, set one by one as a reference. In a reused array
        // this replaces the elements and leaves the old string objects unchanged.
        for (size_t i = 0; i < texts.size(); ++i)
            ScriptingArraySetRef(slot.array, i, static_cast<ScriptingObjectPtr>(static_cast<void*>(
                                                     ScriptingStringNewLen(texts[i].data(), static_cast<unsigned>(texts[i].size())))));
    }
}

// The callback of a primitive or string type code, or null; bool and char add their meta flag.
template <typename Transfer>
SerializationCommandFunction SelectPrimitiveFieldCallback(int typeCode, SerializationFieldDescription& description)
{
    // Bool shares the uint8_t callback with U1, and char shares the uint16_t one with U2, so the
    // flag is what still tells them apart. It is set in the caller's description; a copy taken
    // before this call lacks it.
    if (typeCode == kScriptingTypeBoolean)
        description.metaFlags |= kMetaFlagScriptBool;
    else if (typeCode == kScriptingTypeChar)
        description.metaFlags |= kMetaFlagScriptChar;
    // The range test stands in for the switch's list, so it holds only while no other kind has a
    // code between boolean and string. The switch is not in an else branch and is therefore
    // compiled for RemapTransfer too, though never reached.
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return typeCode >= kScriptingTypeBoolean && typeCode <= kScriptingTypeString
                   ? &ScriptFieldTransfer::DoNothing<Transfer>
                   : nullptr;
    switch (typeCode)
    {
    case kScriptingTypeBoolean:
    case kScriptingTypeU1: return &TransferScriptPrimitiveField<Transfer, uint8_t>;
    case kScriptingTypeI1: return &TransferScriptPrimitiveField<Transfer, int8_t>;
    case kScriptingTypeChar:
    case kScriptingTypeU2: return &TransferScriptPrimitiveField<Transfer, uint16_t>;
    case kScriptingTypeI2: return &TransferScriptPrimitiveField<Transfer, int16_t>;
    case kScriptingTypeI4: return &TransferScriptPrimitiveField<Transfer, int32_t>;
    case kScriptingTypeU4: return &TransferScriptPrimitiveField<Transfer, uint32_t>;
    case kScriptingTypeI8: return &TransferScriptPrimitiveField<Transfer, int64_t>;
    case kScriptingTypeU8: return &TransferScriptPrimitiveField<Transfer, uint64_t>;
    case kScriptingTypeR4: return &TransferScriptPrimitiveField<Transfer, float>;
    case kScriptingTypeR8: return &TransferScriptPrimitiveField<Transfer, double>;
    case kScriptingTypeString: return &TransferScriptStringField<Transfer>;
    // Codes of other kinds, such as kScriptingTypeClass, end here. Null leaves them to choosers
    // like SelectScriptObjectReferenceKind.
    default: return nullptr;
    }
}

template <typename Transfer>
SerializationCommandFunction SelectPrimitiveArrayCallback(int typeCode, SerializationFieldDescription& description)
{
    // The type code is the element's, not the array's: a bool array comes in as
    // kScriptingTypeBoolean and gets the uint8_t array callback.
    if (typeCode == kScriptingTypeBoolean)
        description.metaFlags |= kMetaFlagScriptBool;
    else if (typeCode == kScriptingTypeChar)
        description.metaFlags |= kMetaFlagScriptChar;
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        return typeCode >= kScriptingTypeBoolean && typeCode <= kScriptingTypeString
                   ? &ScriptFieldTransfer::DoNothing<Transfer>
                   : nullptr;
    // The chosen type must have the managed element's exact size. Elements move as one block of
    // count * sizeof(T) bytes, so a wrong width would misplace every element after the first.
    switch (typeCode)
    {
    case kScriptingTypeBoolean:
    case kScriptingTypeU1: return &TransferScriptPrimitiveArray<Transfer, uint8_t>;
    case kScriptingTypeI1: return &TransferScriptPrimitiveArray<Transfer, int8_t>;
    case kScriptingTypeChar:
    case kScriptingTypeU2: return &TransferScriptPrimitiveArray<Transfer, uint16_t>;
    case kScriptingTypeI2: return &TransferScriptPrimitiveArray<Transfer, int16_t>;
    case kScriptingTypeI4: return &TransferScriptPrimitiveArray<Transfer, int32_t>;
    case kScriptingTypeU4: return &TransferScriptPrimitiveArray<Transfer, uint32_t>;
    case kScriptingTypeI8: return &TransferScriptPrimitiveArray<Transfer, int64_t>;
    case kScriptingTypeU8: return &TransferScriptPrimitiveArray<Transfer, uint64_t>;
    case kScriptingTypeR4: return &TransferScriptPrimitiveArray<Transfer, float>;
    case kScriptingTypeR8: return &TransferScriptPrimitiveArray<Transfer, double>;
    case kScriptingTypeString: return &TransferScriptStringArray<Transfer>;
    default: return nullptr;
    }
}
