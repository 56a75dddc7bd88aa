/*
 * Checks tag numbering, render-queue parsing and the light mode and flags derived from pass tags.
 * Tests on the Tags fixture get a fresh registry of their own, so the exact ids they expect don't
 * depend on names registered elsewhere in the process. The queue test needs no registry, as
 * ParseRenderQueue works from its text alone.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
class Tags : public ::testing::Test
{
protected:
    // The fixture's m_Registry already exists when this runs, because members are constructed
    // before SetUp.
    void SetUp() override { ExecutePendingRuntimeStaticInitializers(); }
    ShaderTagRegistry m_Registry;
};
} // namespace

TEST_F(Tags, NamesAreOneEntryInAnyCaseAndKeepTheirFirstSpelling)
{
    for (const char* name : {"LightMode", "LIGHTMODE", "lightmode"})
        EXPECT_EQ(m_Registry.GetTagID(name), 0) << name;
    EXPECT_STREQ(m_Registry.GetTagName(0), "LIGHTMODE");
    // A longer name that merely begins with a built-in one is new, and takes the first number
    // after ids 0 to 12.
    EXPECT_EQ(m_Registry.GetTagID("LIGHTMODEX"), 13);
    EXPECT_EQ(m_Registry.GetTagID("vertexlm"), 4);
    EXPECT_EQ(m_Registry.GetTagID("ForwardAdd"), 14);
    EXPECT_STREQ(m_Registry.GetTagName(14), "ForwardAdd");
    // Ids 0 to 14 are taken by now, so 15 is the first without a name.
    EXPECT_STREQ(m_Registry.GetTagName(15), "<unknown tag>");
    EXPECT_STREQ(m_Registry.GetTagName(-1), "<unknown tag>");

    // This is the shared registry, separate from m_Registry, so the names added above don't count
    // in it.
    ASSERT_NE(ShaderTagRegistry::Get(), nullptr);
    EXPECT_EQ(ShaderTagRegistry::Get()->GetTagID("PassFlags"), kShaderTagPassFlags);
}

TEST(RenderQueue, NamesWithOptionalOffsetsParseAndOthersLeaveTheValue)
{
    struct Case
    {
        const char* text;
        bool parsed;
        int queue;
    };
    // The last three cases saturate at different points. The first has an offset beyond 32 bits,
    // the second an offset that fits but a sum that doesn't. The third has its offset clamped to
    // INT_MIN before 1000 is added, hence INT_MIN + 1000.
    for (const Case& c :
         {Case{"geometry", true, 2000}, Case{"GEOMETRY-1", true, 1999}, Case{"TRANSPARENT+100", true, 3100},
          Case{"ALPHATEST 5", true, 2455}, Case{"OVERLAY+1x", true, 4001}, Case{"Background", true, 1000},
          Case{"GEOMETRYx", false, -7}, Case{"", false, -7}, Case{"BACKGROUNDS", false, -7},
          Case{"GEOMETRY+", false, -7}, Case{"GEO", false, -7},
          Case{"GEOMETRY+99999999999999999999", true, INT_MAX}, Case{"OVERLAY+2147483000", true, INT_MAX},
          Case{"BACKGROUND-99999999999", true, INT_MIN + 1000}})
    {
        // No successful case expects -7, so a write to the output on failure would show.
        int queue = -7;
        EXPECT_EQ(ParseRenderQueue(c.text, queue), c.parsed) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}

TEST_F(Tags, LightModeAndPassFlagsComeFromThePassTags)
{
    // Registers names and values in m_Registry, so the maps it makes can be read only with that
    // same registry.
    auto tagsOf = [&](std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ShaderTagMap tags;
        for (const auto& p : pairs)
            tags[m_Registry.GetTagID(p.first)] = m_Registry.GetTagID(p.second);
        return tags;
    };
    struct Case
    {
        ShaderTagMap tags;
        int lightMode;
        uint32_t flags;
    };
    LogCapture capture;
    // Light modes match in any letter case, while the flag words need upper case:
    // "onlydirectional" sets nothing, and only the second word of the RequireOptions value counts.
    for (const Case& c :
         {Case{tagsOf({{"LightMode", "forwardadd"}}), kPassForwardAdd, 0}, Case{tagsOf({}), kPassAlways, 0},
          Case{tagsOf({{"LIGHTMODE", "ShadowCaster"}}), kPassShadowCaster, 0},
          Case{tagsOf({{"RequireOptions", "SoftVegetation SOFTVEGETATION"}}), kPassAlways,
               kPassFlagRequiresSoftVegetation},
          Case{tagsOf({{"PassFlags", "Foo ONLYDIRECTIONAL Bar"}}), kPassAlways, kPassFlagOnlyDirectional},
          Case{tagsOf({{"PassFlags", "onlydirectional"}}), kPassAlways, 0}})
    {
        const ShaderPassLightMode mode = ParseLightModeFromTags(c.tags, m_Registry);
        EXPECT_EQ(mode.lightMode, c.lightMode);
        EXPECT_EQ(mode.passFlags, c.flags);
    }
    // None of the cases above may log, including those with no LightMode tag.
    EXPECT_EQ(capture.Count(), 0u);

    const ShaderPassLightMode invalid =
        ParseLightModeFromTags(tagsOf({{"LightMode", "NotAMode"}}), m_Registry);
    EXPECT_EQ(invalid.lightMode, kPassAlways);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    // The message carries the value as it was first spelled in the registry.
    EXPECT_EQ(capture.Entries()[0].text, "Invalid lightMode: NotAMode");

    EXPECT_EQ(GetShaderPassTypeRenderPath(kPassDeferred), kRenderPathDeferred);
    EXPECT_EQ(GetShaderPassTypeRenderPath(kPassMeta), kRenderPathNone);
    EXPECT_STREQ(GetShaderPassTypeName(kPassMotionVectors), "MOTIONVECTORS");
}
