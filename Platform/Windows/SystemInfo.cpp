/*
 * Answers questions about the machine by reading kernel calls, fact files under /sys and /etc,
 * environment variables and the preference store, and turns them into the texts and numbers the
 * rest of the engine asks for. Host name, kernel release, word size and adapter memory go through
 * replaceable function pointers in s_Sources, with the Real functions as defaults. Device name,
 * model, unique identifier and the two folders are kept in s_Caches after the first answer, so a
 * later change of the machine or environment shows only after a reset. The unique identifier
 * builds on the serials, or on a stored random id when there are none.
 */
#include "Platform/Windows/SystemInfo.h"

#include "Platform/Host/HostGL.h"

#include "Platform/Host/SystemFacts.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Utilities/SystemGUID.h"
#include "Runtime/Core/Utilities/Word.h"

#include <dirent.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Null members select the Real functions at the moment of the call, so a default-constructed value
// means the real machine.
SystemInfoSources s_Sources;

// Cached answers; an empty text means not known yet.
struct Caches
{
    core::string uniqueIdentifier, deviceModel, deviceName, localLowFolder, tempFolder;
};
Caches s_Caches;

bool RealHostName(core::string& name)
{
    // One byte more than the size passed to gethostname, and zeroed, so a name cut at the limit
    // still ends with a null.
    char buffer[1025] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0)
        return false;
    name = buffer;
    return true;
}

bool RealKernelRelease(core::string& release)
{
    utsname names;
    if (uname(&names) != 0)
        return false;
    release = names.release;
    return true;
}

bool RealIs64Bit()
{
#if defined(__x86_64__)
    // Settled by the target the code is built for; the running kernel is not asked.
    return true;
#else
    return false;
#endif
}

// Zero stands for a missing file, a malformed number and a true zero alike; callers treat all
// three as "nothing published".
uint64_t ReadNumberFile(const std::string& path)
{
    const std::string text = TrimSystemFact(ReadSystemFactFile(path.c_str(), 64));
    // Only plain digits pass, so signs and unit suffixes give 0. Nineteen digits is the longest
    // length that cannot overflow 64 bits: 9999999999999999999 fits, while some twenty-digit
    // numbers do not.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

// Returns bare entry names without the test root, so callers build absolute paths again and the
// file reader applies the root itself. A folder that cannot be opened gives an empty list.
std::vector<std::string> ListFolder(const char* absolutePath)
{
    std::vector<std::string> names;
    const std::string path = SystemFactsRootOverride() + absolutePath;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    // readdir promises no order. Sorting makes the choice of the first card repeatable; the order
    // is by bytes, so card10 comes before card2.
    std::sort(names.begin(), names.end());
    return names;
}

// The DRM card showing a connected monitor (else the first card) that publishes its memory.
// Drivers such as llvmpipe publish nothing.
bool RealAdapterMemory(void*, AdapterMemory& memory)
{
    std::string chosen;
    for (const std::string& name : ListFolder("/sys/class/drm"))
    {
        // The folder mixes cards (card0) with their connectors (card0-HDMI-A-1); the dash tells
        // them apart.
        if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos)
            continue;
        const std::string device = "/sys/class/drm/" + name + "/device/";
        if (ReadNumberFile(device + "mem_info_vram_total") == 0 &&
            ReadNumberFile(device + "mem_info_gtt_total") == 0)
            continue;
        bool connected = false;
        // The dash in the prefix matters: without it card1 would also claim the connectors of
        // card10.
        for (const std::string& connector : ListFolder("/sys/class/drm"))
            if (connector.rfind(name + "-", 0) == 0 &&
                TrimSystemFact(ReadSystemFactFile(("/sys/class/drm/" + connector + "/status").c_str(), 64)) ==
                    "connected")
                connected = true;
        // The first publishing card is taken provisionally and a card with a connected monitor
        // replaces it. With card0 dark and card1 connected, chosen moves from card0 to card1 and
        // the search stops.
        if (chosen.empty() || connected)
            chosen = device;
        if (connected)
            break;
    }
    if (chosen.empty())
        return false;
    // The files hold bytes. One of the two may be 0 here, since a card is skipped only when both
    // are.
    memory.dedicatedVideo = ReadNumberFile(chosen + "mem_info_vram_total");
    memory.dedicatedSystem = 0;
    memory.sharedSystem = ReadNumberFile(chosen + "mem_info_gtt_total");
    return true;
}

