// Native plug-ins: lookup in the data folder's "Mono" and "Plugins" folders, loading the test
// plug-ins the build makes (each records the entry points it is called through), the device
// events and render events, and the machine-type check on files written here. The plug-in list
// lives for the process, so every test uses plug-in names of its own.
#include "Runtime/Player/NativePlugins.h"

#include "Platform/Host/ModuleLoader.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PluginEventQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Shared by every PluginTestDevice and emptied in SetUp, so a test can compare the whole sequence
// of calls in the order they arrived.
std::vector<std::string> s_DeviceLog;

// A device with a native pointer and a renderer type of its choosing, recording the plug-in
// brackets and state invalidation.
class PluginTestDevice : public DeviceOnlyTestDevice
{
public:
    explicit PluginTestDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void InvalidateState() override { s_DeviceLog.push_back("invalidate"); }
    void BeforePluginEvent() override { s_DeviceLog.push_back("before"); }
    void AfterPluginEvent() override { s_DeviceLog.push_back("after"); }
    void* GetNativeGfxDevice() override { return &m_Native; }

    // Only its address is used: it gives the device a distinct non-null native pointer that a
    // plug-in can print and a test can compare.
    int m_Native = 0;
};

// Gives each test a data folder and a file system of its own. The loaded modules, the plug-in list
// and the stored renderer type outlive the fixture, so tests measure the list against a count
// taken first and use names no other test uses.
struct NativePluginsTest : testing::Test
{
    void SetUp() override
    {
        // The process id and the test's name keep runs at the same time apart; the removal below
        // clears what an earlier process with the same id may have left.
        folder = fs::temp_directory_path() / ("nimbo-native-plugins-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "Plugins");
        fs::create_directories(folder / "Mono");
        SetDataFolderForTests(folder.string().c_str());
        // The player's file checks go through its file system.
        fileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        // Kept so that TearDown can put it back; the fixture deletes only the file system it made.
        previousFileSystem = GetFileSystem();
        SetFileSystem(fileSystem);
        // What start-up's runtime statics make.
        CreatePluginEventQueue(kMemPermanent);
        RegisterGraphicsPluginInterface();
        s_DeviceLog.clear();
    }
    void TearDown() override
    {
        // Tests pass a device that lives on their own stack. It is gone by now, so the global
        // pointer must not keep its address for the next test.
        SetMainGfxDevice(nullptr);
        SetDataFolderForTests("");
        // Put back before the deletion, so the global pointer never names a deleted file system.
        SetFileSystem(previousFileSystem);
        NIMBO_DELETE(fileSystem, kMemFile);
        fs::remove_all(folder);
    }
    // Copies a built test plug-in into the data folder under another name.
    std::string Install(const char* built, const std::string& relativePath)
    {
        // relativePath may name folders that do not exist yet, such as "Plugins/x86/LookupX.dll";
        // they are made before the copy. The returned string is the full path that tests compare
        // with the loader's answer.
        const fs::path target = folder / relativePath;
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(NATIVE_TEST_PLUGIN_DIR) / (std::string(built) + ".dll"), target,
                      fs::copy_options::overwrite_existing);
        return target.string();
    }
    // What the loaded plug-in recorded; its log is its own (each copy is a module of its own).
    static std::string PluginLog(void* module)
    {
        using LogFunction = const char* (*)();
        auto log = reinterpret_cast<LogFunction>(GetModuleLoader().GetModuleSymbol(module, "RecordingPluginLog"));
        // "<no log>" keeps a module without the export apart from one whose log is empty.
        return log != nullptr ? log() : "<no log>";
    }
    static void ClearPluginLog(void* module)
    {
        using ClearFunction = void (*)();
        // The symbol is called without a null check, so the module must export
        // RecordingPluginClearLog.
        reinterpret_cast<ClearFunction>(GetModuleLoader().GetModuleSymbol(module, "RecordingPluginClearLog"))();
    }
    std::string Path(const std::string& relative) const { return (folder / relative).string(); }

    fs::path folder;
    FileSystem* fileSystem = nullptr;
    FileSystem* previousFileSystem = nullptr;
};

