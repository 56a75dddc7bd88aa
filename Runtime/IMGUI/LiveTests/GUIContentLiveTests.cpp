// Managed GUI contents into the native form, a native event made current through the managed
// Event class, the script calls' refusals of values outside their tables, and the GUI manager's
// calls into OnGUI and window functions, over the real managed runtime, the engine started as the
// player starts it from a builder-written folder.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Platform/Host/Fakes/FakeClipboard.h"
#include "Platform/Windows/Clipboard.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/IMGUI/Bindings/IMGUIBindings.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingCache.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
// The engine start-up of the live tests over a builder-written folder (not 2D specific).
#include "Runtime/Physics2D/LiveTests/Physics2DLiveTestSupport.h"
#include "Runtime/Player/ClipboardHooks.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - GUIContentProbe.dll";
std::string s_Root;
std::string s_Data;
// The engine asks for this folder through a plain function pointer, which can carry no state, so
// the path lives here and has to be set before the engine starts.
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder, GUI_CONTENT_PROBE_ASSEMBLY_PATH,
                                kAssembly, "GUIContentIdle");
}

// Made during static initialisation, so it is registered before any test runs. googletest takes
// ownership of the environment; the pointer only keeps the registration expression alive and must
// not be deleted here.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ChildWrittenFolderEnvironment(
        TemporaryPath("nimbo-guicontent-XXXXXX"), &WriteFolder, s_Root, s_Data));

// A clock that stands still: each reading gives 1.0, so time read through it never moves on during
// the tests.
double Now()
{
    return 1.0;
}

ScriptingObjectPtr Probe(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "GUIContentLiveProbe", method);
    return call.Invoke();
}

// Gives the text a type that compares directly with u"" literals. A text without a buffer becomes
// an empty string, so a null pointer never reaches the string's constructor.
std::u16string Units(const UTF16String& text)
{
    return text.GetData() != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text.GetData()), text.GetLength())
                                     : std::u16string();
}

// The engine is started once for the whole suite, so the tests share one runtime and one set of
// display states. What a test changes there is still changed for the next one unless it puts it
// back.
class GUIContentLive : public ::testing::Test
{
protected:
    // The order matters: the data folder is set and the module added before the start, because the
    // module's states and internal calls come from callbacks it registers for that start.
    static void SetUpTestSuite()
    {
        s_ScriptingDataFolder = s_Data.c_str();
        // As the player executable adds it: the module's states and internal calls.
        AddEngineModule(kModuleIndex_ImmediateModeGUI, &RegisterModule_ImmediateModeGUI);
        s_Started = StartPhysics2DLiveEngine(s_Data, &Now, &ScriptingDataFolder, s_LoadConsole);
    }
    // A fatal failure in SetUp makes googletest skip the test's body, so after a failed start each
    // test reports the console text instead of running without an engine.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool GUIContentLive::s_Started = false;
std::string GUIContentLive::s_LoadConsole;
} // namespace

