/*
 * Runs a TLSF heap inside one mapped address range that starts without access rights. Allocate
 * reserves the range on first use and tries the pools it has; on a miss it opens a further stretch
 * with mprotect, adds it as a new pool and tries again. m_Committed is the border between the
 * usable front of the range and the part still closed, and it only moves forward.
 */
#include "Runtime/Core/Allocator/ReservedRegionAllocator.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/tlsf.h"

#include <sys/mman.h>

#include <cstring>

namespace
{
// The TLSF control structure takes the first bytes of the range.
size_t ControlBytes()
{
    return AlignSize(tlsf_size(), 64);
}
} // namespace

// The size is rounded up to whole commit steps, so asking for 5 MiB reserves 8 MiB.
ReservedRegionAllocator::ReservedRegionAllocator(size_t reserveSize, const char* name)
    : Allocator(name), m_RegionSize(AlignSize(reserveSize, kCommitStep))
{
}

ReservedRegionAllocator::~ReservedRegionAllocator()
{
    // Unmapping drops all pools at once, including blocks still in use.
    if (m_Region != nullptr)
        munmap(m_Region, m_RegionSize);
}

bool ReservedRegionAllocator::EnsureReserved()
{
    if (m_Region != nullptr)
        return true;
    // A failure is remembered, so later requests return null without trying the mapping again.
    if (m_ReserveFailed)
        return false;
    // Address space only: nothing is backed until a step is committed.
    void* region = mmap(nullptr, m_RegionSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
    {
        m_ReserveFailed = true;
        return false;
    }
    m_Region = static_cast<char*>(region);
    // TLSF writes its control structure into the first step, so that step must be writable before
    // the heap is created. On failure the pointer goes back to null, which keeps Owns and the
    // destructor away from the unmapped range.
    if (mprotect(m_Region, kCommitStep, PROT_READ | PROT_WRITE) != 0)
    {
        munmap(m_Region, m_RegionSize);
        m_Region = nullptr;
        m_ReserveFailed = true;
        return false;
    }
    m_Committed = kCommitStep;
    m_Tlsf = tlsf_create_with_pool(m_Region, kCommitStep);
    m_ReservedBytes = m_Committed;
    m_OverheadBytes += ControlBytes();
    return m_Tlsf != nullptr;
}

// Called with m_Mutex held and the range reserved.
bool ReservedRegionAllocator::CommitFor(size_t size, int alignment)
{
    // A pool of its own large enough for the block with its alignment and bookkeeping.
    const size_t needed = AlignSize(size + static_cast<size_t>(alignment) + tlsf_pool_overhead() + 64, kCommitStep);
    // A block of 10 MiB needs a little more than that with its extras, so 12 MiB are committed.
    // The border never passes the region's end, so the subtraction cannot wrap.
    if (needed > m_RegionSize - m_Committed)
        return false;
    char* start = m_Region + m_Committed;
    if (mprotect(start, needed, PROT_READ | PROT_WRITE) != 0)
        return false;
    if (tlsf_add_pool(m_Tlsf, start, needed) == nullptr)
        return false;
    // The border moves only once the pool has joined the heap. After a failure the next attempt
    // starts at the same address.
    m_Committed += needed;
    m_ReservedBytes = m_Committed;
    return true;
}

void* ReservedRegionAllocator::Allocate(size_t size, int alignment)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!EnsureReserved())
        return nullptr;
    if (alignment < 16)
        alignment = 16;
    void* p = tlsf_memalign(m_Tlsf, static_cast<size_t>(alignment), size);
    if (p == nullptr)
    {
        if (!CommitFor(size, alignment))
            return nullptr;
        p = tlsf_memalign(m_Tlsf, static_cast<size_t>(alignment), size);
        if (p == nullptr)
            return nullptr;
    }
    // Counts the block size TLSF reports, which can exceed the request; deallocation subtracts the
    // same figure.
    RegisterAllocation(tlsf_block_size(p), 0);
    return p;
}

// Moves the block even when it shrinks, so old and new must fit side by side for a moment. If the
// new one cannot be had, the old block stays valid and untouched.
void* ReservedRegionAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = GetBlockSize(p);
    void* fresh = Allocate(size, alignment);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

bool ReservedRegionAllocator::DeallocateIfOwned(void* p)
{
    if (p == nullptr || !Owns(p))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    RegisterDeallocation(tlsf_block_size(p), 0);
    tlsf_free(m_Tlsf, p);
    return true;
}

bool ReservedRegionAllocator::Owns(const void* p) const
{
    const char* address = static_cast<const char*>(p);
    // This is a range test: it shows that the address lies in committed memory, not that a live
    // block starts there.
    return m_Region != nullptr && address >= m_Region && address < m_Region + m_Committed;
}

size_t ReservedRegionAllocator::GetBlockSize(const void* p) const
{
    return Owns(p) ? tlsf_block_size(p) : 0;
}

bool ReservedRegionAllocator::Validate()
{
    Mutex::AutoLock lock(m_Mutex);
    // Before the first request there is no heap to check, and that counts as valid.
    return m_Tlsf == nullptr || tlsf_check(m_Tlsf) == 0;
}

void ReservedRegionAllocator::TakeForkLocks(AllocatorForkLocks& locks)
{
    locks.Take(m_Mutex);
}
