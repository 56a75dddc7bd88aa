// Two-level segregated fit, after Masmano, Ripoll, Crespo and Real: free blocks are kept in
// lists indexed by (first level = power of two, second level = 32 linear subdivisions), with
// a bitmap per level so a suitable list is found with two bit scans. Physical neighbours are
// coalesced on free through a boundary tag (the previous block's address, valid only when
// that block is free).
#include "Runtime/Core/Allocator/tlsf.h"

#include <cstdint>
#include <cstring>

namespace
{
// Block sizes are multiples of 8, which leaves the low three bits of a size word unused; the flags
// take two of them.
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 32; // blocks below 4 GB
// 5 + 3 = 8, so first level 0 takes everything below 256 bytes in steps of 8, and each higher
// level covers one power of two. 32 - 8 + 1 gives 25 levels, which fit the 32-bit flBitmap.
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// Overlaid on raw memory. The payload starts right after size, so the two list links share their
// bytes with user data and hold only while the block is free. prevPhysical is the last word of the
// previous block's payload, which is why a used block costs just one word.
struct BlockHeader
{
    BlockHeader* prevPhysical; // valid only when the previous block is free
    size_t size;               // payload bytes; low bits hold the flags
    BlockHeader* nextFree;     // free blocks only
    BlockHeader* prevFree;
};

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kBlockOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 32 - 8 = 24 bytes: a freed payload must hold both list links and, in its last word, the next
// block's prevPhysical.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;

// A bit in slBitmap[fl] is set exactly while blocks[fl][sl] has a block, and a bit in flBitmap
// while slBitmap[fl] is non-zero. Searches rely on the bits alone, so lists and bitmaps must
// change together.
struct Control
{
    BlockHeader nullBlock; // every empty list points here
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

static_assert(kSmallBlockSize / kSlIndexCount == kAlignSize);
static_assert(sizeof(uint32_t) * 8 >= kSlIndexCount);

// Index of the highest set bit: Fls(1000) is 9. Zero needs its own case because the builtin is
// undefined for it.
int Fls(size_t word)
{
    return word ? 63 - __builtin_clzll(word) : -1;
}
int Ffs(uint32_t word)
{
    return word ? __builtin_ctz(word) : -1;
}

size_t BlockSize(const BlockHeader* b)
{
    return b->size & ~(kFreeBit | kPrevFreeBit);
}
// Keeps the flags already in the word, so a header made from raw memory needs its size zeroed
// first.
void BlockSetSize(BlockHeader* b, size_t size)
{
    b->size = size | (b->size & (kFreeBit | kPrevFreeBit));
}
// Real blocks have at least 24 bytes, so size 0 marks the sentinel at which physical walks must
// stop.
bool BlockIsLast(const BlockHeader* b)
{
    return BlockSize(b) == 0;
}
bool BlockIsFree(const BlockHeader* b)
{
    return b->size & kFreeBit;
}
void BlockSetFree(BlockHeader* b)
{
    b->size |= kFreeBit;
}
void BlockSetUsed(BlockHeader* b)
{
    b->size &= ~kFreeBit;
}
bool BlockIsPrevFree(const BlockHeader* b)
{
    return b->size & kPrevFreeBit;
}
void BlockSetPrevFree(BlockHeader* b)
{
    b->size |= kPrevFreeBit;
}
void BlockSetPrevUsed(BlockHeader* b)
{
    b->size &= ~kPrevFreeBit;
}

BlockHeader* BlockFromPtr(const void* ptr)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) -
                                          kBlockStartOffset);
}
void* BlockToPtr(const BlockHeader* b)
{
    return const_cast<char*>(reinterpret_cast<const char*>(b) + kBlockStartOffset);
}
BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}
// The next header begins one word before this payload ends. With a 104-byte payload at p, the next
// header is at p + 96 and its payload at p + 112.
BlockHeader* BlockNext(const BlockHeader* b)
{
    return OffsetToBlock(BlockToPtr(b), static_cast<ptrdiff_t>(BlockSize(b) - kBlockOverhead));
}
// This writes into the last word of b's own payload, so that word must not hold data a user still
// needs.
BlockHeader* BlockLinkNext(BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    next->prevPhysical = b;
    return next;
}
// The free state is kept twice, in the block's own free bit and in the next block's prev-free bit,
// and the two must agree. The boundary tag is written first because the next block may read it
// from now on.
void BlockMarkAsFree(BlockHeader* b)
{
    BlockHeader* next = BlockLinkNext(b);
    BlockSetPrevFree(next);
    BlockSetFree(b);
}
// The next block's prevPhysical is left stale: with its prev-free bit cleared nobody reads it, and
// the word becomes user data.
void BlockMarkAsUsed(BlockHeader* b)
{
    BlockSetPrevUsed(BlockNext(b));
    BlockSetUsed(b);
}

