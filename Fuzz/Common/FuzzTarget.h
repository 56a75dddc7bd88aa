#pragma once
// What every fuzz target under Fuzz/<target>/ defines: the libFuzzer entry point, and the
// seeds, written by the project's own writers into a folder. The same target file builds
// three programs: the libFuzzer executable (PLAYER_FUZZ), its seed writer, and the replay test
// of the default build, which runs the seeds and every kept regression input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

void WriteFuzzSeeds(const std::string& folder);

// One seed file, folder/name.
void WriteSeedFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes);
inline void WriteSeedFile(const std::string& folder, const std::string& name, const std::string& text)
{
    WriteSeedFile(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}