bool HostName(core::string& name)
{
    return (s_Sources.hostName ? s_Sources.hostName : &RealHostName)(name);
}
bool KernelRelease(core::string& release)
{
    return (s_Sources.kernelRelease ? s_Sources.kernelRelease : &RealKernelRelease)(release);
}
bool Is64Bit()
{
    return (s_Sources.is64Bit ? s_Sources.is64Bit : &RealIs64Bit)();
}

std::u16string Utf16(const std::string& text)
{
    std::u16string units;
    winutils_detail::Utf8ToUtf16(text, units);
    return units;
}

// One fact file's text trimmed of spaces and tabs at both ends, as a query keeps it.
std::string SerialFile(const char* path)
{
    return TrimSystemFact(ReadSystemFactFile(path, 4096));
}
} // namespace

void SetSystemInfoSourcesForTests(const SystemInfoSources& sources)
{
    // The whole set is replaced, not merged: a member left null returns to the real source even if
    // an earlier call had set it. The caches must go too, or answers from the former sources would
    // live on.
    s_Sources = sources;
    ResetSystemInfoCachesForTests();
}

void ResetSystemInfoCachesForTests()
{
    s_Caches = Caches();
}

// ---------------------------------------------------------------------------------------------
bool GetOSVersionInfo(OSVersionInfo& info)
{
    core::string release;
    if (!KernelRelease(release))
        return false;
    unsigned numbers[3];
    // "6.1.55-amd64" gives 6, 1 and 55; numbers the text lacks come out as 0, so "5" gives 5, 0,
    // 0.
    ParseKernelRelease(std::string_view(release.data(), release.size()), numbers);
    // Clears whatever the caller passed in, so the service pack text is empty. On failure above,
    // info is left untouched.
    info = OSVersionInfo();
    info.majorVersion = numbers[0];
    info.minorVersion = numbers[1];
    info.buildNumber = numbers[2];
    info.platformId = 2;
    return true;
}

// Compares the kernel release, most significant number first; a lower number counts only when the
// higher ones are equal. On 6.1.55 a request for 5.9 succeeds because 6 > 5, without looking at
// the 9.
bool IsWindowsVersionOrGreater(uint32_t major, uint32_t minor, uint32_t servicePackMajor)
{
    OSVersionInfo info;
    if (!GetOSVersionInfo(info))
        return false;
    if (info.majorVersion != major)
        return info.majorVersion > major;
    if (info.minorVersion != minor)
        return info.minorVersion > minor;
    // The version record carries no service pack, so an exact match satisfies only a request for
    // service pack 0.
    return servicePackMajor == 0;
}

core::string GetOperatingSystemName()
{
    OSVersionInfo info;
    if (!GetOSVersionInfo(info))
        return "Unknown Windows version";
    std::string product = ParseOsReleaseField(ReadSystemFactFile("/etc/os-release", 65536), "PRETTY_NAME");
    if (product.empty())
        product = "Linux";
    std::string servicePack;
    winutils_detail::Utf16ToUtf8(info.servicePack, servicePack);
    const std::u16string productText = Utf16(product), servicePackText = Utf16(servicePack);
    const std::u16string suffix = Is64Bit() ? u" 64bit" : u"";
    // The service pack is empty but keeps its separator, hence the two spaces in "Linux  (6.1.55)
    // 64bit". The build number is cut to its low 16 bits: 70000 would print as 4464.
    const std::u16string text = FormatMessageFromString(
        u"%1!s! %2!s! (%3!u!.%4!u!.%5!u!)%6!s!", {productText, servicePackText, info.majorVersion,
                                                  info.minorVersion, info.buildNumber & 0xffffu, suffix});
    std::string utf8;
    winutils_detail::Utf16ToUtf8(text, utf8);
    return utf8.c_str();
}

