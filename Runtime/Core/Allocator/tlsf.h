#pragma once
// Two-level segregated-fit allocator over caller-provided memory: O(1) allocate and free with
// bounded fragmentation. A control structure lives at the start of the memory it is created
// on; pools are added behind it or elsewhere. Not thread-safe: the owner serialises calls.
// Blocks are 8-byte aligned at least; larger alignments are served by tlsf_memalign.
#include <cstddef>

using tlsf_t = void*;
using pool_t = void*;

// Creates a control structure at mem (which must be 8-byte aligned); null when mem is misaligned.
tlsf_t tlsf_create(void* mem);
// Control structure followed by one pool covering the rest of bytes.
tlsf_t tlsf_create_with_pool(void* mem, size_t bytes);
pool_t tlsf_get_pool(tlsf_t tlsf);
// Adds [mem, mem + bytes) as a pool; null when the area is too small, too large or misaligned.
pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes);
void tlsf_remove_pool(tlsf_t tlsf, pool_t pool);

void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes);
// Grows or shrinks in place where the neighbouring block allows, else moves within this
// control; null (old block kept) when no room. The result keeps the given alignment.
void* tlsf_realloc_aligned(tlsf_t tlsf, void* ptr, size_t align, size_t bytes);
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t bytes);
void tlsf_free(tlsf_t tlsf, void* ptr);

size_t tlsf_block_size(const void* ptr);
// tlsf_block_size of a non-null block, inline: the word in front of a block holds its size
// with the two flag bits below it.
inline size_t tlsf_block_size_inline(const void* ptr)
{
    return *(static_cast<const size_t*>(ptr) - 1) & ~size_t(3);
}
size_t tlsf_size();          // bytes of the control structure
size_t tlsf_pool_overhead(); // bytes a pool loses to its bookkeeping
size_t tlsf_block_size_max();

using tlsf_walker = void (*)(void* ptr, size_t size, int used, void* user);
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user);
// Number of inconsistencies found in the free lists and bitmaps (0 when sound).
int tlsf_check(tlsf_t tlsf);
// Number of inconsistencies found walking the pool's physical blocks (0 when sound).
int tlsf_check_pool(pool_t pool);
