// The canvas and text modules' internal-call tables over the real managed runtime, the engine
// started as the player starts it from a builder-written folder: the tables equal the engine
// assembly's declared internal calls of those classes, and every call family behaves as a
// script sees it (exceptions, null arguments, clamped values, list filling).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/StartupServices.h"
// The engine start-up of the live tests over a builder-written folder (not 2D specific).
#include "Runtime/Physics2D/LiveTests/Physics2DLiveTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/UI/Bindings/CanvasBindings.h"
#include "Runtime/UI/Bindings/FontBindings.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - UIScriptCallsProbe.dll";
// Statics of one file are constructed in the order they are written, so these strings exist by the
// time the environment further down is built with them.
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

// The folder writer and the engine start both take this as a plain function pointer, which can
// carry no state, so the answer travels through s_ScriptingDataFolder. That string has to hold its
// value before the engine start asks for it.
core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                UI_SCRIPT_CALLS_PROBE_ASSEMBLY_PATH, kAssembly, "UIScriptCallsIdle");
}

// The registration runs while the file's statics are initialised, so it is in place before
// GoogleTest starts the tests. GoogleTest takes ownership of the environment, which is why nothing
// here deletes it.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ChildWrittenFolderEnvironment(
        TemporaryPath("nimbo-uiscriptcalls-XXXXXX"), &WriteFolder, s_Root, s_Data));

// A clock that stands still: each query gets 1.0, so nothing driven by it varies from run to run.
double Now()
{
    return 1.0;
}

// Passes the case name to the probe's managed Run method and copies the managed string it returns
// into a std::string. A null result becomes "(null)", so it shows up as a failed comparison with
// readable text instead of a crash here.
std::string RunCase(const char* name)
{
    ScriptingInvocation call(kAssembly, "", "UIScriptCallsLiveProbe", "Run");
    call.AddString(name);
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "(null)";
}

std::vector<std::string> TableNames(const ScriptingInternalCall* calls, size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(calls[i].name);
    return names;
}

// Counts names by the part before "::", so "NimboEngine.GUIText::get_text" adds one to
// "NimboEngine.GUIText". A name without "::" would count under its whole text and so appear as an
// extra key in the comparison.
std::map<std::string, int> PerClass(const std::vector<std::string>& names)
{
    std::map<std::string, int> counts;
    for (const std::string& name : names)
        ++counts[name.substr(0, name.find("::"))];
    return counts;
}

// The engine is started once for the suite and shared by its tests, so objects and state left by
// one test are still there for the next. The outcome and the console text are static because
// SetUpTestSuite has no fixture instance to store them in.
class UIScriptCallsLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to come before the start: the engine is given ScriptingDataFolder as a callback, and
        // that returns whatever this string holds at the time.
        s_ScriptingDataFolder = s_Data.c_str();
        s_Started = StartPhysics2DLiveEngine(s_Data, &Now, &ScriptingDataFolder, s_LoadConsole);
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no managed call is made on
    // an engine that did not start. The console text then explains the failure.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool UIScriptCallsLive::s_Started = false;
std::string UIScriptCallsLive::s_LoadConsole;
} // namespace

// Checks the tables by themselves first (sizes, counts per class, no null function) and then
// against the names the managed probe returns.
TEST_F(UIScriptCallsLive, TheTwoTablesAreTheDeclaredInternalCallsWithTheirCounts)
{
    size_t canvasCount = 0;
    size_t textCount = 0;
    const ScriptingInternalCall* canvas = GetCanvasInternalCalls(canvasCount);
    const ScriptingInternalCall* text = GetTextInternalCalls(textCount);
    const std::vector<std::string> canvasNames = TableNames(canvas, canvasCount);
    const std::vector<std::string> textNames = TableNames(text, textCount);
    // The per-class counts below add up to these sizes: 36 + 8 + 31 + 3 = 78 for the canvas table
    // and 24 + 24 + 16 + 14 = 78 for the text table. A call added to either table needs both
    // numbers changed.
    ASSERT_EQ(canvasNames.size(), 78u);
    ASSERT_EQ(textNames.size(), 78u);
    EXPECT_EQ(textNames.front(), "NimboEngine.GUIText::get_text");
    EXPECT_EQ(PerClass(canvasNames), (std::map<std::string, int>{{"NimboEngine.Canvas", 36},
                                                                 {"NimboEngine.CanvasGroup", 8},
                                                                 {"NimboEngine.CanvasRenderer", 31},
                                                                 {"NimboEngine.RectTransformUtility", 3}}));
    EXPECT_EQ(PerClass(textNames), (std::map<std::string, int>{{"NimboEngine.GUIText", 24},
                                                               {"NimboEngine.TextMesh", 24},
                                                               {"NimboEngine.Font", 16},
                                                               {"NimboEngine.TextGenerator", 14}}));
    for (size_t i = 0; i < canvasCount; ++i)
        EXPECT_NE(canvas[i].function, nullptr) << canvas[i].name;
    for (size_t i = 0; i < textCount; ++i)
        EXPECT_NE(text[i].function, nullptr) << text[i].name;

    ScriptingInvocation call(kAssembly, "", "UIScriptCallsLiveProbe", "Declared");
    ScriptingArrayPtr declared = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_NE(declared, nullptr);
    std::set<std::string> managed;
    for (size_t i = 0; i < GetScriptingArrayLength(declared); ++i)
        managed.insert(
            ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(declared, i))).c_str());
    std::set<std::string> registered(canvasNames.begin(), canvasNames.end());
    registered.insert(textNames.begin(), textNames.end());
    // The set drops repeated names, so 78 + 78 = 156 entries remain only if no name occurs twice
    // within a table or across the two.
    EXPECT_EQ(registered.size(), 156u) << "no name twice";
    // The sets are compared in both directions, name by name, so a failure names the call that one
    // side lacks.
    for (const std::string& name : managed)
        EXPECT_TRUE(registered.count(name)) << "declared but not registered: " << name;
    for (const std::string& name : registered)
        EXPECT_TRUE(managed.count(name)) << "registered but not declared: " << name;
}

