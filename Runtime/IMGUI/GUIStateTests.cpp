#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// The module's states for one test: display 0's state runs one script pass at a time.
class GUIStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIStates();
        state = GetGUIState(0);
    }
    void TearDown() override { DestroyGUIStates(); }

    // One pass of a script asking for ids with these hints, in an event of the given type.
    std::vector<int32_t> Pass(ScriptGUIState& script, int32_t eventType, const std::vector<int32_t>& hints,
                              int32_t focusType = 1)
    {
        state->currentEvent->type = eventType;
        BeginScriptGUI(*state, script);
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(GetControlID(*state, hint, focusType));
        EndScriptGUI(*state);
        return ids;
    }

    DisplayGUIState* state = nullptr;
};
} // namespace

TEST_F(GUIStateTest, TheSameHintsGiveTheSameIdsInLayoutAndTheEventPassAndANewHintKeepsLaterMatchesStable)
{
    ScriptGUIState script;
    const std::vector<int32_t> layout = Pass(script, kGUIEventLayout, {10, 20, 30});
    EXPECT_EQ(layout, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Pass(script, InputEvent::kMouseDown, {10, 20, 30}), layout);

    // A new hint in the middle is appended at the end; the search from there no longer finds 30's
    // entry (it lies before the cursor), so 30 gets a new id; the next pass finds every hint again.
    const std::vector<int32_t> inserted = Pass(script, kGUIEventLayout, {10, 15, 30});
    EXPECT_EQ(inserted, (std::vector<int32_t>{1, 4, 5}));
    EXPECT_EQ(script.ids.size(), 5u);
    EXPECT_EQ(Pass(script, InputEvent::kRepaint, {10, 15, 30}), (std::vector<int32_t>{1, 4, 5}));
    // The first pass's order still matches further on: 10, then 20 at index 1, then 30 at index 2.
    EXPECT_EQ(Pass(script, InputEvent::kRepaint, {10, 20, 30}), layout);
}

TEST_F(GUIStateTest, IdsComeFromOneCounterAcrossDisplaysScriptsAndPermanentIdsAndNeverRepeat)
{
    ScriptGUIState first, second;
    std::set<int32_t> seen;
    auto take = [&](int32_t id) { EXPECT_TRUE(seen.insert(id).second) << id; };
    for (int32_t id : Pass(first, kGUIEventLayout, {1, 2}))
        take(id);
    take(GetPermanentControlID());
    DisplayGUIState* other = GetGUIState(5);
    other->currentEvent->type = kGUIEventLayout;
    BeginScriptGUI(*other, second);
    take(GetControlID(*other, 1, 1));
    EndScriptGUI(*other);
    take(GetPermanentControlID());
    // Outside a pass the counter's next value comes back, and no list is touched.
    take(GetControlID(*state, 1, 1));
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(first.ids.size(), 2u);

    // At the largest id the count starts again at 1 rather than overflow.
    state->shared->nextControlId = INT32_MAX;
    EXPECT_EQ(GetPermanentControlID(), INT32_MAX);
    EXPECT_EQ(GetPermanentControlID(), 1);
}

