// Joysticks from the fake HID source (fixture capabilities and scripted reports, what SDL cannot
// present): capability mapping, scaling, hats, buttons and polling, hot-plug through the main
// window's procedure, raw mouse records and pad triggers, each applied to the InputManager by the
// input object's update.
#include "Platform/Host/Fakes/FakeHid.h"
#include "Platform/Host/Fakes/FakeInput.h"
#include "Platform/Host/HostHid.h"
#include "Platform/Windows/GamePadTriggers.h"
#include "Platform/Windows/InputTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Player/KeyNames.h"

#include <cstring>

namespace
{
using host::HIDP_BUTTON_CAPS;
using host::HIDP_DATA;
using host::HIDP_VALUE_CAPS;

// One capability covers one usage at one data index: minimum and maximum are equal in both pairs.
// Reports name a value by its data index and not by its usage, so Value(0x30, 4, 0, 1) is moved by
// the report item {4, 1}.
HIDP_VALUE_CAPS Value(uint16_t usage, uint16_t dataIndex, int32_t min, int32_t max, uint16_t page = 1)
{
    return HIDP_VALUE_CAPS{page, false, usage, usage, dataIndex, dataIndex, min, max};
}

// The range maps usages 1 to last - first + 1 onto data indices first to last. Buttons are
// numbered from zero in the input code, so with Buttons(1, 4) the report item {2, 1} holds usage
// 2, which is button 1. Bounds are inclusive.
HIDP_BUTTON_CAPS Buttons(uint16_t first, uint16_t last)
{
    return HIDP_BUTTON_CAPS{9, true, 1, uint16_t(last - first + 1), first, last};
}

// The path is the key by which QueueReport and the device notices find the device. Usage page and
// usage keep the fake's defaults; tests that need another kind of device set them on the result.
host::FakeHidDevice Pad(const std::string& path, const std::string& product, std::vector<HIDP_VALUE_CAPS> values,
                        std::vector<HIDP_BUTTON_CAPS> buttons = {})
{
    host::FakeHidDevice device;
    device.path = path;
    device.product = product;
    device.values = std::move(values);
    device.buttons = std::move(buttons);
    device.reportLength = 2 + 6 * 48;
    return device;
}

class JoystickFixture : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        m_Window = MakeMainWindow();
        host::ShowWindow(m_Window, SW_SHOW);
        WindowsScreen& screen = m_Screen->GetScreen();
        screen.window = m_Window;
        screen.outputWidth = 320;
        screen.outputHeight = 240;
    }
    void TearDown() override
    {
        // Input is reset while the window and screen of the base fixture still exist, so this must
        // come before WindowFixture::TearDown.
        ResetInputForTests();
        WindowFixture::TearDown();
    }
    // Devices listed in m_Hid.hid.devices before this call are the ones found at startup; later
    // ones need Plug. Standard output is captured around InitializeInput alone, and m_Printed is
    // replaced on each call, so it holds the text of the latest start.
    void Start()
    {
        testing::internal::CaptureStdout();
        InitializeInput(m_Window);
        m_Printed = testing::internal::GetCapturedStdout();
        ActivateInput();
    }
    static RawInput& Object() { return *static_cast<RawInput*>(GetPlatformInput()); }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return MainWindowProc(m_Window, message, wParam, lParam); }
    // This sends the notice only. The caller changes the fake's device list or its connected flag
    // first, so that the window procedure finds the matching state when it handles the message.
    void Plug(const std::string& path, bool arrived)
    {
        Send(WM_DEVICECHANGE, arrived ? host::DBT_DEVICEARRIVAL : host::DBT_DEVICEREMOVECOMPLETE,
             m_Hid.hid.AddBroadcast(path, host::HidClassGuid()));
    }
    // Each item is a data index with its value. The update both polls the queued report and
    // applies it to m_Input, so results can be read straight afterwards. ASSERT_TRUE returns from
    // this helper only; a failure does not stop the calling test.
    void Report(const std::string& path, const std::vector<HIDP_DATA>& items)
    {
        m_Hid.hid.QueueReport(path, items);
        ASSERT_TRUE(Object().Update(false));
    }

    // As members, the fakes are built before SetUp and destroyed after TearDown, so they are in
    // place for the whole life of the input object, including its reset.
    host::ScopedFakeInput m_Host;
    host::ScopedFakeHid m_Hid;
    HWND m_Window = nullptr;
    std::string m_Printed;
};

using JoystickAxes = JoystickFixture;