TEST_F(UIScriptCallsLive, EachCallFamilyAnswersAScriptAsThePartsSay)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // The expected string is compared whole. It begins with the exception's type name where the
    // call raises and with "ok:" where it returns, followed by the values the probe read back.
    const Case cases[] = {
        {"destroyed canvas", "System.NullReferenceException:"},
        {"destroyed group", "System.NullReferenceException:"},
        {"destroyed renderer", "System.NullReferenceException:"},
        {"destroyed text mesh", "System.NullReferenceException:"},
        {"destroyed gui text", "System.NullReferenceException:"},
        {"destroyed font", "System.NullReferenceException:"},
        // Dispose clears the native pointer, so a later call raises instead of reading freed memory.
        {"disposed generator", "System.NullReferenceException:GetRef"},
        {"null results list", "System.ArgumentException:The results list cannot be null"},
        {"populate without font", "System.NullReferenceException:"},
        {"null object arguments", "ok:True True"},
        {"default materials", "ok:True Default UI Material"},
        {"sorting grid", "ok:1.0000 0"},
        // Count -3 clamps to 0; isMask stays false; alpha replaces only the colour's alpha.
        {"renderer values", "ok:0 False 0.2500 0.5000"},
        {"streams", "ok:3 012 3 True"},
        // An index past an input list writes nothing.
        {"stream index outside", "ok:refused 1 4.0000"},
        {"character info", "ok:1 65 0.2000 -4.0000 7.5000 12 1 True False"},
        {"dynamic font", "ok:True DejaVu Sans 16 False True True"},
        // A negative size becomes 0, a style outside 0..3 and a NaN size are refused.
        {"text mesh values", "ok:hello 0 0 1.0000 0.5020"},
        // Without a material of its own the element gets its own instance of its font's, kept.
        {"gui text values", "ok:world -4.0000 0 8 1.0000 True Font Material (Instance) True"},
        {"rectangle contains", "ok:True True False False"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the log check below cannot be satisfied by a message
        // from an earlier case.
        LogCapture logs;
        EXPECT_EQ(RunCase(c.name), c.expected) << c.name;
        if (std::string(c.name) == "renderer values")
        {
            EXPECT_TRUE(logs.Contains("Failed setting material. Index is out of bounds."));
        }
    }
}

TEST_F(UIScriptCallsLive, GeneratorListsTakeTheNativeCountsAndGrowTheirBackingArrays)
{
    const std::string result = RunCase("generator lists");
    // Starting at -1, a value no count can have, keeps a field that was not read from passing for
    // a real result.
    int vertices = -1, vertexCount = -1, vertexArray = -1, characters = -1, characterCount = -1, lines = -1,
        lineArray = -1;
    char valid[8] = {};
    // Eight conversions are required: one word and seven integers. A result that starts with an
    // exception name fails at the "ok:" literal and gives 0, and the failure then prints the whole
    // result. The width in %7s leaves room for the terminator in valid[8].
    ASSERT_EQ(std::sscanf(result.c_str(), "ok:%7s %d %d %d %d %d %d %d", valid, &vertices, &vertexCount, &vertexArray,
                          &characters, &characterCount, &lines, &lineArray),
              8)
        << result;
    EXPECT_STREQ(valid, "True");
    EXPECT_GT(vertexCount, 0);
    // The list's length, the generator's own count and the length of the backing array have to
    // agree, so a list whose size was set without growing its array fails here.
    EXPECT_EQ(vertices, vertexCount);
    EXPECT_EQ(vertexArray, vertexCount);
    EXPECT_EQ(characters, characterCount) << "a list of capacity 1 grows to the count";
    EXPECT_GE(characterCount, 5);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(lineArray, 1);
}
