// The preference-store fuzzer's seeds: files made by the store's own writer.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/PreferenceStore.h"
#include "Runtime/Player/PlayerPrefs.h"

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

    // What the scripts' PlayerPrefs setters store: an int, a float widened to a double, a string
    // and an empty string under hashed names, keys differing only in case, and a value another
    // tool left under the bare key name.
    const PreferenceValues scripts = {
        {PlayerPrefsValueName("score"), REG_DWORD, playerprefs_detail::LittleEndianBytes(7, 4)},
        {PlayerPrefsValueName("Score"), REG_DWORD, playerprefs_detail::LittleEndianBytes(0xFFFFFFFFu, 4)},
        {PlayerPrefsValueName("volume"), REG_DWORD, std::string("\0\0\0\0\0\0\xe0\x3f", 8)},
        {PlayerPrefsValueName("text"), REG_BINARY, std::string("run 1\0", 6)},
        {PlayerPrefsValueName("empty"), REG_BINARY, std::string(1, '\0')},
        {"bare", REG_DWORD, playerprefs_detail::LittleEndianBytes(5, 4)},
    };
    WriteSeedFile(folder, "seed" + std::to_string(index++), SerializePreferenceValues(scripts));
}
