/*
 * Checks the name lookup on small tables: how requests are normalized, which of two equal names
 * wins, and what empty input gives.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleNames.h"

#include <gtest/gtest.h>

namespace
{
AssetBundleNames MakeNames(std::initializer_list<std::pair<int32_t, const char*>> entries)
{
    AssetBundleNames names;
    for (const auto& entry : entries)
    {
        SharedConstString text;
        text.assign(entry.second, kMemString);
        names.emplace_back(entry.first, text);
    }
    return names;
}

TEST(AssetBundleNames, RequestsAreLoweredAndUseForwardSlashesStoredNamesAreTakenAsTheyAre)
{
    // Apart from the first, the indices differ from the positions, so returning a position would
    // fail.
    const AssetBundleNames names = MakeNames({{0, "ui"}, {3, "textures/hero"}, {5, "Levels/one"}, {7, "ui"}});
    struct Case
    {
        const char* request;
        int expected;
    };
    const Case cases[] = {
        {"Textures/Hero", 3},
        {"textures\\hero", 3},
        {"textures/hero", 3},
        {"Levels/one", -1}, // the stored name holds a capital
        {"levels/one", -1},
        {"UI", 0}, // the first of two equal names
        {"", -1},
        {"textures/her", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAssetBundleIndex(names, c.request), c.expected) << c.request;

    // An empty request is compared like any other and finds a stored empty name.
    EXPECT_EQ(GetAssetBundleIndex(MakeNames({{2, "a"}, {4, ""}}), ""), 4);
    // An empty table gives -1.
    EXPECT_EQ(GetAssetBundleIndex(AssetBundleNames(), "a"), -1);
}
} // namespace