// One record is refilled by each conversion, so every step also shows that nothing of the step
// before is left: the image goes from 0 to the texture's id and back to 0, and the tooltip from
// "tip" to empty.
TEST_F(GUIContentLive, ManagedContentsBecomeUTF16CopiesWithTheLiveTextureIdAndNullWarns)
{
    GUIContent& content = TempGUIContent(Probe("Plain"));
    EXPECT_EQ(Units(content.text), u"h\u00e9llo");
    EXPECT_EQ(Units(content.tooltip), u"tip");
    EXPECT_EQ(content.image, 0);
    // The record has to own its characters: a managed string belongs to the garbage collector, and
    // the native copy must not depend on its life.
    EXPECT_TRUE(content.text.OwnsData());

    ScriptingObjectPtr withTexture = Probe("WithTexture");
    ScriptingObjectPtr boxedId = Probe("TextureID");
    int32_t textureId = 0;
    ASSERT_NE(boxedId, nullptr);
    // The probe returns the id as a boxed integer; unboxing gives a pointer to the value inside
    // the managed object, from which it is copied out.
    std::memcpy(&textureId, GetScriptingInvocationRuntime().unbox(boxedId), sizeof(textureId));
    GUIContentFromManaged(withTexture, content);
    EXPECT_EQ(Units(content.text), u"picture");
    EXPECT_TRUE(content.tooltip.GetLength() == 0);
    EXPECT_NE(textureId, 0);
    EXPECT_EQ(content.image, textureId);

    // The record still holds the live texture's id at this point, so the 0 expected below shows
    // that the image is rewritten for a destroyed texture and not merely left alone.
    GUIContentFromManaged(Probe("WithDestroyedTexture"), content);
    EXPECT_EQ(Units(content.text), u"gone");
    EXPECT_EQ(content.image, 0);

    // The second temporary is a record of its own.
    GUIContent& prefix = TempGUIContent2(Probe("NullStrings"));
    EXPECT_NE(&prefix, &content);
    EXPECT_EQ(prefix.text.GetLength(), 0u);
    EXPECT_EQ(prefix.tooltip.GetLength(), 0u);
    // Still the text of the conversion before, so filling the second record did not touch the
    // first.
    EXPECT_EQ(Units(content.text), u"gone");

    // The capture opens only here, so the count of one below belongs to the null content alone.
    // Null is no failure: the record is emptied and a warning logged.
    LogCapture log;
    GUIContentFromManaged(nullptr, content);
    EXPECT_EQ(content.text.GetLength(), 0u);
    EXPECT_EQ(content.tooltip.GetLength(), 0u);
    EXPECT_EQ(content.image, 0);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "GUIContent is null. Use GUIContent.none.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
}

TEST_F(GUIContentLive, MakingAnEventCurrentAsksTheManagedEventThenCopiesIntoTheDisplaysRecord)
{
    ASSERT_TRUE(GUIStatesExist()) << "made at the module's start";
    DisplayGUIState* state = GetGUIState(3);
    InputEvent event;
    event.Init(3);
    event.type = InputEvent::kKeyDown;
    event.keyCode = 32;
    event.SetCommandName("Copy");
    {
        LogCapture log;
        // The message after the check is evaluated only when the check fails, that is when at
        // least one entry was logged, so reading entry 0 there is in range.
        MakeCurrentEvent(*state, event);
        EXPECT_EQ(log.Count(), 0u) << log.Entries()[0].text;
    }
    EXPECT_EQ(state->currentEvent->type, InputEvent::kKeyDown);
    EXPECT_EQ(state->currentEvent->keyCode, 32);
    ASSERT_NE(state->currentEvent->GetCommandName(), nullptr);
    // Different pointers with equal text: the command name is copied, not shared, so the display's
    // record does not hang on the local event, which ends with this test.
    EXPECT_NE(state->currentEvent->GetCommandName(), event.GetCommandName());
    EXPECT_STREQ(state->currentEvent->GetCommandName(), "Copy");
}

