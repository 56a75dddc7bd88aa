// The controller memory as one block, for the Animator's recorder: a recording keeps compact
// copies of it, and playback writes a copy back over the live block.
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobCompaction.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

bool AnimatorControllerPlayable::CompactMemory()
{
    if (m_Memory == nullptr)
        return false;
    if (m_CompactedMemorySize != 0)
        return true;
    size_t size = 0;
    ControllerMemory* compact = CopyBlob(*m_Memory, m_Allocator, size);
    if (compact == nullptr)
        return false;
    DestroyControllerMemory(m_Memory, m_Allocator);
    m_Memory = compact;
    m_CompactedMemorySize = size;
    return true;
}

bool AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& recorded, size_t recordedSize)
{
    if (m_Memory == nullptr || !CompactMemory())
        return false;
    size_t size = 0;
    // The live block is reused when the copy fits in it.
    if (recordedSize <= m_CompactedMemorySize)
    {
        FixedBlockAllocator live(m_Memory, m_CompactedMemorySize);
        if (CopyBlob(recorded, live, size) == m_Memory)
        {
            m_Memory->m_InPlayback = true;
            return true;
        }
    }
    ControllerMemory* block = CopyBlob(recorded, m_Allocator, size);
    if (block == nullptr)
        return false;
    m_Allocator.Deallocate(m_Memory);
    m_Memory = block;
    m_CompactedMemorySize = size;
    m_Memory->m_InPlayback = true;
    return true;
}
