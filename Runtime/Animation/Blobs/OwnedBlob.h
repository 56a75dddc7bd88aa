#pragma once
// The transfer of a blob by the asset that owns it: a recorded size field, then the blob's root
// field. Reading into an owner without a root reserves the recorded size in the owner's arena
// (one chunk; a size the data cannot need is refused) and allocates the root at its start;
// damaged data is refused (an error naming the owner and the field), the arena released and the
// root reported as none. Writing an owner without a root first gives it a default one, kept
// afterwards. The size is written as it is, never recomputed.
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Serialization/BlobTransfer.h"

// The error of a blob (kind: "controller constant", "avatar constant") refused while or after it
// was read: "The <kind> of '<owner>' is damaged (<reason>[ at <field>]) and was not loaded."
void ReportRefusedBlob(const char* kind, const char* ownerName, const char* reason, const char* field);

struct OwnedBlobNames
{
    const char* sizeField; // "m_ControllerSize"
    const char* rootField; // "m_Controller"
    const char* kind;      // "controller constant"
};

template <typename Root, typename TransferFunction>
void TransferOwnedBlob(TransferFunction& transfer, BlobAllocator& arena, Root*& root, uint32_t& recordedSize,
                       const OwnedBlobNames& names, const char* ownerName)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.Transfer(recordedSize, names.sizeField);
        Root layout;
        TransferBlob(transfer, layout, names.rootField);
    }
    else
    {
        RuntimeAllocator* previousAllocator = transfer.GetAllocator();
        transfer.SetAllocator(&arena);
        transfer.Transfer(recordedSize, names.sizeField);
        if constexpr (TransferFunction::IsReading())
        {
            arena.ClearFailure();
            if (root == nullptr)
            {
                if (recordedSize > BlobReserveLimit(BlobBytesLeft(transfer)))
                    arena.Fail("the recorded size is larger than the data can need", names.sizeField);
                else
                {
                    arena.Reserve(recordedSize);
                    root = NewBlobRoot<Root>(arena);
                }
            }
            if (root != nullptr)
                TransferBlob(transfer, *root, names.rootField);
            else
            {
                // Read past so the owner's other fields stay in step; nothing is allocated.
                Root scratch;
                TransferBlob(transfer, scratch, names.rootField);
            }
            if (arena.GetFailure() != nullptr)
            {
                ReportRefusedBlob(names.kind, ownerName, arena.GetFailure(), arena.GetFailedField());
                arena.Release();
                arena.ClearFailure();
                root = nullptr;
            }
        }
        else
        {
            if (root == nullptr)
                root = NewBlobRoot<Root>(arena);
            TransferBlob(transfer, *root, names.rootField);
        }
        transfer.SetAllocator(previousAllocator);
    }
}
