#pragma once
// What every fuzz target under Fuzz/<target>/ defines: the libFuzzer entry point, and the
// seeds, written by the project's own writers into a folder. The same target file builds the
// libFuzzer executable of the fuzz build (PLAYER_FUZZ), which also writes the seeds and replays,
// and the default build's part of FuzzReplay, the one program that replays every target's seeds
// and kept regression inputs; there each target's two functions are renamed apart by definitions
// (Fuzz/Regressions.cmake).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

void WriteFuzzSeeds(const std::string& folder);

// A target's two functions, as one program calls them.
struct FuzzTargetFunctions
{
    int (*testOneInput)(const uint8_t* data, size_t size);
    void (*writeSeeds)(const std::string& folder);
};

// Common/FuzzReplay.cpp. Feeds the target's seeds (written into a scratch folder) and then every
// given input file, or every file of a given folder, to the target once, as the fuzzer would. A
// crash or hang fails the run (and so the test); a missing folder has nothing to replay.
int ReplayFuzzInputs(const FuzzTargetFunctions& target, int count, char** paths);
// Writes the seeds into the one existing folder given; 2 with a usage line naming program otherwise.
int WriteFuzzSeedsInto(const FuzzTargetFunctions& target, int count, char** paths, const char* program);

// One seed file, folder/name.
void WriteSeedFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes);
inline void WriteSeedFile(const std::string& folder, const std::string& name, const std::string& text)
{
    WriteSeedFile(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}