TEST_F(GUIContentLive, ScriptValuesOutsideTheTablesAreRefusedAndThePushStaysMatched)
{
    // Runs one probe method and gives its string. A method that returns nothing gives an empty
    // string, which the calls made only for their effect ignore.
    auto call = [](const char* method) {
        ScriptingInvocation invocation(kAssembly, "", "GUIScriptValuesProbe", method);
        ScriptingObjectPtr result = invocation.Invoke();
        return result != nullptr ? std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str())
                                 : std::string();
    };
    LogCapture log;
    // Display 99 reads as display 0; types outside the table are not stored, so the key press stays.
    EXPECT_EQ(call("EventTypes"), "4 4");

    DisplayGUIState* state = GetGUIState(0);
    InputEvent& event = *state->currentEvent;
    event.type = InputEvent::kMouseDown;
    // Puts the base record on the clip stack. The script's push then makes the count 2, and the
    // base is what the second pop further down must not remove.
    GUIClip::BeginOnGUI(event);
    call("PushNaN");
    // Fatal, because the reference to the top record taken next means the pushed one only if the
    // push took place.
    ASSERT_EQ(state->clip.GetCount(), 2u);
    const GUIClipRecord& top = state->clip.GetTop();
    // NaN values are stored as 0. A NaN kept in the rectangle or the offset would spread through
    // every sum made with it, which is why the mouse position is checked as well.
    EXPECT_EQ(top.pushedRect.x, 0.0f);
    EXPECT_EQ(top.pushedRect.width, 0.0f);
    EXPECT_EQ(top.scrollOffset.x, 0.0f);
    EXPECT_FALSE(std::isnan(event.mousePosition.x));
    // Two pops answer one push: the first removes the pushed record, taking the count from 2 to 1;
    // the second finds only the base, is refused with one logged error and leaves the count at 1.
    call("Pop");
    call("Pop");
    EXPECT_EQ(state->clip.GetCount(), 1u);
    EXPECT_EQ(log.CountContaining("Invalid GUIClip stack popping"), 1u);
    GUIClip::EndOnGUI(event);

    // Puts the counter at its last value, so the first id handed out is INT32_MAX and the next has
    // to wrap. It goes on at 1, neither negative nor 0.
    state->shared->nextControlId = INT32_MAX;
    EXPECT_EQ(call("PermanentIds"), std::to_string(INT32_MAX) + " 1");
    // The single entry is the refused pop from above; neither the NaN push nor the wrapped id logs
    // anything.
    EXPECT_EQ(log.Count(), 1u) << log.Entries()[0].text;
}

// ---- the GUI manager's managed calls

namespace
{
ScriptingObjectPtr ManagerProbe(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "GUIManagerLiveProbe", method);
    return call.Invoke();
}

// Tests also call this once before the step they examine and drop the result, so that the text
// they compare afterwards comes from that step alone.
std::string TakeGUITrace()
{
    ScriptingObjectPtr result = ManagerProbe("TakeTrace");
    return result != nullptr ? std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str())
                             : std::string();
}
} // namespace

TEST_F(GUIContentLive, AnExceptionInOnGUIIsLoggedTheClipStackCutAndTheNextBehaviourStillRuns)
{
    // A method or class that was not found leaves its cell null without a failure, so the cells
    // are checked first; otherwise a missing one would show only as an odd trace later.
    const IMGUIScriptingCache& cache = GetIMGUIScriptingCache();
    EXPECT_FALSE(cache.beginGUI.IsNull());
    EXPECT_FALSE(cache.endGUI.IsNull());
    EXPECT_FALSE(cache.endGUIFromException.IsNull());
    EXPECT_FALSE(cache.callWindowDelegate.IsNull());
    EXPECT_FALSE(cache.getGUITargetAttrValue.IsNull());
    EXPECT_FALSE(cache.setMouseMoved.IsNull());
    ASSERT_NE(cache.classes.guiStyle, nullptr);

    ASSERT_NE(ManagerProbe("MakeBehaviours"), nullptr);
    TakeGUITrace();
    InputEvent key;
    key.Init(0);
    key.type = InputEvent::kKeyDown;
    key.character = 'a';
    LogCapture log;
    GUIManager::DoGUIEvent(key, true);
    // Layout for both, then the key: the first throws, the second still sees it.
    EXPECT_EQ(TakeGUITrace(), "T8 C8 T4 C4 ");
    // The layout pass runs before the key pass, yet the caller's event comes back as the key press
    // it was, neither turned into a layout event nor marked as used.
    EXPECT_EQ(key.type, InputEvent::kKeyDown);
    EXPECT_EQ(log.CountContaining("thrown from OnGUI"), 1u);
    EXPECT_EQ(log.CountContaining("GUIClip"), 0u);
    // Nothing may stay on the stack after the exception: records left behind would still be there
    // when the next event begins its own.
    EXPECT_EQ(GetGUIState(0)->clip.GetCount(), 0u);
}

