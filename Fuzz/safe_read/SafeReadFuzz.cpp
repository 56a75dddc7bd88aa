// The safe read of a stored layout against a class, as objects whose stored type tree differs
// from their class's are read. The input is a stored tree in blob form followed by the stored
// bytes; the class is a record with a field of every kind the reader converts or walks.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <vector>

namespace
{
struct Inner
{
    int32_t count = 3;
    core::string label{"inner"};
    static const char* GetTypeString() { return "Inner"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(label, "label");
    }
};

struct Record
{
    int32_t number = 7;
    float ratio = 0.5f;
    uint8_t flag = 1;
    int64_t wide = -2;
    uint16_t small = 9;
    core::string name{"record"};
    std::vector<core::string> names{"a", "bc"};
    Inner inner;
    static const char* GetTypeString() { return "Record"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(number, "number");
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(flag, "flag", kMetaFlagAlignBytes);
        transfer.Transfer(wide, "wide");
        transfer.Transfer(small, "small", kMetaFlagAlignBytes);
        transfer.Transfer(name, "name");
        TransferStdVector<4>(transfer, names, "names", "vector");
        transfer.Transfer(inner, "inner");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    const uint8_t* cursor = data;
    TypeTree tree;
    if (!tree.ReadBlob(cursor, data + size, false) || tree.GetNodeCount() == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(cursor, data + size);
    MemoryCacheReader source(bytes);
    Record record;
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    transfer.Transfer(record, "Base");
    transfer.GetCachedReader().End();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    Record record;
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &record, sizeof(record));
    generate.Transfer(record, "Base");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(record, "Base");
    writer.CompleteWriting();

    ByteBuilder out;
    WriteTypeTreeBlob(out, tree);
    out.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, "record", out.bytes);

    // The same bytes under a layout of another class: a stored record with fewer fields.
    Inner inner;
    TypeTree innerTree;
    TypeTreeTransfer generateInner(innerTree, 0, &inner, sizeof(inner));
    generateInner.Transfer(inner, "Base");
    dynamic_array<uint8_t> innerBytes(kMemSerialization);
    MemoryCacheWriter innerSink(innerBytes);
    StreamWriteTransfer innerWriter;
    innerWriter.SetupWrite(innerSink);
    innerWriter.Transfer(inner, "Base");
    innerWriter.CompleteWriting();
    ByteBuilder other;
    WriteTypeTreeBlob(other, innerTree);
    other.Raw(innerBytes.data(), innerBytes.size());
    WriteSeedFile(folder, "inner", other.bytes);
}
