// The quality and render settings calls as a game's scripts make them: a child process writes a
// data folder with our builder, this process starts the engine from it with the real managed
// runtime (the six default quality levels, the scene's render settings, preferences under the
// run's temporary folder) and the Windows screen manager, whose mode requests are counted; the
// queued-frame count goes to a recording device.
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Holds the QualityProbe class, whose static methods the helpers below call.
constexpr const char* kQualityAssembly = "Assembly - QualityProbe.dll";
// Defined ahead of s_QualityEnvironment, whose initialiser uses both strings: statics of one
// source file are initialised in the order they are defined.
std::string s_QualityRoot;
std::string s_QualityData;
core::string s_QualityScriptingFolder;

// Installed as a plain function pointer, so it can carry no state and answers from the static;
// both users assign s_QualityScriptingFolder before they install it.
core::string QualityScriptingFolder()
{
    return s_QualityScriptingFolder;
}

// Answers 0 once the folder is written, and 1 after printing the builder's error to stderr. Player
// classes, file system and scripting folder are set up before WriteDataFolder is called.
int WriteQualityFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    // This assignment reaches only the child process; SetUpTestSuite assigns the string again in
    // the process that runs the tests.
    s_QualityScriptingFolder = s_QualityData.c_str();
    SetScriptingDataFolderFunction(&QualityScriptingFolder);
    core::string error;
    if (!WriteDataFolder(s_QualityData.c_str(),
                         ScriptedFolderDescription(QUALITY_PROBE_ASSEMBLY_PATH, "QualityProbeBehaviour"), &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered while statics are initialised, before any test body runs; SetUp checks the pointer
// for null.
const ::testing::Environment* const s_QualityEnvironment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-quality-XXXXXX"), &WriteQualityFolder,
                                                s_QualityRoot, s_QualityData));

// The Windows screen manager; counts the mode requests made of it.
class CountingScreen : public ScreenManagerWin
{
public:
    // Static, so the tests can read it without holding the manager the start-up hook creates. It
    // only grows between resets, so a test clears it just before the step it measures.
    static inline int s_Requests = 0;
    void RequestResolution(int width, int height, bool fullscreen, int refreshRate) override
    {
        // Counted before it is passed on, so a request is seen whatever the base class then does
        // with it.
        ++s_Requests;
        ScreenManagerWin::RequestResolution(width, height, fullscreen, refreshRate);
    }
};

// A null result becomes empty text, which then fails the caller's comparison instead of crashing
// it. The temporary UTF-8 string lives until the returned std::string has been built from its
// characters.
std::string QualityText(ScriptingObjectPtr string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str() : "";
}

// For the probe methods that take no arguments and answer with text.
std::string Probe(const char* method)
{
    ScriptingInvocation call(kQualityAssembly, "", "QualityProbe", method);
    return QualityText(call.Invoke());
}

// The script sets the level, then increases and decreases it, answering the index after each step.
// The level therefore ends on the last number: Level(99, true) answers "5 5 4" and leaves level 4
// current.
std::string Level(int index, bool apply)
{
    ScriptingInvocation call(kQualityAssembly, "", "QualityProbe", "Level");
    call.AddInt(index);
    call.AddBoolean(apply);
    return QualityText(call.Invoke());
}

// Switches the level and nothing more, so unlike Level it leaves the requested (clamped) index
// current.
void Select(int index, bool apply)
{
    ScriptingInvocation call(kQualityAssembly, "", "QualityProbe", "Select");
    call.AddInt(index);
    call.AddBoolean(apply);
    call.Invoke();
}

// The value travels as a float for int and bool fields too, and the answer is what the field reads
// after the set. Float fields come back in thousandths, so 1.5 reads "1500".
std::string Field(const char* name, float value)
{
    ScriptingInvocation call(kQualityAssembly, "", "QualityProbe", "Field");
    call.AddStringObject(ScriptingStringNew(name));
    call.AddFloat(value);
    return QualityText(call.Invoke());
}

