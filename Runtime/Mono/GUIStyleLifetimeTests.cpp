// The counted style records: a record outlives its style while a state or offset taken from it
// holds it, and the last release, whichever comes last, frees it once.
#include "Runtime/Mono/GUIStyleLifetime.h"

#include "Runtime/Mono/GUIStyle.h"

#include <gtest/gtest.h>

TEST(GUIStyleLifetime, TheRecordLivesUntilTheStyleAndEveryTakenStateOrOffsetLetGo)
{
    const int before = CountedGUIStyleRecords();
    GUIStyle* style = NewCountedGUIStyle();
    style->m_OnFocused.textColor = ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f);
    ASSERT_TRUE(RetainCountedGUIStyleAt(&style->m_OnFocused));
    ASSERT_TRUE(RetainCountedGUIStyleAt(&style->m_Overflow));
    ReleaseCountedGUIStyleAt(style); // the style's clean-up
    EXPECT_EQ(CountedGUIStyleRecords(), before + 1);
    EXPECT_EQ(style->m_OnFocused.textColor.g, 0.25f); // still a live record
    ReleaseCountedGUIStyleAt(&style->m_Overflow);
    EXPECT_EQ(CountedGUIStyleRecords(), before + 1);
    ReleaseCountedGUIStyleAt(&style->m_OnFocused);
    EXPECT_EQ(CountedGUIStyleRecords(), before);
}

TEST(GUIStyleLifetime, CopiesAreCountedApartAndUnknownAddressesAreLeftAlone)
{
    const int before = CountedGUIStyleRecords();
    GUIStyle* style = NewCountedGUIStyle();
    style->m_Name = "first";
    GUIStyle* copy = NewCountedGUIStyle(style);
    EXPECT_EQ(copy->m_Name, "first");
    GUIStyle outside;
    EXPECT_FALSE(RetainCountedGUIStyleAt(&outside));
    EXPECT_FALSE(RetainCountedGUIStyleAt(nullptr));
    ReleaseCountedGUIStyleAt(&outside);
    ReleaseCountedGUIStyleAt(style);
    EXPECT_EQ(copy->m_Name, "first");
    ReleaseCountedGUIStyleAt(copy);
    EXPECT_EQ(CountedGUIStyleRecords(), before);
}