TEST_F(GUIContentLive, AWindowFunctionRunsThroughTheManagedWindowDelegate)
{
    DisplayGUIState& state = *GetGUIState(2);
    InputEvent& event = *state.currentEvent;
    // The window is declared and run under a layout event. The 5 in the expected trace is the id
    // given to DoWindow, so it shows that the id reaches the managed function.
    event.type = kGUIEventLayout;
    ScriptingObjectPtr function = ManagerProbe("Window");
    ASSERT_NE(function, nullptr);
    TakeGUITrace();
    IMGUI::DoWindow(state, 5, Rectf(0, 0, 50, 50), function, GUIContent(), nullptr, nullptr, false, false);
    // EndWindows runs between a begin and an end of the display's clip stack, and the end has to
    // use the same event as the begin.
    state.clip.BeginOnGUI(event, 1.0f);
    EndWindows(state, true);
    state.clip.EndOnGUI(event);
    EXPECT_EQ(TakeGUITrace(), "W5 ");
    // The display's state outlives this test, so the window list made here is freed with its own
    // memory label and the pointer cleared; a pointer left behind would dangle for later users of
    // display 2.
    NIMBO_DELETE(state.windows, kMemEditorGui);
    state.windows = nullptr;
}

namespace
{
// Passes the case name to the managed probe, which answers with "ok:" and the values read, or with
// an exception's type and message. The converted string is a temporary, but it lives until the
// returned std::string has been built from its characters.
std::string TablesCase(const char* name)
{
    ScriptingInvocation call(kAssembly, "", "GUITablesLiveProbe", "Run");
    call.AddString(name);
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "(null)";
}

// "NimboEngine.Event::Init" gives "NimboEngine.Event". A name without "::" comes back whole, since
// substr then runs to the end.
std::string ManagedClass(const std::string& name)
{
    return name.substr(0, name.find("::"));
}
} // namespace

TEST_F(GUIContentLive, TheSixTablesAreTheDeclaredInternalCallsInTheirOrderAndCounts)
{
    const struct
    {
        // The six counts add up to the 172 checked further down: 32 + 35 + 3 + 1 + 61 + 40. An
        // added or removed call changes its row, the totals and the index of the last entry.
        size_t count;
        std::vector<std::string> classes;
    } expected[kIMGUIInternalCallTableCount] = {
        {32, {"NimboEngine.Event"}},
        {35, {"NimboEngine.GUI"}},
        {3, {"NimboEngine.GUILayoutUtility"}},
        {1, {"NimboEngine.GUISettings"}},
        {61, {"NimboEngine.GUIStyleState", "NimboEngine.GUIStyle"}},
        {40, {"NimboEngine.GUIUtility", "NimboEngine.GUIClip"}},
    };
    std::set<std::string> registered;
    size_t total = 0;
    for (int table = 0; table < kIMGUIInternalCallTableCount; ++table)
    {
        size_t count = 0;
        const ScriptingInternalCall* calls = GetIMGUIInternalCallTable(table, count);
        ASSERT_NE(calls, nullptr);
        EXPECT_EQ(count, expected[table].count) << table;
        EXPECT_EQ(calls[count].name, nullptr) << "each table ends with its null entry";
        // The classes of a table follow each other in the table's order.
        std::vector<std::string> classes;
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_NE(calls[i].function, nullptr) << calls[i].name;
            // A class is noted only where it differs from the entry before, so a class whose
            // entries were split by another would appear twice in the list and fail the
            // comparison.
            if (classes.empty() || classes.back() != ManagedClass(calls[i].name))
                classes.push_back(ManagedClass(calls[i].name));
            registered.insert(calls[i].name);
        }
        EXPECT_EQ(classes, expected[table].classes) << table;
        total += count;
    }
    EXPECT_EQ(total, 172u);
    // The total counts entries while the set keeps distinct names, so the two agree only if no
    // name is repeated, within a table or across tables.
    EXPECT_EQ(registered.size(), 172u) << "no name twice";
    size_t allCount = 0;
    const ScriptingInternalCall* all = GetIMGUIInternalCalls(allCount);
    ASSERT_EQ(allCount, 172u);
    EXPECT_STREQ(all[0].name, "NimboEngine.Event::Init");
    EXPECT_STREQ(all[171].name, "NimboEngine.GUIClip::Internal_GetAbsoluteMousePosition");

    ScriptingInvocation call(kAssembly, "", "GUITablesLiveProbe", "Declared");
    ScriptingArrayPtr declared = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_NE(declared, nullptr);
    std::set<std::string> managed;
    for (size_t i = 0; i < GetScriptingArrayLength(declared); ++i)
        managed.insert(
            ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(declared, i))).c_str());
    // The names are compared in both directions, one by one, so a failure names the call that is
    // missing and the side that lacks it.
    for (const std::string& name : managed)
        EXPECT_TRUE(registered.count(name)) << "declared but not registered: " << name;
    for (const std::string& name : registered)
        EXPECT_TRUE(managed.count(name)) << "registered but not declared: " << name;
}

