/*
 * Exercises the allocator through its public calls on areas held in vectors of 64-bit words, which
 * supply the 8-byte alignment the control needs. One test mixes random allocations and frees,
 * checking contents and structures as it goes; the others set up small layouts for reallocation,
 * refusal and extra pools. Each ends up asking tlsf_check for zero errors, so damage to the lists
 * shows even when the returned pointers look right.
 */
#include "Runtime/Core/Allocator/tlsf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct TlsfArea
{
    // memory is declared before tlsf and so is built first, which the initialiser relies on. The
    // division is rounded up by one word, so the vector covers at least bytes.
    explicit TlsfArea(size_t bytes) : memory(bytes / 8 + 1), tlsf(tlsf_create_with_pool(memory.data(), bytes))
    {
    }
    std::vector<uint64_t> memory;
    tlsf_t tlsf;
};

// The walker is a plain function pointer, so the lambda captures nothing and reaches total through
// user.
size_t FreeBytes(pool_t pool)
{
    size_t total = 0;
    tlsf_walk_pool(
        pool,
        [](void*, size_t size, int used, void* user) { *static_cast<size_t*>(user) += used ? 0 : size; },
        &total);
    return total;
}
} // namespace

TEST(Tlsf, RandomAlignedTrafficKeepsStructuresConsistent)
{
    TlsfArea area(1 << 20);
    ASSERT_NE(area.tlsf, nullptr);
    const size_t initialFree = FreeBytes(tlsf_get_pool(area.tlsf));
    std::mt19937 random(7);
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step)
    {
        // Two steps in three allocate, so the pool tends to fill up and a null result is an
        // expected outcome, not a failure.
        if (live.empty() || random() % 3 != 0)
        {
            const size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
            const size_t alignment = size_t(8) << (random() % 6);
            auto* p = static_cast<unsigned char*>(tlsf_memalign(area.tlsf, alignment, size));
            if (p == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            ASSERT_GE(tlsf_block_size(p), size);
            // The low byte of the step marks the block; the check before freeing reveals any other
            // block that wrote into it.
            const unsigned char fill = static_cast<unsigned char>(step);
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            const size_t index = random() % live.size();
            for (size_t i = 0; i < live[index].size; ++i)
                ASSERT_EQ(live[index].p[i], live[index].fill) << "block overwritten";
            tlsf_free(area.tlsf, live[index].p);
            live[index] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0)
        {
            ASSERT_EQ(tlsf_check(area.tlsf), 0);
            ASSERT_EQ(tlsf_check_pool(tlsf_get_pool(area.tlsf)), 0);
        }
    }
    for (const Live& block : live)
        tlsf_free(area.tlsf, block.p);
    EXPECT_EQ(tlsf_check(area.tlsf), 0);
    // Each extra block would cost 8 bytes for its size word, so an equal total means no split was
    // left behind.
    EXPECT_EQ(FreeBytes(tlsf_get_pool(area.tlsf)), initialFree) << "everything coalesces back into one block";
}

TEST(Tlsf, ReallocateGrowsInPlaceWhenTheNeighbourIsFreeAndMovesOtherwise)
{
    TlsfArea area(64 * 1024);
    char* a = static_cast<char*>(tlsf_memalign(area.tlsf, 16, 100));
    char* b = static_cast<char*>(tlsf_memalign(area.tlsf, 16, 100));
    char* c = static_cast<char*>(tlsf_memalign(area.tlsf, 16, 100));
    std::memset(a, 'a', 100);
    tlsf_free(area.tlsf, b);
    // Each block has 104 bytes, and merging a with b gives 104 + 104 + 8 = 216, enough for 200.
    EXPECT_EQ(tlsf_realloc_aligned(area.tlsf, a, 16, 200), a) << "absorbs the freed neighbour";
    EXPECT_EQ(tlsf_realloc_aligned(area.tlsf, a, 16, 50), a) << "shrinks in place";

    // c is still in use behind a, so at most 216 bytes are available in place and the block has to
    // move.
    char* moved = static_cast<char*>(tlsf_realloc_aligned(area.tlsf, a, 16, 4000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(std::string(moved, 50), std::string(50, 'a'));

    char* realigned = static_cast<char*>(tlsf_realloc_aligned(area.tlsf, c, 256, 100));
    ASSERT_NE(realigned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(realigned) % 256, 0u);
    EXPECT_EQ(tlsf_check(area.tlsf), 0);
}

TEST(Tlsf, RefusesWhatThePoolCannotHoldAndKeepsTheOldBlock)
{
    TlsfArea area(16 * 1024);
    EXPECT_EQ(tlsf_memalign(area.tlsf, 16, 64 * 1024), nullptr);
    EXPECT_EQ(tlsf_malloc(area.tlsf, 0), nullptr);
    void* p = tlsf_memalign(area.tlsf, 16, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tlsf_realloc_aligned(area.tlsf, p, 16, 64 * 1024), nullptr);
    EXPECT_GE(tlsf_block_size(p), 1000u) << "a failed reallocation leaves the block alone";
    EXPECT_EQ(tlsf_check(area.tlsf), 0);
}

TEST(Tlsf, ExtraPoolsServeRequestsOnceTheFirstIsFull)
{
    TlsfArea area(8 * 1024);
    std::vector<uint64_t> second(64 * 1024 / 8);
    ASSERT_NE(tlsf_add_pool(area.tlsf, second.data(), second.size() * 8), nullptr);
    // The control takes most of the first 8 KB, so only the second pool can hold 32 KB.
    void* p = tlsf_memalign(area.tlsf, 16, 32 * 1024);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(static_cast<void*>(p), static_cast<void*>(second.data()));
    EXPECT_EQ(tlsf_check(area.tlsf), 0);
    EXPECT_EQ(tlsf_add_pool(area.tlsf, reinterpret_cast<char*>(second.data()) + 1, 4096), nullptr)
        << "misaligned";
}
