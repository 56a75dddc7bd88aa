/*
 * Feeds the GUI event queue along two roads. Window messages are translated one at a time by
 * MakeInputEventFromMessage. The device poll instead compares the button state with that of the
 * last poll and posts the differences through PostMouseEvents, taking the buttons from touches or
 * from the InputManager. WM_TOUCH records go to the platform input's tracker first and are read
 * back from there. Mouse positions come from the InputManager and not from the message, so it has
 * to be up to date before an event is built.
 */
#include "Platform/Windows/InputEventsWindows.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/PlatformInput.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TouchInput.h"

#include <algorithm>
#include <cfloat>

namespace
{
// Size of the array on the stack, and so the upper limit for the count a message may claim.
constexpr UINT kMaxTouchRecords = 32;

// Moved by mouse messages only; wheel messages and polled events leave it alone, so it is the base
// for the next message's delta.
Vector2f s_LastGUIMousePosition{0.0f, 0.0f};
// Shared by both callers of PostMouseEvents, so a button pressed by a touch and later found up in
// the key state still gets its release.
bool s_PreviousLeft = false;
bool s_PreviousRight = false;
int s_PreviousLiveTouchCount = 0;
Vector2f s_PreviousTouchAverage{0.0f, 0.0f};
// -1 means not asked yet, then 0 or 1.
int s_TouchSupported = -1;

// Null until the platform input exists. The touch functions below turn that into 0 or false, so
// they can be called before input is initialised.
TouchInput* Tracker()
{
    PlatformInput* input = GetPlatformInput();
    return input != nullptr ? &input->GetTouchTracker() : nullptr;
}

float ScreenHeight()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

// The InputManager's mouse position in GUI coordinates (origin top left).
Vector2f GUIMousePosition()
{
    const InputManager* input = GetInputManager();
    const Vector2f mouse = input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    // The InputManager counts y from the bottom and the GUI from the top. With a height of 240, a
    // mouse y of 179 becomes 61. Without a screen the height is 0 and y just changes its sign.
    return Vector2f(mouse.x, ScreenHeight() - mouse.y);
}

bool Held(int virtualKey)
{
    // The top bit of the 16-bit key state means the key is down; the low bit is the toggle state
    // and is masked out.
    return (host::GetInput().GetKeyState(virtualKey) & 0x8000) != 0;
}

int32_t CurrentModifiers()
{
    int32_t modifiers = 0;
    if (Held(VK_SHIFT))
        modifiers |= InputEvent::kShift;
    if (Held(VK_CONTROL))
        modifiers |= InputEvent::kControl;
    if (Held(VK_MENU))
        modifiers |= InputEvent::kAlt;
    if (Held(VK_LWIN) || Held(VK_RWIN))
        modifiers |= InputEvent::kCommand;
    if (Held(VK_CAPITAL))
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

bool IsDroppedCharacter(uint16_t character)
{
    // Control characters the GUI shouldn't get as text. What passes below 32 is tab (9), line feed
    // (10) and carriage return (13), the last of which the caller turns into 10.
    return character <= 8 || character == 11 || character == 12 || (character >= 14 && character <= 31) ||
           character == 127;
}
} // namespace

// ---- Touch

void InitializeTouch(HWND window)
{
    host::TraceCall("InitializeTouch");
    host::Input& host = host::GetInput();
    // A system without the touch entry points is left silently; the failure line is for a
    // registration that was tried and refused.
    if (!host.OffersTouchRegistration())
        return;
    if (host.RegisterTouchWindow(window, 0))
        PrintToConsole("<RI> Initialized touch support.\r\n");
    else
        PrintToConsole("<RI> Touch support initialization failed: %s.\r\n",
                       FormatSystemErrorMessage(host::GetLastError()).c_str());
}

void ProcessTouchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (GetPlatformInput() == nullptr || message != WM_TOUCH)
        return;
    // The count comes from the message and is cut to the array size: a claim of 65535 contacts
    // reads at most 32.
    const UINT count = std::min<UINT>(LOWORD(wParam), kMaxTouchRecords);
    host::Input& host = host::GetInput();
    if (!host.OffersTouchRegistration())
        return;
    // Zeroed: a handle with fewer records than the message claims leaves the rest without flags.
    TOUCHINPUT records[kMaxTouchRecords] = {};
    const HTOUCHINPUT handle = static_cast<HTOUCHINPUT>(lParam);
    if (!host.GetTouchInputInfo(handle, count, records, static_cast<int>(sizeof(TOUCHINPUT))))
        return;
    for (UINT i = 0; i < count; ++i)
    {
        // With multi-touch on, every record is processed. With it off, the loop looks for the
        // primary contact, which may stand anywhere in the list, takes that one and stops.
        if (IsMultiTouchEnabled())
        {
            ProcessTouchPoint(records[i], window);
            continue;
        }
        if ((records[i].dwFlags & TOUCHEVENTF_PRIMARY) != 0)
        {
            ProcessTouchPoint(records[i], window);
            break;
        }
    }
    // The records were copied into the local array, so the handle is no longer needed once the
    // loop is done.
    host.CloseTouchInputHandle(handle);
}

