// PE files with and without version resources, made by the tests' fixture writer.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/FileVersionInfoTestSupport.h"

#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    std::vector<versionfixture::Bytes> seeds;
    versionfixture::VersionResource plain;
    seeds.push_back(versionfixture::PeFile(&plain));
    seeds.push_back(versionfixture::PeFile(nullptr));
    versionfixture::VersionResource two;
    // Each table holds one of the names the target asks for: German (0x0407) has the company, US
    // English (0x0409) the product.
    two.tables = {{0x0407, 0x04b0, {{"CompanyName", "Erste"}}},
                  {0x0409, 0x04b0, {{"ProductName", "Second"}}}};
    seeds.push_back(versionfixture::PeFile(&two));
    versionfixture::VersionResource empty;
    // The resource is present but has no string table, unlike the null case above, which has no
    // resource.
    empty.tables.clear();
    seeds.push_back(versionfixture::PeFile(&empty));
    int index = 0;
    for (const versionfixture::Bytes& seed : seeds)
        WriteSeedFile(folder, "seed" + std::to_string(index++), seed);
}
