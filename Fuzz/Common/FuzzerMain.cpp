// fuzz_<target>: one program for the three uses of a target in the fuzz build, so its objects
// and libraries are linked once, not three times:
//   fuzz_<target> --write-seeds FOLDER         writes the target's seeds into an existing folder
//   fuzz_<target> --replay [FOLDER_OR_FILE...] the replay test, as FuzzReplay <target> does it
//   fuzz_<target> LIBFUZZER_ARGUMENTS...       libFuzzer (linked without its own main)
#include "Fuzz/Common/FuzzTarget.h"

#include <cstring>

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

int main(int argc, char** argv)
{
    const FuzzTargetFunctions target{&LLVMFuzzerTestOneInput, &WriteFuzzSeeds};
    if (argc >= 2 && std::strcmp(argv[1], "--write-seeds") == 0)
        return WriteFuzzSeedsInto(target, argc - 2, argv + 2, argv[0]);
    if (argc >= 2 && std::strcmp(argv[1], "--replay") == 0)
        return ReplayFuzzInputs(target, argc - 2, argv + 2);
    return LLVMFuzzerRunDriver(&argc, &argv, &LLVMFuzzerTestOneInput);
}