void ProcessTouchPoint(const TOUCHINPUT& record, HWND window)
{
    PlatformInput* input = GetPlatformInput();
    if (input == nullptr)
        return;
    Vector2f position;
    // Touch records hold hundredths of a pixel. The integer division drops the fraction: 2050
    // becomes pixel 20. A point that can't be mapped into the game's view is skipped.
    if (!ScreenToGamePosition(window, record.x / 100, record.y / 100, true, position))
        return;
    int32_t phase;
    // The first matching flag decides, so down wins over up and up over move when a record carries
    // several. A record with none of them, such as a zeroed one, adds no touch.
    if ((record.dwFlags & TOUCHEVENTF_DOWN) != 0)
        phase = kTouchBegan;
    else if ((record.dwFlags & TOUCHEVENTF_UP) != 0)
        phase = kTouchEnded;
    else if ((record.dwFlags & TOUCHEVENTF_MOVE) != 0)
        phase = kTouchMoved;
    else
        return;
    input->AddTouch(static_cast<int32_t>(record.dwID), position.x, position.y, phase, record.dwTime);
}

int GetTouchCount()
{
    const TouchInput* tracker = Tracker();
    return tracker != nullptr ? tracker->GetTouchCount() : 0;
}

bool GetTouch(int index, Touch& touch)
{
    const TouchInput* tracker = Tracker();
    return tracker != nullptr && tracker->GetTouch(index, touch);
}

bool IsMultiTouchEnabled()
{
    const TouchInput* tracker = Tracker();
    return tracker != nullptr && tracker->IsMultiTouchEnabled();
}

void SetMultiTouchEnabled(bool enabled)
{
    if (TouchInput* tracker = Tracker())
        tracker->SetMultiTouchEnabled(enabled);
}

int GetLiveTouchCount()
{
    const TouchInput* tracker = Tracker();
    return tracker != nullptr ? tracker->GetLiveTouchCount() : 0;
}

bool IsTouchSupported()
{
    // The device is asked for on the first call and the answer kept, so a touch screen plugged in
    // or removed later doesn't change it.
    if (s_TouchSupported == -1)
        s_TouchSupported = host::GetInput().HasTouchDevice() ? 1 : 0;
    return s_TouchSupported == 1;
}

void UpdateTouchFrame()
{
    host::TraceCall("UpdateTouchFrame");
    // Steps the tracker to the next frame. Touch messages handled before and after this call
    // belong to different frames, so it has to run once per loop step.
    if (TouchInput* tracker = Tracker())
        tracker->NextFrame();
}

// ---- Mouse from touches and from the button state

void FillMouseEvent(int display, InputEvent& event)
{
    // Sets the fields a polled mouse event shares. The caller still has to give it a type and a
    // button before queuing it.
    event.Init(display);
    event.mousePosition = GUIMousePosition();
    const InputManager* input = GetInputManager();
    event.mouseDelta = input != nullptr ? input->GetMouseDelta() : Vector2f(0.0f, 0.0f);
    event.pressure = 1.0f;
    // Starts at 1, so a real mouse click, with no touches alive, counts as a single click. With
    // touches the highest tap count wins: taps of 1 and 2 give 2.
    int clicks = 1;
    const int live = GetLiveTouchCount();
    for (int i = 0; i < live; ++i)
    {
        Touch touch;
        if (GetTouch(i, touch))
            clicks = std::max(clicks, static_cast<int>(touch.tapCount));
    }
    event.clickCount = clicks;
}

