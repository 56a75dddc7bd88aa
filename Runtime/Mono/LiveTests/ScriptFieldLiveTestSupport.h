#pragma once
// What the live script field test executables share: a script instance's fields by name, and
// one instance moved through the stream writer, a stream reader, the type-tree transfer and the
// tolerant reader. SafeReadFrom asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <gtest/gtest.h>

#include <type_traits>

inline ScriptingFieldPtr FieldOf(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

template <typename T>
T& Field(ScriptingObjectPtr object, const char* name)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(FieldOf(object, name)));
}

inline dynamic_array<uint8_t> Write(ScriptingObjectPtr object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer(flags);
    transfer.SetupWrite(sink);
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    transfer.CompleteWriting();
    return memory;
}

template <typename Reader>
size_t Read(const dynamic_array<uint8_t>& memory, ScriptingObjectPtr object, uint32_t flags = 0)
{
    MemoryCacheReader source(memory);
    Reader transfer(flags | (std::is_same_v<Reader, SwappedStreamReadTransfer> ? uint32_t{kSwapEndianess} : 0u));
    transfer.SetupRead(source, 0, memory.size());
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    return transfer.EndRead();
}

inline void MakeTree(ScriptingObjectPtr object, TypeTree& tree)
{
    TypeTreeTransfer transfer(tree, 0);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    transfer.EndTransfer();
}

// Reads the object from what was written for the stored object, through the stored type tree,
// after edit has changed that tree.
inline void SafeReadFrom(ScriptingObjectPtr stored, ScriptingObjectPtr object, void (*edit)(TypeTree&) = nullptr)
{
    TypeTree tree;
    MakeTree(stored, tree);
    if (edit != nullptr)
        edit(tree);
    const dynamic_array<uint8_t> memory = Write(stored);
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
    SafeReadTransfer::ConversionFunction conversion = nullptr;
    ASSERT_NE(transfer.BeginTransfer("Base", "MonoBehaviour", &conversion, true), 0);
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    transfer.EndTransfer();
    EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
}
