// The cache's own files: the version record the cache writes (and damaged forms of it), with
// the program file the cache saves for the recording driver's binary, a short one and one of
// an unknown format.
#include "Fuzz/Common/FuzzTarget.h"

#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    const std::string saved("\x5F\x87\x00\x00" "FAKEBIN", 11);
    WriteSeedFile(folder, "valid", std::string(1, '\x20') + saved);
    WriteSeedFile(folder, "short-file", std::string(1, '\x20') + std::string("\x5F\x87\x00", 3));
    WriteSeedFile(folder, "other-format", std::string(1, '\x20') + std::string("\x11\x22\x33\x44" "FAKEBIN", 11));
    std::string version("\x02\x00\x00\x00", 4);
    version += std::string(16, '\x5A');
    WriteSeedFile(folder, "stale-version", std::string(1, '\x14') + version + saved);
    WriteSeedFile(folder, "empty", std::string(1, '\x00'));
}