TEST_F(NativePluginsTest, LookupPrefersMonoThenPluginsAndResolvesANameOnce)
{
    const std::string inMono = Install("Recorder", "Mono/LookupA.dll");
    Install("Recorder", "Plugins/LookupA.dll");
    const std::string inPlugins = Install("Recorder", "Plugins/LookupB.dll");
    // FindPluginPath looks in "Mono" only. LookupA is in both folders and gives the Mono copy;
    // LookupB is only in "Plugins", so its bare name comes back, and FindAndLoadPlugin below is
    // what finds it.
    EXPECT_EQ(FindPluginPath("LookupA").c_str(), inMono);
    EXPECT_EQ(FindPluginPath("LookupB").c_str(), std::string("LookupB"));

    void* module = nullptr;
    EXPECT_EQ(FindAndLoadPlugin("LookupA", &module).c_str(), inMono);
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(FindAndLoadPlugin("LookupB").c_str(), inPlugins);

    // Nothing found: the name comes back and nothing loads.
    const int count = GetPluginCount();
    // module still holds LookupA's handle here, so the null below shows that a failed lookup
    // overwrites the output.
    EXPECT_EQ(FindAndLoadPlugin("LookupMissing", &module).c_str(), std::string("LookupMissing"));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetPluginCount(), count);

    // Resolved once per process: a file that appears later does not change the answer.
    Install("Recorder", "Mono/LookupB.dll");
    Install("Recorder", "Mono/LookupMissing.dll");
    // A new search would now prefer the Mono copy of LookupB and would find LookupMissing. The
    // unchanged answers show that both a hit and a miss are remembered.
    EXPECT_EQ(FindAndLoadPlugin("LookupB").c_str(), inPlugins);
    EXPECT_EQ(FindAndLoadPlugin("LookupMissing").c_str(), std::string("LookupMissing"));
    EXPECT_EQ(GetPluginCount(), count);
}

TEST_F(NativePluginsTest, TheX86SubfolderOfPluginsIsSearchedWhenPresent)
{
    Install("Recorder", "Plugins/LookupX.dll");
    const std::string inX86 = Install("Recorder", "Plugins/x86/LookupX.dll");
    // Both copies exist, so this also fixes the order: the one in "x86" wins over the one directly
    // in "Plugins".
    EXPECT_EQ(FindAndLoadPlugin("LookupX").c_str(), inX86);
}

TEST_F(NativePluginsTest, NamesThatCouldLeaveTheFolderAreNeverJoined)
{
    Install("Recorder", "Escape.dll"); // beside Mono and Plugins, reachable only through ".."
    const int count = GetPluginCount();
    // Joined to "Mono", "../Escape" would name the copy installed above, so a lookup that joined
    // it would load a real module and raise the count.
    for (const char* name : {"../Escape", "../Plugins/../Escape", "sub/Escape", "sub\\Escape", "..", "."})
    {
        SCOPED_TRACE(name);
        // Starts as a non-null value that is no module, so the null expected below can only come
        // from the call.
        void* module = reinterpret_cast<void*>(1);
        EXPECT_EQ(FindPluginPath(name).c_str(), std::string(name));
        EXPECT_EQ(FindAndLoadPlugin(name, &module).c_str(), std::string(name));
        EXPECT_EQ(module, nullptr);
    }
    EXPECT_EQ(GetPluginCount(), count);
}

TEST_F(NativePluginsTest, APluginIsRegisteredAndLoadedOnceAndReceivesTheQueue)
{
    Install("Recorder", "Plugins/Once.dll");
    const int count = GetPluginCount();
    void* first = nullptr;
    void* second = nullptr;
    FindAndLoadPlugin("Once", &first);
    FindAndLoadPlugin("Once", &second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Two requests add one entry: the second finds the module already registered and hands back
    // the same handle.
    EXPECT_EQ(GetPluginCount(), count + 1);
    // The registry handed to the load entry point already holds the event queue.
    EXPECT_EQ(PluginLog(first), "Recorder load queue\nRecorder queue set\n") << "no device: no device event";

    // count was taken before the load, so the new plug-in sits at index count and count + 1 is the
    // first index past the end. Both out-of-range indices answer 0 with a null output pointer.
    EXPECT_EQ(GetPluginAudioEffectDefinitions(count + 1, nullptr), 0) << "index equal to the count";
    EXPECT_EQ(GetPluginAudioEffectDefinitions(-1, nullptr), 0);
    void** definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(count, &definitions), 2);
    EXPECT_NE(definitions, nullptr);
}

TEST_F(NativePluginsTest, APluginWithoutEntryPointsIsRecordedAndNeverCalled)
{
    Install("Bare", "Plugins/Bare.dll");
    const int count = GetPluginCount();
    void* module = nullptr;
    FindAndLoadPlugin("Bare", &module);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetPluginCount(), count + 1);
    PluginTestDevice device(kGfxRendererOpenGLCore);
    // Without a main device the render event below would be dropped before it reached the plug-in
    // list, and the test would prove nothing about missing entry points.
    SetMainGfxDevice(&device);
    PluginsSetGraphicsDevice(device.GetNativeGfxDevice(), 17, 0);
    PluginsRenderEvent(3);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(count, nullptr), 0);
    // Empty rather than "<no log>": the module does export its log, and nothing was written to it.
    EXPECT_EQ(PluginLog(module), "");
}