// The engine starts once and is shared by all tests, so the current level and the stored
// preference carry over from one test to the next. Only the request counter is reset for each
// test; a test that depends on the level selects it first.
class QualitySettingsLive : public ::testing::Test
{
protected:
    // A failed start is only recorded here; SetUp then fails each test with the console text
    // captured during the start.
    static void SetUpTestSuite()
    {
        // SDL reads these when its subsystems start, so they come before the engine does. The
        // dummy drivers need neither a display nor a sound device.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        // Has to be in place before the PlayerInitEngine calls below. It releases the manager
        // already there and installs the counting one, through which later mode requests pass.
        GetEngineStartupHooks().createScreenManager = [] {
            ReleaseScreenManager();
            SetScreenManagerForTests(new CountingScreen);
        };
        // The clock stands still at 0 and the second callback returns at once, so no real time
        // enters through them.
        SetTimeManagerRealtime({[] { return 0.0; }, [](double) {}});
        InitializeRuntime();
        // Added before LoadScriptingRuntime so that the native bodies of the managers' calls are
        // known when the probe's scripts use them.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        s_QualityScriptingFolder = s_QualityData.c_str();
        SetScriptingDataFolderFunction(&QualityScriptingFolder);
        const core::string base = s_QualityData.c_str();
        testing::internal::CaptureStdout();
        // The chain stops at the first step that fails, since each later step builds on the ones
        // before it. StartFirstScene reports success with null. The capture is ended after the
        // chain in either case.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_Console = testing::internal::GetCapturedStdout();
    }
    void SetUp() override
    {
        ASSERT_NE(s_QualityEnvironment, nullptr);
        ASSERT_TRUE(s_Started) << s_Console;
        ASSERT_NE(GetQualitySettings(), nullptr);
        // The tests index levels 2 and 3 directly and expect clamping to index 5, so any other
        // count stops them here.
        ASSERT_EQ(GetQualitySettings()->m_QualitySettings.size(), 6u);
        CountingScreen::s_Requests = 0;
    }

    // Stays false unless the whole start-up chain succeeds.
    static inline bool s_Started = false;
    static inline std::string s_Console;
};
} // namespace

TEST_F(QualitySettingsLive, LevelsAreClampedStoredAsThePreferenceAndListedInOrder)
{
    EXPECT_EQ(Probe("Names"), "Fastest,Fast,Simple,Good,Beautiful,Fantastic");
    struct Case
    {
        int index;
        const char* answer; // after the set, after IncreaseLevel, after DecreaseLevel
        // The preference after the last step, so it equals the last number of the answer: 99
        // becomes 5, stays 5 on the increase, drops to 4 on the decrease, and 4 is stored.
        int stored;
    };
    // The last level stays the last on IncreaseLevel; the first stays on DecreaseLevel.
    for (const Case& c : {Case{-3, "0 1 0", 0}, Case{99, "5 5 4", 4}, Case{2, "2 3 2", 2}})
    {
        // Without this, a value left by the previous case could pass for a new one; the default -1
        // read below matches no case.
        PlayerPrefs::DeleteKey(kGraphicsQualityPreference);
        EXPECT_EQ(Level(c.index, true), c.answer) << c.index;
        EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), c.stored) << c.index;
    }
    // The last case left 2 in the store, so reading 0 afterwards shows that a switch without the
    // expensive changes is stored too.
    Select(-3, false);
    EXPECT_EQ(GetQualitySettings()->GetCurrentIndex(), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 0);
}

TEST_F(QualitySettingsLive, FieldsOfTheCurrentLevelAreClampedAsStored)
{
    Select(3, false);
    struct Case
    {
        const char* field;
        float value;
        const char* reads; // floats in thousandths
    };
    // Not every limit is a plain range: 3 cascades become 2, while 0 becomes 1 and 9 becomes 4.
    // The 9 is the last cascade case, which is why level 3 is expected to hold 4 after the loop.
    for (const Case& c : {Case{"shadowCascades", 3, "2"}, Case{"shadowCascades", 0, "1"},
                          Case{"shadowCascades", 9, "4"}, Case{"asyncUploadBufferSize", 1000, "512"},
                          Case{"asyncUploadBufferSize", 1, "2"}, Case{"asyncUploadTimeSlice", 0, "1"},
                          Case{"asyncUploadTimeSlice", 40, "33"}, Case{"shadowProjection", -1, "0"},
                          Case{"shadowProjection", 5, "1"}, Case{"shadows", 7, "2"},
                          Case{"shadowResolution", -2, "0"}, Case{"shadowDistance", -4, "0"},
                          Case{"shadowCascade2Split", 1.5f, "1000"}, Case{"shadowCascade4Split", 2, "1000 0 500"},
                          Case{"pixelLightCount", 6, "6"}, Case{"softParticles", 1, "True"},
                          Case{"lodBias", 1.5f, "1500"}})
        EXPECT_EQ(Field(c.field, c.value), c.reads) << c.field << " " << c.value;
    // The fields belong to the level current now.
    EXPECT_EQ(GetQualitySettings()->m_QualitySettings[3].shadowCascades, 4);
    // Level 2 keeps its own single cascade, so the writes above did not spill into a neighbouring
    // level.
    EXPECT_EQ(GetQualitySettings()->m_QualitySettings[2].shadowCascades, 1);
    // Both colour-space queries answer the player settings' space.
    const std::string space = std::to_string(GetActiveColorSpace());
    // The probe answers both queries in one text, separated by a space.
    EXPECT_EQ(Field("colorSpace", 0), space + " " + space);
}