TEST_F(JoystickAxes, ValuesScaleAgainstTheReportedLogicalRange)
{
    struct Case
    {
        int32_t min, max, raw;
        float expected;
    };
    // The expected value is (2 * raw - min - max) / (max - min). For 0..1023 no integer lies
    // exactly in the middle, so raw 512 gives 1/1023, about 0.001, and not 0. Cut to 16 bits, a
    // maximum of 70000 would become 4464 and the scaling would be far off.
    const Case cases[] = {
        {0, 1023, 0, -1.0f},
        {0, 1023, 512, float((2.0 * 512 - 1023) / 1023)},
        {0, 1023, 1023, 1.0f},
        {-127, 127, -127, -1.0f}, // signed ranges report two's complement
        {-127, 127, 127, 1.0f},
        {-127, 127, 0, 0.0f},
        {0, 70000, 70000, 1.0f},  // not the maximum's low 16 bits
        {0, 70000, 35000, 0.0f},
        {5, 5, 5, 0.0f},          // an empty range reads 0, not a division by zero
    };
    for (const Case& c : cases)
    {
        m_Hid.hid.devices = {Pad("pad", "Pad", {Value(0x30, 0, c.min, c.max)})};
        Start();
        // The cast keeps the bit pattern: raw -127 travels as 0xFFFFFF81 and has to be read back
        // as signed. GetJoystickAxis counts pads from 1, while GetJoystick and GetDevices count
        // from 0.
        Report("pad", {{0, uint32_t(c.raw)}});
        EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 0), c.expected) << c.min << ".." << c.max << " at " << c.raw;
        ShutdownInput();
    }
}

TEST_F(JoystickAxes, CapabilitiesAreNumberedByKindAndTheTopLevelPage)
{
    struct Case
    {
        const char* name;
        uint16_t page, usage;
        std::vector<HIDP_VALUE_CAPS> values;
        std::vector<int> axesAtOne;  // axes reading +1 when every value is at its maximum
        std::vector<uint16_t> hats;  // first axis of each hat
    };
    const HIDP_VALUE_CAPS hat = Value(0x39, 9, 0, 7);
    // Axis numbers are packed, without gaps for missing usages: in the first case usage 0x35 makes
    // the fourth axis, number 3, and the hat follows at 4. Each hat takes two axes, so hats start
    // two apart. A hat of nine values (0..8) is passed over, and of the remaining five only four
    // get axes: 0, 2, 4 and 6.
    const Case cases[] = {
        {"pad", 1, 5, {Value(0x35, 3, 0, 1), hat, Value(0x30, 0, 0, 1), Value(0x31, 1, 0, 1), Value(0x32, 2, 0, 1)},
         {0, 1, 2, 3}, {4}},
        {"two hats", 1, 5, {Value(0x30, 0, 0, 1), Value(0x39, 1, 0, 7), Value(0x39, 2, 1, 8)}, {0}, {1, 3}},
        {"three sliders", 1, 4, {Value(0x36, 0, 0, 1), Value(0x37, 1, 0, 1), Value(0x38, 2, 0, 1)}, {0, 1}, {}},
        {"five hats and one of 9 values", 1, 4,
         {Value(0x39, 0, 0, 7), Value(0x39, 1, 0, 8), Value(0x39, 2, 0, 7), Value(0x39, 3, 0, 7), Value(0x39, 4, 0, 7),
          Value(0x39, 5, 0, 7)},
         {}, {0, 2, 4, 6}},
        {"simulation controls", 2, 4,
         {Value(0x30, 0, 0, 1), Value(0xBB, 1, 0, 1, 2), Value(0xBA, 2, 0, 1, 2), Value(0xB0, 3, 0, 1, 2)}, {0, 1}, {}},
        {"desktop joystick with page 2 values", 1, 4, {Value(0xBA, 0, 0, 1, 2), Value(0x31, 1, 0, 1, 2)}, {0}, {}},
    };
    for (const Case& c : cases)
    {
        host::FakeHidDevice device = Pad("pad", c.name, c.values);
        device.usagePage = c.page;
        device.usage = c.usage;
        m_Hid.hid.devices = {device};
        Start();
        ASSERT_EQ(Object().GetDevices().size(), 1u) << c.name;
        EXPECT_EQ(Object().GetDevices()[0]->GetHatAxes(), c.hats) << c.name;
        std::vector<HIDP_DATA> items;
        // Hats are left out of the report, so an axis found at +1 comes from one of the other
        // values. Each of those runs from 0 to 1 and scales to exactly 1.0 at its maximum, while
        // an axis without a value rests at 0, which makes the exact comparison below reliable.
        for (const HIDP_VALUE_CAPS& value : c.values)
            if (value.UsageMin != 0x39)
                items.push_back({value.DataIndexMin, uint32_t(value.LogicalMax)});
        Report("pad", items);
        // Filled in ascending axis order, so the axesAtOne lists in the table must be ascending
        // too.
        std::vector<int> atOne;
        for (int axis = 0; axis < JoystickState::kAxisCount; ++axis)
            if (m_Input->GetJoystickAxis(1, axis) == 1.0f)
                atOne.push_back(axis);
        EXPECT_EQ(atOne, c.axesAtOne) << c.name;
        ShutdownInput();
    }
}

