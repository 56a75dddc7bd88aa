/*
 * Drives the GUI dispatcher, the window list and the native controls without a managed runtime.
 * Native behaviours stand in for scripts through a replaced table of calls, and a fake scripting
 * runtime maps window callbacks to functions by window id. Both append to one shared trace, so a
 * test sends an event and compares the whole call order as a string. The control tests skip the
 * dispatcher and open a script pass on display 0's state by hand, which lets them check one
 * control at a time.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/PlayerClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The input times come from the player's time manager.
const bool s_GUIManagerPlayerClassesAdded = (AddClassListRegistrar(&RegisterPlayerClasses), true);

// Each piece is a name and an event type number, as in A:8 for a Layout call of A. The types seen
// here are 0 press, 1 release, 4 key down, 5 key up, 6 scroll, 7 repaint, 8 layout, 11 ignore and
// 12 used.
std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Empties the trace as it reads it, so a bare call to Joined() throws away what the set-up events
// recorded.
std::string Joined()
{
    std::string text;
    for (const std::string& piece : Trace())
        text += (text.empty() ? "" : " ") + piece;
    Trace().clear();
    return text;
}

// A native behaviour in the GUI list: its OnGUI records the event type it saw and runs what the
// test gave it, in its own script state, as a script's OnGUI would.
class TestGUIBehaviour : public Behaviour
{
public:
    TestGUIBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Carries the behaviour's place in the manager's list, so the behaviour must not move while it
    // is linked.
    BehaviourListNode node{this};
    std::string name;
    // Written into the display state during Layout, as a script setting its depth would do. Lower
    // values are nearer the front.
    int32_t depth = 1;
    bool layout = true;
    // Bit d admits display d, so 1 is display 0, 2 is display 1 and 3 is both.
    int32_t mask = 1;
    // Makes the behaviour use any event except Layout and Repaint, after its onGUI has run.
    bool useInput = false;
    std::function<void(DisplayGUIState&)> onGUI;
    ScriptGUIState script;
};

// The cast holds because the tests put nothing but TestGUIBehaviour objects into the list.
TestGUIBehaviour& Test(Behaviour& behaviour)
{
    return static_cast<TestGUIBehaviour&>(behaviour);
}

bool TestDoGUI(Behaviour& behaviour, int32_t layoutType, int32_t, int32_t display)
{
    TestGUIBehaviour& test = Test(behaviour);
    DisplayGUIState& state = *GetGUIState(display);
    InputEvent& event = *state.currentEvent;
    // The suffix n marks a call made with layout type 0, that is, a behaviour without GUI layout.
    Trace().push_back(test.name + ":" + std::to_string(event.type) + (layoutType == 0 ? "n" : ""));
    BeginScriptGUI(state, test.script);
    // Depth is set in the Layout pass alone, since the manager sorts by the value it reads there.
    if (event.type == kGUIEventLayout)
        state.depth = test.depth;
    if (test.onGUI)
        test.onGUI(state);
    if (test.useInput && event.type != kGUIEventLayout && event.type != InputEvent::kRepaint)
        event.type = InputEvent::kUsed;
    EndScriptGUI(state);
    return event.type == InputEvent::kUsed;
}

GUIBehaviourCalls TestCalls()
{
    GUIBehaviourCalls calls;
    calls.doGUI = &TestDoGUI;
    calls.scriptState = [](Behaviour& b) { return &Test(b).script; };
    calls.usesGUILayout = [](const Behaviour& b) { return static_cast<const TestGUIBehaviour&>(b).layout; };
    calls.displayMask = [](const Behaviour& b) { return static_cast<const TestGUIBehaviour&>(b).mask; };
    return calls;
}

// The managed side the window list calls: each window's function is a native one by id.
std::map<int32_t, std::function<void(DisplayGUIState&)>>& WindowFunctions()
{
    static std::map<int32_t, std::function<void(DisplayGUIState&)>> functions;
    return functions;
}
// A made-up handle that is compared and never dereferenced; it tells Invoke which call it has been
// given.
ScriptingMethod* const kCallWindowDelegate = reinterpret_cast<ScriptingMethod*>(0x10);
FakeScriptingObject s_Delegate;

// Knows one method and answers an empty handle for the rest, so the managed begin, end and display
// queries have nothing behind them.
ScriptingMethodHandle FindMethod(const char*, const char*, const char* className, const char* method)
{
    if (std::string(className) == "GUI" && std::string(method) == "CallWindowDelegate")
        return ScriptingMethodHandle{kCallWindowDelegate, false};
    return ScriptingMethodHandle{};
}

// Plays the managed window callback. The second argument points to the window id, which selects
// the function to run; the state comes from the current display, as it would for managed code.
// Calls of other methods return null with no exception.
ScriptingObjectPtr Invoke(const ScriptingInvocation& call, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    if (call.method.method != kCallWindowDelegate)
        return nullptr;
    int32_t id = 0;
    std::memcpy(&id, call.arguments[1], sizeof(id));
    DisplayGUIState& state = *GetCurrentGUIState();
    Trace().push_back("w" + std::to_string(id) + ":" + std::to_string(state.currentEvent->type));
    // A window without a function still leaves its trace entry, so the order can be checked with
    // no behaviour of its own.
    if (auto found = WindowFunctions().find(id); found != WindowFunctions().end() && found->second)
        found->second(state);
    return nullptr;
}

class LockedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    // The value 1 is what the dispatcher takes as a locked cursor.
    int GetLockCursor() const override { return 1; }
};

InputEvent Event(int32_t type, float x = 0.0f, float y = 0.0f, int32_t display = 0)
{
    InputEvent event;
    event.Init(display);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    return event;
}
} // namespace

class GUIManagerTest : public ::testing::Test, public TestObjectOwner
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // Saved first and put back in TearDown, so tests in other suites get their own runtime
        // again.
        m_Runtime = GetScriptingInvocationRuntime();
        ScriptingInvocationRuntime runtime{};
        runtime.findMethodInAssembly = &FindMethod;
        runtime.invoke = &Invoke;
        GetScriptingInvocationRuntime() = runtime;
        GUIManager::InitializeModule();
        manager = GetGUIManager();
        // InitializeModule creates a manager with the script calls, so the native ones can go in
        // only after it.
        manager->calls = TestCalls();
        state = GetGUIState(0);
        Trace().clear();
        WindowFunctions().clear();
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        // The manager goes before the test objects, so its destructor unlinks nodes that are still
        // alive.
        GUIManager::CleanupModule();
        DeleteTestObjects();
        GetScriptingInvocationRuntime() = m_Runtime;
        GetGUIEventManager().Clear();
    }

    TestGUIBehaviour* Add(const char* name, int32_t depth = 1)
    {
        TestGUIBehaviour* behaviour = Make<TestGUIBehaviour>();
        behaviour->name = name;
        behaviour->depth = depth;
        manager->AddGUIBehaviour(behaviour->node);
        return behaviour;
    }
    // Takes the event by value and returns the type the pass left in it. The repaint goes back to
    // front and all other types front to back, as the player sends them.
    int32_t Send(InputEvent event)
    {
        GUIManager::DoGUIEvent(event, event.type != InputEvent::kRepaint);
        return event.type;
    }
    // Registers window id in every pass of the behaviour's OnGUI, keeping the rectangle the
    // registration answers, as a script does.
    void OpenWindow(TestGUIBehaviour& behaviour, int32_t id, Rectf rect, bool modal = false)
    {
        // The earlier onGUI is kept and run first, so several windows can be stacked onto one
        // behaviour by repeated calls.
        auto previous = behaviour.onGUI;
        // Held in shared storage because the lambda's captures are copies; each pass must see the
        // rectangle that the last registration returned.
        auto kept = std::make_shared<Rectf>(rect);
        behaviour.onGUI = [=](DisplayGUIState& s)
        {
            if (previous)
                previous(s);
            *kept = IMGUI::DoWindow(s, id, *kept, reinterpret_cast<ScriptingObjectPtr>(&s_Delegate), GUIContent(),
                                    nullptr, nullptr, false, modal);
        };
    }

    FakeScriptingGCRuntime m_Handles;
    ScriptingInvocationRuntime m_Runtime{};
    GUIManager* manager = nullptr;
    DisplayGUIState* state = nullptr;
};

TEST_F(GUIManagerTest, ModuleStartPublishesTheInterfaceSlotAndRepaintHookAndCleanupTakesThemBack)
{
    ASSERT_NE(GetIMGUIModule(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks()[46], &GUIManager::ProcessQueuedEvents);
    EXPECT_EQ(GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay, &GUIRepaintHook);
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        EXPECT_EQ(GetGUIState(display)->displayIndex, display);
    // Without the managed query every script runs on display 0 only.
    EXPECT_EQ(GetIMGUIModule()->GetScriptClassValue(nullptr), 1);
    EXPECT_FALSE(GetIMGUIModule()->IsDeveloperConsoleVisible());

    GUIManager::CleanupModule();
    EXPECT_EQ(GetIMGUIModule(), nullptr);
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks()[46], nullptr);
    EXPECT_EQ(GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay, nullptr);
    EXPECT_FALSE(GUIStatesExist());
    // Starts the module once more, which also shows that a start after a cleanup works.
    GUIManager::InitializeModule();
}

TEST_F(GUIManagerTest, WithoutBehavioursAnEventKeepsItsTypeAndClearsTheMouseCarry)
{
    // With an empty list the pass leaves early, and that exit has to clear the carry and restore
    // the current display by itself.
    manager->mouseUsedCarry = true;
    EXPECT_EQ(Send(Event(InputEvent::kMouseDown)), InputEvent::kMouseDown);
    EXPECT_FALSE(manager->mouseUsedCarry);
    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
}

// Passes over behaviours without windows: what each sees and in which order.
TEST_F(GUIManagerTest, LayoutFreeBehavioursSeeInputFirstEqualDepthsKeepOrderAndMasksFilterDisplays)
{
    Add("A");
    TestGUIBehaviour* free = Add("F");
    // No GUI layout means no Layout call and no place in the depth order; it runs straight from
    // the list walk.
    free->layout = false;
    Add("B");
    TestGUIBehaviour* other = Add("D1");
    // Bit 1 alone, so this behaviour is silent for every event of display 0.
    other->mask = 2;

    // Layout: only the layout behaviours, in order; input: the free one before every layout one.
    EXPECT_EQ(Send(Event(InputEvent::kKeyDown)), InputEvent::kKeyDown);
    EXPECT_EQ(Joined(), "F:4n A:8 B:8 A:4 B:4");
    // Repaint: reversed registration order at equal depth; the free one gets no Layout either.
    Send(Event(InputEvent::kRepaint));
    EXPECT_EQ(Joined(), "F:7n A:8 B:8 B:7 A:7");
    // Display 1: only the behaviour whose mask has bit 1.
    Send(Event(InputEvent::kMouseUp, 0, 0, 1));
    EXPECT_EQ(Joined(), "D1:8 D1:1");

    // A free behaviour that uses the event ends it for everyone after it.
    free->useInput = true;
    TestGUIBehaviour* late = Add("G");
    late->layout = false;
    EXPECT_EQ(Send(Event(InputEvent::kMouseDown)), InputEvent::kUsed);
    // A and B still get their Layout, which does not depend on the used state, but no input. G is
    // missing altogether because F had already used the press.
    EXPECT_EQ(Joined(), "F:0n A:8 B:8");
}

TEST_F(GUIManagerTest, DepthsPlaceTheWindowsBetweenBehavioursInBothPassesAndInputStopsWhereUsed)
{
    // Depths 0 and -1 hold no positive value, so the windows fall between the two: behind Front
    // and before Back for input.
    TestGUIBehaviour* back = Add("Back", 0);
    TestGUIBehaviour* front = Add("Front", -1);
    OpenWindow(*front, 7, Rectf(10, 10, 50, 50));
    Send(Event(InputEvent::kKeyDown));
    manager->keyboardRecords[0].windows->focusedWindow = 7; // keys go to the focused window
    Joined();

    Send(Event(InputEvent::kRepaint));
    // Drawing runs from depth 0 to -1, with the windows after Back because the next depth, -1, is
    // not positive.
    EXPECT_EQ(Joined(), "Back:8 Front:8 w7:8 Back:7 w7:7 Front:7");
    Send(Event(InputEvent::kKeyDown));
    // The reverse of the drawing order: Front sees the key first, then the window, then Back.
    EXPECT_EQ(Joined(), "Back:8 Front:8 w7:8 Front:4 w7:4 Back:4");
    WindowFunctions()[7] = [](DisplayGUIState& s) { s.currentEvent->type = InputEvent::kUsed; };
    // The behaviour after the windows gets the used event, which its controls ignore.
    EXPECT_EQ(Send(Event(InputEvent::kKeyDown)), InputEvent::kUsed);
    EXPECT_EQ(Joined(), "Back:8 Front:8 w7:8 Front:4 w7:4 Back:12");
    WindowFunctions().clear();

    // The default depth 1: the windows take input before every behaviour and draw above them all.
    back->depth = front->depth = 1;
    Send(Event(InputEvent::kKeyDown));
    EXPECT_EQ(Joined(), "Back:8 Front:8 w7:8 w7:4 Back:4 Front:4");
    Send(Event(InputEvent::kRepaint));
    EXPECT_EQ(Joined(), "Back:8 Front:8 w7:8 Front:7 Back:7 w7:7");
}

TEST_F(GUIManagerTest, LockedCursorTabCyclingAndUnusedClicksActOnTheDisplaysKeyboardState)
{
    TestGUIBehaviour* script = Add("A");
    // Filled anew in each pass with three controls that can take the keyboard, which gives Tab
    // something to move through.
    std::vector<int32_t> ids(3);
    Vector2f seen;
    script->onGUI = [&](DisplayGUIState& s)
    {
        seen = s.currentEvent->mousePosition;
        for (int32_t& id : ids)
            id = GetControlID(s, 5, 1);
    };
    Send(Event(InputEvent::kRepaint));
    // Written to the record and not to the display state, because between events the record holds
    // the focus and is moved in when the next pass begins.
    manager->keyboardRecords[0].keyboardControl = ids[1];

    InputEvent shiftTab = Event(InputEvent::kKeyDown);
    // The back-tab with Shift steps backwards, from the second control to the first.
    shiftTab.character = 25;
    shiftTab.modifiers = InputEvent::kShift;
    Send(shiftTab);
    EXPECT_EQ(manager->keyboardRecords[0].keyboardControl, ids[0]);
    InputEvent tab = Event(InputEvent::kKeyDown);
    // A plain Tab steps forwards again, from the first control to the second.
    tab.character = 9;
    Send(tab);
    EXPECT_EQ(manager->keyboardRecords[0].keyboardControl, ids[1]);
    // A script that uses the key keeps the focus where it is.
    script->useInput = true;
    // The used result makes the dispatcher leave out its own Tab step.
    Send(shiftTab);
    EXPECT_EQ(manager->keyboardRecords[0].keyboardControl, ids[1]);

    // A click nobody uses clears the keyboard control; a locked cursor is far off screen.
    script->useInput = false;
    LockedScreen screen;
    // The screen lives on this test's stack, so the previous one must be back before the test
    // ends.
    ScreenManager* previous = SetScreenManagerForTests(&screen);
    Send(Event(InputEvent::kMouseDown, 30, 40));
    SetScreenManagerForTests(previous);
    EXPECT_EQ(manager->keyboardRecords[0].keyboardControl, 0);
    // The script saw the replaced position and not the (30, 40) that was sent.
    EXPECT_EQ(seen, Vector2f(-10000.0f, -10000.0f));
}

TEST_F(GUIManagerTest, TheQueueSkipsMovesDropsUsedEventsAndKeepsEachDisplaysLastEventForItsRepaint)
{
    TestGUIBehaviour* script = Add("A");
    // Both display 0 and display 1, since the queue below holds events for each.
    script->mask = 3;
    script->onGUI = [](DisplayGUIState& s)
    {
        if (s.currentEvent->type == InputEvent::kMouseDown || s.currentEvent->type == InputEvent::kMouseUp)
            s.currentEvent->type = InputEvent::kUsed;
    };
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(Event(InputEvent::kMouseDown, 1, 1));
    queue.QueueEvent(Event(InputEvent::kMouseMove, 2, 2));
    queue.QueueEvent(Event(InputEvent::kKeyDown, 3, 3));
    queue.QueueEvent(Event(InputEvent::kMouseUp, 4, 4));
    queue.QueueEvent(Event(InputEvent::kKeyUp, 9, 9, 1));
    GUIManager::ProcessQueuedEvents();
    // Four of the five events reach the script, each as a Layout followed by the event itself; the
    // move has no pair. The last pair belongs to display 1.
    EXPECT_EQ(Joined(), "A:8 A:0 A:8 A:4 A:8 A:1 A:8 A:5");
    // The press and the release were used and so removed, at indices 0 and 3. The move, the key
    // press and the key release remain in their old order.
    ASSERT_EQ(queue.GetEventCount(), 3);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kMouseMove);
    EXPECT_EQ(queue.GetEvent(1).type, InputEvent::kKeyDown);
    EXPECT_EQ(queue.GetEvent(2).type, InputEvent::kKeyUp);

    Vector2f seen;
    script->onGUI = [&](DisplayGUIState& s) { seen = s.currentEvent->mousePosition; };
    GUIManager::RepaintDisplay(1);
    EXPECT_EQ(Joined(), "A:8 A:7");
    // Display 1's last event was the key release at (9, 9), so its repaint has that mouse
    // position.
    EXPECT_EQ(seen, Vector2f(9.0f, 9.0f));
    GUIManager::RepaintDisplay(0);
    Joined();
    // Display 0's last event was the release at (4, 4). It was used and dropped from the queue,
    // yet the repaint still has its position, as it was remembered before the replay.
    EXPECT_EQ(seen, Vector2f(4.0f, 4.0f));

    // Presses, releases and key presses store their display's real time; moves and key releases
    // do not.
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The test's time manager replaces the registered one and must be swapped out again before it
    // is deleted.
    Object* savedTime = GetManagerContext().managers[kManagerTimeManager];
    GetManagerContext().SetManager(kManagerTimeManager, time);
    ASSERT_NE(time, nullptr);
    ASSERT_EQ(GetTimeManager(), time);
    // A real time since start-up is not negative, so -1 shows which displays were left alone.
    for (float& at : manager->lastInputTime)
        at = -1.0f;
    queue.Clear();
    // One event per display, so each entry of lastInputTime tells about exactly one event type:
    // move, key release, key press and button release.
    queue.QueueEvent(Event(InputEvent::kMouseMove, 0, 0, 0));
    queue.QueueEvent(Event(InputEvent::kKeyUp, 0, 0, 1));
    queue.QueueEvent(Event(InputEvent::kKeyDown, 0, 0, 2));
    queue.QueueEvent(Event(InputEvent::kMouseUp, 0, 0, 3));
    GUIManager::ProcessQueuedEvents();
    GetManagerContext().SetManager(kManagerTimeManager, savedTime);
    DeleteObjectImmediate(time);
    EXPECT_EQ(manager->lastInputTime[0], -1.0f);
    EXPECT_EQ(manager->lastInputTime[1], -1.0f);
    EXPECT_GE(manager->lastInputTime[2], 0.0f);
    EXPECT_GE(manager->lastInputTime[3], 0.0f);
}

// An OnGUI that reaches the repaint while the pass runs (the modal-move repaint) is refused.
TEST_F(GUIManagerTest, ANestedEventFromInsideOnGUIIsRefusedAndThePassGoesOn)
{
    TestGUIBehaviour* first = Add("A");
    Add("B");
    // The nested repaint runs in A's Layout and again in its key pass. Had either gone through,
    // the trace would hold further 8 and 7 entries.
    first->onGUI = [](DisplayGUIState&) { GUIManager::RepaintDisplay(0); };
    Send(Event(InputEvent::kKeyDown));
    EXPECT_EQ(Joined(), "A:8 B:8 A:4 B:4");
    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
}

// The entries of an event hold the behaviours they were made from: one that an earlier OnGUI of
// the same event destroyed is not called again.
TEST_F(GUIManagerTest, ABehaviourDestroyedByAnEarlierOnGUIIsSkippedForTheRestOfTheEvent)
{
    TestGUIBehaviour* first = Add("A");
    TestGUIBehaviour* doomed = Add("B");
    first->onGUI = [&](DisplayGUIState& s)
    {
        // Waits for the key pass, so that B has had its Layout and already sits in the sorted
        // entries when it is destroyed.
        if (s.currentEvent->type != InputEvent::kKeyDown || doomed == nullptr)
            return;
        // Taken out of the fixture's list first, or TearDown would delete the same object a second
        // time.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), doomed));
        DeleteObjectImmediate(doomed);
        doomed = nullptr;
    };
    Send(Event(InputEvent::kKeyDown));
    EXPECT_EQ(Joined(), "A:8 B:8 A:4");
    Send(Event(InputEvent::kRepaint));
    // B has left the behaviour list as well, so the next event does not make an entry for it.
    EXPECT_EQ(Joined(), "A:8 A:7");
}

TEST_F(GUIManagerTest, AClickFocusesAndRaisesAWindowAndAnUnregisteredWindowGoesWithItsFocus)
{
    TestGUIBehaviour* script = Add("A");
    bool second = true;
    script->onGUI = [&](DisplayGUIState& s)
    {
        // Window 1 covers 0 to 100 and window 2 covers 50 to 150 on both axes, so they overlap
        // between 50 and 100.
        IMGUI::DoWindow(s, 1, Rectf(0, 0, 100, 100), reinterpret_cast<ScriptingObjectPtr>(&s_Delegate),
                        GUIContent(), nullptr, nullptr, false, false);
        if (second)
            IMGUI::DoWindow(s, 2, Rectf(50, 50, 100, 100), reinterpret_cast<ScriptingObjectPtr>(&s_Delegate),
                            GUIContent(), nullptr, nullptr, false, false);
    };
    Send(Event(InputEvent::kRepaint));
    GUIWindowList* list = manager->keyboardRecords[0].windows;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->windows.size(), 2u);
    // Index 0 is the front of the list; the window registered first starts there.
    EXPECT_EQ(list->windows[0]->id, 1);

    // Where they overlap the front one is hit; in window 2 alone the click brings 2 forward.
    Send(Event(InputEvent::kMouseDown, 140, 140));
    EXPECT_EQ(list->focusedWindow, 2);
    // The point (140, 140) lies in window 2 alone, and the click moves it from index 1 to index 0
    // with depth 0.
    EXPECT_EQ(list->windows[0]->id, 2);
    EXPECT_EQ(list->windows[0]->depth, 0);
    Send(Event(InputEvent::kMouseDown, 60, 60));
    // The point (60, 60) lies in both windows; window 2 is in front now and keeps the focus.
    EXPECT_EQ(list->focusedWindow, 2);

    // Window 2 is no longer registered, so the next Layout pass removes it, and the focus it held
    // falls to -1, no window.
    second = false;
    Joined();
    Send(Event(InputEvent::kKeyDown));
    ASSERT_EQ(list->windows.size(), 1u);
    EXPECT_EQ(list->windows[0]->id, 1);
    EXPECT_EQ(list->focusedWindow, -1);
    // The layout ran only window 1's function; the key found no focused window.
    EXPECT_EQ(Joined(), "A:8 w1:8 A:4");
}

TEST_F(GUIManagerTest, UnderAModalWindowClicksAndScrollsReachBehavioursAsIgnore)
{
    TestGUIBehaviour* script = Add("A");
    OpenWindow(*script, 3, Rectf(0, 0, 10, 10), true);
    // Registers the window first: the dispatcher reads the modal state before its Layout pass, so
    // the ordering for a modal window applies from the following event.
    Send(Event(InputEvent::kRepaint));
    ASSERT_NE(manager->keyboardRecords[0].windows->modalWindow, nullptr);
    Joined();
    Send(Event(InputEvent::kMouseDown, 200, 200));
    // The press is far outside the window's 10 by 10 rectangle. The modal window still sees it as
    // 0, ahead of the behaviour, which gets 11, ignore.
    EXPECT_EQ(Joined(), "A:8 w3:8 w3:0 A:11");
    Send(Event(InputEvent::kScrollWheel, 200, 200));
    EXPECT_EQ(Joined(), "A:8 w3:8 w3:6 A:11");
    // A key goes to the behaviour unchanged; the repaint draws the modal window last.
    Send(Event(InputEvent::kKeyUp));
    EXPECT_EQ(Joined(), "A:8 w3:8 w3:5 A:5");
    Send(Event(InputEvent::kRepaint));
    EXPECT_EQ(Joined(), "A:8 w3:8 A:7 w3:7");
}

TEST_F(GUIManagerTest, MovedAndDraggedWindowsKeepTheirNewRectangle)
{
    TestGUIBehaviour* script = Add("A");
    OpenWindow(*script, 4, Rectf(10, 10, 80, 40));
    Send(Event(InputEvent::kRepaint));
    // Between events the window list lives in the record, so a temporary state borrows it for the
    // move. The pointer is cleared afterwards, and the record stays the owner.
    DisplayGUIState probe(0, *state->shared);
    probe.windows = manager->keyboardRecords[0].windows;
    MoveWindow(probe, 4, Rectf(100, 100, 80, 40));
    probe.windows = nullptr;
    Send(Event(InputEvent::kRepaint));
    const GUIWindowRecord* window = manager->keyboardRecords[0].windows->Find(4);
    // The script registered the window with its old rectangle at (10, 10) once more, yet the move
    // to (100, 100) won. The moved flag is cleared once it has been applied.
    EXPECT_EQ(window->rect.x, 100.0f);
    EXPECT_FALSE(window->moved);

    // Dragging by the title bar: press at (110, 105), drag to (150, 125), release.
    WindowFunctions()[4] = [](DisplayGUIState& s) { DragWindow(s, Rectf(0, 0, 80, 20)); };
    EXPECT_EQ(Send(Event(InputEvent::kMouseDown, 110, 105)), InputEvent::kUsed);
    EXPECT_EQ(Send(Event(InputEvent::kMouseDrag, 150, 125)), InputEvent::kUsed);
    EXPECT_EQ(Send(Event(InputEvent::kMouseUp, 150, 125)), InputEvent::kUsed);
    EXPECT_EQ(state->shared->hotControl, 0);
    window = manager->keyboardRecords[0].windows->Find(4);
    // The mouse travelled (40, 20), so the window goes from (100, 100) to (140, 120) and keeps its
    // size.
    EXPECT_EQ(window->rect.x, 140.0f);
    EXPECT_EQ(window->rect.y, 120.0f);
    EXPECT_EQ(window->rect.width, 80.0f);
    EXPECT_EQ(window->rect.height, 40.0f);
}

TEST_F(GUIManagerTest, WindowBoundsAndWindowMisuseErrors)
{
    // Without a window list the bounds are plain zero; a list with no windows gives the inverted
    // limits checked below.
    EXPECT_EQ(GetWindowsBounds(*state).width, 0.0f);
    state->windows = new GUIWindowList;
    const Rectf none = GetWindowsBounds(*state);
    EXPECT_EQ(none.x, FLT_MAX);
    EXPECT_EQ(none.width, -FLT_MAX);
    EXPECT_EQ(none.height, -FLT_MAX);

    // Windows are registered in a Layout event, so the state is set to one by hand.
    state->currentEvent->type = kGUIEventLayout;
    ScriptingObjectPtr function = reinterpret_cast<ScriptingObjectPtr>(&s_Delegate);
    IMGUI::DoWindow(*state, 1, Rectf(-300, -200, 100, 50), function, GUIContent(), nullptr, nullptr, false, false);
    IMGUI::DoWindow(*state, 2, Rectf(-150, -100, 50, 20), function, GUIContent(), nullptr, nullptr, false, true);
    const Rectf bounds = GetWindowsBounds(*state);
    EXPECT_EQ(bounds.x, -300.0f);
    EXPECT_EQ(bounds.y, -200.0f);
    // The windows span -300 to -200 and -150 to -100, so the width is 200; vertically -200 to -80
    // gives 120.
    EXPECT_EQ(bounds.width, 200.0f);
    EXPECT_EQ(bounds.height, 120.0f);

    LogCapture log;
    const Rectf asked(1, 2, 3, 4);
    // Window 2 is modal already, so a new modal window 9 is refused and the rectangle asked for
    // comes back unchanged.
    const Rectf refused = IMGUI::DoWindow(*state, 9, asked, function, GUIContent(), nullptr, nullptr, false, true);
    EXPECT_EQ(refused.x, 1.0f);
    EXPECT_EQ(log.CountContaining("You cannot show two modal windows at once"), 1u);
    // Window 1 exists already, so asking for it as modal takes another path with a warning of its
    // own.
    IMGUI::DoWindow(*state, 1, asked, function, GUIContent(), nullptr, nullptr, false, true);
    EXPECT_EQ(log.CountContaining("Attempting to show modal windows at once; the newer windows will not be modal"),
              1u);
    DragWindow(*state, asked);
    EXPECT_EQ(log.CountContaining("Dragwindow can only be called within a window callback"), 1u);
    // Pretends that window 1's function is running, which turns the next registration into a
    // nested one; that returns an empty rectangle.
    state->windows->currentWindow = state->windows->windows[0];
    const Rectf nested = IMGUI::DoWindow(*state, 5, asked, function, GUIContent(), nullptr, nullptr, false, false);
    EXPECT_EQ(nested.width, 0.0f);
    EXPECT_EQ(log.CountContaining("GUI Error: You called GUI.Window inside a another window's function. Ensure to "
                                  "call it in a OnGUI code path."),
              1u);
    // The test made this list, so it deletes it and clears the pointer before the fixture tears
    // the state down.
    state->windows->currentWindow = nullptr;
    delete state->windows;
    state->windows = nullptr;
}

// ---- the native controls, on display 0's state inside one script pass per event

class GUIControlsTest : public GUIManagerTest
{
protected:
    // Runs fn inside a script pass of an event of the given type at the mouse position.
    template <typename F>
    int32_t Pass(int32_t type, float x, float y, F&& fn)
    {
        InputEvent& event = *state->currentEvent;
        // Resets all fields, so a character or type from an earlier pass does not leak in. Hot
        // control, keyboard control and the changed flag live in the state and do carry over,
        // which is what lets a click span two passes.
        event.Init(0);
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        state->clip.BeginOnGUI(event, 1.0f);
        BeginScriptGUI(*state, script);
        fn();
        EndScriptGUI(*state);
        state->clip.EndOnGUI(event);
        return event.type;
    }
    bool Button(int32_t type, float x, float y)
    {
        bool clicked = false;
        Pass(type, x, y, [&] { clicked = IMGUI::DoButton(*state, kRect, GUIContent(), style); });
        return clicked;
    }

    // Covers 10 up to, but not including, 30 on both axes.
    static constexpr Rectf kRect{10, 10, 20, 20};
    ScriptGUIState script;
    GUIStyle style;
};

TEST_F(GUIControlsTest, AButtonClicksOnlyOnAReleaseInsideItsRectangle)
{
    EXPECT_FALSE(Button(InputEvent::kMouseDown, 15, 15));
    // The button took exactly one control id in this script state, so its id can be read from
    // there.
    ASSERT_EQ(script.ids.size(), 1u);
    EXPECT_EQ(script.ids[0].hint, IMGUI::kButtonHint);
    const int32_t id = script.ids[0].id;
    EXPECT_EQ(state->shared->hotControl, id);
    EXPECT_EQ(state->currentEvent->type, InputEvent::kUsed);
    // The point (29, 29) is still inside, as the far edges at 30 are the first positions outside.
    EXPECT_TRUE(Button(InputEvent::kMouseUp, 29, 29));
    EXPECT_EQ(state->changed, 1);
    EXPECT_EQ(state->shared->hotControl, 0);

    // Released at the right edge or the bottom edge, or farther out: used, no click.
    for (const Vector2f at : {Vector2f(30, 15), Vector2f(15, 30), Vector2f(100, 100)})
    {
        Button(InputEvent::kMouseDown, 15, 15);
        EXPECT_FALSE(Button(InputEvent::kMouseUp, at.x, at.y)) << at.x << "," << at.y;
        EXPECT_EQ(state->currentEvent->type, InputEvent::kUsed);
        EXPECT_EQ(state->shared->hotControl, 0);
    }

    // Another control is hot and the mouse is outside the clip rectangle: the button sees 11.
    state->shared->hotControl = 999;
    EXPECT_EQ(Pass(InputEvent::kMouseUp, 60, 60,
                   [&]
                   {
                       InputEvent& up = *state->currentEvent;
                       // The clip ends at 50, so the mouse at (60, 60) is outside it although it
                       // lies in the button's rectangle, which runs from 55 to 75.
                       state->clip.Push(up, Rectf(0, 0, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false, 1.0f);
                       EXPECT_EQ(GetEventTypeForControl(*state, up, id), InputEvent::kIgnore);
                       EXPECT_FALSE(IMGUI::DoButton(*state, Rectf(55, 55, 20, 20), GUIContent(), style));
                       state->clip.Pop(up, 1.0f);
                   }),
              InputEvent::kMouseUp);
    EXPECT_EQ(state->shared->hotControl, 999);
    state->shared->hotControl = 0;

    // Space clicks only the control with keyboard focus.
    state->keyboardControl = id;
    InputEvent& event = *state->currentEvent;
    bool clicked = false;
    Pass(InputEvent::kKeyDown, 0, 0,
         [&]
         {
             // Set inside the pass, because Pass resets the event before it calls the function.
             event.character = 32;
             clicked = IMGUI::DoButton(*state, kRect, GUIContent(), style);
         });
    EXPECT_TRUE(clicked);
}

TEST_F(GUIControlsTest, SpaceTogglesOnlyWithKeyboardFocusAndALabelSetsItsTooltipOnlyInRepaint)
{
    bool value = false;
    // The toggle gets the fixed id 77 from its caller, so focus 0 misses it and focus 77 hits it.
    auto space = [&](int32_t focus)
    {
        state->keyboardControl = focus;
        Pass(InputEvent::kKeyDown, 0, 0,
             [&]
             {
                 state->currentEvent->character = 32;
                 value = IMGUI::DoToggle(*state, kRect, 77, value, GUIContent(), style);
             });
    };
    space(0);
    EXPECT_FALSE(value);
    // Without focus the key is not used up and stays available to others.
    EXPECT_EQ(state->currentEvent->type, InputEvent::kKeyDown);
    space(77);
    EXPECT_TRUE(value);
    EXPECT_EQ(state->changed, 1);
    // A click inside flips it back.
    Pass(InputEvent::kMouseDown, 15, 15, [&] { value = IMGUI::DoToggle(*state, kRect, 77, value, GUIContent(), style); });
    Pass(InputEvent::kMouseUp, 15, 15, [&] { value = IMGUI::DoToggle(*state, kRect, 77, value, GUIContent(), style); });
    EXPECT_FALSE(value);

    GUIContent tip;
    tip.tooltip = UTF16String("tip", kMemUTF16String);
    // Each flag starts at the opposite of the expected result, so a label call that never ran
    // would fail the test.
    bool setInLayout = true, setInRepaint = false;
    Pass(kGUIEventLayout, 15, 15,
         [&]
         {
             IMGUI::DoLabel(*state, kRect, tip, style);
             setInLayout = GetMouseTooltip(*state) != nullptr;
         });
    Pass(InputEvent::kRepaint, 15, 15,
         [&]
         {
             IMGUI::DoLabel(*state, kRect, tip, style);
             setInRepaint = GetMouseTooltip(*state) != nullptr;
         });
    EXPECT_FALSE(setInLayout);
    EXPECT_TRUE(setInRepaint);
}