// The mask works only for a power of two: AlignUp(100, 8) is 107 with the low three bits cleared,
// 104.
size_t AlignUp(size_t x, size_t align)
{
    return (x + (align - 1)) & ~(align - 1);
}
size_t AlignDown(size_t x, size_t align)
{
    return x - (x & (align - 1));
}
void* AlignPtr(const void* ptr, size_t align)
{
    return reinterpret_cast<void*>(AlignUp(reinterpret_cast<uintptr_t>(ptr), align));
}

// 0 for requests the allocator cannot serve.
size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0)
        return 0;
    const size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    // A request for 1 byte is aligned to 8 and then raised to 24, so the block can hold its links
    // once freed.
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Finds the list a block of this size belongs to. For 1000 the highest bit is 9, 1000 >> 4 is 62,
// and the xor drops the leading bit to leave sl 30; fl becomes 9 - 7 = 2. That list holds 992 to
// 1007. A small size such as 104 goes to (0, 13).
void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl;
    int sl;
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = static_cast<int>(size) / static_cast<int>(kSmallBlockSize / kSlIndexCount);
    }
    else
    {
        fl = Fls(size);
        sl = static_cast<int>(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= kFlIndexShift - 1;
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next list so that any block found there is large enough.
void MappingSearch(size_t size, int* fli, int* sli)
{
    // The list 1000 maps to may hold a block of only 992. Adding 15 gives 1015, which maps to (2,
    // 31), where sizes start at 1008. Below 256 each list holds a single size, so no rounding is
    // needed.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

// Tries the requested first level from sl upwards, then the lowest non-empty list of a higher
// level. fli and sli are updated to the list used, because the caller unlinks the block from
// there.
BlockHeader* SearchSuitableBlock(Control* c, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    // The rounding in MappingSearch can carry a request just under 4 GB past the last level.
    if (fl >= kFlIndexCount)
        return nullptr;
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        const uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        *fli = fl;
        slMap = c->slBitmap[fl];
    }
    sl = Ffs(slMap);
    *sli = sl;
    return c->blocks[fl][sl];
}

// fl and sl must name the list b is really on. The bits are cleared only when that list, and then
// its whole level, has become empty.
void RemoveFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    // At the ends of a list these writes land in nullBlock, whose links are never read back, so no
    // end test is needed.
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->nullBlock)
        {
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl])
                c->flBitmap &= ~(1u << fl);
        }
    }
}

// Blocks are pushed at the head, so the one freed last is handed out first.
void InsertFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->nullBlock;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

// The list is derived from the current size, so a block must leave its list before its size
// changes.
void BlockRemove(Control* c, BlockHeader* b)
{
    int fl;
    int sl;
    MappingInsert(BlockSize(b), &fl, &sl);
    RemoveFreeBlock(c, b, fl, sl);
}

void BlockInsert(Control* c, BlockHeader* b)
{
    int fl;
    int sl;
    MappingInsert(BlockSize(b), &fl, &sl);
    InsertFreeBlock(c, b, fl, sl);
}

// The extra 32 bytes pay for the remainder's size word and its minimum payload of 24.
bool BlockCanSplit(const BlockHeader* b, size_t size)
{
    return BlockSize(b) >= sizeof(BlockHeader) + size;
}