TEST_F(JoystickAxes, HatsReadTheDirectionTableFromTheirMinimum)
{
    m_Hid.hid.devices = {Pad("pad", "Pad", {Value(0x39, 0, 0, 7), Value(0x39, 1, 1, 8)})};
    Start();
    const float d = 0.70710677f;
    // Directions run clockwise from up in steps of 45 degrees, as (x, y) with y positive upwards.
    // The ninth row is the centred hat, reported as a value one past the logical maximum: 8 for
    // the first hat, 9 for the second.
    const float table[9][2] = {{0, 1}, {d, d}, {1, 0}, {d, -d}, {0, -1}, {-d, -d}, {-1, 0}, {-d, d}, {0, 0}};
    for (uint32_t value = 0; value <= 8; ++value)
    {
        // The second hat counts from 1, so it gets value + 1 for the same direction. With value 2
        // the hats report 2 and 3, and both must read (1, 0), the first on axes 0 and 1, the
        // second on axes 2 and 3.
        Report("pad", {{0, value}, {1, value + 1}});
        EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), table[value][0]) << value;
        EXPECT_EQ(m_Input->GetJoystickAxis(1, 1), table[value][1]) << value;
        EXPECT_EQ(m_Input->GetJoystickAxis(1, 2), table[value][0]) << value;
        EXPECT_EQ(m_Input->GetJoystickAxis(1, 3), table[value][1]) << value;
    }
}

using JoystickButtons = JoystickFixture;

TEST_F(JoystickButtons, ChangesBecomeEventsAndOnlyTheFirstTwentyReachKeys)
{
    m_Hid.hid.devices = {Pad("small", "Small", {}, {Buttons(0, 11)}), Pad("big", "Big", {}, {Buttons(0, 31)})};
    Start();
    ASSERT_EQ(Object().GetDevices().size(), 2u);
    // Twelve buttons still give 20 bits, the number that can reach key codes; a pad with more
    // buttons than that keeps its own count.
    EXPECT_EQ(Object().GetDevices()[0]->GetButtonBitCount(), 20u);
    EXPECT_EQ(Object().GetDevices()[1]->GetButtonBitCount(), 32u);

    // The items are deliberately out of order: events must come out by ascending button number,
    // whatever the order within the report.
    m_Hid.hid.QueueReport("big", {{25, 1}, {3, 1}, {1, 1}});
    JoystickState* state = Object().GetJoystick(1);
    // Polling the device directly fills buttonEvents without applying them, so they can be
    // examined here before Update passes them to the InputManager.
    Object().GetDevices()[1]->Poll();
    ASSERT_EQ(state->buttonEvents.size(), 3u);
    EXPECT_EQ(state->buttonEvents[0].button, 1);
    EXPECT_EQ(state->buttonEvents[1].button, 3);
    EXPECT_EQ(state->buttonEvents[2].button, 25);
    ASSERT_TRUE(Object().Update(false));
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick 2 button 3")));
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick button 1")));
    // Button 25 raises an event but has no key code of its own. Key code 0 staying up shows that
    // it was not mapped to a stray code.
    EXPECT_FALSE(m_Input->GetKey(0));

    m_Input->ClearInputFrameState();
    // A report lists the buttons that are down. Button 3 is missing from this one, and that
    // absence is its release.
    Report("big", {{1, 1}});
    EXPECT_FALSE(m_Input->GetKey(NameToKeyCode("joystick 2 button 3")));
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick 2 button 1")));
}

