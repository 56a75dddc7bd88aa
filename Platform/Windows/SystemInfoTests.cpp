/*
 * Checks the machine facts against a fake machine: fact files and a preference store under a
 * temporary folder, with selected sources replaced by lambdas. Because answers are cached for the
 * whole process, tests reset the caches or install new sources between expectations on cached
 * answers. Other tests work on the real environment or affinity mask and put back, or confine to a
 * child process, what they change. The last one feeds malformed text straight to the parsers.
 */
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Host/SystemFacts.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace
{
// A fake machine: the fact files under a temporary root, the store beside them.
class MachineFacts : public ::testing::Test
{
protected:
    // Fixes the kernel release and word size so expected texts do not depend on the host. Host
    // name and adapter memory keep their real sources, though the adapter search then reads the
    // fake root.
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string pattern = TemporaryPath("nimbo-system-info-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        SystemFactsRootOverride() = m_Root + "/machine";
        PreferenceStoreRootOverride() = m_Root + "/config";
        SystemInfoSources sources;
        sources.kernelRelease = [](core::string& release)
        {
            release = "6.1.55-amd64";
            return true;
        };
        sources.is64Bit = [] { return true; };
        // Also clears answers cached by an earlier test in the same process.
        SetSystemInfoSourcesForTests(sources);
    }
    void TearDown() override
    {
        // The overrides are process-wide, so they are undone before the folder they point to is
        // removed.
        SetSystemInfoSourcesForTests(SystemInfoSources());
        SystemFactsRootOverride().clear();
        PreferenceStoreRootOverride().clear();
        std::filesystem::remove_all(m_Root);
    }
    // Creates missing parent folders and replaces any earlier text at that path, which lets one
    // test change a fact midway.
    void Fact(const std::string& path, const std::string& text)
    {
        // Joined as strings on purpose: path begins with a slash, and the filesystem path operator
        // would drop the root in front of an absolute path.
        const std::filesystem::path file = m_Root + "/machine" + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string m_Root;
};

TEST_F(MachineFacts, OperatingSystemNameFromOsReleaseAndKernel)
{
    // No os-release file exists yet, so the product falls back to "Linux". The double space
    // surrounds the empty service pack.
    EXPECT_EQ(GetOperatingSystemName(), "Linux  (6.1.55) 64bit");
    Fact("/etc/os-release", "NAME=x\nPRETTY_NAME=\"Test OS 1\"\nID=t\n");
    EXPECT_EQ(GetOperatingSystemName(), "Test OS 1  (6.1.55) 64bit");

    // A fresh set replaces the fixture's entirely, so both members must be given again.
    SystemInfoSources sources;
    sources.kernelRelease = [](core::string& release)
    {
        release = "5";
        return true;
    };
    sources.is64Bit = [] { return false; };
    SetSystemInfoSourcesForTests(sources);
    EXPECT_EQ(GetOperatingSystemName(), "Test OS 1  (5.0.0)");
    // Without a kernel release the product name is not used either, although os-release is still
    // there.
    sources.kernelRelease = [](core::string&) { return false; };
    SetSystemInfoSourcesForTests(sources);
    EXPECT_EQ(GetOperatingSystemName(), "Unknown Windows version");
}

TEST(SystemLanguage, WindowsIdsAndLocalesMapThroughTheTable)
{
    // 23 and 0 have no row and give 42. 9 | 0x400 is 0x409, whose low ten bits are 9 again.
    const struct
    {
        int id;
        int number;
    } ids[] = {{9, 10}, {10, 34}, {54, 0}, {56, 12}, {23, 42}, {0, 42}, {9 | 0x400, 10}};
    for (const auto& c : ids)
        EXPECT_EQ(SystemLanguageFromLanguageId(c.id), c.number) << c.id;

    // Each locale passes through both tables: "nb_NO.UTF-8" becomes id 20, then 26. "xx_YY"
    // becomes id 0, then 42.
    const struct
    {
        const char* locale;
        int number;
    } locales[] = {{"es_ES.UTF-8", 34}, {"C", 10},     {"POSIX", 10}, {"C.UTF-8", 10},
                   {"de", 15},          {"pt_BR", 28}, {"xx_YY", 42}, {"nb_NO.UTF-8", 26}};
    for (const auto& c : locales)
        EXPECT_EQ(SystemLanguageFromLanguageId(LanguageIdFromLocale(c.locale)), c.number) << c.locale;

    // LC_ALL is looked up first, so setting it decides the result whatever LANG holds. The old
    // text is copied because setenv may invalidate the pointer getenv returned.
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "es_ES.UTF-8", 1);
    EXPECT_EQ(GetSystemLanguage(), 34);
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(MachineFacts, ProcessorNameIsWhitespaceNormalised)
{
    EXPECT_EQ(NormalizeProcessorName("  Intel  Core   i7"), "Intel Core i7");
    EXPECT_EQ(NormalizeProcessorName("A\t B "), "A B ");
    // No cpuinfo file exists yet, so the default comes back. The processor name is not cached, so
    // the file written next takes effect without a reset.
    EXPECT_EQ(GetProcessorName(), "Unknown");
    Fact("/proc/cpuinfo", "model name\t: Fake  CPU\ncpu MHz\t: 1000.4\n");
    EXPECT_EQ(GetProcessorName(), "Fake CPU");
    EXPECT_EQ(GetProcessorFrequencyMHz(), 1000u);
}

TEST_F(MachineFacts, DeviceNameFallsBackToDot)
{
    SystemInfoSources sources;
    // The call succeeds but delivers an empty name, which must end in the same "." as a failure.
    sources.hostName = [](core::string& name)
    {
        name.clear();
        return true;
    };
    SetSystemInfoSourcesForTests(sources);
    EXPECT_EQ(GetDeviceName(), ".");
    sources.hostName = [](core::string& name)
    {
        name = "box";
        return true;
    };
    // Installing the source again is what drops the cached "."; changing the local struct alone
    // has no effect.
    SetSystemInfoSourcesForTests(sources);
    EXPECT_EQ(GetDeviceName(), "box");
}

// The fake machine has no serial files, so the identifier must be the hash of the stored id.
TEST_F(MachineFacts, IdentifierWithoutSerialsComesFromTheStoredDeviceId)
{
    const core::string id = GetRegistryDeviceId();
    EXPECT_TRUE(std::regex_match(
        id.c_str(), std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << id.c_str();
    PreferenceValue stored;
    ASSERT_TRUE(PreferenceReadValue("Software\\Nimbo Technologies", "DeviceId", stored));
    EXPECT_EQ(stored.type, REG_SZ);
    // Thirty-eight characters and the terminator make 39 UTF-16 units of two bytes, 78 in all.
    EXPECT_EQ(stored.bytes.size(), 2 * 39u); // with its terminator

    const core::string identifier = GetDeviceUniqueIdentifier();
    EXPECT_EQ(identifier, GenerateHash(id.data(), id.size()));
    EXPECT_TRUE(std::regex_match(identifier.c_str(), std::regex("[0-9a-f]{40}")));

    // Only the caches are cleared; the store keeps the id, so the hash must come out the same.
    ResetSystemInfoCachesForTests(); // the next run
    EXPECT_EQ(GetDeviceUniqueIdentifier(), identifier);
    // With the stored value gone a new GUID is generated, and the hash changes with it.
    ASSERT_TRUE(PreferenceDeleteValue("Software\\Nimbo Technologies", "DeviceId"));
    ResetSystemInfoCachesForTests();
    EXPECT_NE(GetDeviceUniqueIdentifier(), identifier);

    // The value must be absent first, as an existing one would be read back without any write.
    ASSERT_TRUE(PreferenceDeleteValue("Software\\Nimbo Technologies", "DeviceId"));
    PreferenceStoreFailWritesForTests() = true; // nothing can be stored: the all-zero identifier
    EXPECT_EQ(GetRegistryDeviceId(), "{00000000-0000-0000-0000-000000000000}");
    // The flag is shared by the whole process, so it must be lowered before other tests write.
    PreferenceStoreFailWritesForTests() = false;
}

TEST_F(MachineFacts, SerialsJoinInOrderAndTheSystemSerialOnlyAfterThem)
{
    // The machine id alone must not count as a serial.
    Fact("/etc/machine-id", "m1\n");
    EXPECT_EQ(GetDeviceIdentifierSerials(), "");
    // sda holds the later serial, so "AB" shows sorting by serial and not by device; the spaces
    // and tab around B are trimmed. loop0 has no serial file and adds nothing.
    Fact("/sys/block/sda/device/serial", " B\t\n");
    Fact("/sys/block/sdb/device/serial", "A\n");
    Fact("/sys/block/loop0/size", "0\n");
    EXPECT_EQ(GetDeviceIdentifierSerials(), "ABm1");
    Fact("/sys/class/dmi/id/board_serial", "board\n");
    Fact("/sys/class/dmi/id/product_serial", "bios\n");
    // The joined text is not cached, so the new files show at once. The order is board, product,
    // disks, machine id.
    EXPECT_EQ(GetDeviceIdentifierSerials(), "boardbiosABm1");
    const core::string text = GetDeviceIdentifierSerials();
    EXPECT_EQ(GetDeviceUniqueIdentifier(), GenerateHash(text.data(), text.size()));
}

TEST_F(MachineFacts, DeviceModelFromVendorAndProduct)
{
    const struct
    {
        const char* model;
        const char* vendor;
        // A std::string because the last case is composed at run time from the host's real memory
        // size; its "Unknown" is the processor name, as there is no cpuinfo.
        std::string expected;
    } cases[] = {
        {"M\n", "V\n", "M (V)"},
        {"", "V", "Unknown (V)"},
        {"M", "", "M"},
        {"", "", "Unknown (" + std::to_string(GetPhysicalMemoryMB()) + " MB)"},
    };
    for (const auto& c : cases)
    {
        Fact("/sys/class/dmi/id/product_name", c.model);
        Fact("/sys/class/dmi/id/sys_vendor", c.vendor);
        // Without this, the first case's model would be returned for the rest.
        ResetSystemInfoCachesForTests();
        EXPECT_EQ(GetDeviceModel(), c.expected.c_str());
    }
}

TEST_F(MachineFacts, VideoMemoryFromTheAdapterElseFallback)
{
    const char* method = nullptr;
    EXPECT_EQ(GetVideoMemoryMB(nullptr, &method), 64); // no DRM files: as on llvmpipe
    EXPECT_STREQ(method, "fallback");

    // 600 MB is above the 512 MB limit, so the 2048 MB of shared memory is left out.
    Fact("/sys/class/drm/card0/device/mem_info_vram_total", std::to_string(600ull << 20) + "\n");
    Fact("/sys/class/drm/card0/device/mem_info_gtt_total", std::to_string(2048ull << 20) + "\n");
    EXPECT_EQ(GetVideoMemoryMB(nullptr, &method), 600);
    EXPECT_STREQ(method, "DXGI");

    // The source is a plain function pointer, so its lambda cannot capture; static storage lets it
    // reach the current case.
    static AdapterMemory s_Injected;
    SystemInfoSources sources;
    sources.adapterMemory = [](void*, AdapterMemory& memory)
    {
        memory = s_Injected;
        return true;
    };
    SetSystemInfoSourcesForTests(sources);
    // The cases take each step in turn: half the shared memory added, enough dedicated memory,
    // dedicated system memory alone, shared memory alone, and a successful query that reports
    // nothing.
    const struct
    {
        uint64_t dedicated, system, shared;
        int mb;
        const char* method;
    } cases[] = {
        {256ull << 20, 0, 2048ull << 20, 1280, "DXGI"},
        {600ull << 20, 0, 2048ull << 20, 600, "DXGI"},
        {0, 300ull << 20, 0, 300, "DXGI"},
        {0, 0, 1ull << 20, 1, "DXGI"}, // half a megabyte of shared memory is not counted first
        {0, 0, 0, 64, "fallback"},
    };
    for (const auto& c : cases)
    {
        s_Injected = AdapterMemory{c.dedicated, c.system, c.shared};
        EXPECT_EQ(GetVideoMemoryMB(nullptr, &method), c.mb);
        EXPECT_STREQ(method, c.method);
    }
}

TEST(MachineFolders, FoldersFollowTheEnvironmentAndTempEndsWithASlash)
{
    const struct
    {
        const char* name;
        const char* value;
    } saved[] = {{"TMPDIR", std::getenv("TMPDIR")}, {"XDG_DATA_HOME", std::getenv("XDG_DATA_HOME")}};
    // The texts are copied before setenv is called. Afterwards the saved pointers serve only to
    // tell whether a variable was set.
    const std::string keep[] = {saved[0].value ? saved[0].value : "", saved[1].value ? saved[1].value : ""};

    setenv("TMPDIR", "/var/tmpx", 1);
    setenv("XDG_DATA_HOME", "/data/home", 1);
    ResetSystemInfoCachesForTests();
    EXPECT_EQ(GetTempFolder(), "/var/tmpx/");
    EXPECT_EQ(GetLocalAppDataLowFolder(), "/data/home");
    unsetenv("TMPDIR");
    unsetenv("XDG_DATA_HOME");
    // The variable is already gone, so this value can only come from the cache.
    EXPECT_EQ(GetTempFolder(), "/var/tmpx/"); // cached
    ResetSystemInfoCachesForTests();
    EXPECT_EQ(GetTempFolder(), "/tmp/");
    if (const char* home = std::getenv("HOME"))
    {
        EXPECT_EQ(GetLocalAppDataLowFolder(), (std::string(home) + "/.local/share").c_str());
    }

    // Both variables are unset by now, so only those that had a value need restoring.
    for (int i = 0; i < 2; ++i)
        if (saved[i].value)
            setenv(saved[i].name, keep[i].c_str(), 1);
    // Keeps the folders computed here from reaching later tests.
    ResetSystemInfoCachesForTests();
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_GE(GetProcessorCount(), 1);
}

// The count follows the affinity mask, as a player started under taskset sees it; the child
// narrows its own mask so the test's process keeps every core.
TEST(SystemFacts, ProcessorCountIsTheAffinityMasksSize)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    EXPECT_EQ(GetProcessorCount(), CPU_COUNT(&allowed));
    // The lowest processor allowed to this process, which need not be 0. The mask of a running
    // process is not empty, so the loop ends.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // Status 2 marks a mask that could not be set, apart from 1 for a wrong count. _exit
        // leaves without running the exit handlers and buffer flushes inherited from the test
        // program.
        if (sched_setaffinity(0, sizeof(one), &one) != 0)
            _exit(2);
        _exit(GetProcessorCount() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has meaning only if the child ended normally, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SystemFactParsers, OddTextNeverReadsPastItsEnd)
{
    // A key without a colon, or with nothing after it, gives an empty text. Keys and values are
    // trimmed, but the inner space of "x y" stays.
    EXPECT_EQ(ParseCpuInfoField("model name", "model name"), "");
    EXPECT_EQ(ParseCpuInfoField("model name:", "model name"), "");
    EXPECT_EQ(ParseCpuInfoField("a:1\nmodel name :  x y \n", "model name"), "x y");
    // A single quote mark has no partner and is kept as text. In the next case the outer pair is
    // removed, the escaped quotes are unescaped and the carriage return is dropped.
    EXPECT_EQ(ParseOsReleaseField("PRETTY_NAME=\"", "PRETTY_NAME"), "\"");
    EXPECT_EQ(ParseOsReleaseField("PRETTY_NAME=\"a \\\"b\\\"\"\r\n", "PRETTY_NAME"), "a \"b\"");
    // A key that merely starts with the wanted one must not match, and single quotes are removed
    // as well.
    EXPECT_EQ(ParseOsReleaseField("PRETTY_NAMEX=1\nPRETTY_NAME='q'", "PRETTY_NAME"), "q");
    unsigned numbers[3];
    // The first number is too large for 32 bits; the check is that parsing still goes on to the 2
    // after the dot.
    ParseKernelRelease("99999999999999.2", numbers);
    EXPECT_EQ(numbers[1], 2u);
    ParseKernelRelease("", numbers);
    EXPECT_EQ(numbers[0] + numbers[1] + numbers[2], 0u);
}
} // namespace
