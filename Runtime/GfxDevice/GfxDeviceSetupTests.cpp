/*
 * Checks device selection, creation, the one-time set-up and the device slots, mostly without real
 * graphics back-ends. Recording factories write each creation attempt into a shared list of
 * strings, and a test compares that list with the order and flags it expects. The
 * GfxDeviceCreation fixture installs these factories with a BuildSettings object and puts the
 * process-wide state back afterwards. Its Create method sets the API list, parses the options and
 * then initialises the device, the same order the player needs. The slot tests use devices on the
 * stack, so they empty the slots before returning.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps the argument list alive while the command line refers to it.
class CommandLine
{
public:
    // "Player" takes the place of the program name at index 0, so the options start at 1. The
    // pointers are collected after the insertion, since inserting moves the strings and would
    // leave earlier pointers dangling.
    explicit CommandLine(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        m_Arguments.insert(m_Arguments.begin(), "Player");
        for (const std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        SetupCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    ~CommandLine()
    {
        // Static, because the command line keeps referring to this array after the object is gone.
        static const char* const none[] = {"Player"};
        SetupCommandLine(1, none);
    }

private:
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};

// Covers both ends of the table: 21 is the last name, while 22 and -1 fall outside it and must not
// be used as an index.
TEST(GfxDeviceRendererName, NamesTypesUpTo21)
{
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{0, "OpenGL"},
                 {1, "Direct3D 9"},
                 {3, ""},
                 {4, "Null"},
                 {10, ""},
                 {11, "OpenGL ES 3"},
                 {17, "OpenGL Core"},
                 {18, "Direct3D 12"},
                 {21, "Vulkan"},
                 {22, "Unknown device type"},
                 {-1, "Unknown device type"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GfxDeviceRendererName(c.type), c.name) << c.type;
}

TEST(ParseGfxDeviceOptions, AppliesTheOptionGroupsInTheirFixedOrder)
{
    // Several pairs appear in both orders to show that the position on the command line does not
    // count. Core and ES together give type 11, level 2 either way, because the ES group is
    // applied later. "-force-glcore45" with "-force-glcore33" gives level 6, since 33 stands
    // earlier in the table and ends the search.
    const struct
    {
        std::vector<std::string> arguments;
        int type;
        int level;
        int threading;
        bool reference;
        int adapter;
    } cases[] = {
        {{}, -1, 0, 3, false, 0},
        {{"-force-glcore", "-force-gles30"}, 11, 2, 3, false, 0},
        {{"-force-gles30", "-force-glcore"}, 11, 2, 3, false, 0},
        {{"-force-glcore45", "-force-glcore33"}, 17, 6, 3, false, 0},
        {{"-force-gles31", "-force-gles20"}, 11, 3, 3, false, 0},
        {{"-force-gles20", "-force-gles"}, 11, 4, 3, false, 0},
        {{"-force-gfx-mt", "-force-gfx-st"}, -1, 0, 2, false, 0},
        {{"-force-gfx-mt", "-force-gfx-direct"}, -1, 0, 0, false, 0},
        {{"-force-gfx-mt"}, -1, 0, 1, false, 0},
        {{"-force-d3d9", "-force-vulkan"}, 21, 0, 3, false, 0},
        {{"-force-vulkan", "-force-d3d9"}, 21, 0, 3, false, 0},
        {{"-FORCE-D3D12", "-force-d3d11"}, 18, 0, 3, false, 0},
        {{"-force-d3d9", "-force-d3d9-ref"}, 1, 0, 3, true, 0},
        {{"-gpu", "2"}, -1, 0, 3, false, 2},
        // The value is outside data: whatever is not a whole number reads as 0.
        {{"-gpu", "2x"}, -1, 0, 3, false, 0},
        {{"-gpu", "99999999999"}, -1, 0, 3, false, 0},
        {{"-gpu"}, -1, 0, 3, false, 0},
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop, so each case replaces the whole command line and the arguments
        // outlive the parse that reads them.
        CommandLine line(c.arguments);
        ParseGfxDeviceOptions();
        const GfxDeviceSelection& selection = GetGfxDeviceSelection();
        std::string label;
        for (const std::string& argument : c.arguments)
            label += argument + " ";
        EXPECT_EQ(selection.requestedRenderer, c.type) << label;
        EXPECT_EQ(selection.requestedGLLevel, c.level) << label;
        EXPECT_EQ(selection.requestedThreading, c.threading) << label;
        EXPECT_EQ(selection.referenceRasterizer, c.reference) << label;
        EXPECT_EQ(selection.d3d11AdapterIndex, c.adapter) << label;
        EXPECT_EQ(selection.adapterIndex, c.adapter) << label;
    }
    // Parsing an empty command line puts the process-wide selection back to its defaults for the
    // tests that follow.
    CommandLine none({});
    ParseGfxDeviceOptions();
}

// ---- Creation through recording factories

std::vector<std::string>& Attempts()
{
    static std::vector<std::string> attempts;
    return attempts;
}

// Every factory records what it is asked and fails, except the type a test lets succeed.
int s_SucceedingType = -1;
// Four processors let the default threading request choose a worker in an interactive session,
// which is why many expected attempts end in flag value 1.
int s_ProcessorCount = 4;

// Allocates under the label that DestroyMainGfxDevice uses for deletion, so a successful answer
// can go through the normal shutdown. With s_SucceedingType at -1 every factory fails.
GfxDevice* Answer(int type)
{
    return type == s_SucceedingType ? NIMBO_NEW(DeviceOnlyTestDevice, kMemGfxDevice) : nullptr;
}

// The lambdas capture nothing, as they have to convert to plain function pointers; what they share
// with the tests therefore lives in statics. "real 2" stands for a direct creation of type 2, and
// "client 2 1" for a client of type 2 with flags 1.
void InstallRecordingFactories()
{
    GfxDeviceFactories& factories = GetGfxDeviceFactories();
    factories.createD3D9 = [](bool reference)
    {
        Attempts().push_back(reference ? "real 1 ref" : "real 1");
        return Answer(1);
    };
    factories.createD3D11 = []
    {
        Attempts().push_back("real 2");
        return Answer(2);
    };
    factories.createD3D12 = []
    {
        Attempts().push_back("real 18");
        return Answer(18);
    };
    factories.createVulkan = []
    {
        Attempts().push_back("real 21");
        return Answer(21);
    };
    factories.createNull = []
    {
        Attempts().push_back("real 4");
        return Answer(4);
    };
    factories.createOpenGL = [](int type)
    {
        Attempts().push_back("real " + std::to_string(type));
        return Answer(type);
    };
    factories.createClient = [](int type, uint32_t flags)
    {
        Attempts().push_back("client " + std::to_string(type) + " " + std::to_string(flags));
        return Answer(type);
    };
    factories.getProcessorCount = [] { return s_ProcessorCount; };
}

// Surrounds each creation test with a fresh BuildSettings object, recording factories and a
// captured list of error details, then undoes these changes to global state.
class GfxDeviceCreation : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLoadingInitialized();
        m_Settings = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // GetBuildSettings has to find this object, since both the check of a forced type and the
        // fallback list read the APIs from it.
        GetManagerContext().SetManager(kManagerBuildSettings, m_Settings);
        InstallRecordingFactories();
        Attempts().clear();
        s_SucceedingType = -1;
        s_ProcessorCount = 4;
        // The previous appender is kept so that TearDown can put it back. The lambda writes into a
        // static list because a function pointer can't carry the fixture along.
        m_PreviousAppender =
            SetGfxDeviceErrorDetailsAppender([](const char* text) { Details().push_back(text); });
        Details().clear();
        SetGfxThreadingMode(0);
    }
    void TearDown() override
    {
        // Does nothing when the test created no main device or destroyed it itself. It comes
        // first, while the build settings and the test's other state still exist.
        DestroyMainGfxDevice();
        SetGfxDeviceErrorDetailsAppender(m_PreviousAppender);
        ResetGfxDeviceFactories();
        GetManagerContext().SetManager(kManagerBuildSettings, nullptr);
        DeleteObjectLocked(m_Settings);
        // The selection is global and outlives the fixture, so a forced renderer would otherwise
        // carry over into the next test.
        CommandLine none({});
        ParseGfxDeviceOptions();
        SetGfxThreadingMode(0);
    }

    // Parses the options, then creates; the console output is kept.
    GfxDevice* Create(std::vector<std::string> arguments, std::vector<int32_t> apis, int forcedType = -2,
                      uint32_t flags = 0)
    {
        m_Settings->m_GraphicsAPIs = std::move(apis);
        // Stays in scope until Create returns, because InitializeGfxDevice itself still looks up
        // options such as "force-gfx-without-build".
        CommandLine line(std::move(arguments));
        ParseGfxDeviceOptions();
        // The marker is -2 because -1 already means that no renderer is forced. The override
        // follows the parse, which would otherwise wipe it out.
        if (forcedType != -2)
            SetRequestedGfxRenderer(forcedType);
        testing::internal::CaptureStdout();
        GfxDevice* device = InitializeGfxDevice(flags);
        m_Console = testing::internal::GetCapturedStdout();
        return device;
    }

    static std::vector<std::string>& Details()
    {
        static std::vector<std::string> details;
        return details;
    }

    BuildSettings* m_Settings = nullptr;
    GfxDeviceErrorDetailsAppender m_PreviousAppender = nullptr;
    std::string m_Console;
};

// The build lists only type 2 while type 1 is forced. The first block expects a stop before any
// factory is asked; the second adds the override option and expects the same error message but
// also a device.
TEST_F(GfxDeviceCreation, AForcedTypeTheBuildLacksFailsUnlessCreationWithoutTheBuildIsAsked)
{
    {
        LogCapture log;
        EXPECT_EQ(Create({"-force-d3d9"}, {2}), nullptr);
        EXPECT_NE(m_Console.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        EXPECT_EQ(log.Entries()[0].text,
                  "Forced GfxDevice 'Direct3D 9' was not built from editor, shaders will not be available\n");
        EXPECT_TRUE(Attempts().empty());
        EXPECT_FALSE(HasMainGfxDevice());
    }
    {
        LogCapture log;
        s_SucceedingType = 1;
        EXPECT_NE(Create({"-force-d3d9", "-force-gfx-without-build", "-force-gfx-mt"}, {2}), nullptr);
        EXPECT_EQ(log.CountContaining("was not built from editor"), 1u);
        // The single entry shows that the forced attempt succeeded and the fallbacks were not
        // reached: type 1, with flags 1 from "-force-gfx-mt".
        EXPECT_EQ(Attempts(), std::vector<std::string>{"client 1 1"});
    }
}

// The list {2} is enough for type 18, so nothing is logged. The threaded bit from "-force-gfx-mt"
// is joined by the direct bit, giving flags 5, and the direct bit decides.
TEST_F(GfxDeviceCreation, Direct3D12RunsOnABuildForDirect3D11AndAlwaysDirectly)
{
    LogCapture log;
    s_SucceedingType = 18;
    EXPECT_NE(Create({"-force-d3d12", "-force-gfx-mt"}, {2}), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Attempts(), std::vector<std::string>{"real 18"});
}

TEST_F(GfxDeviceCreation, WithoutAnOptionTheBuildListDecidesAndNothingIsForced)
{
    s_SucceedingType = 17;
    GfxDevice* device = Create({}, {21, 17, 2});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(m_Console.find("Forcing GfxDevice"), std::string::npos);
    // Type 21 is tried first and fails, 17 succeeds, and type 2 is not asked any more because the
    // loop stops at the first device.
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"client 21 1", "client 17 1"}));
    EXPECT_EQ(&GetMainGfxDevice(), device);
}

// A request for a worker holds even with one processor or in an automated session, whereas the
// default falls back to flags 0 in both. The last case ends in 2 because one processor adds no
// threaded bit and only the reference rasterizer bit remains; that option does not change the
// forced renderer.
TEST_F(GfxDeviceCreation, ThreadingFlagsFollowTheRequestTheProcessorsAndTheSession)
{
    const struct
    {
        std::vector<std::string> arguments;
        int processors;
        const char* attempt; // the forced Direct3D 11 device's creation
    } cases[] = {
        {{"-force-gfx-mt"}, 1, "client 2 1"},
        {{"-force-gfx-mt", "-automated"}, 4, "client 2 1"},
        {{"-force-gfx-st"}, 4, "client 2 0"},
        {{"-force-gfx-direct"}, 4, "real 2"},
        {{}, 4, "client 2 1"},
        {{}, 1, "client 2 0"},
        {{"-automated"}, 4, "client 2 0"},
        {{"-force-d3d9-ref"}, 1, "client 2 2"},
    };
    for (const auto& c : cases)
    {
        Attempts().clear();
        s_ProcessorCount = c.processors;
        s_SucceedingType = 2;
        std::vector<std::string> arguments = c.arguments;
        // Forcing type 2 in each case keeps the renderer fixed, so the recorded attempts differ by
        // threading and reference flags alone.
        arguments.push_back("-force-d3d11");
        GfxDevice* device = Create(arguments, {2});
        std::string label;
        for (const std::string& argument : arguments)
            label += argument + " ";
        ASSERT_NE(device, nullptr) << label;
        EXPECT_EQ(Attempts(), std::vector<std::string>{c.attempt}) << label << c.processors;
        // Each pass creates a main device, so it is deleted here; the next creation would
        // overwrite the slot and lose the pointer.
        DestroyMainGfxDevice();
    }
}

// Lets each creation fail and looks at the first recorded attempt. The API list is empty, so a
// forced type that records nothing, such as 0, is followed at once by the direct fallback "real
// 2", which does not count as a client either.
TEST_F(GfxDeviceCreation, TypesWithoutAClientAreAlwaysCreatedDirectly)
{
    const std::vector<int> direct = {0, 3, 4, 5, 6, 7, 9, 10, 15, 18, 19};
    LogCapture log;
    for (int type = 0; type <= 21; ++type)
    {
        Attempts().clear();
        EXPECT_EQ(Create({"-force-gfx-mt", "-force-gfx-without-build"}, {}, type), nullptr);
        // The trailing space keeps the types apart: "client 1 " does not match an attempt such as
        // "client 17 1".
        const std::string client = "client " + std::to_string(type) + " ";
        const bool clientAsked = !Attempts().empty() && Attempts()[0].rfind(client, 0) == 0;
        const bool isDirect = std::find(direct.begin(), direct.end(), type) != direct.end();
        EXPECT_EQ(clientAsked, !isDirect) << type;
    }
}

TEST_F(GfxDeviceCreation, AFailedForcedTypeFallsBackToTheBuildListThenDirect3D11And9)
{
    LogCapture log;
    EXPECT_EQ(Create({"-force-vulkan"}, {21, 4, 17}), nullptr);
    // Type 21 appears twice, once as the forced type and once as the first list entry. The direct
    // bit for type 4 lasts for that one call, so type 17 is asked for a client again with flags 1,
    // followed by the two fixed fallbacks.
    const std::vector<std::string> expected = {"client 21 1", "client 21 1", "real 4",
                                               "client 17 1", "client 2 1",  "client 1 1"};
    EXPECT_EQ(Attempts(), expected);
    ASSERT_EQ(Details().size(), 1u);
    EXPECT_EQ(Details()[0],
              "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, "
              "have drivers for your\r\ngraphics card and have not disabled 3D acceleration\r\nin "
              "display settings.");
    EXPECT_FALSE(HasMainGfxDevice());
    EXPECT_EQ(GetGfxThreadingMode(), 0) << "no client was made";
}

TEST_F(GfxDeviceCreation, TheDirectFlagOfAForcedTypeCarriesIntoTheFallbacks)
{
    // The null device fails here, so its direct flag goes on to every later attempt.
    EXPECT_EQ(Create({"-force-gfx-mt"}, {2}, 4), nullptr);
    // "real 2" appears twice, first from the build list and then as the fixed Direct3D 11
    // fallback. Without the carried bit these would be client attempts, as "-force-gfx-mt" asks
    // for a worker.
    const std::vector<std::string> expected = {"real 4", "real 2", "real 2", "real 1"};
    EXPECT_EQ(Attempts(), expected);
}

TEST_F(GfxDeviceCreation, BatchModeRunsOnTheNullDeviceWithTheOneTimeSetUp)
{
    // Brings back the default factories, so this test runs the real null device instead of a
    // recorded answer.
    ResetGfxDeviceFactories();
    GetGraphicsCaps() = GraphicsCaps();
    CorePlayerSettings settings;
    SetPlayerSettingsForTests(&settings);
    static int s_BeforeCreation = 0;
    static int s_CapsReady = 0;
    // Function statics keep their values when the test is repeated in one process, so the counters
    // are set back before each use.
    s_BeforeCreation = 0;
    s_CapsReady = 0;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    const auto countBefore = [] { ++s_BeforeCreation; };
    const auto countCaps = [] { ++s_CapsReady; };
    events.graphicsDeviceCreated.Register(countBefore);
    events.graphicsCapsFilled.Register(countCaps);
    DeviceResourceHooks& hooks = GetDeviceResourceHooks();
    // A full copy of the hooks, needed both to forward the render target call and to restore the
    // table at the end.
    const DeviceResourceHooks savedHooks = hooks;
    static std::vector<std::string> s_Targets;
    static bool (*s_SetActive)(RenderTexture*, int, int, int, uint32_t) = nullptr;
    s_Targets.clear();
    s_SetActive = savedHooks.setActiveRenderTexture;
    hooks.setActiveRenderTexture = [](RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
    {
        s_Targets.push_back(texture == nullptr && mip == 0 && face == -1 && slice == 0 && flags == 0
                                ? "back buffer"
                                : "other");
        // Passing the call on to the saved hook lets the real target change happen, which the
        // comparison of the active and back buffer surfaces further down depends on.
        return s_SetActive(texture, mip, face, slice, flags);
    };
    // The texture code's map, as far as the device layer sees it.
    static bool s_TextureIDMap = false;
    s_TextureIDMap = false;
    hooks.createTextureIdMap = [] { s_TextureIDMap = true; };
    hooks.destroyTextureIdMap = [] { s_TextureIDMap = false; };
    // An empty table makes sure that the entry checked later was written by this creation.
    GetPlayerLoopHooks() = PlayerLoopHookTable();

    // The list holds just type 17, so success also shows that the forced null device needs no
    // entry in it. The 4 takes the part of the renderer that batch mode sets after the parse.
    GfxDevice* device = Create({"-batchmode", "-force-gfx-jobs"}, {17}, 4);
    events.graphicsDeviceCreated.Unregister(countBefore);
    events.graphicsCapsFilled.Unregister(countCaps);
    // The settings object is local to this test, so the global pointer has to be withdrawn before
    // it goes out of scope.
    SetPlayerSettingsForTests(nullptr);
    SetBatchMode(false);

    ASSERT_NE(device, nullptr);
    EXPECT_NE(m_Console.find("Forcing GfxDevice: Null\n"), std::string::npos);
    EXPECT_NE(m_Console.find("NullGfxDevice:\n"), std::string::npos);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(&GetMainGfxDevice(), device);
    EXPECT_EQ(GetCurrentGfxDevice(), device);
    // Direct creation does not touch the mode, so it still has the 0 stored by SetUp.
    EXPECT_EQ(GetGfxThreadingMode(), 0);
    EXPECT_EQ(s_BeforeCreation, 1);
    EXPECT_EQ(s_CapsReady, 1);
    EXPECT_TRUE(settings.graphicsJobs);
    EXPECT_TRUE(TextureIdMap::IsInitialized());
    EXPECT_TRUE(s_TextureIDMap);
    EXPECT_EQ(s_Targets, std::vector<std::string>{"back buffer"});
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), device->GetBackBufferColorSurface());
    EXPECT_EQ(GetPlayerLoopHooks()[60], &GfxDeviceDeferredWork);

    // Destroyed here rather than in TearDown, so that the replaced destroyTextureIdMap hook is
    // still in place and its effect can be checked before the saved hooks return.
    DestroyMainGfxDevice();
    EXPECT_FALSE(HasMainGfxDevice());
    EXPECT_EQ(GetCurrentGfxDevice(), nullptr) << "no slot keeps the deleted device";
    EXPECT_TRUE(GetGraphicsCaps().rendererString.empty() && GetGraphicsCaps().vendorString.empty() &&
                GetGraphicsCaps().driverVersionString.empty() &&
                GetGraphicsCaps().fixedVersionString.empty() &&
                GetGraphicsCaps().driverLibraryString.empty());
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    EXPECT_FALSE(s_TextureIDMap);
    hooks = savedHooks;
    GetPlayerLoopHooks() = PlayerLoopHookTable();
}

TEST_F(GfxDeviceCreation, ASecondaryDeviceSkipsTheOneTimeSetUp)
{
    s_SucceedingType = 2;
    GetPlayerLoopHooks() = PlayerLoopHookTable();
    GfxDevice* device = Create({"-force-gfx-mt"}, {2}, -2, kGfxCreateSecondaryDevice);
    ASSERT_NE(device, nullptr);
    // 33 is the secondary bit 32 plus the threaded bit 1: the caller's flags reach the client
    // factory together with the computed ones.
    EXPECT_EQ(Attempts(), std::vector<std::string>{"client 2 33"});
    EXPECT_FALSE(HasMainGfxDevice());
    EXPECT_EQ(GetPlayerLoopHooks()[60], nullptr);
    // The main slot does not hold this device, so TearDown would not delete it and the test has
    // to.
    NIMBO_DELETE(device, kMemGfxDevice);
}

// ---- The deferred work and the slots

class CoreTestDevice : public RecordingTestDevice
{
public:
    bool IsCoreDevice() override { return true; }
};

// Counts the recorded release calls: one for an ordinary device and none for a core device. Both
// devices live on the stack, so the thread's slot is emptied at the end.
TEST(GfxDeviceDeferredWork, ReleasesTheCurrentDevicesFencesUnlessItIsACoreDevice)
{
    RecordingTestDevice device;
    SetCurrentGfxDeviceForThread(&device);
    GfxDeviceDeferredWork();
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), kGfxDeviceOpReleasePendingGeometryFences),
              1);

    CoreTestDevice core;
    SetCurrentGfxDeviceForThread(&core);
    GfxDeviceDeferredWork();
    EXPECT_EQ(std::count(core.calls.begin(), core.calls.end(), kGfxDeviceOpReleasePendingGeometryFences), 0);

    SetCurrentGfxDeviceForThread(nullptr);
    GfxDeviceDeferredWork(); // nothing to release, nothing to crash on
}

// Uses a second thread to show that the current device belongs to a thread, while the main and
// executing devices are visible to both.
TEST(ThreadLocalGfxDevice, EachThreadHasItsOwnCurrentDevice)
{
    DeviceOnlyTestDevice main;
    DeviceOnlyTestDevice worker;
    SetMainGfxDevice(&main);
    EXPECT_TRUE(IsOnExecutingGfxThread()) << "no executing device";
    EXPECT_EQ(GetExecutingGfxDevice(), &main);

    // Starts with a value the thread is expected to replace, so the later comparison with null
    // can't pass merely because nothing was written.
    GfxDevice* before = &main;
    GfxDevice* fallback = nullptr;
    GfxDevice* after = nullptr;
    bool onExecutingThread = false;
    std::thread thread(
        [&]
        {
            before = GetCurrentGfxDevice();
            fallback = GetCurrentOrMainGfxDevice();
            SetCurrentGfxDeviceForThread(&worker);
            SetExecutingGfxDevice(&worker);
            after = GetCurrentGfxDevice();
            onExecutingThread = IsOnExecutingGfxThread();
        });
    // After the join the captured results can be read without a lock. The executing device stays
    // registered although its thread has ended.
    thread.join();
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(fallback, &main);
    EXPECT_EQ(after, &worker);
    EXPECT_TRUE(onExecutingThread);
    EXPECT_EQ(GetCurrentGfxDevice(), &main);
    EXPECT_FALSE(IsOnExecutingGfxThread());
    EXPECT_EQ(GetExecutingGfxDevice(), &worker);
    // Moves the execution to this thread by changing the id alone; the registered device remains
    // the worker.
    SetExecutingGfxThreadToCurrent();
    EXPECT_TRUE(IsOnExecutingGfxThread());

    // Both slots point to locals of this test and are emptied before those are destroyed.
    SetExecutingGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
}
} // namespace