void PostMouseButtonEvent(int display, int button, bool down)
{
    InputEvent event;
    FillMouseEvent(display, event);
    event.button = button;
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    GetGUIEventManager().QueueEvent(event);
    // A press is finished here; what follows belongs to a release, which queues two events.
    if (down)
        return;
    // A second up far away ends any hover the GUI still shows at the release point.
    InputEvent away;
    away.Init(display);
    away.type = InputEvent::kMouseUp;
    away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
    GetGUIEventManager().QueueEvent(away);
}

// Takes the buttons as they are now and posts at most one movement event, followed by the changes
// of each button. It must run once per poll with the current state, since the remembered buttons
// are updated here. Movement comes first, so the GUI knows the new position before it sees the
// press or release.
void PostMouseEvents(int display, bool left, bool right)
{
    const InputManager* input = GetInputManager();
    const Vector2f delta = input != nullptr ? input->GetMouseDelta() : Vector2f(0.0f, 0.0f);
    const Vector2f scroll = input != nullptr ? input->GetMouseScrollDelta() : Vector2f(0.0f, 0.0f);
    // Compares the squared length, so movement and scrolling below about 0.001 are treated as
    // standing still.
    if (delta.x * delta.x + delta.y * delta.y + scroll.x * scroll.x + scroll.y * scroll.y > 1e-6f)
    {
        InputEvent event;
        FillMouseEvent(display, event);
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        // A drag needs the button down both now and at the last poll. Pressing while moving
        // therefore gives a move and then the press, and the drag starts with the next poll. When
        // both buttons are held, the right one is tested last and wins, giving button 1.
        if (left && s_PreviousLeft)
            event.type = InputEvent::kMouseDrag, event.button = 0;
        if (right && s_PreviousRight)
            event.type = InputEvent::kMouseDrag, event.button = 1;
        GetGUIEventManager().QueueEvent(event);
    }
    // An event is posted when the state changes, not while a button is held. Storing the new state
    // stops the next poll from posting it again.
    if (left != s_PreviousLeft)
    {
        PostMouseButtonEvent(display, 0, left);
        s_PreviousLeft = left;
    }
    if (right != s_PreviousRight)
    {
        PostMouseButtonEvent(display, 1, right);
        s_PreviousRight = right;
    }
}

