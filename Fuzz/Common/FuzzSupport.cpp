/*
 * Writes one seed in binary, replacing a file of the same name; a failed open or short write ends
 * the process with status 1.
 */
#include "Fuzz/Common/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

void WriteSeedFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "cannot write seed %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}
