/*
 * Checks how the GI debug view picks the instance it shows when a script skips by instance, skips
 * by system or switches cycling on and off. A small subclass replaces GetGIInstanceList with a
 * list built from the test's system numbers, so no scene is needed. The tests set the object's
 * index directly, call one of the skip or mode methods, then compare the index with the shown
 * instance id and system.
 */
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The debug object over a list the test gives: instance ids 10, 11, ... and the given system of
// each (its first identity word).
class ListedGIDebugVisualisation final : public GIDebugVisualisation
{
public:
    explicit ListedGIDebugVisualisation(std::vector<uint32_t> systems) : m_Systems(std::move(systems)) {}
    std::vector<GIInstanceEntry> GetGIInstanceList() const override
    {
        std::vector<GIInstanceEntry> list;
        for (size_t i = 0; i < m_Systems.size(); ++i)
        {
            GIInstanceEntry entry;
            entry.instanceID = static_cast<int32_t>(10 + i);
            entry.system.words[0] = m_Systems[i];
            // Word 3 is the same in each entry, so two systems differ here just by word 0.
            entry.system.words[3] = 0xABCD;
            list.push_back(entry);
        }
        return list;
    }
    std::vector<uint32_t> m_Systems;
};
} // namespace

TEST(GIDebugVisualisation, SkippingInstancesWrapsEitherWayAndShowsTheEntryThere)
{
    const struct
    {
        int32_t from;
        int32_t skip;
        // From 1, a skip of 7 gives 8, which wraps to 2 in a list of three; a skip of -7 gives -6,
        // which wraps to 0.
        int32_t index;
    } cases[] = {{0, -1, 2}, {0, 1, 1}, {2, 1, 0}, {1, 7, 2}, {1, -7, 0}, {0, 0, 0}, {2, -3, 2}};
    for (const auto& c : cases)
    {
        ListedGIDebugVisualisation debug({1, 2, 3});
        debug.m_CurrentIndex = c.from;
        debug.CycleSkipInstances(c.skip);
        EXPECT_EQ(debug.m_CurrentIndex, c.index) << c.from << " " << c.skip;
        EXPECT_EQ(debug.m_ShownInstanceID, 10 + c.index) << c.from << " " << c.skip;
        EXPECT_EQ(debug.m_ShownSystem.words[0], static_cast<uint32_t>(c.index + 1));
    }
    // With an empty list there is no index to wrap to, and the shown id is expected to be 0.
    ListedGIDebugVisualisation empty({});
    empty.CycleSkipInstances(1);
    EXPECT_EQ(empty.m_ShownInstanceID, 0);
}

TEST(GIDebugVisualisation, SkippingSystemsStepsOverInstancesOfTheShownSystemAndEndsWhenNoneDiffers)
{
    // Instances 0 and 1 share system 5, 2 and 3 system 6, 4 has system 7.
    ListedGIDebugVisualisation debug({5, 5, 6, 6, 7});
    debug.CycleSkipInstances(0);
    // Index 1 still has system 5, so one step lands on 2.
    debug.CycleSkipSystems(1);
    EXPECT_EQ(debug.m_CurrentIndex, 2);
    debug.CycleSkipSystems(2);
    EXPECT_EQ(debug.m_CurrentIndex, 0); // 4 (system 7), then 0 (system 5)
    // Stepping back from 0 wraps to the end of the list.
    debug.CycleSkipSystems(-1);
    EXPECT_EQ(debug.m_CurrentIndex, 4);
    EXPECT_EQ(debug.m_ShownSystem.words[0], 7u);

    ListedGIDebugVisualisation same({9, 9, 9});
    same.CycleSkipInstances(1);
    // No entry has another system, so the search must end and leave the index at 1.
    same.CycleSkipSystems(5);
    EXPECT_EQ(same.m_CurrentIndex, 1);
    EXPECT_EQ(same.m_ShownInstanceID, 11);
    // An index left from a longer list reads nothing out of range.
    same.m_CurrentIndex = 40;
    same.CycleSkipSystems(-1);
    EXPECT_EQ(same.m_CurrentIndex, 40);
}

TEST(GIDebugVisualisation, EnteringTheCycleStartsAtTheFirstInstanceAndLeavingItClearsWhatWasShown)
{
    ListedGIDebugVisualisation debug({1, 2, 3});
    debug.m_CurrentIndex = 2;
    debug.m_CycleInterval = 30.0f;
    // Read before the mode is set, so the interval of 30 added to it is a lower bound for the next
    // switch.
    const double before = GetElapsedRealtime();
    debug.SetCycleMode(true);
    EXPECT_TRUE(debug.m_CycleMode);
    EXPECT_EQ(debug.m_CurrentIndex, 0);
    EXPECT_EQ(debug.m_ShownInstanceID, 10);
    EXPECT_GE(debug.m_NextSwitchTime, before + 30.0);
    debug.CycleSkipInstances(1);
    // Already on: the index stays, the entry there is shown again.
    debug.SetCycleMode(true);
    EXPECT_EQ(debug.m_CurrentIndex, 1);
    debug.SetCycleMode(false);
    EXPECT_FALSE(debug.m_CycleMode);
    EXPECT_EQ(debug.m_CurrentIndex, 0);
    EXPECT_EQ(debug.m_ShownInstanceID, 0);
    EXPECT_EQ(debug.m_ShownSystem, GISystemIdentity());
}
