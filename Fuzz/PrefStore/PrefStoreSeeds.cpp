// Writes the preference-store fuzzer's seeds, files made by the store's own writer, into the
// folder given as the argument.
#include "Platform/Host/PreferenceStore.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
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
    {
        const std::string bytes = SerializePreferenceValues(values);
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
