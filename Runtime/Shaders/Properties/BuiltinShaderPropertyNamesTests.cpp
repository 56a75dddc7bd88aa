/*
 * Checks the built-in handle table in three settings: a fresh process where the queue has not been
 * replayed yet, a private registry fed by hand, and the process-wide registry after start-up. The
 * first needs its own process because creation happens once and cannot be observed again
 * afterwards. The fixture tests run the pending runtime statics first, then read ids from the
 * shared table, so they compare ids with each other and not with fixed numbers.
 */
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace
{
// The returned 1 becomes the child's exit code, so the message on stderr is what tells failures
// apart. The index is a handle's position, a count, or -1 when no handle is concerned.
int Fail(const char* what, int index)
{
    fprintf(stderr, "%s (handle %d)\n", what, index);
    return 1;
}

// Runs in a process of its own, started afresh: static initialization is done, the runtime
// statics have not run.
int CheckStartUpBinding()
{
    FastPropertyNameRegistry& registry = g_FastPropertyNameRegistry;
    if (registry.Exists())
        return Fail("the registry exists before the runtime statics ran", -1);
    for (int i = 0; i < kBuiltinShaderPropertyCount; ++i)
        if (g_BuiltinShaderProperties[i].index != -1)
            return Fail("a handle is bound before the runtime statics ran", i);
    // Equality also means that nothing else in this program queues a name during static
    // initialization.
    if (registry.GetPendingCount() != kBuiltinShaderPropertyCount)
        return Fail("queued pairs are not one per handle", registry.GetPendingCount());
    // Compares addresses, not text: the queue keeps the very pointers it was given.
    for (int i = 0; i < kBuiltinShaderPropertyCount; ++i)
        if (registry.GetPendingHandle(i) != &g_BuiltinShaderProperties[i] ||
            registry.GetPendingName(i) != kBuiltinShaderPropertyNames[i])
            return Fail("the queue is not in table order", i);

    // Runs the registry's creation, which replays the queue into the handles checked below.
    ExecutePendingRuntimeStaticInitializers();

    // Names of the device layer's built-in tables (linked here, as in the player) take their
    // built-in ids; the others get dynamic ids in queue order, one per name not seen before.
    std::map<std::string, int32_t> expected;
    std::map<std::string, int32_t> names;
    for (int i = 0; i < kBuiltinShaderPropertyCount; ++i)
    {
        const int32_t index = g_BuiltinShaderProperties[i].index;
        // The mask has both kind bits set, so a vector, matrix or texture id passes. The test for
        // -1 comes first because -1 has those bits set as well.
        const bool builtin = index != -1 && (index & kBuiltinTexturePropertyBit) != 0;
        const auto named = names.emplace(kBuiltinShaderPropertyNames[i], index);
        if (named.first->second != index)
            return Fail("equal names hold different ids", i);
        if (builtin)
            continue;
        // The size is taken before the insertion, so a new name expects the next free number. A
        // repeated name inserts nothing and uses up no number: for dynamic names A, B, A the
        // expected ids are 0, 1, 0.
        const auto inserted =
            expected.emplace(kBuiltinShaderPropertyNames[i], static_cast<int32_t>(expected.size()));
        if (index != inserted.first->second)
            return Fail("a handle does not hold the id of its first binding", i);
    }
    // One map holds only names with dynamic ids, the other holds built-in ones too, matching the
    // registry's two counts.
    if (registry.GetDynamicNameCount() != expected.size() || registry.GetNameCount() != names.size())
        return Fail("the registry does not hold each distinct name once", static_cast<int>(expected.size()));
    const int32_t first = GetBuiltinShaderProperty(kShaderPropCamera_Reflection).index;
    if ((first & kBuiltinTexturePropertyBit) == 0 && first != 0)
        return Fail("the first queued name does not get id 0", 0);
    return 0;
}
} // namespace

TEST(BuiltinShaderPropertyNamesDeathTest, HandlesHoldMinusOneUntilTheRegistryReplaysTheQueueInTableOrder)
{
    // This style starts the test program again for the child, so the runtime statics are still
    // pending there even if an earlier test ran them in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckStartUpBinding()), ::testing::ExitedWithCode(0), "");
}

