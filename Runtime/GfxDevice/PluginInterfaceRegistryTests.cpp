// The interface table plug-ins call: first registration wins, ids compare as two unsigned
// halves, the id's memory layout, and the graphics interface's renderer type and device events.
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(PluginInterfaceRegistry, TheFirstRegistrationOfAnIdStaysAndOnlyTheExactIdFindsIt)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    int first = 1, second = 2, neighbour = 3;
    const PluginInterfaceGUID id{0x8000000000000001ull, 0xFFFFFFFFFFFFFFF0ull};
    registry->RegisterInterface(id, &first);
    registry->RegisterInterface(id, &second);
    EXPECT_EQ(registry->GetInterface(id), &first);

    struct Case
    {
        PluginInterfaceGUID id;
        void* expected;
    };
    // Halves with the top bit set, and ids that share one half with the registered one.
    registry->RegisterInterface({0x0000000000000001ull, 0xFFFFFFFFFFFFFFF0ull}, &neighbour);
    const Case cases[] = {
        {{0x8000000000000001ull, 0xFFFFFFFFFFFFFFF1ull}, nullptr}, // low half differs
        {{0x8000000000000001ull, 0x7FFFFFFFFFFFFFF0ull}, nullptr},
        {{0x0000000000000001ull, 0xFFFFFFFFFFFFFFF0ull}, &neighbour},
        {{0xFFFFFFFFFFFFFFF0ull, 0x8000000000000001ull}, nullptr}, // halves swapped
        {{0x8000000000000001ull, 0xFFFFFFFFFFFFFFF0ull}, &first},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry->GetInterface(c.id), c.expected) << std::hex << c.id.high << " " << c.id.low;
}

TEST(PluginInterfaceRegistry, TheGraphicsInterfaceIdIsTheFourWordsInMemoryOrder)
{
    const uint32_t words[4] = {0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u, 0x8C5AD492u};
    PluginInterfaceGUID fromMemory;
    static_assert(sizeof(fromMemory) == sizeof(words));
    std::memcpy(&fromMemory, words, sizeof(words));
    EXPECT_EQ(fromMemory.high, kPluginGraphicsInterfaceGUID.high);
    EXPECT_EQ(fromMemory.low, kPluginGraphicsInterfaceGUID.low);
    const PluginInterfaceGUID made = MakePluginInterfaceGUID(words[0], words[1], words[2], words[3]);
    EXPECT_EQ(made.high, 0x7CBA0A9CA4DDB544ull);
    EXPECT_EQ(made.low, 0x8C5AD4926EB17B11ull);
}

std::vector<int> s_Events;
void RecordRegistryEvent(int eventType)
{
    s_Events.push_back(eventType);
}

TEST(PluginInterfaceRegistry, TheGraphicsInterfaceReportsTheRendererAndForwardsDeviceEventsUntilUnregistered)
{
    RegisterGraphicsPluginInterface();
    auto* graphics =
        static_cast<GraphicsPluginInterface*>(GetPluginInterfaceRegistry()->GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetRenderer(), 4) << "the null device before any device exists";

    s_Events.clear();
    graphics->RegisterDeviceEventCallback(&RecordRegistryEvent);
    SetPluginRendererType(17);
    InvokePluginGraphicsDeviceEventCallbacks(0);
    EXPECT_EQ(graphics->GetRenderer(), 17);
    InvokePluginGraphicsDeviceEventCallbacks(1);
    graphics->UnregisterDeviceEventCallback(&RecordRegistryEvent);
    InvokePluginGraphicsDeviceEventCallbacks(0);
    EXPECT_EQ(s_Events, (std::vector<int>{0, 1}));
    SetPluginRendererType(4);
}

TEST(PluginInterfaceRegistry, CleanupForgetsEveryEntryAndANewRegistryStartsEmpty)
{
    int value = 0;
    const PluginInterfaceGUID id{5, 6};
    GetPluginInterfaceRegistry()->RegisterInterface(id, &value);
    CleanupPluginInterfaceRegistry();
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(id), nullptr);
    RegisterGraphicsPluginInterface(); // what start-up's static would have done
}
} // namespace
