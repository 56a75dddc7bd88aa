// Joysticks through the player's own road: SDL's virtual joysticks (dummy video driver) are real
// SDL devices; their events become reports, device notices and raw records at the host's
// boundary, the main loop dispatches the records to the main window, and its frames apply what
// the pads gave to the InputManager.
#include "Platform/Host/Fakes/FakeInput.h"
#include "Platform/Host/HostHid.h"
#include "Platform/Windows/GamePadTriggers.h"
#include "Platform/Windows/InputTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Player/KeyNames.h"

#include <functional>
#include <string>

#include <SDL.h>

namespace
{
class JoystickPlayerPath : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Virtual pads can be attached only while the joystick subsystem is up. It is counted by
        // SDL, so the call in TearDown balances this one.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        m_Window = MakeMainWindow();
        host::ShowWindow(m_Window, SW_SHOW);
        WindowsScreen& screen = m_Screen->GetScreen();
        screen.window = m_Window;
        screen.outputWidth = 320;
        screen.outputHeight = 240;
        GetPlayerState().active = true;
    }
    void TearDown() override
    {
        // The order runs from user to provider: the input object goes first, then the pads, then
        // the host's HID state, and only then the SDL subsystem they all rest on.
        ResetInputForTests();
        for (int index : m_Attached)
            if (index >= 0)
                SDL_JoystickDetachVirtual(index);
        host::ResetHostHidForTests();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        WindowFixture::TearDown();
    }
    void Start()
    {
        InitializeInput(m_Window);
        ActivateInput();
    }
    // Attaches a virtual pad; answers its device index.
    int Attach(const char* name, SDL_JoystickType type, int axes = 2, int hats = 1, int buttons = 4)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        desc.naxes = Uint16(axes);
        desc.nhats = Uint16(hats);
        desc.nbuttons = Uint16(buttons);
        desc.vendor_id = 0x1234;
        // The product id comes from the name, so a pad attached again under the same name carries
        // the same vendor and product ids, as a real device would on its return.
        desc.product_id = Uint16(std::hash<std::string>()(name) & 0xFFFF);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        // A failed attach is recorded as -1 as well; TearDown passes over negative entries.
        m_Attached.push_back(index);
        return index;
    }
    // SDL finds a joystick by instance id only if it is already open. Nothing here opens it, so
    // this gives null until the host has opened the pad, and is therefore used after Start.
    SDL_Joystick* Live(int index)
    {
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    }
    // The entry is set to -1 so that TearDown does not detach the same index a second time.
    void Detach(int index)
    {
        SDL_JoystickDetachVirtual(index);
        for (int& attached : m_Attached)
            if (attached == index)
                attached = -1;
    }
    // A few real frames of the main loop.
    void Frames()
    {
        // The timer ends the loop after about 30 ms by posting quit code 0, which is the 0
        // expected from MainMessageLoop. It would keep firing, so it is killed before the next
        // run.
        host::SetTimer(79, 30, [](HWND, UINT, uintptr_t, uint32_t) { host::PostQuitMessage(0); });
        EXPECT_EQ(MainMessageLoop(), 0);
        host::KillTimer(79);
    }
    static RawInput& Object() { return *static_cast<RawInput*>(GetPlatformInput()); }

    host::ScopedFakeInput m_Host; // the cursor and key state only
    HWND m_Window = nullptr;
    std::vector<int> m_Attached;
};

