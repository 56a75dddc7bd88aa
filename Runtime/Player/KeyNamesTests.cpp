// The key-name table, the map back from names, joystick button naming and the external joystick
// registry.
#include "Runtime/Player/KeyNames.h"

#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// NameToKeyCode answers 0 for everything until the key-name map exists, so the set-up runs the
// object model's initialization before each test.
class KeyNamesTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
};

TEST_F(KeyNamesTest, TableHas478DistinctNamesAndTheMapAnswersEachCode)
{
    std::set<std::string> names;
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToName(code);
        // Of the 570 codes 478 carry names, so the other 92 are skipped here.
        if (name.empty())
            continue;
        ++named;
        // insert reports false for a repeated name, for which the reverse map would keep only the
        // later code.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(NameToKeyCode(name.c_str()), code) << name;
    }
    EXPECT_EQ(named, 478);
}

TEST_F(KeyNamesTest, NamesAndCodesAtTheEdgesOfTheTable)
{
    struct Case
    {
        int code;
        const char* name;
    };
    // Many pairs sit at the ends of ranges, such as 323 where mouse buttons start, 349 and 350
    // where unnumbered joystick buttons give way to joystick 1, and 569 and 570 around the table's
    // end.
    for (const Case& c : {Case{0, ""},
                          Case{8, "backspace"},
                          Case{13, "return"},
                          Case{32, "space"},
                          Case{37, ""},
                          Case{33, "!"},
                          Case{64, "@"},
                          Case{65, ""},
                          Case{92, "\\"},
                          Case{96, "`"},
                          Case{97, "a"},
                          Case{127, "delete"},
                          Case{160, "world 0"},
                          Case{255, "world 95"},
                          Case{256, "[0]"},
                          Case{270, "[+]"},
                          Case{271, "enter"},
                          Case{296, "f15"},
                          Case{299, ""},
                          Case{312, "right super"},
                          Case{322, "undo"},
                          Case{323, "mouse 0"},
                          Case{330, "joystick button 0"},
                          Case{349, "joystick button 19"},
                          Case{350, "joystick 1 button 0"},
                          Case{569, "joystick 11 button 19"},
                          Case{570, ""},
                          Case{-1, ""}})
        EXPECT_STREQ(KeyCodeToName(c.code), c.name) << c.code;

    EXPECT_EQ(NameToKeyCode("space"), 32);
    EXPECT_EQ(NameToKeyCode("Space"), 0); // exact, lower case
    EXPECT_EQ(NameToKeyCode(""), 0);
    EXPECT_EQ(NameToKeyCode("joystick 12 button 0"), 0);
}

TEST_F(KeyNamesTest, JoystickButtonsAreNamedAndCoded)
{
    EXPECT_EQ(JoystickButtonName(0, 5), "joystick button 5");
    EXPECT_EQ(JoystickButtonName(3, 19), "joystick 3 button 19");
    // Twenty codes per joystick from 350: 350 + (3 - 1) * 20 + 19 = 409. Joystick 0 uses the block
    // from 330, so its button 5 is 330 + 5 = 335.
    EXPECT_EQ(KeyCodeForJoystickButton(3, 19), 409);
    EXPECT_EQ(KeyCodeForJoystickButton(0, 5), 335);
    EXPECT_EQ(KeyCodeForJoystickButton(12, 0), 0);
    EXPECT_EQ(KeyCodeForJoystickButton(1, 20), 0);
}

// Plays the platform layer with two fixed joysticks, a clock the test moves by hand and a count of
// name requests. Its members are static because the hooks are plain function pointers.
struct PlatformJoysticks
{
    static inline double now = 10.0;
    static inline int refreshes = 0;
    static void Names(std::vector<core::string>& names)
    {
        ++refreshes;
        names = {"Pad A", "Pad B"};
    }
    static double Now() { return now; }
};

class JoystickRegistryTest : public KeyNamesTest
{
protected:
    void SetUp() override
    {
        KeyNamesTest::SetUp();
        // The hooks are one process-wide object, so the previous ones are kept for TearDown to put
        // back.
        m_Previous = GetJoystickPlatformHooks();
        GetJoystickPlatformHooks() = {&PlatformJoysticks::Names, &PlatformJoysticks::Now};
        PlatformJoysticks::refreshes = 0;
        ResetExternalJoystickRegistryForTests();
    }
    void TearDown() override
    {
        // Also forgets the refresh time taken from the fake clock; measured against another clock
        // it could hold back the next refresh.
        ResetExternalJoystickRegistryForTests();
        GetJoystickPlatformHooks() = m_Previous;
    }
    JoystickPlatformHooks m_Previous;
};

TEST_F(JoystickRegistryTest, RegisteredControllersAreNumberedAfterThePlatformsJoysticks)
{
    EXPECT_EQ(RegisterJoystick(nullptr), -1);
    EXPECT_EQ(FindJoystick("Left hand"), -1);
    EXPECT_EQ(PlatformJoysticks::refreshes, 0); // an unknown name never refreshes

    // The two platform names come first, so entry 0 gets 2 and entry 1 gets 3; repeating a name
    // finds its entry again.
    EXPECT_EQ(RegisterJoystick("Left hand"), 2);
    EXPECT_EQ(RegisterJoystick("Right hand"), 3);
    EXPECT_EQ(RegisterJoystick("Left hand"), 2);
    EXPECT_EQ(FindJoystick("Right hand"), 3);
    EXPECT_EQ(PlatformJoysticks::refreshes, 1); // at most once per second

    // Moves the clock from its initial 10 to 11.5; 1.5 seconds exceeds the one-second limit, so
    // the next lookup refreshes.
    PlatformJoysticks::now += 1.5;
    EXPECT_EQ(FindJoystick("Right hand"), 3);
    EXPECT_EQ(PlatformJoysticks::refreshes, 2);

    SetJoystickConnected("Left hand", false);
    // The stale string shows that the call replaces the vector's contents.
    std::vector<core::string> names{"stale"};
    GetRegisteredJoystickNames(names);
    EXPECT_EQ(names, (std::vector<core::string>{"", "Right hand"}));
    EXPECT_EQ(FindJoystick("Left hand"), 2); // a disconnected controller keeps its number
    SetJoystickConnected("Left hand", true);
    GetRegisteredJoystickNames(names);
    EXPECT_EQ(names, (std::vector<core::string>{"Left hand", "Right hand"}));
}
} // namespace