TEST_F(GUIContentLive, StyleStatesOffsetsCopiesAndTheClipboardAnswerAScriptAsThePartSays)
{
    host::ScopedFakeClipboard clipboard;
    // A copy of the hooks, not a reference, because the next line replaces them and the originals
    // are assigned back after the cases.
    const ClipboardHooks saved = GetClipboardHooks();
    InstallClipboardHooks();
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        // The hover state is the style's own record: writes through it stay, the normal state
        // keeps its default colour.
        {"hover state", "ok:1 0.5 normal 0 1"},
        // A state and an offset taken before the style's clean-up still read what was written.
        {"state after clean-up", "ok:0.5 0.25 7"},
        {"state index", "System.IndexOutOfRangeException:Index out of range: 8"},
        {"offset index", "System.IndexOutOfRangeException:Index out of range: -1"},
        {"cleaned style", "System.NullReferenceException:GetRef"},
        {"null state", "System.NullReferenceException:GetRef"},
        {"copy", "ok:first 3 changed"},
        {"background", "ok:True True True"},
        {"default font", "ok:cleared"},
        {"copy buffer", "ok:h\u00e9llo"},
        {"tooltip", "ok:[]"},
        {"matrix", "ok:1 1"},
        // Only the game skin is built in.
        {"skin", "ok:True"},
        {"event copy", "ok:copy True"},
    };
    // The checks do not stop the test, so one wrong case still lets the others run and the hooks
    // be restored below.
    for (const Case& c : cases)
        EXPECT_EQ(TablesCase(c.name), c.expected) << c.name;
    // The script's copy must have reached the native clipboard, not just a value that the managed
    // side reads back.
    EXPECT_EQ(clipboard.clipboard.text, u"h\u00e9llo");
    GetClipboardHooks() = saved;

    // The caret blinks 1000 / 530 times a second until the player sets its time; 0 counts as unset.
    const struct
    {
        // The expected figures are blinks per second times 10000, cut to a whole number: 1000 /
        // 530 = 1.88679 gives 18867 and 1000 / 250 = 4 gives 40000. The negative time falls back
        // to 530 just as 0 does.
        int32_t milliseconds;
        const char* expected;
    } flashes[] = {{530, "ok:18867"}, {250, "ok:40000"}, {0, "ok:18867"}, {-4, "ok:18867"}};
    for (const auto& flash : flashes)
    {
        SetGUICaretBlinkTime(flash.milliseconds);
        EXPECT_EQ(TablesCase("flash"), flash.expected) << flash.milliseconds;
    }
    // The blink time outlives the test, so it goes back to 530, the value that counts as unset.
    SetGUICaretBlinkTime(530);
}