// Cuts b to size; returns the remainder as a free block.
BlockHeader* BlockSplit(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(b), static_cast<ptrdiff_t>(size - kBlockOverhead));
    // Cutting a 216-byte block to 56 leaves 216 - 64 = 152 bytes.
    const size_t remainSize = BlockSize(b) - (size + kBlockOverhead);
    // This word holds leftover data whose low bits would otherwise survive as flags.
    remaining->size = 0;
    BlockSetSize(remaining, remainSize);
    BlockSetSize(b, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

// The absorbed size word joins the payload: 104 + 104 + 8 = 216. What is added is a multiple of 8,
// so prev's flags are untouched. The caller must have taken any listed block off its list.
BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* b)
{
    prev->size += BlockSize(b) + kBlockOverhead;
    BlockLinkNext(prev);
    return prev;
}

BlockHeader* BlockMergePrev(Control* c, BlockHeader* b)
{
    if (BlockIsPrevFree(b))
    {
        // The tag may be read only under the prev-free flag; otherwise this word is the previous
        // block's user data.
        BlockHeader* prev = b->prevPhysical;
        BlockRemove(c, prev);
        b = BlockAbsorb(prev, b);
    }
    return b;
}

BlockHeader* BlockMergeNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    // The sentinel is flagged used, so merging stops at the end of the pool.
    if (BlockIsFree(next))
    {
        BlockRemove(c, next);
        b = BlockAbsorb(b, next);
    }
    return b;
}

// Cuts a free block that is already off its list. The remainder is not merged forward: b was free,
// so the block behind it is in use.
void BlockTrimFree(Control* c, BlockHeader* b, size_t size)
{
    if (BlockCanSplit(b, size))
    {
        BlockHeader* remaining = BlockSplit(b, size);
        BlockLinkNext(b);
        BlockSetPrevFree(remaining);
        BlockInsert(c, remaining);
    }
}

// Here b is in use, so the block behind may be free and the remainder is merged with it before
// being listed. The remainder's prevPhysical is not written, since that word is the end of the
// data b keeps.
void BlockTrimUsed(Control* c, BlockHeader* b, size_t size)
{
    if (BlockCanSplit(b, size))
    {
        BlockHeader* remaining = BlockSplit(b, size);
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

// Gives the front of b back to the lists and returns the part whose payload starts size bytes
// further on. Cutting at size - 8 puts the remainder's size word just before that point.
BlockHeader* BlockTrimFreeLeading(Control* c, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (BlockCanSplit(b, size))
    {
        remaining = BlockSplit(b, size - kBlockOverhead);
        BlockSetPrevFree(remaining);
        BlockLinkNext(b);
        BlockInsert(c, b);
    }
    return remaining;
}

BlockHeader* BlockLocateFree(Control* c, size_t size)
{
    if (!size)
        return nullptr;
    int fl = 0;
    int sl = 0;
    MappingSearch(size, &fl, &sl);
    BlockHeader* b = SearchSuitableBlock(c, &fl, &sl);
    if (b == nullptr || b == &c->nullBlock)
        return nullptr;
    RemoveFreeBlock(c, b, fl, sl);
    return b;
}

// b must already be off the lists. Null passes through, so a failed search can be handed in
// directly.
void* BlockPrepareUsed(Control* c, BlockHeader* b, size_t size)
{
    if (!b)
        return nullptr;
    BlockTrimFree(c, b, size);
    BlockMarkAsUsed(b);
    return BlockToPtr(b);
}

Control* ToControl(tlsf_t t)
{
    return static_cast<Control*>(t);
}
} // namespace

size_t tlsf_size()
{
    return sizeof(Control);
}
size_t tlsf_pool_overhead()
{
    // One size word for the first block and one for the sentinel.
    return 2 * kBlockOverhead;
}
size_t tlsf_block_size_max()
{
    return kBlockSizeMax;
}

tlsf_t tlsf_create(void* mem)
{
    if (reinterpret_cast<uintptr_t>(mem) % kAlignSize != 0)
        return nullptr;
    Control* c = static_cast<Control*>(mem);
    c->nullBlock.nextFree = &c->nullBlock;
    c->nullBlock.prevFree = &c->nullBlock;
    c->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            c->blocks[i][j] = &c->nullBlock;
    }
    return c;
}

