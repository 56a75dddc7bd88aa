// The seed paths of the local path routines' fuzzer, as the handler's tests use them.
#include "Fuzz/Common/FuzzTarget.h"

#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    const char* seeds[] = {
        "a/./b/../c", "/x/../..", "../a/./b",   "a/b/",    "a\\.\\b",   "./",         "a\\b", "name",
        "C:x",        "/",        "\\\\server", "a/b/c//", "/tmp/dir/", "ünïcødé-/n", "",
    };
    int index = 0;
    for (const char* seed : seeds)
        WriteSeedFile(folder, "seed" + std::to_string(index++), seed);
}
