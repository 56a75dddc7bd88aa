#pragma once
// The stored form of a rendering object for its serialization tests: the tree and the stream bytes
// one transfer function writes (without owner references, as the player's files hold them), and
// its read back into an object through the safe reader.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <memory>

struct RenderingStoredForm
{
    std::unique_ptr<TypeTree> tree = std::make_unique<TypeTree>();
    dynamic_array<uint8_t> bytes{kMemSerialization};
};

// write is called once with the tree generator and once with the stream writer.
template <typename WriteFn>
RenderingStoredForm WriteRenderingStoredForm(WriteFn&& write)
{
    RenderingStoredForm form;
    TypeTreeTransfer generate(*form.tree, kSkipOwnerReferences);
    write(generate);
    MemoryCacheWriter sink(form.bytes);
    StreamWriteTransfer stream(kSkipOwnerReferences);
    stream.SetupWrite(sink);
    write(stream);
    stream.CompleteWriting();
    return form;
}

inline void SafeReadRenderingStoredForm(const RenderingStoredForm& form, Object& object)
{
    MemoryCacheReader source(form.bytes);
    SafeReadTransfer transfer;
    transfer.Init(form.tree->Root(), 0, form.bytes.size(), kSkipOwnerReferences, kMemSerialization)
        .InitRead(source, 0, form.bytes.size());
    object.VirtualTransfer(transfer);
}
