// The shader cache target's seeds: the entry the builder stores for its built-in shaders (written
// by a child process, as a build of a process without its shader tables writes them), as a file
// (first byte 0) and as a block to store (first byte 1).
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/ShaderRecordsCache.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

void WriteFuzzSeeds(const std::string& folder)
{
    const std::string scratch = MakeScratchFolderForFuzzing("shader-cache-seeds");
    const char* previous = std::getenv("DATA_FOLDER_BUILDER_SHADER_CACHE");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("DATA_FOLDER_BUILDER_SHADER_CACHE", scratch.c_str(), 1);
    PrepareBuiltinShaderRecords();
    if (previous != nullptr)
        setenv("DATA_FOLDER_BUILDER_SHADER_CACHE", kept.c_str(), 1);
    else
        unsetenv("DATA_FOLDER_BUILDER_SHADER_CACHE");
    const core::string key = ShaderRecordsCacheKey();
    std::ifstream in(scratch + "/" + key.c_str() + ".records", std::ios::binary);
    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> block;
    if (entry.empty() || !FetchCachedShaderRecords(scratch.c_str(), key, block))
        return;
    WriteSeedFile(folder, "entry", std::string(1, '\0') + entry);
    block.insert(block.begin(), uint8_t(1));
    WriteSeedFile(folder, "block", block);
}
