#pragma once
// What the fuzz targets of one serialized object share. An input is a mode byte and then the
// object's bytes: 0 for the stream reader, 1 for the byte-swapped one, anything else for a
// type-tree blob followed by data for the tolerant reader. The seeds are the object written by
// the stream writer in the first form and with its generated type tree in the last.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/SafeReadFuzzing.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <string>
#include <vector>

template <typename Reader>
void FuzzStreamRead(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    Reader transfer(0);
    transfer.SetupRead(source, 0, bytes.size());
    object.VirtualTransfer(transfer);
    transfer.EndRead();
}

// The tolerant reader over a type-tree blob and the data after it, in the byte order swapFlags gives.
inline void FuzzSafeReadObject(Object& object, const uint8_t* cursor, const uint8_t* end, uint32_t swapFlags)
{
    FuzzSafeRead(cursor, end, swapFlags, [&](SafeReadTransfer& transfer) { object.VirtualTransfer(transfer); });
}

// Reads an input (without its mode byte) into the object with the reader its mode names.
inline void FuzzReadObject(Object& object, uint8_t mode, const uint8_t* cursor, const uint8_t* end)
{
    if (mode == 0 || mode == 1)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(cursor, end);
        if (mode == 0)
            FuzzStreamRead<StreamReadTransfer>(object, bytes);
        else
            FuzzStreamRead<SwappedStreamReadTransfer>(object, bytes);
        return;
    }
    FuzzSafeReadObject(object, cursor, end, 0);
}

// The same with a fourth reader for mode 3: the tolerant reader over a tree blob and byte-swapped
// data.
inline void FuzzReadObjectEitherOrder(Object& object, uint8_t mode, const uint8_t* cursor, const uint8_t* end)
{
    if (mode != 3)
    {
        FuzzReadObject(object, mode, cursor, end);
        return;
    }
    FuzzSafeReadObject(object, cursor, end, kSwapEndianess);
}

// Writes "<name>-stream" and "<name>-tree" for the object; size is its class's size. kindBits
// are added to both mode bytes (a target that reads several classes picks one by them).
inline void WriteObjectFuzzSeeds(const std::string& folder, const std::string& name, Object& object, size_t size,
                                 uint8_t kindBits = 0)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();

    std::vector<uint8_t> stream{kindBits};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &object, static_cast<int>(size));
    object.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(static_cast<uint8_t>(kindBits | 2));
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}

// A seed for the tolerant reader from a stored tree and its bytes (an older layout written by hand).
inline std::vector<uint8_t> FuzzTreeSeed(const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    ByteBuilder out;
    out.U8(2);
    WriteTypeTreeBlob(out, tree);
    out.Raw(bytes.data(), bytes.size());
    return out.bytes;
}

// The values a detached object read from an input copied into a live one, its owner link left
// alone: the live object then takes them as a load would.
inline void FuzzCopyStoredValues(Object& from, Object& to)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer write(kSkipOwnerReferences);
    write.SetupWrite(sink);
    from.VirtualTransfer(write);
    write.CompleteWriting();
    MemoryCacheReader source(bytes);
    StreamReadTransfer read(kSkipOwnerReferences);
    read.SetupRead(source, 0, bytes.size());
    to.VirtualTransfer(read);
    read.EndRead();
}

// Destroys a component an input was read into while no game object lists it. Its owner
// reference, read from the input, may name a live game object, which then refuses to remove a
// component it does not list (a load re-attaches such a component before anything destroys it),
// and the component would stay registered for the rest of the run. Unlinked, it goes as any
// detached component does.
inline void DestroyDetachedComponent(Component& component)
{
    component.SetGameObjectInternal(nullptr);
    DestroyObjectChecked(&component, false);
}
