// Writes PE files with and without version resources, made by the tests' fixture writer, into
// the folder given.
#include "Platform/Windows/FileVersionInfoTestSupport.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<versionfixture::Bytes> seeds;
    versionfixture::VersionResource plain;
    seeds.push_back(versionfixture::PeFile(&plain));
    seeds.push_back(versionfixture::PeFile(nullptr));
    versionfixture::VersionResource two;
    two.tables = {{0x0407, 0x04b0, {{"CompanyName", "Erste"}}},
                  {0x0409, 0x04b0, {{"ProductName", "Second"}}}};
    seeds.push_back(versionfixture::PeFile(&two));
    versionfixture::VersionResource empty;
    empty.tables.clear();
    seeds.push_back(versionfixture::PeFile(&empty));
    int index = 0;
    for (const versionfixture::Bytes& seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return 1;
        std::fwrite(seed.data(), 1, seed.size(), file);
        std::fclose(file);
    }
    return 0;
}