int GetPhysicalMemoryMB()
{
    struct sysinfo facts;
    if (sysinfo(&facts) != 0)
        return 0;
    // totalram counts units of mem_unit bytes; widening before the multiplication keeps large
    // memories from overflowing where long has 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(facts.totalram) * facts.mem_unit;
    // Rounds up to whole megabytes: 1048577 bytes give 2.
    return static_cast<int>((bytes + (1u << 20) - 1) >> 20);
}

// ---------------------------------------------------------------------------------------------
namespace
{
struct LanguageRow
{
    int languageId;
    int engineNumber;
};
// Maps primary language ids to engine numbers. Ids absent from the table, such as 23, take
// kOtherLanguage.
constexpr LanguageRow kLanguages[] = {
    {1, 1},   {2, 4},   {3, 5},   {4, 6},   {5, 7},   {6, 8},   {7, 15},  {8, 16},  {9, 10},  {10, 34},
    {11, 13}, {12, 14}, {13, 17}, {14, 18}, {15, 19}, {16, 21}, {17, 22}, {18, 23}, {19, 9},  {20, 26},
    {21, 27}, {22, 28}, {24, 29}, {25, 30}, {26, 31}, {27, 32}, {29, 35}, {30, 36}, {31, 37}, {33, 20},
    {34, 38}, {35, 3},  {36, 33}, {37, 11}, {38, 24}, {39, 25}, {42, 39}, {45, 2},  {54, 0},  {56, 12},
};
// An engine number, not a language id: language id 42 has its own row and maps to 39.
constexpr int kOtherLanguage = 42;

struct IsoRow
{
    const char* code;
    int languageId;
};
// Several codes may share an id: no, nb and nn all give 20, and hr, sr and bs all give 26.
constexpr IsoRow kIsoCodes[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"iw", 13}, {"hu", 14}, {"is", 15},
    {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19}, {"no", 20}, {"nb", 20}, {"nn", 20}, {"pl", 21},
    {"pt", 22}, {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sr", 26}, {"bs", 26}, {"sk", 27}, {"sv", 29},
    {"th", 30}, {"tr", 31}, {"id", 33}, {"uk", 34}, {"be", 35}, {"sl", 36}, {"et", 37}, {"lv", 38},
    {"lt", 39}, {"vi", 42}, {"eu", 45}, {"af", 54}, {"fo", 56},
};
} // namespace

int SystemLanguageFromLanguageId(int languageId)
{
    // The low ten bits hold the primary language and the rest the regional variant, so 0x409
    // becomes 9 and yields 10.
    const int primary = languageId & 0x3FF;
    for (const LanguageRow& row : kLanguages)
        if (row.languageId == primary)
            return row.engineNumber;
    return kOtherLanguage;
}

int LanguageIdFromLocale(const char* locale)
{
    if (locale == nullptr || locale[0] == '\0' || std::strcmp(locale, "C") == 0 ||
        std::strcmp(locale, "POSIX") == 0 || std::strncmp(locale, "C.", 2) == 0)
        return 9;
    // Takes up to three leading lowercase letters. The third keeps a code like "fil" from being
    // cut to "fi" and taken for Finnish; it matches no row and gives 0.
    size_t length = 0;
    while (locale[length] >= 'a' && locale[length] <= 'z' && length < 3)
        ++length;
    const std::string code(locale, length);
    for (const IsoRow& row : kIsoCodes)
        if (code == row.code)
            return row.languageId;
    return 0;
}

int GetSystemLanguage()
{
    const char* locale = nullptr;
    // POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. An empty variable
    // counts as unset. With none set, locale stays null and the result is English, 10.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
        {
            locale = value;
            break;
        }
    }
    return SystemLanguageFromLanguageId(LanguageIdFromLocale(locale));
}

// ---------------------------------------------------------------------------------------------
uint32_t GetProcessorFrequencyMHz()
{
    return ReadRegistryDwordUtf8(kProcessorRegistryKey, "~MHz", 0);
}