TEST_F(JoystickButtons, JoysticksPastTheKeyTableTouchOnlyTheGenericCodes)
{
    for (int i = 0; i < 12; ++i)
        m_Hid.hid.devices.push_back(Pad("pad" + std::to_string(i), "Pad", {}, {Buttons(0, 3)}));
    Start();
    ASSERT_EQ(Object().GetDevices().size(), 12u);
    // The twelfth pad has number 11 and no key codes of its own, so its button shows only under
    // the name that stands for any joystick. As above, key code 0 must not be touched.
    Report("pad11", {{2, 1}});
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick button 2")));
    EXPECT_FALSE(m_Input->GetKey(0));
}

TEST_F(JoystickButtons, PollingDecodesAThousandReportsAtATimeAndKeepsValuesOnBadReports)
{
    m_Hid.hid.devices = {Pad("pad", "Pad", {Value(0x30, 0, 0, 2)}, {Buttons(1, 4)})};
    Start();
    // Values cycle through 0, 1, 2 on a range of 0..2, which scale to -1, 0 and 1. Report 999
    // carries 0 and report 1000 carries 1, so the axis tells which report was decoded last.
    for (int i = 0; i < 1001; ++i)
        m_Hid.hid.QueueReport("pad", {{0, uint32_t(i % 3)}});
    // Cleared after Start, so the counts below cover only the queued reports. One update stops at
    // 1000 and leaves the last one in the queue for the next.
    m_Hid.hid.reportsDecoded = 0;
    ASSERT_TRUE(Object().Update(false));
    EXPECT_EQ(m_Hid.hid.reportsDecoded, 1000u);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), -1.0f); // report 999
    ASSERT_TRUE(Object().Update(false));
    EXPECT_EQ(m_Hid.hid.reportsDecoded, 1001u);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), 0.0f); // report 1000: the middle

    Report("pad", {{0, 2}, {2, 1}});
    ASSERT_TRUE(m_Input->GetKey(NameToKeyCode("joystick 1 button 1")));
    LogCapture log;
    // Had this report been decoded, raw 0 would have moved the axis to -1 and the missing button
    // would have counted as released. A failed report must change neither, so both keep the state
    // of the report before it.
    Report("pad", {{0, 0}, {host::kFailingReport, 0}});
    EXPECT_TRUE(log.Contains("<RI.Hid> Failed to get report data (0xc0110003)."));
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), 1.0f);
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick 1 button 1")));
}

using JoystickHotPlug = JoystickFixture;

TEST_F(JoystickHotPlug, ReconnectedPadsKeepTheirNumberAndNewOnesTakeTheNext)
{
    m_Hid.hid.devices = {Pad("\\\\?\\HID#PAD_A", "Pad A", {Value(0x30, 4, 0, 1)}, {Buttons(0, 3)})};
    Start();
    RegisterDeviceChangeNotification(m_Window);
    LogCapture log;

    // A held stick and button come back to rest when the pad goes, not when it returns.
    Report("\\\\?\\HID#PAD_A", {{4, 1}, {2, 1}});
    ASSERT_EQ(m_Input->GetJoystickAxis(1, 0), 1.0f);
    m_Hid.hid.devices[0].connected = false;
    // The notice spells the path with another prefix and in lower case, yet it must match the path
    // the device was listed under.
    Plug("\\??\\hid#pad_a", false);
    EXPECT_TRUE(log.Contains("Joystick disconnected (\"Pad A\")."));
    m_Input->ClearInputFrameState();
    ASSERT_TRUE(Object().Update(false));
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), 0.0f);
    EXPECT_FALSE(m_Input->GetKey(NameToKeyCode("joystick 1 button 2")));

    log.Clear();
    // Two notices that must pass without a log line: the removal of a path no pad has, and an
    // arrival with the right path but a foreign class GUID.
    Plug("\\??\\HID#NOT_THERE", false);
    Send(WM_DEVICECHANGE, host::DBT_DEVICEARRIVAL, m_Hid.hid.AddBroadcast("\\\\?\\HID#PAD_A", host::GUID{}));
    EXPECT_EQ(log.Count(), 0u);

    m_Hid.hid.devices[0].connected = true;
    Plug("\\??\\HID#PAD_A", true);
    EXPECT_TRUE(log.Contains("Joystick reconnected (\"Pad A\")."));
    ASSERT_EQ(Object().GetDevices().size(), 1u);
    EXPECT_EQ(Object().GetDevices()[0]->GetNumber(), 0);

    // A device on usage page 12 is no joystick. It must not use up a number either, which is why
    // Pad B, arriving after it, is expected to be number 1.
    host::FakeHidDevice consumer = Pad("consumer", "Remote", {});
    consumer.usagePage = 12;
    consumer.usage = 1;
    m_Hid.hid.devices.push_back(consumer);
    Plug("consumer", true);
    m_Hid.hid.devices.push_back(Pad("pad b", "Pad B", {}));
    Plug("pad b", true);
    m_Hid.hid.devices.push_back(Pad("pad c", "Pad C", {}));
    Plug("pad c", true);
    EXPECT_TRUE(log.Contains("Joystick connected (\"Pad B\")."));
    ASSERT_EQ(Object().GetDevices().size(), 3u);
    EXPECT_EQ(Object().GetDevices()[1]->GetNumber(), 1);
    EXPECT_EQ(Object().GetDevices()[2]->GetNumber(), 2);

    // Index 2 of the fake's list is Pad B, because the consumer device sits at index 1 there; in
    // the input object's list Pad B is at index 1.
    m_Hid.hid.devices[2].connected = false;
    Plug("pad b", false);
    std::vector<core::string> names;
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "Pad A");
    // An unplugged pad leaves an empty name in its place, so that the position of a name still
    // equals the number of its pad.
    EXPECT_STREQ(names[1].c_str(), "");
    EXPECT_STREQ(names[2].c_str(), "Pad C");
}