tlsf_t tlsf_create_with_pool(void* mem, size_t bytes)
{
    if (bytes < tlsf_size())
        return nullptr;
    tlsf_t t = tlsf_create(mem);
    if (t && !tlsf_add_pool(t, static_cast<char*>(mem) + tlsf_size(), bytes - tlsf_size()))
        return nullptr;
    return t;
}

// Meaningful only for a control made by tlsf_create_with_pool, where the pool directly follows the
// control.
pool_t tlsf_get_pool(tlsf_t tlsf)
{
    return static_cast<char*>(tlsf) + tlsf_size();
}

pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes)
{
    if (bytes < tlsf_pool_overhead() || reinterpret_cast<uintptr_t>(mem) % kAlignSize != 0)
        return nullptr;
    const size_t poolBytes = AlignDown(bytes - tlsf_pool_overhead(), kAlignSize);
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
        return nullptr;
    // The first header starts one word before the pool: its prevPhysical field is never used.
    BlockHeader* b = OffsetToBlock(mem, -static_cast<ptrdiff_t>(kBlockOverhead));
    b->size = 0;
    BlockSetSize(b, poolBytes);
    BlockSetFree(b);
    // Counting the predecessor as used keeps BlockMergePrev from reading the word in front of the
    // pool.
    BlockSetPrevUsed(b);
    BlockInsert(ToControl(tlsf), b);
    // Zero-sized, used sentinel closes the pool.
    BlockHeader* next = BlockLinkNext(b);
    next->size = 0;
    BlockSetUsed(next);
    BlockSetPrevFree(next);
    return mem;
}

// Unlinks only the pool's first block, so everything in the pool must have been freed, and thereby
// merged into that one block, before the call.
void tlsf_remove_pool(tlsf_t tlsf, pool_t pool)
{
    BlockHeader* b = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    int fl = 0;
    int sl = 0;
    MappingInsert(BlockSize(b), &fl, &sl);
    RemoveFreeBlock(ToControl(tlsf), b, fl, sl);
}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    Control* c = ToControl(tlsf);
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    return BlockPrepareUsed(c, BlockLocateFree(c, adjust), adjust);
}

// align must be a power of two. It asks for extra room, moves the start forward to an aligned
// address and returns both ends to the lists. For align 64 and size 100 the search is for 104 + 64
// + 32 = 200, rounded up to 256.
void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t size)
{
    Control* c = ToControl(tlsf);
    if (align < kAlignSize)
        align = kAlignSize;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return nullptr;
    // Room for the alignment and for a free block in front of the aligned start.
    const size_t gapMinimum = sizeof(BlockHeader);
    const size_t sizeWithGap = AdjustRequestSize(adjust + align + gapMinimum, align);
    const size_t alignedSize = align <= kAlignSize ? adjust : sizeWithGap;
    if (!alignedSize)
        return nullptr;

    BlockHeader* b = BlockLocateFree(c, alignedSize);
    if (b)
    {
        void* ptr = BlockToPtr(b);
        void* aligned = AlignPtr(ptr, align);
        size_t gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        // A gap too small to be a block of its own is widened by at least one alignment step. With
        // align 64 and a gap of 16, the start moves on by 64 and the gap becomes 80.
        if (gap && gap < gapMinimum)
        {
            const size_t gapRemain = gapMinimum - gap;
            const size_t offset = gapRemain > align ? gapRemain : align;
            aligned = AlignPtr(static_cast<char*>(aligned) + offset, align);
            gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        }
        if (gap)
            b = BlockTrimFreeLeading(c, b, gap);
    }
    return BlockPrepareUsed(c, b, adjust);
}

// The block is marked free before merging, and it is listed last, because its list depends on the
// final merged size.
void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    Control* c = ToControl(tlsf);
    BlockHeader* b = BlockFromPtr(ptr);
    BlockMarkAsFree(b);
    b = BlockMergePrev(c, b);
    b = BlockMergeNext(c, b);
    BlockInsert(c, b);
}

