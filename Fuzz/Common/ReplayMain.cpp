// FuzzReplay TARGET [FOLDER_OR_FILE...]: the default build's replay test of every fuzz target, one
// program for all of them. FuzzReplayTargets.inc (written from FUZZ_TARGETS by
// Fuzz/Regressions.cmake) lists the targets, whose functions carry the target's name there.
#include "Fuzz/Common/FuzzTarget.h"

#include <cstdio>
#include <cstring>

#define FUZZ_TARGET(name)                                                   \
    extern "C" int FuzzTestOneInput_##name(const uint8_t* data, size_t size); \
    void WriteFuzzSeeds_##name(const std::string& folder);
#include "FuzzReplayTargets.inc"
#undef FUZZ_TARGET

namespace
{
struct ReplayTarget
{
    const char* name;
    FuzzTargetFunctions functions;
};

const ReplayTarget kReplayTargets[] = {
#define FUZZ_TARGET(name) {#name, {&FuzzTestOneInput_##name, &WriteFuzzSeeds_##name}},
#include "FuzzReplayTargets.inc"
#undef FUZZ_TARGET
};
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2)
        for (const ReplayTarget& target : kReplayTargets)
            if (std::strcmp(argv[1], target.name) == 0)
                return ReplayFuzzInputs(target.functions, argc - 2, argv + 2);
    std::fprintf(stderr, "usage: %s TARGET [FOLDER_OR_FILE...]; TARGET one of:", argv[0]);
    for (const ReplayTarget& target : kReplayTargets)
        std::fprintf(stderr, " %s", target.name);
    std::fprintf(stderr, "\n");
    return 2;
}
