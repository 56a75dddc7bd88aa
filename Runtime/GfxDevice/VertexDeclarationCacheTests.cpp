/*
 * The tests drive a cache of vertex declarations through a subclass that hands out numbered
 * handles instead of device objects. They check that equal layouts share one declaration even when
 * threads race, that a changed offset gives another, and that entries move from pending to
 * published on MergePending. Clear must release both kinds.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
// Declarations are numbered handles; releases are counted per handle.
class CountingCache : public VertexDeclarationCache
{
public:
    // Clear has to run here: once the base destructor starts, the release override and the
    // released map are gone.
    ~CountingCache() override { Clear(); }

    // Atomic because creation may be entered from the racing threads; the map below is plain, as
    // Clear is called from the test thread alone.
    std::atomic<int> created{0};
    std::map<VertexDeclaration*, int> released;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override
    {
        // Slow enough that racing threads overlap inside creation.
        std::this_thread::yield();
        // Gives 16, 32, 48 and so on: distinct, non-null values that are compared but never
        // dereferenced.
        return reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(++created) * 16);
    }
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override { ++released[declaration]; }
};

VertexChannelsLayout PositionNormalLayout()
{
    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, 12, 0, 3};
    return layout;
}
} // namespace

TEST(VertexDeclarationCache, OneLayoutAskedByEightThreadsAtOnceIsCreatedOnce)
{
    CountingCache cache;
    const VertexChannelsLayout layout = PositionNormalLayout();
    std::atomic<bool> go{false};
    // Sized before the threads start, so each one writes its own element and the storage never
    // moves.
    std::vector<VertexDeclaration*> answers(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Holds early threads back until all eight exist, so that their lookups overlap.
            while (!go.load())
                std::this_thread::yield();
            answers[i] = cache.GetVertexDeclaration(layout);
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(cache.created.load(), 1);
    for (VertexDeclaration* answer : answers)
        EXPECT_EQ(answer, answers[0]);
}

TEST(VertexDeclarationCache, LayoutsDifferingInOneOffsetGetTwoDeclarations)
{
    CountingCache cache;
    VertexChannelsLayout a = PositionNormalLayout();
    VertexChannelsLayout b = a;
    b.channels[1].offset = 16;
    EXPECT_NE(cache.GetVertexDeclaration(a), cache.GetVertexDeclaration(b));
    EXPECT_EQ(cache.GetVertexDeclaration(b), cache.GetVertexDeclaration(b));
    EXPECT_EQ(cache.created.load(), 2);
}

TEST(VertexDeclarationCache, RealDevicesFindDeclarationsPendingUntilMergedAndClearReleasesEachOnce)
{
    CountingCache cache;
    const VertexChannelsLayout layout = PositionNormalLayout();
    VertexChannelsLayout other{};
    other.channels[0] = {0, 0, 0, 4};
    VertexDeclaration* first = cache.GetVertexDeclaration(layout);
    cache.GetVertexDeclaration(other);
    // Without a device client nothing is published: found under the lock.
    EXPECT_EQ(cache.GetVertexDeclaration(layout), first);
    EXPECT_EQ(cache.GetPendingCount(), 2u);
    EXPECT_EQ(cache.GetPublishedCount(), 0u);

    // Merging moves both entries across: the handles stay the same, and nothing is created or
    // released.
    cache.MergePending();
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    EXPECT_EQ(cache.GetPublishedCount(), 2u);
    EXPECT_EQ(cache.GetVertexDeclaration(layout), first);
    EXPECT_EQ(cache.created.load(), 2);
    EXPECT_TRUE(cache.released.empty());

    VertexChannelsLayout third{};
    third.channels[2] = {1, 0, 2, 4};
    cache.GetVertexDeclaration(third); // one pending beside the published
    cache.Clear();
    EXPECT_EQ(cache.GetPublishedCount(), 0u);
    // Two published declarations plus the pending one make three distinct handles.
    ASSERT_EQ(cache.released.size(), 3u);
    for (const auto& [handle, count] : cache.released)
        EXPECT_EQ(count, 1);
    cache.Clear(); // nothing left to release twice
    EXPECT_EQ(cache.released.size(), 3u);
}
