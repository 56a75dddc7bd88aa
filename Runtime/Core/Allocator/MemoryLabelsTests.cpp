/*
 * Pins sample label values to their names, so a shifted list shows up as a wrong name.
 */
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <gtest/gtest.h>

#include <string>

TEST(MemoryLabels, NamesFollowTheBuiltInTable)
{
    const std::pair<int, const char*> cases[] = {
        {0, "TempLabels"}, {1, "TempAlloc"}, {3, "TempOverflow"},   {8, "NewDelete"},
        {66, "String"},    {75, "TypeTree"}, {109, "NimboConnect"}, {126, "HolographicAnchors"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(std::string(GetMemoryLabelName(static_cast<MemoryLabel>(value))), name) << value;
}

TEST(MemoryLabels, LabelsOutsideTheBuiltInRangeAreCustom)
{
    // 127 is the first value past the table and -1 lies before it, so both bounds are tried.
    for (int value : {127, 200, 638, -1})
        EXPECT_STREQ(GetMemoryLabelName(static_cast<MemoryLabel>(value)), "Custom") << value;
}