// The number of live fingers picks the buttons: one finger is the left, two are left and right,
// three add the key after those. The GUI events at the end cover the first two and are posted
// whether or not the InputManager's keys are simulated.
void SimulateMouseWithTouches(int display)
{
    const int live = GetLiveTouchCount();
    bool pressed[3];
    InputManager* input = GetInputManager();
    for (int i = 0; i < 3; ++i)
    {
        pressed[i] = i < live;
        if (input == nullptr || !input->GetSimulateMouseWithTouches())
            continue;
        // Releases just the buttons that fingers held at the last call. Going from two fingers to
        // one releases index 1; index 2 isn't touched, so a real button held there stays down.
        if (pressed[i])
            input->SetKeyState(kMouseButtonKeyCodeBase + i, true);
        else if (i < s_PreviousLiveTouchCount)
            input->SetKeyState(kMouseButtonKeyCodeBase + i, false);
    }
    // Stored after the loop, which still needs the old count to find the releases.
    s_PreviousLiveTouchCount = live;

    const int count = GetTouchCount();
    if (count > 0 && input != nullptr)
    {
        Vector2f sum(0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
        {
            Touch touch;
            if (GetTouch(i, touch))
                sum = sum + touch.position;
        }
        // The mouse sits in the middle of the touches: x positions 10 and 320 give 165. The check
        // for a positive count above keeps this from dividing by zero.
        const Vector2f average(sum.x / float(count), sum.y / float(count));
        input->SetMousePosition(average);
        // Measured from the average of the last call that had touches, which is why the stored
        // average changes afterwards. Scrolling is set to zero because touches don't scroll.
        input->SetMouseDelta(average - s_PreviousTouchAverage);
        input->SetMouseScrollDelta(Vector2f(0.0f, 0.0f));
        s_PreviousTouchAverage = average;
    }
    PostMouseEvents(display, pressed[0], pressed[1]);
}

void PostMouseEventsFromInputState(int display)
{
    const InputManager* input = GetInputManager();
    // GetKeyDown is asked as well, so a press that is already over at the time of the poll can
    // still be reported as down; its release then follows at a later poll.
    const bool left = input != nullptr && (input->GetKey(kMouseButtonKeyCodeBase) || input->GetKeyDown(kMouseButtonKeyCodeBase));
    const bool right =
        input != nullptr && (input->GetKey(kMouseButtonKeyCodeBase + 1) || input->GetKeyDown(kMouseButtonKeyCodeBase + 1));
    PostMouseEvents(display, left, right);
}

// ---- GUI events from window messages

void MakeInputEventFromMessage(InputEvent& event, UINT message, WPARAM wParam, LPARAM lParam)
{
    event.Init(0);
    event.mouseDelta = Vector2f(0.0f, 0.0f);
    const uint32_t bits = static_cast<uint32_t>(lParam);
    bool keyMessage = false, mouseMessage = false, wheelMessage = false;
    int32_t type = InputEvent::kIgnore;
    int32_t button = 0;
    int32_t clicks = 0;
    Vector2f wheel(0.0f, 0.0f);
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        type = InputEvent::kKeyDown, keyMessage = true;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        type = InputEvent::kKeyUp, keyMessage = true;
        break;
    case WM_CHAR:
        // Bit 31 marks a character that came from releasing a key. It stays kIgnore and, not being
        // counted as a key message, leaves before the character is read.
        if ((bits & (1u << 31)) == 0)
            type = InputEvent::kKeyDown, keyMessage = true;
        break;
    case WM_MOUSEMOVE:
        mouseMessage = true;
        type = (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0 ? InputEvent::kMouseDrag : InputEvent::kMouseMove;
        // Left gives 0, right 1, and the middle button adds 2: left with middle is 2, right with
        // middle is 3.
        button = (wParam & MK_RBUTTON) != 0 ? 1 : 0;
        if ((wParam & MK_MBUTTON) != 0)
            button += 2;
        break;
    case WM_LBUTTONDOWN: type = InputEvent::kMouseDown, button = 0, clicks = 1, mouseMessage = true; break;
    case WM_LBUTTONUP: type = InputEvent::kMouseUp, button = 0, clicks = 1, mouseMessage = true; break;
    case WM_LBUTTONDBLCLK: type = InputEvent::kMouseDown, button = 0, clicks = 2, mouseMessage = true; break;
    case WM_RBUTTONDOWN: type = InputEvent::kMouseDown, button = 1, clicks = 1, mouseMessage = true; break;
    case WM_RBUTTONUP: type = InputEvent::kMouseUp, button = 1, clicks = 1, mouseMessage = true; break;
    case WM_RBUTTONDBLCLK: type = InputEvent::kMouseDown, button = 1, clicks = 2, mouseMessage = true; break;
    case WM_MBUTTONDOWN: type = InputEvent::kMouseDown, button = 2, clicks = 1, mouseMessage = true; break;
    case WM_MBUTTONUP: type = InputEvent::kMouseUp, button = 2, clicks = 1, mouseMessage = true; break;
    case WM_MBUTTONDBLCLK: type = InputEvent::kMouseDown, button = 2, clicks = 2, mouseMessage = true; break;
    case WM_MOUSEWHEEL:
        type = InputEvent::kScrollWheel, wheelMessage = true;
        // The wheel amount is a signed value in the upper word, 120 per notch, and one notch
        // scrolls three units. The sign is turned for the vertical wheel: -120 becomes +3. The
        // cast to int16_t is needed, or -120 would be read as 65416.
        wheel.y = -float(static_cast<int16_t>(HIWORD(wParam))) / 120.0f * 3.0f;
        break;
    case WM_MOUSEHWHEEL:
        type = InputEvent::kScrollWheel, wheelMessage = true;
        wheel.x = float(static_cast<int16_t>(HIWORD(wParam))) / 120.0f * 3.0f;
        break;
    default:
        break;
    }
    event.type = type;
    event.button = button;
    event.clickCount = clicks;
    // Ignored messages skip the key state queries.
    event.modifiers = type == InputEvent::kIgnore ? 0 : CurrentModifiers();

    const Vector2f position = GUIMousePosition();
    event.mousePosition = position;
    if (mouseMessage || wheelMessage)
    {
        event.pressure = 1.0f;
        if (wheelMessage)
        {
            // Scrolling travels in mouseDelta. The last mouse position is left as it was, so the
            // next mouse message measures its movement correctly from there.
            event.mouseDelta = wheel;
        }
        else
        {
            event.mouseDelta = position - s_LastGUIMousePosition;
            s_LastGUIMousePosition = position;
            // Windows also sends WM_MOUSEMOVE when the mouse hasn't moved. Button messages are
            // kept even without movement.
            if ((event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag) &&
                event.mouseDelta.x == 0.0f && event.mouseDelta.y == 0.0f)
                event.type = InputEvent::kIgnore;
        }
    }
    else
    {
        // Key and unknown messages carry the mouse position but no other mouse data.
        event.button = 0;
        event.pressure = 0.0f;
        event.mouseDelta = Vector2f(0.0f, 0.0f);
        event.clickCount = 0;
    }
    event.character = 0;
    event.keyCode = 0;
    event.keyRepeat = 0;
    // Mouse and wheel messages end here, after the key fields were set to 0.
    if (!keyMessage)
        return;

    if (message == WM_CHAR)
    {
        event.character = static_cast<uint16_t>(wParam & 0xFFFF);
        if (IsDroppedCharacter(event.character))
            event.type = InputEvent::kIgnore;
    }
    else
    {
        // Values that don't fit 16 bits are pinned to 0xFFFF, which the check for 256 below turns
        // into key code 0 instead of looking it up.
        int virtualKey = static_cast<int>(wParam < 0x10000 ? wParam : 0xFFFF);
        const bool extended = (bits & (1u << 24)) != 0;
        // Windows reports both control keys under one virtual key, and both alt keys under
        // another. Bit 24, the extended flag, marks the right-hand one. This has to happen before
        // the lookup, which gives the two sides their own key codes.
        if (virtualKey == VK_CONTROL)
            virtualKey = extended ? VK_RCONTROL : VK_LCONTROL;
        else if (virtualKey == VK_MENU)
            virtualKey = extended ? VK_RMENU : VK_LMENU;
        event.keyCode = static_cast<uint16_t>(virtualKey < 256 ? GetKeyCodeForVirtualKey(virtualKey) : 0);
        if (event.keyCode == 0)
            event.type = InputEvent::kIgnore;
        // Marks keys that don't type text: F1 (0x70) and above, and 0x21 to 0x2F, which holds
        // paging, arrows, insert and delete. The punctuation keys at 0xBA to 0xDF lie above F1 but
        // do type, so they are taken out again.
        if ((virtualKey >= static_cast<int>(VK_F1) || (virtualKey >= 0x21 && virtualKey <= 0x2F)) &&
            !(virtualKey >= 0xBA && virtualKey <= 0xDF))
            event.modifiers |= InputEvent::kFunctionKey;
    }
    // Backspace has virtual key 8, outside both ranges above, and is marked through its key code.
    if (event.keyCode == 8)
        event.modifiers |= InputEvent::kFunctionKey;
    // Enter arrives as carriage return; the GUI gets a line feed.
    if (event.character == 13)
        event.character = 10;
    event.keyRepeat = (bits & (1u << 30)) != 0 ? 1 : 0;
}

void PostInputEventForMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window;
    InputEvent event;
    MakeInputEventFromMessage(event, message, wParam, lParam);
    // Ignored events are handed to the queue as well; nothing is filtered here.
    GetGUIEventManager().QueueEvent(event);
}

// Has to cover every previous-state value above; one left out would carry a button or position
// from one test into the next.
void ResetInputEventsForTests()
{
    s_LastGUIMousePosition = Vector2f(0.0f, 0.0f);
    s_PreviousLeft = s_PreviousRight = false;
    s_PreviousLiveTouchCount = 0;
    s_PreviousTouchAverage = Vector2f(0.0f, 0.0f);
    s_TouchSupported = -1;
}