core::string NormalizeProcessorName(const core::string& name)
{
    core::string out;
    size_t i = 0;
    while (i < name.size() && IsFactSpace(name[i]))
        ++i;
    // A whitespace character survives only if the next one is not whitespace or it ends the text.
    // "A\t B " loses the tab, keeps the space before B and keeps the final space.
    for (; i < name.size(); ++i)
        if (!IsFactSpace(name[i]) || i + 1 == name.size() || !IsFactSpace(name[i + 1]))
            out += name[i];
    return out;
}

core::string GetProcessorName()
{
    return NormalizeProcessorName(
        ReadRegistryStringUtf8(kProcessorRegistryKey, "ProcessorNameString", "Unknown").c_str());
}

core::string GetDeviceName()
{
    if (!s_Caches.deviceName.empty())
        return s_Caches.deviceName;
    core::string name;
    // A failed call and an empty name both become ".", which is cached like a real name, so the
    // host is not asked again until a reset.
    if (!HostName(name) || name.empty())
        name = ".";
    if (name.size() > 1024)
        name.resize(1024);
    s_Caches.deviceName = name;
    return name;
}

core::string GetDeviceModel()
{
    if (!s_Caches.deviceModel.empty())
        return s_Caches.deviceModel;
    const std::string manufacturer = SerialFile("/sys/class/dmi/id/sys_vendor");
    std::string model = SerialFile("/sys/class/dmi/id/product_name");
    // A vendor alone gives "Unknown (V)", a model alone gives just "M". With neither, the text is
    // built from the processor name and memory size.
    if (model.empty() && !manufacturer.empty())
        model = "Unknown";
    core::string result = model.c_str();
    if (!manufacturer.empty())
        result += (" (" + manufacturer + ")").c_str();
    if (result.empty())
        result = Format("%s (%d MB)", GetProcessorName().c_str(), GetPhysicalMemoryMB());
    s_Caches.deviceModel = result;
    return result;
}

// Returns the id kept in the preference store, creating and saving one on first use so later runs
// get the same text. An id that cannot be saved is not handed out, since it would differ on the
// next call; the all-zero text is returned instead.
core::string GetRegistryDeviceId()
{
    static const char kZero[] = "{00000000-0000-0000-0000-000000000000}";
    static const char kKey[] = "Software\\Nimbo Technologies";
    if (!PreferenceCreateKey(kKey))
        return kZero;
    PreferenceValue stored;
    std::string text;
    // A value that is missing, of another type or longer than 128 bytes goes to the else branch,
    // which writes a new id over it. A proper id takes 78 bytes.
    if (PreferenceReadValue(kKey, "DeviceId", stored) && stored.type == REG_SZ && stored.bytes.size() <= 128)
    {
        std::u16string units = winutils_detail::Utf16FromBytes(stored.bytes);
        // Stored strings carry their terminator, which must not become part of the text that gets
        // hashed.
        if (const size_t nul = units.find(u'\0'); nul != std::u16string::npos)
            units.resize(nul);
        if (!winutils_detail::Utf16ToUtf8(units, text))
            text.clear();
    }
    else
    {
        uint8_t guid[16];
        if (CreateSystemGUID(guid) != 0)
            return kZero;
        // The first three groups are stored little-endian, so their bytes are printed in reverse:
        // leading bytes 33 22 11 00 print as 00112233. The last eight bytes print in order.
        const core::string formatted =
            Format("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid[3], guid[2],
                   guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10], guid[11],
                   guid[12], guid[13], guid[14], guid[15]);
        std::u16string units = Utf16(formatted.c_str());
        units += u'\0';
        if (!PreferenceWriteValue(kKey, "DeviceId", REG_SZ, winutils_detail::Utf16Bytes(units)))
            return kZero;
        text = formatted.c_str();
    }
    return text.empty() ? core::string(kZero) : core::string(text.c_str());
}

