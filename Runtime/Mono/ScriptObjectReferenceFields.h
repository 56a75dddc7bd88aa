#pragma once
// Script fields that reference engine objects (components, assets, other scripts) through their
// managed wrappers. They are stored as persistent pointers: "m_FileID" and "m_PathID", under a
// node named after the field's class ("PPtr<$Transform>"). Wrappers turn into instance ids on
// the way out and back into wrappers, loading on demand, on the way in; a stored reference to
// an object the field cannot hold reads as null.
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptRecordArray.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"

#include <type_traits>

// "PPtr<$" + the class's simple name + ">"; the bare "PPtr<$>" without a class. Any length.
core::string ScriptObjectReferenceTypeName(ScriptingClassHandle klass);
inline constexpr const char* kAnyScriptObjectReferenceTypeName = "PPtr<$>";

// The wrapper of the object with the id, or null: for 0, for an object that cannot be had, and
// for one whose class is not the field class or derived from it. Under kLoadedByPersistentManager
// the object comes from the id map or the persistent manager's load in progress, never from a
// plain dereference.
ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID id, ScriptingClassHandle fieldClass, uint32_t transferFlags);

// One element of a reference array while it is transferred: the instance id, then the 8 bytes
// the stream form of a path id takes.
struct ScriptReferenceRecord
{
    InstanceID instanceID = 0;
    uint8_t unused[8] = {};

    static constexpr const char* GetTypeString() { return kAnyScriptObjectReferenceTypeName; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Object> pointer = PPtr<Object>::FromInstanceID(instanceID);
        pointer.Transfer(transfer);
        if constexpr (TransferFunction::IsReading())
            instanceID = pointer.GetInstanceID();
    }
};
static_assert(sizeof(ScriptReferenceRecord) == 12);

void ScriptArrayToInstanceIDs(const ScriptArraySlot& slot, dynamic_array<ScriptReferenceRecord>& records);
// The slot gets an array of the element class with one element per record (the same array when
// the count matches), each element resolved from its id.
void InstanceIDsToScriptArray(ScriptArraySlot& slot, ScriptingClassHandle elementClass,
                              const dynamic_array<ScriptReferenceRecord>& records, uint32_t transferFlags);

namespace ScriptReferenceFieldDetail
{
inline ScriptingObjectPtr* ReferenceAt(void* address)
{
    return static_cast<ScriptingObjectPtr*>(address);
}

// The remap transfer's answer for the id, kept only with write-back.
inline InstanceID RemapInstanceID(RemapTransfer& transfer, InstanceID id)
{
    const InstanceID remapped = transfer.Remap(id);
    return transfer.GetWriteBack() ? remapped : id;
}
} // namespace ScriptReferenceFieldDetail

template <typename Transfer>
void TransferScriptObjectReferenceField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptReferenceFieldDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptingObjectPtr* reference = ReferenceAt(context.instance.FieldAddress(field.offset));
    const uint32_t flags = transfer.GetFlags();
    if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        const core::string type = ScriptObjectReferenceTypeName(field.elementClass);
        PPtr<Object> shape;
        transfer.BeginTransfer(field.name, type.c_str(), reference, field.metaFlags);
        shape.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        PPtr<Object> pointer = PPtr<Object>::FromInstanceID(
            reference != nullptr ? ScriptingObjectToInstanceID(*reference) : 0);
        pointer.Transfer(transfer);
    }
    else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
    {
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        const int result = transfer.BeginTransfer(field.name, kAnyScriptObjectReferenceTypeName, &conversion, true);
        if (result == SafeReadTransfer::kFieldAbsent)
            return; // an absent field keeps its reference
        // Leniently begun, so a reference stored under any class's name is read as it is.
        PPtr<Object> pointer;
        if (result > 0)
            pointer.Transfer(transfer);
        transfer.EndTransfer();
        if (reference != nullptr)
            *reference = InstanceIDToScriptingObject(pointer.GetInstanceID(), field.elementClass, flags);
    }
    else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
    {
        InstanceID id = reference != nullptr ? ScriptingObjectToInstanceID(*reference) : 0;
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        id = RemapInstanceID(transfer, id);
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
        // Re-resolved also without write-back, which may load the object.
        if (reference != nullptr)
            *reference = InstanceIDToScriptingObject(id, field.elementClass, flags);
    }
    else
    {
        static_assert(ScriptFieldTransfer::kIsStreamRead<Transfer>);
        PPtr<Object> pointer;
        pointer.Transfer(transfer);
        if (reference != nullptr)
            *reference = InstanceIDToScriptingObject(pointer.GetInstanceID(), field.elementClass, flags);
    }
}

template <typename Transfer>
void TransferScriptObjectReferenceArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    using namespace ScriptReferenceFieldDetail;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationFieldDescription& field = command.description;
    ScriptArraySlot& slot = *context.arraySlot;
    const uint32_t flags = transfer.GetFlags();
    dynamic_array<ScriptReferenceRecord> records(kMemTempAlloc);
    if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        const core::string type = ScriptObjectReferenceTypeName(field.elementClass);
        PPtr<Object> shape;
        transfer.BeginTransfer(field.name, SerializeTraits::kArrayContainerTypeName, &records, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        transfer.BeginTransfer("data", type.c_str(), nullptr, kNoTransferMetaFlags);
        shape.Transfer(transfer);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        ScriptArrayToInstanceIDs(slot, records);
        TransferRecordArray(transfer, records);
    }
    else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
    {
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        const int result = transfer.BeginTransfer(field.name, SerializeTraits::kArrayContainerTypeName, &conversion,
                                                  true);
        if (result == SafeReadTransfer::kFieldAbsent)
            return; // an absent array keeps its references
        if (result > 0)
            TransferRecordArray(transfer, records);
        transfer.EndTransfer();
        InstanceIDsToScriptArray(slot, field.elementClass, records, flags);
    }
    else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
    {
        ScriptArrayToInstanceIDs(slot, records);
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        for (ScriptReferenceRecord& record : records)
            record.instanceID = RemapInstanceID(transfer, record.instanceID);
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
        // The count is unchanged, so the array stays; every element is resolved again.
        InstanceIDsToScriptArray(slot, field.elementClass, records, flags);
    }
    else
    {
        static_assert(ScriptFieldTransfer::kIsStreamRead<Transfer>);
        TransferRecordArray(transfer, records);
        InstanceIDsToScriptArray(slot, field.elementClass, records, flags);
    }
}

// The reference kind for a class deriving from the engine's Object; null otherwise.
template <typename Transfer, bool kArray>
SerializationCommandFunction SelectScriptObjectReferenceKind(ScriptingClassHandle klass, int typeCode,
                                                             const CommonScriptingClasses& common)
{
    if (typeCode != kScriptingTypeClass || klass == nullptr || common.engineObject == nullptr ||
        !ScriptingClassIsOrDerivesFrom(klass, common.engineObject))
        return nullptr;
    if constexpr (kArray)
        return &TransferScriptObjectReferenceArray<Transfer>;
    else
        return &TransferScriptObjectReferenceField<Transfer>;
}