TEST_F(QualitySettingsLive, QueuedFramesAreClampedIntoTheCurrentDevice)
{
    RecordingGfxDevice device;
    // Declared after the device so that it is destroyed first, while the recording device still
    // exists.
    ScopedCurrentGfxDevice current(device);
    struct Case
    {
        float value;
        // Compared twice: with what the getter answers afterwards and with the argument the device
        // recorded.
        const char* handed;
    };
    for (const Case& c : {Case{-5, "-1"}, Case{3, "3"}, Case{42, "10"}})
    {
        // Drops the calls of the previous case, so that exactly one is expected below.
        device.ClearCalls();
        EXPECT_EQ(Field("maxQueuedFrames", c.value), c.handed) << c.value;
        const auto calls = device.CallsOf("SetMaxBufferedFrames");
        // Fatal on a mismatch, because calls[0] is read next.
        ASSERT_EQ(calls.size(), 1u) << c.value;
        EXPECT_EQ(calls[0].arguments, c.handed);
    }
}

TEST_F(QualitySettingsLive, AnExpensiveLevelChangeReRequestsTheScreenModeOnce)
{
    // "Good" and "Beautiful" differ in anti-aliasing only.
    Select(3, false);
    // Cleared after the switch to level 3, so only the change from 3 to 4 is measured.
    CountingScreen::s_Requests = 0;
    Select(4, false);
    EXPECT_EQ(CountingScreen::s_Requests, 0);
    // Goes back without the expensive changes, which adds no request; the one counted below comes
    // from Select(4, true).
    Select(3, false);
    Select(4, true);
    EXPECT_EQ(CountingScreen::s_Requests, 1);
    // Anti-aliasing set to what the level has does nothing; another value re-requests.
    CountingScreen::s_Requests = 0;
    ScriptingInvocation same(kQualityAssembly, "", "QualityProbe", "SetAntiAliasing");
    // Level 4 is current here, so this passes its own value back to it.
    same.AddInt(GetQualitySettings()->GetCurrent().antiAliasing);
    same.Invoke();
    EXPECT_EQ(CountingScreen::s_Requests, 0);
    ScriptingInvocation other(kQualityAssembly, "", "QualityProbe", "SetAntiAliasing");
    // Counts as a change only while level 4 is configured with a value other than 4.
    other.AddInt(4);
    other.Invoke();
    EXPECT_EQ(CountingScreen::s_Requests, 1);
    EXPECT_EQ(GetQualitySettings()->GetCurrent().antiAliasing, 4);
}

TEST_F(QualitySettingsLive, RenderSettingsStoreAsGivenUntilTheConsistencyCheck)
{
    RenderSettings* settings = GetRenderSettings();
    // Fatal, since the pointer is dereferenced throughout the rest of the test.
    ASSERT_NE(settings, nullptr);
    // Bounces clamp at once; the fog density 3 stays until the resolution's setter runs the check.
    EXPECT_EQ(Probe("RenderClamps"), "5 3000 1000 2");

    // A probe within 0.00001 of the stored one per coefficient is not taken; one beyond is, and
    // the ambient state (custom mode: the probe itself) follows it.
    auto probe = [](float value) {
        ScriptingInvocation call(kQualityAssembly, "", "QualityProbe", "AmbientProbe");
        call.AddFloat(value);
        call.Invoke();
    };
    probe(0.5f);
    EXPECT_EQ(settings->GetAmbientProbe().sh[0], 0.5f);
    EXPECT_EQ(settings->GetFinalAmbientProbe().sh[26], 0.5f);
    // Off by 0.000004, which is below the threshold, so 0.5 stays in both the stored and the final
    // probe.
    probe(0.500004f);
    EXPECT_EQ(settings->GetAmbientProbe().sh[13], 0.5f);
    EXPECT_EQ(settings->GetFinalAmbientProbe().sh[13], 0.5f);
    // Off by 0.0001, ten times the threshold, so this one is taken.
    probe(0.5001f);
    EXPECT_EQ(settings->GetAmbientProbe().sh[13], 0.5001f);
    EXPECT_EQ(settings->GetFinalAmbientProbe().sh[13], 0.5001f);
}