void* tlsf_realloc_aligned(tlsf_t tlsf, void* ptr, size_t align, size_t size)
{
    Control* c = ToControl(tlsf);
    if (ptr && size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (!ptr)
        return tlsf_memalign(tlsf, align, size);
    if (align < kAlignSize)
        align = kAlignSize;

    BlockHeader* b = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(b);
    const size_t current = BlockSize(b);
    // The neighbour's size word is gained too when the blocks merge.
    const size_t combined = current + BlockSize(next) + kBlockOverhead;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return nullptr;

    const bool aligned = reinterpret_cast<uintptr_t>(ptr) % align == 0;
    if (aligned && (adjust <= current || (BlockIsFree(next) && adjust <= combined)))
    {
        if (adjust > current)
        {
            // Merging leaves the block after the neighbour flagged prev-free; marking b used again
            // clears that. The surplus is then split off by BlockTrimUsed.
            BlockMergeNext(c, b);
            BlockMarkAsUsed(b);
        }
        BlockTrimUsed(c, b, adjust);
        return ptr;
    }

    void* moved = tlsf_memalign(tlsf, align, size);
    if (moved)
    {
        // The old block is released only after its content is copied, and a failed allocation
        // leaves it untouched.
        std::memcpy(moved, ptr, current < size ? current : size);
        tlsf_free(tlsf, ptr);
    }
    return moved;
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size)
{
    return tlsf_realloc_aligned(tlsf, ptr, kAlignSize, size);
}

static_assert(kBlockStartOffset == sizeof(size_t) * 2 && offsetof(BlockHeader, size) == sizeof(size_t) &&
                  (kFreeBit | kPrevFreeBit) == 3,
              "tlsf_block_size_inline reads the size word in front of the block");

size_t tlsf_block_size(const void* ptr)
{
    return ptr ? BlockSize(BlockFromPtr(ptr)) : 0;
}

// The next block is found from b's size after the callback returns, so the walker must not free or
// resize blocks.
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user)
{
    BlockHeader* b = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    while (b && !BlockIsLast(b))
    {
        if (walker)
            walker(BlockToPtr(b), BlockSize(b), !BlockIsFree(b), user);
        b = BlockNext(b);
    }
}

// Goes through the free lists only: bits must match lists, and each listed block must be free,
// between used neighbours and in the list its size maps to.
int tlsf_check(tlsf_t tlsf)
{
    Control* c = ToControl(tlsf);
    int errors = 0;
    auto expect = [&errors](bool condition) { errors += condition ? 0 : 1; };
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            const uint32_t flMap = c->flBitmap & (1u << i);
            const uint32_t slList = c->slBitmap[i];
            const uint32_t slMap = slList & (1u << j);
            const BlockHeader* b = c->blocks[i][j];
            if (!flMap)
                expect(!slMap);
            if (!slMap)
            {
                expect(b == &c->nullBlock);
                continue;
            }
            expect(slList != 0);
            expect(b != &c->nullBlock);
            while (b != &c->nullBlock)
            {
                int fli = 0;
                int sli = 0;
                expect(BlockIsFree(b));
                expect(!BlockIsPrevFree(b)); // neighbours of a free block are coalesced
                expect(!BlockIsFree(BlockNext(b)));
                expect(BlockIsPrevFree(BlockNext(b)));
                expect(BlockSize(b) >= kBlockSizeMin);
                MappingInsert(BlockSize(b), &fli, &sli);
                expect(fli == i && sli == j);
                b = b->nextFree;
            }
        }
    }
    return errors;
}

// Compares each prev-free flag with the block really in front of it and counts adjacent free
// blocks as errors. The sentinel's flag is checked after the loop.
int tlsf_check_pool(pool_t pool)
{
    int errors = 0;
    BlockHeader* b = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    int prevUsed = 1;
    while (!BlockIsLast(b))
    {
        const int used = !BlockIsFree(b);
        errors += (BlockIsPrevFree(b) == !prevUsed) ? 0 : 1;
        errors += (!used && !prevUsed) ? 1 : 0;
        prevUsed = used;
        b = BlockNext(b);
    }
    errors += (BlockIsPrevFree(b) == !prevUsed) ? 0 : 1;
    return errors;
}
