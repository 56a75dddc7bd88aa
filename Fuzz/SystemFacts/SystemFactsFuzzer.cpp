// The machine-fact text readers on any bytes: /proc/cpuinfo fields, os-release fields and
// kernel releases, then the same bytes as fact files under a fake root, read through the
// processor, operating-system, model and identifier queries.
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Host/SystemFacts.h"
#include "Platform/Windows/SystemInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseCpuInfoField(text, "model name");
    ParseCpuInfoField(text, "cpu MHz");
    ParseOsReleaseField(text, "PRETTY_NAME");
    unsigned numbers[3];
    ParseKernelRelease(text, numbers);

    static std::string root;
    if (root.empty())
    {
        root = MakeScratchFolderForFuzzing("system-facts");
        for (const char* folder :
             {"/proc", "/etc", "/sys", "/sys/class", "/sys/class/dmi", "/sys/class/dmi/id", "/sys/block",
              "/sys/block/sda", "/sys/block/sda/device"})
            mkdir((root + folder).c_str(), 0700);
        SystemFactsRootOverride() = root;
        PreferenceStoreRootOverride() = root + "/config";
    }
    for (const char* file :
         {"/proc/cpuinfo", "/etc/os-release", "/sys/class/dmi/id/product_name",
          "/sys/class/dmi/id/sys_vendor", "/sys/block/sda/device/serial", "/etc/machine-id"})
        WriteFileForFuzzing(root + file, data, size);
    ResetSystemInfoCachesForTests();
    GetProcessorName();
    GetProcessorFrequencyMHz();
    GetOperatingSystemName();
    GetDeviceModel();
    GetDeviceIdentifierSerials();
    return 0;
}