TEST_F(JoystickPlayerPath, AxesAndHatsOfAVirtualPadReachTheInputManager)
{
    const int index = Attach("Stick One", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 1, 4);
    ASSERT_GE(index, 0) << SDL_GetError();
    Start();
    ASSERT_EQ(Object().GetDevices().size(), 1u);
    EXPECT_EQ(Object().GetDevices()[0]->GetProductName(), "Stick One");
    SDL_Joystick* pad = Live(index);
    ASSERT_NE(pad, nullptr);

    struct Case
    {
        Sint16 value;
        float expected;
    };
    // SDL axes run from -32768 to 32767, whose middle is -0.5. A stick at 0 therefore reads
    // 1/65535 and not exactly 0.
    const Case cases[] = {{-32768, -1.0f}, {0, 1.0f / 65535.0f}, {32767, 1.0f}};
    for (const Case& c : cases)
    {
        SDL_JoystickSetVirtualAxis(pad, 0, c.value);
        SDL_JoystickSetVirtualAxis(pad, 1, Sint16(-c.value / 2));
        Frames();
        EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 0), c.expected) << c.value;
    }
    // With two stick axes the hat takes axes 2 and 3; up and right together read as the diagonal,
    // 0.7071 on both.
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualButton(pad, 3, 1);
    Frames();
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 2), 0.70710677f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 3), 0.70710677f);
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick 1 button 3")));
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_CENTERED);
    Frames();
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 2), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 3), 0.0f);

    // Raw relative motion reaches the frame as the mouse delta.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // The event names the main window by its SDL id, so that the host turns it into a raw record
    // for that window.
    motion.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(m_Window)));
    motion.motion.xrel = 4;
    motion.motion.yrel = -2;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    ASSERT_TRUE(Object().Update(false)); // nothing gathered yet
    MSG record;
    // Messages are pumped by hand here instead of through Frames, so that the Update below is the
    // one that applies the motion and its delta can still be read. SDL counts y downwards: (4, -2)
    // is halved and flipped to (2, 1).
    while (host::PeekMessage(&record, PM_REMOVE))
        DispatchPlayerMessage(record);
    ASSERT_TRUE(Object().Update(false));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector2f(2.0f, 1.0f));
}

TEST_F(JoystickPlayerPath, UnpluggedPadsComeBackUnderTheirNumber)
{
    const int first = Attach("Pad One", SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    ASSERT_GE(first, 0) << SDL_GetError();
    Start();
    // The stick is left fully deflected when the pad is detached, so the 0 expected later can only
    // come from handling the removal.
    SDL_JoystickSetVirtualAxis(Live(first), 0, 32767);
    Frames();
    ASSERT_EQ(m_Input->GetJoystickAxis(1, 0), 1.0f);

    LogCapture log;
    Detach(first);
    Frames();
    EXPECT_TRUE(log.Contains("Joystick disconnected (\"Pad One\")."));
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), 0.0f); // the stick does not keep steering

    const int again = Attach("Pad One", SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    ASSERT_GE(again, 0);
    Frames();
    EXPECT_TRUE(log.Contains("Joystick reconnected (\"Pad One\")."));
    const int second = Attach("Pad Two", SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    ASSERT_GE(second, 0);
    Frames();
    EXPECT_TRUE(log.Contains("Joystick connected (\"Pad Two\")."));
    // Three attaches make two devices, because the returning pad takes up its old entry and number
    // 0. The new pad gets number 1.
    ASSERT_EQ(Object().GetDevices().size(), 2u);
    EXPECT_EQ(Object().GetDevices()[0]->GetNumber(), 0);
    EXPECT_EQ(Object().GetDevices()[1]->GetNumber(), 1);
    std::vector<core::string> names;
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[1].c_str(), "Pad Two");
}

TEST_F(JoystickPlayerPath, AGameControllerPadReadsItsTriggers)
{
    const int index = Attach("Pad Controller", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 1, 11);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The game-controller API maps a virtual pad of this type by itself.
    ASSERT_TRUE(SDL_IsGameController(index));
    Start();
    ASSERT_TRUE(IsXInputLoaded());
    ASSERT_EQ(Object().GetDevices().size(), 1u);
    JoystickState* state = Object().GetJoystick(0);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->xinputBound, 1);

    SDL_GameController* controller = SDL_GameControllerOpen(index);
    ASSERT_NE(controller, nullptr);
    // Raw axis value that the controller API reports as 16448 of 32767 on the left trigger.
    Sint16 raw = 0;
    // An axis at raw 0 is in mid-range, which the controller API reports as roughly half a pull,
    // so the value wanted lies a short way above 0. The update call is needed in each round to
    // make SDL take in the new axis value before it is read.
    for (; raw < 1000; ++raw)
    {
        SDL_JoystickSetVirtualAxis(Live(index), SDL_CONTROLLER_AXIS_TRIGGERLEFT, raw);
        SDL_GameControllerUpdate();
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= 16448)
            break;
    }
    SDL_GameControllerClose(controller);
    Frames();
    // 16448 * 255 / 32767 is just over 128, so the trigger byte is 128 and the axis reads 128 /
    // 255. The tolerance is tight enough to reject a neighbouring byte: 127 / 255 is 0.004 away.
    EXPECT_NEAR(m_Input->GetJoystickAxis(1, 8), 128.0f / 255.0f, 0.0001f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 9), 0.0f);
}
} // namespace
