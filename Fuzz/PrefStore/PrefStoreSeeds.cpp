// The preference-store fuzzer's seeds: files made by the store's own writer.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/PreferenceStore.h"

#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    const PreferenceValues seeds[] = {
        {},
        {{"v", REG_SZ, std::string("a\0b\0\0\0", 6)}},
        {{"abc_h193409669", REG_DWORD, std::string("\x05\0\0\0", 4)},
         {"f_h177675", REG_DWORD, std::string("\0\0\0\0\0\0\xf8\x3f", 8)},
         {"s_h177688", REG_BINARY, std::string("text\0", 5)}},
        {{"v", REG_EXPAND_SZ, std::string("%\0H\0O\0M\0E\0%\0", 12)},
         {"m", REG_MULTI_SZ, std::string(4, '\0')}},
    };
    int index = 0;
    for (const PreferenceValues& values : seeds)
        WriteSeedFile(folder, "seed" + std::to_string(index++), SerializePreferenceValues(values));
}
