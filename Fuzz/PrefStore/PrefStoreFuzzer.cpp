// The preference store's file reader on any bytes, then the whole read path: the bytes as a
// key's file on disk, read through the player preferences' typed readers. A file that parses
// must serialize back to the same bytes.
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Windows/WinUtils.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PreferenceValues values;
    if (ParsePreferenceValues(data, size, values))
    {
        const std::string again = SerializePreferenceValues(values);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            std::abort();
    }

    static std::string root;
    if (root.empty())
    {
        root = MakeScratchFolderForFuzzing("preference-store");
        PreferenceStoreRootOverride() = root;
        PreferenceCreateKey("Software\\F");
    }
    const std::string file = root + "/Software/F/.values";
    WriteFileForFuzzing(file, data, size);
    std::u16string text;
    uint32_t number = 0;
    for (const PreferenceValue& value : values)
    {
        std::u16string name;
        if (winutils_detail::Utf8ToUtf16(value.name, name))
        {
            ReadRegistryString(HKEY_CURRENT_USER, u"Software\\F", name, text);
            ReadRegistryDword(HKEY_CURRENT_USER, u"Software\\F", name, number);
        }
    }
    ReadRegistryStringUtf8("Software\\F", "v", "");
    return 0;
}
