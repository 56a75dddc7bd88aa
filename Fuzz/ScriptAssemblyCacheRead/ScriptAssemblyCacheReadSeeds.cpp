// The script cache target's seeds: entries the cache itself stores for a few assemblies (an empty
// one is never stored, so the smallest is one byte).
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Tools/DataFolderBuilder/ScriptAssemblyCache.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

void WriteFuzzSeeds(const std::string& folder)
{
    const std::string scratch = MakeScratchFolderForFuzzing("script-cache-seeds");
    const std::vector<std::string> assemblies = {std::string(1, 'M'), std::string("MZ\x90\x00\x03", 5) + std::string(250, '\x01'),
                                                 std::string(4096, '\xA5')};
    for (size_t i = 0; i < assemblies.size(); ++i)
    {
        const std::string assembly = scratch + "/Assembly-CSharp.dll";
        {
            std::ofstream out(assembly, std::ios::binary | std::ios::trunc);
            out.write(assemblies[i].data(), static_cast<std::streamsize>(assemblies[i].size()));
        }
        const std::string key = "00000000000000000000000000000" + std::to_string(100 + i);
        StoreCachedScriptAssembly(scratch.c_str(), key.c_str(), assembly.c_str());
        std::ifstream in(scratch + "/" + key + ".dll", std::ios::binary);
        const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WriteSeedFile(folder, "entry-" + std::to_string(i), entry);
    }
}