TEST_F(NativePluginsTest, PreloadedPluginsGetTheNullDeviceAgainAfterEachFurtherOne)
{
    Install("Recorder", "Plugins/PreA.dll");
    Install("Second", "Plugins/PreB.dll");
    // The device event is sent once per name, to all plug-ins registered by then, and a name that
    // is not found counts too. PreA hears it after PreA, PreMissing and PreB, three times; PreB
    // hears it once.
    LoadPreloadedPlugins({"PreA", "PreMissing", "PreB"});
    void* a = nullptr;
    void* b = nullptr;
    // Both are already loaded, so these calls only fetch the handles and add no line to either
    // log.
    FindAndLoadPlugin("PreA", &a);
    FindAndLoadPlugin("PreB", &b);
    EXPECT_EQ(PluginLog(a), "Recorder load queue\nRecorder queue set\n"
                            "Recorder device (nil) 4 0\nRecorder device (nil) 4 0\nRecorder device (nil) 4 0\n");
    EXPECT_EQ(PluginLog(b), "Second load queue\nSecond queue set\nSecond device (nil) 4 0\n");
    // The null device's events are initialize events (type 0), so they also store their renderer
    // type.
    EXPECT_EQ(GetPluginRendererType(), 4);
}

// SetUp does not reset these two, so the counts expected below hold only while a single test
// registers the callback.
int s_CallbackEvents = 0;
int s_LastCallbackEvent = -1;
void RecordDeviceEvent(int eventType)
{
    ++s_CallbackEvents;
    s_LastCallbackEvent = eventType;
}

