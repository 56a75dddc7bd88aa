#pragma once
// The leading fields shared by every transfer class (option flags, user data, memory label) and
// the flag bits this subsystem sets or tests. Other bits belong to the class Transfer functions
// that test them and are carried through unchanged. A transfer object lives on its caller's
// stack and belongs to one thread.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstdint>

// The allocator interface of blob data (RuntimeAllocator.h): the transfers only carry a reference
// to it for the blob Transfer functions.
class RuntimeAllocator;

enum TransferFlags : uint32_t
{
    kNoTransferFlags = 0,
    // PPtr fields are (file id, path id) pairs of a serialized file, not bare instance ids.
    kReadWriteFromSerializedFile = 0x1,
    kIgnoreUnnumberedNodes = 0x20,
    kSerializedFileForReading = 0x100,
    kSwapEndianess = 0x200,
    kTypeTreeForComparison = 0x2000,
    kSkipOwnerReferences = 0x4000,
    kLoadedByPersistentManager = 0x800000,
    kIgnoreEngineVersionCheck = 0x1000000,
};

// Meta flags of a field visit (the last argument of Transfer).
enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    kMetaFlagHideInEditor = 0x1,      // the "Array" of a string and both fields of a PPtr
    kMetaFlagUnnumbered = 0x1000,     // no index under kIgnoreUnnumberedNodes
    kMetaFlagAlignBytes = 0x4000,     // align the stream to 4 bytes after this field
    kMetaFlagAnyChildAligns = 0x8000, // set by the transfer, never by a class
};

class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = kNoTransferFlags, MemoryLabel label = kMemSerialization)
        : m_Flags(flags), m_UserData(nullptr), m_MemLabel(label)
    {
    }

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    // The label of the object being transferred; containers filled by a read allocate with it.
    MemoryLabel GetMemoryLabel() const { return m_MemLabel; }
    // Where blob data read by this transfer is allocated, and default targets made; set by the
    // blob's owner immediately before it transfers the blob. Null when no blob is transferred.
    RuntimeAllocator* GetAllocator() const { return m_Allocator; }
    void SetAllocator(RuntimeAllocator* allocator) { m_Allocator = allocator; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    // The stream transfers always see the current layout.
    void SetVersion(int) {}

protected:
    uint32_t m_Flags;
    void* m_UserData;
    MemoryLabel m_MemLabel;
    RuntimeAllocator* m_Allocator = nullptr;
};