core::string GetDeviceIdentifierSerials()
{
    std::string text = SerialFile("/sys/class/dmi/id/board_serial");
    text += SerialFile("/sys/class/dmi/id/product_serial");
    // The processor has no unique id here.
    std::vector<std::string> disks;
    for (const std::string& block : ListFolder("/sys/block"))
    {
        std::string serial = SerialFile(("/sys/block/" + block + "/device/serial").c_str());
        if (!serial.empty())
            disks.push_back(std::move(serial));
    }
    // Sorted by serial rather than by device name, so the text stays the same when disks swap
    // names between boots.
    std::sort(disks.begin(), disks.end());
    for (const std::string& serial : disks)
        text += serial;
    // The machine id only extends real serials. Alone it leaves the text empty, which is what
    // sends GetDeviceUniqueIdentifier to the stored id.
    if (!text.empty())
        text += SerialFile("/etc/machine-id");
    return text.c_str();
}

core::string GetDeviceUniqueIdentifier()
{
    if (!s_Caches.uniqueIdentifier.empty())
        return s_Caches.uniqueIdentifier;
    core::string text = GetDeviceIdentifierSerials();
    if (text.empty())
        text = GetRegistryDeviceId();
    // The fallback yields at least the all-zero text, so the hash has input in every case.
    s_Caches.uniqueIdentifier = GenerateHash(text.data(), text.size());
    return s_Caches.uniqueIdentifier;
}

core::string GetLocalAppDataLowFolder()
{
    if (!s_Caches.localLowFolder.empty())
        return s_Caches.localLowFolder;
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. If HOME is missing too, the
    // result is empty and, since empty means unknown, the next call looks again.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        s_Caches.localLowFolder = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        s_Caches.localLowFolder = (std::string(home) + "/.local/share").c_str();
    return s_Caches.localLowFolder;
}

core::string GetTempFolder()
{
    if (!s_Caches.tempFolder.empty())
        return s_Caches.tempFolder;
    const char* tmp = std::getenv("TMPDIR");
    core::string folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    // Callers can append a file name directly. The folder cannot be empty here, so back() is
    // valid.
    if (folder.back() != '/')
        folder += '/';
    s_Caches.tempFolder = folder;
    return folder;
}

// ---------------------------------------------------------------------------------------------
bool QueryVideoControllerProperty(int, const char*, void*)
{
    return false;
}

bool GetVideoDriverVersion(int, core::string&)
{
    return false;
}

// Tries the adapter query, then the GL renderer, then a fixed value. A query that succeeds but
// adds up to 0 MB also moves on to the renderer.
int GetVideoMemoryMB(void* monitor, const char** method)
{
    AdapterMemory memory;
    if ((s_Sources.adapterMemory ? s_Sources.adapterMemory : &RealAdapterMemory)(monitor, memory))
    {
        uint64_t mb = memory.dedicatedVideo >> 20;
        // Below 512 MB of its own, an adapter is credited with half the shared memory; shifting by
        // 21 converts to megabytes and halves. 256 MB dedicated and 2048 MB shared give 256 + 1024
        // = 1280, while 600 MB dedicated stays 600.
        if (mb < 512)
            mb += memory.sharedSystem >> 21;
        if (mb == 0 && (memory.dedicatedSystem >> 20) >= 1)
            mb = memory.dedicatedSystem >> 20;
        // Reached when halving left nothing: exactly 1 MB shared adds 0 above and counts as 1
        // here.
        if (mb == 0 && (memory.sharedSystem >> 20) >= 1)
            mb = memory.sharedSystem >> 20;
        if (mb != 0)
        {
            if (method != nullptr)
                *method = "DXGI";
            // Clamped because the 64-bit megabyte count may exceed what an int holds.
            return static_cast<int>(std::min<uint64_t>(mb, INT32_MAX));
        }
    }
    // In place of the registry: the driver's own report of its renderer's memory (Mesa's renderer
    // query; for a software renderer such as llvmpipe that is the system memory it draws into).
    if (const int reported = host::GetGLHost().GetRendererVideoMemoryMB(); reported > 0)
    {
        if (method != nullptr)
            *method = "renderer";
        return reported;
    }
    // Nothing reports memory (a surfaceless display, a driver without the query): the fixed
    // fallback, which still leaves room for a small multisampled back buffer.
    if (method != nullptr)
        *method = "fallback";
    return 64;
}