TEST(BuiltinShaderPropertyNames, TableHoldsTheNamedHandlesAndGroupsOfFour)
{
    const struct
    {
        BuiltinShaderProperty property;
        const char* name;
    } cases[] = {
        {kShaderPropCamera_Reflection, "_Reflection"},
        {kShaderPropCubemap_Value, "_value"},
        {kShaderPropDeferredLoop_CameraGBufferTexture, "_CameraGBufferTexture0"},
        {kShaderPropTerrainSplat_SmoothnessLayer, "_Smoothness0"},
        {kShaderPropDetailPatches_MaxDistanceSqr, "_maxDistanceSqr"},
        {kShaderPropGfxDevice_DrawCallInfoBackEnd, "NimboDrawCallInfo"},
        {kShaderPropVR_MainTex, "_MainTex"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(kBuiltinShaderPropertyNames[c.property], c.name);
    EXPECT_EQ(kShaderPropVR_MainTex, kBuiltinShaderPropertyCount - 1);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(std::string(kBuiltinShaderPropertyNames[kShaderPropTerrainSplat_Splat + n]),
                  "_Splat" + std::to_string(n));

    // The steps must tile the table without gap or overlap: each begins where the counts so far
    // end. After a single at 0 the next step starts at 1, and after a group there the next starts
    // at 5.
    int covered = 0;
    for (const BuiltinShaderPropertyInitializer& initializer : kBuiltinShaderPropertyInitializers)
    {
        EXPECT_EQ(initializer.first, covered);
        covered += initializer.count;
    }
    EXPECT_EQ(covered, kBuiltinShaderPropertyCount);
}

TEST(BuiltinShaderPropertyNames, GroupInitializerResetsLaterHandlesBeforeQueueingThemInOrder)
{
    auto registry = std::make_unique<FastPropertyNameRegistry>();
    FastPropertyName handles[kBuiltinShaderPropertyCount];
    // The value 5 stands for a stale id, so the later three handles can read -1 below only if the
    // call reset them. The first handle is set back by hand because the call leaves it alone.
    for (int n = 0; n < 4; ++n)
        handles[kShaderPropTerrainSplat_Splat + n].index = 5;
    handles[kShaderPropTerrainSplat_Splat].index = -1;
    InitBuiltinShaderProperties(*registry, handles, kBuiltinShaderPropertyNames,
                                BuiltinShaderPropertyInitializer{kShaderPropTerrainSplat_Splat, 4});
    ASSERT_EQ(registry->GetPendingCount(), 4);
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(handles[kShaderPropTerrainSplat_Splat + n].index, -1);
        EXPECT_EQ(registry->GetPendingHandle(n), &handles[kShaderPropTerrainSplat_Splat + n]);
    }
    // The registry writes through the queued pointers here, so the local array has to be alive
    // still. It starts empty, which gives the four names ids 0 to 3.
    registry->Create();
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(handles[kShaderPropTerrainSplat_Splat + n].index, n);
    // The registry has no destructor that frees its map, list and name copies, so this must come
    // before the pointer releases it.
    registry->Destroy();
}

class BoundBuiltinShaderProperties : public ::testing::Test
{
protected:
    // Runs before each test; creating a registry that already exists changes nothing, so ids stay
    // the same between tests.
    void SetUp() override { ExecutePendingRuntimeStaticInitializers(); }
};

TEST_F(BoundBuiltinShaderProperties, EqualNamesInDifferentModulesShareOneId)
{
    const int32_t mainTex = GetBuiltinShaderProperty(kShaderPropCubemap_MainTex).index;
    EXPECT_GE(mainTex, 0);
    for (BuiltinShaderProperty p :
         {kShaderPropImageFilters_MainTex, kShaderPropSprites_MainTex, kShaderPropTextures_MainTex,
          kShaderPropTextAndUI_MainTexCanvas, kShaderPropVR_MainTex})
        EXPECT_EQ(GetBuiltinShaderProperty(p).index, mainTex);
    EXPECT_NE(GetBuiltinShaderProperty(kShaderPropSprites_MainTexTexelSize).index, mainTex);

    // Bound at run time: at once, to the same id.
    FastPropertyName late;
    late.Init("_MainTex");
    EXPECT_EQ(late.index, mainTex);
}

// Ids rise within a group because its handles are queued side by side and each name is new when
// its turn comes. A name already bound by an earlier table entry would keep its smaller id and
// break the order.
TEST_F(BoundBuiltinShaderProperties, GroupsOfFourHoldDistinctIncreasingIds)
{
    for (BuiltinShaderProperty group :
         {kShaderPropDeferredLoop_CameraGBufferTexture, kShaderPropTerrainSplat_Splat,
          kShaderPropTerrainSplat_Normal, kShaderPropTerrainSplat_Specular, kShaderPropTerrainSplat_Metallic,
          kShaderPropTerrainSplat_SmoothnessLayer})
        for (int n = 1; n < 4; ++n)
            EXPECT_GT(g_BuiltinShaderProperties[group + n].index,
                      g_BuiltinShaderProperties[group + n - 1].index)
                << kBuiltinShaderPropertyNames[group + n];
}

TEST_F(BoundBuiltinShaderProperties, NonInitBindsToMinusOneAndAddsNoName)
{
    const size_t names = g_FastPropertyNameRegistry.GetNameCount();
    FastPropertyName handle;
    // Starts from a bound-looking value to show that binding overwrites it with -1 instead of
    // leaving the handle untouched.
    handle.index = 12;
    handle.Init(kNonInitPropertyName);
    EXPECT_EQ(handle.index, -1);
    EXPECT_EQ(g_FastPropertyNameRegistry.GetNameCount(), names);
}
