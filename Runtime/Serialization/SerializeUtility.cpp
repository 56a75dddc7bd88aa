/*
 * Moves one object's serialized state to and from a memory buffer by handing the object a transfer
 * and letting its VirtualTransfer walk the fields. The stream holds bare values without names, so
 * writer and reader must agree on flags and layout. CopySerialized builds on the other operations:
 * it compares types, and sometimes generated trees, before it writes the source and reads those
 * bytes into the destination.
 */
#include "Runtime/Serialization/SerializeUtility.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/ScriptingSerialization.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

namespace
{
// Selects the script wording of the mismatch message and the script instance region in
// GenerateTypeTree.
constexpr int32_t kMonoBehaviourClassID = 114;
}

void ReportSerializationLayoutMismatch(int32_t classID, size_t storedSize, size_t bytesRead,
                                       const Object& object)
{
    if (classID != kMonoBehaviourClassID)
    {
        // The text reverses the parameter order: storedSize 16 and bytesRead 20 print "Read 20
        // bytes but expected 16 bytes".
        ErrorString(Format(
            "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
            PersistentIDToClassName(classID), static_cast<int>(bytesRead), static_cast<int>(storedSize)));
        return;
    }
    core::string scriptName = kUnknownScriptName;
    if (const char* className = GetScriptClassName(&object))
        scriptName = Format("probably %s?", className);
    ErrorString(Format(
        "A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but "
        "expected %d bytes)\nDid you #ifdef NIMBO_EDITOR a section of your serialized properties in any "
        "of your scripts?",
        scriptName.c_str(), static_cast<int>(bytesRead), static_cast<int>(storedSize)));
}

void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader source(buffer);
    StreamReadTransfer transfer(flags, object.GetMemoryLabel());
    transfer.SetupRead(source, 0, buffer.size());
    object.VirtualTransfer(transfer);
    // Only a read past the end is reported, not unread bytes, and by then the object's fields have
    // already been changed.
    if (EndOfRequestedBytes(transfer.GetCachedReader()) > buffer.size())
        ErrorString("Error while reading serialized data.");
}

void WriteObjectToBuffer(dynamic_array<uint8_t>& buffer, Object& object, uint32_t flags)
{
    buffer.clear_dealloc();
    MemoryCacheWriter sink(buffer);
    StreamWriteTransfer transfer(flags);
    transfer.SetupWrite(sink);
    object.VirtualTransfer(transfer);
    // Taken before CompleteWriting, so the finished buffer can be checked against where the
    // transfer stopped.
    const size_t position = transfer.GetCachedWriter().GetPosition();
    if (!transfer.CompleteWriting() || buffer.size() != position)
        ErrorString("Error while writing serialized data.");
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.CopyFrom(TypeTree(kMemTypeTree));
    const TypeRecord* type = object.GetTypeRecord();
    TypeTreeTransfer transfer(tree, flags, &object, type != nullptr ? static_cast<size_t>(type->size) : 0);
    if (type != nullptr && type->persistentTypeID == kMonoBehaviourClassID)
    {
        // The region must be set before VirtualTransfer, which does the walk that builds the tree.
        const ScriptInstanceRegion region = GetScriptInstanceRegion(&object);
        transfer.SetScriptInstanceRegion(region.data, region.size);
    }
    object.VirtualTransfer(transfer);
}

void CopySerialized(Object& source, Object& destination)
{
    if (source.GetRuntimeTypeIndex() != destination.GetRuntimeTypeIndex())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Equal type indices do not prove equal layouts here, so both trees are generated with the
    // same flags as the copy and compared before the destination is touched.
    if (source.HasPerInstanceTypeTree())
    {
        TypeTree sourceTree(kMemTypeTree), destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kSkipOwnerReferences);
        GenerateTypeTree(destination, destinationTree, kSkipOwnerReferences);
        if (!IsTypeTreeEqual(sourceTree, destinationTree))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(buffer, source, kSkipOwnerReferences);
    ReadObjectFromBuffer(destination, buffer, kSkipOwnerReferences);
    // Both calls follow the read, so they see the copied values; they run even if the read logged
    // an error.
    destination.CheckConsistency();
    destination.AwakeFromLoad(kDefaultAwakeFromLoad);
}