TEST_F(JoystickHotPlug, StartingNeedsTheDeviceCountAndTheRawMouse)
{
    Start();
    EXPECT_TRUE(IsInputInitialized());
    EXPECT_NE(m_Printed.find("<RI> Input initialized.\r\n"), std::string::npos);
    ASSERT_EQ(m_Hid.hid.registered.size(), 1u);
    EXPECT_EQ(m_Hid.hid.registered[0].usUsage, 2);
    EXPECT_EQ(m_Hid.hid.registered[0].hwndTarget, m_Window);
    ShutdownInput();

    struct Case
    {
        int countError, registerError;
        const char* logged;
    };
    // Each case fails one step and lets the other succeed, so the logged text shows which step
    // stopped the start.
    const Case cases[] = {
        {EIO, 0, "<RI> Failed to get device count:\r\n"},
        {0, EPERM, "<RI> Failed to register devices:\r\n"},
    };
    for (const Case& c : cases)
    {
        m_Hid.hid.deviceCountError = c.countError;
        m_Hid.hid.registerError = c.registerError;
        LogCapture log;
        Start();
        EXPECT_FALSE(IsInputInitialized()) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        EXPECT_EQ(m_Printed.find("<RI> Input initialized."), std::string::npos);
    }
}

using RawMouse = JoystickFixture;

TEST_F(RawMouse, RecordsMoveTheMouseAndEachWheelByOneStep)
{
    Start();
    const auto send = [this](uint16_t flags, uint16_t buttons, int16_t data, int32_t x, int32_t y, size_t extra = 0) {
        host::RAWINPUT record{};
        record.header.dwType = host::RIM_TYPEMOUSE;
        record.mouse.usFlags = flags;
        record.mouse.usButtonFlags = buttons;
        // The record stores wheel data unsigned; -240 is stored as 0xFF10 and must be taken as
        // signed again to scroll down.
        record.mouse.usButtonData = uint16_t(data);
        record.mouse.lLastX = x;
        record.mouse.lLastY = y;
        Send(WM_INPUT, 0, LPARAM(m_Hid.hid.AddRawRecord(record, extra)));
    };
    struct Case
    {
        uint16_t buttons;
        int16_t data;
        Vector2f scroll;
    };
    // Only the sign of the wheel data counts: 120 and 30 both give one step, and -240 gives one
    // step back, not two.
    const Case cases[] = {
        {host::RI_MOUSE_WHEEL, 120, {0, 1}},
        {host::RI_MOUSE_WHEEL, 30, {0, 1}},
        {host::RI_MOUSE_WHEEL, -240, {0, -1}},
        {host::RI_MOUSE_HWHEEL, 360, {1, 0}},
    };
    for (const Case& c : cases)
    {
        send(0, c.buttons, c.data, 0, 0);
        ASSERT_TRUE(Object().Update(false));
        // The frame state is not cleared between cases, so this also checks that each update
        // replaces the scroll of the last instead of adding to it.
        EXPECT_EQ(m_Input->GetMouseScrollDelta(), c.scroll) << c.data;
    }

    // The absolute record must add nothing. The relative one is halved and its y is turned to
    // point up: (6, -4) becomes (3, 2).
    send(host::MOUSE_MOVE_ABSOLUTE, 0, 0, 500, 500);
    send(host::MOUSE_MOVE_RELATIVE, 0, 0, 6, -4);
    ASSERT_TRUE(Object().Update(false));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector2f(3.0f, 2.0f));

    // A record past the stack buffer is read again into a heap buffer of the size asked for.
    m_Hid.hid.calls.clear();
    send(host::MOUSE_MOVE_RELATIVE, 0, 0, 2, 0, 2000);
    EXPECT_EQ(m_Hid.hid.calls, (std::vector<std::string>{"GetRawInputData", "GetRawInputData"}));
    ASSERT_TRUE(Object().Update(false));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector2f(1.0f, 0.0f));

    LogCapture log;
    // No record was added under this handle, so reading it fails and must end in a log line.
    Send(WM_INPUT, 0, 9999);
    EXPECT_TRUE(log.Contains("<RI> Failed to get input data:\r\n"));
}