TEST_F(GUIStateTest, AUsedEventGivesMinusOneAndTouchesNoListAndTheRectIsKeptOutsideLayoutAndUsed)
{
    ScriptGUIState script;
    Pass(script, kGUIEventLayout, {7});
    EXPECT_EQ(Pass(script, InputEvent::kUsed, {7, 8}), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(script.ids.size(), 1u);
    EXPECT_EQ(state->shared->nextControlId, 2);

    const Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    struct Case
    {
        int32_t eventType;
        int32_t focusType;
        bool stored;
    };
    for (const Case& c : {Case{kGUIEventLayout, 1, false}, Case{InputEvent::kUsed, 1, false},
                          Case{InputEvent::kRepaint, 0, false}, Case{InputEvent::kRepaint, 2, false},
                          Case{InputEvent::kRepaint, 1, true}, Case{InputEvent::kMouseDown, 3, true}})
    {
        ScriptGUIState fresh;
        state->currentEvent->type = c.eventType;
        BeginScriptGUI(*state, fresh);
        GetControlIDWithRect(*state, 42, c.focusType, rect);
        EndScriptGUI(*state);
        const bool stored = !fresh.ids.empty() && fresh.ids[0].rect.x == 1.0f && fresh.ids[0].rect.height == 4.0f;
        EXPECT_EQ(stored, c.stored) << c.eventType << " " << c.focusType;
        if (!fresh.ids.empty() && !c.stored)
        {
            EXPECT_EQ(fresh.ids[0].rect.x, -1.0f);
        }
    }
}

TEST_F(GUIStateTest, TabCyclingWrapsInOneScriptAndWalksToTheNeighbourScripts)
{
    // Three focusable controls a key press sees, the keyboard control on the first (id 1).
    ScriptGUIState only;
    Pass(only, kGUIEventLayout, {1, 2, 3});
    state->keyboardControl = 1;
    Pass(only, InputEvent::kKeyDown, {1, 2, 3});
    EXPECT_EQ(only.firstFocusable, 1);
    EXPECT_EQ(only.lastFocusable, 3);
    EXPECT_EQ(only.nextFocusable, 2);
    CycleKeyboardControl(*state, {&only}, false);
    EXPECT_EQ(state->keyboardControl, 3);
    Pass(only, InputEvent::kKeyDown, {1, 2, 3});
    CycleKeyboardControl(*state, {&only}, true);
    EXPECT_EQ(state->keyboardControl, 1);

    // Two scripts: forward from the first's last goes to the second's first, backward from the
    // second's first to the first's last.
    ScriptGUIState a, b;
    Pass(a, kGUIEventLayout, {1, 2});
    Pass(b, kGUIEventLayout, {1, 2});
    const int32_t aLast = a.ids[1].id, bFirst = b.ids[0].id;
    state->keyboardControl = aLast;
    Pass(a, InputEvent::kKeyDown, {1, 2});
    Pass(b, InputEvent::kKeyDown, {1, 2});
    CycleKeyboardControl(*state, {&a, &b}, true);
    EXPECT_EQ(state->keyboardControl, bFirst);
    Pass(a, InputEvent::kKeyDown, {1, 2});
    Pass(b, InputEvent::kKeyDown, {1, 2});
    CycleKeyboardControl(*state, {&a, &b}, false);
    EXPECT_EQ(state->keyboardControl, aLast);

    // Nothing focusable (passive and native controls only): 0 both ways.
    ScriptGUIState none;
    Pass(none, InputEvent::kKeyDown, {1, 2}, kFocusPassive);
    state->keyboardControl = 5;
    CycleKeyboardControl(*state, {&none}, true);
    EXPECT_EQ(state->keyboardControl, 0);
    CycleKeyboardControl(*state, {&none}, false);
    EXPECT_EQ(state->keyboardControl, 0);
    CycleKeyboardControl(*state, {}, true);
    EXPECT_EQ(state->keyboardControl, 0);
}

TEST_F(GUIStateTest, EventTypesAreFilteredByTheEnabledFlagTheClipAreaAndTheHotControl)
{
    InputEvent event;
    struct Case
    {
        const char* what;
        bool enabled;
        bool insideClip; // the mouse inside the top clip rectangle
        int32_t hot;
        int32_t keyboard;
        int32_t control;
        int32_t type;
        int32_t expected;
    };
    const Case cases[] = {
        {"disabled key press", false, true, 0, 0, 0, 4, 11},
        {"disabled repaint", false, true, 0, 0, 0, 7, 7},
        {"disabled layout", false, true, 0, 0, 0, 8, 8},
        {"disabled used", false, true, 0, 0, 0, 12, 12},
        {"outside mouse down", true, false, 0, 0, 0, 0, 11},
        {"outside mouse up", true, false, 0, 0, 0, 1, 11},
        {"outside 9", true, false, 0, 0, 0, 9, 11},
        {"outside 10", true, false, 0, 0, 0, 10, 11},
        {"outside 16", true, false, 0, 0, 0, 16, 11},
        {"outside drag", true, false, 0, 0, 0, 3, 3},
        {"outside key", true, false, 0, 0, 0, 4, 4},
        {"inside mouse down", true, true, 0, 0, 0, 0, 0},
        {"hot drag to hot control", true, false, 7, 0, 7, 3, 3},
        {"hot mouse down to another", true, false, 7, 0, 8, 0, 11},
        {"hot key to keyboard control", true, false, 7, 8, 8, 4, 4},
        {"hot mouse down to keyboard control", true, false, 7, 8, 8, 0, 11},
        {"hot scroll to another", true, false, 7, 0, 8, 6, 11},
        {"hot repaint passes", true, false, 7, 0, 8, 7, 7},
        {"hot disabled to hot control", false, true, 7, 0, 7, 0, 11},
    };
    for (const Case& c : cases)
    {
        state->enabled = c.enabled;
        state->shared->hotControl = c.hot;
        state->keyboardControl = c.keyboard;
        // The root clip holds the mouse at (0, 0); a rectangle pushed away from it does not.
        InputEvent probe;
        state->clip.BeginOnGUI(probe, 1.0f);
        if (!c.insideClip)
            state->clip.Push(probe, Rectf(100.0f, 100.0f, 10.0f, 10.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f),
                             false, 1.0f);
        ASSERT_EQ(state->clip.GetEnabled(), c.insideClip) << c.what;
        event.type = c.type;
        EXPECT_EQ(GetEventTypeForControl(*state, event, c.control), c.expected) << c.what;
        if (c.hot == 0)
        {
            EXPECT_EQ(GetEventType(*state, event), c.expected) << c.what;
        }
    }
}

TEST_F(GUIStateTest, NamedControlsKeepOneNamePerIdAndFocusByName)
{
    ScriptGUIState script;
    EXPECT_EQ(GetNameOfFocusedControl(*state), "");
    state->currentEvent->type = kGUIEventLayout;
    BeginScriptGUI(*state, script);
    SetNextControlName(*state, "first");
    const int32_t id = GetControlID(*state, 1, 1);
    EndScriptGUI(*state);
    // The same control named again in the next pass: the second name replaces the first.
    BeginScriptGUI(*state, script);
    SetNextControlName(*state, "second");
    EXPECT_EQ(GetControlID(*state, 1, 1), id);
    // A passive control takes no name; the name waits for the next control.
    SetNextControlName(*state, "third");
    const int32_t passive = GetControlID(*state, 2, kFocusPassive);
    EXPECT_NE(state->nextControlName, nullptr);
    EndScriptGUI(*state);
    EXPECT_EQ(state->nextControlName, nullptr);
    ASSERT_NE(state->namedControls, nullptr);
    EXPECT_EQ(state->namedControls->size(), 1u);
    EXPECT_EQ(state->namedControls->count("first"), 0u);

    EXPECT_EQ(GetNameOfFocusedControl(*state), "");
    FocusControl(*state, "second");
    EXPECT_EQ(state->keyboardControl, id);
    EXPECT_EQ(GetNameOfFocusedControl(*state), "second");
    FocusControl(*state, "nobody");
    EXPECT_EQ(state->keyboardControl, 0);
    EXPECT_NE(passive, id);
}

TEST_F(GUIStateTest, SetTooltipSetsBothAndGetTooltipPrefersTheMouseTooltip)
{
    EXPECT_EQ(GetTooltip(*state), nullptr);
    SetTooltip(*state, UTF16String("both", kMemUTF16String));
    ASSERT_NE(state->tooltip, nullptr);
    ASSERT_NE(state->mouseTooltip, nullptr);
    EXPECT_EQ(state->tooltip->GetLength(), 4u);
    SetMouseTooltip(*state, UTF16String("mouse!", kMemUTF16String));
    EXPECT_EQ(GetTooltip(*state)->GetLength(), 6u);
    EXPECT_EQ(GetMouseTooltip(*state)->GetLength(), 6u);
    EXPECT_EQ(state->tooltip->GetLength(), 4u);
    // The pass's end frees them.
    ScriptGUIState script;
    BeginScriptGUI(*state, script);
    EndScriptGUI(*state);
    EXPECT_EQ(GetTooltip(*state), nullptr);
}

TEST_F(GUIStateTest, DisplayStatesKeyboardRecordsAndTheDisplayStackHaveOneOwnerAndStayInBounds)
{
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        DisplayGUIState* s = GetGUIState(display);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->displayIndex, display);
        EXPECT_EQ(s->currentEvent->type, InputEvent::kIgnore);
        EXPECT_EQ(s->currentEvent->displayIndex, display);
        EXPECT_TRUE(s->ownsCurrentEvent);
        EXPECT_EQ(s->shared, state->shared);
    }
    // An index from outside reads display 0's state.
    EXPECT_EQ(GetGUIState(8), state);
    EXPECT_EQ(GetGUIState(-1), state);

    DisplayKeyboardRecord record;
    record.keyboardControl = 9;
    record.namedControls = new NamedControlMap;
    NamedControlMap* map = record.namedControls;
    record.windows = new GUIWindowList;
    GUIWindowList* windows = record.windows;
    DisplayGUIState* s = GetGUIState(2);
    record.MoveIntoState(*s);
    EXPECT_EQ(s->keyboardControl, 9);
    EXPECT_EQ(s->namedControls, map);
    EXPECT_EQ(s->windows, windows);
    EXPECT_EQ(record.windows, nullptr);
    record.MoveOutOfState(*s);
    EXPECT_EQ(record.namedControls, map);
    EXPECT_EQ(record.windows, windows);
    EXPECT_EQ(s->namedControls, nullptr);
    EXPECT_EQ(s->windows, nullptr);
    delete map;
    delete windows;

    // A script's event replaces the owned first event, which is freed (ASan would see a leak).
    InputEvent scripted;
    SetCurrentEvent(*s, &scripted);
    EXPECT_EQ(s->currentEvent, &scripted);
    EXPECT_FALSE(s->ownsCurrentEvent);

    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
    EXPECT_EQ(GetCurrentGUIState(), state);
    PushGUIDisplay(3);
    EXPECT_EQ(GetCurrentGUIDisplay(), 3);
    EXPECT_EQ(GetCurrentGUIState(), GetGUIState(3));
    // 130 pushes onto a 128-entry stack: the last two and their pops leave the top alone.
    for (int i = 1; i < 130; ++i)
        PushGUIDisplay(i % 8);
    EXPECT_EQ(GetCurrentGUIDisplay(), 127 % 8);
    EXPECT_EQ(PopGUIDisplay(), 127 % 8);
    EXPECT_EQ(PopGUIDisplay(), 127 % 8);
    EXPECT_EQ(PopGUIDisplay(), 127 % 8);
    EXPECT_EQ(GetCurrentGUIDisplay(), 126 % 8);
    for (int i = 0; i < 127; ++i)
        PopGUIDisplay();
    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
    EXPECT_EQ(PopGUIDisplay(), 0);
}

TEST_F(GUIStateTest, AScriptPassResetsColoursAndFlagsAndCountsItsNesting)
{
    ScriptGUIState script;
    script.tabState = 3;
    script.cursor = 4;
    state->enabled = 0;
    state->changed = 1;
    state->color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    BeginScriptGUI(*state, script);
    EXPECT_EQ(state->scriptState, &script);
    EXPECT_EQ(state->enabled, 1);
    EXPECT_EQ(state->changed, 0);
    EXPECT_EQ(state->depth, 1);
    EXPECT_EQ(state->color.r, 1.0f);
    EXPECT_EQ(script.tabState, 1);
    EXPECT_EQ(script.cursor, 0);
    EXPECT_EQ(state->guiDepth, 1);
    EndScriptGUI(*state);
    EXPECT_EQ(state->guiDepth, 0);
    EXPECT_EQ(state->scriptState, nullptr);
}