TEST_F(NativePluginsTest, DeviceEventsReachCallbacksAndPluginsAndRenderEventsAreBracketed)
{
    Install("Recorder", "Plugins/DevA.dll");
    void* a = nullptr;
    FindAndLoadPlugin("DevA", &a);
    // Drops the lines written while loading, so the log below holds device and render events only.
    ClearPluginLog(a);

    // The registry hands out untyped pointers; the GUID alone decides which type the cast may
    // name.
    auto* graphics = static_cast<GraphicsPluginInterface*>(
        GetPluginInterfaceRegistry()->GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    graphics->RegisterDeviceEventCallback(&RecordDeviceEvent);
    PluginTestDevice device(kGfxRendererOpenGLCore);
    // Without a main device render events reach nobody.
    PluginsRenderEvent(5);
    EXPECT_EQ(PluginLog(a), "");

    SetMainGfxDevice(&device);
    char native[32];
    // Formatted with "%p" so that the text can be compared with the pointer text in the plug-in's
    // log.
    std::snprintf(native, sizeof(native), "%p", device.GetNativeGfxDevice());
    PluginsSetGraphicsDevice(device.GetNativeGfxDevice(), 17, 0);
    EXPECT_EQ(graphics->GetRenderer(), 17);
    EXPECT_EQ(s_CallbackEvents, 1);
    EXPECT_EQ(s_LastCallbackEvent, 0);
    // Event 2 carries renderer 11, and callback and plug-in both receive it, yet the stored type
    // stays the 17 of the initialize event before it.
    PluginsSetGraphicsDevice(device.GetNativeGfxDevice(), 11, 2);
    EXPECT_EQ(GetPluginRendererType(), 17) << "only initialize events store the type";
    EXPECT_EQ(s_LastCallbackEvent, 2);
    EXPECT_EQ(PluginLog(a), "Recorder device " + std::string(native) + " 17 0\nRecorder device " + native + " 11 2\n");

    // One loaded now that the device exists hears of it at once; the GL device's cached state
    // is invalidated after its load entry point.
    Install("Second", "Plugins/DevB.dll");
    void* b = nullptr;
    FindAndLoadPlugin("DevB", &b);
    // The late plug-in gets the device as an initialize event with type 17, not the 11 that the
    // last event carried.
    EXPECT_EQ(PluginLog(b), "Second load queue\nSecond queue set\nSecond device " + std::string(native) + " 17 0\n");
    // The whole log is this one entry: making the device the main one, and the two device events
    // before, did not invalidate its state.
    EXPECT_EQ(s_DeviceLog, std::vector<std::string>{"invalidate"});

    // The device log and both plug-in logs are emptied so that what follows shows the render event
    // alone.
    s_DeviceLog.clear();
    ClearPluginLog(a);
    ClearPluginLog(b);
    PluginsRenderEvent(9);
    EXPECT_EQ(PluginLog(a), "Recorder render 9\n");
    EXPECT_EQ(PluginLog(b), "Second render 9\n");
    // One bracket per plug-in with a render entry point (plug-ins of earlier tests in this
    // process included).
    ASSERT_GE(s_DeviceLog.size(), 4u);
    // DevA and DevB alone give two entries each, hence at least four. Strict alternation shows
    // that each bracket closes before the next plug-in's opens.
    for (size_t i = 0; i < s_DeviceLog.size(); ++i)
        EXPECT_EQ(s_DeviceLog[i], i % 2 == 0 ? "before" : "after") << i;

    // The registry outlives this test, so a callback left in place would go on hearing the device
    // events of later tests.
    graphics->UnregisterDeviceEventCallback(&RecordDeviceEvent);
    PluginsSetGraphicsDevice(nullptr, 4, 1);
    EXPECT_EQ(s_CallbackEvents, 2) << "unregistered callbacks hear nothing more";
}

TEST_F(NativePluginsTest, APluginFindsTheGraphicsInterfaceThroughTheTableItIsHanded)
{
    Install("GraphicsQuery", "Plugins/Query.dll");
    // The stored type is process-wide and another test may have left its own value, so the null
    // device's type is set before the plug-in reads it on load.
    SetPluginRendererType(4);
    void* module = nullptr;
    FindAndLoadPlugin("Query", &module);
    ASSERT_NE(module, nullptr);
    // Before any device the plug-in reads the null device's type.
    EXPECT_EQ(PluginLog(module), "load renderer 4\n");
    // What the plug-in registered is there for everyone else.
    const void* own = GetPluginInterfaceRegistry()->GetInterface({0x0123456789ABCDEFull, 0xFEDCBA9876543210ull});
    ASSERT_NE(own, nullptr);
    // The interface is an untyped pointer; here it leads to an int that the plug-in owns and set
    // to 42.
    EXPECT_EQ(*static_cast<const int*>(own), 42);

    ClearPluginLog(module);
    PluginsSetGraphicsDevice(nullptr, 17, 0);
    PluginsSetGraphicsDevice(nullptr, 17, 1);
    PluginsSetGraphicsDevice(nullptr, 11, 0);
    // The third line reads 11 during the event that brings 11, so the type is stored before
    // callbacks run. Event 1 arrives with the type still at 17.
    EXPECT_EQ(PluginLog(module), "event 0 renderer 17\nevent 1 renderer 17\nevent 0 renderer 11\n");

    using Stop = void (*)();
    // The module stays loaded after the test, so its callback is removed through its own export;
    // the event sent below must then leave no line.
    reinterpret_cast<Stop>(GetModuleLoader().GetModuleSymbol(module, "GraphicsQueryStopListening"))();
    ClearPluginLog(module);
    PluginsSetGraphicsDevice(nullptr, 4, 1);
    EXPECT_EQ(PluginLog(module), "");
}

// A minimal PE image: the header offset at 60, then "PE\0\0" and the machine field.
void WritePE(const std::string& path, uint32_t headerOffset, uint16_t machine, size_t size = 128)
{
    // size must be at least 64: the offset field written below takes bytes 60 to 63. The fields
    // are copied in host byte order, which matches the little-endian format on the x64 host.
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    std::memcpy(bytes.data() + 60, &headerOffset, 4);
    // The signature takes four bytes and the machine field two. Offset 122 gives 128, which just
    // fits in 128 bytes; 0xFFFFFFF0 gives 0xFFFFFFF6, which does not, so only the offset itself is
    // written.
    if (headerOffset + 6 <= size)
    {
        std::memcpy(bytes.data() + headerOffset, "PE\0\0", 4);
        std::memcpy(bytes.data() + headerOffset + 4, &machine, 2);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Writes a bare 64-byte header with every other field zero: enough for the machine check, but
// nothing a loader could map.
void WriteELF(const std::string& path, uint16_t machine)
{
    std::vector<uint8_t> bytes(64, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(bytes.data(), ident, sizeof(ident));
    bytes[16] = 3; // shared object
    std::memcpy(bytes.data() + 18, &machine, 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 64);
}

TEST_F(NativePluginsTest, MachineTypesOfPEAndELFFiles)
{
    struct Case
    {
        const char* name;
        int type;
        const char* message; // the one message logged, or null
    };
    WritePE(Path("pe86.dll"), 64, 0x014c);
    // The upper-case extension checks that "dll" is matched without regard to case.
    WritePE(Path("pe64.DLL"), 64, 0x8664);
    WritePE(Path("pearm.dll"), 64, 0x01c4);
    WritePE(Path("peodd.dll"), 64, 0x1234);
    WritePE(Path("pefar.dll"), 0xFFFFFFF0u, 0x014c); // header offset beyond the file
    WritePE(Path("peedge.dll"), 122, 0x014c);        // the machine field ends at the file's end
    WriteELF(Path("elf86.dll"), 3);
    WriteELF(Path("elfarm.dll"), 183);
    WriteELF(Path("elfodd.dll"), 0x2b);
    WriteELF(Path("elf64.txt"), 62);
    const Case cases[] = {
        {"pe86.dll", kDllMachineX86, nullptr},
        {"pe64.DLL", kDllMachineX64, nullptr},
        {"pearm.dll", kDllMachineARM, nullptr},
        {"peodd.dll", kDllMachineUnknown, "machine type, the value vas 0x1234"},
        {"pefar.dll", kDllMachineUnknown, nullptr},
        {"peedge.dll", kDllMachineX86, nullptr},
        {"elf86.dll", kDllMachineX86, nullptr},
        {"elfarm.dll", kDllMachineARM, nullptr},
        {"elfodd.dll", kDllMachineUnknown, "machine type, the value vas 0x002b"},
        {"elf64.txt", kDllMachineUnknown, nullptr}, // not "dll": not read
        {"missing.dll", kDllMachineUnknown, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(GetDllMachineType((Path(c.name)).c_str()), c.type);
        // An assertion rather than an expectation, because the first entry is read next and must
        // exist.
        ASSERT_EQ(log.Count(), c.message != nullptr ? 1u : 0u);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Entries()[0].text, "Failed to determine '" + Path(c.name) + "' " + c.message);
        }
    }
    const std::string built = Install("Recorder", "Built.dll");
    EXPECT_EQ(GetDllMachineType((built).c_str()), kDllMachineX64) << "the plug-ins this player loads";
    // The same bytes under another extension are not examined, so even a loadable module comes
    // back as unknown.
    EXPECT_EQ(GetDllMachineType((Install("Recorder", "Built.so")).c_str()), kDllMachineUnknown);
    // A value outside the enum has a name of its own, distinct from the "Unknown" that
    // kDllMachineUnknown gives in the messages.
    EXPECT_STREQ(MachineTypeName(7), "Unidentified");
}

TEST_F(NativePluginsTest, LoadFailuresLogTheArchitectureOrTheLoadersReason)
{
    {
        LogCapture log;
        EXPECT_FALSE(IsPluginArchitectureMismatch((Install("Recorder", "Fine.dll")).c_str()));
        EXPECT_EQ(log.Count(), 0u);
    }
    {
        WritePE(Path("Old.dll"), 64, 0x014c);
        LogCapture log;
        EXPECT_EQ(LoadPluginLibrary((Path("Old.dll")).c_str()), nullptr);
        // One message only: once the architecture is known to be wrong, the loader's own reason is
        // not logged as well.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Failed to load '" + Path("Old.dll") +
                                             "', expected x64 architecture, but was x86 architecture. You must "
                                             "recompile your plugin for x64 architecture.");
    }
    {
        WritePE(Path("Odd.dll"), 64, 0x1234);
        LogCapture log;
        EXPECT_EQ(LoadPluginLibrary((Path("Odd.dll")).c_str()), nullptr);
        // An unrecognized machine logs twice, first from reading the header and then from the
        // mismatch check, which treats unknown as not the host's.
        ASSERT_EQ(log.Count(), 2u);
        EXPECT_EQ(log.Entries()[0].text, "Failed to determine '" + Path("Odd.dll") + "' machine type, the value vas 0x1234");
        EXPECT_NE(log.Entries()[1].text.find("but was Unknown architecture"), std::string::npos);
    }
    {
        // An x64 ELF header that does not load: the loader's own reason.
        WriteELF(Path("Broken.dll"), 62);
        LogCapture log;
        EXPECT_EQ(LoadPluginLibrary((Path("Broken.dll")).c_str()), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        const std::string prefix = "Failed to load '" + Path("Broken.dll") + "' with error '";
        // rfind with position 0 can match only at the start, so this tests for the prefix. The
        // reason after it is the system loader's wording and is not compared.
        EXPECT_EQ(log.Entries()[0].text.rfind(prefix, 0), 0u) << log.Entries()[0].text;
        // More than two characters must follow the prefix, so a message with just a closing quote
        // and a full stop would not pass.
        EXPECT_GT(log.Entries()[0].text.size(), prefix.size() + 2) << "the loader's text is not empty";
    }
}
} // namespace