using PadTriggers = JoystickFixture;

TEST_F(PadTriggers, BoundPadsReadTheirTriggersAndFreedIndicesAreReused)
{
    // Six axes, two sliders and a hat put the hat on axes 8 and 9, where the triggers go.
    std::vector<HIDP_VALUE_CAPS> values;
    for (uint16_t usage = 0x30; usage <= 0x37; ++usage)
        values.push_back(Value(usage, uint16_t(usage - 0x30), 0, 1));
    values.push_back(Value(0x39, 8, 0, 7));
    for (const char* path : {"pad a", "pad b", "plain"})
        m_Hid.hid.devices.push_back(Pad(path, path, values));
    m_Hid.hid.devices[0].hasTriggers = m_Hid.hid.devices[1].hasTriggers = true;
    // Trigger bytes by user index. The left value 128 reads as 128 / 255, about 0.502, on axis 8,
    // and the right value 255 reads as 1.0 on axis 9. Index 2 has an entry although the third pad
    // has no triggers and stays unbound.
    m_Hid.hid.triggers = {{0, {128, 0}}, {1, {0, 255}}, {2, {0, 0}}};
    Start();
    ASSERT_EQ(Object().GetDevices().size(), 3u);
    EXPECT_EQ(Object().GetJoystick(0)->xinputUserIndex, 0);
    EXPECT_EQ(Object().GetJoystick(1)->xinputUserIndex, 1);
    EXPECT_EQ(Object().GetJoystick(2)->xinputBound, 0);

    m_Hid.hid.QueueReport("pad a", {{0, 1}});
    m_Hid.hid.QueueReport("pad b", {{0, 1}});
    m_Hid.hid.QueueReport("plain", {{8, 2}}); // the hat at right: (1, 0)
    ASSERT_TRUE(Object().Update(false));
    EXPECT_NEAR(m_Input->GetJoystickAxis(1, 8), 0.502f, 0.001f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 9), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(2, 9), 1.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(3, 8), 1.0f); // not bound: its report's value stays

    RegisterDeviceChangeNotification(m_Window);
    // Unplugging pad a frees user index 0. The new pad becomes joystick 3, since joystick numbers
    // are not handed on, but it takes the freed user index 0 rather than the next unused one.
    m_Hid.hid.devices[0].connected = false;
    Plug("pad a", false);
    host::FakeHidDevice next = Pad("pad c", "pad c", values);
    next.hasTriggers = true;
    m_Hid.hid.devices.push_back(next);
    Plug("pad c", true);
    ASSERT_NE(Object().GetJoystick(3), nullptr);
    EXPECT_EQ(Object().GetJoystick(3)->xinputUserIndex, 0);
}

TEST_F(PadTriggers, WithoutTheControllerApiTheTriggersStayAtRest)
{
    m_Hid.hid.gameControllersAvailable = false;
    m_Hid.hid.devices = {Pad("pad", "Pad", {Value(0x30, 0, 0, 1)})};
    m_Hid.hid.devices[0].hasTriggers = true;
    // If these bytes were read, axes 8 and 9 would show about 0.78. The pad's one stick value
    // leaves both axes free, so 0 there means that no trigger data arrived.
    m_Hid.hid.triggers = {{0, {200, 200}}};
    Start();
    EXPECT_NE(m_Printed.find("Game controller support not available. XInput-based controllers will not have full "
                             "functionality.\n"),
              std::string::npos);
    EXPECT_FALSE(IsXInputLoaded());
    Report("pad", {{0, 1}});
    EXPECT_EQ(Object().GetJoystick(0)->xinputBound, 0);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 8), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 9), 0.0f);
}
} // namespace
