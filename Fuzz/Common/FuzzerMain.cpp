// FuzzTargets: the fuzz build's one program of every target (their functions renamed apart by
// definitions, Fuzz/CMakeLists.txt), so the libraries are linked once, not once a target. It runs
// as fuzz_<target>, a link to it, whose name picks the target; libFuzzer's child processes
// (-fork, -jobs) start by that name too:
//   fuzz_<target> --write-seeds FOLDER         writes the target's seeds into an existing folder
//   fuzz_<target> --replay [FOLDER_OR_FILE...] the replay test, as FuzzReplay <target> does it
//   fuzz_<target> LIBFUZZER_ARGUMENTS...       libFuzzer (linked without its own main)
#include "Fuzz/Common/FuzzTarget.h"

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

#define FUZZ_TARGET(name)                                                   \
    extern "C" int FuzzTestOneInput_##name(const uint8_t* data, size_t size); \
    void WriteFuzzSeeds_##name(const std::string& folder);
#include "FuzzTargets.inc"
#undef FUZZ_TARGET

namespace
{
struct FuzzerTarget
{
    const char* name;
    FuzzTargetFunctions functions;
};

const FuzzerTarget kFuzzerTargets[] = {
#define FUZZ_TARGET(name) {#name, {&FuzzTestOneInput_##name, &WriteFuzzSeeds_##name}},
#include "FuzzTargets.inc"
#undef FUZZ_TARGET
};

// The target a program name fuzz_<target> (any folder) names; none for another name.
const FuzzTargetFunctions* FuzzerTargetNamed(const char* program)
{
    const char* slash = std::strrchr(program, '/');
    const char* name = slash ? slash + 1 : program;
    const char prefix[] = "fuzz_";
    if (std::strncmp(name, prefix, sizeof(prefix) - 1) != 0)
        return nullptr;
    name += sizeof(prefix) - 1;
    for (const FuzzerTarget& target : kFuzzerTargets)
        if (std::strcmp(name, target.name) == 0)
            return &target.functions;
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    const FuzzTargetFunctions* target = argc >= 1 ? FuzzerTargetNamed(argv[0]) : nullptr;
    if (target == nullptr)
    {
        std::fprintf(stderr, "usage: run as fuzz_TARGET, a link to %s; TARGET one of:", argc >= 1 ? argv[0] : "FuzzTargets");
        for (const FuzzerTarget& known : kFuzzerTargets)
            std::fprintf(stderr, " %s", known.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--write-seeds") == 0)
        return WriteFuzzSeedsInto(*target, argc - 2, argv + 2, argv[0]);
    if (argc >= 2 && std::strcmp(argv[1], "--replay") == 0)
        return ReplayFuzzInputs(*target, argc - 2, argv + 2);
    return LLVMFuzzerRunDriver(&argc, &argv, target->testOneInput);
}
